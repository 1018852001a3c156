// Catalog queries and keyed lookups through the host's table layer and the
// `odbc` backend on the Impala stand-in: the table list of a library whose
// schema name holds a pattern character, pass-through catalog calls read as
// results, and lookups by numeric, character and TIMESTAMP keys.
#include <gmock/gmock.h>
#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>
#include <vector>

#include "fixtures/odbcenv.h"
#include "integration/roadvalues.h"
#include "frame/connrecord.h"
#include "frame/filerecord.h"
#include "host/runtime/tablehost.h"
#include "unit/connect/library.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using tablehost::Kind;

constexpr const char* kImpala = "DRIVER={Cloudera ODBC Driver for Impala};HOST=localhost;PORT=21050;";

// Statements run on a raw ODBC connection, for the data the tests read.
bool runRaw(const std::vector<std::string>& statements) {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  bool ok = SQL_SUCCEEDED(
      SQLDriverConnect(dbc, nullptr, (SQLCHAR*)kImpala, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  for (const std::string& sql : statements) {
    const bool done = ok && SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS));
    EXPECT_TRUE(done) << sql;
    ok = ok && done;
    SQLFreeStmt(stmt, SQL_CLOSE);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return ok;
}

// A row as text: "1|a|2021-03-04 05:06:07.25"; NULL is empty.
std::string rowText(const tablehost::Reader& r) {
  std::string out;
  for (size_t i = 0; i < r.columns().size(); ++i) {
    const tablehost::Cell c = r.cell(i);
    const Kind kind = r.columns()[i].kind;
    if (i > 0) out += "|";
    out += kind == Kind::Character ? std::string(c.text) : c.null ? "" : tablehost::valueText(kind, c.number);
  }
  return out;
}

// Every row a read hands over, then its end.
std::vector<std::string> allRows(tablehost::Reader& r) {
  std::vector<std::string> rows;
  for (StatusCode rc; (rc = r.next()) != tablehost::kEndOfData;) {
    EXPECT_EQ(rc, 0) << r.failure(rc).text();
    if (tablehost::failed(rc)) break;
    rows.push_back(rowText(r));
  }
  return rows;
}

// One column of every row of a finished read set-up.
std::vector<std::string> column(tablehost::Reader& r, size_t at) {
  std::vector<std::string> out;
  EXPECT_EQ(tablehost::readAll(r, [&](const tablehost::Reader& reader) { out.emplace_back(reader.cell(at).text); }), 0);
  return out;
}

class Catalog : public conntest::Engine {
 protected:
  const char* backend() const override { return "odbc"; }
  // One set of ini files and one data folder for the program.
  static void SetUpTestSuite() {
    odbc = std::make_unique<fixtures::OdbcEnv>();
    // A schema whose name holds '_' beside one the unescaped name would match as a pattern.
    ASSERT_TRUE(runRaw({"CREATE DATABASE sales_2024", "CREATE DATABASE salesX2024",
                        "CREATE TABLE sales_2024.orders (id INT, code STRING, at TIMESTAMP, amount DOUBLE)",
                        "CREATE TABLE sales_2024.notes (n INT)",
                        "CREATE TABLE default.pairs (id INT, code STRING)",
                        "INSERT INTO default.pairs VALUES (1, 'a'), (2, 'b'), (3, 'b'), (4, 'c')", "CREATE TABLE sales_2024.days (d DATE, n INT)",
                        "INSERT INTO sales_2024.days VALUES ('2024-02-29', 1), ('1959-12-31', 2), (NULL, 3)", "CREATE TABLE salesX2024.stray (n INT)",
                        "CREATE TABLE default.elsewhere (n INT)",
                        "INSERT INTO sales_2024.orders VALUES (1, 'a', '2021-03-04 05:06:07.25', 10.5), "
                        "(2, 'b', '2021-03-04 05:06:07', 20), (3, 'b', '2021-03-04 05:06:07.75', 30), "
                        "(4, 'c', NULL, NULL), (5, NULL, '1999-12-31 23:59:59', 50)"}));
  }
  static void TearDownTestSuite() { odbc.reset(); }

  ConnectionContext& connect(const std::string& options) {
    conntest::Library& lib = library(options);
    EXPECT_EQ(ipconnect(&lib.context), 0)
        << std::string(lib.message, static_cast<size_t>(std::max(lib.context.diag.messageLength, 0)));
    connected = &lib;
    return lib.context;
  }
  void TearDown() override {
    if (connected != nullptr && connected->record() != nullptr) {
      ecb->openConnections = 1;
      EXPECT_EQ(ipdisconnect(&connected->context), 0);
    }
    conntest::Engine::TearDown();
  }

  static std::unique_ptr<fixtures::OdbcEnv> odbc;
  conntest::Library* connected = nullptr;
};
std::unique_ptr<fixtures::OdbcEnv> Catalog::odbc;

TEST_F(Catalog, TableListOfASchemaIsNotAPattern) {
  ConnectionContext& lib = connect("SERVER=localhost SCHEMA=sales_2024");
  tablehost::Reader r(lib);
  ASSERT_EQ(r.tableList(), 0) << r.failure(0).text();
  EXPECT_THAT(column(r, 2), UnorderedElementsAre("orders", "notes", "days"));
}

TEST_F(Catalog, PassThroughCatalogCallsReadAsResults) {
  ConnectionContext& lib = connect("SERVER=localhost");
  {
    // The arguments of a call stay patterns: '_' matches both schemas.
    tablehost::Reader r(lib);
    ASSERT_EQ(r.passThrough("IMPALA::SQLTables('', 'sales_2024', '%', 'TABLE')"), 0) << r.failure(0).text();
    ASSERT_GE(r.columns().size(), 5u);
    EXPECT_EQ(r.columns()[2].name, "TABLE_NAME");
    EXPECT_THAT(column(r, 2), UnorderedElementsAre("orders", "notes", "days", "stray"));
  }
  {
    tablehost::Reader r(lib);
    ASSERT_EQ(r.passThrough("IMPALA::SQLTables(\"\", \"sales\\_2024\", \"no%\", \"\")"), 0) << r.failure(0).text();
    EXPECT_THAT(column(r, 2), ElementsAre("notes"));
  }
  {
    tablehost::Reader r(lib);
    ASSERT_EQ(r.passThrough("IMPALA::SQLColumns('', 'sales\\_2024', 'orders', '%')"), 0) << r.failure(0).text();
    ASSERT_GE(r.columns().size(), 18u);
    EXPECT_EQ(r.columns()[3].name, "COLUMN_NAME");
    std::vector<std::string> names, types;
    ASSERT_EQ(tablehost::readAll(r,
                                 [&](const tablehost::Reader& reader) {
                                   names.emplace_back(reader.cell(3).text);
                                   types.push_back(tablehost::valueText(Kind::Number, reader.cell(4).number));
                                 }),
              0);
    EXPECT_THAT(names, ElementsAre("id", "code", "at", "amount"));
    EXPECT_THAT(types, ElementsAre("4", "12", "93", "8"));
  }
  {
    // An unquoted argument is a null one: every table of every schema.
    tablehost::Reader r(lib);
    ASSERT_EQ(r.passThrough("IMPALA::SQLTables(cat, sch, 'else%')"), 0) << r.failure(0).text();
    EXPECT_THAT(column(r, 2), ElementsAre("elsewhere"));
  }
}

// Lookups of the rows of a key, one after another on the same statement.
struct Case {
  const char* name;
  std::vector<std::string> keys;
  std::vector<std::vector<std::string>> values;   // one key set a lookup, in order
  std::vector<std::vector<std::string>> rows;     // the rows each lookup finds
  bool matchNullKeys = false;
  const char* table = "orders";
};

class Lookups : public Catalog, public ::testing::WithParamInterface<Case> {};

TEST_P(Lookups, FindTheRowsOfEachKeyAndNoneOfAnother) {
  const Case& c = GetParam();
  ConnectionContext& lib = connect("SERVER=localhost SCHEMA=sales_2024");
  for (const char* readbuff : {"READBUFF=1", "READBUFF=10"}) {
    SCOPED_TRACE(readbuff);
    tablehost::Lookup look(lib);
    ASSERT_EQ(look.start(c.table, c.keys, {readbuff, c.matchNullKeys}), 0) << look.failure(0).text();
    ASSERT_EQ(look.keyCount(), c.keys.size());
    for (size_t i = 0; i < c.values.size(); ++i) {
      SCOPED_TRACE("lookup " + std::to_string(i));
      for (size_t k = 0; k < c.keys.size(); ++k) ASSERT_TRUE(look.setKey(k, c.values[i][k])) << c.values[i][k];
      const StatusCode rc = look.find();
      ASSERT_EQ(rc, 0) << look.failure(rc).text();
      std::vector<std::string> rows = allRows(look);
      std::sort(rows.begin(), rows.end());
      EXPECT_EQ(rows, c.rows[i]);
      EXPECT_EQ(look.next(), tablehost::kEndOfData);
    }
    EXPECT_EQ(look.finish(), 0);
  }
}

const std::string kRow1 = "1|a|2021-03-04 05:06:07.25|10.5", kRow2 = "2|b|2021-03-04 05:06:07|20",
                  kRow3 = "3|b|2021-03-04 05:06:07.75|30", kRow4 = "4|c||", kRow5 = "5||1999-12-31 23:59:59|50";
using Rows = std::vector<std::vector<std::string>>;

INSTANTIATE_TEST_SUITE_P(
    Keys, Lookups,
    ::testing::Values(
        Case{"Numeric", {"id"}, {{"3"}, {"9"}, {"1"}, {"1"}}, Rows{{kRow3}, {}, {kRow1}, {kRow1}}},
        // Named in another case than the table's; two rows share the key.
        Case{"Character", {"CODE"}, {{"b"}, {"z"}, {"c"}, {""}}, Rows{{kRow2, kRow3}, {}, {kRow4}, {}}},
        // Sub-second keys find their rows only.
        Case{"Timestamp",
             {"at"},
             {{"2021-03-04 05:06:07.75"}, {"2021-03-04 05:06:07.5"}, {"2021-03-04 05:06:07"}, {""}},
             Rows{{kRow3}, {}, {kRow2}, {}}},
        Case{"TwoKeys", {"code", "id"}, {{"b", "2"}, {"b", "1"}, {"a", "1"}}, Rows{{kRow2}, {}, {kRow1}}},
        // With the NULL branch asked for, an empty key finds the rows where the column is NULL.
        Case{"NullKeys", {"at"}, {{""}, {"2021-03-04 05:06:07.25"}}, Rows{{kRow4}, {kRow1}}, true},
        Case{"NullCharacterKey", {"code"}, {{""}, {"a"}}, Rows{{kRow5}, {kRow1}}, true},
        Case{"Date", {"d"}, {{"2024-02-29"}, {"1959-12-31"}, {"2024-02-28"}, {""}},
             Rows{{"2024-02-29|1"}, {"1959-12-31|2"}, {}, {"|3"}}, true, "days"}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// A timestamp the host wrote, with a fraction no double holds exactly, is
// found by the same host value.
TEST_F(Catalog, TimestampsWrittenByTheHostAreFoundByTheirValue) {
  ConnectionContext& lib = connect("SERVER=localhost SCHEMA=sales_2024");
  std::vector<tablehost::NewColumn> columns(2);
  std::string why;
  ASSERT_TRUE(tablehost::parseColumn("n:num", &columns[0], &why)) << why;
  ASSERT_TRUE(tablehost::parseColumn("at:datetime", &columns[1], &why)) << why;
  const std::vector<std::string> stamps = {"2021-03-04 05:06:07.123456", "2021-03-04 05:06:07.123457",
                                           "1959-12-31 23:59:59.000001"};
  {
    tablehost::Writer w(lib);
    ASSERT_EQ(w.create("stamps", columns), 0) << w.failure(0).text();
    for (size_t i = 0; i < stamps.size(); ++i) {
      w.setNumber(0, static_cast<double>(i));
      ASSERT_TRUE(w.setValue(1, stamps[i]));
      ASSERT_EQ(w.insert(), 0) << w.failure(0).text();
    }
    ASSERT_EQ(w.finish(), 0);
  }
  tablehost::Lookup look(lib);
  ASSERT_EQ(look.start("stamps", {"at"}), 0) << look.failure(0).text();
  for (size_t i = 0; i < stamps.size(); ++i) {
    ASSERT_TRUE(look.setKey(0, stamps[i]));
    ASSERT_EQ(look.find(), 0) << look.failure(0).text();
    EXPECT_THAT(allRows(look), ElementsAre(std::to_string(i) + "|" + stamps[i])) << stamps[i];
  }
  tablehost::Statement drop(lib);
  drop.table("stamps");
  EXPECT_EQ(drop.drop(), 0);
}

// Timestamps another client wrote with common fractions are found by the
// host values of those texts: the keys carry the digits, not the double's noise.
TEST_F(Catalog, TimestampsWrittenByOthersAreFoundByTheirValue) {
  using roadvalues::kStamps;
  std::string insert = "INSERT INTO fractions VALUES ";
  for (size_t i = 0; i < kStamps.size(); ++i)
    insert += (i > 0 ? ", (" : "(") + std::to_string(i) + ", '" + kStamps[i].text + "')";
  ASSERT_TRUE(runRaw({"CREATE TABLE fractions (n INT, at TIMESTAMP)", insert}));
  ConnectionContext& lib = connect("SERVER=localhost");
  for (const char* readbuff : {"READBUFF=0", "READBUFF=10"}) {
    SCOPED_TRACE(readbuff);
    tablehost::Lookup look(lib);
    ASSERT_EQ(look.start("fractions", {"at"}, {readbuff}), 0) << look.failure(0).text();
    for (size_t i = 0; i < kStamps.size(); ++i) {
      ASSERT_TRUE(look.setKey(0, kStamps[i].text));
      ASSERT_EQ(look.find(), 0) << look.failure(0).text();
      std::vector<std::string> found;
      for (StatusCode rc; (rc = look.next()) != tablehost::kEndOfData && !tablehost::failed(rc);)
        found.push_back(tablehost::valueText(Kind::Number, look.cell(0).number));
      EXPECT_THAT(found, ElementsAre(std::to_string(i))) << kStamps[i].text;
    }
  }
  EXPECT_TRUE(runRaw({"DROP TABLE fractions"}));
}

TEST_F(Catalog, AnAbandonedLookupLeavesNothingForTheNext) {
  ConnectionContext& lib = connect("SERVER=localhost SCHEMA=sales_2024");
  for (const char* readbuff : {"READBUFF=1", "READBUFF=10"}) {
    SCOPED_TRACE(readbuff);
    tablehost::Lookup look(lib);
    ASSERT_EQ(look.start("orders", {"code"}, {readbuff}), 0) << look.failure(0).text();
    ASSERT_TRUE(look.setKey(0, "b"));
    ASSERT_EQ(look.find(), 0);
    ASSERT_EQ(look.next(), 0);   // one of two rows read, the other left behind
    ASSERT_TRUE(look.setKey(0, "zz"));
    ASSERT_EQ(look.find(), 0);
    EXPECT_EQ(look.next(), tablehost::kEndOfData);
    ASSERT_TRUE(look.setKey(0, "b"));
    ASSERT_EQ(look.find(), 0);
    EXPECT_EQ(allRows(look).size(), 2u);
  }
}

// Another open of the table on the connection between two lookups makes the
// next lookup prepare its statement again; the new statement is bound and
// given its attributes like the first, whichever way rows reach the host,
// so nothing of the earlier key comes back.
TEST_F(Catalog, ALookupAfterTheTableIsOpenedAgainFindsOnlyItsOwnRows) {
  using tablehost::Delivery;
  ConnectionContext& lib = connect("SERVER=localhost");
  for (const Delivery delivery : {Delivery::Image, Delivery::EachColumn, Delivery::RowAddress}) {
    for (const char* readbuff : {"READBUFF=0", "READBUFF=10", ""}) {
      for (const uint32_t mode : {0u, kOpenUpdate}) {
        SCOPED_TRACE(std::string(readbuff) + " delivery " + std::to_string(static_cast<int>(delivery)) + " mode " +
                     std::to_string(mode));
        tablehost::Lookup look(lib);
        ASSERT_EQ(look.start("pairs", {"code"}, {readbuff, false, delivery}), 0) << look.failure(0).text();
        ASSERT_TRUE(look.setKey(0, "b"));
        ASSERT_EQ(look.find(), 0) << look.failure(0).text();
        ASSERT_EQ(look.next(), 0);
        EXPECT_THAT(rowText(look), ::testing::AnyOf("2|b", "3|b"));
        {
          // Some statement is prepared on the connection when the table is opened again.
          tablehost::Reader other(lib);
          ASSERT_EQ(other.describeQuery("SELECT * FROM pairs"), 0) << other.failure(0).text();
          tablehost::Statement again(lib);
          again.table("pairs");
          ASSERT_EQ(again.open(mode), 0) << again.failure(0).text();
          EXPECT_NE(lib.record->prepareState & kPrepareAgain, 0u);
        }
        ASSERT_TRUE(look.setKey(0, "c"));
        ASSERT_EQ(look.find(), 0) << look.failure(0).text();
        EXPECT_THAT(allRows(look), ElementsAre("4|c"));
        EXPECT_EQ(look.finish(), 0);
      }
    }
  }
}

TEST_F(Catalog, LookupSetUpAndRefusals) {
  ConnectionContext& lib = connect("SERVER=localhost SCHEMA=sales_2024");
  {
    tablehost::Lookup look(lib);
    EXPECT_EQ(look.start("orders", {"nosuch"}), tablehost::kUnknownKeyColumn);
  }
  {
    tablehost::Lookup look(lib);
    const StatusCode rc = look.start("missing", {"id"});
    EXPECT_TRUE(tablehost::failed(rc));
    EXPECT_NE(look.failure(rc).driver.find("missing"), std::string::npos) << look.failure(rc).text();
  }
  tablehost::Lookup look(lib);
  ASSERT_EQ(look.start("orders", {"id", "at"}), 0) << look.failure(0).text();
  EXPECT_EQ(look.condition(), "((((`id`= ? ))) AND(((`at`= ? ))))");
  EXPECT_EQ(look.sqlText(), "SELECT * FROM sales_2024.orders WHERE " + look.condition());
  EXPECT_FALSE(look.setKey(0, "one"));
  EXPECT_FALSE(look.setKey(1, "2021-02-30 00:00:00"));
  // Nothing found before the first lookup.
  EXPECT_EQ(look.next(), tablehost::kEndOfData);
}

}  // namespace
