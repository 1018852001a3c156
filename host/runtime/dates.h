// The stand-in host's calendar and formats, for the date library (group 164),
// coreToday and the number formatter. Dates are days and datetimes seconds
// from 1960-01-01, times seconds from midnight; the calendar is the
// proleptic Gregorian one for the years 1 to 9999. An invalid result is the
// host's missing value.
#pragma once
#include <cstdint>
#include <string_view>

namespace standin {

constexpr uint64_t kMissingBits = 0xFFFFD10000000000ULL;
double missingValue();
bool isMissing(double value);

// Days from 1960-01-01 of a civil date, and back (Howard Hinnant's
// days_from_civil, shifted to the host's epoch); inline, as every date of
// every row passes through them.
inline int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yoe = year - era * 400;
  const int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468 + 3653;   // 1970-01-01 is day 3653
}

inline void civilFromDays(int64_t days, int64_t* year, int64_t* month, int64_t* day) {
  const int64_t z = days - 3653 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = yoe + era * 400 + (*month <= 2);
}

// Format handles of svcFormatNumber (39:8): YYMMDD writes yyyy-mm-dd at
// width 10 (yy-mm-dd at 8); TIME writes h:mm:ss with the hour blank-padded,
// and `decimals` digits of the second's fraction after a point.
constexpr int32_t kFormatYymmdd = 101;
constexpr int32_t kFormatTime = 102;
// The handle of a format name, 0 when the stand-in has no such format.
int32_t formatHandle(std::string_view name);

}  // namespace standin
