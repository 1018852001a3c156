// ipexec through the script backend: the statement handle chosen, the quote
// stripping, the row-count trace, and what each ODBC result becomes.
#include "unit/names/fixture.h"

namespace {
using namestest::exec;
using namestest::Statement;

class Exec : public Statement {
 protected:
  // The appended NUL ends the text that ipexec gets as a writable C string. The copy back into
  // `ran` happens after the call and stops at the first NUL, so `ran` shows edits ipexec made in
  // place, without the added terminator.
  StatusCode run(std::string sql) {
    sql.push_back('\0');
    const StatusCode rc = ipexec(&ctx, sql.data());
    ran = sql.c_str();
    return rc;
  }
  std::string ran;
};

TEST_F(Exec, SuccessLeavesTheLastStateAlone) {
  connected("", exec("CREATE TABLE t (a int)"));
  open();
  // Six bytes carry the five-character state and its NUL. Both values are marks that a successful
  // execution has no reason to produce, so a reset or an overwrite would show below.
  std::memcpy(file.lastState, "HY000", 6);
  file.lastNative = 9;
  EXPECT_EQ(run("CREATE TABLE t (a int)"), 0);
  EXPECT_EQ(std::string(file.lastState), "HY000");
  EXPECT_EQ(file.lastNative, 9);
  EXPECT_EQ(ctx.diag.kind, 0);
}

TEST_F(Exec, FailureKeepsTheDriversDiagnostics) {
  standin::traceFlags()->rowCount = 1;
  // The row count of a failed statement fails too; its diagnostic must not
  // replace the execution's.
  connected("", "cliExecDirect stmt=#3 text=\"DROP TABLE t\" -> -1 state=42S02 native=3 message=\"no table t\"\n"
                "cliRowCount stmt=#3 -> -1 state=HY010 native=0 message=\"sequence\"\n"
                "cliFreeStmt stmt=#3 option=0 number=7 -> 0\n");
  open();
  EXPECT_EQ(run("DROP TABLE t"), IMP_CLI_EXECUTE);
  EXPECT_EQ(msgArgs(), std::vector<std::string>{"no table t"});
  // Two numbers are kept apart here: the context gets the result of cliExecDirect, -1, while the
  // driver's own native code, 3, goes to file.lastNative.
  EXPECT_EQ(ctx.diag.nativeError, -1) << "the area holds the ODBC result";
  EXPECT_EQ(diagState(), "42S02");
  EXPECT_EQ(ctx.diag.kind, 5);
  EXPECT_EQ(std::string(file.lastState), "42S02");
  EXPECT_EQ(file.lastNative, 3);
}

TEST_F(Exec, EachResult) {
  constexpr StatusCode kOwn = static_cast<StatusCode>(0x80FF0777);
  // `answer` is the script's text after the arrow. `warnings` sets withInfoAsWarning, `ownCode`
  // makes fwRecordError return kOwn, and `message` says whether coreMsgArgs is called. The first
  // two rows share one answer, result 1 with state 01000, which becomes 0 or IMP_DURING_EXECUTE by
  // the warning switch alone.
  struct {
    const char* what;
    const char* answer;
    bool warnings;
    bool ownCode;
    StatusCode result;
    bool message;
  } cases[] = {
      {"success with info", "1 state=01000 message=\"note\"", false, false, 0, false},
      {"success with info as a warning", "1 state=01000 message=\"note\"", true, false, IMP_DURING_EXECUTE, true},
      {"no data", "100 state=02000", false, false, IMP_NO_DATA, false},
      {"invalid handle", "-2 state=HY000 message=\"note\"", false, false, IMP_CLI_EXECUTE, true},
      {"support module's code", "-1 state=HY000 message=\"note\"", false, true, kOwn, false},
  };
  std::string middle;
  // The whole script must exist before the connection is made, so the same table is walked twice,
  // and both loops must keep the same order.
  for (const auto& c : cases) middle += exec("UPDATE t SET a = 1", c.answer);
  connected("", middle);
  open();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    lib->context.withInfoAsWarning = c.warnings ? 1 : 0;
    // The invalid handle row also has state HY000 and expects fwRecordError to succeed, so the
    // failure is armed inside the loop. Armed before it, the failure would meet that earlier row.
    if (c.ownCode) standin::failCall("fwRecordError HY000", kOwn);
    const size_t calls = standin::calls().size();
    EXPECT_EQ(run("UPDATE t SET a = 1"), c.result);
    EXPECT_EQ(hostCalls(calls, "coreMsgArgs").size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(msgArgs(), std::vector<std::string>{"note"});
    }
    // With the support module's own code the record call is still made once, but no message
    // arguments follow. Success with info and no data record nothing.
    EXPECT_EQ(hostCalls(calls, "fwRecordError").size(), c.message || c.ownCode ? 1u : 0u);
    // The first row already needs 5 here, so success with info marks the diagnostic area although
    // it returns 0; a plain success leaves it at 0.
    EXPECT_EQ(ctx.diag.kind, 5);
  }
}

