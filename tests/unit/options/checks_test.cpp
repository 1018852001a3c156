// Option texts parsed end to end: the host's loop hands each option to the
// engine's parse routine, which calls the support module's parser through the
// control block and then checks the value.
#include <functional>
#include <string>

#include "host/runtime/optionservice.h"
#include "options/options.h"
#include "options/optionrows.h"
#include "options/optionstatus.h"
#include "unit/options/fakehost.h"

namespace {

using fakehost::text;

// Runs one option text through the engine for either level. libname() and dataSet() give the text
// to standinParseOptionText, which drives iplbpar or ipdspar against the fixture's own option set,
// and the checks then read rows straight from that set's table. Both sets and the status record
// last for the whole test, so a second call adds to what the first one left. Tests that need an
// empty start for each case declare their own Level.
class OptionParse : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp keeps the test body from running, so no test calls the engine without
  // the parser library.
  void SetUp() override { ASSERT_TRUE(host.hasParser()) << "libZAVXDBI.so not found"; }
  StatusCode libname(const std::string& t) {
    return standinParseOptionText(iplbpar, &lib.set, host.ecb(), t, &status);
  }
  StatusCode dataSet(const std::string& t) {
    return standinParseOptionText(ipdspar, &ds.set, host.ecb(), t, &status);
  }
  // The table is looked up on every call instead of being kept, because the set gets it during the
  // first parse. Call this only after a parse has succeeded in building it.
  const OptionEntry& librow(int r) { return lib.set.table[r]; }
  const OptionEntry& dsrow(int r) { return ds.set.table[r]; }
  fakehost::Host host;
  fakehost::Level lib, ds;
  OptionParseStatus status{};
};

TEST_F(OptionParse, LibnameTextEndToEndWithDefaults) {
  // Mixed letter case in user and Pw shows that keywords match in any case, and the quotes keep
  // the blank inside the password.
  ASSERT_EQ(libname("DATASRC=impdsn READBUFF=500 user=alice Pw='se cret' DB_MAX_BYTES=2 INSERTBUFF=0"), 0);
  // Defaults go in after the parse, so the rows already filled from the text have to come through
  // unchanged. The loop below proves it by their marks.
  ASSERT_EQ(iplbdflt(&lib.set), 0);
  EXPECT_EQ(text(librow(libopt::kDatasrc).value->slot[0]), "impdsn");
  // A numeric option keeps its number in the length field of slot 0, so 500 is the value itself
  // and not the size of a text.
  EXPECT_EQ(librow(libopt::kReadbuff).value->slot[0].length, 500);
  EXPECT_EQ(text(librow(libopt::kUser).value->slot[0]), "alice");
  EXPECT_EQ(text(librow(libopt::kPwd).value->slot[0]), "se cret");
  EXPECT_EQ(librow(libopt::kDbMaxBytes).value->slot[0].length, 2);
  EXPECT_EQ(librow(libopt::kInsertbuff).value->slot[0].length, 1);  // no rows means one at a time
  for (int r : {libopt::kDatasrc, libopt::kReadbuff, libopt::kUser, libopt::kPwd}) {
    EXPECT_EQ(librow(r).present, 1) << r;
    EXPECT_EQ(librow(r).givenByUser, 1) << r;
    EXPECT_EQ(librow(r).defaulted, 0) << r;
  }
  // Options not given read their defaults.
  EXPECT_EQ(text(librow(libopt::kPort).value->slot[0]), "21050");
  EXPECT_EQ(librow(libopt::kServer).defaulted, 1);
  EXPECT_EQ(status.flags, 0u);
  EXPECT_TRUE(fakehost::g_msgArgs.empty());
}

