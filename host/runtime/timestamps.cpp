// The host's date-time of now (coreNow, 0:291) and its stamp text
// (coreStampText, 0:295): seconds since 1960-01-01 from the same clock as the
// kernel service object, and "YYYYMMDD_HHMMSS_ffffff", which fits in a table name.
#include <cmath>
#include <cstdio>
#include <ctime>
#include <type_traits>

#include "frame/hostcalls.h"
#include "host/runtime/dates.h"
#include "host/runtime/state.h"

namespace standin {
namespace {
constexpr double kSeconds1960To1970 = 315619200.0;

double coreNowImpl() {
  logCall("coreNow");
  if (const auto& fixed = detail::state().clock) return *fixed;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return kSeconds1960To1970 + static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

int32_t coreStampTextImpl(double datetime, char* text) {
  if (text == nullptr) return 0;
  if (!std::isfinite(datetime)) datetime = 0;
  const int64_t micros = std::llround(datetime * 1e6);
  const int64_t seconds = micros / 1000000, fraction = micros % 1000000;
  const int64_t days = seconds / 86400, inDay = seconds % 86400;
  int64_t y, m, d;
  civilFromDays(days, &y, &m, &d);
  return std::snprintf(text, kStampTextSize, "%04lld%02lld%02lld_%02lld%02lld%02lld_%06lld", static_cast<long long>(y),
                       static_cast<long long>(m), static_cast<long long>(d), static_cast<long long>(inDay / 3600),
                       static_cast<long long>(inDay / 60 % 60), static_cast<long long>(inDay % 60),
                       static_cast<long long>(fraction));
}

static_assert(std::is_same_v<decltype(coreNowImpl), CoreNowFn>);
static_assert(std::is_same_v<decltype(coreStampTextImpl), CoreStampTextFn>);

ServiceGroup timestampServices([] {
  setSlot(0, 291, reinterpret_cast<void*>(&coreNowImpl));
  setSlot(0, 295, reinterpret_cast<void*>(&coreStampTextImpl));
});
}  // namespace
}  // namespace standin
