// The date and time converters against the stand-in's date library: tables of
// fetched structures and of host values, with the kinds, the rounding carry,
// the year check and values out of range. A refused conversion must leave
// its output as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "frame/controlblock.h"
#include "frame/module.h"
#include "host/runtime/dates.h"
#include "host/runtime/standin.h"
#include "transfer/datetime.h"

extern "C" const ImageInformationBlock* qel_main(HostRoutineTable* table, uint64_t);

namespace {
double day(int y, int m, int d) { return static_cast<double>(standin::daysFromCivil(y, m, d)); }
// Datetimes count seconds from the start of 1960, so earlier moments are negative: 22:00 on 31
// December 1959 is -1 * 86400 + 79200 = -7200.
double at(int y, int m, int d, double seconds) { return day(y, m, d) * 86400.0 + seconds; }
// Has no range check, which the refusal tables use: hms(24, 0, 5) gives 86405, five seconds beyond
// a full day.
double hms(double h, double m, double s) { return h * 3600 + m * 60 + s; }
const double kMissing = standin::missingValue();
const double kInfinity = std::numeric_limits<double>::infinity();
// The quarter is exact in binary, so an untouched output can be compared for equality, and no
// expected result in the tables has this value.
constexpr double kUntouched = -12345.25;

class Converters : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes before the engine receives the host table and before the clock is set, so
    // every test starts from the same host state and the same date.
    standin::reset();
    qel_main(standin::table(), 0);
    standin::setClock(at(2026, 12, 19, hms(8, 15, 0)));   // today, for coreToday
  }
  void TearDown() override { EXPECT_EQ(standin::unexpected(), std::vector<std::string>{}); }
};

// Prints the fraction as nine digits, so comparing texts compares whole nanoseconds: a fraction of
// 1000 appears as .000001000.
std::string show(const OdbcTimestamp& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%09u", t.year, t.month, t.day, t.hour, t.minute,
                t.second, t.fraction);
  return text;
}
std::string show(const OdbcDate& d) {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", d.year, d.month, d.day);
  return text;
}
std::string show(const OdbcTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02u:%02u:%02u", t.hour, t.minute, t.second);
  return text;
}

TEST_F(Converters, FetchedTimestampByKind) {
  const OdbcTimestamp fetched{2021, 3, 4, 5, 6, 7, 500000000};
  // A timestamp has both parts, so any kind can be served. Time keeps only the 18367.5 seconds of
  // the day, while kind none and the unlisted 9 fall back to the day number, just like the date
  // kind.
  const struct {
    int32_t kind;
    double expected;
  } cases[] = {
      {kKindDateTime, at(2021, 3, 4, hms(5, 6, 7.5))},
      {kKindTime, hms(5, 6, 7.5)},
      {kKindDate, day(2021, 3, 4)},
      {kKindNone, day(2021, 3, 4)},
      {9, day(2021, 3, 4)},
  };
  for (const auto& c : cases) {
    double value = kUntouched;
    EXPECT_EQ(tsstructtoval(&fetched, &value, c.kind), kConverted) << c.kind;
    EXPECT_DOUBLE_EQ(value, c.expected) << c.kind;
  }
}

TEST_F(Converters, CalendarStartsIn1960) {
  EXPECT_EQ(day(1960, 1, 1), 0);
  // Ten years of 365 days plus the leap days of 1960, 1964 and 1968 make 3653, the distance to the
  // epoch that Unix uses.
  EXPECT_EQ(day(1970, 1, 1), 3653);
  EXPECT_EQ(day(1959, 12, 31), -1);
}

