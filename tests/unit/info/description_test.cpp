// ipconinf: the engine connection description as 2-byte text, full and
// inner, for each way a library names its server, its failures with the
// work block returned, and the answers of the other request types.
#include <gmock/gmock.h>

#include "frame/routines.h"
#include "frame/statuscodes.h"
#include "frame/statusnames.h"
#include "unit/info/fixture.h"

namespace {
using infotest::wide;

class Description : public infotest::Engine {};

// The inner description is not listed here. The test cuts it out of the full one, so the two
// expectations cannot drift apart.
struct Case {
  const char* name;
  std::string options;
  std::string full;
};
// Its 20 characters do double duty: most cases are built on it, and the test uses its length to
// find where the inner description begins.
const std::string kOuter = "DRIVER=SQL;CONOPTS=(";
const std::string kCloudera = "DRIVER=Cloudera ODBC Driver for Impala;";
// Each expected text ends in CATALOG=MYLIB because describe() names the library MYLIB unless told
// otherwise. Values are reworked on the way: the principal impala/node@R is split at the slash and
// the at sign into KrbServiceName=impala, KrbFQDN=node and KrbRealm=R. A quote inside a quoted
// value is doubled, so /t"x becomes "/t""x". A closing brace is doubled inside braces, so p;w}
// becomes {p;w}}}.
const Case kCases[] = {
    {"DsnWithSchemaAndUser", "DATASRC=impdsn SCHEMA=sales USER=ann",
     "DRIVER=SQL;CONOPTS=(DRIVER=IMPALA;SCHEMA=sales;IMPALA_DSN=impdsn;CONOPTS=();UID=ann;CATALOG=MYLIB)"},
    {"DataDirectDsn", "DATASRC=impdsn DRIVER_VENDOR=DATADIRECT",
     kOuter + "DRIVER=IMPALA;IMPALA_DSN=impdsn;CONOPTS=(UseCurrentSchema=1;);CATALOG=MYLIB)"},
    {"ServerWithoutPortTakesTheDefault", "SERVER=h",
     kOuter + "DRIVER=IMPALA;PORT=21050;CONOPTS=(" + kCloudera + "HOST=h;);CATALOG=MYLIB)"},
    {"SchemaWinsOverDatabase", "SERVER=h PORT=1 DATABASE=d SCHEMA=s",
     kOuter + "DRIVER=IMPALA;SCHEMA=s;PORT=1;CONOPTS=(" + kCloudera + "HOST=h;);CATALOG=MYLIB)"},
    {"DatabaseAloneIsTheSchema", "SERVER=h DATABASE=d",
     kOuter + "DRIVER=IMPALA;SCHEMA=d;PORT=21050;CONOPTS=(" + kCloudera + "HOST=h;);CATALOG=MYLIB)"},
    {"DataDirectServer", "SERVER=h DRIVER_VENDOR=DATADIRECT",
     kOuter + "DRIVER=IMPALA;PORT=21050;CONOPTS=(DRIVER=DataDirect 7.1 Impala Wire Protocol;UseCurrentSchema=1;HOST=h;);"
              "CATALOG=MYLIB)"},
    {"KerberosOptionsAndFolders",
     "SERVER=h PORT=2 DRIVER_VENDOR=MAPR IMPALA_PRINCIPAL=impala/node@R CONOPTS='a=1' HDFS_TEMPDIR='/t\"x' SCRATCH_DB=tmp",
     kOuter + "DRIVER=IMPALA;PORT=2;CONOPTS=(DRIVER=MapR Impala ODBC Driver;HOST=h;AuthMech=1;KrbServiceName=impala;"
              "KrbFQDN=node;KrbRealm=R;a=1;);HDFS_TEMPDIR=\"/t\"\"x\";SCRATCH_DB=\"tmp\";CATALOG=MYLIB)"},
    // The host may connect with the description: a value cannot end its attribute early.
    {"PasswordWithSeparatorsStaysOneValue", "DATASRC=d USER=ann PWD='p;w}'",
     kOuter + "DRIVER=IMPALA;IMPALA_DSN=d;CONOPTS=();UID=ann;PWD={p;w}}};CATALOG=MYLIB)"},
};

class Descriptions : public Description, public ::testing::WithParamInterface<Case> {};

TEST_P(Descriptions, FullAndInnerAsTwoByteText) {
  auto& lib = library(GetParam().options);
  const infotest::Described d = describe(lib);
  ASSERT_EQ(d.rc, 0);
  const std::string& full = GetParam().full;
  EXPECT_EQ(d.full, wide(full));
  // The inner text is the full one without the 20 leading characters and without the last
  // parenthesis, so a full text of 100 characters leaves 79.
  EXPECT_EQ(d.inner, wide(full.substr(kOuter.size(), full.size() - kOuter.size() - 1)));
  // Both texts lie inside the one work block, at fixed offsets. describe() has already given that
  // block back, so only the addresses are compared here; the characters have to come from its
  // copies.
  EXPECT_EQ(d.record.inner, reinterpret_cast<char16_t*>(d.record.work + kDescInnerOffset));
  EXPECT_EQ(d.record.full, reinterpret_cast<char16_t*>(d.record.work + kDescFullOffset));
}
INSTANTIATE_TEST_SUITE_P(Libraries, Descriptions, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Description, SupportTextAndTheLibraryNameWithoutPadding) {
  auto& lib = library("DATASRC=impdsn USER=ann");
  // Counting from here leaves out the calls that building the library made.
  const size_t from = standin::calls().size();
  const infotest::Described d = describe(lib, "L");
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(hostCalls(from, "fwConnDescription"), std::vector<std::string>{"fwConnDescription 0 5000"});
  EXPECT_EQ(d.support, "IMPALA OPTIONS USER DATASRC");
  // The host's name field is padded with blanks to its full size. The parenthesis straight after
  // the L shows that the padding was dropped.
  EXPECT_TRUE(d.full.ends_with(u";CATALOG=L)"));
}

TEST_F(Description, SessionTextIsTranscoded) {
  // Byte E4 is U+00E4 in Latin-1, so one session byte becomes one 2-byte character.
  auto& lib = library("DATASRC=d SCHEMA=s\xE4lj");   // the default session is Latin-1
  const infotest::Described d = describe(lib);
  ASSERT_EQ(d.rc, 0);
  EXPECT_TRUE(d.inner.starts_with(u"DRIVER=IMPALA;SCHEMA=s\u00E4lj;"));
}

// The single-byte description holds at most 4999 characters.
TEST_F(Description, OneCharacterTooManyIsRefused) {
  // This is the whole description with nothing before the semicolon that closes the user's
  // CONOPTS. It has 73 characters, which leaves 4926 for the filler to reach exactly 4999.
  const std::string fixed = "DRIVER=SQL;CONOPTS=(DRIVER=IMPALA;IMPALA_DSN=d;CONOPTS=(;);CATALOG=MYLIB)";
  const std::string fits(4999 - fixed.size(), 'x');
  auto& ok = library("DATASRC=d CONOPTS=" + fits);
  const infotest::Described d = describe(ok);
  ASSERT_EQ(d.rc, 0);
  EXPECT_EQ(d.full.size(), 4999u);

  // One more x makes 5000 characters, the first length that is refused.
  auto& over = library("DATASRC=d CONOPTS=" + fits + "x");
  // Taken after the library is built, so that a difference afterwards can only come from the
  // description request.
  const int64_t live = standin::liveBlocks(over.pool);
  const infotest::Described refused = describe(over);
  EXPECT_EQ(refused.rc, IMP_BAD_FUNCTION_REQUEST);
  // describe() fills the record with A5 bytes before the call, so a null pointer here was written
  // by ipconinf and was not there by chance.
  EXPECT_EQ(refused.record.work, nullptr);
  EXPECT_EQ(refused.record.inner, nullptr);
  EXPECT_EQ(refused.record.full, nullptr);
  EXPECT_EQ(standin::liveBlocks(over.pool), live);
}

TEST_F(Description, FailuresReturnTheWorkBlock) {
  struct Failure {
    const char* what;
    std::function<void(EngineControlBlock*)> arrange;
    StatusCode rc;
  };
  // The first three failures get a status of the engine's own choosing, while the code from the
  // support module is handed on unchanged.
  const Failure failures[] = {
      {"no work block", [](EngineControlBlock*) { standin::failAllocation(1); }, X_ENOMEM},
      {"no description routine", [](EngineControlBlock* e) { e->fwConnDescription = nullptr; }, StatusCode{0x80B}},
      {"no 2-byte transcoder", [](EngineControlBlock* e) { e->privateBlock->sessionToText16 = nullptr; },
       IMP_BAD_FUNCTION_REQUEST},
      {"support module fails", [](EngineControlBlock*) { standin::failCall("fwConnDescription 0 5000", 0x80FF0042); },
       StatusCode(0x80FF0042)},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    auto& lib = library("DATASRC=d PWD=pw");
    // Two of the failures overwrite pointers in the engine that every round shares, so both are
    // saved here and put back after the call. Without that, a later round would fail for an
    // earlier round's reason.
    FwConnDescriptionFn* routine = ecb->fwConnDescription;
    Transcoder* transcoder = block()->sessionToText16;
    const int64_t live = standin::liveBlocks(lib.pool);
    // Arranged only after the library exists, so that the first allocation to fail is one made by
    // the request and not one made while building the library.
    f.arrange(ecb);
    const infotest::Described d = describe(lib);
    ecb->fwConnDescription = routine;
    block()->sessionToText16 = transcoder;
    EXPECT_EQ(d.rc, f.rc);
    EXPECT_EQ(d.record.work, nullptr);
    EXPECT_EQ(d.record.inner, nullptr);
    EXPECT_EQ(standin::liveBlocks(lib.pool), live);
  }
}

TEST_F(Description, InvalidSessionTextIsRefused) {
  // The transcoders are chosen when the engine is created. The engine from SetUp belongs to a
  // Latin-1 session, so it has to go and a new one be created after the session is changed.
  ecb->ipdestroy(ecb);
  // Cleared so that a failed creation below does not leave a pointer to the destroyed engine.
  ecb = nullptr;
  standin::setSession(true, standin::kUtf8, true);
  int32_t status = 0;
  CreationRecord creation{nullptr, nullptr, nullptr, &status};
  ASSERT_EQ(image->modules[0]->create(nullptr, &creation), 0);
  ecb = creation.ecb;
  // The byte FF cannot occur in UTF-8, so the schema has no 2-byte form. In the Latin-1 session it
  // would have been an ordinary letter.
  auto& lib = library("DATASRC=d SCHEMA=\xFF");
  EXPECT_EQ(describe(lib).rc, IMP_BAD_FUNCTION_REQUEST);
}

TEST_F(Description, APasswordIsNeverTraced) {
  standin::setSecret("s3cr3t");
  standin::setEngineTrace(true);
  standin::traceFlags()->detail = 1;
  auto& lib = library("DATASRC=d USER=ann PWD=s3cr3t");
  // Only traces from here on are compared, which keeps those of building the library out of the
  // list.
  const size_t from = standin::traces().size();
  const infotest::Described d = describe(lib);
  ASSERT_EQ(d.rc, 0);
  EXPECT_NE(d.full.find(u"PWD=s3cr3t;"), std::u16string::npos) << "the host may connect with it";
  const std::vector<std::string> all = standin::traces();
  // The list must match exactly. Even with the detail flag on, the entry and exit lines are all
  // that is traced, so no part of the description gets out that way.
  EXPECT_THAT(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end()), ::testing::ElementsAre("IMPALA:  Enter ipconinf, type 1",
                                                        "IMPALA:  Exit ipconinf, rc = 0x00000000"));
}

