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

// Days from 1960-01-01 of a civil date, and back.
int64_t daysFromCivil(int64_t year, int64_t month, int64_t day);
void civilFromDays(int64_t days, int64_t* year, int64_t* month, int64_t* day);

// Format handles of svcFormatNumber (39:8): YYMMDD writes yyyy-mm-dd at
// width 10 (yy-mm-dd at 8); TIME writes h:mm:ss with the hour blank-padded,
// and `decimals` digits of the second's fraction after a point.
constexpr int32_t kFormatYymmdd = 101;
constexpr int32_t kFormatTime = 102;
// The handle of a format name, 0 when the stand-in has no such format.
int32_t formatHandle(std::string_view name);

}  // namespace standin
