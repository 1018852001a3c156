// The script backend of the call-level interface module: it replays a script
// call by call, fills what the caller bound, and fails loudly on a call or an
// argument the script does not expect.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fixtures/odbcenv.h"
#include "frame/cli.h"
#include "host/cli/clicontrol.h"

namespace {

// The module is opened once and shared by all tests here, so the chosen backend outlives a single
// test. The check runs on each call, so a failed open is reported in every test that needs the
// module.
ZavimplaModule& module() {
  static ZavimplaModule m;
  static bool opened = m.open(fixtures::moduleDir());
  EXPECT_TRUE(opened) << dlerror();
  return m;
}

using Diag = CliErrorCapture;

// Tests load a script, call routines through their slot numbers, then look at three things: what
// the caller's buffers received, what the log recorded, and whether scriptDone() finds the script
// fully used. Handles are numbered in order of allocation, and the numbering starts again with
// each load, which is why the prologue can be replayed within one test.
class ScriptBackend : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(module().selectBackend("script"), 0);
  }
  // The module is shared, so the backend is switched back to "odbc"; otherwise the script backend
  // would stay selected for whatever uses the module next.
  void TearDown() override { module().selectBackend("odbc"); }
  void load(const char* script) { ASSERT_EQ(module().loadScript(script), 0) << module().scriptErrors(); }
  // Nothing checks that the function type fits the slot number. A wrong pair compiles and calls
  // the routine with the wrong arguments, so each type has to be kept with its number, such as
  // CliPrepareFn with 10.
  template <typename Fn>
  Fn* slot(int n) { return module().slot<Fn>(n); }
  std::string log() { return module().callLog(); }
  std::string errors() { return module().scriptErrors(); }

  // Environment, connection and one statement, as a script prologue sets them up.
  static constexpr const char* kPrologue =
      "cliAllocEnv -> 0\n"
      "cliAllocConnect env=#1 -> 0\n"
      "cliAllocStmt conn=#2 number=-1 -> 0\n";
  CliHandle env = nullptr, conn = nullptr, stmt = nullptr;
  // Loads the prologue followed by the script and runs the prologue's calls.
  void start(const std::string& script) {
    load((kPrologue + script).c_str());
    openStatement();
  }
  // The order gives the handles their numbers: environment #1, connection #2, statement #3.
  // Scripts passed to start() rely on this when they name stmt=#3.
  void openStatement() {
    ASSERT_EQ(slot<CliAllocEnvFn>(2)(&env, nullptr), 0);
    ASSERT_EQ(slot<CliAllocConnectFn>(6)(env, &conn, nullptr), 0);
    ASSERT_EQ(slot<CliAllocStmtFn>(4)(conn, &stmt, -1, nullptr), 0);
  }
};

