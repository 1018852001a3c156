// A bulk load through the engine's own road on the Impala stand-in, through
// unixODBC: the host's Writer opens with BULKLOAD=YES, ipins hands every row
// to the bulk writer, and ipclose loads the data file into a temporary text
// table, copies it into the target and drops the temporary table. Every value
// is read back raw and through the engine's Reader; the statements the server
// was handed, the client configuration and the data file are asserted byte
// for byte, and the password is looked for everywhere but its container.
#include <gmock/gmock.h>

#include <deque>
#include <filesystem>

#include "integration/roadvalues.h"
#include "unit/bulkload/fixture.h"

namespace {

using namespace roadvalues;
using Texts = std::vector<std::string>;

constexpr const char* kPassword = "p'<&w";
constexpr const char* kImpala = "DRIVER={Cloudera ODBC Driver for Impala};HOST=localhost;PORT=21050;";
const std::string kTemp = "bl_t_20260213_000000_250000";   // by the fixture's clock
const std::string kRowFormat =
    " ROW FORMAT DELIMITED FIELDS TERMINATED BY '\\001' ESCAPED BY '\\\\' LINES TERMINATED BY '\\012' "
    "STORED AS TEXTFILE TBLPROPERTIES (\"transactional\"=\"false\") ";

class BulkRoad : public bulktest::BulkLoad {
 protected:
  const char* backend() const override { return "odbc"; }
  static void SetUpTestSuite() { odbc = new fixtures::OdbcEnv; }
  static void TearDownTestSuite() { delete odbc; }
  static inline fixtures::OdbcEnv* odbc = nullptr;

  void SetUp() override {
    BulkLoad::SetUp();
    statements = odbc->dir() + "/statements.log";
    std::filesystem::remove(statements);
    setenv("IMPALA_STANDIN_LOG", statements.c_str(), 1);
    // A server of the test's own.
    const std::string server = odbc->dir() + "/server-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directory(server);
    setenv("IMPALA_STANDIN_DIR", server.c_str(), 1);
    standin::setSecret(kPassword);
    standin::setEngineTrace(true);
  }
  // The engine again, in a session of the host's wide encoding (UTF-8).
  void wideSession() {
    ecb->ipdestroy(ecb);
    standin::setSession(true, standin::kUtf8, true);
    image = qel_main(standin::table(), 0);
    int32_t status = 0;
    CreationRecord creation{nullptr, nullptr, nullptr, &status};
    ASSERT_EQ(image->modules[0]->create(nullptr, &creation), 0);
    ecb = creation.ecb;
  }
  void TearDown() override {
    connected.disconnect(ecb);
    expectPasswordOnlyInItsContainer();
    unsetenv("IMPALA_STANDIN_LOG");
    BulkLoad::TearDown();
  }

  ConnectionContext& connectTo(const std::string& options) {
    return connected.connect(library("SERVER=localhost USER=u PWD=\"p'<&w\" " + options));
  }
  // The statements the server was handed since the test began, one a line.
  Texts statementsRun() const {
    Texts out;
    std::istringstream in(bulktest::readFile(statements));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  Texts serverTables() {
    Raw raw(kImpala);
    Texts names;
    for (const auto& row : rawRows(raw, "SHOW TABLES", {Kind::Character})) names.push_back(row[0].text);
    return names;
  }

  // The password stands in the option container's line and nowhere else: not
  // in a trace line or host call, the server's statements and databases, the
  // ini files, HDFS, or the client configuration and other temporary files.
  void expectPasswordOnlyInItsContainer() {
    const std::string secret = kPassword;
    const Texts container = standin::hostbagLines();
    if (!container.empty()) {
      EXPECT_THAT(container, ::testing::Contains("pass='p''<&w'"));
    }
    for (const auto& list : {standin::traces(), standin::calls()})
      for (const std::string& line : list) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    std::vector<std::string> folders = {odbc->dir(), hdfs};
    for (const standin::FilerefEntry& f : standin::filerefs())
      if (f.kind == "TEMP") folders.push_back(std::filesystem::path(f.path).parent_path());
    for (const std::string& folder : folders)
      for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        EXPECT_EQ(bulktest::readFile(e.path()).find(secret), std::string::npos) << e.path();
      }
  }

