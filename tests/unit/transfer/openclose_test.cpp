// Open and close of tables through the script backend: what the options make
// of an open, the connection and statement attributes in their order, the
// failures of each step, and the stages of close with its worst-result rule.
#include <gmock/gmock.h>

#include "tests/unit/transfer/openfixture.h"

namespace opentest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// ---- open -----------------------------------------------------------------------

struct OpenCase {
  const char* name;
  // Update is recognised by either of two bits, kUpdate or 0x10000000; the table below and Noupd
  // run both.
  uint32_t mode;
  const char* lib;
  const char* ds;
  uint32_t flags;
  // 0 together with FR_AUTOGUESS means no size was asked for; without the flag it goes with
  // single-row fetches.
  int32_t rowsPerBlock;
  std::string calls;       // the interface's lines of the open
  const char* fetchTrace;  // the trace line of the fetch mode
};

class Opens : public Open, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(Opens, DecideFetchBulkLoadAndAccessMode) {
  const OpenCase& c = GetParam();
  options(c.lib, c.ds);
  // The script lists the driver calls in the order expected, so it has to be in place before the
  // open.
  play(c.calls);
  const size_t before = standin::traces().size();
  ASSERT_EQ(open(c.mode), 0);
  ASSERT_NE(ctx.file, nullptr);
  const FileRecord& f = *ctx.file;
  EXPECT_EQ(f.flags, c.flags);
  EXPECT_EQ(f.rowsPerBlock, c.rowsPerBlock);
  ASSERT_NE(input(), nullptr);
  // The open makes the statement's record and text but no driver handle; tests that need one call
  // allocate() afterwards.
  EXPECT_EQ(input()->hstmt, nullptr);
  EXPECT_NE(input()->sqlText.text, nullptr);
  EXPECT_EQ(f.bulkText.text != nullptr, (c.flags & FR_BULKLOAD) != 0);
  // An input open leaves the empty-value text unset; every other mode in the table gets mode 0 and
  // a blank text by default.
  if (c.mode == kInput) {
    EXPECT_EQ(f.nullText, nullptr);
  } else {
    EXPECT_EQ(f.nullMode, 0);
    EXPECT_STREQ(f.nullText, " ");
  }
  EXPECT_NE(ctx.requestFlags & 0x40000000u, 0u);
  EXPECT_THAT(tracesSince(before), Contains(std::string("IMPALA: Using ") + c.fetchTrace +
                                            " for file CARS on connection 3"));
  EXPECT_EQ(ipclose(&ctx), 0);
}

