// Fault injection switched on from the environment, so that a whole road run
// by zavhost can be swept: the K-th call of one kind fails, once. The pools,
// the call-level interface and the service entry count their calls here.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "host/runtime/standin.h"

namespace standin {
namespace {

struct Setting {
  bool on = false;
  FaultKind kind = FaultKind::alloc;
  long nth = 0;
};

constexpr const char* kKindNames[] = {"alloc", "cli", "service"};

Setting readSetting() {
  Setting s;
  const char* text = std::getenv("STANDIN_FAULT");
  if (text == nullptr || *text == '\0') return s;
  const char* colon = std::strchr(text, ':');
  for (int i = 0; colon != nullptr && i < 3; ++i) {
    if (std::strncmp(text, kKindNames[i], static_cast<size_t>(colon - text)) != 0 ||
        std::strlen(kKindNames[i]) != static_cast<size_t>(colon - text))
      continue;
    char* end = nullptr;
    const long nth = std::strtol(colon + 1, &end, 10);
    if (end == colon + 1 || *end != '\0' || nth < 0) break;
    s.on = true;
    s.kind = static_cast<FaultKind>(i);
    s.nth = nth;
    return s;
  }
  recordProblem(std::string("STANDIN_FAULT is not KIND:K with KIND alloc, cli or service: ") + text);
  return s;
}

const Setting& setting() {
  static const Setting s = readSetting();
  return s;
}

std::mutex g_lock;
long g_counts[3] = {};
std::string g_fired;

}  // namespace

bool faultInjectionOn() { return setting().on; }

bool faultDue(FaultKind kind, const std::string& what) {
  const Setting& s = setting();
  if (!s.on) return false;
  std::lock_guard hold(g_lock);
  const long n = ++g_counts[static_cast<int>(kind)];
  if (kind != s.kind || n != s.nth) return false;
  g_fired = std::string(kKindNames[static_cast<int>(kind)]) + " " + what + " #" + std::to_string(n);
  return true;
}

std::string faultFired() {
  std::lock_guard hold(g_lock);
  return g_fired;
}

std::string faultCounts() {
  std::lock_guard hold(g_lock);
  std::string out;
  for (int i = 0; i < 3; ++i)
    out += std::string(i ? " " : "") + kKindNames[i] + " " + std::to_string(g_counts[i]);
  return out;
}

bool breakCleanup(const char* how) {
  static const char* setting = std::getenv("STANDIN_BREAK");
  static std::atomic<bool> done{false};
  if (setting == nullptr || std::strcmp(setting, how) != 0) return false;
  return !done.exchange(true);
}

}  // namespace standin
