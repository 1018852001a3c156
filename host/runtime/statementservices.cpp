// Host services a prepared statement calls: the session's character options
// (39:56), the session log (39:89) and the time stamps of the DBMS timer
// (1:123, 1:124). Stamps come from a counter clock so that timings are exact.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <type_traits>

#include "frame/hostcalls.h"
#include "host/runtime/state.h"

namespace standin {
namespace {
using detail::state;

struct StatementState {
  std::map<std::string, std::optional<std::string>> options;
  double clock = 0, step = 0;
};
StatementState& ss() {
  static StatementState s;
  return s;
}

int32_t svcCharOptionImpl(const char* name, int32_t nameLength, int32_t, int32_t, int32_t, char* value,
                          int32_t* length, int32_t, void*) {
  const std::string key(name != nullptr && nameLength > 0 ? std::string(name, size_t(nameLength)) : std::string());
  logCall("svcCharOption " + key);
  std::lock_guard guard(state().lock);
  auto it = ss().options.find(key);
  const int32_t room = length != nullptr ? *length : 0;
  if (length != nullptr) *length = 0;
  if (it == ss().options.end() || !it->second) return 0;
  // Like the host: as much as the room takes, no terminator, the stored length.
  const std::string& v = *it->second;
  const size_t n = v.size() < size_t(room > 0 ? room : 0) ? v.size() : size_t(room > 0 ? room : 0);
  if (value != nullptr) std::memcpy(value, v.data(), n);
  if (length != nullptr) *length = int32_t(n);
  return 0;
}

// The log line shows in calls() as "svcLogLine <text>".
int32_t svcLogLineImpl(const char* format, ...) {
  // A class prefix (%Nz) opens a note; the log shows the text after it.
  if (format != nullptr && format[0] == '%') {
    const char* p = format + 1;
    while (*p >= '0' && *p <= '9') ++p;
    if (*p == 'z') format = p + 1;
  }
  char line[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (detail::containsSecret(line)) recordProblem("password in log line");
  logCall(std::string("svcLogLine ") + line);
  return 0;
}

int32_t rtStampImpl(void* stamp) {
  std::lock_guard guard(state().lock);
  const double now = ss().clock;
  ss().clock += ss().step;
  if (stamp != nullptr) std::memcpy(stamp, &now, sizeof now);
  return 0;
}

double rtElapsedImpl(const void* before, const void* after) {
  double a = 0, b = 0;
  if (before != nullptr) std::memcpy(&a, before, sizeof a);
  if (after != nullptr) std::memcpy(&b, after, sizeof b);
  return b - a;
}

static_assert(std::is_same_v<decltype(svcCharOptionImpl), SvcCharOptionFn>);
static_assert(std::is_same_v<decltype(svcLogLineImpl), SvcLogLineFn>);
static_assert(std::is_same_v<decltype(rtStampImpl), RtStampFn>);
static_assert(std::is_same_v<decltype(rtElapsedImpl), RtElapsedFn>);

ServiceGroup statementServices([] {
  ss() = StatementState{};
  setSlot(39, 56, reinterpret_cast<void*>(&svcCharOptionImpl));
  setSlot(39, 89, reinterpret_cast<void*>(&svcLogLineImpl));
  setSlot(1, 123, reinterpret_cast<void*>(&rtElapsedImpl));
  setSlot(1, 124, reinterpret_cast<void*>(&rtStampImpl));
});
}  // namespace

void setCharOption(const std::string& name, std::optional<std::string> value) {
  std::lock_guard guard(state().lock);
  ss().options[name] = std::move(value);
}
void setStampStep(double seconds) {
  std::lock_guard guard(state().lock);
  ss().step = seconds;
}
}  // namespace standin