TEST_F(ScriptBackend, ReplaysConnectAndDescribeInOrder) {
  // What stands before the arrow is matched against the call and what follows it is the answer.
  // "text=" wants the whole text, "text~=" only a part of it, and indented lines belong to the
  // call above them.
  load(R"(# connect, then describe a two-column result
cliAllocEnv -> 0
cliAllocConnect env=#1 -> 0
cliDriverConnect conn=#2 text~="DSN=impala" prompt=0 -> 0 out="DSN=impala;"
cliGetInfo type=18 -> 0 info="2.12.0"
cliAllocStmt conn=#2 number=-1 -> 0
cliPrepare stmt=#3 text="SELECT a, b FROM t" -> 0
cliNumResultCols stmt=#3 -> 0 count=2
cliDescribeCols stmt=#3 columns=2 -> 0
  column name="a" type=4 size=10 digits=0 nullable=0 octets=4
  column name="b" type=12 size=40 nullable=1 octets=40
)");
  ASSERT_EQ(slot<CliAllocEnvFn>(2)(&env, nullptr), 0);
  ASSERT_EQ(slot<CliAllocConnectFn>(6)(env, &conn, nullptr), 0);
  char out[64];
  int16_t outLength = 0;
  // The context is only zeroed, aligned bytes: the routines called here need nothing from it.
  alignas(8) char cctx[256] = {};
  auto* cc = reinterpret_cast<ConnectionContext*>(cctx);
  ASSERT_EQ(slot<CliDriverConnectFn>(8)(cc, env, conn, "DSN=impala;UID=u;PWD=s3cret", out, sizeof out, &outLength,
                                         0, nullptr), 0);
  EXPECT_EQ(std::string(out, size_t(outLength)), "DSN=impala;");
  char version[128];
  int16_t versionLength = 0;
  ASSERT_EQ(slot<CliGetInfoFn>(21)(cc, 18, version, sizeof version, &versionLength, nullptr), 0);
  EXPECT_STREQ(version, "2.12.0");
  ASSERT_EQ(slot<CliAllocStmtFn>(4)(conn, &stmt, -1, nullptr), 0);
  const char* sql = "SELECT a, b FROM t";
  ASSERT_EQ(slot<CliPrepareFn>(10)(nullptr, stmt, sql, int32_t(std::strlen(sql)), nullptr), 0);
  int16_t count = 0;
  ASSERT_EQ(slot<CliNumResultColsFn>(11)(stmt, &count, nullptr), 0);
  ASSERT_EQ(count, 2);
  ColumnBinding columns[2] = {};
  // The caller owns the column array and sets the count; cliDescribeCols fills the entries it
  // finds there. Names come back with a length, so they are read by length below.
  BindingRecord record{};
  record.columnCount = 2;
  record.columns = columns;
  ASSERT_EQ(slot<CliDescribeColsFn>(12)(cc, stmt, &record, nullptr), 0);
  EXPECT_EQ(std::string(columns[0].name, size_t(columns[0].nameLength)), "a");
  EXPECT_EQ(columns[0].sqlType, 4);
  EXPECT_EQ(columns[0].nullable, 0);
  EXPECT_EQ(columns[1].columnSize, 40);
  EXPECT_EQ(columns[1].octetLength, 40);

  // Zero means that no call was unexpected and no required line is left over. The text of errors()
  // is printed only if the check fails.
  EXPECT_EQ(module().scriptDone(), 0) << errors();
  // The log names every call with its arguments and never shows the password.
  std::string calls = log();
  EXPECT_NE(calls.find("cliDriverConnect env=#1 conn=#2 text=\"DSN=impala;UID=u;PWD=XXXXXXX\" size=64 prompt=0"),
            std::string::npos) << calls;
  EXPECT_EQ(calls.find("s3cret"), std::string::npos);
  EXPECT_NE(calls.find("cliPrepare stmt=#3 text=\"SELECT a, b FROM t\""), std::string::npos);
}

