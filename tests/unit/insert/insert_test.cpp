// ipins, doins, flushinsbuf and ipforc through the `script` backend: the
// INSERT text and bind calls, the rows per execution the options give, the
// parameter array of every value kind, flushes, the fate of each row of an
// execution, set-up failures, and the table created with wider client bytes.
#include <gmock/gmock.h>

#include "host/runtime/dates.h"
#include "sql/outdesc.h"
#include "tests/unit/insert/fixture.h"

namespace {
using inserttest::Col;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The numbers are the kinds columns() lays fields out by: a kVary column takes an 8-byte pointer
// in the record and a separate length slot behind the fields, while the other two take their field
// length.
constexpr uint8_t kNum = 1, kChar = 2, kVary = 6;

// The set-up of the table (a VARCHAR(10), n DOUBLE) for R rows an execution.
std::string setupLines(int32_t rows) {
  // The insert statement is #3 because script() has already allocated the environment and the
  // connection. The text and the bind lines below match twoColumns(), so the two change together.
  std::string s =
      "cliAllocStmt conn=#2 number=-1 -> 0\n"
      "cliPrepare stmt=#3 text=\"INSERT INTO tbl (`a`,`n`) VALUES( ? , ? )\" -> 0\n";
  // A single row is bound without array attributes. For arrays, 18 is ODBC's row-wise bind length
  // and 22 the number of rows. The 40 is 10 characters padded to 16, 8 for the double, and 8 for
  // the indicator of each of the two columns.
  if (rows > 1)
    s += "cliSetStmtAttr stmt=#3 attribute=18 value=40 length=-6 -> 0\n"
         "cliSetStmtAttr stmt=#3 attribute=22 value=" + std::to_string(rows) + " length=-6 -> 0\n"
         "cliSetStmtAttr stmt=#3 attribute=19 value=ptr length=-6 -> 0\n"
         "cliSetStmtAttr stmt=#3 attribute=20 value=ptr length=-6 -> 0\n"
         "cliSetStmtAttr stmt=#3 attribute=21 value=ptr length=-6 -> 0\n";
  return s +
         "cliBindParameter stmt=#3 number=1 io=1 ctype=1 sqltype=12 size=10 digits=0 length=0 -> 0\n"
         "cliBindParameter stmt=#3 number=2 io=1 ctype=8 sqltype=8 size=15 digits=0 length=0 -> 0\n";
}

class Insert : public inserttest::InsertTest {
 protected:
  void twoColumns() { columns({{"a", kChar, 12, 10, 10}, {"n", kNum, 8}}); }
  // Returns ipins' status for this one row. With R rows an execution, the first R-1 calls just
  // fill the array, and the R-th one also carries the outcome of the execution.
  StatusCode row(const std::string& a, double n) {
    put(0, a);
    put(1, n);
    return insert();
  }
};

// The host's order is p, a, n, while the text and the parameters run a, n, p. The bind length of
// 56 is 16 + 8 + 8 for the padded values and 24 for three indicators.
TEST_F(Insert, PartitionColumnsGoLastInTheTextAndTheParameters) {
  insertbuff(2);
  columns({{"p", kChar, 12, 4, 4, 0, 1, 1}, {"a", kChar, 12, 10, 10}, {"n", kNum, 8}});
  script("cliAllocStmt conn=#2 number=-1 -> 0\n"
         "cliPrepare stmt=#3 text=\"INSERT INTO tbl (`a`,`n`,`p`) VALUES( ? , ? , ? )\" -> 0\n"
         "cliSetStmtAttr stmt=#3 attribute=18 value=56 length=-6 -> 0\n"
         "cliSetStmtAttr stmt=#3 attribute=22 value=2 length=-6 -> 0\n"
         "cliSetStmtAttr stmt=#3 attribute=19 value=ptr length=-6 -> 0\n"
         "cliSetStmtAttr stmt=#3 attribute=20 value=ptr length=-6 -> 0\n"
         "cliSetStmtAttr stmt=#3 attribute=21 value=ptr length=-6 -> 0\n"
         "cliBindParameter stmt=#3 number=1 io=1 ctype=1 sqltype=12 size=10 digits=0 length=0 -> 0\n"
         "cliBindParameter stmt=#3 number=2 io=1 ctype=8 sqltype=8 size=15 digits=0 length=0 -> 0\n"
         "cliBindParameter stmt=#3 number=3 io=1 ctype=1 sqltype=12 size=4 digits=0 length=0 -> 0\n"
         "cliExecute stmt=#3 params=\"'x',1,'p1';'y',2.5,'p2'\" -> 0\n");
  // put() counts in the host's order, so index 0 is p although its value is the third parameter.
  put(0, "p1"), put(1, "x"), put(2, 1.0);
  EXPECT_EQ(insert(), 0);
  put(0, "p2"), put(1, "y"), put(2, 2.5);
  EXPECT_EQ(insert(), 0);
  EXPECT_NE(file.flags & FR_ARRAYINSERT, 0u);
}

TEST_F(Insert, OneRowAnExecutionBindsInPlace) {
  insertbuff(1);
  twoColumns();
  script(setupLines(1) + "cliExecute stmt=#3 params=\"'x',1\" -> 0\ncliExecute stmt=#3 params=\"'yy',null\" -> 0\n");
  EXPECT_EQ(row("x", 1), 0);
  EXPECT_EQ(bindings()->columns[0].data, record.data());   // the host's record itself
  // The numeric missing value crosses as null through the same in-place binding; no second set-up
  // is scripted for this row.
  EXPECT_EQ(row("yy", standin::missingValue()), 0);
  EXPECT_EQ(file.flags & FR_ARRAYINSERT, 0u);
}

// The data set's INSERTBUFF beats the libname's (5 and 2 give 2), and a cap from either level
// lowers it (5 with a libname cap of 3 gives 3). An INSERTBUFF of 0 means 1 row. Without
// INSERTBUFF the count is guessed, unless the user gave a cap above 0: a given 4 yields 1 row and
// no guess, a given 0 is ignored.
TEST_F(Insert, RowsPerExecutionFromTheOptions) {
  struct {
    int32_t lib, ds, dsCap, libCap;  // -1: not given
    int32_t capDefault;              // generic data set row 2's value when not given
    int32_t field;                   // bytes of the one character column
    int32_t rows;
    bool guessed;
  } cases[] = {
      {5, 2, -1, -1, 0, 8, 2, false},         {5, 2, 1, -1, 0, 8, 1, false},
      {5, -1, -1, 3, 0, 8, 3, false},         {0, -1, -1, -1, 0, 8, 1, false},
      {-1, -1, -1, -1, 0, 2040, 500, true},   {-1, -1, -1, -1, 0, 1500000, 1, true},
      {-1, -1, -1, -1, 7, 2040, 7, true},     {-1, -1, 0, -1, 0, 2040, 500, true},
      {-1, -1, 4, -1, 0, 8, 1, false},
  };
  // TearDown comes first because the framework has already run SetUp once; its own final TearDown
  // then closes the last case. This way the leak and script checks run for every case.
  for (const auto& t : cases) {
    SCOPED_TRACE(testing::Message() << t.lib << " " << t.ds << " " << t.dsCap << " " << t.libCap << " " << t.field);
    TearDown();
    SetUp();
    // A guess shows itself by its trace line, so tracing has to be on before the first row does
    // the set-up.
    standin::setEngineTrace(true);
    if (t.lib >= 0) give(libnameRows[libopt::kInsertbuff], t.lib);
    if (t.ds >= 0) give(dataSetRows[dsopt::kInsertbuff], t.ds);
    if (t.dsCap >= 0) give(dataSetGeneric[2], t.dsCap);
    if (t.libCap >= 0) give(libnameGeneric[21], t.libCap);
    // give() marks the row as the user's, so the mark is cleared afterwards. A value of 7 that is
    // present but not the user's leaves the guess on and limits it, from 500 to 7 for the same
    // column.
    if (t.capDefault > 0) give(dataSetGeneric[2], t.capDefault), dataSetGeneric[2].givenByUser = 0;
    columns({{"a", kChar, 12, t.field, t.field}});
    script("default cliAllocStmt -> 0\ndefault cliPrepare -> 0\ndefault cliSetStmtAttr -> 0\n"
           "default cliBindParameter -> 0\ndefault cliExecute -> 0\n");
    put(0, "v");
    // One row is enough: the first insert settles the rows per execution, whether or not the array
    // fills.
    ASSERT_EQ(insert(), 0);
    EXPECT_EQ(bindings()->rowsPerExecute, t.rows);
    const std::string traced = "IMPALA:  Autoguess INSERTBUFF = " + std::to_string(t.rows);
    const std::vector<std::string> lines = standin::traces();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), traced), t.guessed ? 1 : 0);
    // This holds for a guess of 1 row too, as with the 1500000-byte column.
    if (t.guessed) {
      EXPECT_GT(statement()->indicatorOffset, 0);
    }
  }
}

