// zavhost as its user meets it, on the Impala stand-in through unixODBC: the
// program runs scripts of requests, and what it prints (rows, counts,
// messages, masks) is checked against the tables as raw ODBC reads them.
#include <gmock/gmock.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/odbcenv.h"
#include "host/runtime/messages.h"
#include "integration/roadvalues.h"

namespace {

using roadvalues::Raw;
using testing::HasSubstr;
using testing::Not;

constexpr const char* kImpala = "DRIVER={Cloudera ODBC Driver for Impala};HOST=localhost;PORT=21050;";
constexpr const char* kStart = "load\ncreate\nassign imp SERVER=localhost PORT=21050\n";

struct Output {
  std::string text;
  int status = -1;
};

class Zavhost : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    odbc = std::make_unique<fixtures::OdbcEnv>();
    std::filesystem::create_directories(odbc->dir() + "/hdfs/tmp");
    setenv("HDFS_STANDIN_DIR", (odbc->dir() + "/hdfs").c_str(), 1);
  }
  static void TearDownTestSuite() { odbc.reset(); }

  // Writes a file into the folder zavhost runs in.
  static void file(const std::string& name, const std::string& bytes) {
    std::ofstream(odbc->dir() + "/" + name, std::ios::binary) << bytes;
  }

  // Runs the requests after loading the engine, creating one and assigning
  // `imp` on the stand-in, in a UTF-8 locale, with the modules of a folder.
  static Output zavhost(const std::string& requests, const std::string& start = kStart,
                        const std::string& modules = fixtures::moduleDir()) {
    static int runs = 0;
    const std::string script = odbc->dir() + "/run" + std::to_string(++runs) + ".zav";
    std::ofstream(script) << start << requests;
    const std::string command = "cd '" + odbc->dir() + "' && LC_ALL=C.UTF-8 '" + fixtures::moduleDir() +
                                "/../bin/zavhost' --modules '" + modules + "' '" + script + "' 2>&1";
    Output out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    std::array<char, 4096> chunk;
    for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), p)) > 0;) out.text.append(chunk.data(), n);
    const int status = pclose(p);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
  }

  static int64_t count(Raw& raw, const std::string& table) {
    const auto rows = roadvalues::rawRows(raw, "SELECT COUNT(*) FROM " + table, {tablehost::Kind::Number});
    if (rows.size() != 1 || rows[0][0].null) return -1;
    double n;
    std::memcpy(&n, &rows[0][0].bits, sizeof n);
    return static_cast<int64_t>(n);
  }

  static std::unique_ptr<fixtures::OdbcEnv> odbc;
};
std::unique_ptr<fixtures::OdbcEnv> Zavhost::odbc;

// A message as the session's language renders it, with one text argument.
std::string rendered(const char* text, const std::string& arg) {
  EXPECT_NE(text, nullptr);
  if (text == nullptr) return {};
  const standin::MessageArg a{arg.data(), static_cast<int32_t>(arg.size())};
  return standin::renderMessage(text, std::span<const standin::MessageArg>(&a, 1)).text;
}

// The invalid-value message with its level and option name.
std::string badValue(const char* text, int32_t level, const std::string& name) {
  EXPECT_NE(text, nullptr);
  if (text == nullptr) return {};
  const standin::MessageArg args[] = {{&level, 4}, {name.data(), static_cast<int32_t>(name.size())}};
  return standin::renderMessage(text, args).text;
}