// ---- the other request types ---------------------------------------------------

TEST_F(Description, OtherTypes) {
  auto& lib = library("DATASRC=d");
  // The fixture owns each request through a unique_ptr, so this pointer stays good for all the
  // calls below, even if the list of requests grows.
  LibraryRequest* req = &request(lib).request;
  int32_t out[4] = {};

  EXPECT_EQ(ipconinf(ecb, req, 12, out), 0);
  // Type 12 answers with a plain number in the first word of the caller's area.
  EXPECT_EQ(out[0], 81);

  size_t from = standin::calls().size();
  EXPECT_EQ(ipconinf(ecb, req, 4, out), 0);
  EXPECT_EQ(hostCalls(from, "fw"), std::vector<std::string>{"fwDescribeType4"});
  standin::failCall("fwDescribeType4", 0x80FF0043);
  // A failure of the support module's routine is returned as it came, here and for type 11 below.
  EXPECT_EQ(ipconinf(ecb, req, 4, out), StatusCode(0x80FF0043));

  from = standin::calls().size();
  EXPECT_EQ(ipconinf(ecb, req, 11, out), 0);
  EXPECT_EQ(hostCalls(from, "fw"), std::vector<std::string>{"fwDescribeTitle Quillon to Impala"});
  standin::failCall("fwDescribeTitle Quillon to Impala", 0x80FF0044);
  EXPECT_EQ(ipconinf(ecb, req, 11, out), StatusCode(0x80FF0044));

  // These are the neighbours of the four answered types 1, 4, 11 and 12, with zero and a negative
  // number to cover both ends.
  for (int32_t type : {0, 2, 3, 5, 6, 7, 8, 9, 10, 13, -1}) EXPECT_EQ(ipconinf(ecb, req, type, out), X_ENOSUP) << type;
  // The host reaches it through the control block.
  using Fn = StatusCode(EngineControlBlock*, void*, int32_t, void*);
  EXPECT_EQ(reinterpret_cast<Fn*>(ecb->ipconinf)(ecb, req, 12, out), 0);
}

}  // namespace