TEST_F(Insert, EveryValueKindInTheParameterArray) {
  // Four rows match the four inserts below, so the last one sends them in a single execution.
  insertbuff(4);
  file.nullMode = 0;
  columns({{"c", kChar, 12, 300, 300},
           {"req", kChar, 12, 5, 5, 0, 0},
           {"d", kNum, 91, 0, 8, 1},
           {"ts", kNum, 93, 29, 8, 3},
           {"t", kNum, 92, 0, 8, 2},
           {"x", kNum, 8},
           {"b", kChar, -3, 4, 4},
           {"v", kVary, 12, 0, 12}});
  script("default cliAllocStmt -> 0\ndefault cliPrepare -> 0\ndefault cliSetStmtAttr -> 0\n"
         "default cliBindParameter -> 0\ndefault cliExecute -> 0\n");
  const double day = static_cast<double>(standin::daysFromCivil(2024, 2, 29));
  // Seconds on the same base as the day count: the 86400 per day plus 13:05:07 and an eighth of a
  // second. The column's length of 29 is 19 characters, a point and 9 digits, hence .125000000 in
  // the result.
  const double stamp = day * 86400 + 13 * 3600 + 5 * 60 + 7 + 0.125;
  const std::string longText(300, 'L');
  struct Row {
    std::string c, req;
    double d, ts, t, x;
    std::string b, v;
  } rows[] = {
      {"plain", "r", day, stamp, 3723, 0.1, "ab", "vary"},
      {"", "", standin::missingValue(), standin::missingValue(), standin::missingValue(), standin::missingValue(), "",
       ""},
      {longText, "  x", -1e300, day * 86400, 0, -2.5, "a b ", "\xc3\xa9\xe6\xbc\xa2  "},
      {"tail  ", "r", day, stamp, 86399, 1.0 / 3, "\x01\x02\x03\x04", "z y"},
  };
  for (const Row& r : rows) {
    put(0, r.c), put(1, r.req), put(2, r.d), put(3, r.ts), put(4, r.t), put(5, r.x), put(6, r.b), put(7, r.v);
    ASSERT_EQ(insert(), 0);
  }
  ASSERT_EQ(executions().size(), 1u);
  // Trailing blanks go from fixed character and binary values ('tail', x'6162') but stay in the
  // varying one; leading and inner blanks stay. An empty value is null where the column is
  // nullable and the null text where it is not (req). The date -1e300 is out of range and becomes
  // null. The time 3723 is 1 hour, 2 minutes and 3 seconds.
  EXPECT_EQ(executions()[0],
            "\"'plain','r','2024-02-29','2024-02-29 13:05:07.125000000','01:02:03',0.10000000000000001,x'6162','vary';"
            "null,' ',null,null,null,null,null,null;"
            "'" + longText + "','  x',null,'2024-02-29 00:00:00','00:00:00',-2.5,x'612062',"
            "'\xc3\xa9\xe6\xbc\xa2  ';"
            "'tail','r','2024-02-29','2024-02-29 13:05:07.125000000','23:59:59',0.33333333333333331,x'01020304',"
            "'z y'\"");
  EXPECT_THAT(standin::calls(), testing::Contains(testing::StartsWith("fwEmptyValue 0 5 ")));
}

