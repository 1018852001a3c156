// ipconnect and ipdisconnect through the `script` backend: the exact calls of
// a connect and a disconnect, every driver failure with its clean-up, the
// dummy connect, a second connection, a shared environment, the server
// versions, and which libraries may share a connection (the prompt path is
// tested with the prompt, in tests/unit/info).
#include <map>

#include "frame/cli.h"
#include "frame/statuscodes.h"
#include "frame/statusnames.h"
#include "sql/funcmap.h"
#include "unit/connect/library.h"

namespace {
using conntest::text;

// Handles carry numbers in the order the scripts allocate them: the environment is #1, the first
// connection #2, and the first statement on it #3. A call added to a connect shifts each later
// number, so scripts that name handles must then be renumbered.
const std::string kEnv = "cliAllocEnv -> 0\n";
const std::string kOpen =
    "cliAllocConnect env=#1 -> 0\n"
    "cliSetConnectAttr conn=#2 attribute=110 value=2 length=-6 -> 0\n";
// The text has to match the string the engine builds, so the order of the attributes counts as
// well as their values. It names #1 and #2 and therefore fits the first connection.
std::string driverConnect(const std::string& text) {
  return "cliDriverConnect env=#1 conn=#2 text=\"" + text + "\" size=1024 prompt=0 -> 0\n";
}
const std::string kStatement = "cliAllocStmt conn=#2 number=-1 -> 0\n";
// Four driver requests, in this order, fill the record: 18 the server version, 6 the driver name,
// 7 the driver version and 29 the identifier quote. In the scripts they come after any USE, as the
// last calls of a connect.
std::string versions(const std::string& dbms = "2.12.0", const std::string& driver = "02.06.0011") {
  return "cliGetInfo type=18 size=128 -> 0 info=\"" + dbms + "\"\n" +
         "cliGetInfo type=6 size=128 -> 0 info=\"libimpala.so\"\n" +
         "cliGetInfo type=7 size=128 -> 0 info=\"" + driver + "\"\n" +
         "cliGetInfo type=29 size=5 -> 0 info=\"`\"\n";
}
const std::string kNoVersions =
    "cliGetInfo type=18 size=128 -> -1\ncliGetInfo type=6 size=128 -> -1\n"
    "cliGetInfo type=7 size=128 -> -1\ncliGetInfo type=29 size=5 -> -1\n";
// The statement goes first, then its connection, then the environment. Since #3 is the one
// statement still open, this fits a single connection. The temporary statement #4 of a USE has
// been freed by then.
const std::string kDisconnect =
    "cliFreeStmt stmt=#3 option=1 number=0 -> 0\ncliDisconnect conn=#2 -> 0\ncliFreeEnv env=#1 -> 0\n";
// What a library with SERVER=h and no other option yields. PORT=21050 appears although no test
// using it gives a PORT option, and the closing semicolon lets a test append further attributes
// directly.
const std::string kCloudera = "DRIVER=Cloudera ODBC Driver for Impala;HOST=h;PORT=21050;";

class Connect : public conntest::Engine {
 protected:
  // A failing ASSERT here leaves the helper but not the test that called it, so the test goes on
  // to its own checks. The null check comes before the lines that rely on a record being there.
  void connected(conntest::Library& lib) {
    ASSERT_NE(lib.record(), nullptr);
    EXPECT_EQ(ecb->connectionTable[lib.context.connectionNumber][0], lib.record());
    EXPECT_NE(lib.context.stateFlags & kConnected, 0u);
    ASSERT_NE(lib.context.functionMap, nullptr);
  }
  // The end state is the same after a disconnect and after a connect that failed half way: no
  // record and no function map hang on the library. That is why both kinds of test call it.
  void released(conntest::Library& lib) {
    EXPECT_EQ(lib.record(), nullptr);
    EXPECT_EQ(lib.context.functionMap, nullptr);
  }
};

// The USE runs on a statement of its own, #4, which is freed at once, while #3 stays open until
// the disconnect.
TEST_F(Connect, ConnectAndDisconnectCallSequence) {
  standin::setSecret("s3cr3t");
  standin::setEngineTrace(true);
  standin::traceFlags()->detail = 1;
  auto& lib = library("SERVER=h SCHEMA=s USER=u PWD=s3cr3t");
  block()->maxBytesPerChar = 1;
  script(kEnv + kOpen + driverConnect(kCloudera + "DATABASE=s;UID=u;PWD=s3cr3t;") + kStatement +
         "cliAllocStmt conn=#2 number=0 -> 0\n"
         "cliExecDirect stmt=#4 text=\"USE `s`\" -> 0\n"
         "cliFreeStmt stmt=#4 option=1 number=0 -> 0\n" +
         versions() + kDisconnect);
  // Taken after the library and the script are set up, so that hostCalls below sees what the
  // connect itself asked of the host.
  const size_t before = standin::calls().size();
  ASSERT_EQ(ipconnect(&lib.context), 0);
  connected(lib);
  const ConnectionRecord& r = *lib.record();
  // Without a second connection both statement fields hold the same handle, and so do both
  // connection fields. The disconnect must then free the statement once and disconnect once, as
  // kDisconnect has it.
  EXPECT_EQ(r.immStmt, r.mainStmt);
  EXPECT_EQ(r.secondConnection, r.connection);
  // The first two parts of the text become one decimal number: "2.12.0" gives 2.12 and
  // "02.06.0011" gives 2.06. The full text is kept beside it.
  EXPECT_DOUBLE_EQ(r.serverVersion, 2.12);
  EXPECT_DOUBLE_EQ(r.driverVersion, 2.06);
  EXPECT_EQ(text(r.serverVersionText), "2.12.0");
  EXPECT_EQ(text(r.driverName), "libimpala.so");
  EXPECT_EQ(std::string(r.identifierQuote), "`");
  EXPECT_EQ(r.dbMaxBytes, 1);
  EXPECT_EQ(r.clientMaxBytes, 0);
  // With no SQL_FUNCTIONS option the map holds the built-in functions and nothing else.
  EXPECT_EQ(lib.context.functionMap->rowCount, kBuiltinFunctionCount);
  // The block of the session keeps the environment handle, not the record, which is how a later
  // connect finds it. Handle #1 of the script backend is this address.
  EXPECT_EQ(block()->odbcEnvironment, reinterpret_cast<void*>(0x5a0000 + 16));
  EXPECT_EQ(hostCalls(before, "coreConnHook"), std::vector<std::string>{"coreConnHook"});
  const auto traces = standin::traces();
  // The trace names the user but masks the password. The mask has seven characters where the
  // password has six, so it does not give the length away here.
  EXPECT_NE(std::find(traces.begin(), traces.end(), "IMPALA: USER=u, PASS=XXXXXXX"), traces.end());
  EXPECT_NE(std::find(traces.begin(), traces.end(), "IMPALA: Successful connection made, connection id 0"),
            traces.end());

  // The test sets the count of open connections itself. With 1 this library is the last one, and
  // ipdisconnect also frees the environment and clears the pointer in the block.
  ecb->openConnections = 1;
  ASSERT_EQ(ipdisconnect(&lib.context), 0);
  released(lib);
  EXPECT_EQ(block()->odbcEnvironment, nullptr);
  EXPECT_EQ(ecb->connectionTable[0][0], nullptr);
}

// Every copy of the password the engine makes (the string it builds, the
// record's copies, the string the driver completes) is wiped before its
// block goes back: the host sees no password in a freed block.
TEST_F(Connect, PasswordLeftInNoFreedBlock) {
  standin::setSecret("s3cr3t");
  auto& lib = library("SERVER=h USER=u PWD=s3cr3t");
  const std::string handed = kCloudera + "UID=u;PWD=s3cr3t;";
  std::string connect = driverConnect(handed);
  // The reply is inserted before the final newline of the script line. It makes the driver hand
  // back a completed string that again holds the password, which adds the driver's output to the
  // copies to be wiped.
  connect.insert(connect.size() - 1, " out=\"" + handed + "AuthMech=3;\"");
  script(kEnv + kOpen + connect + kStatement + versions() + kDisconnect);
  ASSERT_EQ(ipconnect(&lib.context), 0);
  EXPECT_EQ(text(lib.record()->password), "s3cr3t");
  ecb->openConnections = 1;
  EXPECT_EQ(ipdisconnect(&lib.context), 0);
  // The host collects what it objects to during the run, so this check comes after the disconnect,
  // when the record's copies have gone back as well.
  EXPECT_EQ(standin::problems(), std::vector<std::string>{});
}

// One connect that fails at a known step. The script lists the calls up to the failure and then
// the clean-up calls that must follow it.
struct Failure {
  const char* name;
  std::string options;
  std::string script;
  StatusCode code;
  const char* message;  // the driver's text handed as message argument, or null
};

// Except for the last, the rows walk through the connect step by step, and each clean-up undoes
// just what was done. Before the driver connect succeeds there is no cliDisconnect; from then on
// there is one. A login timeout answered with 1, success with information, still fails the
// connect. A driver connect returning 100 counts as cancelled and hands over no driver text, while
// -1 does. OptionsRefused has an empty script because the options are turned down before the first
// driver call.
const Failure kFailures[] = {
    {"EnvironmentNotAllocated", "SERVER=h", "cliAllocEnv -> -1\n", IMP_CLI_ALLOC_ENV, nullptr},
    {"ConnectionNotAllocated", "SERVER=h",
     kEnv + "cliAllocConnect env=#1 -> -1 state=HY001 message=\"no handle\"\ncliFreeEnv env=#1 -> 0\n",
     IMP_CLI_CONNECT, "no handle"},
    {"LoginTimeoutWithInfo", "SERVER=h LOGIN_TIMEOUT=5",
     kEnv + kOpen + "cliSetConnectAttr conn=#2 attribute=103 value=5 length=-6 -> 1 state=01S02 message=\"changed\"\n"
                    "cliFreeEnv env=#1 -> 0\n",
     IMP_LOGIN_TIMEOUT, "changed"},
    {"DriverDialogCancelled", "SERVER=h", kEnv + kOpen + "cliDriverConnect -> 100\ncliFreeEnv env=#1 -> 0\n",
     IMP_CONNECT_CANCELED, nullptr},
    {"ServerUnreachable", "SERVER=h",
     kEnv + kOpen + "cliDriverConnect -> -1 state=08001 message=\"no server\"\ncliFreeEnv env=#1 -> 0\n",
     IMP_CLI_CONNECT, "no server"},
    {"StatementNotAllocated", "SERVER=h",
     kEnv + kOpen + driverConnect(kCloudera) +
         "cliAllocStmt conn=#2 number=-1 -> -1 message=\"no stmt\"\ncliDisconnect conn=#2 -> 0\ncliFreeEnv env=#1 -> 0\n",
     IMP_CLI_CONNECT, "no stmt"},
    {"UseFails", "SERVER=h SCHEMA=s",
     kEnv + kOpen + driverConnect(kCloudera + "DATABASE=s;") + kStatement +
         "cliAllocStmt conn=#2 number=0 -> 0\n"
         "cliExecDirect stmt=#4 -> -1 state=42000 message=\"no such database\"\n"
         "cliFreeStmt stmt=#4 option=1 number=0 -> 0\n" +
         kDisconnect,
     IMP_CLI_CONNECT, "no such database"},
    {"FunctionListMissing", "SERVER=h SQL_FUNCTIONS=EXTERNAL_REPLACE=lib.none",
     kEnv + kOpen + driverConnect(kCloudera) + kStatement + versions() + kDisconnect, standin::kFailed, nullptr},
    {"OptionsRefused", "DATASRC=d SERVER=h", "", IMP_DSN_WITH_SERVER, nullptr},
};

class ConnectFailure : public Connect, public ::testing::WithParamInterface<Failure> {};

TEST_P(ConnectFailure, LeavesNothingBehind) {
  const Failure& f = GetParam();
  auto& lib = library(f.options);
  script(f.script);
  // Counted after the library is built, since its own blocks stay. The same count after the failed
  // connect means that the record, its strings and any function map went back.
  const int64_t blocks = standin::liveBlocks(ecb->pool);
  const size_t before = standin::calls().size();
  EXPECT_EQ(ipconnect(&lib.context), f.code);
  released(lib);
  EXPECT_EQ(lib.context.stateFlags & kConnected, 0u);
  EXPECT_EQ(block()->odbcEnvironment, nullptr);
  EXPECT_EQ(standin::liveBlocks(ecb->pool), blocks);
  // The driver's text must be the single message argument. Where a row has no text, coreMsgArgs
  // must not be called at all, so that no stale or empty argument goes out with the code.
  if (f.message != nullptr) {
    ASSERT_EQ(standin::lastMsgArgs().size(), 1u);
    EXPECT_EQ(standin::lastMsgArgs()[0].text(), f.message);
  } else {
    EXPECT_EQ(hostCalls(before, "coreMsgArgs"), std::vector<std::string>{});
  }
}
INSTANTIATE_TEST_SUITE_P(Steps, ConnectFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// The same failure as the ServerUnreachable row, but recording the driver's error fails too. The
// code of that second failure is returned in place of IMP_CLI_CONNECT, and the environment is
// still freed.
TEST_F(Connect, SupportModuleCodeWins) {
  auto& lib = library("SERVER=h");
  script(kEnv + kOpen + "cliDriverConnect -> -1 state=08001 message=\"no server\"\ncliFreeEnv env=#1 -> 0\n");
  standin::failCall("fwRecordError 08001", static_cast<StatusCode>(0x80FF0099));
  EXPECT_EQ(ipconnect(&lib.context), static_cast<StatusCode>(0x80FF0099));
  released(lib);
}

TEST_F(Connect, NoRoomForTheRecord) {
  auto& lib = library("SERVER=h");
  script("");
  // Armed after library(), so that the first allocation to fail belongs to the connect. The empty
  // script shows that the record is allocated before the driver is called.
  standin::failAllocation(1);
  EXPECT_EQ(ipconnect(&lib.context), X_ENOMEM);
  released(lib);
}

TEST_F(Connect, DummyConnectSkipsTheServer) {
  auto& lib = library("SERVER=h SCHEMA=s DUMMY_CONNECT=YES");
  // An environment and a connection handle are allocated, but there is no driver connect, no
  // statement and, in spite of SCHEMA, no USE. The handle was never connected, so the driver
  // refuses the disconnect with 08003; for a dummy record ipdisconnect takes that as success and
  // goes on to free the environment.
  script(kEnv + kOpen + kNoVersions + "cliDisconnect conn=#2 -> -1 state=08003\ncliFreeEnv env=#1 -> 0\n");
  ASSERT_EQ(ipconnect(&lib.context), 0);
  connected(lib);
  const ConnectionRecord& r = *lib.record();
  EXPECT_EQ(r.immStmt, nullptr);
  EXPECT_EQ(r.mainStmt, nullptr);
  // A version that could not be read is -1.0, and its text is a single blank, not an empty text.
  // Code that compares versions has to expect the negative number.
  EXPECT_EQ(r.serverVersion, -1.0);
  EXPECT_EQ(r.driverVersion, -1.0);
  EXPECT_EQ(text(r.serverVersionText), " ");
  EXPECT_EQ(text(r.driverName), " ");
  EXPECT_EQ(std::string(r.identifierQuote), "`");  // what Impala reads as a quote
  ecb->openConnections = 1;
  EXPECT_EQ(ipdisconnect(&lib.context), 0);
  released(lib);
}

TEST_F(Connect, SecondConnectionCarriesTheImmediateStatement) {
  auto& lib = library("SERVER=h SCHEMA=s");
  lib.context.secondConnection = 1;
  // The second connection is #3 with its statement #4, and the main statement #5 is allocated on
  // #2 after that. Both connections need the schema: #2 gets its USE through the temporary
  // statement #6, while #4 runs it directly and stays open. The disconnect frees both statements
  // before either connection, and takes #3 down before #2.
  script(kEnv + kOpen + driverConnect(kCloudera + "DATABASE=s;") +
         "cliAllocConnect env=#1 -> 0\n"
         "cliDriverConnect env=#1 conn=#3 text=\"" + kCloudera + "DATABASE=s;\" size=1025 prompt=0 -> 0\n"
         "cliAllocStmt conn=#3 number=-1 -> 0\n"
         "cliAllocStmt conn=#2 number=-1 -> 0\n"
         "cliAllocStmt conn=#2 number=0 -> 0\n"
         "cliExecDirect stmt=#6 text=\"USE `s`\" -> 0\n"
         "cliFreeStmt stmt=#6 option=1 number=0 -> 0\n"
         "cliExecDirect stmt=#4 text=\"USE `s`\" -> 0\n" +
         versions() +
         "cliFreeStmt stmt=#5 option=1 number=0 -> 0\n"
         "cliFreeStmt stmt=#4 option=1 number=0 -> 0\n"
         "cliDisconnect conn=#3 -> 0\n"
         "cliDisconnect conn=#2 -> 0\n"
         "cliFreeEnv env=#1 -> 0\n");
  ASSERT_EQ(ipconnect(&lib.context), 0);
  connected(lib);
  EXPECT_NE(lib.record()->secondConnection, lib.record()->connection);
  // The opposite of the single connection, where both fields hold one handle. Here each handle is
  // freed separately.
  EXPECT_NE(lib.record()->immStmt, lib.record()->mainStmt);
  ecb->openConnections = 1;
  EXPECT_EQ(ipdisconnect(&lib.context), 0);
}

TEST_F(Connect, SecondConnectFailureTakesBothDown) {
  auto& lib = library("SERVER=h");
  lib.context.secondConnection = 1;
  // The failure comes when the first connection is already up. The main statement would have been
  // allocated after the one that fails, so there is no statement to free, but both connections
  // must be disconnected before the environment can go.
  script(kEnv + kOpen + driverConnect(kCloudera) +
         "cliAllocConnect env=#1 -> 0\n"
         "cliDriverConnect conn=#3 -> 0\n"
         "cliAllocStmt conn=#3 number=-1 -> -1 message=\"no stmt\"\n"
         "cliDisconnect conn=#3 -> 0\n"
         "cliDisconnect conn=#2 -> 0\n"
         "cliFreeEnv env=#1 -> 0\n");
  EXPECT_EQ(ipconnect(&lib.context), IMP_CLI_CONNECT);
  released(lib);
}

TEST_F(Connect, DataDirectGetsNoUse) {
  auto& lib = library("SERVER=h SCHEMA=s USE_DATADIRECT=YES");
  // The DataDirect prefix carries UseCurrentSchema=1 and DATABASE=s, and no USE follows. The
  // Cloudera string with the same SCHEMA does get one.
  script(kEnv + kOpen +
         driverConnect("DRIVER=DataDirect 7.1 Impala Wire Protocol;UseCurrentSchema=1;HOST=h;PORT=21050;DATABASE=s;") +
         kStatement + versions() + kDisconnect);
  ASSERT_EQ(ipconnect(&lib.context), 0);
  ecb->openConnections = 1;
  EXPECT_EQ(ipdisconnect(&lib.context), 0);
}

TEST_F(Connect, UseQuotesTheSchema) {
  auto& lib = library("SERVER=h SCHEMA='a`b'");
  // The connection string takes the name as it is, while the USE puts it in backticks and doubles
  // the one inside: a`b becomes `a``b`. The USE comes before request 29, so the quoting cannot
  // rest on the quote character the driver reports.
  script(kEnv + kOpen + driverConnect(kCloudera + "DATABASE=a`b;") + kStatement +
         "cliAllocStmt conn=#2 number=0 -> 0\n"
         "cliExecDirect stmt=#4 text=\"USE `a``b`\" -> 0\n"
         "cliFreeStmt stmt=#4 option=1 number=0 -> 0\n" +
         versions() + kDisconnect);
  ASSERT_EQ(ipconnect(&lib.context), 0);
  ecb->openConnections = 1;
  EXPECT_EQ(ipdisconnect(&lib.context), 0);
}

TEST_F(Connect, TwoLibrariesShareTheEnvironment) {
  auto& a = library("DATASRC=d", 0);
  auto& b = library("DATASRC=d", 1);
  // The second connect allocates no environment but takes #1 from the block, so its connection is
  // #4 and its statement #5. The environment is freed once, after the second disconnect.
  script(kEnv + kOpen + driverConnect("DSN=d;") + kStatement + versions() +
         "cliAllocConnect env=#1 -> 0\n"
         "cliSetConnectAttr conn=#4 attribute=110 -> 0\n"
         "cliDriverConnect env=#1 conn=#4 text=\"DSN=d;\" -> 0\n"
         "cliAllocStmt conn=#4 number=-1 -> 0\n" +
         versions() +
         "cliFreeStmt stmt=#3 option=1 number=0 -> 0\n"
         "cliDisconnect conn=#2 -> 0\n"
         "cliFreeStmt stmt=#5 option=1 number=0 -> 0\n"
         "cliDisconnect conn=#4 -> 0\n"
         "cliFreeEnv env=#1 -> 0\n");
  ASSERT_EQ(ipconnect(&a.context), 0);
  // ipconnmatch just answers whether sharing is possible. In spite of the 1, the ipconnect below
  // gives b a record and a connection of its own.
  EXPECT_EQ(ipconnmatch(&b.context, &a.context.record), 1) << "identical libraries may share";
  ASSERT_EQ(ipconnect(&b.context), 0);
  connected(b);
  // The count decides about the environment: at 2 the disconnect of a leaves it for b, at 1 the
  // disconnect of b frees it.
  ecb->openConnections = 2;
  EXPECT_EQ(ipdisconnect(&a.context), 0);
  EXPECT_NE(block()->odbcEnvironment, nullptr) << "b still uses it";
  ecb->openConnections = 1;
  EXPECT_EQ(ipdisconnect(&b.context), 0);
  EXPECT_EQ(block()->odbcEnvironment, nullptr);
}

TEST_F(Connect, DisconnectFailureKeepsTheEnvironmentAndFreesTheRecord) {
  auto& lib = library("DATASRC=d");
  // The scripted cliFreeEnv is not made by ipdisconnect, which stops short of it when the driver
  // refuses the disconnect, even with a count of 1. It answers the call the test makes at its end.
  // Compare the dummy connect, where a refused disconnect is no failure.
  script(kEnv + kOpen + driverConnect("DSN=d;") + kStatement + versions() +
         "cliFreeStmt stmt=#3 option=1 number=0 -> 0\n"
         "cliDisconnect conn=#2 -> -1 state=25000 message=\"in transaction\"\n"
         "cliFreeEnv env=#1 -> 0\n");
  ASSERT_EQ(ipconnect(&lib.context), 0);
  ecb->openConnections = 1;
  EXPECT_EQ(ipdisconnect(&lib.context), IMP_CLI_DISCONNECT);
  EXPECT_EQ(standin::lastMsgArgs().at(0).text(), "in transaction");
  released(lib);
  ASSERT_NE(block()->odbcEnvironment, nullptr);
  // Another library's last disconnect frees it later; here the test does.
  ErrorRecord err{};
  cliFreeEnv(block()->odbcEnvironment, &err);
  block()->odbcEnvironment = nullptr;
}

// The texts the driver reports and what the record must make of them. The two flags depend on the
// server version, not on the driver's.
struct Version {
  const char* dbms;
  double server;
  bool varchar, purge;
  const char* driver;
  double driverVersion;
};
// The number is no safe basis for comparing releases: "2.10.1" gives 2.1, which is less than the
// 2.2 of "2.2.0", yet 2.10 can purge and 2.2 cannot. The flags therefore have to be asked, not
// worked out from serverVersion. Parts after the second, such as the ".0.1-cdh5" of the second
// row, do not change the number.
const Version kVersions[] = {
    {"2.12.0", 2.12, true, true, "02.06.0011", 2.06},
    {"2.12.0.1-cdh5", 2.12, true, true, "12.34.5678", 12.34},
    {"2.2.0", 2.2, true, false, "01.0", 1.0},
    {"2.10.1", 2.1, true, true, "1", 10.0},
    {"1.4", 1.4, false, false, "03.10.0000", 3.1},
    {"3.0.0", 3.0, true, true, "02.06.0011", 2.06},
};

class ServerVersion : public Connect, public ::testing::WithParamInterface<Version> {};

TEST_P(ServerVersion, ReadFromTheDriver) {
  const Version& v = GetParam();
  auto& lib = library("SERVER=h DUMMY_CONNECT=YES");
  // A dummy connect still asks for the versions, so the script needs no driver connect and no
  // statement.
  script(kEnv + kOpen + versions(v.dbms, v.driver) + "cliDisconnect conn=#2 -> 0\ncliFreeEnv env=#1 -> 0\n");
  ASSERT_EQ(ipconnect(&lib.context), 0);
  EXPECT_NEAR(lib.record()->serverVersion, v.server, 1e-12);
  EXPECT_EQ(lib.record()->varcharCapable, v.varchar ? 1 : 0);
  EXPECT_EQ(lib.record()->purgeCapable, v.purge ? 1 : 0);
  EXPECT_NEAR(lib.record()->driverVersion, v.driverVersion, 1e-12);
  EXPECT_EQ(text(lib.record()->driverVersionText), v.driver);
  ecb->openConnections = 1;
  EXPECT_EQ(ipdisconnect(&lib.context), 0);
}
INSTANTIATE_TEST_SUITE_P(Texts, ServerVersion, ::testing::ValuesIn(kVersions));

TEST_F(Connect, ByteWidthsFromTheOptions) {
  auto& lib = library("SERVER=h DUMMY_CONNECT=YES DB_MAX_BYTES=2 CLIENT_MAX_BYTES=4");
  // A script line without arguments accepts the call whatever it is given, and the default line
  // answers each of the four cliGetInfo requests.
  script("cliAllocEnv -> 0\ncliAllocConnect -> 0\ncliSetConnectAttr -> 0\n"
         "default cliGetInfo -> -1\ncliDisconnect -> 0\ncliFreeEnv -> 0\n");
  ASSERT_EQ(ipconnect(&lib.context), 0);
  EXPECT_EQ(lib.record()->dbMaxBytes, 2);
  EXPECT_EQ(lib.record()->clientMaxBytes, 4);
  ecb->openConnections = 1;
  EXPECT_EQ(ipdisconnect(&lib.context), 0);
}

// ---- which libraries share a connection ----------------------------------------

struct Match {
  const char* name;
  std::string existing, candidate;
  int32_t expected;
  uint32_t hostFlags = 0;
};
// Trailing blanks in a value do not count, so 'abc  ' matches abc, but the case of a user name
// does. SQL_FUNCTIONS is compared without regard to case. Options are compared by their effect:
// DATABASE=s equals SCHEMA=s, and DB_MAX_BYTES=1 equals the default. Options that the candidate's
// own connect would refuse give 0, not an error code.
const Match kMatches[] = {
    {"Identical", "SERVER=h USER=u PWD=p CONOPTS='a=1'", "SERVER=h USER=u PWD=p CONOPTS='a=1'", 1},
    {"TrailingBlanks", "SERVER=h USER=abc", "SERVER=h USER='abc  '", 1},
    {"UserCase", "SERVER=h USER=abc", "SERVER=h USER=ABC", 0},
    {"Password", "SERVER=h USER=u PWD=p", "SERVER=h USER=u PWD=q", 0},
    {"Server", "SERVER=h", "SERVER=g", 0},
    {"Port", "SERVER=h", "SERVER=h PORT=1", 0},
    {"DsnIgnoresDefaultPort", "DATASRC=d", "DATASRC=d", 1},
    {"ConoptsCredentials", "SERVER=h CONOPTS='UID=a;PWD=x'", "SERVER=h CONOPTS='UID=b;PWD=y'", 0},
    {"ImpalaPrincipal", "SERVER=h IMPALA_PRINCIPAL=impala/h@R", "SERVER=h IMPALA_PRINCIPAL=impala/h@S", 0},
    {"HdfsPrincipal", "SERVER=h HDFS_PRINCIPAL=hdfs/h@R", "SERVER=h", 0},
    {"Vendor", "SERVER=h", "SERVER=h DRIVER_VENDOR=MAPR", 0},
    {"Schema", "SERVER=h SCHEMA=s", "SERVER=h SCHEMA=t", 0},
    {"DatabaseStandsInForSchema", "SERVER=h SCHEMA=s", "SERVER=h DATABASE=s", 1},
    {"SqlFunctionsCase", "SERVER=h SQL_FUNCTIONS=all", "SERVER=h SQL_FUNCTIONS=ALL", 1},
    {"SqlFunctionsDiffer", "SERVER=h SQL_FUNCTIONS=ALL", "SERVER=h", 0},
    {"SqlFunctionsIgnoredByHostFlag", "SERVER=h SQL_FUNCTIONS=ALL", "SERVER=h", 1, 0x10},
    // what the record holds for every user of the connection
    {"DummyRecord", "SERVER=h DUMMY_CONNECT=YES", "SERVER=h", 0},
    {"RealRecord", "SERVER=h", "SERVER=h DUMMY_CONNECT=YES", 0},
    {"BothDummy", "SERVER=h DUMMY_CONNECT=YES", "SERVER=h DUMMY_CONNECT=yes", 1},
    {"ServerByteWidth", "SERVER=h DB_MAX_BYTES=2", "SERVER=h", 0},
    {"ServerByteWidthAsDefault", "SERVER=h", "SERVER=h DB_MAX_BYTES=1", 1},
    {"ClientByteWidth", "SERVER=h", "SERVER=h CLIENT_MAX_BYTES=2", 0},
    // options the candidate's own connect refuses
    {"DsnWithServer", "DATASRC=d", "DATASRC=d SERVER=h", 0},
};

class ConnMatch : public Connect, public ::testing::WithParamInterface<Match> {};

TEST_P(ConnMatch, SharesOnlyLikeLibraries) {
  const Match& m = GetParam();
  auto& existing = library(m.existing, 0);
  auto& candidate = library(m.candidate, 1);
  candidate.context.hostFlags = m.hostFlags;
  ConnectionRecord record{};
  // The record is put together by hand from the functions that build the string and the shape, so
  // no row needs a driver script.
  ASSERT_EQ(buildconnstring(&record, existing.lib(), getdrivervendor(existing.lib()), ecb->pool), 0);
  const ConnectionShape shape = connectionshape(existing.lib(), block()->maxBytesPerChar);
  record.dbMaxBytes = shape.dbMaxBytes;
  record.clientMaxBytes = shape.clientMaxBytes;
  record.dummyConnect = shape.dummyConnect;
  ConnectionRecord* slot = &record;
  const size_t before = standin::calls().size();
  EXPECT_EQ(ipconnmatch(&candidate.context, &slot), m.expected);
  // buildconnstring can warn through svcPutMsg, but a mere comparison must stay silent.
  EXPECT_EQ(hostCalls(before, "svcPutMsg"), std::vector<std::string>{});
  // The comparison leaves the candidate's options as they were.
  EXPECT_EQ(candidate.lib()->table[libopt::kSchema].present, m.candidate.find("SCHEMA") != std::string::npos);
  // The record is on the stack, but its texts come from the pool and have to be given back.
  freeconnstrings(ecb->pool, &record);
}
INSTANTIATE_TEST_SUITE_P(Options, ConnMatch, ::testing::ValuesIn(kMatches),
                         [](const auto& info) { return std::string(info.param.name); });

// The record a dummy connect leaves has no driver connection: a library
// that needs one does not ride on it.
TEST_F(Connect, NoLibraryRidesOnADummyConnection) {
  auto& dummy = library("SERVER=h DUMMY_CONNECT=YES", 0);
  auto& real = library("SERVER=h", 1);
  script(kEnv + kOpen + kNoVersions + "cliDisconnect conn=#2 -> 0\ncliFreeEnv env=#1 -> 0\n");
  ASSERT_EQ(ipconnect(&dummy.context), 0);
  ConnectionRecord* slot = dummy.record();
  EXPECT_EQ(slot->dummyConnect, 1);
  EXPECT_EQ(ipconnmatch(&real.context, &slot), 0);
  // Both libraries name the same server, so the dummy setting alone separates this answer from the
  // one before.
  EXPECT_EQ(ipconnmatch(&dummy.context, &slot), 1);
  ecb->openConnections = 1;
  EXPECT_EQ(ipdisconnect(&dummy.context), 0);
}

TEST_F(Connect, DataSourceName) {
  auto& server = library("SERVER=host1");
  auto& dsn = library("DATASRC=dsn1");
  const char* name = nullptr;
  int32_t length = -1;
  // The name comes back as a pointer and a length, and the test reads it by the length without
  // relying on a terminator.
  EXPECT_EQ(ipdsname(server.lib(), &name, &length), 0);
  EXPECT_EQ(std::string(name, length), "host1");
  EXPECT_EQ(ipdsname(dsn.lib(), &name, &length), 0);
  EXPECT_EQ(std::string(name, length), "dsn1");
}

}  // namespace

namespace {
// ODBC's connection-string grammar: attribute=value pairs ended by ';', a
// value in braces running to the '}' that is not doubled.
std::map<std::string, std::string> parseOdbc(const std::string& s) {
  std::map<std::string, std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    const size_t eq = s.find('=', i);
    // Text without a further '=' ends the parse and is dropped.
    if (eq == std::string::npos) break;
    const std::string key = s.substr(i, eq - i);
    std::string value;
    i = eq + 1;
    if (i < s.size() && s[i] == '{') {
      // Inside braces a ';' is ordinary text and a doubled brace stands for one, so {x;y}}z} gives
      // x;y}z. The second brace of a pair is skipped at once, or it would be taken for the end of
      // the value.
      for (++i; i < s.size(); ++i) {
        if (s[i] == '}' && i + 1 < s.size() && s[i + 1] == '}') value += '}', ++i;
        else if (s[i] == '}') break;
        else value += s[i];
      }
      // Steps over the closing brace, so that the ';' after it is next. Without a closing brace
      // the index runs past the end, which the checks below allow for.
      ++i;
    } else {
      while (i < s.size() && s[i] != ';') value += s[i++];
    }
    // A repeated attribute overwrites the earlier one, so the size of the map counts different
    // names.
    out[key] = value;
    if (i < s.size() && s[i] == ';') ++i;
  }
  return out;
}

TEST_F(Connect, PasswordWithSeparatorsReachesTheDriverWhole) {
  standin::setSecret("a;b}c{d");
  auto& lib = library("SERVER=h USER=u PWD='a;b}c{d'");
  const std::string handed = kCloudera + "UID=u;PWD={a;b}}c{d};";
  script(kEnv + kOpen + driverConnect(handed) + kStatement + versions() + kDisconnect);
  ASSERT_EQ(ipconnect(&lib.context), 0);
  // The script has already tied this string to what the engine handed to the driver. Parsing it
  // shows that a driver following the grammar gets the password back unchanged.
  const auto attributes = parseOdbc(handed);
  EXPECT_EQ(attributes.at("PWD"), "a;b}c{d");
  EXPECT_EQ(attributes.at("UID"), "u");
  // A separator that escaped the braces would show up here as a further attribute or a shortened
  // value.
  EXPECT_EQ(attributes.size(), 5u);  // DRIVER HOST PORT UID PWD
  ecb->openConnections = 1;
  EXPECT_EQ(ipdisconnect(&lib.context), 0);
}
}  // namespace