TEST_F(Exec, RowCountTrace) {
  // A count of -1 writes no line, while 0 does. 5000000000 is above the 32-bit maximum and must
  // appear as 2147483647; plain truncation would give 705032704. With `quiet` set the script still
  // answers cliRowCount, and just the line is dropped.
  struct {
    int64_t count;
    uint8_t quiet;
    const char* line;   // null: none
  } cases[] = {
      {3, 0, "IMPALA:  3 row(s) affected by INSERT/UPDATE/DELETE or other statement."},
      {0, 0, "IMPALA:  0 row(s) affected by INSERT/UPDATE/DELETE or other statement."},
      {-1, 0, nullptr},
      {3, 1, nullptr},
      {5000000000, 0, "IMPALA:  2147483647 row(s) affected by INSERT/UPDATE/DELETE or other statement."},
  };
  std::string middle;
  for (const auto& c : cases)
    middle += "cliExecDirect stmt=#3 text=\"INSERT INTO t VALUES (1)\" -> 0\n"
              "cliRowCount stmt=#3 -> 0 count=" + std::to_string(c.count) + "\n"
              "cliFreeStmt stmt=#3 option=0 number=7 -> 0\n";
  // This last execution has no cliRowCount line, to match the run made after the switch is turned
  // off.
  middle += exec("INSERT INTO t VALUES (1)");
  connected("", middle);
  open();
  standin::traceFlags()->rowCount = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    standin::traceFlags()->rowCountQuiet = c.quiet;
    const size_t before = standin::traces().size();
    EXPECT_EQ(run("INSERT INTO t VALUES (1)"), 0);
    const auto traces = standin::traces();
    // Connecting and earlier rows may have left traces too, so the comparison takes those added
    // since `before`.
    const std::vector<std::string> written(traces.begin() + static_cast<long>(before), traces.end());
    EXPECT_EQ(written, c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{});
  }
  standin::traceFlags()->rowCount = 0;
  EXPECT_EQ(run("INSERT INTO t VALUES (1)"), 0) << "switch off: no row count is asked for";
}

TEST_F(Exec, QuotedStatementRunsWithBlanks) {
  // A leading quote becomes a blank, and a closing quote does so only when there is a leading one.
  // So "SELECT 1" in quotes gets a blank at both ends, SELECT 3 with just a closing quote runs
  // unchanged, and a lone quote runs as a single blank.
  connected("", exec(" SELECT 1 ") + exec(" SELECT 2") + exec("SELECT 3\"") + exec(" "));
  open();
  EXPECT_EQ(run("\"SELECT 1\""), 0);
  EXPECT_EQ(ran, " SELECT 1 ") << "the caller sees its text changed";
  EXPECT_EQ(run("\"SELECT 2"), 0);
  EXPECT_EQ(run("SELECT 3\""), 0);
  EXPECT_EQ(run("\""), 0);
}

