// The SQL generator's value hooks and constant formatters on an engine made
// by the stand-in host: literal texts byte for byte, the results that tell
// the generator what happened, transcoding and append failures, column type
// classes and references, and the trim of character values.
#include <cmath>
#include <cstring>
#include <limits>

#include "frame/binding.h"
#include "frame/hostcalls.h"
#include "frame/privateblock.h"
#include "frame/sqlgen.h"
#include "host/runtime/dates.h"
#include "tests/unit/frame/fixture.h"

namespace {
double day(int y, int m, int d) { return static_cast<double>(standin::daysFromCivil(y, m, d)); }
// Datetimes are seconds on the same day scale that dates use, so a whole day adds 86400. A time
// alone is seconds since midnight: hms(9, 30, 0) is 34200.
double at(int y, int m, int d, double seconds) { return day(y, m, d) * 86400.0 + seconds; }
double hms(double h, double m, double s) { return h * 3600 + m * 60 + s; }
const double kMissing = standin::missingValue();
const double kInfinity = std::numeric_limits<double>::infinity();
// What the text routines answer when a fixed area is full. The transcoding test also uses it to
// stand for running out of memory.
constexpr StatusCode kTextNoRoom = static_cast<StatusCode>(0x80000803);

using Hook = StatusCode(SqlValue*, void*, SqlGenContext*);

// Wires up by hand the chain a hook follows: the generator context leads to the output text, the
// engine and the statement, and the statement leads to the connection and back to the engine.
class Hooks : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(create(-1), 0);
    ecb = record.ecb;
    ecb->privateBlock->dateFormat = standin::formatHandle("YYMMDD");   // as initialisation looks it up
    // Time literals carry today's date, so the clock is fixed to keep the expected texts constant.
    standin::setClock(at(2026, 12, 19, hms(8, 15, 0)));
    ASSERT_EQ(fwTextInit(ecb, ecb->pool, &text, 64), 0);
    gen.text = &text;
    gen.ecb = ecb;
    gen.statement = &statement;
    statement.connection = &connection;
    connection.ecb = ecb;
  }
  void TearDown() override {
    // The text's block came from the engine's pool, so it is given back before ipdestroy.
    fwTextFree(ecb, &text);
    ecb->ipdestroy(ecb);
    HostTest::TearDown();
  }

  // Calls the hook in the control block's slot at `offset` with a value on a
  // text that already holds "x".
  StatusCode callHook(int32_t offset, double number) {
    fwTextReset(ecb, &text);
    fwTextAppend(ecb, "x", 1, &text);
    Hook* hook;
    // The slot is read by its byte offset, as the host would find it, so the test covers the
    // hook's place in the control block as well as its behaviour. The memcpy avoids reading a
    // function pointer through a byte pointer.
    std::memcpy(&hook, reinterpret_cast<uint8_t*>(ecb) + offset, sizeof hook);
    SqlValue value{};
    value.number = number;
    return hook(&value, nullptr, &gen);
  }
  // Works like callHook, but passes a column number in place of a numeric value, for the hook that
  // writes column references.
  StatusCode callHookOn(int32_t offset, int32_t column) {
    fwTextReset(ecb, &text);
    fwTextAppend(ecb, "x", 1, &text);
    Hook* hook;
    std::memcpy(&hook, reinterpret_cast<uint8_t*>(ecb) + offset, sizeof hook);
    SqlValue value{};
    value.columnNumber = column;
    return hook(&value, nullptr, &gen);
  }
  // Strips the "x" put there before the call, so an empty result means the hook appended nothing.
  // If a hook had emptied the text, substr would throw and the test would fail.
  std::string written() const { return std::string(text.text, text.length).substr(1); }

  EngineControlBlock* ecb = nullptr;
  SqlTextBuffer text{};
  SqlGenContext gen{};
  StatementContext statement{};
  ConnectionContext connection{};
};

constexpr int32_t kDateHook = 2888, kTimeHook = 2896, kDateTimeHook = 2904, kIntervalHook = 2968;