  std::string statements;
  Connected connected;
};

tablehost::NewColumn column(const char* spec) {
  tablehost::NewColumn c;
  std::string why;
  EXPECT_TRUE(tablehost::parseColumn(spec, &c, &why)) << why;
  return c;
}

// Each row's values from their texts, inserted.
void insertRows(tablehost::Writer& w, const std::vector<Texts>& rows) {
  for (const Texts& row : rows) {
    for (size_t i = 0; i < row.size(); ++i) ASSERT_TRUE(w.setValue(i, row[i])) << row[i];
    const StatusCode rc = w.insert();
    ASSERT_EQ(rc, 0) << w.failure(rc).text();
  }
}
// The rows inserted, then the close that loads them.
void writeRows(tablehost::Writer& w, const std::vector<Texts>& rows) {
  insertRows(w, rows);
  if (::testing::Test::HasFatalFailure()) return;
  const StatusCode rc = w.finish();
  ASSERT_EQ(rc, 0) << w.failure(rc).text();
}

// The host value of a date, time or datetime as the server keeps it in a
// TIMESTAMP column, by the engine's own converters.
Value timestampOf(double v, int32_t kind) {
  if (tablehost::isMissing(v)) return kNull;
  OdbcTimestamp ts{};
  EXPECT_EQ(valtotsstruct(v, kind, 9, &ts), 0);
  double back = 0;
  EXPECT_EQ(tsstructtoval(&ts, &back, kKindDateTime), 0);
  return number(back);
}
double parsed(Kind kind, const std::string& text) {
  double v = 0;
  EXPECT_TRUE(tablehost::parseValue(kind, text, &v)) << text;
  return v;
}
Value numberOrNull(double v) { return tablehost::isMissing(v) ? kNull : number(v); }
std::string repeated(const std::string& s, int n) {
  std::string out;
  while (n-- > 0) out += s;
  return out;
}
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// What the engine reads of a table, with fixed and with varying character values.
void expectEngineReads(ConnectionContext& lib, const std::string& sql, const Rows& expected) {
  for (bool varying : {false, true}) {
    SCOPED_TRACE(varying ? "varying" : "fixed");
    tablehost::Reader r(lib);
    ASSERT_EQ(r.query(sql, {"", varying}), 0) << r.failure(0).text();
    StatusCode rc = 0;
    EXPECT_EQ(engineRows(r, &rc), expected);
    EXPECT_EQ(rc, 0);
  }
}

// A table the Writer creates with every kind of host column, BULKLOAD=YES at
// the library, BL_HOST and CONFIG beside it: the client configuration is
// written, the file system probed, and the temporary table dropped at the end.
TEST_F(BulkRoad, CreatedTableLandsWithEveryValue) {
  // Multibyte text is the host's own in a UTF-8 session and goes into the
  // file as it is; a varying column takes DB_MAX_BYTES bytes a character in
  // the target and in the temporary table alike.
  wideSession();
  ConnectionContext& lib = connectTo("BULKLOAD=YES BL_HOST=localhost CONFIG=/etc/hadoop/conf");
  std::vector<tablehost::NewColumn> columns;
  for (const char* spec : {"id:num(9)", "x:num", "m:num(10.2)", "name:char(24)", "note:varchar(200)", "born:date",
                           "at:time", "ts:datetime"})
    columns.push_back(column(spec));
  struct Input {
    double id, x, m;
    std::string name, note;
    double born, at, ts;
  };
  const double kMissing = tablehost::missing();
  const std::vector<Input> input = {
      {1, 1.0 / 7, 12.5, "it's", "a\\b", parsed(Kind::Date, "2024-03-07"), parsed(Kind::Time, "01:02:03.5"),
       parsed(Kind::DateTime, "2024-03-07 01:02:03.123456")},
      {2, kMissing, kMissing, "   ", "", kMissing, kMissing, kMissing},
      {3, -2.5e-300, -0.01, "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC", "a\x01" "b\nc\x01\x01",
       parsed(Kind::Date, "0100-01-01"), parsed(Kind::Time, "23:59:59"), parsed(Kind::DateTime, "1959-12-31 23:59:59.5")},
      {4, 1e308, 9999999.99, "  lead", "\\N", parsed(Kind::Date, "9999-12-31"), 0, kMissing},
  };
  {
    tablehost::Writer w(lib);
    ASSERT_EQ(w.create("t", columns), 0) << w.failure(0).text();
    for (const Input& r : input) {
      w.setNumber(0, r.id), w.setNumber(1, r.x), w.setNumber(2, r.m);
      w.setText(3, r.name), w.setText(4, r.note);
      w.setNumber(5, r.born), w.setNumber(6, r.at), w.setNumber(7, r.ts);
      const StatusCode rc = w.insert();
      ASSERT_EQ(rc, 0) << w.failure(rc).text();
    }
    const StatusCode rc = w.finish();
    ASSERT_EQ(rc, 0) << w.failure(rc).text();
  }
  const std::string columnList = "id,x,m,name,note,born,at,ts";
  EXPECT_EQ(statementsRun(),
            (Texts{"CREATE TABLE t (id integer,x double,m decimal(9,2),name VARCHAR(24),note VARCHAR(600),born "
                   "TIMESTAMP,at TIMESTAMP,ts TIMESTAMP)",
                   "CREATE TABLE " + kTemp +
                       " (id integer,x double,m decimal(9,2),name VARCHAR(24),note VARCHAR(600),born TIMESTAMP,at "
                       "TIMESTAMP,ts TIMESTAMP)" + kRowFormat,
                   "DESCRIBE FORMATTED " + kTemp,
                   "LOAD DATA INPATH '/tmp/" + kTemp + ".dat' INTO TABLE " + kTemp,
                   "INSERT INTO t (" + columnList + ") SELECT " + columnList + " FROM " + kTemp,
                   "DROP TABLE " + kTemp + " PURGE "}));

  // CONFIG gives way to BL_HOST; the document names the file system the
  // HDFS module reads back, and holds no credential.
  EXPECT_EQ(hostCalls(0, "svcLogLine"),
            Texts{"svcLogLine Options CONFIG, CONFIGDIR, ENVVAR or PICKLIST are ignored if BL_HOST, BL_PORT or "
                  "HDFS_PRINCIPAL are also given."});
  EXPECT_EQ(standin::hostbagLines(), (Texts{"user='u'", "pass='p''<&w'", "cfg=#LN00001"}));
  EXPECT_EQ(configDocument(),
            "<configuration>\n"
            "  <property>\n    <name>dfs.http.address</name>\n    <value>localhost:50070</value>\n  </property>\n"
            "  <property>\n    <name>dfs.namenode.http-address</name>\n    <value>localhost:50070</value>\n  </property>\n"
            "  <property>\n    <name>fs.default.name</name>\n    <value>hdfs://localhost:8020</value>\n  </property>\n"
            "  <property>\n    <name>fs.defaultFS</name>\n    <value>hdfs://localhost:8020</value>\n  </property>"
            "</configuration>");
  EXPECT_THAT(standin::calls(), ::testing::Contains("zavxbamv hdfs://localhost:8020/tmp/" + kTemp + ".dat"));

  // The file went into the temporary table and went with it.
  EXPECT_EQ(hdfsFiles(), Texts{});
  EXPECT_EQ(serverTables(), Texts{"t"});

  // Numbers and NULLs exactly; blank character values are NULL; dates and
  // times as the engine's converters carry them into a TIMESTAMP.
  Rows expected;
  for (const Input& r : input)
    expected.push_back({number(r.id), numberOrNull(r.x), numberOrNull(r.m), text(trimmed(r.name)), text(r.note),
                        timestampOf(r.born, kKindDate), timestampOf(r.at, kKindTime), timestampOf(r.ts, kKindDateTime)});
  const std::string sql = "SELECT * FROM t ORDER BY id";
  Raw raw(kImpala);
  EXPECT_EQ(rawRows(raw, sql, {Kind::Number, Kind::Number, Kind::Number, Kind::Character, Kind::Character,
                               Kind::DateTime, Kind::DateTime, Kind::DateTime}),
            expected);
  expectEngineReads(lib, sql, expected);
}

// Timestamps the host gives with common fractions reach the server with
// those digits through the data file, as a raw read sees.
TEST_F(BulkRoad, TimestampsKeepTheirDigits) {
  ConnectionContext& lib = connectTo("BULKLOAD=YES BL_HOST=localhost");
  writeStamps(lib, "t", "");
  Raw raw(kImpala);
  EXPECT_EQ(rawStamps(raw, "SELECT at FROM t ORDER BY n"), keptStamps());
}

// Rows appended to a table of every Impala type, BULKLOAD=YES among the data
// set options; BL_DELETE_DATAFILE=NO keeps the temporary table and its file.
TEST_F(BulkRoad, AppendedRowsOfEveryTypeAndTheKeptFile) {
  ConnectionContext& lib = connectTo("");
  {
    Raw raw(kImpala);
    ASSERT_TRUE(raw.run("CREATE TABLE t (i INT, s SMALLINT, ti TINYINT, b BIGINT, f FLOAT, d DOUBLE, "
                        "m DECIMAL(10,2), ok BOOLEAN, dt DATE, ts TIMESTAMP, ch CHAR(6), v VARCHAR(12), x STRING)"));
  }
  const std::vector<Texts> input = {
      {"5", "-7", "12", "1234567890123", "0.5", "0.1", "12.5", "1", "2024-03-07", "2024-03-07 01:02:03.5", "ab",
       "it's", "x\\y\x01z"},
      {"", "", "", "", "", "", "", "", "", "", "      ", "", "   "},
      {"-2147483648", "32767", "-128", "-9007199254740991", "-1.5", "0.3333333333333333", "-0.01", "0", "0100-01-01",
       "1959-12-31 23:59:59.5", "o'k", "a\nb", "\\N caf\xE9"},
  };
  {
    tablehost::Writer w(lib);
    ASSERT_EQ(w.append("t", "BULKLOAD=YES BL_DELETE_DATAFILE=NO"), 0) << w.failure(0).text();
    ASSERT_EQ(w.columns().size(), 13u);
    writeRows(w, input);
  }
  if (HasFatalFailure()) return;
  const std::string columnList = "i,s,ti,b,f,d,m,ok,dt,ts,ch,v,x";
  Texts run = statementsRun();
  ASSERT_EQ(run.size(), 6u) << ::testing::PrintToString(run);
  EXPECT_EQ(Texts(run.begin() + 1, run.end()),
            (Texts{"SELECT * FROM t", "DESCRIBE FORMATTED t",
                   "CREATE TABLE " + kTemp +
                       " (i integer,s smallint,ti tinyint,b bigint,f float,d double,m decimal(10,2),ok boolean,dt "
                       "DATE,ts TIMESTAMP,ch VARCHAR(6),v VARCHAR(12),x VARCHAR(32767))" + kRowFormat,
                   "LOAD DATA INPATH '/tmp/" + kTemp + ".dat' INTO TABLE " + kTemp,
                   "INSERT INTO t (" + columnList + ") SELECT " + columnList + " FROM " + kTemp}));

  // LOAD DATA moved the file under the temporary table, which stays.
  const std::string kept = "/user/hive/warehouse/" + kTemp + "/" + kTemp + ".dat";
  EXPECT_EQ(hdfsFiles(), Texts{kept});
  EXPECT_EQ(bulktest::readFile(hdfs + kept),
            "5\x01-7\x01" "12\x01" "1234567890123\x01" "0.5\x01" "0.1\x01" "12.50\x01true\x01" "2024-03-07\x01"
            "2024-03-07 01:02:03.500000000\x01" "ab\x01it's\x01x\\\\y\\\x01z\x01\n" +
                repeated("\\N\x01", 13) + "\n"
            "-2147483648\x01" "32767\x01-128\x01-9007199254740991\x01-1.5\x01" "0.3333333333333333\x01-0.01\x01"
            "false\x01" "0100-01-01\x01" "1959-12-31 23:59:59.500000000\x01o'k\x01" "a\\\nb\x01\\\\N caf\xC3\xA9\x01\n");
  EXPECT_EQ(serverTables(), (Texts{kTemp, "t"}));

  // Raw ODBC reads CHAR padded and DATE as a timestamp; the engine's Reader
  // hands the host the field trimmed and the date as days.
  const std::vector<Kind> kinds = {Kind::Number, Kind::Number,   Kind::Number,   Kind::Number,   Kind::Number,
                                   Kind::Number, Kind::Number,   Kind::Number,   Kind::DateTime, Kind::DateTime,
                                   Kind::Character, Kind::Character, Kind::Character};
  Rows engine, raw;
  for (const Texts& row : input) {
    std::vector<Value> e, r;
    for (size_t i = 0; i < row.size(); ++i) {
      if (kinds[i] == Kind::Character) {
        e.push_back(text(trimmed(row[i])));
        r.push_back(i == 10 && !trimmed(row[i]).empty() ? text((trimmed(row[i]) + "      ").substr(0, 6)) : e.back());
        continue;
      }
      const Kind kind = i == 8 ? Kind::Date : i == 9 ? Kind::DateTime : Kind::Number;
      const double v = row[i].empty() ? tablehost::missing() : parsed(kind, row[i]);
      e.push_back(numberOrNull(v));
      r.push_back(kind == Kind::Number ? e.back() : timestampOf(v, kind == Kind::Date ? kKindDate : kKindDateTime));
    }
    engine.push_back(e), raw.push_back(r);
  }
  // The session's Latin-1 went into the file as UTF-8, which the stand-in
  // hands narrow readers as it keeps it.
  raw[2][12] = engine[2][12] = text("\\N caf\xC3\xA9");
  const std::string sql = "SELECT * FROM t ORDER BY i IS NULL, i DESC";
  std::swap(engine[1], engine[2]), std::swap(raw[1], raw[2]);
  Raw connection(kImpala);
  EXPECT_EQ(rawRows(connection, sql, kinds), raw);
  expectEngineReads(lib, sql, engine);
}

// An insert that failed earlier in the open: the rows after it are in the
// data file, but the load is not run, and close says what was kept.
// A library with no user, password or client configuration: the option
// container stays empty, and the data file goes to the default file system.
TEST_F(BulkRoad, LibraryWithoutCredentialsLoads) {
  ConnectionContext& lib = connected.connect(library("SERVER=localhost"));
  {
    tablehost::Writer w(lib);
    ASSERT_EQ(w.create("t", {column("n:num(5)"), column("c:char(4)")}, "BULKLOAD=YES"), 0) << w.failure(0).text();
    for (const char* value : {"1", "2"}) {
      ASSERT_TRUE(w.setValue(0, value));
      w.setText(1, std::string("#") + value);
      const StatusCode rc = w.insert();
      ASSERT_EQ(rc, 0) << w.failure(rc).text();
    }
    const StatusCode rc = w.finish();
    ASSERT_EQ(rc, 0) << w.failure(rc).text();
  }
  EXPECT_EQ(standin::hostbagLines(), Texts{});
  Raw raw(kImpala);
  EXPECT_EQ(rawRows(raw, "SELECT n, c FROM t ORDER BY n", {Kind::Number, Kind::Character}),
            (Rows{{number(1), text("#1")}, {number(2), text("#2")}}));
}

TEST_F(BulkRoad, EarlierInsertFailureLoadsNothingAndKeepsTheFile) {
  ConnectionContext& lib = connectTo("");
  tablehost::Writer w(lib);
  ASSERT_EQ(w.create("t", {column("n:num(5)"), column("c:char(4)")}, "BULKLOAD=YES"), 0) << w.failure(0).text();
  standin::failAllocation(1);
  EXPECT_EQ(w.insert(), X_ENOMEM);
  insertRows(w, {{"1", "#1"}, {"2", "#2"}});
  const StatusCode rc = w.finish();
  EXPECT_EQ(rc, IMP_BULKLOAD_TERMINATE);
  const std::string path = "/tmp/" + kTemp + ".dat";
  EXPECT_EQ(w.failure(rc).message, "Error terminating Impala load: not every row was written; the temporary table " +
                                       kTemp + " and the data file " + path + " are kept");
  EXPECT_EQ(statementsRun(),
            (Texts{"CREATE TABLE t (n integer,c VARCHAR(4))",
                   "CREATE TABLE " + kTemp + " (n integer,c VARCHAR(4))" + kRowFormat}));
  EXPECT_EQ(hdfsFiles(), Texts{path});
  EXPECT_EQ(bulktest::readFile(hdfs + path), "1\x01#1\x01\n2\x01#2\x01\n");
  EXPECT_EQ(serverTables(), (Texts{kTemp, "t"}));
  Raw raw(kImpala);
  EXPECT_EQ(rawRows(raw, "SELECT COUNT(*) FROM t", {Kind::Number}), (Rows{{number(0)}}));
}

// HDFS_TEMPDIR of the root folder: the data file is /bl_..., one slash
// before its name, and the rows land.
TEST_F(BulkRoad, RootTempFolderGivesOneSlash) {
  ConnectionContext& lib = connectTo("HDFS_TEMPDIR=/");
  {
    tablehost::Writer w(lib);
    ASSERT_EQ(w.create("t", {column("n:num(5)"), column("c:char(4)")}, "BULKLOAD=YES"), 0) << w.failure(0).text();
    insertRows(w, {{"1", "#1"}, {"2", "#2"}});
    const StatusCode rc = w.finish();
    ASSERT_EQ(rc, 0) << w.failure(rc).text();
  }
  EXPECT_THAT(statementsRun(), ::testing::Contains("LOAD DATA INPATH '/" + kTemp + ".dat' INTO TABLE " + kTemp));
  Raw raw(kImpala);
  EXPECT_EQ(rawRows(raw, "SELECT n, c FROM t ORDER BY n", {Kind::Number, Kind::Character}),
            (Rows{{number(1), text("#1")}, {number(2), text("#2")}}));
}

}  // namespace