// Mode 0 follows the column: null if nullable, otherwise the null text. Mode 1 sends null even for
// a column that is not nullable, and mode 2 sends the text even for one that is.
TEST_F(Insert, EmptyCharacterValuesByNullMode) {
  struct {
    int32_t mode;
    int16_t nullable;
    const char* sent;
  } cases[] = {{0, 1, "null"}, {0, 0, "'-'"}, {1, 0, "null"}, {2, 1, "'-'"}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.mode);
    TearDown();
    SetUp();
    insertbuff(2);
    file.nullMode = t.mode;
    // Set after SetUp, which puts a blank here. The dash tells the null text apart from blank
    // padding.
    file.nullText = "-";
    columns({{"a", kChar, 12, 6, 6, 0, t.nullable}, {"b", kChar, -2, 4, 4, 0, 0}});
    script("default cliAllocStmt -> 0\ndefault cliPrepare -> 0\ndefault cliSetStmtAttr -> 0\n"
           "default cliBindParameter -> 0\ndefault cliExecute -> 0\n");
    put(0, ""), put(1, "");
    ASSERT_EQ(insert(), 0);
    ASSERT_EQ(insert(), 0);
    // An empty binary value is NULL whatever the mode.
    EXPECT_THAT(executions(), ElementsAre(std::string("\"") + t.sent + ",null;" + t.sent + ",null\""));
  }
}

