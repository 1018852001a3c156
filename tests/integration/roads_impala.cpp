// The read and write roads end to end through the host's table layer and the
// `odbc` backend: rows written through the engine on the Impala stand-in are
// read back through the engine and by raw ODBC and compared bit for bit; on
// plain SQLite, what the engine reads equals a raw ODBC read of the table.
#include <gmock/gmock.h>
#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "frame/filerecord.h"
#include "frame/routines.h"
#include "integration/roadvalues.h"
#include "unit/connect/library.h"

namespace {

using namespace roadvalues;

class Roads : public conntest::Engine {
 protected:
  const char* backend() const override { return "odbc"; }
  // One set of ini files for the program: the driver manager reads them once.
  static void SetUpTestSuite() {
    if (odbc == nullptr) {
      odbc = std::make_unique<fixtures::OdbcEnv>();
      odbc->addSqliteDsn("lite");
    }
  }
  ConnectionContext& connect(const std::string& options) { return connected.connect(library(options)); }
  void TearDown() override {
    connected.disconnect(ecb);
    conntest::Engine::TearDown();
  }

  static std::unique_ptr<fixtures::OdbcEnv> odbc;
  Connected connected;
};
std::unique_ptr<fixtures::OdbcEnv> Roads::odbc;

constexpr const char* kImpala = "DRIVER={Cloudera ODBC Driver for Impala};HOST=localhost;PORT=21050;";

// A datetime value of the host from its parts, through the host's date library.
double datetime(const std::string& t) {
  double v = 0;
  EXPECT_TRUE(tablehost::parseValue(Kind::DateTime, t, &v)) << t;
  return v;
}
double date(const std::string& t) {
  double v = 0;
  EXPECT_TRUE(tablehost::parseValue(Kind::Date, t, &v)) << t;
  return v;
}

// The same roads in a session of the host's wide encoding (UTF-8), where
// character values cross as UCS-2.
class WideRoads : public Roads {
 protected:
  void SetUp() override {
    standin::reset();
    standin::setSession(true, standin::kUtf8, true);
    image = qel_main(standin::table(), 0);
    int32_t status = 0;
    CreationRecord creation{nullptr, nullptr, nullptr, &status};
    ASSERT_EQ(image->modules[0]->create(nullptr, &creation), 0);
    ecb = creation.ecb;
    ASSERT_EQ(conntest::cli().selectBackend(backend()), 0);
  }
};

// Written with a varying column, read with fixed and with varying fields.
void writtenAndReadBack(ConnectionContext& lib, const std::string& table) {
  const std::string longText = std::string(1500, 'x') + "\xC3\xA9nd";
  const std::string multibyte = "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC";
  std::vector<tablehost::NewColumn> columns;
  for (const char* spec : {"id:num(9)", "x:num", "big:num(18)", "name:char(24)", "note:varchar(2000)", "born:date",
                           "at:datetime"}) {
    tablehost::NewColumn c;
    std::string why;
    ASSERT_TRUE(tablehost::parseColumn(spec, &c, &why)) << why;
    columns.push_back(c);
  }
  struct Input {
    double id, x, big;
    std::string name, note;
    double born, at;
  };
  const double kMissing = tablehost::missing();
  const std::vector<Input> input = {
      {1, 1.0 / 7, -9007199254740991.0, "plain", "short", date("1990-05-17"), datetime("2021-03-04 05:06:07.123456789")},
      {2, 1e308, 9007199254740992.0, "   ", longText, date("0100-01-01"), datetime("1960-01-01 00:00:00")},
      {3, 5e-324, kMissing, "", "", kMissing, kMissing},
      {4, kMissing, -1, multibyte, multibyte, date("9999-12-31"), datetime("1959-12-31 23:59:59.5")},
      {5, -2.5e-300, 123456789012345678.0, "  lead", "trail  ", date("2000-02-29"), datetime("2000-02-29 12:00:00.000001")},
  };
  {
    tablehost::Writer w(lib);
    ASSERT_EQ(w.create(table, columns, "INSERTBUFF=2"), 0) << w.failure(0).text();
    for (const Input& r : input) {
      w.setNumber(0, r.id), w.setNumber(1, r.x), w.setNumber(2, r.big);
      w.setText(3, r.name), w.setText(4, r.note);
      w.setNumber(5, r.born), w.setNumber(6, r.at);
      const StatusCode rc = w.insert();
      ASSERT_EQ(rc, 0) << w.failure(rc).text();
    }
    ASSERT_EQ(w.finish(), 0);
  }

  // What the host wrote, as both readers should hand it back: numbers and
  // NULLs exactly; blank and empty character values are NULL; the values of
  // dates and datetimes as the engine's converters carry them to the server.
  auto trimmed = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  auto timestampOf = [](double v, int32_t kind) {
    if (tablehost::isMissing(v)) return kNull;
    OdbcTimestamp ts{};
    EXPECT_EQ(valtotsstruct(v, kind, 9, &ts), 0);
    double back = 0;
    EXPECT_EQ(tsstructtoval(&ts, &back, kKindDateTime), 0);
    return number(back);
  };
  Rows expected;
  for (const Input& r : input)
    expected.push_back({number(r.id), tablehost::isMissing(r.x) ? kNull : number(r.x),
                        tablehost::isMissing(r.big) ? kNull : number(r.big), text(trimmed(r.name)), text(r.note),
                        timestampOf(r.born, kKindDate), timestampOf(r.at, kKindDateTime)});

  const std::vector<Kind> kinds = {Kind::Number, Kind::Number, Kind::Number, Kind::Character, Kind::Character,
                                   Kind::DateTime, Kind::DateTime};
  Raw raw(kImpala);
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(rawRows(raw, "SELECT * FROM " + table + " ORDER BY id", kinds), expected);

  // Varying values come to the host as they are; fixed fields are padded, so
  // their trailing blanks are not the value's.
  Rows padded = expected;
  for (auto& row : padded)
    for (Value& v : row) v.text = trimmed(v.text);
  for (const char* readbuff : {"READBUFF=2", "READBUFF=0", ""}) {
    for (bool varying : {false, true}) {
      SCOPED_TRACE(std::string(readbuff) + (varying ? " varying" : ""));
      tablehost::Reader r(lib);
      ASSERT_EQ(r.query("SELECT * FROM " + table + " ORDER BY id", {readbuff, varying}), 0) << r.failure(0).text();
      ASSERT_EQ(r.columns().size(), kinds.size());
      StatusCode rc = 0;
      EXPECT_EQ(engineRows(r, &rc), varying ? expected : padded);
      EXPECT_EQ(rc, 0);
    }
  }

  // A timestamp with nanoseconds that only a raw insert can carry.
  ASSERT_TRUE(raw.run("INSERT INTO " + table + " (id, at) VALUES (6, '2022-11-12 13:14:15.987654321')"));
  SQL_TIMESTAMP_STRUCT nanos{2022, 11, 12, 13, 14, 15, 987654321};
  tablehost::Reader r(lib);
  ASSERT_EQ(r.query("SELECT id, at FROM " + table + " WHERE id = 6"), 0) << r.failure(0).text();
  StatusCode rc = 0;
  EXPECT_EQ(engineRows(r, &rc), (Rows{{number(6), hostTimestamp(nanos)}}));
  EXPECT_EQ(rc, 0);
}

// The names of the tables a catalog result lists (its third column).
std::vector<std::string> tableNames(tablehost::Reader& r, StatusCode* rc) {
  std::vector<std::string> names;
  *rc = tablehost::readAll(r, [&](const tablehost::Reader& reader) { names.emplace_back(reader.cell(2).text); });
  return names;
}

TEST_F(Roads, WrittenThroughTheEngineReadBackBitForBit) { writtenAndReadBack(connect("SERVER=localhost"), "roads"); }
TEST_F(WideRoads, WrittenThroughTheEngineReadBackBitForBit) {
  writtenAndReadBack(connect("SERVER=localhost"), "roads_wide");
}

// Without DB_MAX_BYTES a multibyte session counts 3 server bytes a
// character: CREATE TABLE sizes the columns so, a read takes each value into
// exactly its column's bytes, and multibyte values survive whole.
TEST_F(WideRoads, DefaultServerBytesPerCharacterIsThree) {
  ConnectionContext& lib = connect("SERVER=localhost");
  EXPECT_EQ(lib.record->dbMaxBytes, 3);
  std::vector<tablehost::NewColumn> columns(2);
  std::string why;
  ASSERT_TRUE(tablehost::parseColumn("v:varchar(12)", &columns[0], &why)) << why;
  ASSERT_TRUE(tablehost::parseColumn("c:char(12)", &columns[1], &why)) << why;
  const std::string four = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xA7";   // four characters, 12 bytes
  const std::string three = "Gr\xC3\xBC\xC3\x9F" "e";                                  // 7 bytes
  {
    tablehost::Writer w(lib);
    ASSERT_EQ(w.create("widths", columns), 0) << w.failure(0).text();
    w.setText(0, four), w.setText(1, three);
    ASSERT_EQ(w.insert(), 0) << w.failure(0).text();
    ASSERT_EQ(w.finish(), 0);
  }
  Raw raw(kImpala);
  ASSERT_TRUE(raw.ok());
  SQLHSTMT st = raw.statement();
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)"SELECT v, c FROM widths", SQL_NTS)));
  for (SQLUSMALLINT column : {1, 2}) {
    SQLSMALLINT type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLDescribeCol(st, column, nullptr, 0, nullptr, &type, &size, &digits, &nullable)));
    EXPECT_EQ(size, column == 1 ? 36u : 12u) << "VARCHAR(3 x 12) and VARCHAR(12 / 3 x 3)";
  }
  SQLFreeStmt(st, SQL_CLOSE);

  tablehost::Reader r(lib);
  ASSERT_EQ(r.table("widths", {"", true}), 0) << r.failure(0).text();
  ASSERT_EQ(r.columns().size(), 2u);
  EXPECT_EQ(r.columns()[0].describedLength, 36);
  EXPECT_EQ(r.columns()[1].describedLength, 12);
  StatusCode rc = 0;
  EXPECT_EQ(engineRows(r, &rc), (Rows{{text(four), text(three)}}));
  EXPECT_EQ(rc, 0);
  tablehost::Statement drop(lib);
  drop.table("widths");
  EXPECT_EQ(drop.drop(), 0) << drop.failure(0).text();
}