// READBUFF decides the fetch on input: absent it guesses, 0 fetches single rows, 100 fetches
// blocks of that size, and the data set's value beats the library's. Update is held to one row
// even with READBUFF=100. Output keeps the 100 but does not block fetch, and bulk load is dropped
// for input while output and the unknown mode keep it.
INSTANTIATE_TEST_SUITE_P(
    Options, Opens,
    ::testing::Values(
        OpenCase{"InputGuessesTheRows", kInput, "", "", FR_BLOCKFETCH | FR_AUTOGUESS, 0, kReadOnly, "EXTENDED FETCH"},
        OpenCase{"InputReadbuffZeroFetchesSingleRows", kInput, "READBUFF=0", "", 0, 0, kReadOnly, "FETCH"},
        OpenCase{"InputBlocksOf100", kInput, "READBUFF=100", "", FR_BLOCKFETCH, 100, kReadOnly, "EXTENDED FETCH"},
        OpenCase{"DataSetReadbuffWins", kInput, "READBUFF=0", "READBUFF=50", FR_BLOCKFETCH, 50, kReadOnly,
                 "EXTENDED FETCH"},
        OpenCase{"InputIgnoresBulkload", kInput, "BULKLOAD=YES BL_HOST=h", "", FR_BLOCKFETCH | FR_AUTOGUESS, 0,
                 kReadOnly, "EXTENDED FETCH"},
        OpenCase{"OutputBulkloadNeverBlockFetch", kOutput, "READBUFF=100 BULKLOAD=YES BL_HOST=h", "", FR_BULKLOAD,
                 100, "", "FETCH"},
        OpenCase{"DataSetBulkloadNoWins", kOutput, "BULKLOAD=YES BL_HOST=h", "BULKLOAD=NO", 0, 0, "", "FETCH"},
        OpenCase{"UpdateOneRowReadWrite", kUpdate, "READBUFF=100", "", 0, 1, kReadWrite, "FETCH"},
        OpenCase{"UpdateHighBit", 0x10000000, "", "", 0, 1, kReadWrite, "FETCH"},
        OpenCase{"NoModeSetsNoAccessMode", 0, "", "", 0, 0, "", "FETCH"},
        OpenCase{"UnknownModeGetsNothingModeSpecific", 0x4, "BULKLOAD=YES BL_HOST=h", "", FR_BULKLOAD, 0, "",
                 "FETCH"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Open, TracesEntryAndExit) {
  options("");
  play(kReadOnly);
  const size_t before = standin::traces().size();
  ASSERT_EQ(open(kInput), 0);
  // The list is exact, so it also fixes the order: the fetch mode is decided before the access
  // mode is set.
  EXPECT_EQ(tracesSince(before),
            (std::vector<std::string>{"IMPALA:  Enter ipopen, table is CARS, openmode is INPUT, statement 7, connection 3",
                                      "IMPALA: Using EXTENDED FETCH for file CARS on connection 3",
                                      "IMPALA:  Set connection's SQL_ACCESS_MODE to READ ONLY",
                                      "IMPALA:  Exit ipopen, rc = 0x00000000"}));
  EXPECT_EQ(ipclose(&ctx), 0);
  EXPECT_EQ(standin::traces().back(), "IMPALA:  Exit ipclose, rc = 0x00000000");
}

TEST_F(Open, WithoutTableNameTracesNoTable) {
  options("");
  play("");
  // Without a name the table part of the entry line goes, and so does the fetch-mode line, which
  // would name the file.
  ctx.tableName = CountedText{};
  const size_t before = standin::traces().size();
  ASSERT_EQ(open(kOutput), 0);
  EXPECT_EQ(tracesSince(before), (std::vector<std::string>{"IMPALA:  Enter ipopen, openmode is OUTPUT, statement 7, connection 3",
                                                          "IMPALA:  Exit ipopen, rc = 0x00000000"}));
  EXPECT_EQ(ipclose(&ctx), 0);
}

TEST_F(Open, WideSessionGetsUcs2OnTheDbmsSide) {
  standin::setSession(true, standin::kUtf8, true);
  options("");
  play("");
  ASSERT_EQ(open(kOutput), 0);
  // Settled at open without any driver call, as the empty script shows.
  EXPECT_EQ(ctx.dbmsEncoding, 25);
  EXPECT_EQ(ipclose(&ctx), 0);
}

struct EmptyValueCase {
  const char* name;
  const char* mode;   // generic data set row 6, or null
  const char* text;   // row 7, or null
  int32_t nullMode;
  const char* nullText;
};
class EmptyValues : public Open, public ::testing::WithParamInterface<EmptyValueCase> {};

// Row 6 gives 1 for yes and 2 for NO, and a word it does not know gives 0. Row 7 replaces the
// default blank, even when its text is empty: only an absent row leaves the blank.
TEST_P(EmptyValues, ComeFromTheHostsDataSetRows) {
  const EmptyValueCase& c = GetParam();
  options("");
  if (c.mode != nullptr) generic(dsGeneric, 6, c.mode);
  if (c.text != nullptr) generic(dsGeneric, 7, c.text);
  play("");
  ASSERT_EQ(open(kOutput), 0);
  EXPECT_EQ(ctx.file->nullMode, c.nullMode);
  EXPECT_STREQ(ctx.file->nullText, c.nullText);
  EXPECT_EQ(ipclose(&ctx), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, EmptyValues,
                         ::testing::Values(EmptyValueCase{"AlwaysNull", "yes", nullptr, 1, " "},
                                           EmptyValueCase{"NeverNull", "NO", "?", 2, "?"},
                                           EmptyValueCase{"OtherWordKeepsNullability", "MAYBE", "", 0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the principal check and failing allocations ---------------------------------

TEST_F(Open, UserWithHdfsPrincipalFailsBeforeAnyAllocation) {
  // The refused pair is split over two levels, USER on the library and the principal on the data
  // set. The next test puts both on the library and the open goes through.
  options("USER=u", "HDFS_PRINCIPAL=p");
  play("");
  const size_t allocations = standin::allocations().size();
  EXPECT_EQ(open(kInput), IMP_PRINCIPAL_WITH_USER);
  EXPECT_EQ(ctx.file, nullptr);
  EXPECT_EQ(standin::allocations().size(), allocations);
  // The host's close after the failed open: an error, and nothing touched.
  EXPECT_EQ(ipclose(&ctx), IMP_GCB_ACCESS);
  EXPECT_EQ(messageArgs(), std::vector<std::string>{"IMPALA"});
}

TEST_F(Open, HdfsPrincipalOnTheLibraryAloneDoesNotStopTheOpen) {
  options("USER=u HDFS_PRINCIPAL=p");
  play(kReadOnly);
  EXPECT_EQ(open(kInput), 0);
  EXPECT_EQ(ipclose(&ctx), 0);
}

struct AllocationCase {
  const char* name;
  uint32_t mode;
  const char* lib;
  int failAt;             // the nth allocation of the open
  // Whether the failed open left its record in ctx.file. That alone decides the close: with a
  // record it frees the partial work and returns 0, without one it returns IMP_GCB_ACCESS.
  bool fileLinked;
  const char* exitTrace;
};
class FailedAllocation : public Open, public ::testing::WithParamInterface<AllocationCase> {};

TEST_P(FailedAllocation, FailsTheOpenAndCloseReleasesWhatWasMade) {
  const AllocationCase& c = GetParam();
  options(c.lib);
  // Empty even for input: each of these failures comes before the access mode would be set.
  play("");
  standin::failAllocation(c.failAt);
  const size_t before = standin::traces().size();
  EXPECT_EQ(open(c.mode), X_ENOMEM);
  EXPECT_EQ(ctx.file != nullptr, c.fileLinked);
  EXPECT_EQ(tracesSince(before).back(), std::string("IMPALA:  Exit ipopen, rc = ") + c.exitTrace);
  EXPECT_EQ(ipclose(&ctx), c.fileLinked ? 0 : IMP_GCB_ACCESS);
  EXPECT_EQ(ctx.file, nullptr);
}

// The number depends on the options: the third allocation is the bulk-load text in one case and
// the input statement in another, so a new allocation in the open shifts the later numbers.
INSTANTIATE_TEST_SUITE_P(
    Steps, FailedAllocation,
    // The open allocates the FileRecord, its text, the bulk-load text when it
    // has one, the input statement and the statement's text, in that order.
    // A record the pool refuses is traced by name, a text the support module
    // cannot make by its status.
    ::testing::Values(AllocationCase{"FileRecord", kInput, "", 1, false, "X_ENOMEM"},
                      AllocationCase{"TableText", kInput, "", 2, true, "0x80000803"},
                      AllocationCase{"BulkLoadText", kOutput, "BULKLOAD=YES BL_HOST=h", 3, true, "0x80000803"},
                      AllocationCase{"InputStatement", kInput, "", 3, true, "X_ENOMEM"},
                      AllocationCase{"StatementText", kInput, "", 4, true, "0x80000803"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- connection attributes --------------------------------------------------------

struct AccessCase {
  const char* name;
  uint32_t mode;
  const char* sharing;    // generic libname row 2, or null
  std::string calls;
  StatusCode rc;
  std::vector<std::string> traces;   // after the fetch trace, before the exit
};
class AccessMode : public Open, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(AccessMode, FollowsTheOpenMode) {
  const AccessCase& c = GetParam();
  options("");
  if (c.sharing != nullptr) generic(libGeneric, 2, c.sharing);
  play(c.calls);
  const size_t before = standin::traces().size();
  EXPECT_EQ(open(c.mode), c.rc);
  std::vector<std::string> traces = tracesSince(before);
  ASSERT_GE(traces.size(), 3u);
  // Cuts off the entry line, the fetch-mode line and the exit line, which leaves an empty list
  // when the access mode was not touched. The size check above keeps the two iterators in order.
  EXPECT_EQ(std::vector<std::string>(traces.begin() + 2, traces.end() - 1), c.traces);
  if (c.rc == IMP_CLI_COMMAND) {
    EXPECT_EQ(messageArgs(), std::vector<std::string>{"server is read only"});
    EXPECT_EQ(ctx.diag.kind, 5);
    EXPECT_STREQ(ctx.diag.sqlState, "HY000");
  }
  // A refused access mode leaves the FileRecord in place, so the close still succeeds.
  EXPECT_EQ(ipclose(&ctx), 0);
}

const std::string kReadOnlyServer = " state=HY000 message=\"server is read only\"\n";

// Answers 0 and 1 count as set. -999 is traced as not set but lets the open go on, and -1 fails an
// update while for an input it is only traced. A shared or global connection is left alone on
// input, but an update sets the mode even on a shared one.
INSTANTIATE_TEST_SUITE_P(
    Answers, AccessMode,
    ::testing::Values(
        AccessCase{"UpdateReadWrite", kUpdate, nullptr, kReadWrite, 0,
                   {"IMPALA:  Set connection's SQL_ACCESS_MODE to READ/WRITE"}},
        AccessCase{"UpdateWithInformationIsSuccess", kUpdate, nullptr,
                   "cliSetConnectAttr attribute=101 value=0 -> 1\n", 0,
                   {"IMPALA:  Set connection's SQL_ACCESS_MODE to READ/WRITE"}},
        AccessCase{"UpdateNotTakenCountsAsSuccess", kUpdate, nullptr,
                   "cliSetConnectAttr attribute=101 value=0 -> -999 message=\"not capable\"\n", 0,
                   {"IMPALA:  Could not set connection's SQL_ACCESS_MODE to READ/WRITE", "IMPALA:  not capable"}},
        AccessCase{"UpdateRefusedFailsTheOpen", kUpdate, nullptr,
                   "cliSetConnectAttr attribute=101 value=0 -> -1" + kReadOnlyServer, IMP_CLI_COMMAND,
                   {"IMPALA:  Could not set connection's SQL_ACCESS_MODE to READ/WRITE",
                    "IMPALA:  server is read only"}},
        AccessCase{"UpdateIgnoresSharing", kUpdate, "SHARED", kReadWrite, 0,
                   {"IMPALA:  Set connection's SQL_ACCESS_MODE to READ/WRITE"}},
        AccessCase{"InputRefusedIsOnlyTraced", kInput, nullptr,
                   "cliSetConnectAttr attribute=101 value=1 -> -1" + kReadOnlyServer, 0,
                   {"IMPALA:  Could not set connection's SQL_ACCESS_MODE to READ ONLY",
                    "IMPALA:  server is read only"}},
        AccessCase{"InputOnSharedConnection", kInput, "shared", "", 0, {}},
        AccessCase{"InputOnGlobalConnection", kInput, "GLOBAL", "", 0, {}},
        AccessCase{"InputOnOtherSharing", kInput, "UNIQUE", kReadOnly, 0,
                   {"IMPALA:  Set connection's SQL_ACCESS_MODE to READ ONLY"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ReprepareCase {
  const char* name;
  uint32_t mode;
  const char* sharing;
  uint32_t prepareState;    // before the open
  uint32_t after;
};
class Reprepare : public Open, public ::testing::WithParamInterface<ReprepareCase> {};

// kPrepareAgain is added only to a connection already prepared. An update adds it even when the
// connection is shared, an open without a mode adds it but not on a global connection, and an
// output open does not add it.
TEST_P(Reprepare, MarksAPreparedConnection) {
  const ReprepareCase& c = GetParam();
  options("");
  if (c.sharing != nullptr) generic(libGeneric, 2, c.sharing);
  play(c.mode == kUpdate ? kReadWrite : "");
  record.prepareState = c.prepareState;
  ASSERT_EQ(open(c.mode), 0);
  EXPECT_EQ(record.prepareState, c.after);
  EXPECT_EQ(ipclose(&ctx), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, Reprepare,
                         ::testing::Values(ReprepareCase{"Update", kUpdate, "SHARED", kPrepared, kPrepared | kPrepareAgain},
                                           ReprepareCase{"UpdateNotPrepared", kUpdate, nullptr, 0, 0},
                                           ReprepareCase{"NoMode", 0, nullptr, kPrepared, kPrepared | kPrepareAgain},
                                           ReprepareCase{"NoModeShared", 0, "GLOBAL", kPrepared, kPrepared},
                                           ReprepareCase{"Output", kOutput, nullptr, kPrepared, kPrepared}),
                         [](const auto& info) { return std::string(info.param.name); });

struct DriverTraceCase {
  const char* name;
  const char* lib;
  std::string calls;
};
class DriverTrace : public Open, public ::testing::WithParamInterface<DriverTraceCase> {};

// The order is the trace file, then the switch, then the access mode, so the driver has the file
// name before tracing starts.
TEST_P(DriverTrace, IsSetBeforeTheAccessMode) {
  const DriverTraceCase& c = GetParam();
  options(c.lib);
  play(c.calls);
  EXPECT_EQ(open(kInput), 0);
  EXPECT_EQ(ipclose(&ctx), 0);
}

// The length is that of the path, 12 characters without a terminator.
const std::string kTraceFile = "cliSetConnectAttr conn=#2 attribute=105 value=\"/tmp/drv.log\" length=12 -> 0\n";
const std::string kTraceOn = "cliSetConnectAttr conn=#2 attribute=104 value=1 length=-6 -> 0\n";
const std::string kTraceOff = "cliSetConnectAttr conn=#2 attribute=104 value=0 length=-6 -> 0\n";

// A file name alone turns tracing on, but TRACE=NO still wins and the file is set all the same.
// Failed trace calls do not stop the open, and DUMMY_CONNECT=YES suppresses every attribute, the
// access mode included.
INSTANTIATE_TEST_SUITE_P(
    Options, DriverTrace,
    ::testing::Values(DriverTraceCase{"TraceYes", "TRACE=YES", kTraceOn + kReadOnly},
                      DriverTraceCase{"TraceNo", "TRACE=NO", kTraceOff + kReadOnly},
                      DriverTraceCase{"FileTurnsTraceOn", "TRACEFILE=/tmp/drv.log", kTraceFile + kTraceOn + kReadOnly},
                      DriverTraceCase{"TraceNoWithFile", "TRACE=NO TRACEFILE=/tmp/drv.log",
                                      kTraceFile + kTraceOff + kReadOnly},
                      DriverTraceCase{"FailuresAreIgnored", "TRACE=YES TRACEFILE=/tmp/drv.log",
                                      "cliSetConnectAttr attribute=105 -> -1\ncliSetConnectAttr attribute=104 "
                                      "value=1 -> -1\n" + kReadOnly},
                      DriverTraceCase{"DummyConnectSetsNothing", "DUMMY_CONNECT=YES TRACE=YES", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- statement attributes ----------------------------------------------------------

struct StatementCase {
  const char* name;
  uint32_t mode;
  const char* lib;
  const char* ds;
  std::string calls;   // of setstop
  StatusCode rc;
};
class StatementAttributes : public Open, public ::testing::WithParamInterface<StatementCase> {};

TEST_P(StatementAttributes, AreSetInOrder) {
  const StatementCase& c = GetParam();
  options(c.lib, c.ds);
  const std::string access = c.mode == kInput ? kReadOnly : c.mode == kUpdate ? kReadWrite : "";
  // The whole life of the statement: the open's access line, the handle, the attributes under test
  // and the drop at close. The drop stays expected when setstop fails, so the close must still
  // release the handle.
  play(access + kAllocate + c.calls + kDrop);
  ASSERT_EQ(open(c.mode), 0);
  allocate(input());
  EXPECT_EQ(setstop(&ctx), c.rc);
  if (c.rc == IMP_CURSOR_TYPE) {
    EXPECT_EQ(messageArgs(), std::vector<std::string>{"cursor type changed"});
    EXPECT_STREQ(ctx.diag.sqlState, "01S02");
    EXPECT_EQ(standin::traces().back(), "IMPALA:  Could not set statement's CURSOR TYPE");
  }
  EXPECT_EQ(ipclose(&ctx), 0);
}

const std::string kConcurrency = "cliSetStmtAttr stmt=#4 attribute=7 value=1 length=-6 -> 0\n";
const std::string kRowset100 = "cliSetStmtAttr stmt=#4 attribute=27 value=100 length=-6 -> 0\n";
// One setting makes two lines, #4 first and then #3, both with the same answer. timeout(5) thus
// expects value 5 twice.
std::string timeout(int seconds, const char* answer = "0") {
  const std::string n = std::to_string(seconds);
  return "cliSetStmtAttr stmt=#4 attribute=0 value=" + n + " length=-6 -> " + answer +
         "\ncliSetStmtAttr stmt=#3 attribute=0 value=" + n + " length=-6 -> " + answer + "\n";
}

// An input sets concurrency first, then the cursor type, the rowset and last the timeout. The
// others may fail without stopping setstop, but a cursor type that the driver changes ends it even
// though the answer is 1: the rowset and timeout asked for in that case are not sent. Update sets
// one attribute of its own and no rowset, and output sets none.
INSTANTIATE_TEST_SUITE_P(
    Options, StatementAttributes,
    ::testing::Values(
        StatementCase{"InputDefaults", kInput, "", "", kConcurrency, 0},
        StatementCase{"RowsetAndTimeoutOnBothStatements", kInput, "READBUFF=100 QUERY_TIMEOUT=30", "",
                      kConcurrency + kRowset100 + timeout(30), 0},
        StatementCase{"DataSetTimeoutWins", kInput, "QUERY_TIMEOUT=30", "QUERY_TIMEOUT=5",
                      kConcurrency + timeout(5), 0},
        StatementCase{"FailuresAreOnlyTraced", kInput, "READBUFF=100 QUERY_TIMEOUT=30", "",
                      "cliSetStmtAttr attribute=7 -> -1\ncliSetStmtAttr attribute=27 -> -1\n" + timeout(30, "-1"), 0},
        StatementCase{"UpdateSimulatesUniqueCursor", kUpdate, "READBUFF=100", "",
                      "cliSetStmtAttr stmt=#4 attribute=10 value=1 length=-6 -> -1\n", 0},
        StatementCase{"OutputSetsNoRowset", kOutput, "READBUFF=100", "", "", 0},
        StatementCase{"ForwardOnly", kInput, "CURSOR_TYPE=FORWARD_ONLY", "",
                      kConcurrency + "cliSetStmtAttr stmt=#4 attribute=6 value=0 length=-6 -> 0\n", 0},
        StatementCase{"DataSetCursorTypeWins", kInput, "CURSOR_TYPE=FORWARD_ONLY", "CURSOR_TYPE=STATIC",
                      kConcurrency + "cliSetStmtAttr stmt=#4 attribute=6 value=3 length=-6 -> 0\n", 0},
        StatementCase{"CursorTypeChangedFailsAndSetsNothingMore", kInput,
                      "CURSOR_TYPE=STATIC READBUFF=100 QUERY_TIMEOUT=30", "",
                      kConcurrency +
                          "cliSetStmtAttr attribute=6 value=3 -> 1 state=01S02 message=\"cursor type changed\"\n",
                      IMP_CURSOR_TYPE}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Open, CursorTypeFailureTakesTheSupportModulesCode) {
  options("CURSOR_TYPE=STATIC");
  play(kReadOnly + kAllocate + kConcurrency + "cliSetStmtAttr attribute=6 -> -1 state=HYC00\n" + kDrop);
  ASSERT_EQ(open(kInput), 0);
  allocate(input());
  // The forced code is returned unchanged, so setstop passes on what the support module makes of
  // the error instead of always giving IMP_CURSOR_TYPE.
  standin::failCall("fwRecordError HYC00", static_cast<StatusCode>(0x80FF0099));
  EXPECT_EQ(setstop(&ctx), static_cast<StatusCode>(0x80FF0099));
  EXPECT_EQ(ipclose(&ctx), 0);
}

TEST_F(Open, SetstopWithoutOpenIsAnError) {
  options("");
  play("");
  // Nothing was opened, and the empty script shows that setstop gives up before any driver call.
  EXPECT_EQ(setstop(&ctx), IMP_GCB_ACCESS);
}

TEST(Noupd, RefusesUpdateOpens) {
  for (auto [mode, rc] : std::vector<std::pair<uint32_t, StatusCode>>{
           {0, 0}, {kInput, 0}, {kOutput, 0}, {kUpdate, IMP_NO_UPDATE}, {0x10000000, IMP_NO_UPDATE}}) {
    // A bare context is enough, because the check needs openMode and no open.
    StatementContext ctx{};
    ctx.openMode = mode;
    EXPECT_EQ(ipnoupd(&ctx), rc) << mode;
  }
}

// ---- close --------------------------------------------------------------------------

TEST_F(Open, CloseDropsTheStatementAndFreesEveryBlock) {
  options("");
  play(kReadOnly + kAllocate + kDrop);
  ASSERT_EQ(open(kInput), 0);
  StatementRecord* s = input();
  allocate(s);
  // Sets by hand each block the close must release besides the handle: two sets of bindings and
  // two buffers. Each buffer's size is stored beside it and is the size the block was made with;
  // the two have to agree.
  s->bindings = binding(3);
  s->keyBindings = binding(1);
  s->rowBufferSize = 300;
  s->rowBuffer = static_cast<uint8_t*>(block(s->rowBufferSize));
  s->keyBufferSize = 16;
  s->keyBuffer = static_cast<uint8_t*>(block(s->keyBufferSize));
  EXPECT_EQ(ipclose(&ctx), 0);
  EXPECT_EQ(ctx.file, nullptr);
}

TEST_F(Open, FlushWithNothingBufferedClearsTheFlag) {
  options("");
  play("");
  ASSERT_EQ(open(kOutput), 0);
  // The flag alone sends the close into the flush, but no insert statement exists, so nothing is
  // sent and no failure is reported.
  ctx.file->flags |= FR_ARRAYINSERT;
  const size_t before = standin::calls().size();
  EXPECT_EQ(ipclose(&ctx), 0);
  EXPECT_THAT(hostCalls(before, {"fwReportClose"}), IsEmpty());
}

// The interface lines a flush of one buffered row out of two makes.
const std::string kFailingFlush =
    "cliSetStmtAttr stmt=#4 attribute=22 value=1 -> 0\n"
    "cliExecute stmt=#4 -> -1 state=HY000 message=\"disk full\"\n"
    "cliSetStmtAttr stmt=#4 attribute=22 value=2 -> 0\n";

TEST_F(Open, InterruptWithoutListenerCancelsNothing) {
  options("");
  play(kReadOnly + kAllocate + kDrop);
  ASSERT_EQ(open(kInput), 0);
  allocate(input());
  ctx.interruptWord |= kInterrupted;
  // The name is registered, so only the absent listener explains that no lookup, post or wait
  // follows and that the script needs no cancel line.
  standin::setNamedItem(2, "IMP_HSTMT", true);
  const size_t before = standin::calls().size();
  EXPECT_EQ(ipclose(&ctx), 0);
  EXPECT_THAT(hostCalls(before, {"svcFindNamed", "zqt", "wtg"}), IsEmpty());
}

TEST_F(Interrupted, CancelThenWaitForTheListener) {
  options("");
  play(kReadOnly + kAllocate + "cliCancel stmt=#4 -> 0\n" + kDrop);
  ASSERT_EQ(open(kInput), 0);
  allocate(input());
  ctx.interruptWord |= kInterrupted;
  standin::setNamedItem(2, "IMP_HSTMT", true);
  const size_t before = standin::calls().size();
  EXPECT_EQ(ipclose(&ctx), 0);
  // The order matters: the name is looked up, both events are posted, and only then does the close
  // wait. A wait placed before the posts could block.
  EXPECT_EQ(hostCalls(before, {"svcFindNamed", "zqt", "wtg"}),
            (std::vector<std::string>{"svcFindNamed 2 IMP_HSTMT", "zqtEventPost #6", "zqtEventPost #1",
                                      "wtgwait [#1 #2] woke #1"}));
  // The listener's cancel word is back to zero, so it does not carry over to a later statement.
  EXPECT_EQ(ecb->privateBlock->listener->cancel.load(), 0u);
}

TEST_F(Interrupted, UnregisteredStatementIsCancelledWithoutWaiting) {
  options("");
  // The name was not registered, so the lookup finds nothing and there is no listener answer to
  // wait for. The cancel itself still goes to the driver, and its answer 1 counts as success.
  play(kReadOnly + kAllocate + "cliCancel stmt=#4 -> 1\n" + kDrop);
  ASSERT_EQ(open(kInput), 0);
  allocate(input());
  ctx.interruptWord |= kInterrupted;
  const size_t before = standin::calls().size();
  EXPECT_EQ(ipclose(&ctx), 0);
  EXPECT_EQ(hostCalls(before, {"svcFindNamed", "zqt", "wtg"}), std::vector<std::string>{"svcFindNamed 2 IMP_HSTMT"});
}

TEST_F(Interrupted, FailedCancelIsAnErrorAfterTheRelease) {
  options("");
  play(kReadOnly + kAllocate + "cliCancel stmt=#4 -> -1 state=HY008 message=\"cannot cancel\"\n" + kDrop);
  ASSERT_EQ(open(kInput), 0);
  allocate(input());
  ctx.interruptWord |= kInterrupted;
  standin::setNamedItem(2, "IMP_HSTMT", true);
  const size_t before = standin::calls().size();
  // The error surfaces only at the end: the wait, the reset of the cancel word and the drop in the
  // script all happen before it is returned.
  EXPECT_EQ(ipclose(&ctx), IMP_CLI_COMMAND);
  EXPECT_EQ(messageArgs(), std::vector<std::string>{"cannot cancel"});
  EXPECT_THAT(hostCalls(before, {"wtg"}), ElementsAre("wtgwait [#1 #2] woke #1"));
  EXPECT_EQ(ecb->privateBlock->listener->cancel.load(), 0u);
}

TEST_F(Interrupted, NeverPreparedStatementHasNothingToCancel) {
  options("");
  // No allocate() here, so the statement has no handle, and neither a cancel nor a drop line is
  // expected despite the interrupt.
  play(kReadOnly);
  ASSERT_EQ(open(kInput), 0);
  ctx.interruptWord |= kInterrupted;
  EXPECT_EQ(ipclose(&ctx), 0);
}

TEST_F(Interrupted, OutputCancelsTheInsertStatement) {
  options("");
  play(kAllocate + "cliCancel stmt=#4 -> 0\n" + kDrop);
  ASSERT_EQ(open(kOutput), 0);
  // No row of the two is buffered and FR_ARRAYINSERT is not set, so the close goes straight to the
  // cancel without flush lines.
  allocate(insertStatement(2, 0));
  ctx.interruptWord |= kInterrupted;
  EXPECT_EQ(ipclose(&ctx), 0);
}

// A failed flush stays the close's result through the stages after it, which
// still run: the cancel and wait, the drop of every statement, the frees.
TEST_F(Interrupted, FlushFailureOutlastsSuccessfulStages) {
  options("");
  play(kAllocate + kFailingFlush + "cliCancel stmt=#4 -> 0\n" + kDrop);
  ASSERT_EQ(open(kOutput), 0);
  // One row is buffered in room for two. The flush therefore sets the row count to 1, executes,
  // and puts it back to 2 even though the execute failed.
  allocate(insertStatement(2, 1));
  ctx.file->flags |= FR_ARRAYINSERT;
  ctx.interruptWord |= kInterrupted;
  standin::setNamedItem(2, "IMP_HSTMT", true);
  const size_t before = standin::calls().size();
  const size_t traced = standin::traces().size();
  const StatusCode rc = ipclose(&ctx);
  // The exact code is left open, but the report to the host, the exit trace and the return value
  // must all carry the same one.
  EXPECT_LT(rc, 0);
  EXPECT_EQ(hostCalls(before, {"fwReportClose", "wtg"}),
            (std::vector<std::string>{"fwReportClose " + hex(rc), "wtgwait [#1 #2] woke #1"}));
  EXPECT_THAT(tracesSince(traced), Contains("IMPALA:  Exit ipclose, rc = " + hex(rc)));
  EXPECT_EQ(standin::traces().back(), "IMPALA:  Exit ipclose, rc = " + hex(rc));
}

TEST_F(Interrupted, LaterErrorDoesNotReplaceTheFlushFailure) {
  options("");
  play(kAllocate + kFailingFlush + "cliCancel stmt=#4 -> -1 message=\"cannot cancel\"\n" + kDrop);
  ASSERT_EQ(open(kOutput), 0);
  allocate(insertStatement(2, 1));
  ctx.file->flags |= FR_ARRAYINSERT;
  ctx.interruptWord |= kInterrupted;
  const size_t before = standin::calls().size();
  const StatusCode rc = ipclose(&ctx);
  EXPECT_LT(rc, 0);
  // The failed cancel on its own would have returned IMP_CLI_COMMAND; the first failure is kept
  // and is also what the host is told.
  EXPECT_NE(rc, IMP_CLI_COMMAND);
  EXPECT_EQ(hostCalls(before, {"fwReportClose"}), std::vector<std::string>{"fwReportClose " + hex(rc)});
}

// A failed bulk-load finish is reported and skips the cancel; every statement
// is still dropped and the load's failure is the result.
TEST_F(Interrupted, BulkLoadFailureSkipsTheCancel) {
  options("BULKLOAD=YES BL_HOST=h");
  play(kAllocate + kDrop);
  ASSERT_EQ(open(kOutput), 0);
  allocate(insertStatement(2, 0));
  // The flag makes the close try to finish a load, although the test has loaded nothing.
  ctx.file->flags |= FR_BULKFILE;
  ctx.interruptWord |= kInterrupted;
  standin::setNamedItem(2, "IMP_HSTMT", true);
  const size_t before = standin::calls().size();
  const size_t traced = standin::traces().size();
  const StatusCode rc = ipclose(&ctx);
  EXPECT_LT(rc, 0);
  // The missing lookup, post and wait show the skipped cancel, although the interrupt is set and
  // the name is registered.
  EXPECT_EQ(hostCalls(before, {"fwReportClose", "svcFindNamed", "zqt", "wtg"}),
            std::vector<std::string>{"fwReportClose " + hex(rc)});
  // This path's exit line has one blank after the colon where the other exit lines have two, and
  // the compare is exact.
  EXPECT_THAT(tracesSince(traced), Contains("IMPALA: Exit ipclose, rc = " + hex(rc)));
}

TEST_F(Open, CloseWithoutContextPiecesIsAnError) {
  options("");
  play("");
  EXPECT_EQ(ipclose(nullptr), IMP_GCB_ACCESS);
  EXPECT_EQ(ipopen(nullptr), IMP_GCB_ACCESS);
  // ipopen returns before its entry line, which is built from the context.
  EXPECT_THAT(standin::traces(), Not(Contains(testing::HasSubstr("Enter ipopen"))));
}

}  // namespace
}  // namespace opentest
