// The six converters between host date, time and datetime values and the ODBC
// structures. The host's date library (group 164) does every join and split;
// here are the choice of value kind, the rounding of fractions of a second,
// the year check of fetched values and the range checks of every part, so a
// value the host would normalise (an hour of 25) or a part it reports as
// missing never reaches a structure or a host value.
#include "transfer/datetime.h"

#include <cmath>

#include "frame/hostcalls.h"

namespace {
constexpr double kYearFloor = 100;   // fetched years below it are refused
constexpr int32_t kMaxSteps = 64;    // doubles stepped back to a value's own date

// Half-open range test that also refuses NaN.
bool within(double v, double low, double high) { return v >= low && v < high; }

bool dateFieldsFit(double year, double month, double day) {
  return within(year, INT16_MIN, INT16_MAX + 1.0) && within(month, 1, 13) && within(day, 1, 32);
}
bool timeFieldsFit(double hour, double minute, double second) {
  return within(hour, 0, 24) && within(minute, 0, 60) && within(second, 0, 60);
}
bool structTimeFits(uint16_t hour, uint16_t minute, uint16_t second) {
  return hour < 24 && minute < 60 && second < 60;
}
bool structDateFits(uint16_t month, uint16_t day) { return month >= 1 && month <= 12 && day >= 1 && day <= 31; }

// The date and time of a host value by kind, as valtotsstruct splits it.
struct Split {
  double date;
  double time;
};
Split split(double x, int32_t kind) {
  switch (kind) {
    case kKindNone:
    case kKindDateTime:
      return {dtDatePart(isMissingValue(x) ? x : std::floor(x)), dtTimePart(x)};
    case kKindDate:
      return {x, 0.0};
    default:
      return {0.0, x};
  }
}

struct Fields {
  double year, month, day, hour, minute, second;
};

// The doubles next to x, by their bit patterns (x finite).
double below(double x) {
  if (x == 0) x = -0.0;   // the step from zero goes to the negative side
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  bits += (bits >> 63) != 0 ? 1 : -1;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}
double spacingAt(double x) {
  double up = x < 0 ? -x : x;
  uint64_t bits;
  std::memcpy(&bits, &up, sizeof bits);
  ++bits;
  std::memcpy(&up, &bits, sizeof up);
  return up - (x < 0 ? -x : x);
}

// At most `wanted` decimals of the second that a host value of x's size
// still carries: the last one's unit must be more than twice the spacing of
// doubles there, so that the rounding added below and the value's own error
// cannot move it. A datetime of today carries six (microseconds), one of the
// year 9999 four, a time of day all nine.
int32_t carriedDigits(double x, int32_t wanted) {
  const double twice = 2 * spacingAt(x);
  int32_t digits = 0;
  for (double unit = 0.1; digits < wanted && unit > twice; unit *= 0.1) ++digits;
  return digits;
}

// The fraction of the day's last instant that `digits` decimals of the
// second show; a negative count keeps nine, as the fraction does.
uint32_t lastFraction(int32_t digits) {
  uint32_t unit = 1;   // of the last digit kept, in nanoseconds
  for (int32_t i = digits < 0 ? 9 : digits; i < 9; ++i) unit *= 10;
  return 1000000000u - unit;
}

// The second's fraction in nanoseconds, keeping `digits` decimals: for 0 to 9
// digits trunc(fraction x 10^digits) x 10^(9 - digits); more than 9, or fewer
// than 0, keep all nine. One multiplication at a time, as the rounding added
// to the value assumes.
uint32_t fractionNanoseconds(double f, int32_t digits) {
  if (digits > 0)
    for (int32_t i = 0; i < (digits < 9 ? digits : 9); ++i) f *= 10.0;
  if (digits >= 0 && digits <= 8) f = std::trunc(f) * 10.0;
  const int32_t m = digits + 1 > 0 ? digits + 1 : 0;
  if (m <= 8)
    for (int32_t i = 0; i < 9 - m; ++i) f *= 10.0;
  f = std::trunc(f);
  return f > 999999999.0 ? 999999999u : f < 0 ? 0u : static_cast<uint32_t>(f);
}
}  // namespace

int32_t tsstructtoval(const OdbcTimestamp* in, double* value, int32_t kind) {
  if (in->year < kYearFloor) return kNotConverted;
  if (!structDateFits(in->month, in->day) || !structTimeFits(in->hour, in->minute, in->second) ||
      in->fraction > 999999999u)
    return kNotConverted;
  const double date = dtDate(in->month, in->day, in->year);
  if (isMissingValue(date)) return kNotConverted;
  const double second = in->second + static_cast<double>(in->fraction) / 1000000000.0;
  double dt = dtDateTime(date, in->hour, in->minute, second);
  if (isMissingValue(dt)) return kNotConverted;
  // Close to midnight a double far from the host's epoch may not hold the
  // fraction apart from the next day: the value stays on its own date, at
  // the last instant of it the double holds. Doubles of the years the host
  // takes are spaced far below a second, so only the day's last second can
  // reach midnight, and every other value skips the host calls.
  if (in->hour == 23 && in->minute == 59 && in->second == 59)
    for (int32_t step = 0; dtDatePart(std::floor(dt)) > date; ++step) {
      if (step == kMaxSteps) return kNotConverted;
      dt = below(dt);
    }
  if (kind == kKindDateTime)
    *value = dt;
  else if (kind == kKindTime)
    *value = dtTimePart(dt);
  else
    *value = date;
  return kConverted;
}

