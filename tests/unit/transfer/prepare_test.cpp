// ipprep, ipdescr (with ipudesc), ipalcol, ipdesctq and ipdesct through the
// `script` backend: the calls of a prepare, OBS= as a LIMIT clause kept once,
// the SQL echo, every prepare and describe failure, the result shapes of
// every Impala type and of the catalog results, the DBMS timer, and the
// cursor close after a describe.
#include <vector>

#include "frame/hostcalls.h"
#include "frame/privateblock.h"
#include "unit/transfer/preparefixture.h"

namespace {
using preptest::kAllocate;
using preptest::kCloseImmediate;
using preptest::kDrop;
using preptest::prepareOf;

// Nothing is added to preptest::Table. gtest sets up once before a test body, so a test that loops
// over cases calls TearDown and then SetUp at the start of each round, and gtest's own tear-down
// ends the last round.
class Prepare : public preptest::Table {};

// The message arguments handed over, as text and length.
using Args = std::vector<std::pair<std::string, int32_t>>;
// The length is kept beside the text because the engine counts the terminating null in it:
// "changed" has 7 characters and is handed over with length 8.
Args args() {
  Args out;
  for (const auto& a : standin::lastMsgArgs()) out.emplace_back(a.text(), a.length);
  return out;
}

TEST_F(Prepare, AllocatesOnceAndMarksTheConnectionPrepared) {
  standin::setEngineTrace(true);
  // The allocation stands here once and the close and prepare twice, so a second prepare that took
  // a new handle would leave the script's order.
  start(kAllocate + kCloseImmediate + prepareOf("SELECT * FROM t") + kCloseImmediate +
        prepareOf("SELECT * FROM t", "1 state=01000 message=\"noted\"") + kDrop);
  sql("SELECT * FROM t");
  // Set to the other state first, so that kPrepared below shows that ipprep wrote it.
  connection()->prepareState = kPrepareAgain;
  ASSERT_EQ(ipprep(&ctx), 0);
  EXPECT_NE(input()->hstmt, nullptr);
  EXPECT_EQ(connection()->prepareState, kPrepared);
  EXPECT_TRUE(traced("IMPALA:  Exit ipprep, rc = 0x00000000"));
  // Prepared again on the same handle; success with information is success.
  EXPECT_EQ(ipprep(&ctx), 0);
}

TEST_F(Prepare, EmptyTextPreparesNothing) {
  standin::setEngineTrace(true);
  start("");
  // An empty text still moves the state to kPrepared, although the empty script allows no
  // interface call and the handle stays null.
  connection()->prepareState = kPrepareAgain;
  EXPECT_EQ(ipprep(&ctx), 0);
  EXPECT_EQ(input()->hstmt, nullptr);
  EXPECT_EQ(connection()->prepareState, kPrepared);
  EXPECT_TRUE(traced("IMPALA:  Exit ipprep (no SQL), rc = SUCCESS"));
}

// One OBS= value and the text that ipprep must leave for "SELECT a FROM t".
struct Limit {
  int64_t obs;
  const char* text;
};
// The rows lie on both sides of the range that gives a clause. 2147483647, the largest signed
// 32-bit number, still becomes a LIMIT; one more leaves the text alone, as 0 and -1 do.
const Limit kLimits[] = {
    {10, "SELECT a FROM t LIMIT 10"}, {2147483647, "SELECT a FROM t LIMIT 2147483647"}, {0, "SELECT a FROM t"},
    {-1, "SELECT a FROM t"},          {2147483648LL, "SELECT a FROM t"},
};

TEST_F(Prepare, ObsBecomesOneLimitAlsoWhenPreparedAgain) {
  for (const Limit& l : kLimits) {
    SCOPED_TRACE(l.obs);
    // Every round loads a script of its own, and the tear-down is what checks that the previous
    // one was played out, so the old round must end before the new one starts.
    TearDown();
    SetUp();
    // The second prepare runs on a new handle, as the re-prepare of a cursor does.
    start(kAllocate + kCloseImmediate + prepareOf(l.text) + kDrop + "cliAllocStmt conn=#2 number=0 -> 0\n" +
          "cliSetStmtAttr stmt=#5 attribute=7 value=1 length=-6 -> 0\n" + kCloseImmediate +
          "cliPrepare stmt=#5 text=\"" + l.text + "\" -> 0\ncliFreeStmt stmt=#5 option=1 number=0 -> 0\n");
    sql("SELECT a FROM t");
    ctx.obsLimit = l.obs;
    ASSERT_EQ(ipprep(&ctx), 0);
    EXPECT_EQ(sqlText(), l.text);
    // A handle that is not null is used again, so it is freed and cleared to make the next ipprep
    // allocate #5. The text already carries the clause by then; adding it again would give "LIMIT
    // 10 LIMIT 10" and fail the last comparison.
    ErrorRecord err{};
    cliFreeStmt(&lib->context, input()->hstmt, 1, 0, &err);
    input()->hstmt = nullptr;
    ASSERT_EQ(ipprep(&ctx), 0);
    EXPECT_EQ(sqlText(), l.text);
  }
}

TEST_F(Prepare, LimitThatDoesNotFitIsTheTextBuffersFailure) {
  // There is an allocation but no cliPrepare line, because the failure to extend the text must end
  // ipprep before the driver sees the statement.
  start(kAllocate + kCloseImmediate + kDrop);
  // The 15 characters and their null fill all 16 bytes, so " LIMIT 5" has no room.
  char fixed[16] = "SELECT a FROM t";
  SqlTextBuffer& text = input()->sqlText;
  // The pool's text goes back before the buffer is overwritten; otherwise its pointer would be
  // lost and the block would count as not returned.
  fwTextFree(ecb, &text);
  text = SqlTextBuffer{};
  text.text = fixed;
  text.length = 15;
  text.capacity = sizeof fixed;
  ctx.obsLimit = 5;
  const StatusCode rc = ipprep(&ctx);
  // Only the origin of the code is checked: it must come from the text buffer and not be the
  // engine's own prepare code.
  EXPECT_NE(rc, 0);
  EXPECT_NE(rc, IMP_CLI_PREPARE_SQL);
}

TEST_F(Prepare, DebugEchoesTheStatementToTheLog) {
  // Both prepares expect the same text, since the LIMIT added by the first is kept by the second.
  start(kAllocate + kCloseImmediate + prepareOf("SELECT 1 LIMIT 3") + kCloseImmediate + prepareOf("SELECT 1 LIMIT 3") +
        kDrop);
  sql("SELECT 1");
  ctx.obsLimit = 3;
  ASSERT_EQ(ipprep(&ctx), 0);
  // The first prepare runs without DEBUG and must log nothing. The host calls are counted from the
  // start of the round, so the single line found below can only come from the second prepare.
  EXPECT_EQ(hostCalls(0, "svcLogLine"), std::vector<std::string>{});
  standin::setCharOption("DEBUG", "dbms_sel");
  ASSERT_EQ(ipprep(&ctx), 0);
  EXPECT_EQ(hostCalls(0, "svcLogLine"), std::vector<std::string>{"svcLogLine \nDBMS_SELECT: SELECT 1 LIMIT 3 \n"});
}

// One failing cliPrepare. The probe flag goes to ctx.existenceProbe, and state is the SQLSTATE
// expected in the diagnostics, which the test does not compare for the no-data answer.
struct PrepareFailure {
  const char* name;
  bool probe;
  std::string answer;  // of cliPrepare
  StatusCode code;
  const char* state;
};
// A missing table has a code of its own only during an existence probe. 42S02 and 42P01 are enough
// by themselves; HY000 and 42000 count only with one of the two AnalysisException texts, which may
// stand in the middle of the message. The same text under 42S22, or other words under HY000,
// remains an ordinary prepare failure.
const PrepareFailure kPrepareFailures[] = {
    {"NoData", false, "100", IMP_NO_DATA_E, ""},
    {"Plain", false, "-1 native=7 state=42000 message=\"syntax\"", IMP_CLI_PREPARE_SQL, "42000"},
    {"MissingOutsideProbe", false, "-1 state=42S02 message=\"gone\"", IMP_CLI_PREPARE_SQL, "42S02"},
    {"ProbeMissingState", true, "-1 state=42S02 message=\"gone\"", kTableMissing, "42S02"},
    {"ProbeLastMissingState", true, "-1 state=42P01 message=\"gone\"", kTableMissing, "42P01"},
    {"ProbeAnalyserText", true, "-1 state=HY000 message=\"AnalysisException: Table does not exist: d.t\"",
     kTableMissing, "HY000"},
    {"ProbeResolveText", true,
     "-1 state=42000 message=\"x AnalysisException: Could not resolve table reference: 't'\"", kTableMissing,
     "42000"},
    {"ProbeOtherText", true, "-1 state=HY000 message=\"no such table: t\"", IMP_CLI_PREPARE_SQL, "HY000"},
    {"ProbeTextWithOtherState", true, "-1 state=42S22 message=\"AnalysisException: Table does not exist: t\"",
     IMP_CLI_PREPARE_SQL, "42S22"},
};

TEST_F(Prepare, FailuresOfThePrepare) {
  for (const PrepareFailure& f : kPrepareFailures) {
    SCOPED_TRACE(f.name);
    TearDown();
    SetUp();
    start(kAllocate + kCloseImmediate + prepareOf("SELECT a FROM t", f.answer) + kDrop);
    sql("SELECT a FROM t");
    ctx.existenceProbe = f.probe ? 1 : 0;
    // A failed prepare must leave this state as it was; the check after the call would see a
    // change to kPrepared.
    connection()->prepareState = kPrepareAgain;
    EXPECT_EQ(ipprep(&ctx), f.code);
    EXPECT_EQ(connection()->prepareState, kPrepareAgain);
    // The answer 100 brings no state or message, so only the native code is compared and the
    // checks of the message arguments are skipped.
    if (f.code == IMP_NO_DATA_E) {
      EXPECT_EQ(ctx.diag.nativeError, 100);
      continue;
    }
    EXPECT_EQ(diagState(), f.state);
    EXPECT_EQ(ctx.diag.kind, 5);
    ASSERT_EQ(args().size(), 2u);
    // The second argument is the statement itself, 15 characters and the null.
    EXPECT_EQ(args()[1], (std::pair<std::string, int32_t>{"SELECT a FROM t", 16}));
  }
}

TEST_F(Prepare, SupportModulesCodeWinsOverTheEnginesOwn) {
  start(kAllocate + kCloseImmediate + prepareOf("SELECT a FROM t", "-1 state=42000 message=\"syntax\"") + kDrop);
  sql("SELECT a FROM t");
  // The failure is tied to the call that records state 42000. Its code must come back from ipprep
  // unchanged, in place of IMP_CLI_PREPARE_SQL, and no message arguments may be set.
  standin::failCall("fwRecordError 42000", 0x80771234);
  EXPECT_EQ(ipprep(&ctx), static_cast<StatusCode>(0x80771234));
  EXPECT_EQ(standin::lastMsgArgs().size(), 0u);
}

// The statement without its attributes is dropped, so the next prepare makes
// a new one and sets them all again.
TEST_F(Prepare, CursorTypeTheDriverChangedFailsThePrepare) {
  start("cliAllocStmt conn=#2 number=0 -> 0\n"
        "cliSetStmtAttr stmt=#4 attribute=7 value=1 length=-6 -> 0\n"
        "cliSetStmtAttr stmt=#4 attribute=6 value=3 length=-6 -> 1 native=9 state=01S02 message=\"changed\"\n" +
            kDrop +
            "cliAllocStmt conn=#2 number=0 -> 0\n"
            "cliSetStmtAttr stmt=#5 attribute=7 value=1 length=-6 -> 0\n"
            "cliSetStmtAttr stmt=#5 attribute=6 value=3 length=-6 -> 0\n" +
            kCloseImmediate +
            "cliPrepare stmt=#5 text=\"SELECT a FROM t\" -> 0\n"
            "cliFreeStmt stmt=#5 option=1 number=0 -> 0\n",
        "SERVER=h CURSOR_TYPE=STATIC");
  sql("SELECT a FROM t");
  EXPECT_EQ(ipprep(&ctx), IMP_CLI_PREPARE_SQL);
  EXPECT_EQ(input()->hstmt, nullptr);
  EXPECT_EQ(diagState(), "01S02");
  EXPECT_EQ(ctx.diag.nativeError, 9);
  EXPECT_EQ(args(), (Args{{"changed", 8}, {"SELECT a FROM t", 16}}));
  EXPECT_EQ(ipprep(&ctx), 0);
  EXPECT_NE(input()->hstmt, nullptr);
}

TEST_F(Prepare, FailedAllocationGoesThePreparePath) {
  // No drop follows, because a failed allocation leaves no handle to free. The error still takes
  // the form of a prepare failure, with the driver's message first and the SQL text second.
  start("cliAllocStmt conn=#2 number=0 -> -1 native=3 state=HY001 message=\"no handle\"\n");
  sql("SELECT a FROM t");
  EXPECT_EQ(ipprep(&ctx), IMP_CLI_PREPARE_SQL);
  EXPECT_EQ(input()->hstmt, nullptr);
  EXPECT_EQ(diagState(), "HY001");
  EXPECT_EQ(ctx.diag.nativeError, 3);
  EXPECT_EQ(args(), (Args{{"no handle", 10}, {"SELECT a FROM t", 16}}));
}

// ---- describe ---------------------------------------------------------------

// The statement prepared, then the describe lines.
std::string prepared(const std::string& describe, uint32_t mode = kOpenInput) {
  // The allocation gives handle #4, which the drop frees, so the describe lines passed in must
  // name stmt=#4.
  return preptest::allocateFor(mode) + kCloseImmediate + prepareOf("SELECT * FROM t") + describe + kDrop;
}

// Writes one line per column: name, type, size, digits, nullable and octet length. "A 4 10 0 1 4"
// is thus a column A of type 4, size 10, no digits, nullable, 4 octets. The name is cut by its
// length field, and a null record gives an empty text.
std::string columnsOf(const BindingRecord* b) {
  std::string out;
  for (int32_t i = 0; b != nullptr && i < b->columnCount; ++i) {
    const ColumnBinding& c = b->columns[i];
    out += std::string(c.name, static_cast<size_t>(c.nameLength)) + " " + std::to_string(c.sqlType) + " " +
           std::to_string(c.columnSize) + " " + std::to_string(c.decimalDigits) + " " + std::to_string(c.nullable) +
           " " + std::to_string(c.octetLength) + "\n";
  }
  return out;
}

// Every type the Impala driver reports, and the other character and
// date-time types the describe maps.
const std::string kAllTypes =
    "cliNumResultCols stmt=#4 -> 0 count=18\n"
    "cliDescribeCols stmt=#4 columns=18 -> 0\n"
    "  column name=\"TINY\" type=-6 size=3 octets=1\n"
    "  column name=\"SMALL\" type=5 size=5 octets=2\n"
    "  column name=\"INT\" type=4 size=10 octets=4\n"
    "  column name=\"BIG\" type=-5 size=19 octets=8\n"
    "  column name=\"FLT\" type=7 size=7 octets=4\n"
    "  column name=\"DBL\" type=8 size=15 octets=8\n"
    "  column name=\"DEC\" type=3 size=10 digits=2 octets=12\n"
    "  column name=\"STR\" type=12 size=32767 nullable=1 octets=32767\n"
    "  column name=\"VC\" type=12 size=100 nullable=1 octets=100\n"
    "  column name=\"CH\" type=1 size=10 octets=10\n"
    "  column name=\"BOOL\" type=-7 size=1 octets=1\n"
    "  column name=\"TS\" type=93 size=29 digits=9 octets=29\n"
    "  column name=\"DT\" type=91 size=10 octets=6\n"
    "  column name=\"TM\" type=92 size=8 octets=6\n"
    "  column name=\"LVC\" type=-1 size=40000 octets=40000\n"
    "  column name=\"WCH\" type=-8 size=20 octets=40\n"
    "  column name=\"WVC\" type=-9 size=30 octets=60\n"
    "  column name=\"WLVC\" type=-10 size=0 octets=100000\n";

// One session set-up and the result it must give for kAllTypes. The three byte counts go to
// dbMaxBytes, clientMaxBytes and maxBytesPerChar, and wide gives the engine a session transcoder.
// The expected pairs are matched by position, so they must follow the order of the 18 columns.
struct TypeCase {
  const char* name;
  std::string options;
  uint32_t mode;
  bool wide;                 // the engine binds character data wide
  int32_t dbMax, clientMax, enginePerChar;
  std::vector<std::pair<int16_t, int64_t>> expected;  // type and octet length by column
};
// The seven numeric columns, TINY to DEC, which come out the same in every case whatever the
// options and character widths.
const std::vector<std::pair<int16_t, int64_t>> kFixed = {{-6, 1}, {5, 2}, {4, 4}, {-5, 8}, {7, 4}, {8, 8}, {3, 12}};
// Puts the 7 numeric columns before the 11 that a case lists, which makes the 18 the test walks
// through.
std::vector<std::pair<int16_t, int64_t>> withFixed(std::vector<std::pair<int16_t, int64_t>> rest) {
  std::vector<std::pair<int16_t, int64_t>> all = kFixed;
  all.insert(all.end(), rest.begin(), rest.end());
  return all;
}
// VC with size 100 shows the scaling: 3 client bytes per server byte give 300, 3 server bytes per
// client byte give 100 / 3 rounded up to 34, a wide binding with 4 engine bytes gives 400, and
// zero counts as one, giving 100. WCH's 20 becomes 8 in the second case, not 7. Long results stop
// at 32767. STRINGDATES turns the three date-time columns into type 12 with 38 octets on input
// only.
const TypeCase kTypeCases[] = {
    {"ThreeClientBytesPerServerByte", "SERVER=h", kOpenInput, false, 1, 3, 1,
     withFixed({{12, 32767}, {12, 300}, {1, 30}, {-7, 1}, {93, 16}, {91, 6}, {92, 6}, {-1, 32767}, {-8, 60},
                {-9, 90}, {-10, 32767}})},
    {"ThreeServerBytesPerClientByte", "SERVER=h", kOpenInput, false, 3, 1, 1,
     withFixed({{12, 32767}, {12, 34}, {1, 4}, {-7, 1}, {93, 16}, {91, 6}, {92, 6}, {-1, 32767}, {-8, 8},
                {-9, 10}, {-10, 32767}})},
    {"WideBindingWithTheEnginesBytes", "SERVER=h", kOpenInput, true, 1, 0, 4,
     withFixed({{-9, 32767}, {-9, 400}, {-9, 40}, {-7, 1}, {93, 16}, {91, 6}, {92, 6}, {-9, 32767}, {-9, 80},
                {-9, 120}, {-9, 32767}})},
    {"NoBytesPerCharacterCountsAsOne", "SERVER=h", kOpenInput, false, 0, 0, 0,
     withFixed({{12, 32767}, {12, 100}, {1, 10}, {-7, 1}, {93, 16}, {91, 6}, {92, 6}, {-1, 32767}, {-8, 20},
                {-9, 30}, {-10, 32767}})},
    {"StringDatesOnInput", "SERVER=h STRINGDATES=YES", kOpenInput, false, 1, 1, 1,
     withFixed({{12, 32767}, {12, 100}, {1, 10}, {-7, 1}, {12, 38}, {12, 38}, {12, 38}, {-1, 32767}, {-8, 20},
                {-9, 30}, {-10, 32767}})},
    {"StringDatesOnOutput", "SERVER=h STRINGDATES=yes", kOpenOutput, false, 1, 1, 1,
     withFixed({{12, 32767}, {12, 100}, {1, 10}, {-7, 1}, {93, 16}, {91, 6}, {92, 6}, {-1, 32767}, {-8, 20},
                {-9, 30}, {-10, 32767}})},
};

// Serves only as a non-null sessionToUcs2, which is what makes the engine treat the session as
// wide.
Transcoder g_marker{};

TEST_F(Prepare, DescribeOfEveryType) {
  for (const TypeCase& t : kTypeCases) {
    SCOPED_TRACE(t.name);
    TearDown();
    SetUp();
    start(prepared(kAllTypes, t.mode), t.options, t.mode);
    sql("SELECT * FROM t");
    // These follow the start and come before ipdescr, which works out the octet lengths from them.
    connection()->dbMaxBytes = t.dbMax;
    connection()->clientMaxBytes = t.clientMax;
    block()->maxBytesPerChar = t.enginePerChar;
    block()->sessionToUcs2 = t.wide ? &g_marker : nullptr;
    // A count of -1 cannot come from a describe, so the 18 below must have been written by
    // ipdescr.
    list.columnCount = list.entryCount = -1;
    ASSERT_EQ(ipprep(&ctx), 0);
    ASSERT_EQ(ipdescr(&ctx), 0);
    EXPECT_EQ(list.columnCount, 18);
    EXPECT_EQ(list.entryCount, 18);
    ASSERT_EQ(bindings()->columnCount, 18);
    for (int32_t i = 0; i < 18; ++i) {
      const ColumnBinding& c = bindings()->columns[i];
      EXPECT_EQ(std::make_pair(c.sqlType, c.octetLength), t.expected[static_cast<size_t>(i)])
          << std::string(c.name, static_cast<size_t>(c.nameLength));
    }
    EXPECT_EQ(bindings()->columns[6].decimalDigits, 2);
    // The size stays at the driver's 100 characters even where the octet length of the same column
    // becomes 300, 34 or 400.
    EXPECT_EQ(bindings()->columns[8].columnSize, 100);
  }
}

// A catalog result chosen by statement flags, with the driver's describe lines and the columns the
// engine must make of them.
struct ShapeCase {
  const char* name;
  uint32_t flags;
  std::string describe;  // lines after the prepare
  std::string columns;   // as columnsOf shows them
};
// Each named column is described as type 12 with size and octets 128, so any other type or size in
// an expected shape was set by the engine. The caller keeps n equal to the number of names.
std::string describeLine(int n, const std::vector<std::string>& names) {
  std::string out = "cliDescribeCols stmt=#4 columns=" + std::to_string(n) + " -> 0\n";
  for (const std::string& name : names)
    out += "  column name=\"" + name + "\" type=12 size=128 nullable=1 octets=128\n";
  return out;
}
// No case asks cliNumResultCols; the flags settle the number of columns. CAT and SCHEM names
// become QUALIFIER and OWNER. For a unique index the fourth column is renamed, and the seventh and
// eighth become SEQ_IN_INDEX, a type 5 number, and COLUMN_NAME. DBMS information and row count
// need no driver call at all. The table list keeps its names, but type -9 with 256 octets comes
// out as type 12 with 128.
const ShapeCase kShapeCases[] = {
    {"PrimaryKeys", SR_PRIMARYKEYS,
     describeLine(5, {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "KEY_SEQ"}),
     "TABLE_QUALIFIER 12 128 0 1 128\nTABLE_OWNER 12 128 0 1 128\nTABLE_NAME 12 128 0 1 128\n"
     "COLUMN_NAME 12 128 0 1 128\nKEY_SEQ 12 128 0 1 128\n"},
    {"ForeignKeys", SR_FOREIGNKEYS,
     describeLine(9, {"PKTABLE_CAT", "PKTABLE_SCHEM", "PKTABLE_NAME", "PKCOLUMN_NAME", "FKTABLE_CAT", "FKTABLE_SCHEM",
                      "FKTABLE_NAME", "FKCOLUMN_NAME", "KEY_SEQ"}),
     "PKTABLE_QUALIFIER 12 128 0 1 128\nPKTABLE_OWNER 12 128 0 1 128\nPKTABLE_NAME 12 128 0 1 128\n"
     "PKCOLUMN_NAME 12 128 0 1 128\nFKTABLE_QUALIFIER 12 128 0 1 128\nFKTABLE_OWNER 12 128 0 1 128\n"
     "FKTABLE_NAME 12 128 0 1 128\nFKCOLUMN_NAME 12 128 0 1 128\nKEY_SEQ 12 128 0 1 128\n"},
    {"UniqueIndex", SR_UNIQUEINDEX | SR_STATISTICS | SR_INDEXQUERY,
     describeLine(8, {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "NON_UNIQUE", "INDEX_QUALIFIER", "INDEX_NAME", "TYPE",
                      "ORDINAL_POSITION"}),
     "TABLE_QUALIFIER 12 128 0 1 128\nTABLE_OWNER 12 128 0 1 128\nTABLE_NAME 12 128 0 1 128\n"
     "UNIQUE 12 128 0 1 128\nINDEX_QUALIFIER 12 128 0 1 128\nINDEX_NAME 12 128 0 1 128\n"
     "SEQ_IN_INDEX 5 5 0 1 8\nCOLUMN_NAME 12 128 0 1 128\n"},
    {"DbmsInformation", SR_DBMSINFO, "", "SERVER 12 65 0 0 65\nVERSION 8 15 0 0 8\n"},
    {"RowCount", SR_ROWCOUNT, "",
     "TABLE_QUALIFIER 12 128 0 1 128\nTABLE_OWNER 12 128 0 1 128\nTABLE_NAME 12 128 0 1 128\n"
     "ROW_COUNT 4 10 0 1 8\n"},
    {"TableListStaysNarrowInAWideSession", SR_TABLELIST,
     "cliDescribeCols stmt=#4 columns=4 -> 0\n"
     "  column name=\"TABLE_CAT\" type=-9 size=128 nullable=1 octets=256\n"
     "  column name=\"TABLE_SCHEM\" type=-9 size=128 nullable=1 octets=256\n"
     "  column name=\"TABLE_NAME\" type=-9 size=128 nullable=1 octets=256\n"
     "  column name=\"TABLE_TYPE\" type=-9 size=32 nullable=1 octets=64\n",
     "TABLE_CAT 12 128 0 1 128\nTABLE_SCHEM 12 128 0 1 128\nTABLE_NAME 12 128 0 1 128\nTABLE_TYPE 12 32 0 1 32\n"},
};

TEST_F(Prepare, CatalogResultShapes) {
  for (const ShapeCase& s : kShapeCases) {
    SCOPED_TRACE(s.name);
    TearDown();
    SetUp();
    start(prepared(s.describe));
    sql("SELECT * FROM t");
    // Only the table list runs in a wide session, to show that its columns stay narrow there.
    block()->sessionToUcs2 = (s.flags & SR_TABLELIST) != 0 ? &g_marker : nullptr;
    // The flags must be on the statement before ipdescr, which picks the shape by them.
    input()->flags = s.flags;
    ASSERT_EQ(ipprep(&ctx), 0);
    ASSERT_EQ(ipdescr(&ctx), 0);
    EXPECT_EQ(columnsOf(bindings()), s.columns);
    EXPECT_EQ(list.columnCount, bindings()->columnCount);
  }
}

TEST_F(Prepare, EachDescribeMakesANewBindingRecord) {
  standin::setEngineTrace(true);
  const std::string once = "cliNumResultCols stmt=#4 -> 0 count=1\ncliDescribeCols stmt=#4 -> 0\n"
                           "  column name=\"A\" type=4 size=10 octets=4\n";
  // The lines stand twice because the second describe asks the driver again instead of keeping the
  // first answer.
  start(prepared(once + once));
  sql("SELECT * FROM t");
  ASSERT_EQ(ipprep(&ctx), 0);
  ASSERT_EQ(ipdescr(&ctx), 0);
  // Kept for its address alone; the record behind it is not read after the second describe.
  const BindingRecord* first = bindings();
  ASSERT_EQ(ipdescr(&ctx), 0);
  EXPECT_NE(bindings(), first);
  EXPECT_EQ(columnsOf(bindings()), "A 4 10 0 1 4\n");
  EXPECT_TRUE(traced("IMPALA:  Exit ipudesc, rc = SUCCESS, num_cols = 1"));
}

TEST_F(Prepare, DbmsTimerTimesTheDriversDescribe) {
  standin::setEngineTrace(true);
  // Each timed interval lasts 2.0 seconds with this step. The total rises from 1.5 to 5.5, which
  // is two intervals added to what was there, while lastCallSeconds holds just the latest one.
  standin::setStampStep(2.0);
  start(prepared("cliNumResultCols stmt=#4 -> 0 count=1\ncliDescribeCols stmt=#4 -> 0\n"
                 "  column name=\"A\" type=4 size=10 octets=4\n"));
  sql("SELECT * FROM t");
  ctx.dbmsTimer = 1;
  ctx.dbmsTimerTrace = 1;
  ctx.timerTotal = 1.5;
  ASSERT_EQ(ipprep(&ctx), 0);
  ASSERT_EQ(ipdescr(&ctx), 0);
  EXPECT_DOUBLE_EQ(ctx.lastCallSeconds, 2.0);
  EXPECT_DOUBLE_EQ(ctx.timerTotal, 5.5);
  EXPECT_TRUE(traced("DBMS_TIMER snapshot: 2 seconds."));
}

// One failure on the way through ipdescr. A null trace means that no trace line is checked.
struct DescribeFailure {
  const char* name;
  bool probe;
  std::string lines;
  StatusCode code;
  const char* trace;  // or null
};
// State 42S02 during a probe means a missing table only when the column count fails. The same
// state from cliDescribeCols, in the last row, stays IMP_CLI_DESCRIBE, and that row also checks
// how ipudesc leaves.
const DescribeFailure kDescribeFailures[] = {
    {"CountFails", false, "cliNumResultCols stmt=#4 -> -1 state=HY010 message=\"sequence\"\n", IMP_CLI_DESCRIBE,
     nullptr},
    {"CountFailsOnAMissingTable", true, "cliNumResultCols stmt=#4 -> -1 state=42S02 message=\"gone\"\n",
     kTableMissing, nullptr},
    {"CountFailsOtherwiseDuringAProbe", true, "cliNumResultCols stmt=#4 -> -1 state=HY000 message=\"gone\"\n",
     IMP_CLI_DESCRIBE, nullptr},
    {"DescribeFails", true,
     "cliNumResultCols stmt=#4 -> 0 count=2\ncliDescribeCols stmt=#4 -> -1 state=42S02 message=\"gone\"\n",
     IMP_CLI_DESCRIBE, "IMPALA:  Exit ipudesc, rc = IMP_DESCRIBE"},
};

TEST_F(Prepare, FailuresOfTheDescribe) {
  for (const DescribeFailure& f : kDescribeFailures) {
    SCOPED_TRACE(f.name);
    TearDown();
    SetUp();
    standin::setEngineTrace(true);
    start(prepared(f.lines));
    sql("SELECT * FROM t");
    ASSERT_EQ(ipprep(&ctx), 0);
    // Set after the prepare, so that only the describe runs as a probe.
    ctx.existenceProbe = f.probe ? 1 : 0;
    // The -1 must survive: a failed describe may not touch the host's column list.
    list.columnCount = -1;
    EXPECT_EQ(ipdescr(&ctx), f.code);
    EXPECT_EQ(list.columnCount, -1);
    EXPECT_EQ(ctx.diag.kind, 5);
    ASSERT_EQ(standin::lastMsgArgs().size(), 1u);
    EXPECT_EQ(standin::lastMsgArgs()[0].text(), diagState() == "HY010" ? "sequence" : "gone");
    if (f.trace != nullptr) {
      EXPECT_TRUE(traced(f.trace));
    }
  }
}

TEST_F(Prepare, NoMemoryForTheBindings) {
  // The first and the second allocation of the describe fail in turn; the second round leaves a
  // block already taken that has to be given back.
  for (int nth : {1, 2}) {
    SCOPED_TRACE(nth);
    TearDown();
    SetUp();
    standin::setEngineTrace(true);
    // The column count is answered but no describe line follows, as the memory is needed before
    // cliDescribeCols is called.
    start(prepared("cliNumResultCols stmt=#4 -> 0 count=3\n"));
    sql("SELECT * FROM t");
    ASSERT_EQ(ipprep(&ctx), 0);
    // Counted after the prepare, so that equality below means the describe itself left no block
    // behind.
    const int64_t live = standin::liveBlocks(pool);
    standin::failAllocation(nth);
    EXPECT_EQ(ipdescr(&ctx), X_ENOMEM);
    EXPECT_EQ(standin::liveBlocks(pool), live);
    EXPECT_EQ(bindings(), nullptr);
    EXPECT_TRUE(traced("IMPALA:  Exit ipudesc, rc = X_ENOMEM"));
  }
}

// A transcoder that hands back a fixed text, or fails, and keeps what it was given.
struct FakeTranscoder {
  // Must stay the first member: convert receives a pointer to it and casts that to the whole
  // FakeTranscoder.
  Transcoder base{};
  std::string input, output = "converted";
  int32_t result = 0;
  static int32_t convert(Transcoder* self, const char* text, int64_t length, char* out, int64_t room,
                         int64_t* outLength, int32_t) {
    auto* t = reinterpret_cast<FakeTranscoder*>(self);
    t->input.assign(text, static_cast<size_t>(length));
    // The input is recorded before this return, so the test can check it for a failure too; the
    // output and its length are then left unwritten.
    if (t->result != 0) return t->result;
    // The text is cut to the room given, and no null is added after it.
    const size_t n = std::min(t->output.size(), static_cast<size_t>(room));
    std::memcpy(out, t->output.data(), n);
    *outLength = static_cast<int64_t>(n);
    return 0;
  }
  FakeTranscoder() { base.xcConvert = &convert; }
};

TEST_F(Prepare, WideSessionsDriverMessageIsTranscoded) {
  for (int32_t result : {0, static_cast<int32_t>(kTranscodeFailed)}) {
    SCOPED_TRACE(result);
    TearDown();
    SetUp();
    standin::setEngineTrace(true);
    standin::traceFlags()->detail = 1;
    start(prepared("cliNumResultCols stmt=#4 -> -1 state=HY000 message=\"abc\"\n"));
    sql("SELECT * FROM t");
    ASSERT_EQ(ipprep(&ctx), 0);
    // The session becomes wide only after the prepare, so that the describe's error message is the
    // text that goes through the transcoder.
    standin::setSession(true, kWideEncoding, true);
    FakeTranscoder t;
    t.result = result;
    block()->ucs2ToSession = &t.base;
    const StatusCode rc = ipdescr(&ctx);
    // "abc" has 3 characters of 2 bytes each.
    EXPECT_EQ(t.input.size(), 6u);  // the message's UCS-2 bytes
    if (result != 0) {
      // The transcoder's failure replaces the describe's own code, and the message is reported in
      // the trace instead.
      EXPECT_EQ(rc, kTranscodeFailed);
      EXPECT_TRUE(traced("XCODE"));
      EXPECT_TRUE(traced("****ERROR***** Failed to transcode SQL Error Message"));
      continue;
    }
    EXPECT_EQ(rc, IMP_CLI_DESCRIBE);
    // The argument is the transcoder's output, 9 characters and the null, not the driver's "abc".
    EXPECT_EQ(args(), (Args{{"converted", 10}}));
    EXPECT_GE(connection()->nameWorkSize, 12);
  }
}

TEST_F(Prepare, DescribeWithoutAnOpenTable) {
  start("");
  FileRecord* file = ctx.file;
  StatementRecord* statement = input();
  // Two ways to have no statement: first no file record at all, then a file record whose input
  // slot is empty. The second round puts the file back before it clears the slot.
  for (bool noSlot : {false, true}) {
    if (noSlot) {
      ctx.file = file;
      file->slots[kInputSlot] = nullptr;
    } else {
      ctx.file = nullptr;
    }
    EXPECT_EQ(ipprep(&ctx), IMP_GCB_ACCESS);
    EXPECT_EQ(ipdescr(&ctx), IMP_GCB_ACCESS);
    EXPECT_EQ(ipdesct(&ctx), IMP_GCB_ACCESS);
    EXPECT_EQ(args(), (Args{{"IMPALA", 7}}));
    // The quiet form returns success even here, where ipdesct reports IMP_GCB_ACCESS.
    EXPECT_EQ(ipdesctq(&ctx), 0);
  }
  // Both pointers are put back so that the fixture can find the file record and its statement
  // again when it cleans up.
  ctx.file = file;
  file->slots[kInputSlot] = statement;
}

// ---- cursor close after a describe -------------------------------------------

struct CloseCase {
  // The codes of ipdesct and ipdesctq are listed apart because only ipdesct reports a failed
  // close. The function, if given, changes the context between the prepare and the close.
  const char* name;
  std::string close;  // the close call, or empty when nothing is closed
  StatusCode desct, desctq;
  void (*setUp)(StatementContext&);
};
// Option 0 closes the cursor and keeps the handle, which the drop with option 1 frees later. In
// the last three rows the script has no close line, so ipdesct must return success without calling
// the interface.
const CloseCase kCloseCases[] = {
    {"Closes", "cliFreeStmt stmt=#4 option=0 number=0 -> 0\n", 0, 0, nullptr},
    {"ClosesWithInformation", "cliFreeStmt stmt=#4 option=0 number=0 -> 1 state=01000 message=\"i\"\n", 0, 0, nullptr},
    {"CloseFails", "cliFreeStmt stmt=#4 option=0 number=0 -> -1 state=24000 message=\"bad cursor\"\n",
     IMP_CLI_CLOSE_CURSOR, 0, nullptr},
    {"HostKeepsTheCursor", "", 0, 0, [](StatementContext& c) { c.columns->flags |= kKeepCursorOpen; }},
    {"Interrupted", "", 0, 0, [](StatementContext& c) { c.interruptWord |= kInterrupted; }},
    {"NoColumnList", "", 0, 0, [](StatementContext& c) { c.columns = nullptr; }},
};

TEST_F(Prepare, CursorCloseAfterTheDescribe) {
  for (const CloseCase& c : kCloseCases) {
    for (bool quiet : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (quiet ? " ipdesctq" : " ipdesct"));
      TearDown();
      SetUp();
      standin::setEngineTrace(true);
      start(kAllocate + kCloseImmediate + prepareOf("SELECT 1") + c.close + kDrop);
      sql("SELECT 1");
      ASSERT_EQ(ipprep(&ctx), 0);
      if (c.setUp != nullptr) c.setUp(ctx);
      // Both forms are run on the same script and differ only in what they return.
      EXPECT_EQ(quiet ? ipdesctq(&ctx) : ipdesct(&ctx), quiet ? c.desctq : c.desct);
      EXPECT_TRUE(traced("IMPALA:  Enter ipdesct, table is , statement 0, connection 0"));
      // The branch follows the code of ipdesct even in the quiet round: ipdesctq returns 0 for a
      // failed close but leaves the same trace and message argument.
      if (c.desct == 0) {
        EXPECT_TRUE(traced("IMPALA:  Exit ipdesct, rc = SUCCESS"));
      } else {
        EXPECT_TRUE(traced("IMPALA:  Exit ip, rc = IMP_CLOSERR"));
        EXPECT_EQ(args(), (Args{{"bad cursor", 11}}));
      }
    }
  }
}