TEST_F(OptionParse, DataSetTextEndToEnd) {
  // Starts at a nonzero value so that the zero expected below shows the engine cleared it.
  uint32_t word = 7;
  OptionParseRequest q{};
  std::string t = "dbcols='a b' INSERTBUFF=0 cursor=static";
  // The request points into t and does not own the text, so t has to outlive the calls below.
  q.text = t.data();
  q.textLength = static_cast<int32_t>(t.size());
  q.dataSetWord = &word;
  q.status = &status;
  // Each call takes one option and the request remembers how far it got. Three options therefore
  // need three calls with the same request: dbcols, then INSERTBUFF, then cursor.
  for (int i = 0; i < 3; ++i) ASSERT_EQ(ipdspar(&q, &ds.set, host.ecb()), 0) << i;
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(q.rowCount, 18);
  EXPECT_EQ(text(dsrow(dsopt::kDbcols).value->slot[0]), "a b");
  EXPECT_EQ(dsrow(dsopt::kInsertbuff).value->slot[0].length, 1);  // no rows means one at a time
  // The short keyword cursor lands in the CURSOR_TYPE row, and the accepted value keeps the letter
  // case it was typed in.
  EXPECT_EQ(text(dsrow(dsopt::kCursorType).value->slot[0]), "static");
  ASSERT_EQ(ipdsdflt(&ds.set), 0);
  EXPECT_EQ(text(dsrow(dsopt::kSchema).value->slot[0]), "");
  EXPECT_EQ(dsrow(dsopt::kSchema).defaulted, 1);
}

TEST_F(OptionParse, TraceLineOnlyWhenTraceIsOn) {
  ASSERT_EQ(dataSet("SCHEMA=s"), 0);
  EXPECT_TRUE(fakehost::g_traces.empty());
  // Trace goes on between two parses of the same kind, so the single line expected below can come
  // only from the second.
  host.setTrace(true);
  ASSERT_EQ(dataSet("SCHEMA=t"), 0);
  ASSERT_EQ(fakehost::g_traces.size(), 1u);
  EXPECT_EQ(fakehost::g_traces[0], "TRACE: Begin routine ipdspar");
}

struct Case {
  const char* text;
  int32_t row;
  StatusCode rc;
  // Whether the row still counts as given after the parse. Refused LIBNAME values clear it, while
  // refused data set values leave it set.
  bool presentAfter;
  bool flagged;       // the reject mark in the status record
  int32_t levelArg;   // 0: no message arguments
  // The option name the message carries, which need not be the keyword in the text: DB_MAX_BYTES=0
  // is reported as DBSERVER_MAX_BYTES.
  const char* argName;
};

