// Group 164, the date library, and coreToday (0:289), over the calendar of
// dates.h. Parts handed in must be finite; a date outside the years 1 to
// 9999 or a day the month lacks is invalid. Times and datetimes are not
// normalised: an hour of 25 makes a datetime of the next day, as the host's
// arithmetic has it.
#include "host/runtime/dates.h"

#include <cmath>
#include <cstring>
#include <ctime>
#include <type_traits>

#include "frame/hostcalls.h"
#include "host/runtime/state.h"

namespace standin {

// Turns calendar dates into day counts and back, and builds the date, time and datetime services
// on that. Two integer routines hold the calendar; the service functions work in doubles, check
// their input and answer bad input with the missing value. A datetime is days times 86400 plus
// seconds, and it is split with floor rather than truncation so that moments before the epoch come
// out right.
double missingValue() {
  double value;
  // The bits are a NaN, which compares unequal even to itself, so test with isMissing and not with
  // ==.
  std::memcpy(&value, &kMissingBits, sizeof value);
  return value;
}

// Looks only at the exponent bits: all ones means any NaN or an infinity, so both count as
// missing.
bool isMissing(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return ((bits >> 48) & 0x7FF0) == 0x7FF0;
}

namespace {
// std::floor without the call into the maths library for the values the
// row paths hand in (every date and datetime of every row comes here).
double floorOf(double v) {
  if (!(std::fabs(v) < 9.0e18)) return std::floor(v);   // NaN and infinities too
  const auto t = static_cast<double>(static_cast<int64_t>(v));
  return t > v ? t - 1 : t == v ? v : t;   // v itself keeps a negative zero
}

bool leapYear(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int64_t daysInMonth(int64_t y, int64_t m) {
  static constexpr int8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}

const int64_t kFirstDay = daysFromCivil(1, 1, 1);
const int64_t kLastDay = daysFromCivil(9999, 12, 31);

bool validDay(double date) { return std::isfinite(date) && date >= kFirstDay && date < kLastDay + 1; }

double dtDatePartImpl(double datetime) {
  return std::isfinite(datetime) ? floorOf(datetime / 86400.0) : missingValue();
}
double dtTimePartImpl(double datetime) {
  return std::isfinite(datetime) ? datetime - floorOf(datetime / 86400.0) * 86400.0 : missingValue();
}
double dtDateTimeImpl(double date, double hour, double minute, double second) {
  if (!validDay(date) || !std::isfinite(hour) || !std::isfinite(minute) || !std::isfinite(second))
    return missingValue();
  return floorOf(date) * 86400.0 + hour * 3600.0 + minute * 60.0 + second;
}
double dtTimeImpl(double hour, double minute, double second) {
  if (!std::isfinite(hour) || !std::isfinite(minute) || !std::isfinite(second)) return missingValue();
  return hour * 3600.0 + minute * 60.0 + second;
}
double dtHourImpl(double time) { return std::isfinite(time) ? floorOf(time / 3600.0) : missingValue(); }
double dtMinuteImpl(double time) {
  return std::isfinite(time) ? floorOf((time - floorOf(time / 3600.0) * 3600.0) / 60.0) : missingValue();
}
double dtSecondImpl(double time) {
  return std::isfinite(time) ? time - floorOf(time / 60.0) * 60.0 : missingValue();
}
double dtCheckDateImpl(double date) { return validDay(date) ? floorOf(date) : missingValue(); }
double dtDateImpl(double month, double day, double year) {
  // The ranges first (NaN fails them), so the casts below are defined.
  if (!(year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31)) return missingValue();
  const auto y = static_cast<int64_t>(year), m = static_cast<int64_t>(month), d = static_cast<int64_t>(day);
  if (static_cast<double>(y) != year || static_cast<double>(m) != month || static_cast<double>(d) != day)
    return missingValue();
  if (d > daysInMonth(y, m)) return missingValue();   // 31 April and the like
  return static_cast<double>(daysFromCivil(y, m, d));
}
void dtSplitDateImpl(double* year, double* month, double* day, double date) {
  if (!validDay(date)) {
    *year = *month = *day = missingValue();
    return;
  }
  int64_t y, m, d;
  civilFromDays(static_cast<int64_t>(floorOf(date)), &y, &m, &d);
  *year = static_cast<double>(y);
  *month = static_cast<double>(m);
  *day = static_cast<double>(d);
}

// Today from the host clock the kernel service answers, so a test that fixes
// the clock fixes today.
int32_t coreTodayImpl(int32_t* month, int32_t* day, int32_t* year) {
  if (auto failure = enter("coreToday")) return *failure;
  double seconds;
  if (detail::state().clock) {
    // A fixed clock already counts seconds from 1960, so it is used as it is.
    seconds = *detail::state().clock;
  } else {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The system clock counts from 1970, so 3653 days, or 315619200 seconds, are added to reach
    // the same epoch.
    seconds = static_cast<double>(daysFromCivil(1970, 1, 1)) * 86400.0 + static_cast<double>(now.tv_sec);
  }
  int64_t y, m, d;
  civilFromDays(static_cast<int64_t>(std::floor(seconds / 86400.0)), &y, &m, &d);
  *month = static_cast<int32_t>(m);
  *day = static_cast<int32_t>(d);
  *year = static_cast<int32_t>(y);
  return 0;
}

static_assert(std::is_same_v<decltype(dtDatePartImpl), DtDatePartFn>);
static_assert(std::is_same_v<decltype(dtDateTimeImpl), DtDateTimeFn>);
static_assert(std::is_same_v<decltype(dtTimeImpl), DtTimeFn>);
static_assert(std::is_same_v<decltype(dtHourImpl), DtPartFn>);
static_assert(std::is_same_v<decltype(dtCheckDateImpl), DtCheckDateFn>);
static_assert(std::is_same_v<decltype(dtDateImpl), DtDateFn>);
static_assert(std::is_same_v<decltype(dtTimePartImpl), DtTimePartFn>);
static_assert(std::is_same_v<decltype(dtSplitDateImpl), DtSplitDateFn>);
static_assert(std::is_same_v<decltype(coreTodayImpl), CoreTodayFn>);

template <typename Fn>
void* address(Fn* fn) {
  return reinterpret_cast<void*>(fn);
}

ServiceGroup dateLibrary([] {
  setSlot(164, 3, address(&dtDatePartImpl));
  setSlot(164, 6, address(&dtDateTimeImpl));
  setSlot(164, 7, address(&dtTimeImpl));
  setSlot(164, 8, address(&dtHourImpl));
  setSlot(164, 9, address(&dtCheckDateImpl));
  setSlot(164, 11, address(&dtDateImpl));
  setSlot(164, 12, address(&dtMinuteImpl));
  setSlot(164, 15, address(&dtSecondImpl));
  setSlot(164, 17, address(&dtTimePartImpl));
  setSlot(164, 21, address(&dtSplitDateImpl));
  setSlot(0, 289, address(&coreTodayImpl));
});
}  // namespace
}  // namespace standin
