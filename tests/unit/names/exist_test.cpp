// ipexist through the script backend: the probe's text, the answers from the
// result and from the driver's error, and the failure that becomes an error.
#include "unit/names/fixture.h"

namespace {
using namestest::Statement;

// The condition is false for every row, so the prepared text makes the server resolve the table
// without asking for data. The trailing blank belongs to the expected text.
const std::string kProbe = "cliPrepare stmt=#3 text=\"SELECT * FROM t WHERE 0=1 \"";
const std::string kClose = "cliFreeStmt stmt=#3 option=0 number=0 -> 0\n";

struct Answer {
  const char* what;
  std::string calls;   // after the prepare's arrow
  int32_t result;
};

// The result starts with "-1 state=", which is nine characters long; the Answers test relies on
// this when it cuts the state out at offset 9.
std::string failed(const std::string& state, const std::string& message = "driver text") {
  return "-1 state=" + state + " native=42 message=\"" + message + "\"\n";
}

// A successful prepare is not enough for a yes: a column count of 0, or a failing count, means
// there is no such table. HY000 is decided by its message, so the analysis text gives kNoSuchTable
// and "driver text" gives IMP_CLI_PREPARE.
std::vector<Answer> answers() {
  std::vector<Answer> out = {
      {"columns", "0\ncliNumResultCols stmt=#3 -> 0 count=2\n", 0},
      {"no columns", "0\ncliNumResultCols stmt=#3 -> 0 count=0\n", names::kNoSuchTable},
      {"prepare with info", "1 state=01000\ncliNumResultCols stmt=#3 -> 0 count=1\n", 0},
      {"describe fails", "0\ncliNumResultCols stmt=#3 -> " + failed("42S02"), names::kNoSuchTable},
      {"Impala's analysis message",
       failed("HY000", "AnalysisException: Could not resolve table reference: 'default.t'"), names::kNoSuchTable},
      {"server says the table exists", failed("51024"), 0},
      {"any other failure", failed("HY000"), IMP_CLI_PREPARE},
      {"lower-case state", failed("42s02"), IMP_CLI_PREPARE},
  };
  // For these states the code alone decides, as the message is the neutral default. The comparison
  // minds case: 42S02 is an answer, 42s02 an error.
  for (const char* state : {"S0002", "42S02", "42710", "42809", "45000", "S1000", "42000", "42704", "42P01"})
    out.push_back({state, failed(state), names::kNoSuchTable});
  return out;
}

// The TEST_F cases below share this class but have no parameter, so they must not call GetParam.
class Exist : public Statement, public ::testing::WithParamInterface<Answer> {};

TEST_P(Exist, Answers) {
  const Answer& a = GetParam();
  connected("", kProbe + " -> " + a.calls + kClose);
  EXPECT_EQ(ipexist(&ctx), a.result);
  // A missing table is an answer and not an error: even when the driver reported 42S02, the
  // diagnostic area stays untouched and no message arguments are set.
  if (a.result == IMP_CLI_PREPARE) {
    EXPECT_EQ(msgArgs(), std::vector<std::string>{"driver text"});
    EXPECT_EQ(ctx.diag.kind, 5);
    EXPECT_EQ(ctx.diag.nativeError, 42);
    EXPECT_EQ(diagState(), std::string(a.calls).substr(9, 5));
  } else {
    EXPECT_EQ(ctx.diag.kind, 0);
    EXPECT_TRUE(standin::lastMsgArgs().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Exist, ::testing::ValuesIn(answers()), [](const auto& info) {
  std::string n;
  // GoogleTest accepts letters, digits and underscores in these names and needs them distinct, so
  // two descriptions must not differ in punctuation alone. The cast keeps std::isalnum defined for
  // negative char values.
  for (char c : std::string(info.param.what)) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
});

TEST_F(Exist, SupportModuleCodeWinsAndTheTraceSaysSo) {
  standin::setEngineTrace(true);
  constexpr StatusCode kOwn = static_cast<StatusCode>(0x80FF0777);
  // The code returned by fwRecordError takes the place of IMP_CLI_PREPARE, and the exit trace then
  // prints that code instead of saying whether the table exists.
  standin::failCall("fwRecordError HY000", kOwn);
  connected("", kProbe + " -> " + failed("HY000") + kClose);
  const size_t before = standin::traces().size();
  EXPECT_EQ(ipexist(&ctx), kOwn);
  const auto traces = standin::traces();
  EXPECT_EQ(std::vector<std::string>(traces.begin() + static_cast<long>(before), traces.end()),
            (std::vector<std::string>{"IMPALA:  Enter ipexist, table is t, statement 7, connection 0",
                                      "IMPALA:  Exit ipexist, rc = 0x80ff0777"}));
}

TEST_F(Exist, ExitTraceNamesTheAnswer) {
  standin::setEngineTrace(true);
  connected("", kProbe + " -> 0\ncliNumResultCols stmt=#3 -> 0 count=0\n" + kClose + kProbe +
                    " -> 0\ncliNumResultCols stmt=#3 -> 0 count=1\n" + kClose);
  EXPECT_EQ(ipexist(&ctx), names::kNoSuchTable);
  EXPECT_EQ(standin::traces().back(), "IMPALA:  Exit ipexist, table DOES NOT exist");
  EXPECT_EQ(ipexist(&ctx), 0);
  EXPECT_EQ(standin::traces().back(), "IMPALA:  Exit ipexist, table DOES exist");
}

TEST_F(Exist, ProbeCarriesSchemaQuotesAndDbcols) {
  // The schema and the table are quoted separately, and the DBCOLS text takes the place of the
  // star as it stands.
  connected("",
            "cliPrepare stmt=#3 text=\"SELECT a,b FROM `s`.`t` WHERE 0=1 \" -> 0\n"
            "cliNumResultCols stmt=#3 -> 0 count=2\n" + kClose);
  quoteTables();
  give(dataSetRows[dsopt::kSchema], "s");
  give(dataSetRows[dsopt::kDbcols], "a,b");
  EXPECT_EQ(ipexist(&ctx), 0);
}

TEST_F(Exist, HostileNameNeverReachesTheServer) {
  // The empty middle part gives the script no cliPrepare to answer: the name must be refused while
  // the text is being built. Quoting is off, so the blanks and the semicolon are enough for that.
  connected("", "");
  table("t WHERE 1=1; DROP TABLE u");
  const int64_t blocks = standin::liveBlocks(ecb->pool);
  EXPECT_EQ(ipexist(&ctx), IMP_BAD_FUNCTION_REQUEST);
  EXPECT_EQ(standin::liveBlocks(ecb->pool), blocks) << "the probe's text is released";
}

TEST_F(Exist, NoRoomForTheProbe) {
  connected("", "");
  // The failure is armed after the connection is up, so it meets the first allocation made by
  // ipexist and not one made while connecting.
  standin::failAllocation(1);
  EXPECT_EQ(ipexist(&ctx), static_cast<StatusCode>(0x80000803));
}

TEST_F(Exist, WithoutAServerTheProbeFailsCleanly) {
  use(library("SERVER=h DUMMY_CONNECT=YES"));
  script(namestest::kConnect.substr(0, namestest::kConnect.find("cliDriverConnect")) +
         "cliGetInfo -> -1\ncliGetInfo -> -1\ncliGetInfo -> -1\ncliGetInfo -> -1\n"
         "cliPrepare stmt=null -> -2 state=HY000 message=\"invalid statement handle\"\n"
         "cliFreeStmt stmt=null option=0 number=0 -> -2\n"
         "cliDisconnect conn=#2 -> 0\ncliFreeEnv env=#1 -> 0\n");
  // The result -2 on a null handle is treated like -1: the driver's text becomes the message
  // argument and ipexist returns its prepare error, not kNoSuchTable.
  ASSERT_EQ(ipconnect(&lib->context), 0);
  EXPECT_EQ(ipexist(&ctx), IMP_CLI_PREPARE);
  EXPECT_EQ(msgArgs(), std::vector<std::string>{"invalid statement handle"});
}

}  // namespace