TEST_F(Exec, CursorPositionRunsOnTheMainStatement) {
  // A second connection gives the immediate statement (#4) and the main one (#5).
  use(library("DATASRC=d"));
  lib->context.secondConnection = 1;
  // The usual connect script is cut before its statement, because the second connection comes
  // first. Handles count up in order of allocation: environment #1, connections #2 and #3, then
  // statement #4 on #3 and statement #5 on #2.
  script(namestest::kConnect.substr(0, namestest::kConnect.find("cliAllocStmt")) +
         "cliAllocConnect env=#1 -> 0\n"
         "cliDriverConnect env=#1 conn=#3 text=\"DSN=d;\" size=1025 prompt=0 -> 0\n"
         "cliAllocStmt conn=#3 number=-1 -> 0\n"
         "cliAllocStmt conn=#2 number=-1 -> 0\n" +
         namestest::versions("2.12.0") +
         "cliExecDirect stmt=#5 text=\"DELETE FROM t WHERE CURRENT OF c\" -> 0\n"
         "cliFreeStmt stmt=#4 option=0 number=7 -> 0\n"
         "cliExecDirect stmt=#4 text=\"DELETE FROM t WHERE current of c\" -> 0\n"
         "cliFreeStmt stmt=#4 option=0 number=7 -> 0\n"
         "cliFreeStmt stmt=#5 option=1 number=0 -> 0\n"
         "cliFreeStmt stmt=#4 option=1 number=0 -> 0\n"
         "cliDisconnect conn=#3 -> 0\ncliDisconnect conn=#2 -> 0\ncliFreeEnv env=#1 -> 0\n");
  ASSERT_EQ(ipconnect(&lib->context), 0);
  // The choice depends on the exact upper-case words: CURRENT OF runs on #5, while current of runs
  // on #4 like an ordinary statement.
  EXPECT_EQ(run("DELETE FROM t WHERE CURRENT OF c"), 0);
  EXPECT_EQ(run("DELETE FROM t WHERE current of c"), 0);
}

TEST_F(Exec, PassThroughWithoutAnOpenTable) {
  standin::setEngineTrace(true);
  // There is no open() here, so the context has no FileRecord, and the table name is empty as
  // well. The failure must still be reported and both trace lines written.
  ctx.tableName = CountedText{};
  connected("", exec("DROP TABLE u", "-1 state=42S02 native=3 message=\"no table u\""));
  const size_t before = standin::traces().size();
  EXPECT_EQ(run("DROP TABLE u"), IMP_CLI_EXECUTE);
  const auto traces = standin::traces();
  EXPECT_EQ(std::vector<std::string>(traces.begin() + static_cast<long>(before), traces.end()),
            (std::vector<std::string>{"IMPALA:  Enter ipexec, statement 7, connection 0",
                                      "IMPALA:  Exit ipexec, rc = 0x8020180d"}));
}

TEST_F(Exec, WithoutAServerTheCallFailsCleanly) {
  use(library("SERVER=h DUMMY_CONNECT=YES"));
  // Cutting the script before cliDriverConnect leaves no statement to allocate, so later calls
  // carry a null handle. The disconnect part has no statement to drop either.
  script(namestest::kConnect.substr(0, namestest::kConnect.find("cliDriverConnect")) +
         "cliGetInfo -> -1\ncliGetInfo -> -1\ncliGetInfo -> -1\ncliGetInfo -> -1\n"
         "cliExecDirect stmt=null -> -2 state=HY000 message=\"invalid statement handle\"\n"
         "cliFreeStmt stmt=null option=0 number=7 -> -2\n"
         "cliDisconnect conn=#2 -> 0\ncliFreeEnv env=#1 -> 0\n");
  ASSERT_EQ(ipconnect(&lib->context), 0);
  EXPECT_EQ(run("CREATE TABLE t (a int)"), IMP_CLI_EXECUTE);
}

}  // namespace