TEST_F(Converters, FetchedStructuresRefusedOrAccepted) {
  struct Case {
    const char* what;
    OdbcTimestamp ts;
    int32_t kind;
    int32_t result;
  };
  const Case timestamps[] = {
      {"year 99", {99, 12, 31, 0, 0, 0, 0}, kKindDateTime, kNotConverted},
      {"year 100", {100, 1, 1, 0, 0, 0, 0}, kKindDateTime, kConverted},
      {"negative year", {-5, 1, 1, 0, 0, 0, 0}, kKindDateTime, kNotConverted},
      {"month 13", {2021, 13, 1, 0, 0, 0, 0}, kKindDateTime, kNotConverted},
      {"month 0", {2021, 0, 1, 0, 0, 0, 0}, kKindDateTime, kNotConverted},
      {"31 April", {2021, 4, 31, 0, 0, 0, 0}, kKindDateTime, kNotConverted},
      {"29 February 2021", {2021, 2, 29, 0, 0, 0, 0}, kKindDate, kNotConverted},
      {"29 February 2020", {2020, 2, 29, 0, 0, 0, 0}, kKindDate, kConverted},
      {"29 February 1900", {1900, 2, 29, 0, 0, 0, 0}, kKindDate, kNotConverted},
      {"29 February 2000", {2000, 2, 29, 0, 0, 0, 0}, kKindDate, kConverted},
      {"31 December", {2021, 12, 31, 0, 0, 0, 0}, kKindDate, kConverted},
      {"hour 24", {2021, 3, 4, 24, 0, 0, 0}, kKindDateTime, kNotConverted},
      {"minute 60", {2021, 3, 4, 0, 60, 0, 0}, kKindTime, kNotConverted},
      {"second 60", {2021, 3, 4, 0, 0, 60, 0}, kKindDateTime, kNotConverted},
      {"fraction of a whole second", {2021, 3, 4, 0, 0, 0, 1000000000}, kKindDateTime, kNotConverted},
      {"last nanosecond", {9999, 12, 31, 23, 59, 59, 999999999}, kKindDateTime, kConverted},
  };
  for (const Case& c : timestamps) {
    double value = kUntouched;
    EXPECT_EQ(tsstructtoval(&c.ts, &value, c.kind), c.result) << c.what;
    if (c.result != kConverted) {
      EXPECT_EQ(value, kUntouched) << c.what;
    }
  }
}

TEST_F(Converters, FetchedDateAndTimeByKind) {
  // Unlike a fetched timestamp, a fetched date is refused for kind none. The datetime kind is
  // accepted and means midnight, the day number times 86400.
  const struct {
    OdbcDate date;
    int32_t kind;
    int32_t result;
    double expected;
  } dates[] = {
      {{2021, 3, 4}, kKindDate, kConverted, day(2021, 3, 4)},
      {{2021, 3, 4}, kKindDateTime, kConverted, at(2021, 3, 4, 0)},
      {{2021, 3, 4}, kKindNone, kNotConverted, kUntouched},
      {{2021, 3, 4}, kKindTime, kNotConverted, kUntouched},
      {{99, 3, 4}, kKindDate, kNotConverted, kUntouched},
      {{100, 3, 4}, kKindDate, kConverted, day(100, 3, 4)},
      {{2021, 2, 30}, kKindDate, kNotConverted, kUntouched},
      {{2021, 3, 0}, kKindDate, kNotConverted, kUntouched},
  };
  for (const auto& c : dates) {
    double value = kUntouched;
    EXPECT_EQ(datestructtoval(&c.date, &value, c.kind), c.result) << show(c.date) << " kind " << c.kind;
    // Covers both outcomes, since refused rows list kUntouched as their expected value.
    EXPECT_DOUBLE_EQ(value, c.expected) << show(c.date) << " kind " << c.kind;
  }
  // A time without a date can only become a time value, so even the datetime kind is refused here.
  const struct {
    OdbcTime time;
    int32_t kind;
    int32_t result;
    double expected;
  } times[] = {
      {{23, 59, 59}, kKindTime, kConverted, hms(23, 59, 59)},
      {{0, 0, 0}, kKindTime, kConverted, 0},
      {{5, 6, 7}, kKindNone, kNotConverted, kUntouched},
      {{5, 6, 7}, kKindDate, kNotConverted, kUntouched},
      {{5, 6, 7}, kKindDateTime, kNotConverted, kUntouched},
      {{24, 0, 0}, kKindTime, kNotConverted, kUntouched},
      {{1, 60, 0}, kKindTime, kNotConverted, kUntouched},
      {{1, 0, 60}, kKindTime, kNotConverted, kUntouched},
  };
  for (const auto& c : times) {
    double value = kUntouched;
    EXPECT_EQ(timestructtoval(&c.time, &value, c.kind), c.result) << show(c.time) << " kind " << c.kind;
    EXPECT_DOUBLE_EQ(value, c.expected) << show(c.time) << " kind " << c.kind;
  }
}