TEST_F(Zavhost, WritesCountTheRowsTheEngineWrote) {
  Raw raw(kImpala);
  ASSERT_TRUE(raw.ok());
  struct Case {
    const char* table;
    const char* values;   // of x, a TINYINT: 1000 and above fail on the server
    const char* options;
    const char* failure;
    const char* result;
    int64_t written;
  };
  const Case cases[] = {
      // The execution of rows 1-3 fails on row 3; rows 1 and 2 are in.
      {"mid", "1,2,1000,4,5", "INSERTBUFF=3", "append imp mid: line 4: 0x8020180D", "append imp mid: 0 (2 rows written)", 2},
      // Rows 4 and 5 go out at the close; row 5 fails.
      {"atclose", "1,2,3,4,5000", "INSERTBUFF=3", "append imp atclose: 0x80201831",
       "append imp atclose: 0x80201831 (4 rows written)", 4},
      // Every row of the first execution fails.
      {"whole", "1000,2000,3", "INSERTBUFF=2", "append imp whole: line 3: 0x8020180D",
       "append imp whole: 0 (0 rows written)", 0},
      {"single", "1,1000,3", "INSERTBUFF=1", "append imp single: line 3: 0x8020180D",
       "append imp single: 0 (1 row written)", 1},
  };
  std::string requests;
  for (const Case& c : cases) {
    ASSERT_TRUE(raw.run(std::string("CREATE TABLE ") + c.table + " (id INT, x TINYINT)"));
    std::string csv = "id,x\n";
    std::string values = c.values;
    int id = 0;
    for (size_t at = 0; at <= values.size();) {
      const size_t comma = std::min(values.find(',', at), values.size());
      csv += std::to_string(++id) + "," + values.substr(at, comma - at) + "\n";
      at = comma + 1;
    }
    file(std::string(c.table) + ".csv", csv);
    requests += std::string("append imp ") + c.table + " " + c.table + ".csv " + c.options + "\n";
  }
  const Output out = zavhost(requests);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    EXPECT_THAT(out.text, HasSubstr(c.failure));
    EXPECT_THAT(out.text, HasSubstr(std::string(c.result) + "\n"));
    EXPECT_EQ(count(raw, c.table), c.written);
  }
}

TEST_F(Zavhost, AFailedFetchPrintsAndCountsNoRow) {
  {
    Raw raw(kImpala);
    ASSERT_TRUE(raw.ok());
    ASSERT_TRUE(raw.run("CREATE TABLE f (id INT)"));
    ASSERT_TRUE(raw.run("INSERT INTO f VALUES (1), (2), (3)"));
    // The view's second row holds a text where its first made a number.
    ASSERT_TRUE(raw.run("CREATE VIEW fv AS SELECT id, CASE WHEN id = 2 THEN 'x' ELSE id END AS w FROM f"));
    ASSERT_TRUE(raw.run("CREATE TABLE ft (id INT, at TIMESTAMP)"));
    ASSERT_TRUE(raw.run("INSERT INTO ft VALUES (1, CAST('2020-01-01 00:00:00' AS TIMESTAMP)), "
                        "(2, CAST('2021-01-01 00:00:00' AS TIMESTAMP))"));
  }
  {
    // A stored timestamp the driver cannot convert, written beside the stand-in into its database.
    Raw lite(std::string("DRIVER=SQLite3;Database=") + odbc->dir() + "/impala/default.db");
    ASSERT_TRUE(lite.ok());
    ASSERT_TRUE(lite.run("UPDATE ft SET at = 'garbage' WHERE id = 1"));
  }
  const Output out = zavhost(
      "assign one SERVER=localhost PORT=21050 READBUFF=1\n"
      "read imp fv READBUFF=1\n"
      "query one SELECT id, w FROM fv ORDER BY id\n"
      "read imp ft READBUFF=1\n"
      "lookup imp fv id=2\n");
  // What each read prints, from its header to its result line.
  for (const char* printed : {"id,w\n1,1\nread imp fv: 0x80201820 (1 row)\n",
                              "id,w\n1,1\nquery one: 0x80201820 (1 row)\n",
                              "id,at\nread imp ft: 0x80201820 (0 rows)\n",
                              "id,w\nlookup imp fv: 0x80201820 (0 rows)\n"})
    EXPECT_THAT(out.text, HasSubstr(printed));
  EXPECT_THAT(out.text, HasSubstr("  ERROR: CLI cursor extended fetch error: [Impala stand-in] value is not a number: x"));
  EXPECT_EQ(out.status, 1);
}