TEST_F(Insert, FullArraysExecuteAndForcedFlushesSendTheRest) {
  insertbuff(4);
  twoColumns();
  // A partial flush takes three steps: shrink the array to the 2 waiting rows, execute, and
  // restore 4 so that the next full array goes out whole.
  const std::string ignoreTail =
      "cliSetStmtAttr stmt=#3 attribute=22 value=2 length=-6 -> 0\n"
      "cliExecute stmt=#3 params=\"'e',5;'f',6\" -> 0\n"
      "cliSetStmtAttr stmt=#3 attribute=22 value=4 length=-6 -> 0\n";
  script(setupLines(4) + "cliExecute stmt=#3 params=\"'a',1;'b',2;'c',3;'d',4\" -> 0\n" + ignoreTail);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(row(std::string(1, char('a' + i)), i + 1), 0);
    EXPECT_EQ(executions().size(), i < 3 ? 0u : 1u);
  }
  EXPECT_EQ(row("e", 5), 0);
  EXPECT_EQ(row("f", 6), 0);
  EXPECT_EQ(ipforc(&ctx), 0);
  EXPECT_EQ(bindings()->rowsBuffered, 0);
  for (int r = 0; r < 4; ++r) EXPECT_EQ(bindings()->paramOperation[r], 0) << r;
  // With an empty buffer both flush routines must return without a call to the interface; an
  // unchanged log length proves it.
  const size_t before = callLog().size();
  EXPECT_EQ(ipforc(&ctx), 0);   // nothing waits
  EXPECT_EQ(flushinsbuf(&ctx), 0);
  EXPECT_EQ(callLog().size(), before);
}

TEST_F(Insert, TheFateOfEachRowOfAnExecution) {
  struct {
    int32_t result;
    const char* status;   // script answer; empty: the backend's own marks
    StatusCode rc;
    // One less than the number of rows whose status is neither 0 nor 6 (success, success with
    // information), and 0 if there is none. With "0,1,5,7" three rows failed, so 2; with "0,6,5,0"
    // one failed, so 0 although the status is an error. A status array left untouched by a failed
    // execution counts all four rows: 3.
    int64_t inError;
  } cases[] = {
      {0, "", 0, 0},
      {1, "0,6,0,6", IMP_DURING_INSERT_W, 0},
      {1, "0,6,5,0", IMP_CLI_EXECUTE, 0},
      {1, "0,1,5,7", IMP_CLI_EXECUTE, 2},
      {-1, "untouched", IMP_CLI_EXECUTE, 3},
      {-1, "0,0,5,7", IMP_CLI_EXECUTE, 1},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.status);
    TearDown();
    SetUp();
    insertbuff(4);
    twoColumns();
    // Without a status clause the backend marks the rows itself; a nonzero result also gets a
    // diagnostic, whose text is looked for in the message below.
    std::string answer = std::string(t.status).empty() ? "" : std::string(" status=\"") + t.status + "\"";
    if (t.result != 0) answer += " state=\"22001\" message=\"row trouble\"";
    script(setupLines(4) + "cliExecute stmt=#3 -> " + std::to_string(t.result) + answer + "\n");
    for (int i = 0; i < 3; ++i) ASSERT_EQ(row("r", i), 0);
    EXPECT_EQ(row("r", 3), t.rc);
    EXPECT_EQ(ctx.rowsInError, t.inError);
    if (t.rc != 0) {
      EXPECT_THAT(standin::lastMsgArgs()[0].text(), HasSubstr("row trouble"));
    }
    // The buffer is emptied after a failed execution as well, so its rows are not sent a second
    // time with the next array.
    EXPECT_EQ(bindings()->rowsBuffered, 0);
  }
}