// Many rows at an INSERTBUFF that does not divide their count: every full
// array executes once, the close flushes the partial last one, and no row is
// lost or doubled on the way.
TEST_F(Roads, HundredThousandRowsNoneLostOrDoubled) {
  ConnectionContext& lib = connect("SERVER=localhost");
  std::vector<tablehost::NewColumn> columns(2);
  std::string why;
  ASSERT_TRUE(tablehost::parseColumn("id:num(10)", &columns[0], &why)) << why;
  ASSERT_TRUE(tablehost::parseColumn("tag:char(6)", &columns[1], &why)) << why;
  constexpr int kRows = 100000;
  {
    tablehost::Writer w(lib);
    ASSERT_EQ(w.create("many", columns, "INSERTBUFF=333"), 0) << w.failure(0).text();
    for (int i = 1; i <= kRows; ++i) {
      w.setNumber(0, i);
      w.setText(1, i % 2 != 0 ? "odd" : "even");
      const StatusCode rc = w.insert();
      ASSERT_EQ(rc, 0) << i << " " << w.failure(rc).text();
    }
    ASSERT_EQ(w.finish(), 0) << w.failure(0).text();
  }
  Raw raw(kImpala);
  ASSERT_TRUE(raw.ok());
  SQLHSTMT st = raw.statement();
  const char* sql = "SELECT COUNT(*), COUNT(DISTINCT id), MIN(id), MAX(id), SUM(id), "
                    "SUM(CASE WHEN tag = 'odd' THEN 1 ELSE 0 END) FROM many";
  ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(st, (SQLCHAR*)sql, SQL_NTS)));
  ASSERT_TRUE(SQL_SUCCEEDED(SQLFetch(st)));
  int64_t got[6] = {};
  for (SQLUSMALLINT c = 1; c <= 6; ++c) SQLGetData(st, c, SQL_C_SBIGINT, &got[c - 1], 0, nullptr);
  SQLFreeStmt(st, SQL_CLOSE);
  EXPECT_EQ(got[0], kRows);
  EXPECT_EQ(got[1], kRows);
  EXPECT_EQ(got[2], 1);
  EXPECT_EQ(got[3], kRows);
  EXPECT_EQ(got[4], int64_t{kRows} * (kRows + 1) / 2);
  EXPECT_EQ(got[5], kRows / 2);
  tablehost::Statement drop(lib);
  drop.table("many");
  EXPECT_EQ(drop.drop(), 0) << drop.failure(0).text();
}