TEST_F(Zavhost, AFlaggedValueIsNoNull) {
  {
    Raw raw(kImpala);
    ASSERT_TRUE(raw.ok());
    ASSERT_TRUE(raw.run("CREATE TABLE early (id INT, at TIMESTAMP)"));
    // A year below 100 is no datetime of the host; a NULL beside it for contrast.
    ASSERT_TRUE(raw.run("INSERT INTO early VALUES (1, NULL), (2, CAST('0050-01-01 00:00:00' AS TIMESTAMP))"));
  }
  const Output out = zavhost("read imp early\n");
  EXPECT_THAT(out.text, HasSubstr("id,at\n1,\n2,#FLAGGED\n  flagged: row 2, at: no datetime the host can hold; not NULL\n"
                                  "read imp early: 0 (2 rows, 1 value flagged)\n"));
  EXPECT_EQ(out.status, 0);
}

TEST_F(Zavhost, FailuresInTheSessionsLanguage) {
  struct Case {
    const char* language;
    std::string start;
    const char* request;
    const char* shown;      // the result line
    std::string message;    // the ERROR line's text
  };
  const std::string noCli = "load\ncreate nocli\n";
  const Case cases[] = {
      {"ja", kStart, "assign bad FOO=1", "assign bad: 0x80003816", rendered(standin::findHostMessage("ja", 7, 22), "FOO")},
      {"zh", kStart, "assign bad READBUFF=many", "assign bad: 0x80003817",
       badValue(standin::findHostMessage("zh", 7, 23), 11, "READBUFF")},
      {"zh", kStart, "assign bad DATASRC=nosuch", "assign bad: 0x80201803",
       rendered(standin::findMessage("zh", 1027, 3),
                "[unixODBC][Driver Manager]Data source name not found and no default driver specified")},
      {"ja", noCli, "assign bad SERVER=localhost", "assign bad: 0x8000080B",
       standin::findHostMessage("ja", 1, 11)},
      {"zh", "load\ncreate\nassign imp SERVER=localhost PORT=21050 HDFS_TEMPDIR=/nosuch\n",
       "exec imp CREATE TABLE lang (id INT)\nappend imp lang lang.csv BULKLOAD=YES", "append imp lang: line 2: 0x8020180D",
       rendered(standin::findMessage("zh", 1027, 13), "bulk load directory '/nosuch' does not exist")},
  };
  file("lang.csv", "id\n1\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    // A failure before, whose arguments must not fill the next one's message.
    const Output out = zavhost(std::string("read imp nosuch\nlanguage ") + c.language + "\n" + c.request + "\n", c.start);
    EXPECT_THAT(out.text, HasSubstr(std::string(c.shown) + "\n  ERROR: " + c.message + "\n"));
    EXPECT_THAT(out.text, Not(HasSubstr("message arguments")));
    EXPECT_EQ(out.status, 1);
  }
}

// A value refused by the host's parser or by the engine's own checks names
// its option, at the libname and at the data set level alike.
TEST_F(Zavhost, ARefusedValueNamesItsOption) {
  const Output out = zavhost("exec imp CREATE TABLE opts (id INT)\nread imp opts CURSOR_TYPE=sideways\n"
                             "read imp opts READBUFF=some\nassign c SERVER=localhost CURSOR_TYPE=sideways\n");
  for (const char* shown : {"Invalid value of option CURSOR_TYPE (option level 22).",
                            "Invalid value of option READBUFF (option level 22).",
                            "Invalid value of option CURSOR_TYPE (option level 11)."})
    EXPECT_THAT(out.text, HasSubstr(std::string("  ERROR: ") + shown + "\n"));
}

