// appendident and iptblname: the exact text a name becomes under each quoting
// setting, or its refusal; the options that switch quoting on, choose the
// quote text, the scratch database and the schema; the DBCOLS rewrite.
#include "unit/names/fixture.h"

namespace {
using namestest::Statement;

// Marks a refusal in the table of expected texts; none of the names there comes out as this text.
constexpr const char* kRefused = "!";

struct Name {
  const char* what;
  // A std::string rather than a pointer, so that the NUL row can carry its full three bytes.
  std::string name;
  // The text under: no quoting, quoting by the libname row (connection
  // quote `), the caller's always flag, QUOTE_CHAR given as "" and as '.
  const char* bare;
  const char* quoted;
  // Equal to quoted in every row: the flag and the libname row enclose a name in the same
  // connection quote and refuse the same names.
  const char* always;
  // The option's value is two characters long and both are written on each side. A single double
  // quote inside the name is already enough for a refusal.
  const char* doubleQuoted;
  const char* singleQuoted;
};

// Quotes allow blanks and semicolons, but not the quote character itself, a backslash or a NUL.
// The multibyte literals are split before es because the e would otherwise be read as another hex
// digit of the escape.
const Name kNames[] = {
    {"plain", "cars", "cars", "`cars`", "`cars`", "\"\"cars\"\"", "'cars'"},
    {"reserved word", "select", "select", "`select`", "`select`", "\"\"select\"\"", "'select'"},
    {"mixed case", "MixedCase", "MixedCase", "`MixedCase`", "`MixedCase`", "\"\"MixedCase\"\"", "'MixedCase'"},
    {"qualified", "sales.cars", "sales.cars", "`sales.cars`", "`sales.cars`", "\"\"sales.cars\"\"", "'sales.cars'"},
    {"blank inside", "my cars", kRefused, "`my cars`", "`my cars`", "\"\"my cars\"\"", "'my cars'"},
    {"quote character", "a`b", kRefused, kRefused, kRefused, "\"\"a`b\"\"", "'a`b'"},
    {"double quote", "a\"b", kRefused, "`a\"b`", "`a\"b`", kRefused, "'a\"b'"},
    {"apostrophe", "a'b", kRefused, "`a'b`", "`a'b`", "\"\"a'b\"\"", kRefused},
    // The server reads a backslash between quotes as an escape: one at the
    // end swallows the closing quote, one inside changes the name.
    {"backslash at the end", "t\\", kRefused, kRefused, kRefused, kRefused, kRefused},
    {"backslash inside", "a\\b", kRefused, kRefused, kRefused, kRefused, kRefused},
    {"backslash before the quote", "a\\`b", kRefused, kRefused, kRefused, kRefused, kRefused},
    {"semicolon", "t; DROP TABLE u", kRefused, "`t; DROP TABLE u`", "`t; DROP TABLE u`",
     "\"\"t; DROP TABLE u\"\"", "'t; DROP TABLE u'"},
    {"multibyte", "donn\xC3\xA9" "es", "donn\xC3\xA9" "es", "`donn\xC3\xA9" "es`", "`donn\xC3\xA9" "es`",
     "\"\"donn\xC3\xA9" "es\"\"", "'donn\xC3\xA9" "es'"},
    {"NUL byte", std::string("a\0b", 3), kRefused, kRefused, kRefused, kRefused, kRefused},
};

class Quoting : public Statement, public ::testing::WithParamInterface<Name> {
 protected:
  // The name appended as a table name to a fresh buffer: its text, or "!".
  std::string appended(uint32_t flags) {
    SqlTextBuffer out;
    // Starts with 16 bytes, so the longest results, such as the semicolon name with four quote
    // characters at 19 bytes, also make the buffer grow.
    EXPECT_EQ(fwTextInit(ecb, pool, &out, 16), 0);
    const std::string& n = GetParam().name;
    const StatusCode rc = appendident(&lib->context, lib->lib(), &dataSet, n.data(), static_cast<int32_t>(n.size()),
                                      flags, &out);
    std::string result = rc == IMP_BAD_FUNCTION_REQUEST ? kRefused : text(out);
    // An unexpected status becomes text too, so a failed comparison shows the code instead of an
    // empty string.
    if (rc != 0 && rc != IMP_BAD_FUNCTION_REQUEST) result = "status " + std::to_string(rc);
    if (rc == IMP_BAD_FUNCTION_REQUEST) {
      EXPECT_EQ(out.length, 0) << "nothing of a refused name is written";
    }
    fwTextFree(ecb, &out);
    return result;
  }
};

TEST_P(Quoting, TextOrRefusal) {
  offline("");
  EXPECT_EQ(appended(names::kTable), GetParam().bare);
  EXPECT_EQ(appended(names::kTable | names::kAlways), GetParam().always);
  // The unquoted cases have to come before this line, since the row stays set for the rest of the
  // test. Lower-case yes counts as well.
  quoteTables("yes");
  EXPECT_EQ(appended(names::kTable), GetParam().quoted);
  EXPECT_EQ(appended(names::kSchema), GetParam().quoted);
  EXPECT_EQ(appended(names::kColumn), GetParam().bare) << "the libname row quotes no column";
}

TEST_P(Quoting, UnderAQuoteCharOfTheUser) {
  offline("QUOTE_CHAR='\"\"'");
  quoteTables();
  EXPECT_EQ(appended(names::kTable), GetParam().doubleQuoted);
  // The user's quote replaces the connection's, which is why a`b is accepted here and a'b is
  // refused.
  offline("QUOTE_CHAR=\"'\"");
  quoteTables();
  EXPECT_EQ(appended(names::kTable), GetParam().singleQuoted);
  quoteColumns();
  EXPECT_EQ(appended(names::kColumn), GetParam().singleQuoted);
}

INSTANTIATE_TEST_SUITE_P(Names, Quoting, ::testing::ValuesIn(kNames), [](const auto& info) {
  std::string n;
  // Test names may hold just letters, digits and underscores, so "NUL byte" becomes NUL_byte. The
  // cast keeps isalnum from getting a negative value.
  for (char c : std::string(info.param.what)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
});

class Names : public Statement {
 protected:
  std::string append(const std::string& name, uint32_t flags, OptionSet* dsopts) {
    SqlTextBuffer out;
    EXPECT_EQ(fwTextInit(ecb, pool, &out, 16), 0);
    const StatusCode rc =
        appendident(&lib->context, lib->lib(), dsopts, name.data(), static_cast<int32_t>(name.size()), flags, &out);
    std::string result = rc == 0 ? text(out) : "status " + std::to_string(rc);
    fwTextFree(ecb, &out);
    return result;
  }
  std::string append(const std::string& name, uint32_t flags) { return append(name, flags, &dataSet); }
  // The start text is already in the buffer when iptblname runs, because it appends the name and
  // may also rewrite a SELECT standing before it.
  std::string tableName(const std::string& start = "") {
    SqlTextBuffer out;
    EXPECT_EQ(fwTextInit(ecb, pool, &out, 16), 0);
    EXPECT_EQ(fwTextAppend(ecb, start.data(), static_cast<int64_t>(start.size()), &out), 0);
    const StatusCode rc = iptblname(&ctx, &out);
    std::string result = rc == 0 ? text(out) : "status " + std::to_string(rc);
    fwTextFree(ecb, &out);
    return result;
  }
};

TEST_F(Names, OnlyExactlyYesSwitchesQuotingOn) {
  offline("");
  // A trailing blank or a shortened Y is not enough, while letter case does not matter, as Yes
  // below shows.
  for (const char* value : {"Y", "YES ", "NO", ""}) {
    SCOPED_TRACE(value);
    quoteTables(value);
    quoteColumns(value);
    EXPECT_EQ(append("t", names::kTable), "t");
    EXPECT_EQ(append("c", names::kColumn), "c");
  }
  libGeneric[11].value = nullptr;
  libGeneric[11].present = 1;
  EXPECT_EQ(append("t", names::kTable), "t") << "a row without a value asks for nothing";
  quoteColumns("Yes");
  EXPECT_EQ(append("c", names::kColumn), "`c`");
  EXPECT_EQ(append("c", names::kColumn, nullptr), "c") << "without data set options nothing asks for quoting";
  EXPECT_EQ(append("t", names::kTable), "t") << "the data set row quotes no table";
}

TEST_F(Names, EmptyQuoteCharEnclosesNothingAndKeepsTheBareRules) {
  offline("");
  give(lib->lib()->table[libopt::kQuoteChar], "");
  quoteTables();
  EXPECT_EQ(append("t", names::kTable), "t");
  // Quoting is on, but with an empty quote text nothing would enclose the name, so the blank is
  // refused as in a bare name.
  EXPECT_EQ(append("my t", names::kTable), "status " + std::to_string(IMP_BAD_FUNCTION_REQUEST));
  // The new library has no QUOTE_CHAR, so the connection's blank quote applies. The YES row
  // belongs to the fixture and carries over.
  offline("", " ");
  EXPECT_EQ(append("my t", names::kTable), "status " + std::to_string(IMP_BAD_FUNCTION_REQUEST))
      << "a driver's blank quote means it has none";
}

TEST_F(Names, EmptyNames) {
  offline("SCHEMA=lib");
  // An empty name stays empty even under kAlways; no pair of quotes is written around nothing.
  EXPECT_EQ(append("", names::kTable | names::kAlways), "");
  EXPECT_EQ(append("", names::kScratch), "lib") << "no SCRATCH_DB: the libname SCHEMA";
  quoteTables();
  EXPECT_EQ(append("", names::kScratch), "`lib`");
}

// The data set's SCRATCH_DB comes first, then the libname's, then the libname SCHEMA. A value that
// is given but empty still wins and does not fall through to the next.
TEST_F(Names, ScratchDatabaseByPrecedence) {
  offline("SCHEMA=lib SCRATCH_DB=scratch");
  EXPECT_EQ(append("", names::kScratch), "scratch");
  give(dataSetRows[dsopt::kScratchDb], "mine");
  EXPECT_EQ(append("", names::kScratch), "mine");
  EXPECT_EQ(append("", names::kScratch, nullptr), "scratch");
  give(dataSetRows[dsopt::kScratchDb], "");
  EXPECT_EQ(append("", names::kScratch), "") << "the chosen value is empty";
  give(dataSetRows[dsopt::kScratchDb], "a;b");
  EXPECT_EQ(append("", names::kScratch), "status " + std::to_string(IMP_BAD_FUNCTION_REQUEST));
  give(dataSetRows[dsopt::kScratchDb], "tmp\\");
  EXPECT_EQ(append("", names::kScratch), "status " + std::to_string(IMP_BAD_FUNCTION_REQUEST));
  quoteTables();
  EXPECT_EQ(append("", names::kScratch), "status " + std::to_string(IMP_BAD_FUNCTION_REQUEST));
}

TEST_F(Names, TextBufferFailureLeavesWhatWasWritten) {
  offline("");
  quoteTables();
  char room[4];
  SqlTextBuffer fixed{};
  fixed.text = room;
  fixed.capacity = sizeof room;
  // The opening quote takes one of the four bytes, so the four letters no longer fit. Unlike a
  // refusal, which comes before anything is written, this failure leaves a partial text that the
  // caller must not use.
  EXPECT_EQ(appendident(&lib->context, lib->lib(), &dataSet, "long", 4, names::kTable, &fixed),
            static_cast<StatusCode>(0x80000803));
  EXPECT_EQ(text(fixed), "`");
}

TEST_F(Names, SchemaQualification) {
  offline("SCHEMA=lib");
  EXPECT_EQ(tableName(), "lib.t");
  give(dataSetRows[dsopt::kSchema], "ds");
  EXPECT_EQ(tableName(), "ds.t");
  give(dataSetRows[dsopt::kSchema], "");
  EXPECT_EQ(tableName(), "t") << "a data set SCHEMA given empty leaves the name unqualified";
  // Clearing the row makes the option absent rather than empty, so the libname SCHEMA applies
  // again.
  dataSetRows[dsopt::kSchema] = OptionEntry{};
  quoteTables();
  // Schema and table are quoted one by one, with the dot outside the quotes.
  EXPECT_EQ(tableName(), "`lib`.`t`");
  offline("");
  EXPECT_EQ(tableName(), "`t`");
  table("a`b");
  EXPECT_EQ(tableName(), "status " + std::to_string(IMP_BAD_FUNCTION_REQUEST));
}

TEST_F(Names, DbcolsReplaceTheStarOfAWholeSelect) {
  offline("SCHEMA=s");
  give(dataSetRows[dsopt::kDbcols], "a, b");
  // The rewrite needs the buffer to hold exactly this text. Lower case, a second blank or a
  // missing last letter, as in the next three checks, leaves the star alone and just appends the
  // table name.
  EXPECT_EQ(tableName("SELECT * FROM "), "SELECT a, b FROM s.t");
  EXPECT_EQ(tableName("select * from "), "select * from s.t");
  EXPECT_EQ(tableName("SELECT *  FROM "), "SELECT *  FROM s.t");
  EXPECT_EQ(tableName("SELECT * FRO"), "SELECT * FROs.t");
  // An empty DBCOLS does not replace the star, as that would leave a SELECT without columns.
  give(dataSetRows[dsopt::kDbcols], "");
  EXPECT_EQ(tableName("SELECT * FROM "), "SELECT * FROM s.t");
}

}  // namespace