// A password holding every character that means something in a connection
// string reaches the driver whole, and no trace line shows it.
TEST_F(Roads, APasswordOfConnectionStringCharactersArrivesWhole) {
  const std::string password = "p;a}s{s=w'rd";
  standin::setSecret(password);
  standin::setEngineTrace(true);
  connect("SERVER=localhost USER=u PWD=\"" + password + "\"");
  EXPECT_EQ(fixtures::impalaDecoded("PWD"), password);
  EXPECT_EQ(fixtures::impalaDecoded("UID"), "u");
  for (const std::string& line : standin::traces()) EXPECT_EQ(line.find(password), std::string::npos) << line;
}

// Columns created by the user's type texts: before the first row the support
// module opens the table again on the same connection and the server
// describes it, so the parameters go as the server's types.
TEST_F(Roads, UserTypeTextsTakeRowsThroughTheServersDescribe) {
  ConnectionContext& lib = connect("SERVER=localhost");
  std::vector<tablehost::NewColumn> columns(2);
  std::string why;
  ASSERT_TRUE(tablehost::parseColumn("n:num", &columns[0], &why)) << why;
  ASSERT_TRUE(tablehost::parseColumn("s:char(8)", &columns[1], &why)) << why;
  {
    tablehost::Writer w(lib);
    w.genericOption(4, {{"", "n", "", "BIGINT"}, {"", "s", "", "STRING"}});
    ASSERT_EQ(w.create("typed", columns, "INSERTBUFF=2"), 0) << w.failure(0).text();
    for (double n : {9007199254740991.0, -3.0, 7.0}) {
      w.setNumber(0, n), w.setText(1, n < 0 ? "minus" : "plus");
      const StatusCode rc = w.insert();
      ASSERT_EQ(rc, 0) << w.failure(rc).text();
    }
    ASSERT_EQ(w.finish(), 0) << w.failure(0).text();
  }
  Raw raw(kImpala);
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(rawRows(raw, "DESCRIBE typed", {Kind::Character, Kind::Character}),
            (Rows{{text("n"), text("bigint")}, {text("s"), text("string")}}));
  EXPECT_EQ(rawRows(raw, "SELECT n, s FROM typed ORDER BY n", {Kind::Number, Kind::Character}),
            (Rows{{number(-3), text("minus")}, {number(7), text("plus")}, {number(9007199254740991.0), text("plus")}}));
  tablehost::Statement drop(lib);
  drop.table("typed");
  EXPECT_EQ(drop.drop(), 0) << drop.failure(0).text();
}