// A message shown without the arguments its text wants is the host's
// problem to report: the SQL_FUNCTIONS check hands over none for the
// invalid-value message, which wants the level and the name.
TEST_F(Zavhost, AMessageWithoutItsArgumentsIsReported) {
  const Output out = zavhost("assign f SERVER=localhost SQL_FUNCTIONS=most\n", "load\ncreate\n");
  EXPECT_THAT(out.text, HasSubstr("assign f: 0x80003817\n"));
  EXPECT_THAT(out.text, HasSubstr("host: message: directive at byte "));
  EXPECT_EQ(out.status, 1);
}

// The catalogs come from the folder --modules names, like every other module:
// one without the Japanese catalog leaves the host's own word that a text is missing.
TEST_F(Zavhost, CatalogsComeFromTheModuleFolder) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(odbc->dir()) / "modules";
  fs::create_directory(folder);
  for (const auto& entry : fs::directory_iterator(fixtures::moduleDir()))
    if (entry.path().filename() != "liblumcatja.so") fs::create_symlink(entry.path(), folder / entry.path().filename());
  const Output out = zavhost("language ja\nassign bad DATASRC=nosuch\nlanguage zh\nassign bad DATASRC=nosuch\n",
                             kStart, folder.string());
  EXPECT_THAT(out.text, HasSubstr("assign bad: 0x80201803\n  ERROR: " +
                                  rendered(standin::findHostMessage("ja", standin::kNoMessageSet, standin::kNoMessageNumber), "0x80201803")));
  EXPECT_THAT(out.text, HasSubstr("  ERROR: " + rendered(standin::findMessage("zh", 1027, 3),
                                                         "[unixODBC][Driver Manager]Data source name not found and no "
                                                         "default driver specified")));
}

TEST_F(Zavhost, OdbcinfoFailsOnAFailedConnect) {
  const std::pair<const char*, int> cases[] = {{"odbcinfo DSN=nosuch", 1}, {"odbcinfo DRIVER={Cloudera ODBC Driver for Impala};HOST=localhost", 0}};
  for (const auto& [request, status] : cases) {
    SCOPED_TRACE(request);
    const Output out = zavhost(std::string(request) + "\n", "load\ncreate\n");
    EXPECT_THAT(out.text, HasSubstr(status == 0 ? "odbcinfo: connected and disconnected" : "odbcinfo: failed"));
    EXPECT_EQ(out.status, status);
  }
}

TEST_F(Zavhost, Utf8CsvThroughBothRoadsReadsBackTheSameBytes) {
  Raw raw(kImpala);
  ASSERT_TRUE(raw.ok());
  ASSERT_TRUE(raw.run("CREATE TABLE utf (id INT, s STRING)"));
  const std::vector<std::string> texts = {"Gr\xC3\xBC\xC3\x9F" "e", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
                                          "Chlo\xC3\xA9 says \"hi\"", "\xF0\x9F\x98\x80 and \xE2\x82\xAC"};
  std::string csv = "id,s\n";
  for (size_t i = 0; i < texts.size(); ++i) {
    std::string quoted;
    for (char ch : texts[i]) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    csv += std::to_string(i + 1) + ",\"" + quoted + "\"\n";
  }
  file("params.csv", csv);
  file("bulk.csv", csv);
  const Output out = zavhost("append imp utf params.csv INSERTBUFF=10\nappend imp utf bulk.csv BULKLOAD=YES\n");
  EXPECT_THAT(out.text, HasSubstr("session encoding   utf-8"));
  EXPECT_EQ(out.status, 0) << out.text;
  const auto rows = roadvalues::rawRows(raw, "SELECT id, s FROM utf ORDER BY id",
                                        {tablehost::Kind::Number, tablehost::Kind::Character});
  ASSERT_EQ(rows.size(), 2 * texts.size());
  // Each id once from each road, with the file's bytes.
  for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows[r][1].text, texts[r / 2]) << "row " << r;
}