TEST_F(Prepare, CursorCloseWithoutAStatement) {
  // Nothing was prepared, so there is no handle whose cursor could be closed, and the empty script
  // allows no call.
  start("");
  EXPECT_EQ(ipdesct(&ctx), 0);
  EXPECT_EQ(ipdesctq(&ctx), 0);
}

TEST_F(Prepare, SupportModulesCodeForAFailedClose) {
  // The close line stands twice because a failed close does not stop the next call from trying
  // again: ipdesct uses the first line and ipdesctq the second.
  start(kAllocate + kCloseImmediate + prepareOf("SELECT 1") +
        "cliFreeStmt stmt=#4 option=0 number=0 -> -1 state=24000 message=\"bad cursor\"\n"
        "cliFreeStmt stmt=#4 option=0 number=0 -> -1 state=24000 message=\"bad cursor\"\n" +
        kDrop);
  sql("SELECT 1");
  ASSERT_EQ(ipprep(&ctx), 0);
  // The close's area goes to the support module as the close left it.
  standin::failCall("fwRecordError ", 0x80775555);
  EXPECT_EQ(ipdesct(&ctx), static_cast<StatusCode>(0x80775555));
  // The quiet form hides the support module's code as well as the engine's own.
  EXPECT_EQ(ipdesctq(&ctx), 0);
  EXPECT_EQ(standin::lastMsgArgs().size(), 0u);
}

// ---- column descriptions of an existing table ------------------------------

TEST_F(Prepare, ColumnDescriptionsInOneBlock) {
  start("");
  std::vector<HostColumn> hosts(3);
  list.columns = hosts.data();
  list.entryCount = 3;
  ASSERT_EQ(ipalcol(&ctx), 0);
  // The three pointers are consecutive elements of one allocation, so the first column's pointer
  // is also the start of the block.
  EXPECT_NE(hosts[0].description, nullptr);
  EXPECT_EQ(hosts[1].description, hosts[0].description + 1);
  EXPECT_EQ(hosts[2].description, hosts[0].description + 2);
  // One description takes 448 bytes, so three need a single block of 1344.
  EXPECT_EQ(standin::allocations().back().size, 3 * 448);

  // Cleared so that a null afterwards shows that the failed call set no pointer.
  for (HostColumn& h : hosts) h.description = nullptr;
  standin::failAllocation(1);
  EXPECT_EQ(ipalcol(&ctx), X_ENOMEM);
  EXPECT_EQ(hosts[0].description, nullptr);
}

}  // namespace