int32_t datestructtoval(const OdbcDate* in, double* value, int32_t kind) {
  if (in->year < kYearFloor || !structDateFits(in->month, in->day)) return kNotConverted;
  const double date = dtDate(in->month, in->day, in->year);
  if (isMissingValue(date)) return kNotConverted;
  if (kind == kKindDate) {
    *value = date;
    return kConverted;
  }
  if (kind == kKindDateTime) {
    *value = dtDateTime(date, 0, 0, 0);
    return kConverted;
  }
  return kNotConverted;
}

int32_t timestructtoval(const OdbcTime* in, double* value, int32_t kind) {
  if (!structTimeFits(in->hour, in->minute, in->second)) return kNotConverted;
  const double t = dtTime(in->hour, in->minute, in->second);
  if (isMissingValue(t)) return kNotConverted;
  if (kind != kKindTime) return kNotConverted;
  *value = t;
  return kConverted;
}

int32_t valtotsstruct(double x, int32_t kind, int32_t digits, OdbcTimestamp* out) {
  const Split first = split(x, kind);
  if (isMissingValue(first.date)) return kNotConverted;
  // Each date is checked once: the check is a pure function of the date.
  const double firstDate = dtCheckDate(first.date);
  if (isMissingValue(firstDate) || isMissingValue(first.time)) return kNotConverted;
  // A bare time must lie within its day.
  const bool bareTime = kind != kKindNone && kind != kKindDate && kind != kKindDateTime;
  if (bareTime && !within(dtHour(first.time), 0, 24)) return kNotConverted;

  // Digits past what the double carries are the noise of its binary value
  // (05:06:07.1 today is 05:06:07.099999904): they are not the host's.
  if (digits > 0) digits = carriedDigits(x, digits);
  double r = 0.5;
  for (int32_t i = 0; i < digits; ++i) r *= 0.1;
  for (int32_t i = 0; i < -digits; ++i) r *= 10.0;
  const Split rounded = split(x + r, kind);

  // The rounding carries into the second, minute and hour, never into another
  // date: a value that would round into the next day is that day's last
  // instant at these digits.
  const double roundedDate = kind == kKindTime ? 0.0 : dtCheckDate(rounded.date);   // today's date for a time
  const bool lastInstant = bareTime ? dtHour(rounded.time) >= 24 : !(roundedDate == firstDate);
  Fields f{};
  if (kind == kKindTime) {
    int32_t month = 0, day = 0, year = 0;
    coreToday(&month, &day, &year);
    f.year = year;
    f.month = month;
    f.day = day;
  } else {
    dtSplitDate(&f.year, &f.month, &f.day, lastInstant ? firstDate : roundedDate);
  }
  uint32_t fraction;
  if (lastInstant) {
    f.hour = 23, f.minute = 59, f.second = 59;
    fraction = lastFraction(digits);
  } else {
    f.hour = dtHour(rounded.time);
    f.minute = dtMinute(rounded.time);
    f.second = dtSecond(rounded.time);
    if (!timeFieldsFit(f.hour, f.minute, f.second)) return kNotConverted;
    const double whole = std::trunc(f.second);
    fraction = fractionNanoseconds(f.second - whole, digits);
    f.second = whole;
  }
  if (!dateFieldsFit(f.year, f.month, f.day)) return kNotConverted;

  out->year = static_cast<int16_t>(f.year);
  out->month = static_cast<uint16_t>(f.month);
  out->day = static_cast<uint16_t>(f.day);
  out->hour = static_cast<uint16_t>(f.hour);
  out->minute = static_cast<uint16_t>(f.minute);
  out->second = static_cast<uint16_t>(f.second);
  out->fraction = fraction;
  return kConverted;
}

int32_t valtodatestruct(double x, int32_t kind, OdbcDate* out) {
  double v;
  if (kind == kKindNone || kind == kKindDate)
    v = x;
  else if (kind == kKindDateTime)
    v = dtDatePart(isMissingValue(x) ? x : std::floor(x));
  else
    return kNotConverted;
  const double checked = dtCheckDate(v);
  if (isMissingValue(checked)) return kNotConverted;
  double year, month, day;
  dtSplitDate(&year, &month, &day, checked);
  if (!dateFieldsFit(year, month, day)) return kNotConverted;
  out->year = static_cast<int16_t>(year);
  out->month = static_cast<uint16_t>(month);
  out->day = static_cast<uint16_t>(day);
  return kConverted;
}

int32_t valtotimestruct(double x, int32_t kind, OdbcTime* out) {
  double t;
  if (kind == kKindNone || kind == kKindTime)
    t = x;
  else if (kind == kKindDateTime)
    t = dtTimePart(x);
  else
    return kNotConverted;
  if (isMissingValue(t)) return kNotConverted;
  if (!within(dtHour(t), 0, 24)) return kNotConverted;
  // To whole seconds, but never into the next day: 23:59:59.5 and later
  // stay the day's last second.
  double hour = dtHour(t + 0.5), minute = dtMinute(t + 0.5), second = dtSecond(t + 0.5);
  if (hour >= 24) hour = 23, minute = 59, second = 59;
  if (!timeFieldsFit(hour, minute, second)) return kNotConverted;
  out->hour = static_cast<uint16_t>(hour);
  out->minute = static_cast<uint16_t>(minute);
  out->second = static_cast<uint16_t>(second);
  return kConverted;
}