// Timestamps the host gives with common fractions reach the server with
// those digits through parameter arrays of every size, as a raw read sees.
TEST_F(Roads, TimestampsWrittenThroughTheEngineKeepTheirDigits) {
  ConnectionContext& lib = connect("SERVER=localhost");
  for (const char* options : {"INSERTBUFF=3", "INSERTBUFF=1", ""}) {
    SCOPED_TRACE(options);
    writeStamps(lib, "stamps", options);
    Raw raw(kImpala);
    EXPECT_EQ(rawStamps(raw, "SELECT at FROM stamps ORDER BY n"), keptStamps());
    tablehost::Statement drop(lib);
    drop.table("stamps");
    EXPECT_EQ(drop.drop(), 0) << drop.failure(0).text();
  }
}

// A STRING longer than the host's field for it, fixed or varying, is cut to
// it with the read warning and the column flagged; the rows around it come
// without either, wherever the rows fall in their blocks.
TEST_F(Roads, ACutValueWarnsOnItsOwnRowAtEveryReadbuff) {
  const std::string longText(140000, 'x');
  Raw raw(kImpala);
  ASSERT_TRUE(raw.run("CREATE TABLE longs (n INT, s STRING)"));
  ASSERT_TRUE(raw.run("INSERT INTO longs VALUES (1, 'a'), (2, '" + longText + "'), (3, 'b'), (4, '" + longText +
                      "'), (5, 'c')"));
  ConnectionContext& lib = connect("SERVER=localhost");
  using Row = std::tuple<StatusCode, bool, std::string>;
  for (bool varying : {false, true}) {
    // A fixed field holds the longest STRING; a varying value the area of
    // four bytes a character of it, less its terminator.
    const std::string field = longText.substr(0, varying ? 131071 : 32767);
    const std::vector<Row> expected = {
        {0, false, "a"}, {IMP_DURING_READ, true, field}, {0, false, "b"}, {IMP_DURING_READ, true, field}, {0, false, "c"}};
    for (const char* readbuff : {"READBUFF=0", "READBUFF=2", "READBUFF=1000"}) {
      SCOPED_TRACE(std::string(readbuff) + (varying ? " varying" : ""));
      tablehost::Reader r(lib);
      ASSERT_EQ(r.query("SELECT n, s FROM longs ORDER BY n", {readbuff, varying}), 0) << r.failure(0).text();
      std::vector<Row> rows;
      for (StatusCode rc; (rc = r.next()) != tablehost::kEndOfData && !tablehost::failed(rc);)
        rows.emplace_back(rc, r.cell(1).cut, std::string(r.cell(1).text));
      EXPECT_TRUE(rows == expected);
      for (size_t i = 0; i < rows.size() && i < expected.size(); ++i) {
        EXPECT_EQ(std::get<0>(rows[i]), std::get<0>(expected[i])) << "row " << i;
        EXPECT_EQ(std::get<2>(rows[i]).size(), std::get<2>(expected[i]).size()) << "row " << i;
      }
    }
  }
  EXPECT_TRUE(raw.run("DROP TABLE longs"));
}

