// ipprompt and the prompted connect: the dialog the support module is handed
// (title, labels, help texts, the sorted data sources, the prefill and the
// password mask), what an answer stores, the cancel, the retry after wrong
// credentials, every failure with the blocks it took returned, and the data
// sources of the real driver manager.
#include <gmock/gmock.h>

#include "fixtures/odbcenv.h"
#include "host/runtime/messages.h"
#include "frame/routines.h"
#include "frame/statuscodes.h"
#include "frame/statusnames.h"
#include "unit/info/fixture.h"

namespace {
using ::testing::ElementsAre;
using standin::DialogReply;

// The status a prompt returns when the dialog answers 1; the connect hands on the same code.
constexpr StatusCode kCancelled = static_cast<StatusCode>(0x8012102C);

// The two passes over the data sources, on the prompt's own environment #env.
std::string sources(const std::vector<std::string>& counted, std::vector<std::string> read = {},
                    const std::string& env = "#1") {
  // An empty second list means that the data sources did not change between the passes.
  if (read.empty()) read = counted;
  // One pass asks for the first name with direction 2 and for the following ones with direction 1,
  // the ODBC codes for first and next, until 100 says there is no more data. Two names therefore
  // take three calls.
  auto pass = [&](const std::vector<std::string>& names, const char* mark) {
    std::string s;
    for (size_t i = 0; i < names.size(); ++i)
      s += std::string(mark) + "cliDataSources env=" + env + " direction=" + (i == 0 ? "2" : "1") + " -> 0 name=\"" +
           names[i] + "\" description=\"SQLite3\"\n";
    return s + mark + "cliDataSources env=" + env + " -> 100\n";
  };
  // With nothing counted there is no second pass. The lines of the second pass carry a question
  // mark, as a prompt may not get to them: one that is refused its block for the names has nowhere
  // to read them into.
  return "cliAllocEnv -> 0\n" + pass(counted, "") + (counted.empty() ? "" : pass(read, "?")) + "cliFreeEnv env=" + env +
         " -> 0\n";
}

// An option that is not present and one without a value both read as absent, so tests can compare
// texts without checking for null.
std::string option(conntest::Library& lib, int32_t row) {
  const OptionEntry& e = lib.lib()->table[row];
  return e.present != 0 && e.value != nullptr ? conntest::text(e.value->slot[0]) : "(absent)";
}

class Prompt : public infotest::Engine {
 protected:
  // The default options fill all three fields, so a test can see both the prefill and whether an
  // answer replaced it.
  conntest::Library& lib(const std::string& options = "DATASRC=b USER=ann PWD=s3cr3t") { return library(options); }
  // DATASRC, USER and PWD as the options hold them now.
  std::vector<std::string> stored(conntest::Library& l) {
    return {option(l, libopt::kDatasrc), option(l, libopt::kUser), option(l, libopt::kPwd)};
  }
  std::vector<std::string> dialogCalls(size_t from) { return hostCalls(from, "fwDialog"); }
};

TEST_F(Prompt, TheDialogTheSupportModuleShows) {
  auto& l = lib();
  script(sources({"b", "A", "c"}));
  // A reply of 1 is the user's cancel, and 0 is an answer to be stored. Replies are queued before
  // the prompt because the dialog runs inside the call.
  standin::queueDialogReply(DialogReply{1, {}});
  const size_t from = standin::calls().size();
  const int64_t live = standin::liveBlocks(l.pool);
  EXPECT_EQ(ipprompt(&l.context), kCancelled);
  // The first number is the field's place in the dialog and the row is the order of handling. The
  // user ID (field 1) comes first, then the password (field 2), and the data source (field 0)
  // last, although it is shown at the top.
  EXPECT_THAT(dialogCalls(from), ElementsAre("fwDialogPrefill 1 row 0", "fwDialogPrefill 2 row 1",
                                             "fwDialogPrefill 0 row 2", "fwDialogRun 3"));
  ASSERT_EQ(standin::dialogsShown().size(), 1u);
  const standin::DialogShown d = standin::dialogsShown()[0];
  EXPECT_EQ(d.title, "ODBC Engine");
  ASSERT_EQ(d.fields.size(), 3u);
  EXPECT_EQ(d.fields[0].label, "Data Source:");
  EXPECT_EQ(d.fields[0].help, "Enter the data source name");
  // C is a field with a list to choose from and T a plain text field. The data source is C only
  // when there are names to offer.
  EXPECT_EQ(d.fields[0].type, 'C');
  EXPECT_THAT(d.fields[0].choices, ElementsAre("A", "b", "c"));
  EXPECT_EQ(d.fields[0].value, "b");
  EXPECT_EQ(d.fields[1].label, "User ID:");
  EXPECT_EQ(d.fields[1].help, "Enter the user ID");
  EXPECT_EQ(d.fields[1].type, 'T');
  EXPECT_EQ(d.fields[1].mask, 0);
  EXPECT_EQ(d.fields[1].value, "ann");
  EXPECT_EQ(d.fields[2].label, "Password:");
  EXPECT_EQ(d.fields[2].help, "Enter the password");
  // The password goes to the dialog with a mask character, and its prefill is one star for each
  // character: six for s3cr3t. The password itself is not in the shown value.
  EXPECT_EQ(d.fields[2].mask, '*');
  EXPECT_EQ(d.fields[2].value, "******");
  EXPECT_EQ(stored(l), (std::vector<std::string>{"b", "ann", "s3cr3t"})) << "a cancel stores nothing";
  // Everything the prompt took from the pool is back, though it ended by a cancel.
  EXPECT_EQ(standin::liveBlocks(l.pool), live);
}

TEST_F(Prompt, LabelsInTheSessionLanguage) {
  struct Language {
    const char* language;
    std::vector<std::string> texts;   // title, then the labels of the data source and the user ID
  };
  const Language languages[] = {
      {"en", {"ODBC Engine", "Data Source:", "User ID:"}},
      {"ja", {"ODBC エンジン", "データ ソース:", "ユーザー ID:"}},
      {"ko", {"ODBC Engine", "Data Source:", "User ID:"}},   // carries the English texts
      {"zt", {"ODBC 引擎", "資料來源:", "使用者識別碼:"}},
      {"zh", {"ODBC 引擎", "数据源:", "用户 ID:"}},
  };
  // One library serves all rounds. Unlike the labels of the library record, the texts of the
  // dialog are read again for every prompt, so a change of language shows at once.
  auto& l = lib();
  for (const Language& language : languages) {
    SCOPED_TRACE(language.language);
    standin::setSessionLanguage(language.language);
    script(sources({}));
    standin::queueDialogReply(DialogReply{1, {}});
    EXPECT_EQ(ipprompt(&l.context), kCancelled);
    // Shown dialogs pile up over the rounds, so the last one belongs to this round.
    const standin::DialogShown d = standin::dialogsShown().back();
    EXPECT_EQ((std::vector<std::string>{d.title, d.fields[0].label, d.fields[1].label}), language.texts);
  }
  standin::setSessionLanguage("en");
}

// counted and read are what the two passes see, and offered is the list the dialog must show.
struct SourceList {
  const char* name;
  std::vector<std::string> counted, read, offered;
};
const std::string kLong = "a_data_source_name_of_forty_characters__";
// The sort ignores case and puts the shorter of two names first when one begins the other: bb, B,
// a, AB becomes a, AB, B, bb, where plain byte order would start with AB. When the list grows
// between the passes, a and b with their terminators have made room for four bytes. Of longername
// only lon and its terminator fit, and x finds no room.
const SourceList kSourceLists[] = {
    {"None", {}, {}, {}},
    {"SortedWithoutCaseShorterFirst", {"bb", "B", "a", "AB"}, {}, {"a", "AB", "B", "bb"}},
    {"LongNameOfferedWhole", {"x", kLong}, {}, {kLong, "x"}},
    // The list changed between the passes: names stay within the buffer the count sized.
    {"GrewBetweenThePasses", {"a", "b"}, {"longername", "x"}, {"lon"}},
    {"ShrankBetweenThePasses", {"a", "b", "c"}, {"z"}, {"z"}},
};
class SourceLists : public Prompt, public ::testing::WithParamInterface<SourceList> {};

TEST_P(SourceLists, Offered) {
  auto& l = lib();
  script(sources(GetParam().counted, GetParam().read));
  standin::queueDialogReply(DialogReply{1, {}});
  EXPECT_EQ(ipprompt(&l.context), kCancelled);
  const standin::DialogFieldShown f = standin::dialogsShown()[0].fields[0];
  // An empty list must not become an empty choice field, in which the user could enter nothing.
  EXPECT_EQ(f.type, GetParam().offered.empty() ? 'T' : 'C');
  EXPECT_EQ(f.choices, GetParam().offered);
}
INSTANTIATE_TEST_SUITE_P(Lists, SourceLists, ::testing::ValuesIn(kSourceLists),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Prompt, NoEnvironmentGivesATextField) {
  auto& l = lib();
  // Failing to list the data sources does not fail the prompt. The user can still type a name.
  script("cliAllocEnv -> -1\n");
  standin::queueDialogReply(DialogReply{1, {}});
  EXPECT_EQ(ipprompt(&l.context), kCancelled);
  EXPECT_EQ(standin::dialogsShown()[0].fields[0].type, 'T');
}

TEST_F(Prompt, AnswersAreStored) {
  auto& l = lib("USER=ann");
  script(sources({"dsn2"}));
  // An answer without a value leaves that option as it was, so USER stays ann while the other two
  // are stored.
  standin::queueDialogReply(DialogReply{0, {"dsn2", std::nullopt, "pw2"}});
  const size_t from = standin::calls().size();
  EXPECT_EQ(ipprompt(&l.context), 0);
  // Answers are stored in the order of the prefills, with the data source last. A store that fails
  // therefore leaves the options of the earlier rows changed.
  EXPECT_THAT(dialogCalls(from), ElementsAre("fwDialogPrefill 1 row 0", "fwDialogPrefill 2 row 1",
                                             "fwDialogPrefill 0 row 2", "fwDialogRun 3", "fwDialogStore 1 row 0",
                                             "fwDialogStore 2 row 1", "fwDialogStore 0 row 2"));
  EXPECT_EQ(stored(l), (std::vector<std::string>{"dsn2", "ann", "pw2"}));
}

TEST_F(Prompt, MessagesStayInTheirBuffers) {
  auto& l = lib();
  script(sources({}));
  // The returned length is 500 for a label of twelve characters, as if the host had reported more
  // than it wrote.
  standin::failCall("svcMsgCopy 1027:204", 500);   // a host that answers more than it copied
  standin::queueDialogReply(DialogReply{1, {}});
  EXPECT_EQ(ipprompt(&l.context), kCancelled);
  const std::string label = standin::dialogsShown()[0].fields[0].label;
  // The reported 500 is cut to 199 before it is used as a length. Without that limit the dialog
  // would be given bytes from beyond the label's buffer.
  EXPECT_EQ(label.size(), 199u);
  EXPECT_EQ(label.substr(0, label.find('\0')), "Data Source:");
}

// An entry makes its failure either by counting allocations or by its arrange function. By default
// the options are expected to be just as lib() set them.
struct Failure {
  const char* name;
  int allocation;          // the nth allocation from now fails; 0 none
  void (*arrange)();
  StatusCode rc;
  bool shown;
  std::vector<std::string> left = {"b", "ann", "s3cr3t"};   // DATASRC, USER, PWD afterwards
};
void nothing() {}
// The allocation numbers follow the order of work: 1 to 3 are the prompt's own blocks, then each
// prefill takes two, 4 and 5 for the user ID, 6 and 7 for the password, 8 and 9 for the data
// source. A new allocation in the prompt shifts every number after it.
const Failure kFailures[] = {
    // The prompt's blocks (names, items, fields), then the prefills' answer and second buffers.
    {"Names", 1, nothing, X_ENOMEM, false},
    {"Items", 2, nothing, X_ENOMEM, false},
    {"Fields", 3, nothing, X_ENOMEM, false},
    {"UserAnswer", 4, nothing, X_ENOMEM, false},
    {"UserSecond", 5, nothing, X_ENOMEM, false},
    {"PasswordAnswer", 6, nothing, X_ENOMEM, false},
    {"DataSourceSecond", 9, nothing, X_ENOMEM, false},
    {"Prefill", 0, [] { standin::failCall("fwDialogPrefill 2 row 1", 0x80FF0050); }, StatusCode(0x80FF0050), false},
    {"Dialog", 0, [] { standin::queueDialogReply(DialogReply{static_cast<int32_t>(0x80FF0051), {}}); },
     StatusCode(0x80FF0051), true},
    // The user ID's failure passes through the password's store.
    {"UserStore", 0,
     [] {
       // The user ID is stored first, and the password is not stored after its failure either, so
       // all three options keep their old values.
       standin::failCall("fwDialogStore 1 row 0", 0x80FF0052);
       standin::queueDialogReply(DialogReply{0, {"dsn", "bob", "pw"}});
     },
     StatusCode(0x80FF0052), true},
    {"DataSourceStore", 0,
     [] {
       // The data source is stored last, so by then bob and pw are already in the options and stay
       // there. Only DATASRC keeps its old value.
       standin::failCall("fwDialogStore 0 row 2", 0x80FF0053);
       standin::queueDialogReply(DialogReply{0, {"dsn", "bob", "pw"}});
     },
     StatusCode(0x80FF0053), true, {"b", "bob", "pw"}},
};
class Failures : public Prompt, public ::testing::WithParamInterface<Failure> {};

TEST_P(Failures, ReturnEveryBlock) {
  const Failure& f = GetParam();
  auto& l = lib();
  script(sources({"b", "a"}));
  // Measured once the library and its options exist, so that only the blocks of the prompt count.
  const int64_t live = standin::liveBlocks(l.pool);
  f.arrange();
  // The count starts here, after the library's own allocations, so allocation 1 is the first block
  // the prompt asks for.
  if (f.allocation != 0) standin::failAllocation(f.allocation);
  EXPECT_EQ(ipprompt(&l.context), f.rc);
  EXPECT_EQ(standin::dialogsShown().size(), f.shown ? 1u : 0u);
  EXPECT_EQ(stored(l), f.left);
  // A user ID of bob marks the case in which two answers were stored before the failure. Each
  // stored value keeps two blocks, which makes four.
  EXPECT_EQ(standin::liveBlocks(l.pool), live + (f.left[1] == "bob" ? 4 : 0)) << "only the stored values stay";
}
INSTANTIATE_TEST_SUITE_P(Prompts, Failures, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the prompted connect ---------------------------------------------------------

std::string connectDsn(const std::string& env = "#2") {
  // The connect's environment is #2 by default because the prompt before it has used #1 for its
  // own and freed it again.
  return "cliAllocEnv -> 0\ncliAllocConnect env=" + env + " -> 0\ncliSetConnectAttr -> 0\n";
}
// A return code other than zero adds state 28000, the SQL state for rejected credentials. It is
// the failure after which the connect asks again.
std::string driverConnect(const std::string& text, int32_t rc = 0) {
  return "cliDriverConnect text=\"" + text + "\" -> " + std::to_string(rc) +
         (rc != 0 ? " state=28000 message=\"bad password\"" : "") + "\n";
}
// The default line answers the cliGetInfo calls of a full connect, whose number and order do not
// matter to these tests.
const std::string kAfterConnect =
    "cliAllocStmt -> 0\ndefault cliGetInfo -> 0 info=\"1\"\n";

class PromptedConnect : public Prompt {
 protected:
  // These connections have a statement as well, so the script for closing them starts with
  // cliFreeStmt, which the LibInfo tests do not need.
  void disconnect(conntest::Library& l) {
    script("cliFreeStmt -> 0\ncliDisconnect -> 0\ncliFreeEnv -> 0\n");
    ecb->openConnections = 1;
    EXPECT_EQ(ipdisconnect(&l.context), 0);
  }
};

TEST_F(PromptedConnect, CancelLeavesNoRecord) {
  auto& l = lib();
  l.askPrompt();
  script(sources({"b"}));
  standin::queueDialogReply(DialogReply{1, {}});
  // The cancel ends the connect before any cliAllocConnect is scripted, and its status comes back
  // unchanged.
  EXPECT_EQ(ipconnect(&l.context), kCancelled);
  EXPECT_EQ(l.record(), nullptr);
  // The lowest bit records that the prompt was answered. After a cancel it stays off, while the
  // next test finds it set after a successful connect.
  EXPECT_EQ(l.context.promptBits & 1u, 0u);
}

TEST_F(PromptedConnect, AnsweredAndConnectedOnce) {
  standin::setSecret("s3cr3t");
  standin::setEngineTrace(true);
  auto& l = lib("USER=ann");
  l.askPrompt();
  // The script is in the order of the calls: the prompt first lists the data sources and frees its
  // environment, and only then does the connect begin. The text for the driver is made of the
  // answers, with the user ID from the options.
  script(sources({"impdsn"}) + connectDsn() + driverConnect("DSN=impdsn;UID=ann;PWD=s3cr3t;") + kAfterConnect);
  standin::queueDialogReply(DialogReply{0, {"impdsn", std::nullopt, "s3cr3t"}});
  ASSERT_EQ(ipconnect(&l.context), 0);
  EXPECT_EQ(conntest::text(l.record()->dsn), "impdsn");
  EXPECT_NE(l.context.promptBits & 1u, 0u);
  disconnect(l);

  // The prompt was shown for this library; the next connect does not show it.
  script(connectDsn("#1") + driverConnect("DSN=impdsn;UID=ann;PWD=s3cr3t;") + kAfterConnect);
  // No data sources are scripted and no reply is queued for this connect. The answers stored the
  // first time supply the data source and the password.
  ASSERT_EQ(ipconnect(&l.context), 0);
  EXPECT_EQ(standin::dialogsShown().size(), 1u);
  disconnect(l);
}

TEST_F(PromptedConnect, WrongPasswordShowsTheErrorAndAsksAgain) {
  standin::setSecret("s3cr3t");
  standin::setEngineTrace(true);
  auto& l = lib("USER=ann");
  l.askPrompt();
  // The second prompt takes its own environment #4, since #2 is the connect's and its connection
  // came after it. The second attempt allocates a new connection on #2 and no new environment, so
  // #2 has to outlive the failed attempt.
  script(sources({"impdsn"}) + connectDsn() + driverConnect("DSN=impdsn;UID=ann;PWD=wrong;", -1) +
         sources({"impdsn"}, {}, "#4") + "cliAllocConnect env=#2 -> 0\ncliSetConnectAttr -> 0\n" +
         driverConnect("DSN=impdsn;UID=ann;PWD=s3cr3t;") + kAfterConnect);
  standin::queueDialogReply(DialogReply{0, {"impdsn", std::nullopt, "wrong"}});
  // Only the password is answered this time. The data source and the user ID have to come from
  // what is already stored.
  standin::queueDialogReply(DialogReply{0, {std::nullopt, std::nullopt, "s3cr3t"}});
  const size_t from = standin::calls().size();
  ASSERT_EQ(ipconnect(&l.context), 0);
  // The failed attempt is reported exactly once, although the connect as a whole succeeds and
  // returns 0.
  EXPECT_EQ(hostCalls(from, "svcReportStatus"), std::vector<std::string>{"svcReportStatus 0x80201803"});
  ASSERT_EQ(standin::dialogsShown().size(), 2u);
  const standin::DialogShown again = standin::dialogsShown()[1];
  EXPECT_EQ(again.fields[0].value, "impdsn") << "the first answers are the prefill";
  // Five stars for the five letters of wrong: the rejected password was stored too and is offered
  // again, masked.
  EXPECT_EQ(again.fields[2].value, "*****");
  EXPECT_EQ(stored(l), (std::vector<std::string>{"impdsn", "ann", "s3cr3t"}));
  disconnect(l);
}

TEST_F(PromptedConnect, WrongPasswordThenCancel) {
  auto& l = lib("USER=ann");
  l.askPrompt();
  // After the cancel nobody will use environment #2 any more, so the script expects it to be freed
  // without a second attempt to connect.
  script(sources({"impdsn"}) + connectDsn() + driverConnect("DSN=impdsn;UID=ann;PWD=wrong;", -1) +
         sources({"impdsn"}, {}, "#4") + "cliFreeEnv env=#2 -> 0\n");
  standin::queueDialogReply(DialogReply{0, {"impdsn", std::nullopt, "wrong"}});
  standin::queueDialogReply(DialogReply{1, {}});
  EXPECT_EQ(ipconnect(&l.context), kCancelled);
  EXPECT_EQ(l.record(), nullptr);
  // The engine's own pointer must be cleared together with the freed environment, or the next
  // connect would use a handle that no longer exists.
  EXPECT_EQ(block()->odbcEnvironment, nullptr);
}

// ---- the real driver manager ------------------------------------------------------

class PromptOdbc : public Prompt {
 protected:
  const char* backend() const override { return "odbc"; }
  // As a member it is built before SetUp runs, so the ODBC settings are in place when the engine
  // is created.
  fixtures::OdbcEnv odbc{false};
};

TEST_F(PromptOdbc, DataSourcesOfTheDriverManager) {
  // The names are added out of order and with mixed case, and before the connect, since the prompt
  // reads the list while it runs.
  for (const char* name : {"zeta", "Alpha", "mid"}) odbc.addSqliteDsn(name);
  auto& l = lib("USER=ann");
  l.askPrompt();
  // No password is answered and none is in the options, so the connect goes ahead with the data
  // source and the user ID alone.
  standin::queueDialogReply(DialogReply{0, {"Alpha", std::nullopt, std::nullopt}});
  ASSERT_EQ(ipconnect(&l.context), 0) << l.message;
  EXPECT_THAT(standin::dialogsShown()[0].fields[0].choices, ElementsAre("Alpha", "mid", "zeta"));
  EXPECT_EQ(conntest::text(l.record()->dsn), "Alpha");
  ecb->openConnections = 1;
  EXPECT_EQ(ipdisconnect(&l.context), 0);
}

}  // namespace