TEST_F(Insert, AFailedRestoreOfTheArraySizeStopsTheInsert) {
  insertbuff(4);
  twoColumns();
  script(setupLines(4) +
         "cliSetStmtAttr stmt=#3 attribute=22 value=2 length=-6 -> 0\n"
         "cliExecute stmt=#3 params=\"'a',1;'b',2\" -> 0\n"
         "cliSetStmtAttr stmt=#3 attribute=22 value=4 length=-6 -> -1 state=\"HY024\" message=\"no\"\n");
  row("a", 1), row("b", 2);
  // Both rows were executed, yet the flush reports a failure, because the statement may be left at
  // an array size of 2 while the engine fills 4.
  EXPECT_EQ(flushinsbuf(&ctx), IMP_DURING_INSERT);
  EXPECT_THAT(standin::calls(), testing::Contains("fwAdjustFailure 0x80201831"));
  // The row is refused before anything reaches the interface: the script holds no further call.
  // The flush after it finds nothing waiting and returns 0.
  EXPECT_EQ(row("c", 3), IMP_INSERTBUFF_RESET);
  EXPECT_NE(ctx.requestFlags & kInsertFailed, 0u);
  EXPECT_EQ(flushinsbuf(&ctx), 0);
}

TEST_F(Insert, AFlushThatCannotShrinkTheArrayKeepsItsRowsForTheNextExecution) {
  insertbuff(4);
  twoColumns();
  script(setupLines(4) +
         "cliSetStmtAttr stmt=#3 attribute=22 value=2 length=-6 -> -1 state=\"HY024\" message=\"no\"\n"
         "cliExecute stmt=#3 params=\"'a',1;'b',2;'c',3;'d',4\" -> 0\n");
  row("a", 1), row("b", 2);
  // The shrink fails before the execution, so a and b stay buffered. Rows c and d then fill the
  // array to 4, the size the statement still has, and no attribute call is needed.
  EXPECT_EQ(ipforc(&ctx), IMP_DURING_INSERT);
  EXPECT_EQ(row("c", 3), 0);
  EXPECT_EQ(row("d", 4), 0);
  EXPECT_EQ(executions().size(), 1u);
}

TEST_F(Insert, ADriverRefusingTheArrayFallsBackToSingleRows) {
  // The loop value is the driver's answer to the second attempt, which asks for an array size of 1
  // after 50 was refused.
  for (int oneRow : {0, -1}) {
    SCOPED_TRACE(oneRow);
    TearDown();
    SetUp();
    insertbuff(50);
    columns({{"a", kChar, 12, 10, 10}});
    script("cliAllocStmt conn=#2 number=-1 -> 0\n"
           "cliPrepare stmt=#3 text=\"INSERT INTO tbl (`a`) VALUES( ? )\" -> 0\n"
           "cliSetStmtAttr stmt=#3 attribute=18 value=24 length=-6 -> 0\n"
           "cliSetStmtAttr stmt=#3 attribute=22 value=50 length=-6 -> -1\n"
           "cliSetStmtAttr stmt=#3 attribute=18 value=24 length=-6 -> 0\n"
           "cliSetStmtAttr stmt=#3 attribute=22 value=1 length=-6 -> " + std::to_string(oneRow) + "\n"
           "?cliSetStmtAttr stmt=#3 attribute=19 value=ptr length=-6 -> 0\n"
           "?cliSetStmtAttr stmt=#3 attribute=20 value=ptr length=-6 -> 0\n"
           "?cliSetStmtAttr stmt=#3 attribute=21 value=ptr length=-6 -> 0\n"
           "cliBindParameter stmt=#3 number=1 io=1 ctype=1 sqltype=12 size=10 digits=0 length=0 -> 0\n"
           "cliExecute stmt=#3 params=\"'x'\" -> 0\ncliExecute stmt=#3 params=\"'y'\" -> 0\n");
    put(0, "x");
    // Even when the size of 1 is refused, the set-up stands. The first row reports the status, and
    // the second goes through on the same statement with no new cliAllocStmt.
    EXPECT_EQ(insert(), oneRow == 0 ? 0 : IMP_INSERTBUFF_SINGLE_ROW);
    put(0, "y");
    EXPECT_EQ(insert(), 0);
    EXPECT_EQ(file.flags & FR_ARRAYINSERT, 0u);
    EXPECT_EQ(bindings()->rowsPerExecute, 1);
  }
}