// The server keeps its cursors forward-only: a static one asked for fails the
// prepare, and the statement goes with it, so a second prepare is refused as
// well instead of running without the cursor type.
TEST_F(Roads, ACursorTypeTheServerChangesFailsEveryPrepare) {
  ConnectionContext& lib = connect("SERVER=localhost");
  tablehost::Reader r(lib);
  const StatusCode rc = r.query("SELECT 1", {"CURSOR_TYPE=STATIC"});
  EXPECT_EQ(rc, IMP_CLI_PREPARE_SQL);
  EXPECT_EQ(r.failure(rc).sqlState, "01S02") << r.failure(rc).text();
  ASSERT_TRUE(r.isOpen());
  EXPECT_EQ(r.context().file->slots[kInputSlot]->hstmt, nullptr);
  EXPECT_EQ(ipprep(&r.context()), IMP_CLI_PREPARE_SQL);
  EXPECT_EQ(r.context().file->slots[kInputSlot]->hstmt, nullptr);
}

TEST_F(Roads, AppendListRenameAndDropThroughTheSameRoads) {
  ConnectionContext& lib = connect("SERVER=localhost");
  std::vector<tablehost::NewColumn> columns(2);
  std::string why;
  ASSERT_TRUE(tablehost::parseColumn("n:num(5)", &columns[0], &why)) << why;
  ASSERT_TRUE(tablehost::parseColumn("t:char(8)", &columns[1], &why)) << why;
  {
    tablehost::Writer w(lib);
    ASSERT_EQ(w.create("listed", columns), 0) << w.failure(0).text();
    w.setNumber(0, 1), w.setText(1, "one");
    ASSERT_EQ(w.insert(), 0);
  }
  {
    tablehost::Writer w(lib);
    ASSERT_EQ(w.append("listed"), 0) << w.failure(0).text();
    ASSERT_EQ(w.columns().size(), 2u);
    for (const char* v : {"2", "3"}) {
      ASSERT_TRUE(w.setValue(0, v));
      ASSERT_TRUE(w.setValue(1, std::string("#") + v));
      ASSERT_EQ(w.insert(), 0) << w.failure(0).text();
    }
    EXPECT_FALSE(w.setValue(0, "two"));
    ASSERT_EQ(w.finish(), 0);
  }

  StatusCode rc = 0;
  {
    tablehost::Reader r(lib);
    ASSERT_EQ(r.tableList(), 0) << r.failure(0).text();
    EXPECT_THAT(tableNames(r, &rc), ::testing::Contains("listed"));
    EXPECT_EQ(rc, 0);
  }
  {
    tablehost::Reader r(lib);
    ASSERT_EQ(r.passThrough("IMPALA::SQLTables(\"\", \"default\", \"list%\", \"\")"), 0) << r.failure(0).text();
    EXPECT_EQ(tableNames(r, &rc), std::vector<std::string>{"listed"});
    EXPECT_EQ(rc, 0);
  }

  tablehost::Statement st(lib);
  st.table("listed");
  ASSERT_EQ(st.rename("renamed"), 0) << st.failure(0).text();
  EXPECT_EQ(st.exists(), 0);
  {
    tablehost::Reader r(lib);
    ASSERT_EQ(r.table("renamed", {"READBUFF=2"}), 0) << r.failure(0).text();
    EXPECT_EQ(engineRows(r, &rc), (Rows{{number(1), text("one")}, {number(2), text("#2")}, {number(3), text("#3")}}));
    EXPECT_EQ(rc, 0);
  }
  {
    tablehost::Reader r(lib);
    rc = r.table("listed");
    EXPECT_TRUE(tablehost::failed(rc));
    EXPECT_NE(r.failure(rc).driver.find("listed"), std::string::npos) << r.failure(rc).text();
  }
  ASSERT_EQ(st.drop(), 0) << st.failure(0).text();
  EXPECT_EQ(st.exists(), tablehost::kNoSuchTable);
}

