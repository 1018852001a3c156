// The host table layer's texts of values and column types: what zavhost's
// CSV files and output hold, through the host's date library.
#include <gtest/gtest.h>

#include <cmath>

#include "host/runtime/tablehost.h"

namespace {

using tablehost::Kind;

TEST(TableHostValues, TextsReadAndWrittenBack) {
  struct Case {
    Kind kind;
    const char* text;
    double value;
    const char* shown;   // the text written back, when not the same
  };
  const Case cases[] = {
      {Kind::Date, "1960-01-01", 0, nullptr},
      {Kind::Date, "1959-12-31", -1, nullptr},
      {Kind::Date, "2000-02-29", 14669, nullptr},
      {Kind::Time, "00:00:01.5", 1.5, nullptr},
      {Kind::Time, "23:59:59", 86399, nullptr},
      {Kind::Time, "12:34:56.05", 45296.05, nullptr},
      {Kind::Date, "0100-03-01", -679291, nullptr},
      {Kind::DateTime, "1960-01-02 00:00:00", 86400, nullptr},
      {Kind::DateTime, "1960-01-01", 0, "1960-01-01 00:00:00"},
      {Kind::DateTime, "1959-12-31 23:59:59.25", -0.75, nullptr},
      // Rounding to the shown digits carries into the next day.
      {Kind::DateTime, "1960-01-01 23:59:59.9999999", 86399.9999999, "1960-01-02 00:00:00"},
      {Kind::Number, "0.14285714285714285", 1.0 / 7, nullptr},
      {Kind::Number, "-1e+308", -1e308, nullptr},
      // Plain notation unless the digits would run on.
      {Kind::Number, "20", 20, nullptr},
      {Kind::Number, "1500", 1500, nullptr},
      {Kind::Number, "100000", 1e5, nullptr},
      {Kind::Number, "-42", -42, nullptr},
      {Kind::Number, "999999999999999", 999999999999999.0, nullptr},
      {Kind::Number, "1000000000000000", 1e15, nullptr},
      {Kind::Number, "-0.000001", -1e-6, nullptr},
      {Kind::Number, "123456789012345680000", 1.2345678901234568e20, nullptr},
      {Kind::Number, "1e+21", 1e21, nullptr},
      {Kind::Number, "1.5e-07", 1.5e-7, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    double v = 0;
    ASSERT_TRUE(tablehost::parseValue(c.kind, c.text, &v));
    EXPECT_DOUBLE_EQ(v, c.value);
    EXPECT_EQ(tablehost::valueText(c.kind, v), c.shown != nullptr ? c.shown : c.text);
  }
  EXPECT_EQ(tablehost::valueText(Kind::Number, tablehost::missing()), "");
}

// Far from 1960 the nearest double to a fraction just short of midnight can
// be the midnight itself: the text's date is kept, at its last double.
TEST(TableHostValues, ADatetimeStaysOnItsDate) {
  for (const char* text : {"9999-12-31 23:59:59.999999", "9999-12-31 23:59:59.9999999", "0100-01-01 23:59:59.9999999"}) {
    SCOPED_TRACE(text);
    double v = 0, day = 0;
    ASSERT_TRUE(tablehost::parseValue(Kind::DateTime, text, &v));
    ASSERT_TRUE(tablehost::parseValue(Kind::Date, std::string_view(text, 10), &day));
    EXPECT_EQ(std::floor(v / 86400), day);
    EXPECT_GT(v, day * 86400 + 86399.99);
  }
}

TEST(TableHostValues, TextsThatAreNoValue) {
  // The day is checked against its month, the year needs four digits, and a fraction needs a digit
  // after the point but not ten of them. Text left over after a value refuses the whole.
  const std::pair<Kind, const char*> refused[] = {
      {Kind::Date, "2021-02-30"},         {Kind::Date, "2021-13-01"},  {Kind::Date, "21-01-01"},
      {Kind::Time, "24:00:00"},           {Kind::Time, "12:00:00."},   {Kind::Time, "12:00:00.1234567890"},
      {Kind::DateTime, "2021-01-01x"},    {Kind::Number, "1,5"},       {Kind::Number, "nan"},
      {Kind::Number, ""},
  };
  for (const auto& [kind, text] : refused) {
    double v = 0;
    EXPECT_FALSE(tablehost::parseValue(kind, text, &v)) << text;
  }
}

TEST(TableHostValues, ColumnTypes) {
  struct Case {
    const char* spec;
    Kind kind;
    bool varying;
    // Width and decimals come only from a number's parentheses, length only from a character
    // type's; the others stay 0.
    int16_t width, decimals;
    int32_t length;
  };
  const Case cases[] = {
      {"a:num", Kind::Number, false, 0, 0, 0},       {"a:NUM(10.2)", Kind::Number, false, 10, 2, 0},
      {"a:num(5)", Kind::Number, false, 5, 0, 0},     {"a:char(20)", Kind::Character, false, 0, 0, 20},
      {"a:varchar(9)", Kind::Character, true, 0, 0, 9}, {"a:date", Kind::Date, false, 0, 0, 0},
      {"a:time", Kind::Time, false, 0, 0, 0},         {"a:datetime", Kind::DateTime, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    tablehost::NewColumn col;
    std::string why;
    ASSERT_TRUE(tablehost::parseColumn(c.spec, &col, &why)) << c.spec << ": " << why;
    EXPECT_EQ(col.name, "a");
    EXPECT_EQ(col.kind, c.kind) << c.spec;
    EXPECT_EQ(col.varying, c.varying) << c.spec;
    EXPECT_EQ(col.width, c.width) << c.spec;
    EXPECT_EQ(col.decimals, c.decimals) << c.spec;
    EXPECT_EQ(col.length, c.length) << c.spec;
  }
  // A character type needs a length and takes no decimals. For numbers 10.2 passes but 5.5 does
  // not, and 33 is too wide.
  for (const char* bad : {"a", ":num", "a:int", "a:char", "a:char(0)", "a:char(40000)", "a:num(5.5)", "a:num(33)",
                          "a:char(2.1)"}) {
    tablehost::NewColumn col;
    std::string why;
    EXPECT_FALSE(tablehost::parseColumn(bad, &col, &why)) << bad;
    EXPECT_FALSE(why.empty()) << bad;
  }
}

}  // namespace