// cliFreeStmt is scripted just for the cases in which the handle had been allocated. A prepare
// that answers 100 is ODBC's "no data" and gets a status of its own.
TEST_F(Insert, AFailedSetUpReleasesItsStatementAndTheNextRowTriesAgain) {
  struct {
    std::string lines;
    StatusCode rc;
  } cases[] = {
      {"cliAllocStmt conn=#2 number=-1 -> -1 message=\"no handle\"\n", IMP_CLI_PREPARE},
      {"cliAllocStmt conn=#2 number=-1 -> 0\ncliPrepare stmt=#3 -> -1 message=\"bad\"\n"
       "cliFreeStmt stmt=#3 option=1 number=0 -> 0\n",
       IMP_CLI_PREPARE},
      {"cliAllocStmt conn=#2 number=-1 -> 0\ncliPrepare stmt=#3 -> 100\ncliFreeStmt stmt=#3 option=1 number=0 -> 0\n",
       IMP_NO_DATA},
      {"cliAllocStmt conn=#2 number=-1 -> 0\ncliPrepare stmt=#3 -> 0\n"
       "cliBindParameter stmt=#3 number=1 -> 0\ncliBindParameter stmt=#3 number=2 -> -1 message=\"type\"\n"
       "cliFreeStmt stmt=#3 option=1 number=0 -> 0\n",
       IMP_BIND_PARAMETERS},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.lines);
    TearDown();
    SetUp();
    insertbuff(1);
    twoColumns();
    // The lines after the failing ones serve the retry. They name no statement, since its handle
    // number depends on whether the first attempt got one.
    script(t.lines + "cliAllocStmt conn=#2 -> 0\ncliPrepare -> 0\ndefault cliBindParameter -> 0\ncliExecute -> 0\n");
    EXPECT_EQ(row("a", 1), t.rc);
    // The empty slot is what lets the next row start the set-up over.
    EXPECT_EQ(statement(), nullptr);
    EXPECT_NE(ctx.requestFlags & kInsertFailed, 0u);
    EXPECT_EQ(standin::liveBlocks(pool), 0);
    EXPECT_EQ(row("a", 1), 0);
  }
}

TEST_F(Insert, AllocationFailuresLeaveNothingBehind) {
  // Fails the first allocation, then the second, and so on, until a row gets through before the
  // chosen one is reached. The count is armed after SetUp and script(), so that it falls on the
  // insert's own allocations.
  for (int nth = 1; nth <= 12; ++nth) {
    SCOPED_TRACE(nth);
    TearDown();
    SetUp();
    insertbuff(2);
    twoColumns();
    script("default cliAllocStmt -> 0\ndefault cliPrepare -> 0\ndefault cliSetStmtAttr -> 0\n"
           "default cliBindParameter -> 0\ndefault cliFreeStmt -> 0\ndefault cliExecute -> 0\n");
    standin::failAllocation(nth);
    const StatusCode rc = row("a", 1);
    if (rc == 0) break;
    EXPECT_EQ(rc, X_ENOMEM);
    EXPECT_EQ(statement(), nullptr);
    EXPECT_EQ(standin::liveBlocks(pool), 0);
  }
}

TEST_F(Insert, ANumericColumnCannotGoIntoADateColumn) {
  insertbuff(1);
  columns({{"when", kNum, 8}});
  // columns() clears the descriptions, so the server's date type is set after it. The mismatch is
  // found after the prepare, which is why the script frees the statement.
  descriptions[0].dbmsSqlType = 91;
  script("cliAllocStmt conn=#2 number=-1 -> 0\ncliPrepare stmt=#3 -> 0\ncliFreeStmt stmt=#3 option=1 number=0 -> 0\n");
  put(0, 1.0);
  EXPECT_EQ(insert(), IMP_NUMERIC_TO_DATE);
  EXPECT_EQ(standin::lastMsgArgs()[0].text(), "when");
}