TEST_F(Roads, SqliteReadsEqualRawReads) {
  Raw raw("DSN=lite;");
  ASSERT_TRUE(raw.ok());
  ASSERT_TRUE(raw.run("CREATE TABLE plain (id INTEGER, x DOUBLE, name VARCHAR(30), at TIMESTAMP)"));
  ASSERT_TRUE(raw.run("INSERT INTO plain VALUES (1, 0.14285714285714285, 'one', '2021-03-04 05:06:07.123')"));
  ASSERT_TRUE(raw.run("INSERT INTO plain VALUES (2, -1e300, '', NULL)"));
  ASSERT_TRUE(raw.run("INSERT INTO plain VALUES (-3, NULL, NULL, '1999-12-31 23:59:59')"));
  ASSERT_TRUE(raw.run("INSERT INTO plain VALUES (9007199254740993, 2.5, 'Gr\xC3\xBC\xC3\x9F" "e', '2000-01-01 00:00:00')"));
  const std::vector<Kind> kinds = {Kind::Number, Kind::Number, Kind::Character, Kind::DateTime};
  const Rows rawRead = rawRows(raw, "SELECT * FROM plain ORDER BY id", kinds);
  ASSERT_EQ(rawRead.size(), 4u);

  ConnectionContext& lib = connect("DATASRC=lite");
  tablehost::Reader r(lib);
  ASSERT_EQ(r.query("SELECT * FROM plain ORDER BY id", {"READBUFF=3"}), 0) << r.failure(0).text();
  StatusCode rc = 0;
  EXPECT_EQ(engineRows(r, &rc), rawRead);
  EXPECT_EQ(rc, 0);
}

}  // namespace
