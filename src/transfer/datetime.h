// Date and time conversions between the host's values (doubles whose meaning
// is the host date library's) and the ODBC date, time and timestamp
// structures. Every join and split goes through the host's library; the
// engine only picks the value kind, rounds fractions of a second and tests
// for missing values. Each converter answers 0, or 1 when the value cannot be
// converted, and then writes nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// SQL_DATE_STRUCT, SQL_TIME_STRUCT and SQL_TIMESTAMP_STRUCT (C types 91, 92, 93).
struct OdbcDate {
  int16_t year;     // 0
  uint16_t month;   // 2
  uint16_t day;     // 4
};
static_assert(sizeof(OdbcDate) == 6);
static_assert(offsetof(OdbcDate, month) == 2);
static_assert(offsetof(OdbcDate, day) == 4);

struct OdbcTime {
  uint16_t hour;    // 0
  uint16_t minute;  // 2
  uint16_t second;  // 4
};
static_assert(sizeof(OdbcTime) == 6);
static_assert(offsetof(OdbcTime, minute) == 2);
static_assert(offsetof(OdbcTime, second) == 4);

struct OdbcTimestamp {
  int16_t year;       // 0
  uint16_t month;     // 2
  uint16_t day;       // 4
  uint16_t hour;      // 6
  uint16_t minute;    // 8
  uint16_t second;    // 10
  uint32_t fraction;  // 12: nanoseconds
};
static_assert(sizeof(OdbcTimestamp) == 16);
static_assert(offsetof(OdbcTimestamp, month) == 2);
static_assert(offsetof(OdbcTimestamp, day) == 4);
static_assert(offsetof(OdbcTimestamp, hour) == 6);
static_assert(offsetof(OdbcTimestamp, minute) == 8);
static_assert(offsetof(OdbcTimestamp, second) == 10);
static_assert(offsetof(OdbcTimestamp, fraction) == 12);

// Value kinds, from the HostColumn's date/time category.
constexpr int32_t kKindNone = 0;
constexpr int32_t kKindDate = 1;
constexpr int32_t kKindTime = 2;
constexpr int32_t kKindDateTime = 3;

constexpr int32_t kConverted = 0;
constexpr int32_t kNotConverted = 1;

// The host's missing value; any double whose exponent bits are all ones
// (a NaN or an infinity) counts as missing.
constexpr uint64_t kMissingValueBits = 0xFFFFD10000000000ULL;
inline bool isMissingValue(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return ((bits >> 48) & 0x7FF0) == 0x7FF0;
}

int32_t tsstructtoval(const OdbcTimestamp* in, double* value, int32_t kind);
int32_t datestructtoval(const OdbcDate* in, double* value, int32_t kind);
int32_t timestructtoval(const OdbcTime* in, double* value, int32_t kind);
// digits: how many decimals of the second the target column keeps; no more
// are taken than the double carries at the value's size, and the rounding
// to them never makes another date.
int32_t valtotsstruct(double value, int32_t kind, int32_t digits, OdbcTimestamp* out);
int32_t valtodatestruct(double value, int32_t kind, OdbcDate* out);
int32_t valtotimestruct(double value, int32_t kind, OdbcTime* out);
