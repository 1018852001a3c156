// Single-row fetch: values bound into the host's record, cut and flagged
// values, warnings and failures, and the shaping of the catalog results by
// their query kind.
#include <gmock/gmock.h>

#include "tests/unit/fetch/fixture.h"

using namespace fetchtest;
using ::testing::ElementsAre;

namespace {

class SingleRow : public FetchTest {
 protected:
  void read(uint32_t kind, const std::string& rows, const char* fetch = "cliFetch -> drain\n") {
    stmt.flags = kind;
    script("default cliBindCol -> 0\ncliExecute -> 0\n" + rows + fetch);
    ASSERT_EQ(layout(), 0);
    ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
  }
  // Every row until the end: column i's text without its padding.
  std::vector<std::string> column(int i) {
    std::vector<std::string> out;
    StatusCode rc;
    while ((rc = ipget(&ctx)) == 0) {
      std::string t = text(i);
      out.push_back(t.substr(0, t.find_last_not_of(std::string(" \0", 2)) + 1));
    }
    EXPECT_EQ(rc, X_WEOF);
    return out;
  }
  // The data set's first generic option, the index-name filter.
  void indexNameOption(const char* value) {
    filterValue.slot[0] = CountedText{static_cast<int32_t>(std::strlen(value)), 0, const_cast<char*>(value), nullptr};
    genericRows[0].value = &filterValue;
    genericRows[0].present = 1;
    dataSet.genericTable = genericRows;
    ctx.dataSetOptions = &dataSet;
  }
  OptionSet dataSet{};
  OptionEntry genericRows[32]{};   // the layout reads rows up to 20
  OptionValue filterValue{};
};

TEST_F(SingleRow, ValuesLandInTheRecord) {
  standin::setEngineTrace(true);
  // CHAR(10), DOUBLE, TIMESTAMP, VARCHAR(20) read as varying, BINARY(4).
  columns({{1, 10, 10, 10}, {8, 8, 15, 8}, {93, 8, 29, 16}, {12, 20, 20, 20}, {-2, 4, 4, 4}}, /*varying=*/true);
  const std::string longText(100, 'v');
  read(0, "row \"abcdefghijkl\" 2.5 \"2001-02-03 04:05:06.7\" \"" + longText + "\" \"wxyz\"\n"
          "row null null null null \"wxyz5\"\n");

  ASSERT_EQ(ipget(&ctx), 0);   // a cut value is flagged, without a warning
  EXPECT_EQ(text(0), "abcdefghij" + std::string(1, '\0'));
  EXPECT_EQ(hosts[0].errorFlag, 1);
  EXPECT_EQ(number(1), 2.5);
  EXPECT_EQ(number(2), timestamp(2001, 2, 3, 4, 5, 6, 700000000));
  EXPECT_EQ(varying(3), longText.substr(0, 87));   // the varying area holds 87 bytes and a terminator
  EXPECT_EQ(hosts[3].errorFlag, 1);
  EXPECT_EQ(std::string(static_cast<char*>(hosts[4].valueAddress), 4), "wxyz");   // binary, whole
  EXPECT_EQ(hosts[4].errorFlag, 0);
  EXPECT_EQ(results[0].moved, 0);

  for (HostColumn& h : hosts) h.errorFlag = 0;
  ASSERT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(text(0), padded("", 10));
  EXPECT_EQ(bits(1), kMissingValueBits);
  EXPECT_EQ(bits(2), kMissingValueBits);
  EXPECT_EQ(varying(3), "");
  EXPECT_EQ(std::string(static_cast<char*>(hosts[4].valueAddress), 4), "wxyz");   // one byte too long
  EXPECT_EQ(hosts[4].errorFlag, 1);
  EXPECT_EQ(hosts[1].errorFlag, 0);

  EXPECT_EQ(ipget(&ctx), X_WEOF);
  EXPECT_THAT(tracesWith("X_WEOF"),
              ElementsAre("IMPALA:  Exit ipget, rc = X_WEOF, table is CLASS, statement 3, connection 2"));
}

TEST_F(SingleRow, WarningsAndFailuresOfTheFetch) {
  standin::setEnv("ZAV_IMPALA_EFTCH_INFO_ERROR", "YES");   // not read here
  columns({{1, 10, 10, 10}});
  script("default cliBindCol -> 0\ncliExecute -> 0\n"
         "cliFetch -> 1 state=\"01004\" message=\"cut\"\nrow \"a\"\n"
         "cliFetch -> -1 state=\"HY000\" message=\"gone\"\n");
  ASSERT_EQ(layout(), 0);
  ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
  EXPECT_EQ(ipget(&ctx), IMP_DURING_READ);
  EXPECT_EQ(text(0), padded("a", 10));
  EXPECT_EQ(ipget(&ctx), IMP_CLI_FETCH);
  EXPECT_EQ(standin::lastMsgArgs().at(0).text(), "gone");
}

TEST_F(SingleRow, DbmsInformationIsOneMadeUpRow) {
  columns({{12, 65, 65, 65}, {8, 8, 15, 8}});
  stmt.flags = SR_DBMSINFO;
  script("default cliBindCol -> 0\n");
  ASSERT_EQ(layout(), 0);
  ASSERT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(text(0), padded("Impala", 65));
  EXPECT_EQ(number(1), 4.1);
  EXPECT_EQ(ipget(&ctx), X_WEOF);
  EXPECT_EQ(calls("cliFetch").size(), 0u);
}

// SQLStatistics rows: catalog, schema, table, NON_UNIQUE, qualifier, INDEX_NAME,
// TYPE, ORDINAL_POSITION, COLUMN_NAME.
constexpr const char* kIndexRows =
    "row null \"s\" \"t\" null null null 0 null null\n"
    "row null \"s\" \"t\" 0 null \"IDX1\" 3 1 \"A\"\n"
    "row null \"s\" \"t\" 0 null \"IDX1\" 3 2 \"B\"\n"
    "row null \"s\" \"t\" 1 null \"IDX2\" 3 1 \"C\"\n"
    "row null \"s\" \"t\" 1 null \"IDX2\" 3 2 \"D\"\n";

struct FilterCase {
  const char* option;   // null: none
  std::vector<std::string> columns;
};

TEST_F(SingleRow, IndexRowsWithoutTheStatisticsRowAndByName) {
  for (const FilterCase& c : {FilterCase{nullptr, {"A", "B", "C", "D"}}, FilterCase{"IDX2", {"C", "D"}},
                              FilterCase{"yes", {"A", "B", "C", "D"}}, FilterCase{"idx2", {}}}) {
    SCOPED_TRACE(c.option ? c.option : "none");
    TearDown();
    SetUp();
    if (c.option) indexNameOption(c.option);
    columns({{12, 4}, {12, 4}, {12, 4}, {5, 8}, {12, 4}, {12, 8}, {5, 8}, {5, 8}, {12, 4}});
    read(SR_INDEXQUERY, kIndexRows);
    EXPECT_EQ(column(8), c.columns);
  }
}

TEST_F(SingleRow, UniqueIndexReadsNonUniqueAsUnique) {
  // The shape's columns 7 and 8 are the driver's ORDINAL_POSITION and COLUMN_NAME.
  columns({{12, 4}, {12, 4}, {12, 4}, {5, 8}, {12, 4}, {12, 8}, {5, 8}, {12, 4}});
  read(SR_INDEXQUERY | SR_STATISTICS | SR_UNIQUEINDEX, kIndexRows);
  std::vector<double> unique;
  std::vector<std::string> names;
  while (ipget(&ctx) == 0) {
    unique.push_back(number(3));
    names.push_back(text(7).substr(0, 1));
  }
  EXPECT_THAT(unique, ElementsAre(1.0, 1.0, 0.0, 0.0));
  EXPECT_THAT(names, ElementsAre("A", "B", "C", "D"));
}

TEST_F(SingleRow, TableTypesReducedToTheHostsOwn) {
  columns({{12, 8}, {12, 8}, {12, 8}, {12, 20}});
  read(SR_TABLELIST,
       "row null \"s\" \"a\" \"TABLE\"\nrow null \"s\" \"b\" \"VIEW\"\nrow null \"s\" \"c\" \"SYSTEM VIEW\"\n"
       "row null \"s\" \"d\" \"SYSTEM TABLE\"\nrow null \"s\" \"e\" \"GLOBAL TEMPORARY\"\nrow null \"s\" \"f\" \"XY\"\n"
       "row null \"s\" \"g\" null\n");
  EXPECT_THAT(column(3), ElementsAre("TABLE", "VIEW", "VIEW", "TABLE", "TABLE", "TA", ""));
}

TEST_F(SingleRow, RowCountIsTheFirstTableStatisticsRow) {
  columns({{12, 16, 16, 16}, {12, 16, 16, 16}, {12, 16, 16, 16}, {4, 8, 10, 4}});
  // Driver columns 1 to 11; TYPE is the 7th, CARDINALITY the 11th.
  read(SR_ROWCOUNT,
       "row null \"s\" \"t\" 0 null \"IDX1\" 3 1 \"A\" \"A\" 5\n"
       "row null \"s\" \"t\" null null null 0 null null null 42\n"
       "row null \"s\" \"t\" null null null 0 null null null 43\n",
       "?cliFetch -> drain\n");   // the driver's further rows are never asked for
  ASSERT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(number(3), 42);
  EXPECT_EQ(text(2).substr(0, 1), "t");
  EXPECT_EQ(ipget(&ctx), X_WEOF);
}

// The update pack's entry of column i: a varying value's text, or the
// leading bytes of a fixed one.
std::string packedVarying(const StatementRecord& s, int64_t entry, const uint8_t** at = nullptr) {
  const uint8_t* p;
  int32_t n;
  std::memcpy(&p, s.packBuffer + entry, sizeof p);
  std::memcpy(&n, s.packBuffer + entry + 8, sizeof n);
  if (at != nullptr) *at = p;
  return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
}

TEST_F(SingleRow, AnUpdateOpenPacksVaryingTextsAfterTheEntries) {
  // DOUBLE, VARCHAR(20) varying, CHAR(4), VARCHAR(10) varying: entries at 0,
  // 8, 24 and 32, then the texts, each in room for its longest value.
  columns({{8, 8, 15, 8}, {12, 20, 20, 20}, {1, 4, 4, 4}, {12, 10, 10, 10}}, /*varying=*/true);
  ctx.openMode = kOpenUpdate;
  const std::string longest(87, 'v');
  read(0, "row 2.5 \"hello\" \"abcd\" \"" + longest + "\"\n");
  ASSERT_EQ(ipget(&ctx), 0);
  ASSERT_EQ(stmt.packSize, 48 + 88 + 48);
  EXPECT_EQ(doubleAt(stmt.packBuffer), 2.5);
  const uint8_t* first;
  const uint8_t* second;
  EXPECT_EQ(packedVarying(stmt, 8, &first), "hello");
  EXPECT_EQ(std::string(reinterpret_cast<char*>(stmt.packBuffer + 24), 4), "abcd");
  EXPECT_EQ(packedVarying(stmt, 32, &second), longest.substr(0, 47));
  EXPECT_EQ(first, stmt.packBuffer + 48);
  EXPECT_EQ(second, stmt.packBuffer + 48 + 88);
  EXPECT_EQ(ipget(&ctx), X_WEOF);
}

class WideSingleRow : public WideFetchTest {};

TEST_F(WideSingleRow, VaryingValuesArriveInTheSessionEncoding) {
  // A WVARCHAR of 5 characters read as varying: 24 bytes for its UTF-8 text.
  columns({{-9, 30, 5, 30}, {8, 8, 15, 8}}, /*varying=*/true);
  ctx.openMode = kOpenUpdate;
  const std::string nihon = "\xE6\x97\xA5";
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += nihon;
  script("default cliBindCol -> 0\ncliExecute -> 0\n"
         "row \"a\xC3\xB1" "b" + nihon + "\" 1.5\nrow \"" + nine + "\" 2\nrow null 3\ncliFetch -> drain\n");
  ASSERT_EQ(layout(), 0);
  ASSERT_EQ(ipgeti(&ctx, nullptr), 0);

  ASSERT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(varying(0), "a\xC3\xB1" "b" + nihon);
  EXPECT_EQ(hosts[0].errorFlag, 0);
  EXPECT_EQ(hosts[0].varyingSlot, hosts[0].valueAddress);
  EXPECT_EQ(packedVarying(stmt, 0), "a\xC3\xB1" "b" + nihon);

  ASSERT_EQ(ipget(&ctx), 0);   // cut to eight whole characters, flagged
  EXPECT_EQ(varying(0), nine.substr(0, 24));
  EXPECT_EQ(hosts[0].errorFlag, 1);
  EXPECT_EQ(packedVarying(stmt, 0), nine.substr(0, 24));

  hosts[0].errorFlag = 0;
  ASSERT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(varying(0), "");
  EXPECT_EQ(hosts[0].errorFlag, 0);
  EXPECT_EQ(ipget(&ctx), X_WEOF);
}

}  // namespace