namespace {

// A connection without credentials: the HDFS module gets no option container
// of the user's. Values that hold the text file's own line and field ends
// and its escape character land as they were.
TEST_F(BulkRoad, WithoutCredentialsLineEndsInValuesLandUnchanged) {
  ConnectionContext& lib = connected.connect(library("SERVER=localhost"));
  const std::vector<std::string> values = {"a\rb",   "a\nb",     "a\r\nb",        "a\x01" "b", "a\\b",
                                           "end\\",  "\\N",      "\r",            "\n\r",      "x\\\r\n\\\n\x01",
                                           "tail\r\n"};
  {
    tablehost::Writer w(lib);
    ASSERT_EQ(w.create("t", {column("id:num(5)"), column("v:varchar(20)"), column("c:char(12)")}, "BULKLOAD=YES"), 0)
        << w.failure(0).text();
    double id = 0;
    for (const std::string& v : values) {
      w.setNumber(0, ++id), w.setText(1, v), w.setText(2, v);
      const StatusCode rc = w.insert();
      ASSERT_EQ(rc, 0) << w.failure(rc).text();
    }
    const StatusCode rc = w.finish();
    ASSERT_EQ(rc, 0) << w.failure(rc).text();
  }
  EXPECT_EQ(serverTables(), Texts{"t"});
  Rows expected;
  double id = 0;
  for (const std::string& v : values) expected.push_back({number(++id), text(v), text(v)});
  const std::string sql = "SELECT * FROM t ORDER BY id";
  Raw raw(kImpala);
  EXPECT_EQ(rawRows(raw, sql, {Kind::Number, Kind::Character, Kind::Character}), expected);
  expectEngineReads(lib, sql, expected);
}

// The host's list of user type texts (data set generic row 4): column, type.
struct TypeTexts {
  std::deque<std::string> texts;
  std::vector<OptionValue> items;
  void set(tablehost::Writer& w, const std::vector<std::pair<std::string, std::string>>& pairs) {
    items.assign(pairs.size(), OptionValue{});
    for (size_t i = 0; i < pairs.size(); ++i) {
      const std::string& column = texts.emplace_back(pairs[i].first);
      const std::string& type = texts.emplace_back(pairs[i].second);
      items[i].slot[1] = CountedText{static_cast<int32_t>(column.size()), 0, const_cast<char*>(column.data()), nullptr};
      items[i].slot[2] = items[i].slot[3] =
          CountedText{static_cast<int32_t>(type.size()), 0, const_cast<char*>(type.data()), nullptr};
      if (i > 0) items[i - 1].next = &items[i];
    }
    OptionEntry& row = w.context().dataSetOptions->genericTable[4];
    row.present = 1;
    row.value = items.data();
  }
};

// A table created with the user's type texts takes its rows through both
// roads: the first insert asks the server how the table really looks and
// binds or writes each value by the server's type.
TEST_F(BulkRoad, UserTypeTextsOnBothRoads) {
  ConnectionContext& lib = connectTo("");
  for (const char* road : {"", "BULKLOAD=YES"}) {
    SCOPED_TRACE(*road != '\0' ? road : "parameter arrays");
    const std::string table = *road != '\0' ? "typed_bulk" : "typed";
    std::filesystem::remove(statements);
    {
      tablehost::Writer w(lib);
      ASSERT_EQ(w.options(road), 0);
      TypeTexts types;
      types.set(w, {{"big", "BIGINT"}, {"m", "DECIMAL(12,2)"}, {"name", "STRING"}, {"code", "INT"},
                    {"small", "SMALLINT"}, {"ok", "BOOLEAN"}, {"f", "FLOAT"}, {"fx", "CHAR(6)"}});
      ASSERT_EQ(w.create(table, {column("id:num(9)"), column("big:num"), column("m:num(10.2)"), column("name:char(10)"),
                                 column("code:char(6)"), column("small:num"), column("ok:char(5)"), column("f:num"),
                                 column("fx:char(6)")},
                         road),
                0)
          << w.failure(0).text();
      writeRows(w, {{"1", "9007199254740991", "12345.25", "it's", "42", "-7", "true", "0.5", "ab"},
                    {"2", "", "", "", "", "", "", "", ""},
                    {"3", "-5", "-0.5", "a\\b", "-17", "32767", "False", "-1.25", "abcdef"}});
    }
    if (HasFatalFailure()) return;
    // The first insert read the table back from the server; the bulk road's
    // temporary table takes the server's types.
    const std::string created =
        "CREATE TABLE " + table +
        " (id integer,big BIGINT,m DECIMAL(12,2),name STRING,code INT,small SMALLINT,ok BOOLEAN,f FLOAT,fx CHAR(6))";
    const std::string columns = "id,big,m,name,code,small,ok,f,fx";
    const std::string temp = "bl_" + table + "_20260213_000000_250000";
    EXPECT_EQ(statementsRun(),
              *road == '\0'
                  ? (Texts{created, "SELECT * FROM " + table,
                           "INSERT INTO " + table + " (" + columns + ") VALUES( ? , ? , ? , ? , ? , ? , ? , ? , ? )"})
                  : (Texts{created, "SELECT * FROM " + table,
                           "CREATE TABLE " + temp +
                               " (id integer,big bigint,m decimal(12,2),name VARCHAR(10),code integer,small smallint,"
                               "ok boolean,f float,fx string)" +
                               kRowFormat,
                           "LOAD DATA INPATH '/tmp/" + temp + ".dat' INTO TABLE " + temp,
                           "INSERT INTO " + table + " (" + columns + ") SELECT id,big,m,name,code,small,ok,f,"
                               "CAST(fx AS CHAR(6)) FROM " + temp,
                           "DROP TABLE " + temp + " PURGE "}));
    Raw raw(kImpala);
    EXPECT_EQ(rawRows(raw, "DESCRIBE " + table, {Kind::Character, Kind::Character}),
              (Rows{{text("id"), text("int")},
                    {text("big"), text("bigint")},
                    {text("m"), text("decimal(12,2)")},
                    {text("name"), text("string")},
                    {text("code"), text("int")},
                    {text("small"), text("smallint")},
                    {text("ok"), text("boolean")},
                    {text("f"), text("float")},
                    {text("fx"), text("char(6)")}}));
    Rows expected = {{number(1), number(9007199254740991.0), number(12345.25), text("it's"), number(42), number(-7),
                      number(1), number(0.5), text("ab    ")},
                     {number(2), kNull, kNull, kNull, kNull, kNull, kNull, kNull, kNull},
                     {number(3), number(-5), number(-0.5), text("a\\b"), number(-17), number(32767), number(0),
                      number(-1.25), text("abcdef")}};
    const std::string sql = "SELECT * FROM " + table + " ORDER BY id";
    std::vector<Kind> kinds(9, Kind::Number);
    kinds[3] = kinds[8] = Kind::Character;
    EXPECT_EQ(rawRows(raw, sql, kinds), expected);
    expected[0][8] = text("ab");   // the host's field, its padding not the value's
    expectEngineReads(lib, sql, expected);
  }
}

}  // namespace