// A declined value must leave the text untouched, so each of those cases expects an empty string.
// Date literals end with a blank, while time and datetime literals do not. Intervals are cut to
// whole microseconds, not rounded: -1.2345678 seconds is -1234567.8 microseconds and becomes
// -1234567. Their size must stay below 2147483648 seconds in either direction.
TEST_F(Hooks, LiteralTexts) {
  const struct {
    const char* what;
    int32_t hook;
    double value;
    StatusCode result;
    const char* text;
  } cases[] = {
      {"date", kDateHook, day(2021, 3, 4), 0, " '2021-03-04' "},
      {"date before the epoch", kDateHook, day(1900, 2, 28), 0, " '1900-02-28' "},
      {"fractional date", kDateHook, day(2021, 3, 4) + 0.5, kNotWholeNumber, ""},
      {"missing date", kDateHook, kMissing, kNoLiteral, ""},
      {"infinite date", kDateHook, kInfinity, kNoLiteral, ""},
      {"date the format cannot write", kDateHook, day(9999, 12, 31) + 1, kNoLiteral, ""},
      {"time with a one-digit hour", kTimeHook, hms(9, 30, 0), 0, " '2026-12-19 09:30:00'"},
      {"afternoon time", kTimeHook, hms(13, 5, 59), 0, " '2026-12-19 13:05:59'"},
      {"fractional time", kTimeHook, 0.5, kNotWholeNumber, ""},
      {"missing time", kTimeHook, kMissing, kNoLiteral, ""},
      {"datetime", kDateTimeHook, at(2021, 3, 4, hms(5, 6, 7.25)), 0, " '2021-03-04 05:06:07.250000000'"},
      {"datetime with nanoseconds", kDateTimeHook, at(1960, 1, 1, hms(12, 34, 56.123456789)), 0,
       " '1960-01-01 12:34:56.123456789'"},
      {"missing datetime", kDateTimeHook, kMissing, kNoLiteral, ""},
      {"NaN datetime", kDateTimeHook, std::nan(""), kNoLiteral, ""},
      {"infinite datetime", kDateTimeHook, -kInfinity, kNoLiteral, ""},
      {"interval", kIntervalHook, 1.5, 0, "INTERVAL 1500000 MICROSECOND"},
      {"negative interval", kIntervalHook, -1.2345678, 0, "INTERVAL -1234567 MICROSECOND"},
      {"largest interval", kIntervalHook, 2147483647.0, 0, "INTERVAL 2147483647000000 MICROSECOND"},
      {"interval too long", kIntervalHook, 2147483648.0, kNoLiteral, ""},
      {"interval too negative", kIntervalHook, -2147483648.0, kNoLiteral, ""},
      {"NaN interval", kIntervalHook, std::nan(""), kNoLiteral, ""},
      {"missing interval", kIntervalHook, kMissing, kNoLiteral, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(callHook(c.hook, c.value), c.result) << c.what;
    EXPECT_EQ(written(), c.text) << c.what;
  }
}

TEST_F(Hooks, TimeFormatsTodayBeforeTestingTheValue) {
  // Creating the engine has already made calls, so the position is noted and only later ones are
  // compared.
  const size_t from = standin::calls().size();
  // The value is refused for its fraction, yet today's date has been transcoded by then. This pins
  // the order: the date is prepared first and the value tested second.
  EXPECT_EQ(callHook(kTimeHook, 0.5), kNotWholeNumber);
  EXPECT_EQ(callsSince(from, "coreTranscode"), std::vector<std::string>{"coreTranscode 2026-12-19"});
}

TEST_F(Hooks, IntervalTracesItsEntryWhenTracing) {
  standin::setEngineTrace(true);
  callHook(kIntervalHook, 1.0);
  EXPECT_EQ(standin::traces(), std::vector<std::string>{"IMPALA: enter ipdttmi"});
}

// A multibyte session tolerates text that cannot be transcoded and writes it as it was, but
// running out of memory still fails there. In the last case the date part has already passed when
// the time part fails, and the text is still empty, so nothing is appended until both parts are
// ready.
TEST_F(Hooks, TranscodingFailures) {
  const StatusCode kCannot = static_cast<StatusCode>(0x80003001);
  const struct {
    const char* what;
    bool multibyte;
    const char* failing;
    StatusCode failure;
    StatusCode result;
    const char* text;
  } cases[] = {
      {"single-byte session", false, "coreTranscode 2021-03-04", kCannot, kLiteralNotTranscoded, ""},
      {"multibyte session keeps the text", true, "coreTranscode 2021-03-04", kCannot, 0,
       " '2021-03-04 05:06:07.000000000'"},
      {"out of memory in a multibyte session", true, "coreTranscode 05:06:07.000000000", kTextNoRoom,
       kLiteralNotTranscoded, ""},
  };
  for (const auto& c : cases) {
    standin::setSession(true, 1, c.multibyte);
    standin::failCall(c.failing, c.failure);
    EXPECT_EQ(callHook(kDateTimeHook, at(2021, 3, 4, hms(5, 6, 7))), c.result) << c.what;
    EXPECT_EQ(written(), c.text) << c.what;
    // A code of 0 lifts the planned failure. Otherwise it would still be in force for the next
    // case, which may name another call.
    standin::failCall(c.failing, 0);
  }
}

TEST_F(Hooks, AppendFailureIsReturnedAndKeepsWhatWasWritten) {
  // Six bytes hold the opening " '" and its NUL, but not the ten characters of the date that
  // follow. The hook appends in pieces, so the first piece stays in the text when the second is
  // refused.
  char area[6];
  SqlTextBuffer fixed{};
  fixed.text = area;
  fixed.capacity = sizeof area;
  fwTextReset(ecb, &fixed);
  gen.text = &fixed;
  SqlValue value{};
  value.number = day(2021, 3, 4);
  EXPECT_EQ(ipdathook(&value, nullptr, &gen), kTextNoRoom);
  EXPECT_EQ(std::string(fixed.text, fixed.length), " '");
}

TEST_F(Hooks, ConstantFormatters) {
  // A formatter gets no generator context. It finds the engine through the object's pointer to a
  // connection pointer, so a second level of indirection is needed here.
  ConnectionContext* holder = &connection;
  SqlGenObject host{};
  host.connection = &holder;
  using Formatter = StatusCode(SqlGenObject*, double, ConstantText*);
  const struct {
    const char* what;
    int32_t slot;
    double value;
    StatusCode result;
    const char* text;
  } cases[] = {
      {"date", 4680, day(2021, 3, 4), 0, " '2021-03-04' "},
      {"time", 4688, hms(23, 0, 1), 0, " '2026-12-19 23:00:01'"},
      {"fractional time", 4688, 1.25, kNotWholeNumber, ""},
      {"datetime", 4696, at(2000, 2, 29, hms(0, 0, 0)), 0, " '2000-02-29 00:00:00.000000000'"},
      {"declined", 4888, 1.0, kNoLiteral, ""},
      {"declined, second slot", 4896, 1.0, kNoLiteral, ""},
      {"interval", 4904, 0.000001, 0, "INTERVAL 1 MICROSECOND"},
      {"NaN interval", 4904, std::nan(""), kNoLiteral, ""},
  };
  for (const auto& c : cases) {
    ConstantText out;
    // The fill leaves a nonsense length in the result, so a formatter has to set the length
    // itself, even when it declines the value.
    std::memset(&out, '#', sizeof out);
    Formatter* formatter;
    std::memcpy(&formatter, reinterpret_cast<uint8_t*>(ecb) + c.slot, sizeof formatter);
    EXPECT_EQ(formatter(&host, c.value, &out), c.result) << c.what;
    // The length is checked against both bounds before it is used, so a wrong one stops the test
    // and does not make the string read outside the text.
    ASSERT_GE(out.length, 0) << c.what;
    ASSERT_LE(out.length, kConstantTextCapacity) << c.what;
    EXPECT_EQ(std::string(out.text, out.length), c.text) << c.what;
  }
}

// ---- columns ---------------------------------------------------------------------
class ColumnHooks : public Hooks {
 protected:
  // Builds three columns whose descriptions and names live in the fixture, so the pointers stay
  // valid for the whole test. Each name is counted as 4 characters, without its NUL.
  void SetUp() override {
    Hooks::SetUp();
    for (int i = 0; i < 3; ++i) {
      columns[i].description = &descriptions[i];
      descriptions[i].name = CountedText{4, 4, names[i], nullptr};
    }
    list.columnCount = 3;
    list.columns = columns;
    statement.columns = &list;
  }
  char names[3][5] = {"COLA", "COLB", "COLC"};
  ColumnDescription descriptions[3]{};
  HostColumn columns[3]{};
  ColumnList list{};
};

// The two type codes are tried together because either may decide. A nonzero second code normally
// wins: 4 with 12 gives 0x1000 and 12 with 4 gives 0x20. The exception is 91, which gives 0x80 as
// the first code whatever the second is, but only 0x40 as the second. A wide session moves -8, -9
// and -10 to 0x400 and leaves the other codes tried in both kinds of session as they were.
TEST_F(ColumnHooks, TypeClasses) {
  const struct {
    int16_t sqlType;
    int16_t dbmsType;
    bool wide;
    int32_t typeClass;
  } cases[] = {
      {91, 0, false, 0x80},     {91, 12, false, 0x80},   {12, 91, false, 0x40},   {2, 0, false, 0x20},
      {8, 0, false, 0x20},      {-7, 0, false, 0x20},    {-6, 0, false, 0x20},    {-5, 0, false, 0x20},
      {4, 12, false, 0x1000},   {12, 4, false, 0x20},    {93, 0, false, 0x100},   {92, 0, false, 0x200},
      {12, 0, false, 0x1000},   {-1, 0, false, 0x1000},  {-9, 0, false, 0x1000},  {-10, 0, false, 0x1000},
      {-9, 0, true, 0x400},     {-10, 0, true, 0x400},   {-8, 0, true, 0x400},    {-8, 0, false, 0x40},
      {-2, 0, false, 0x800},    {-3, 0, false, 0x800},   {-4, 0, true, 0x800},    {1, 0, false, 0x40},
      {9, 0, false, 0x40},      {1, 0, true, 0x40},
  };
  for (const auto& c : cases) {
    standin::setSession(true, c.wide ? 20 : 1, c.wide);
    descriptions[1].sqlType = c.sqlType;
    descriptions[1].dbmsSqlType = c.dbmsType;
    SqlValue value{};
    value.columnNumber = 2;
    // No class is -1, so the later check shows that the hook stores its answer in the value as
    // well as returning it.
    value.typeClass = -1;
    EXPECT_EQ(ipcoltyp(&value, &gen), c.typeClass) << c.sqlType << "/" << c.dbmsType << " wide " << c.wide;
    EXPECT_EQ(value.typeClass, c.typeClass);
  }
}

TEST_F(ColumnHooks, NumbersOutsideTheListAndTheAlternateList) {
  // Gives the first column a type with a nonzero class, so a number wrongly taken as this column
  // would not come out as 0.
  descriptions[0].sqlType = 93;
  // Columns count from 1, so with three of them 0 and 4 lie just outside each end.
  for (int32_t n : {0, 4, -1}) {
    SqlValue value{};
    value.columnNumber = n;
    value.typeClass = -1;
    EXPECT_EQ(ipcoltyp(&value, &gen), 0) << n;
    EXPECT_EQ(value.typeClass, 0) << n;
    EXPECT_EQ(callHookOn(2912, n), kColumnOutOfRange) << n;
    EXPECT_EQ(written(), "") << n;
  }
  // A refused reference must not mark a neighbouring column as used.
  for (const HostColumn& column : columns) EXPECT_EQ(column.flagsWord & kColumnReferenced, 0u);

  // The alternate list, when present, is the one meant: its first column is a TIME.
  ColumnDescription other{};
  other.sqlType = 92;
  HostColumn alternate{};
  alternate.description = &other;
  ColumnList altList{};
  altList.columnCount = 1;
  altList.columns = &alternate;
  statement.altColumns = &altList;
  SqlValue value{};
  value.columnNumber = 1;
  EXPECT_EQ(ipcoltyp(&value, &gen), 0x200);
  // Column 2 exists in the main list but not in the alternate one, which has a single column. The
  // answer 0 shows that the main list is not tried as a second choice.
  value.columnNumber = 2;
  EXPECT_EQ(ipcoltyp(&value, &gen), 0);
}

TEST_F(ColumnHooks, ReferenceMarksTheColumnAndStartsWithABlank) {
  callHookOn(2912, 3);
  EXPECT_EQ(written().substr(0, 1), " ");
  // Column number 3 is index 2 here. The first column is checked too, to show that the mark goes
  // to the right one.
  EXPECT_NE(columns[2].flagsWord & kColumnReferenced, 0u);
  EXPECT_EQ(columns[0].flagsWord & kColumnReferenced, 0u);
}

// Trailing blanks go, but at least one character is always kept: four blanks become length 1, and
// so does a length of 0. Leading and inner blanks stay, so " a b " goes from 5 to 4. Outside wide
// sessions the length is unchanged.
TEST_F(Hooks, CharacterTrimOnlyInWideSessions) {
  const struct {
    const char* value;
    int32_t length;
    bool wide;
    int32_t kept;
  } cases[] = {
      {"    ", 4, true, 1}, {"ab  ", 4, true, 2}, {"ab", 2, true, 2},   {" a b ", 5, true, 4},
      {"x", 0, true, 1},    {"ab  ", 4, false, 4}, {"    ", 4, false, 4},
  };
  for (const auto& c : cases) {
    // The multibyte flag stays false throughout, so the trim is shown to depend on the second
    // argument alone.
    standin::setSession(true, c.wide ? 20 : 1, false);
    char buffer[8];
    // The NUL is not copied, so the hook has only the length to tell it where the value ends.
    std::memcpy(buffer, c.value, std::strlen(c.value));
    SqlValue value{};
    value.text = buffer;
    value.length = c.length;
    // The answer is the same whether or not anything was trimmed; the hook's only visible effect
    // is the new length.
    EXPECT_EQ(iptrimc(&value), kHostDefault) << '"' << c.value << '"';
    EXPECT_EQ(value.length, c.kept) << '"' << c.value << "\" wide " << c.wide;
  }
  // These two take no value at all, so their answers are fixed.
  EXPECT_EQ(ipnohdl(), kHostDefault);
  EXPECT_EQ(ipnocnv(), kNoLiteral);
}
}  // namespace
