// The HDFS module's option container and the client configuration document:
// the container's lines with their quoting, texts too long for it, the
// document's bytes with the addresses derived from BL_HOST and BL_PORT, the
// MapR probe, and the failures of each host call on the way.
#include "unit/bulkload/fixture.h"

namespace {
using bulktest::BulkLoad;
using bulktest::Column;

// One integer column is enough here, since no test in this group writes a row; open() just needs
// something to build its descriptions and record image from.
const std::vector<Column> kOneColumn = {{"i", 4}};

// `lines` is compared whole, so a case fails on a surplus line or a changed order as well as on a
// wrong value.
struct ContainerCase {
  const char* name;
  std::string libname;
  std::string dataSet;
  std::vector<std::string> lines;
};

class Container : public BulkLoad, public ::testing::WithParamInterface<ContainerCase> {};

TEST_P(Container, LinesInOrder) {
  const ContainerCase& c = GetParam();
  // The empty script body leaves no statement between connect and disconnect, so building this
  // container must not touch the server.
  auto& lib = connect(c.libname, "");
  open(lib, c.dataSet, kOneColumn);
  EXPECT_EQ(CreateHostbag(&ctx), 0);
  EXPECT_NE(lib.record()->bulkLoadOptions, nullptr);
  EXPECT_EQ(standin::hostbagLines(), c.lines);
  EXPECT_EQ(hostCalls(0, "svcLogLine"), std::vector<std::string>{});
  // One entry means that the text object used to build the lines is destroyed exactly once.
  EXPECT_EQ(hostCalls(0, "ttDestroy"), std::vector<std::string>{"ttDestroy"});
  disconnect(lib);
}

// An apostrophe inside a value is doubled within the quotes, so it's becomes 'it''s'. Without PWD
// the pass line is left out, not written empty. With CONFIG at both levels the data set's /ds
// replaces the libname's /lib, and one cfg line remains.
INSTANTIATE_TEST_SUITE_P(
    Lines, Container,
    ::testing::Values(
        ContainerCase{"QuotedValues", "SERVER=h USER=u PWD=\"it's\" CONFIG=/etc/hadoop", "",
                      {"user='u'", "pass='it''s'", "cfg='/etc/hadoop'"}},
        ContainerCase{"NoPasswordNoLine", "SERVER=h USER=u ENVVAR=a PICKLIST=b", "",
                      {"user='u'", "envvar='a'", "picklist='b'"}},
        ContainerCase{"DataSetBeforeLibname", "SERVER=h USER=u CONFIG=/lib", "CONFIG=/ds", {"user='u'", "cfg='/ds'"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Without credentials or configuration options nothing goes into a container:
// the HDFS module takes none and serves the path by the default configuration.
TEST_F(BulkLoad, NoContainerMeansTheDefaultConfiguration) {
  auto& lib = connect("SERVER=h", "");
  open(lib, "", kOneColumn);
  ASSERT_EQ(CreateHostbag(&ctx), 0);
  // Success with a null container is a valid outcome, so code that uses bulkLoadOptions has to
  // accept null.
  EXPECT_EQ(lib.record()->bulkLoadOptions, nullptr);
  char fileref[9] = {};
  ASSERT_EQ(svcFilerefAssign(fileref, sessionHandle(), "zavxbamv", "/tmp/plain.dat", 14, nullptr), 0);
  EXPECT_EQ(hostCalls(0, "zavxbamv"), std::vector<std::string>{"zavxbamv hdfs:///tmp/plain.dat"});
  HostFile* data = nullptr;
  FileOpenRequest request{kFileOpenMarker, 10, {}};
  ASSERT_EQ(svcFileOpen(&data, fileref, sessionHandle(), &request), 0);
  EXPECT_EQ(svcFileClose(data), 0);
  EXPECT_EQ(svcFilerefDeassign(fileref, sessionHandle()), 0);
  // Nothing was written through the handle: opening and closing it is enough to create the file.
  EXPECT_EQ(hdfsFiles(), std::vector<std::string>{"/tmp/plain.dat"});
  disconnect(lib);
}

TEST_F(BulkLoad, TextOver255BytesIsRefused) {
  // 256 bytes is one over the limit. The user line alone would have fitted, yet the expected
  // container is empty and the connection's pointer null: a refused value discards the whole
  // container, not just its own line.
  auto& lib = connect("SERVER=h USER=u CONFIG=" + std::string(256, 'c'), "");
  open(lib, "", kOneColumn);
  EXPECT_EQ(CreateHostbag(&ctx), IMP_BULKLOAD_CONTAINER);
  EXPECT_EQ(lib.record()->bulkLoadOptions, nullptr);
  EXPECT_EQ(standin::hostbagLines(), std::vector<std::string>{});
  disconnect(lib);
}

TEST_F(BulkLoad, Exactly255BytesFit) {
  auto& lib = connect("SERVER=h USER=u CONFIG=" + std::string(255, 'c'), "");
  open(lib, "", kOneColumn);
  EXPECT_EQ(CreateHostbag(&ctx), 0);
  // The limit counts the value itself. The key and the two quotes come on top, so this line is 261
  // characters long.
  EXPECT_EQ(standin::hostbagLines().back(), "cfg='" + std::string(255, 'c') + "'");
  disconnect(lib);
}

// The probe finds the temporary table's location; the document follows.
std::string probe(const std::string& location) {
  // The first two rows, a heading and one with both columns null, have to be skipped without harm.
  // The third label carries trailing blanks after "Location:", as DESCRIBE FORMATTED pads it, and
  // must still match. No further fetch is scripted, so reading stops at that row; then both
  // columns are unbound and the cursor is closed.
  return "cliExecDirect stmt=#3 text~=\"DESCRIBE FORMATTED \" -> 0\n"
         "cliBindCol stmt=#3 column=1 ctype=1 length=256 -> 0\n"
         "cliBindCol stmt=#3 column=2 ctype=1 length=2049 -> 0\n"
         "cliFetch stmt=#3 -> 0\nrow \"# col_name\" \"data_type\"\n"
         "cliFetch stmt=#3 -> 0\nrow null null\n"
         "cliFetch stmt=#3 -> 0\nrow \"Location:           \" \"" + location + "\"\n"
         "cliBindCol stmt=#3 column=1 ctype=1 length=0 -> 0\n"
         "cliBindCol stmt=#3 column=2 ctype=1 length=0 -> 0\n"
         "cliFreeStmt stmt=#3 option=0 number=1 -> 0\n";
}

// The arguments go in as given, so a case with special characters must pass them already escaped.
// Each address appears under two property names, an older and a newer one.
std::string document(const std::string& http, const std::string& fs, const std::string& principal = "") {
  std::string doc = "<configuration>\n  <property>\n    <name>dfs.http.address</name>\n    <value>" + http +
                    "</value>\n  </property>\n  <property>\n    <name>dfs.namenode.http-address</name>\n    <value>" +
                    http + "</value>\n  </property>\n  <property>\n    <name>fs.default.name</name>\n    <value>" + fs +
                    "</value>\n  </property>\n  <property>\n    <name>fs.defaultFS</name>\n    <value>" + fs +
                    "</value>\n  </property>";
  // A principal brings two properties, as it also switches authentication to kerberos. They follow
  // the previous closing tag with no line break, and the comparison is byte for byte.
  if (!principal.empty())
    doc += "  <property>\n    <name>hadoop.security.authentication</name>\n    <value>kerberos</value>\n"
           "  </property>\n  <property>\n    <name>dfs.namenode.kerberos.principal</name>\n    <value>" +
           principal + "</value>\n  </property>";
  return doc + "</configuration>";
}

struct DocumentCase {
  const char* name;
  std::string libname;
  std::string dataSet;
  std::string calls;      // the probe, when there is one
  std::string expected;
};

class Document : public BulkLoad, public ::testing::WithParamInterface<DocumentCase> {};

TEST_P(Document, Bytes) {
  const DocumentCase& c = GetParam();
  auto& lib = connect(c.libname, c.calls);
  open(lib, c.dataSet, kOneColumn);
  // The probe names the temporary table of the open.
  static char name[] = "bl_t_x";
  BulkLoadState probeState{};
  probeState.tempName = name;
  probeState.tempNameLen = 6;
  // CreateHostbag runs here without impalaInit, so the state that holds the table name is put in
  // place by hand.
  file.bulkState = &probeState;
  EXPECT_EQ(CreateHostbag(&ctx), 0);
  // probeState is a local; the fixture's record must not keep pointing at it after the test body
  // ends.
  file.bulkState = nullptr;
  EXPECT_EQ(configDocument(), c.expected);
  // A generated document is named by its fileref, without quotes, whereas a CONFIG path is quoted.
  // configDocument() relies on that difference to find the file.
  EXPECT_EQ(standin::hostbagLines().back().rfind("cfg=#LN", 0), 0u);
  disconnect(lib);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, Document,
    ::testing::Values(
        DocumentCase{"HostAlone", "SERVER=h BL_HOST=nn1", "", probe("hdfs://nn1:8020/user/hive/warehouse/bl_t_x"),
                     document("nn1:50070", "hdfs://nn1:8020")},
        DocumentCase{"MaprLocationAnyCase", "SERVER=h BL_HOST=nn1", "", probe("MapRFS:/user/bl_t_x"),
                     document("nn1:50070", "maprfs://nn1")},
        DocumentCase{"PortGivesBoth", "SERVER=h BL_HOST=nn1 BL_PORT=9000", "", probe("hdfs://x"),
                     document("nn1:9000", "hdfs://nn1:9000")},
        DocumentCase{"DataSetPort", "SERVER=h BL_HOST=nn1 BL_PORT=9000", "BL_PORT=7000", probe("hdfs://x"),
                     document("nn1:7000", "hdfs://nn1:7000")},
        DocumentCase{"PortAloneTakesServer", "SERVER=srv BL_PORT=9000", "", probe("hdfs://x"),
                     document("srv:9000", "hdfs://srv:9000")},
        DocumentCase{"SchemeKeptNoProbe", "SERVER=h BL_HOST=\"hdfs://nn1:8020\"", "", "",
                     document("nn1:50070", "hdfs://nn1:8020")},
        DocumentCase{"XmlEscaped", "SERVER=h USER=u PWD=pw BL_HOST=\"hdfs://a&b<c>:1\"", "", "",
                     document("a&amp;b&lt;c&gt;:50070", "hdfs://a&amp;b&lt;c&gt;:1")},
        DocumentCase{"Principal", "SERVER=h BL_HOST=\"hdfs://nn1:8020\" HDFS_PRINCIPAL=\"hdfs/_HOST@R'\"", "", "",
                     document("nn1:50070", "hdfs://nn1:8020", "hdfs/_HOST@R&apos;")}),
    [](const auto& info) { return std::string(info.param.name); });

// The password goes into the container alone, its apostrophe doubled.
TEST_F(BulkLoad, PasswordOnlyInContainer) {
  standin::setSecret("p'<&w");
  standin::setEngineTrace(true);
  auto& lib = connect("SERVER=h USER=u PWD=\"p'<&w\" BL_HOST=\"hdfs://nn1:8020\" CONFIG=/etc/h", "");
  open(lib, "", kOneColumn);
  EXPECT_EQ(CreateHostbag(&ctx), 0);
  const std::vector<std::string> lines = standin::hostbagLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "pass='p''<&w'");
  // Comparing the whole document also rules out an XML-escaped password, which the search for the
  // raw text below would not find.
  EXPECT_EQ(configDocument(), document("nn1:50070", "hdfs://nn1:8020"));
  for (const auto& entry : standin::filerefs()) {
    if (entry.kind == "TEMP") {
      EXPECT_EQ(bulktest::readFile(entry.path).find("p'<&w"), std::string::npos);
    }
  }
  // The host call log is searched too, since adding the pass line is itself a logged call.
  for (const std::string& call : standin::calls()) EXPECT_EQ(call.find("p'<&w"), std::string::npos) << call;
  disconnect(lib);
}

TEST_F(BulkLoad, ConfigGivenWithHostIsNotedAndReplaced) {
  auto& lib = connect("SERVER=h USER=u BL_HOST=\"hdfs://nn1:8020\" CONFIG=/etc/hadoop ENVVAR=e", "");
  open(lib, "", kOneColumn);
  EXPECT_EQ(CreateHostbag(&ctx), 0);
  EXPECT_EQ(hostCalls(0, "svcLogLine"),
            std::vector<std::string>{"svcLogLine Options CONFIG, CONFIGDIR, ENVVAR or PICKLIST are ignored if BL_HOST, "
                                     "BL_PORT or HDFS_PRINCIPAL are also given."});
  const std::vector<std::string> lines = standin::hostbagLines();
  // ENVVAR leaves no line and the cfg line holds the generated document instead of /etc/hadoop.
  // USER is not among the ignored options and stays.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "user='u'");
  EXPECT_EQ(lines[1].rfind("cfg=#LN", 0), 0u);
  disconnect(lib);
}

class ProbeFailure : public BulkLoad, public ::testing::WithParamInterface<std::string> {};

TEST_P(ProbeFailure, GivesHdfs) {
  auto& lib = connect("SERVER=h BL_HOST=nn1", GetParam());
  open(lib, "", kOneColumn);
  static char name[] = "bl_t_x";
  BulkLoadState probeState{};
  probeState.tempName = name;
  probeState.tempNameLen = 6;
  file.bulkState = &probeState;
  // CreateConfig returns the fileref of the document here: eight characters and the terminator.
  char config[9] = {};
  // A failed probe is not an error. The result is still 0 and the address falls back to hdfs with
  // port 8020.
  EXPECT_EQ(CreateConfig(&ctx, config), 0);
  file.bulkState = nullptr;
  EXPECT_EQ(bulktest::readFile(*standin::filerefLocalPath(config)), document("nn1:50070", "hdfs://nn1:8020"));
  disconnect(lib);
}

// Both columns are unbound even if binding the first one failed; after a failed execute there is
// nothing to unbind, and those cases script the close alone.
const std::string kUnbind =
    "cliBindCol stmt=#3 column=1 length=0 -> 0\ncliBindCol stmt=#3 column=2 length=0 -> 0\n"
    "cliFreeStmt stmt=#3 option=0 number=1 -> 0\n";
// A return of 1, success with information, counts as a failed probe just like -1. In the last case
// the label lacks its colon, so the maprfs value beside it is not taken, and fetching runs on to
// 100, the end of the rows.
INSTANTIATE_TEST_SUITE_P(
    Probe, ProbeFailure,
    ::testing::Values("cliExecDirect stmt=#3 -> 1\ncliFreeStmt stmt=#3 option=0 number=1 -> 0\n",
                      "cliExecDirect stmt=#3 -> -1 state=42S02 message=\"no table\"\n"
                      "cliFreeStmt stmt=#3 option=0 number=1 -> 0\n",
                      "cliExecDirect stmt=#3 -> 0\ncliBindCol stmt=#3 column=1 -> -1 state=HY000\n" + kUnbind,
                      "cliExecDirect stmt=#3 -> 0\ncliBindCol stmt=#3 column=1 -> 0\n"
                      "cliBindCol stmt=#3 column=2 -> 0\ncliFetch stmt=#3 -> -1 state=HY000\n" + kUnbind,
                      "cliExecDirect stmt=#3 -> 0\ncliBindCol stmt=#3 column=1 -> 0\n"
                      "cliBindCol stmt=#3 column=2 -> 0\ncliFetch stmt=#3 -> 0\nrow \"Location\" \"maprfs:/\"\n"
                      "cliFetch stmt=#3 -> 100\n" + kUnbind));

// Every failure of the container's host calls is message 151, with nothing left open.
class HostCallFailure : public BulkLoad, public ::testing::WithParamInterface<const char*> {};

TEST_P(HostCallFailure, IsMessage151) {
  standin::failCall(GetParam(), standin::kFailed);
  // USER, PWD and a host with a scheme together make the engine go through both the temporary file
  // and the container calls, with no probe to script.
  auto& lib = connect("SERVER=h USER=u PWD=pw BL_HOST=\"hdfs://nn:1\"", "");
  open(lib, "", kOneColumn);
  EXPECT_EQ(CreateHostbag(&ctx), IMP_BULKLOAD_CONTAINER);
  EXPECT_EQ(standin::liveFileObjects(), std::vector<std::string>{});
  disconnect(lib);
}

// The pass case fails after the user line was already accepted, and the ttDestroy case fails in
// the cleanup itself; both must still be reported.
INSTANTIATE_TEST_SUITE_P(Calls, HostCallFailure,
                         ::testing::Values("svcFilerefAssign TEMP ", "svcFileOpen TEMP 32", "svcFileClose TEMP",
                                           "ttCreate", "ttReset", "ttSetText 8", "svcHostbagAdd zavxbamv pass",
                                           "ttEnd", "ttDestroy"));

}  // namespace