// The day's last microsecond in the year 9999 reaches the server on its own
// date on both roads, not as NULL.
TEST_F(Zavhost, TheLastMicrosecondOfAFarDayKeepsItsDate) {
  Raw raw(kImpala);
  ASSERT_TRUE(raw.ok());
  ASSERT_TRUE(raw.run("CREATE TABLE far (id INT, at TIMESTAMP)"));
  file("far.csv", "id:num,at:datetime\n1,9999-12-31 23:59:59.999999\n");
  const Output out = zavhost("append imp far far.csv\nappend imp far far.csv BULKLOAD=YES\n");
  EXPECT_EQ(out.status, 0) << out.text;
  const auto rows = roadvalues::rawRows(raw, "SELECT CAST(at AS STRING) FROM far", {tablehost::Kind::Character});
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) EXPECT_EQ(row[0].text.substr(0, 20), "9999-12-31 23:59:59.");
}

// A connection dialog the user cancels (here: no terminal, no reply) fails
// the assign with the host's own words for it.
TEST_F(Zavhost, ACancelledDialogSaysSo) {
  // The second dialog follows a connect that failed: the status shown in
  // between used up that failure's message arguments.
  for (const char* requests : {"assign dlg SERVER=localhost PORT=21050 PROMPT=YES\n",
                               "dialog DATASRC=nosuch\nassign dlg PROMPT=YES\n"}) {
    SCOPED_TRACE(requests);
    const Output out = zavhost(requests);
    EXPECT_THAT(out.text, HasSubstr("assign dlg: 0x8012102C\n  ERROR: The connection dialog was cancelled.\n"));
    EXPECT_THAT(out.text, Not(HasSubstr("host: ")));
    EXPECT_EQ(out.status, 1);
  }
}

// A Latin-1 session reads its CSV as Latin-1 and prints in it; the choice is
// made before the engine exists.
TEST_F(Zavhost, TheSessionsEncodingCanBeChosen) {
  file("latin.csv", "id:num,s:char(8)\n1,Chlo\xE9\n");
  const Output out = zavhost("encoding latin1\ncreate\nassign imp SERVER=localhost PORT=21050\n"
                             "create imp latin1 latin.csv\nread imp latin1\nencoding utf-8\n",
                             "load\n");
  EXPECT_THAT(out.text, HasSubstr("session encoding   latin1\n"));
  EXPECT_THAT(out.text, HasSubstr("create imp latin1: 0 (1 row written)\nid,s\n1,Chlo\xE9\nread imp latin1: 0 (1 row)\n"));
  EXPECT_THAT(out.text, HasSubstr("encoding: an engine exists and keeps the session's encoding; destroy it first"));
}

// CSV text is judged in the session's encoding, whichever it is: a lone lead
// byte of CP932 stops the file on both roads before it reaches the server.
TEST_F(Zavhost, CsvTextNotInTheSessionsEncodingIsRefused) {
  Raw raw(kImpala);
  ASSERT_TRUE(raw.ok());
  file("sjis.csv", "id:num,s:char(8)\n1,\x82\xA0\n2,\x82\n");
  const Output out = zavhost("encoding cp932\ncreate\nassign imp SERVER=localhost PORT=21050\n"
                             "create imp sjis sjis.csv\nappend imp sjis sjis.csv BULKLOAD=YES\n",
                             "load\n");
  for (const char* request : {"create", "append"}) {
    EXPECT_THAT(out.text, HasSubstr(std::string(request) + " imp sjis: line 3, column s: the text is not CP932, the session's encoding\n"));
    EXPECT_THAT(out.text, HasSubstr(std::string(request) + " imp sjis: 0 (1 row written)\n"));
  }
  EXPECT_EQ(out.status, 1);
  EXPECT_EQ(count(raw, "sjis"), 2);
}