TEST_F(Converters, ValueToTimestampRoundsAndCarries) {
  const struct {
    const char* what;
    double value;
    int32_t kind;
    int32_t digits;
    const char* expected;
  } cases[] = {
      {"time, 6 digits", hms(12, 0, 0.1234567), kKindTime, 6, "2026-12-19 12:00:00.123457000"},
      {"time, 9 digits", hms(12, 0, 0.1234567), kKindTime, 9, "2026-12-19 12:00:00.123456700"},
      {"time, no digits", hms(12, 0, 0.1234567), kKindTime, 0, "2026-12-19 12:00:00.000000000"},
      {"time rounded up to the second", hms(12, 0, 0.7), kKindTime, 0, "2026-12-19 12:00:01.000000000"},
      {"datetime carried into the next hour", at(2021, 3, 4, hms(5, 59, 59.9996)), kKindDateTime, 3,
       "2021-03-04 06:00:00.000000000"},
      // Rounding never makes another date: the day's last instant at the digits kept.
      {"time that would round to midnight", hms(23, 59, 59.9996), kKindTime, 3, "2026-12-19 23:59:59.999000000"},
      {"datetime that would round into the next year", at(2021, 12, 31, hms(23, 59, 59.9996)), kKindDateTime, 3,
       "2021-12-31 23:59:59.999000000"},
      {"datetime that would round to midnight, no digits", at(2021, 3, 4, hms(23, 59, 59.5)), kKindDateTime, 0,
       "2021-03-04 23:59:59.000000000"},
      // Today's datetimes carry microseconds: what lies past them is the noise
      // of the double, which the host never wrote.
      {"today, .1", at(2021, 3, 4, hms(5, 6, 7.1)), kKindDateTime, 9, "2021-03-04 05:06:07.100000000"},
      {"today, .123", at(2021, 3, 4, hms(5, 6, 7.123)), kKindDateTime, 9, "2021-03-04 05:06:07.123000000"},
      {"today, .123456", at(2021, 3, 4, hms(5, 6, 7.123456)), kKindDateTime, 9, "2021-03-04 05:06:07.123456000"},
      {"today, .999", at(2021, 3, 4, hms(5, 6, 7.999)), kKindDateTime, 9, "2021-03-04 05:06:07.999000000"},
      {"today, whole", at(2021, 3, 4, hms(5, 6, 7)), kKindDateTime, 9, "2021-03-04 05:06:07.000000000"},
      {"today, .1 to a column of 3 digits", at(2021, 3, 4, hms(5, 6, 7.1)), kKindDateTime, 3,
       "2021-03-04 05:06:07.100000000"},
      {"year 2090, still microseconds", at(2090, 6, 30, hms(1, 2, 3.000001)), kKindDateTime, 9,
       "2090-06-30 01:02:03.000001000"},
      {"year 9999 carries four digits", at(9999, 12, 31, hms(12, 0, 0.5)), kKindDateTime, 9,
       "9999-12-31 12:00:00.500000000"},
      {"year 100 carries four digits", at(100, 1, 1, hms(0, 0, 0.123)), kKindDateTime, 9,
       "0100-01-01 00:00:00.123000000"},
      {"datetime, kind 0", at(2021, 3, 4, hms(5, 6, 7.25)), kKindNone, 2, "2021-03-04 05:06:07.250000000"},
      // near the epoch, where a datetime still holds nanoseconds
      {"datetime, 9 digits round the ninth", at(1960, 1, 1, hms(5, 6, 7.1234567898)), kKindDateTime, 9,
       "1960-01-01 05:06:07.123456790"},
      {"datetime, 12 digits cut at the ninth", at(1960, 1, 1, hms(5, 6, 7.1234567898)), kKindDateTime, 12,
       "1960-01-01 05:06:07.123456789"},
      {"datetime, negative digits keep nine", at(2021, 3, 4, hms(5, 6, 7.5)), kKindDateTime, -1,
       "2021-03-04 05:06:12.500000000"},
      {"datetime before the epoch", at(1959, 12, 31, hms(22, 0, 0)), kKindDateTime, 0,
       "1959-12-31 22:00:00.000000000"},
      {"date", day(2021, 3, 4), kKindDate, 6, "2021-03-04 00:00:00.000000000"},
      {"other kind: time on the library's day 0", hms(1, 2, 3), 7, 0, "1960-01-01 01:02:03.000000000"},
  };
  for (const auto& c : cases) {
    OdbcTimestamp out{};
    ASSERT_EQ(valtotsstruct(c.value, c.kind, c.digits, &out), kConverted) << c.what;
    EXPECT_EQ(show(out), c.expected) << c.what;
  }
}