TEST_F(Insert, AQuoteInAColumnNameIsRefused) {
  columns({{"a`b", kChar, 12, 4, 4}});
  // An empty script: the name is refused while the text is being built, before a statement is
  // allocated.
  script("");
  put(0, "x");
  EXPECT_EQ(insert(), static_cast<StatusCode>(0x80201824));
  EXPECT_EQ(statement(), nullptr);
}

// A table created in this open from host columns of 100 bytes, with three
// client bytes to one server byte: the area holds 34 bytes and no more is
// written into it.
TEST_F(Insert, ACopyNeverPassesTheColumnsArea) {
  insertbuff(2);
  // ipodesc turns the 100 client bytes into 100 / 3, rounded up to 34.
  connRecord.clientMaxBytes = 3;
  columns({{"a", kChar, 0, 0, 100}, {"b", kChar, 0, 0, 100}});
  ASSERT_EQ(ipodesc(&ctx), 0);
  ASSERT_EQ(descriptions.size(), 2u);
  ASSERT_EQ(hosts[0].description->length, 34);
  file.flags |= FR_CREATED;
  file.flags &= ~FR_REDESCRIBE;
  script("default cliAllocStmt -> 0\ndefault cliPrepare -> 0\ndefault cliSetStmtAttr -> 0\n"
         "default cliBindParameter -> 0\ndefault cliExecute -> 0\n");
  // Different letters make an overrun visible: more than 34 A's would show up in the value of a or
  // run into that of b.
  put(0, std::string(100, 'A')), put(1, std::string(100, 'B'));
  ASSERT_EQ(insert(), 0);
  ASSERT_EQ(insert(), 0);
  const std::string a = "'" + std::string(34, 'A') + "'", b = "'" + std::string(34, 'B') + "'";
  EXPECT_THAT(executions(), ElementsAre("\"" + a + "," + b + ";" + a + "," + b + "\""));
}

TEST_F(Insert, UpdatesAndDeletesAreRefused) {
  EXPECT_EQ(ipupd(&ctx), IMP_NO_UPDATE);
  EXPECT_EQ(ipdel(&ctx), IMP_NO_UPDATE);
  EXPECT_EQ(file.slots[kInsertSlot], nullptr);
}

TEST_F(Insert, BulkLoadRowsGoToTheBulkWriterOnly) {
  file.flags |= FR_BULKLOAD;
  twoColumns();
  // The writer's set-up is the only statement: its CREATE TABLE fails here.
  script("cliExecDirect text~=\"CREATE TABLE bl_tbl_\" -> -1 state=42S01 native=12 message=\"exists\"\n");
  // The failure reaches the host with the driver's own state and text.
  EXPECT_EQ(row("a", 1), IMP_CLI_EXECUTE);
  EXPECT_EQ(std::string(ctx.diag.sqlState), "42S01");
  EXPECT_EQ(ctx.diag.nativeError, 12);
  ASSERT_FALSE(standin::lastMsgArgs().empty());
  EXPECT_EQ(standin::lastMsgArgs()[0].text(), "exists");
  // Unlike a failed ordinary set-up, this one leaves the statement record in its slot, with
  // bindings but without an INSERT text.
  ASSERT_NE(statement(), nullptr);
  EXPECT_EQ(statement()->sqlText.text, nullptr);
  EXPECT_NE(bindings()->hostColumns, nullptr);
  EXPECT_THAT(callLog(), testing::Not(testing::HasSubstr("cliPrepare")));
}

class WideInsert : public Insert {
 protected:
  void SetUp() override {
    // Set before the base SetUp, which reads it to choose the session ahead of creating the
    // engine.
    wideSession = true;
    Insert::SetUp();
  }
};