TEST_F(Zavhost, CsvErrorsNameTheirLine) {
  struct Case {
    const char* table;
    const char* csv;
    const char* error;
    const char* written;
  };
  const Case cases[] = {
      {"cut", "id:num,s:char(5)\n1,abc\n2,abcdef\n", "create imp cut: line 3, column s: the value has 6 bytes, the column holds 5",
       "create imp cut: 0 (1 row written)"},
      {"vcut", "id:num,s:varchar(3)\n1,\"ab\n\"\n2,\xC3\xA9t\xC3\xA9\n",
       "create imp vcut: line 4, column s: the value has 5 bytes, the column holds 3", "create imp vcut: 0 (1 row written)"},
      {"open", "id:num,s:varchar(20)\n1,\"two\nlines\"\n2,\"open\n3,x\n",
       "create imp open: line 4: a quote opened on this line is never closed", "create imp open: 0 (1 row written)"},
      {"latin", "id:num,s:char(5)\n1,\xE9t\xE9\n", "create imp latin: line 2, column s: the text is not UTF-8, the session's encoding",
       "create imp latin: 0 (0 rows written)"},
  };
  std::string requests;
  for (const Case& c : cases) {
    file(std::string(c.table) + ".csv", c.csv);
    requests += std::string("create imp ") + c.table + " " + c.table + ".csv\n";
  }
  file("plain.csv", "id:num,n:num\n1,100000\n2,0.000001\n3,-2500000000\n");
  const Output out = zavhost(requests + "create imp plain plain.csv\nread imp plain\n");
  for (const Case& c : cases) {
    EXPECT_THAT(out.text, HasSubstr(std::string(c.error) + "\n"));
    EXPECT_THAT(out.text, HasSubstr(std::string(c.written) + "\n"));
  }
  EXPECT_THAT(out.text, HasSubstr("id,n\n1,100000\n2,0.000001\n3,-2500000000\nread imp plain: 0 (3 rows)\n"));
}

TEST_F(Zavhost, ThePasswordIsMaskedAndWatchedAsTheDriverGetsIt) {
  // Under an alias, quoted; in CONOPTS in other cases of the keyword.
  const Output out = zavhost(
      "assign pw SERVER=localhost PORT=21050 USER=u PW='se cret' CONOPTS=\"pwd=inn3r;Password={x;y}\"\n"
      "info pw\n",
      "load\ncreate\n");
  EXPECT_THAT(out.text, HasSubstr("info pw: 0"));
  EXPECT_THAT(out.text, HasSubstr("pwd=********;Password=********"));
  EXPECT_THAT(out.text, HasSubstr("UID=u;PWD=********"));
  for (const char* secret : {"se cret", "inn3r", "x;y"}) EXPECT_THAT(out.text, Not(HasSubstr(secret)));
  EXPECT_EQ(out.status, 0) << out.text;

  // The driver's text names the password the user typed in quotes: the host sees it.
  const Output named = zavhost("assign pw SERVER=localhost PORT=21050 PW='s3cr3t'\nexec pw SELECT * FROM s3cr3t\n",
                               "load\ncreate\n");
  EXPECT_THAT(named.text, HasSubstr("host: password in message argument"));
  EXPECT_EQ(named.status, 1);

  // The passwords inside CONOPTS are watched as well, a braced one as the driver reads it.
  for (const auto& [conopts, name] : {std::pair{"pwd=inn3r", "inn3r"}, std::pair{"Password={x}}y}", "`x}y`"}}) {
    const Output inner = zavhost(std::string("assign pw SERVER=localhost PORT=21050 CONOPTS=\"") + conopts +
                                     "\"\nexec pw SELECT * FROM " + name + "\n",
                                 "load\ncreate\n");
    EXPECT_THAT(inner.text, HasSubstr("host: password in message argument")) << conopts;
    EXPECT_EQ(inner.status, 1);
  }

  // A later library's password does not end the watch on an earlier one's.
  const Output both = zavhost("assign one SERVER=localhost PORT=21050 PW=f1rst\n"
                              "assign two SERVER=localhost PORT=21050 PW=s3cond\nexec two SELECT * FROM f1rst\n",
                              "load\ncreate\n");
  EXPECT_THAT(both.text, HasSubstr("host: password in message argument"));
  EXPECT_EQ(both.status, 1);
}

}  // namespace