TEST_F(Converters, ValueToTimestampRefusals) {
  const struct {
    const char* what;
    double value;
    int32_t kind;
  } cases[] = {
      {"missing datetime", kMissing, kKindDateTime}, {"missing time", kMissing, kKindTime},
      {"missing date", kMissing, kKindDate},         {"infinite datetime", kInfinity, kKindNone},
      {"NaN date", std::nan(""), kKindDate},         {"date past the calendar", 1e9, kKindDate},
      {"time past its day", hms(24, 0, 5), kKindTime}, {"negative time", -1.0, kKindTime},
  };
  for (const auto& c : cases) {
    // Every field has its own nonzero value, so the byte comparison below notices a partial write
    // to any one of them.
    const OdbcTimestamp before{1111, 2, 3, 4, 5, 6, 7};
    OdbcTimestamp out = before;
    EXPECT_EQ(valtotsstruct(c.value, c.kind, 6, &out), kNotConverted) << c.what;
    EXPECT_EQ(std::memcmp(&out, &before, sizeof out), 0) << c.what;
  }
}

TEST_F(Converters, ValueToDate) {
  // Kind 0 means a date here, although valtotsstruct reads it as a datetime and valtotimestruct as
  // a time. A datetime loses its time part without rounding, so 23:59:59.9 stays on 4 March. The
  // last row is a single day beyond 31 December 9999.
  const struct {
    const char* what;
    double value;
    int32_t kind;
    const char* expected;   // null: refused
  } cases[] = {
      {"date", day(2021, 3, 4), kKindDate, "2021-03-04"},
      {"date, kind 0", day(1600, 2, 29), kKindNone, "1600-02-29"},
      {"datetime never rounded", at(2021, 3, 4, hms(23, 59, 59.9)), kKindDateTime, "2021-03-04"},
      {"time kind", hms(1, 0, 0), kKindTime, nullptr},
      {"other kind", day(2021, 3, 4), 5, nullptr},
      {"missing", kMissing, kKindDateTime, nullptr},
      {"infinite", -kInfinity, kKindDate, nullptr},
      {"past the calendar", day(9999, 12, 31) + 1, kKindDate, nullptr},
  };
  for (const auto& c : cases) {
    OdbcDate out{1111, 2, 3};
    const int32_t result = valtodatestruct(c.value, c.kind, &out);
    EXPECT_EQ(result, c.expected ? kConverted : kNotConverted) << c.what;
    // After a refusal the text must still show the starting date, which proves that the output was
    // not written.
    EXPECT_EQ(show(out), c.expected ? c.expected : "1111-02-03") << c.what;
  }
}

TEST_F(Converters, ValueToTime) {
  const struct {
    const char* what;
    double value;
    int32_t kind;
    const char* expected;   // null: refused
  } cases[] = {
      {"rounded to the second", hms(10, 20, 30.6), kKindTime, "10:20:31"},
      {"kind 0", hms(10, 20, 30.4), kKindNone, "10:20:30"},
      {"time part of a datetime", at(2021, 3, 4, hms(7, 8, 9)), kKindDateTime, "07:08:09"},
      {"last second of the day", hms(23, 59, 59.4), kKindTime, "23:59:59"},
      {"would round to 24:00:00", hms(23, 59, 59.6), kKindTime, "23:59:59"},
      {"datetime that would round to 24:00:00", at(2021, 3, 4, hms(23, 59, 59.7)), kKindDateTime, "23:59:59"},
      {"past its day", hms(24, 0, 1), kKindTime, nullptr},
      {"negative", -5.0, kKindTime, nullptr},
      {"date kind", day(2021, 3, 4), kKindDate, nullptr},
      {"missing", kMissing, kKindTime, nullptr},
      {"infinite", kInfinity, kKindDateTime, nullptr},
  };
  for (const auto& c : cases) {
    OdbcTime out{11, 22, 33};
    const int32_t result = valtotimestruct(c.value, c.kind, &out);
    EXPECT_EQ(result, c.expected ? kConverted : kNotConverted) << c.what;
    EXPECT_EQ(show(out), c.expected ? c.expected : "11:22:33") << c.what;
  }
}