TEST_F(WideInsert, WideColumnsCrossAsUcs2) {
  insertbuff(2);
  // A fixed and a varying wide column, and a narrow one.
  columns({{"w", kChar, -9, 6, 6}, {"c", kChar, 1, 4, 4}, {"v", 6, -9, 12, 12}});
  // Wide values take two bytes a character: 6 make 12, padded to 16; the narrow column takes 8; 12
  // make 24. With three 8-byte indicators that is 72. The bind sizes remain in characters.
  script("cliAllocStmt conn=#2 number=-1 -> 0\ncliPrepare stmt=#3 -> 0\n"
         "cliSetStmtAttr stmt=#3 attribute=18 value=72 length=-6 -> 0\n"
         "cliSetStmtAttr stmt=#3 attribute=22 value=2 length=-6 -> 0\n"
         "default cliSetStmtAttr -> 0\n"
         "cliBindParameter stmt=#3 number=1 io=1 ctype=-8 sqltype=-9 size=6 digits=0 length=0 -> 0\n"
         "cliBindParameter stmt=#3 number=2 io=1 ctype=1 sqltype=1 size=4 digits=0 length=0 -> 0\n"
         "cliBindParameter stmt=#3 number=3 io=1 ctype=-8 sqltype=-9 size=12 digits=0 length=0 -> 0\n"
         "cliExecute stmt=#3 params=\"'\xc3\xa9t\xc3\xa9','ab','\xe6\x97\xa5\xe6\x9c\xac x';' ','cd',' '\" -> 0\n");
  // Mode 2 sends the empty values of the second row as the blank null text, so that text is
  // transcoded too.
  file.nullMode = 2;
  put(0, "\xc3\xa9t\xc3\xa9"), put(1, "ab"), put(2, "\xe6\x97\xa5\xe6\x9c\xac x");
  ASSERT_EQ(insert(), 0);
  put(0, ""), put(1, "cd"), put(2, "");
  ASSERT_EQ(insert(), 0);
}

TEST_F(WideInsert, ATranscodingFailureRefusesTheRow) {
  insertbuff(2);
  standin::traceFlags()->detail = 1;
  standin::setEngineTrace(true);
  columns({{"w", kChar, -9, 2, 2}});
  script("default cliAllocStmt -> 0\ndefault cliPrepare -> 0\ndefault cliSetStmtAttr -> 0\n"
         "default cliBindParameter -> 0\n");
  // These two bytes are not valid UTF-8. The set-up has succeeded by then, so the statement stays,
  // but the row is not counted into the buffer.
  put(0, "\xff\xfe");
  EXPECT_EQ(insert(), IMP_UCS2_TRANSCODE);
  EXPECT_NE(ctx.requestFlags & kInsertFailed, 0u);
  EXPECT_EQ(bindings()->rowsBuffered, 0);
  EXPECT_THAT(standin::traces(), testing::Contains("****ERROR***** Failed to transcode data"));
}

}  // namespace

namespace {
TEST_F(Insert, CloseSendsTheLastPartialArrayAndReleasesTheInsert) {
  insertbuff(4);
  twoColumns();
  // Close frees the records: they come from the statement's pool.
  auto* owned = static_cast<FileRecord*>(pool->mpAlloc(pool, sizeof(FileRecord), 0));
  auto* owner = static_cast<StatementRecord*>(pool->mpAlloc(pool, sizeof(StatementRecord), 0));
  *owned = file;
  owned->slots[kInputSlot] = owner;
  // From here the engine works on the pool's copy. The fixture's statement() and bindings() still
  // look at the untouched `file` and must not be used in this test.
  ctx.file = owned;
  script(setupLines(4) +
         "cliSetStmtAttr stmt=#3 attribute=22 value=3 length=-6 -> 0\n"
         "cliExecute stmt=#3 params=\"'a',1;'b',2;'c',3\" -> 0\n"
         "cliSetStmtAttr stmt=#3 attribute=22 value=4 length=-6 -> 0\n"
         "cliFreeStmt stmt=#3 option=1 number=0 -> 0\n");
  row("a", 1), row("b", 2), row("c", 3);
  // Close sends the 3 waiting rows in the same shrink, execute and restore steps as a forced
  // flush, and frees the statement after that; freed earlier, the rows would be lost.
  EXPECT_EQ(ipclose(&ctx), 0);
  EXPECT_EQ(ctx.file, nullptr);
  EXPECT_EQ(standin::liveBlocks(pool), 0);
}
}  // namespace