// Message arguments are recorded as raw bytes, so a number is compared as its four bytes in the
// machine's own order. The explicit length keeps the zero bytes, which a plain C string would end
// at.
std::string argBytes(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Compares one parse with its case. The message check reads a global list, so the caller has to
// clear it before parsing. A failed ASSERT leaves only this helper, and the caller's loop goes on
// to the next case.
void expectCase(const Case& c, const OptionEntry& row, StatusCode rc, const OptionParseStatus& status) {
  SCOPED_TRACE(c.text);
  EXPECT_EQ(rc, c.rc);
  EXPECT_EQ(row.present, c.presentAfter ? 1 : 0);
  // The whole flag word is compared, so a stray bit beside the reject mark fails the case too.
  EXPECT_EQ(status.flags, c.flagged ? kOptParseRejected : 0u);
  if (c.levelArg) {
    ASSERT_EQ(fakehost::g_msgArgs.size(), 1u);
    ASSERT_EQ(fakehost::g_msgArgs[0].size(), 2u);
    EXPECT_EQ(fakehost::g_msgArgs[0][0], argBytes(c.levelArg));
    EXPECT_EQ(fakehost::g_msgArgs[0][1], std::string(c.argName));
  } else {
    EXPECT_TRUE(fakehost::g_msgArgs.empty());
  }
}

// Short names keep the tables readable. A READBUFF or INSERTBUFF number out of bounds gives
// kRange; the other refused values give kBad.
constexpr StatusCode kOk = 0;
constexpr StatusCode kBad = kStatusInvalidOption;
constexpr StatusCode kRange = kStatusBufferOutOfRange;

// Limits are tried on both sides: READBUFF takes 32767 but not 32768, DB_MAX_BYTES starts at 1 and
// CLIENT_MAX_BYTES at 0. In SQL_FUNCTIONS the part before the dot may have 8 characters but not 9,
// and the part after it 32 but not 33. Words must match in full, so STATICX, ALLX and AL fail. A
// refused SQL_FUNCTIONS value gives kBad with neither the reject mark nor message arguments,
// unlike the other options here.
const Case kLibnameCases[] = {
    {"CURSOR_TYPE=static", libopt::kCursorType, kOk, true, false, 0, nullptr},
    {"cursor=Forward_Only", libopt::kCursorType, kOk, true, false, 0, nullptr},
    {"CURSOR_TYPE=KEYSET", libopt::kCursorType, kBad, false, true, 11, "CURSOR_TYPE"},
    {"CURSOR_TYPE=STATICX", libopt::kCursorType, kBad, false, true, 11, "CURSOR_TYPE"},
    {"READBUFF=32767", libopt::kReadbuff, kOk, true, false, 0, nullptr},
    {"ROWSET=0", libopt::kReadbuff, kOk, true, false, 0, nullptr},
    {"READBUFF=32768", libopt::kReadbuff, kRange, false, true, 0, nullptr},
    {"READBUFF=-1", libopt::kReadbuff, kRange, false, true, 0, nullptr},
    {"INSERTBUFF=32767", libopt::kInsertbuff, kOk, true, false, 0, nullptr},
    {"INSERTBUFF=40000", libopt::kInsertbuff, kRange, false, true, 0, nullptr},
    {"INSERTBUFF=-5", libopt::kInsertbuff, kRange, false, true, 0, nullptr},
    {"DB_MAX_BYTES=1", libopt::kDbMaxBytes, kOk, true, false, 0, nullptr},
    {"DB_MAX_BYTES=0", libopt::kDbMaxBytes, kBad, false, true, 11, "DBSERVER_MAX_BYTES"},
    {"DBSERVER_MAX_BYTES=-3", libopt::kDbMaxBytes, kBad, false, true, 11, "DBSERVER_MAX_BYTES"},
    {"CLIENT_MAX_BYTES=0", libopt::kClientMaxBytes, kOk, true, false, 0, nullptr},
    {"CLIENT_MAX_BYTES=-1", libopt::kClientMaxBytes, kBad, false, true, 11, "DBCLIENT_MAX_BYTES"},
    {"SQL_FUNCTIONS=all", libopt::kSqlFunctions, kOk, true, false, 0, nullptr},
    {"SQL_FUNCTIONS=ALLX", libopt::kSqlFunctions, kBad, false, false, 0, nullptr},
    {"SQL_FUNCTIONS=AL", libopt::kSqlFunctions, kBad, false, false, 0, nullptr},
    {"SQL_FUNCTIONS='EXTERNAL_APPEND = mylib.funcs'", libopt::kSqlFunctions, kOk, true, false, 0, nullptr},
    {"SQL_FUNCTIONS=external_replace=abcdefgh.x", libopt::kSqlFunctions, kOk, true, false, 0, nullptr},
    {"SQL_FUNCTIONS=EXTERNAL_REPLACE=abcdefghi.x", libopt::kSqlFunctions, kBad, false, false, 0, nullptr},
    {"SQL_FUNCTIONS=EXTERNAL_REPLACE=lib.123456789012345678901234567890123", libopt::kSqlFunctions, kBad, false,
     false, 0, nullptr},
    {"SQL_FUNCTIONS=EXTERNAL_REPLACE=lib.12345678901234567890123456789012", libopt::kSqlFunctions, kOk, true,
     false, 0, nullptr},
    {"SQL_FUNCTIONS=EXTERNAL_REPLACE=lib", libopt::kSqlFunctions, kBad, false, false, 0, nullptr},
    {"SQL_FUNCTIONS=EXTERNAL_REPLACE", libopt::kSqlFunctions, kBad, false, false, 0, nullptr},
    {"SQL_FUNCTIONS=EXTERNAL_APPEND", libopt::kSqlFunctions, kBad, false, false, 0, nullptr},
    {"SQL_FUNCTIONS=mylib.funcs", libopt::kSqlFunctions, kBad, false, false, 0, nullptr},
    // The form is judged before the blanks go.
    {"SQL_FUNCTIONS=' ALL'", libopt::kSqlFunctions, kBad, false, false, 0, nullptr},
};

TEST_F(OptionParse, LibnameValueChecks) {
  for (const Case& c : kLibnameCases) {
    // A new level for each case means that the present mark can come only from this case's text.
    fakehost::Level level;
    OptionParseStatus st{};
    fakehost::g_msgArgs.clear();
    StatusCode rc = standinParseOptionText(iplbpar, &level.set, host.ecb(), c.text, &st);
    ASSERT_NE(level.set.table, nullptr);
    expectCase(c, level.set.table[c.row], rc, st);
  }
}

// The bounds match the LIBNAME ones, but a refused value stays in its row: present remains 1 while
// the return code and the reject mark report the refusal.
const Case kDataSetCases[] = {
    {"CURSOR_TYPE=STATIC", dsopt::kCursorType, kOk, true, false, 0, nullptr},
    {"CURSOR=keyset", dsopt::kCursorType, kBad, true, true, 22, "CURSOR_TYPE"},
    {"READBUFF=32767", dsopt::kReadbuff, kOk, true, false, 0, nullptr},
    {"READBUFF=32768", dsopt::kReadbuff, kRange, true, true, 0, nullptr},
    {"ROWSET_SIZE=-1", dsopt::kReadbuff, kRange, true, true, 0, nullptr},
    {"INSERTBUFF=32768", dsopt::kInsertbuff, kRange, true, true, 0, nullptr},
    {"INSERTBUFF=-1", dsopt::kInsertbuff, kRange, true, true, 0, nullptr},
};

TEST_F(OptionParse, DataSetValueChecksKeepTheValue) {
  for (const Case& c : kDataSetCases) {
    fakehost::Level level;
    OptionParseStatus st{};
    fakehost::g_msgArgs.clear();
    StatusCode rc = standinParseOptionText(ipdspar, &level.set, host.ecb(), c.text, &st);
    ASSERT_NE(level.set.table, nullptr);
    expectCase(c, level.set.table[c.row], rc, st);
  }
}

TEST_F(OptionParse, RejectedLibnameValueFallsBackToItsDefault) {
  EXPECT_EQ(libname("CURSOR_TYPE=KEYSET"), kStatusInvalidOption);
  // The refused KEYSET left its row not present, so the defaults step treats the option as not
  // given and fills it.
  ASSERT_EQ(iplbdflt(&lib.set), 0);
  EXPECT_EQ(text(librow(libopt::kCursorType).value->slot[0]), "FORWARD_ONLY");
  EXPECT_EQ(librow(libopt::kCursorType).defaulted, 1);
}

TEST_F(OptionParse, SqlFunctionsBlanksRemovedAndDbmsCopyRefreshed) {
  ASSERT_EQ(libname("SQL_FUNCTIONS=\"EXTERNAL_APPEND = mylib.funcs\""), 0);
  // Slot 0 holds the option text and slot 1 the copy for the DBMS. Both have to lose the blanks.
  const OptionValue& v = *librow(libopt::kSqlFunctions).value;
  EXPECT_EQ(text(v.slot[0]), "EXTERNAL_APPEND=mylib.funcs");
  // Two blanks go, so the length drops from 29 to 27 and the terminator has to move to index 27.
  EXPECT_EQ(v.slot[0].text[v.slot[0].length], '\0');
  EXPECT_EQ(text(v.slot[1]), "EXTERNAL_APPEND=mylib.funcs");
  // A later option leaves the already clean value alone.
  ASSERT_EQ(libname("SCHEMA=x"), 0);
  EXPECT_EQ(text(librow(libopt::kSqlFunctions).value->slot[1]), "EXTERNAL_APPEND=mylib.funcs");
}

TEST_F(OptionParse, SqlFunctionsDbmsCopyGrowsForAnExpandingEncoding) {
  // This mode writes each byte twice. The trailing blank is dropped before the conversion, so ALL
  // becomes AALLLL with no doubled blank at the end.
  fakehost::g_transcode = fakehost::Transcode::kDouble;
  ASSERT_EQ(libname("SQL_FUNCTIONS='ALL '"), 0);
  const CountedText& d = librow(libopt::kSqlFunctions).value->slot[1];
  EXPECT_EQ(text(d), "AALLLL");
  // Six bytes of text and one for the terminator.
  EXPECT_GE(d.capacity, 7);
  EXPECT_EQ(d.pool, lib.set.pool);
  EXPECT_TRUE(lib.pool.live.count(d.text));
}

struct TranscodeCase {
  fakehost::Transcode mode;
  bool multibyte;
  StatusCode rc;
  // Null where the parse is expected to fail; the copy is then not looked at.
  const char* dbmsCopy;
};

TEST_F(OptionParse, SqlFunctionsTranscodeFailures) {
  // A failed conversion is an error while multibyte is off. With it on, the parse succeeds and the
  // copy is the cleaned text, not converted. Running out of memory is an error even then.
  const TranscodeCase cases[] = {
      {fakehost::Transcode::kFail, false, kStatusTranscodeFailed, nullptr},
      {fakehost::Transcode::kNoMemory, true, kStatusTranscodeFailed, nullptr},
      {fakehost::Transcode::kFail, true, 0, "ALL"},
  };
  for (const TranscodeCase& c : cases) {
    fakehost::Level level;
    OptionParseStatus st{};
    fakehost::g_transcode = c.mode;
    host.setMultibyte(c.multibyte);
    StatusCode rc = standinParseOptionText(iplbpar, &level.set, host.ecb(), "SQL_FUNCTIONS='ALL '", &st);
    EXPECT_EQ(rc, c.rc);
    if (c.dbmsCopy) {
      EXPECT_EQ(text(level.set.table[libopt::kSqlFunctions].value->slot[1]), c.dbmsCopy);
    }
  }
}

TEST_F(OptionParse, SqlFunctionsCopyAllocationFailure) {
  // Table, value record and the parser's two texts come first; the grown copy is next.
  lib.pool.failAt = 5;
  fakehost::g_transcode = fakehost::Transcode::kDouble;
  // The failed allocation comes back as a transcode failure, not as kStatusNoMemory, because it
  // happens while the DBMS copy is being made.
  EXPECT_EQ(libname("SQL_FUNCTIONS='ALL  '"), kStatusTranscodeFailed);
}

TEST_F(OptionParse, ParserAndArgumentFailuresPassThrough) {
  // Any nonzero code will do for these three, as the engine hands on what the parser returned.
  EXPECT_NE(libname("NOSUCH=1"), 0);
  EXPECT_NE(libname("READBUFF=many"), 0);
  EXPECT_NE(libname("STRINGDATES=maybe"), 0);
  OptionParseRequest q{};
  EXPECT_EQ(iplbpar(&q, nullptr, host.ecb()), kStatusEngineBlockAccess);
  EXPECT_EQ(ipdspar(&q, nullptr, host.ecb()), kStatusEngineBlockAccess);
  EXPECT_EQ(ipdspar(nullptr, &ds.set, host.ecb()), kStatusEngineBlockAccess);
  fakehost::Level broke;
  // The first allocation is the option table, so this fails before there is any row to fill.
  broke.pool.failAt = 1;
  EXPECT_EQ(standinParseOptionText(iplbpar, &broke.set, host.ecb(), "USER=u", &status), kStatusNoMemory);
}


// Every option routine that lacks a record it needs raises message 12 with
// the engine's name, so the host never shows the arguments of an earlier one.
TEST_F(OptionParse, MissingRecordsNameTheEngine) {
  OptionParseRequest q{};
  OptionHolderPair pair{};
  // The calls are stored and made in the loop, so the argument list can be cleared just before
  // each one. Lambdas that capture do so by reference, which works because q, pair and the fixture
  // outlive the loop.
  const struct {
    const char* routine;
    std::function<StatusCode()> call;
  } cases[] = {
      {"iplbpar", [&] { return iplbpar(&q, nullptr, host.ecb()); }},
      {"ipdspar", [&] { return ipdspar(nullptr, &ds.set, host.ecb()); }},
      {"iplbdflt", [] { return iplbdflt(nullptr); }},
      {"ipdsdflt", [] { return ipdsdflt(nullptr); }},
      {"iplbotab", [] { OptionSet none{}; return iplbotab(&none); }},
      {"ipoptvec", [] { return ipoptvec(nullptr); }},
      {"ipoptdesc", [&] { return ipoptdesc(nullptr, nullptr, lib.pool.pool(), &pair); }},
      {"ipoptdescl", [&] { return ipoptdescl(nullptr, nullptr, lib.pool.pool(), &pair); }},
      {"ipyoeinf", [] { return ipyoeinf(nullptr, 138, nullptr); }},
  };
  for (const auto& c : cases) {
    fakehost::g_msgArgs.clear();
    EXPECT_EQ(c.call(), kStatusEngineBlockAccess) << c.routine;
    // Exactly one message with one argument. The count of 7 takes in the literal's terminating
    // null after the six letters of IMPALA.
    EXPECT_EQ(fakehost::g_msgArgs, (std::vector<std::vector<std::string>>{{std::string("IMPALA", 7)}})) << c.routine;
  }
}

}  // namespace