TEST_F(ScriptBackend, LogMasksEveryFormOfPassword) {
  // The keyword is matched in any case and its spelling is kept. A value in braces is masked up to
  // the closing brace, so the ';' inside it does not end the masking early. The mask has seven
  // characters whatever the length, so a six-character password is not given away by its size.
  struct Case {
    const char* given;
    const char* logged;
  } cases[] = {
      {"DSN=d;PWD=plain1", "DSN=d;PWD=XXXXXXX"},
      {"pwd=plain2;UID=u", "pwd=XXXXXXX;UID=u"},
      {"DSN=d; Password={a;b=c};UID=u", "DSN=d; Password=XXXXXXX;UID=u"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // The line names no arguments, so it accepts the null handles passed below. The call is logged
    // although it fails.
    load("cliDriverConnect -> -1 state=28000\n");
    Diag d;
    EXPECT_EQ(slot<CliDriverConnectFn>(8)(nullptr, nullptr, nullptr, c.given, nullptr, 0, nullptr, 0, &d.err), -1);
    EXPECT_EQ(d.state(), "28000");
    std::string calls = log();
    EXPECT_NE(calls.find(std::string("text=\"") + c.logged + "\""), std::string::npos) << calls;
    for (const char* secret : {"plain1", "plain2", "a;b=c"}) EXPECT_EQ(calls.find(secret), std::string::npos);
  }
}

TEST_F(ScriptBackend, FailsLoudlyOnWhatTheScriptDoesNotExpect) {
  // A null sql makes the loop call cliExecute instead of cliPrepare, which is how the first case
  // meets a line for another routine. An empty script still runs the prologue, so the third case
  // runs out of lines only at its own call.
  struct Case {
    const char* name;
    const char* script;
    const char* sql;
    const char* errorPart;
  } cases[] = {
      {"wrong routine", "cliExecDirect stmt=#3 text=\"DROP TABLE t PURGE\" -> 0\n", nullptr, "unexpected call"},
      {"wrong text", "cliPrepare stmt=#3 text=\"SELECT 1\" -> 0\n", "SELECT 2", "wants text=\"SELECT 1\""},
      {"script ended", "", "SELECT 1", "the script has ended"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.script);
    Diag d;
    int32_t rc = c.sql ? slot<CliPrepareFn>(10)(nullptr, stmt, c.sql, -3, &d.err)
                       : slot<CliExecuteFn>(15)(nullptr, stmt, &d.err);
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(d.state(), "HY000");
    // The error is kept besides being returned, so a test still fails at the end when the code
    // under test ignores the -1.
    EXPECT_EQ(module().scriptDone(), 1);
    EXPECT_NE(errors().find(c.errorPart), std::string::npos) << errors();
  }
}

TEST_F(ScriptBackend, ReportsExpectedCallsThatNeverCame) {
  // A leading '?' marks a line that may stay unused. Neither line is called here, but only the
  // first is reported as missing.
  start("cliExecute stmt=#3 -> 0\n?cliRowCount stmt=#3 -> 0 count=5\n");
  EXPECT_EQ(module().scriptDone(), 1);
  EXPECT_NE(errors().find("was not called: cliExecute stmt=#3 -> 0"), std::string::npos) << errors();
  EXPECT_EQ(errors().find("cliRowCount"), std::string::npos) << "an optional line is not owed";
}

TEST_F(ScriptBackend, InjectsFailuresIntoTheErrorRecord) {
  // Longer than the message area, so that the cut can be seen. The area keeps its last byte for
  // the terminator, which leaves kDiagMessageCapacity - 1 characters.
  std::string longText(2000, 'm');
  start("cliExecDirect stmt=#3 text~=\"LOAD DATA INPATH\" -> -1 native=7 state=42000 message=\"load failed\"\n"
        "cliExecDirect stmt=#3 text=\"DROP TABLE tmp PURGE\" -> 1 message=\"" + longText + "\"\n"
        "cliError stmt=#3 size=1024 -> 0 native=3 state=01004 message=\"cut\"\n"
        "cliExecDirect stmt=#3 -> -1 state=08S01\n");
  Diag load1;
  EXPECT_EQ(slot<CliExecDirectFn>(16)(nullptr, stmt, "LOAD DATA INPATH '/x' INTO TABLE tmp", -3, &load1.err), -1);
  EXPECT_EQ(load1.err.nativeError, 7);
  EXPECT_EQ(load1.state(), "42000");
  EXPECT_EQ(load1.text(), "load failed");

  Diag drop;  // a warning carries its text too, cut to the area's capacity
  EXPECT_EQ(slot<CliExecDirectFn>(16)(nullptr, stmt, "DROP TABLE tmp PURGE", 20, &drop.err), 1);
  // The script gives this answer no state; a result of 1 then gets 01000, the general warning.
  EXPECT_EQ(drop.state(), "01000");
  EXPECT_EQ(drop.length, kDiagMessageCapacity - 1);
  EXPECT_EQ(drop.message[kDiagMessageCapacity - 1], '\0');
  // The byte just past the area must still hold its '#' filler, which shows that the cut text and
  // its terminator stayed inside.
  EXPECT_EQ(drop.message[kDiagMessageCapacity], '#') << "wrote past the message buffer";

  Diag info;
  EXPECT_EQ(slot<CliErrorFn>(40)(nullptr, nullptr, stmt, 1024, &info.err), 0);
  EXPECT_EQ(info.state(), "01004");
  EXPECT_EQ(info.text(), "cut");

  // An ErrorRecord without a message buffer, and none at all, are accepted.
  ErrorRecord bare{};
  // The last cliExecDirect line has no text argument, so it takes this statement as well. The -3
  // is ODBC's mark for NUL-terminated text given in place of a length.
  EXPECT_EQ(slot<CliExecDirectFn>(16)(nullptr, stmt, "SELECT 1", -3, &bare), -1);
  EXPECT_EQ(std::string(bare.sqlState), "08S01");
  EXPECT_EQ(module().scriptDone(), 0) << errors();
}

TEST_F(ScriptBackend, FetchesDescribeFormattedRowsIntoBoundColumns) {
  // The rows hang on the execute, and "drain" lets one cliFetch line answer repeated fetches: 0
  // for each of the three rows, then 100. A plain result would answer a single call.
  start("cliExecDirect stmt=#3 text=\"DESCRIBE FORMATTED tmp\" -> 0\n"
        "  row \"# col_name\" \"data_type\"\n"
        "  row \"Location:\" \"hdfs://nn/warehouse/tmp\"\n"
        "  row null \"x\"\n"
        "cliBindCol stmt=#3 column=1 ctype=1 length=256 -> 0\n"
        "cliBindCol stmt=#3 column=2 ctype=1 length=8 -> 0\n"
        "cliFetch stmt=#3 -> drain\n"
        "cliFreeStmt stmt=#3 option=0 -> 0\n");
  ASSERT_EQ(slot<CliExecDirectFn>(16)(nullptr, stmt, "DESCRIBE FORMATTED tmp", -3, nullptr), 0);
  char name[256], value[8];
  int64_t nameInd = 0, valueInd = 0;
  ASSERT_EQ(slot<CliBindColFn>(13)(stmt, 1, 1, name, sizeof name, &nameInd, nullptr), 0);
  ASSERT_EQ(slot<CliBindColFn>(13)(stmt, 2, 1, value, sizeof value, &valueInd, nullptr), 0);
  std::string seen;
  int32_t rc;
  while ((rc = slot<CliFetchFn>(17)(nullptr, stmt, nullptr)) == 0)
    seen += (nameInd < 0 ? std::string("NULL") : std::string(name)) + "|" + value + "|" + std::to_string(valueInd) + ";";
  EXPECT_EQ(rc, 100);
  // Values longer than the buffer are cut and NUL-terminated; the indicator keeps the full length.
  EXPECT_EQ(seen, "# col_name|data_ty|9;Location:|hdfs://|23;NULL|x|1;");
  EXPECT_EQ(slot<CliFreeStmtFn>(5)(nullptr, stmt, 0, 0, nullptr), 0);
  EXPECT_EQ(module().scriptDone(), 0) << errors();
}

TEST_F(ScriptBackend, ServesBlocksOfTheRowArraySizeRowWise) {
  // A "default" line answers any number of calls, so the attribute calls need no lines of their
  // own.
  start("default cliSetStmtAttr -> 0\n"
        "cliBindCol stmt=#3 column=1 ctype=8 -> 0\n"
        "cliBindCol stmt=#3 column=2 ctype=93 -> 0\n"
        "cliBindCol stmt=#3 column=3 ctype=-8 -> 0\n"
        "cliExecute stmt=#3 -> 0\n"
        "  row 1.5 \"2024-02-29 23:59:58.125\" \"\xc3\xa9t\xc3\xa9\"\n"
        "  row -2 \"1970-01-01\" null\n"
        "  row 3 null \"z\"\n"
        "cliExtendedFetch stmt=#3 orientation=1 -> drain\n");
  // A row-wise block: each row holds every column with its indicator.
  struct BlockRow {
    // Each row takes 64 bytes: 8 + 8 for the number, 16 + 8 for the timestamp, 16 + 8 for the
    // text. The 16-byte timestamp follows ODBC's structure, so its member order and widths must
    // stay as they are.
    double d;
    int64_t dInd;
    struct {
      int16_t year;
      uint16_t month, day, hour, minute, second;
      uint32_t fraction;
    } ts;
    int64_t tsInd;
    char16_t w[8];
    int64_t wInd;
  } block[2] = {};
  auto setAttr = slot<CliSetStmtAttrFn>(38);
  ASSERT_EQ(setAttr(nullptr, stmt, 27, reinterpret_cast<void*>(2), -6, nullptr), 0);
  // The attribute value travels in the pointer argument itself. Given the row size as stride, the
  // backend adds 64 bytes per row to the addresses bound for block[0], so block[1] needs no
  // binding. A wrong stride would scatter the second row over the first.
  ASSERT_EQ(setAttr(nullptr, stmt, 5, reinterpret_cast<void*>(sizeof(BlockRow)), -6, nullptr), 0);
  auto bind = slot<CliBindColFn>(13);
  ASSERT_EQ(bind(stmt, 1, 8, &block[0].d, 8, &block[0].dInd, nullptr), 0);
  ASSERT_EQ(bind(stmt, 2, 93, &block[0].ts, 16, &block[0].tsInd, nullptr), 0);
  ASSERT_EQ(bind(stmt, 3, -8, block[0].w, sizeof block[0].w, &block[0].wInd, nullptr), 0);
  ASSERT_EQ(slot<CliExecuteFn>(15)(nullptr, stmt, nullptr), 0);

  auto fetch = slot<CliExtendedFetchFn>(18);
  int64_t rows = -1;
  // Starting from 9, a status that was never written cannot pass for 0.
  uint16_t status[2] = {9, 9};
  ASSERT_EQ(fetch(nullptr, stmt, 1, 0, &rows, status, nullptr), 0);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(status[1], 0);
  EXPECT_EQ(block[0].d, 1.5);
  EXPECT_EQ(block[0].ts.year, 2024);
  EXPECT_EQ(block[0].ts.day, 29);
  EXPECT_EQ(block[0].ts.second, 58);
  // The fraction counts nanoseconds, so .125 becomes 125000000.
  EXPECT_EQ(block[0].ts.fraction, 125000000u);
  // The indicator is in bytes, not characters: three UTF-16 units make 6.
  EXPECT_EQ(block[0].wInd, 6);
  EXPECT_EQ(std::u16string(block[0].w), u"\u00e9t\u00e9");
  EXPECT_EQ(block[1].d, -2.0);
  EXPECT_EQ(block[1].ts.month, 1);
  EXPECT_EQ(block[1].ts.hour, 0);
  EXPECT_EQ(block[1].wInd, -1);

  // Three rows in blocks of two give a full block, then one with a single row, then 100 with a
  // count of zero.
  ASSERT_EQ(fetch(nullptr, stmt, 1, 0, &rows, status, nullptr), 0);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(status[1], 3) << "rows past the end are marked SQL_ROW_NOROW";
  EXPECT_EQ(block[0].d, 3.0);
  EXPECT_EQ(block[0].tsInd, -1);
  Diag end;
  EXPECT_EQ(fetch(nullptr, stmt, 1, 0, &rows, status, &end.err), 100);
  EXPECT_EQ(rows, 0);
  EXPECT_EQ(end.state(), "02000");
  EXPECT_EQ(module().scriptDone(), 0) << errors();
}

TEST_F(ScriptBackend, LogsEveryParameterRowAnExecuteSends) {
  start("default cliSetStmtAttr -> 0\n"
        "default cliBindParameter -> 0\n"
        "cliExecute stmt=#3 params=\"1,'it''s';2,null\" -> 0\n"
        "cliExecute stmt=#3 -> -1 state=23000\n");
  struct Param {
    int32_t id;
    int64_t idInd;
    char text[8];
    int64_t textInd;
  } rows[3] = {{1, 4, "it's", 4}, {2, 4, "zz", -1}, {3, 4, "no", 2}};
  uint16_t operation[3] = {0, 0, 1}, status[3] = {9, 9, 9};
  int64_t processed = 0;
  auto setAttr = slot<CliSetStmtAttrFn>(38);
  // These follow ODBC's numbers: 18 is the row size, 22 the number of rows, 19 the operation
  // array, 20 the status array and 21 the count of processed rows. The last three are addresses
  // the backend keeps and uses at execute time, so the arrays must live until then.
  setAttr(nullptr, stmt, 18, reinterpret_cast<void*>(sizeof(Param)), -6, nullptr);
  setAttr(nullptr, stmt, 22, reinterpret_cast<void*>(3), -6, nullptr);
  setAttr(nullptr, stmt, 19, operation, -6, nullptr);
  setAttr(nullptr, stmt, 20, status, -6, nullptr);
  setAttr(nullptr, stmt, 21, &processed, -6, nullptr);
  auto bind = slot<CliBindParameterFn>(14);
  // Only the first row is bound; the others are found by adding the size of Param.
  ASSERT_EQ(bind(stmt, 1, 1, 4, 4, 10, 0, &rows[0].id, 0, &rows[0].idInd, nullptr), 0);
  ASSERT_EQ(bind(stmt, 2, 1, 1, 12, 8, 0, rows[0].text, 0, &rows[0].textInd, nullptr), 0);
  ASSERT_EQ(slot<CliExecuteFn>(15)(nullptr, stmt, nullptr), 0);
  EXPECT_EQ(processed, 2);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(status[2], 7) << "an ignored row is unused";
  ASSERT_EQ(slot<CliExecuteFn>(15)(nullptr, stmt, nullptr), -1);
  EXPECT_EQ(status[0], 5) << "a failed execute marks the rows it sent";
  EXPECT_EQ(module().scriptDone(), 0) << errors();
  // Addresses differ from run to run, so the log writes "ptr" and scripts can still match the
  // line.
  EXPECT_NE(log().find("cliSetStmtAttr stmt=#3 attribute=19 value=ptr length=-6"), std::string::npos) << log();
}

TEST_F(ScriptBackend, DefaultsAndOptionalLinesAbsorbCallsAroundTheSequence) {
  start("default cliSetStmtAttr -> 0\n"
        "?cliCancel stmt=#3 -> 0\n"
        "cliSetStmtAttr stmt=#3 attribute=27 value=4 -> -1 state=HYC00\n"
        "cliRowCount stmt=#3 -> 0 count=7\n");
  auto setAttr = slot<CliSetStmtAttrFn>(38);
  // The expected line takes its own call; the default takes the others, even
  // while that line waits; the optional cancel is left out.
  EXPECT_EQ(setAttr(nullptr, stmt, 5, reinterpret_cast<void*>(16), -6, nullptr), 0);
  Diag d;
  EXPECT_EQ(setAttr(nullptr, stmt, 27, reinterpret_cast<void*>(4), -6, &d.err), -1);
  EXPECT_EQ(d.state(), "HYC00");
  EXPECT_EQ(setAttr(nullptr, stmt, 27, reinterpret_cast<void*>(4), -6, nullptr), 0) << "now the default answers";
  int64_t count = 0;
  // There is no default for cliRowCount, so this call works only because the attribute line before
  // it has been used and the optional cancel may be skipped.
  EXPECT_EQ(slot<CliRowCountFn>(42)(stmt, &count, nullptr), 0);
  EXPECT_EQ(count, 7);
  EXPECT_EQ(module().scriptDone(), 0) << errors();
}

TEST_F(ScriptBackend, SlotTableServesOnlyGroup547Version11) {
  auto table = reinterpret_cast<void** (*)(int32_t, int32_t)>(dlsym(module().handle, "zav_group_table"));
  ASSERT_NE(table, nullptr);
  // The table itself is returned, not a copy. Group and version both have to match; otherwise the
  // caller gets null.
  EXPECT_EQ(table(547, 11), module().slots);
  EXPECT_EQ(table(547, 10), nullptr);
  EXPECT_EQ(table(39, 11), nullptr);
  // Numbers without a routine hold null, so the table keeps its numbering and a caller must not
  // call through them.
  for (int unused : {0, 1, 7, 20, 33, 34, 35, 36}) EXPECT_EQ(module().slots[unused], nullptr) << unused;
  for (int used : {2, 12, 18, 40, 41, 42}) EXPECT_NE(module().slots[used], nullptr) << used;
  EXPECT_EQ(module().selectBackend("nonesuch"), -1);
  auto backend = reinterpret_cast<const char* (*)()>(dlsym(module().handle, "zavimpla_backend"));
  EXPECT_STREQ(backend(), "script") << "an unknown name leaves the backend";
}

TEST_F(ScriptBackend, RejectsScriptsThatDoNotParse) {
  const char* bad[] = {
      "cliPrepare text=\"open -> 0\n",          // unterminated quote
      "cliNoSuchRoutine -> 0\n",               // unknown routine
      "cliPrepare stmt=#3\n",                  // no result
      "cliPrepare -> zero\n",                  // result not a number
      "cliExecute -> drain\n",                 // drain only for fetches
      "row 1 2\n",                             // row without a call
      "cliFetch -> 0\n  row 1\n  row 2\n",     // one row per plain fetch
      "cliGetInfo -> 0 colour=\"red\"\n",      // unknown answer
  };
  for (const char* script : bad) {
    SCOPED_TRACE(script);
    // Called directly because load() asserts success. A bad script is refused at load time, before
    // any routine runs, and the message names the script line.
    EXPECT_EQ(module().loadScript(script), -1);
    EXPECT_NE(errors().find("script: line "), std::string::npos) << errors();
  }
}

}  // namespace