// Fetched values at the ends of the calendar and of a day stay on their
// date, and go back to the server as that date's last instant the double
// carries; a fraction the double cannot hold apart from midnight never
// becomes the next day.
TEST_F(Converters, FetchedLimitsStayOnTheirDate) {
  const struct {
    OdbcTimestamp fetched;
    const char* date;       // of the datetime read
    const char* written;    // that datetime to a column of nine digits
  } cases[] = {
      {{9999, 12, 31, 23, 59, 59, 999999999}, "9999-12-31", "9999-12-31 23:59:59.999900000"},
      {{9999, 12, 31, 0, 0, 0, 0}, "9999-12-31", "9999-12-31 00:00:00.000000000"},
      {{2021, 3, 4, 23, 59, 59, 999999999}, "2021-03-04", "2021-03-04 23:59:59.999999000"},
      {{2021, 3, 4, 23, 59, 59, 999999000}, "2021-03-04", "2021-03-04 23:59:59.999999000"},
      {{100, 1, 1, 23, 59, 59, 999999999}, "0100-01-01", "0100-01-01 23:59:59.999900000"},
      {{100, 1, 1, 0, 0, 0, 0}, "0100-01-01", "0100-01-01 00:00:00.000000000"},
      {{1959, 12, 31, 23, 59, 59, 999999999}, "1959-12-31", "1959-12-31 23:59:59.999999999"},
  };
  for (const auto& c : cases) {
    double value = 0;
    ASSERT_EQ(tsstructtoval(&c.fetched, &value, kKindDateTime), kConverted) << show(c.fetched);
    OdbcDate date{};
    ASSERT_EQ(valtodatestruct(value, kKindDateTime, &date), kConverted) << show(c.fetched);
    EXPECT_EQ(show(date), c.date) << show(c.fetched);
    OdbcTimestamp written{};
    ASSERT_EQ(valtotsstruct(value, kKindDateTime, 9, &written), kConverted) << show(c.fetched);
    EXPECT_EQ(show(written), c.written) << show(c.fetched);
  }
  // The time of day of the year 9999's last instant is still before midnight.
  const OdbcTimestamp last{9999, 12, 31, 23, 59, 59, 999999999};
  double time = 0;
  ASSERT_EQ(tsstructtoval(&last, &time, kKindTime), kConverted);
  EXPECT_GT(time, hms(23, 59, 59.9999));
  EXPECT_LT(time, hms(24, 0, 0));
}

// A round trip through both directions keeps a timestamp with all nine digits.
TEST_F(Converters, TimestampRoundTrip) {
  // The fractions are whole microseconds because a datetime in 2024 is near 2 billion seconds,
  // where neighbouring doubles are about 0.24 microseconds apart. Finer digits would be lost in
  // the double itself. The years 100 and 1899 cover negative values.
  const OdbcTimestamp samples[] = {{2024, 2, 29, 23, 59, 59, 999999000}, {100, 1, 1, 0, 0, 0, 0},
                                   {1960, 1, 1, 0, 0, 0, 1000}, {1899, 7, 14, 12, 30, 15, 250000000}};
  for (const OdbcTimestamp& in : samples) {
    double value = 0;
    ASSERT_EQ(tsstructtoval(&in, &value, kKindDateTime), kConverted) << show(in);
    OdbcTimestamp out{};
    // Six digits make the rounding absorb the double's error: .999999 comes back as 999999000
    // nanoseconds, not as a nearby value.
    ASSERT_EQ(valtotsstruct(value, kKindDateTime, 6, &out), kConverted) << show(in);
    EXPECT_EQ(show(out), show(in));
  }
}
}  // namespace
