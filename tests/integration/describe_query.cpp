// Prepare and describe of a real query through unixODBC: on the Impala
// stand-in, a table of Impala's types with OBS= as LIMIT; on plain SQLite, a
// table of its own and its answer for a table that is not there.
#include <sql.h>
#include <sqlext.h>

#include "unit/transfer/preparefixture.h"

namespace {

// Runs statements on a driver of its own, the way a user sets data up.
void runRaw(const std::string& connection, const std::vector<std::string>& statements) {
  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)));
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  ASSERT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)connection.c_str(), SQL_NTS, nullptr, 0,
                                             nullptr, SQL_DRIVER_NOPROMPT)))
      << connection;
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  for (const std::string& sql : statements) {
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql;
    SQLFreeStmt(stmt, SQL_CLOSE);
  }
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
}

std::string columnsOf(const BindingRecord* b) {
  std::string out;
  for (int32_t i = 0; b != nullptr && i < b->columnCount; ++i) {
    const ColumnBinding& c = b->columns[i];
    out += std::string(c.name, static_cast<size_t>(c.nameLength)) + " " + std::to_string(c.sqlType) + " " +
           std::to_string(c.octetLength) + "\n";
  }
  return out;
}

class DescribeQuery : public preptest::Table {
 protected:
  const char* backend() const override { return "odbc"; }
  static void SetUpTestSuite() {
    odbc = new fixtures::OdbcEnv;
    database = odbc->addSqliteDsn("lite");
  }
  static void TearDownTestSuite() {
    delete odbc;
    odbc = nullptr;
  }
  void connect(const std::string& options) {
    lib = &library(options);
    ASSERT_EQ(ipconnect(&lib->context), 0) << std::string(lib->message, size_t(std::max(lib->context.diag.messageLength, 0)));
    openTable(kOpenInput);
  }
  std::string driverMessage() const {
    return std::string(message, static_cast<size_t>(std::max(ctx.diag.messageLength, 0)));
  }
  static fixtures::OdbcEnv* odbc;
  static std::string database;
};
fixtures::OdbcEnv* DescribeQuery::odbc = nullptr;
std::string DescribeQuery::database;

TEST_F(DescribeQuery, ImpalaTypesOfARealTable) {
  runRaw("DRIVER={Cloudera ODBC Driver for Impala};HOST=h;PORT=21050;",
         {"CREATE TABLE kinds (id BIGINT, note STRING, amount DECIMAL(10,2), code CHAR(3), tag VARCHAR(4), "
          "flag BOOLEAN, at TIMESTAMP, day DATE, small SMALLINT, tiny TINYINT, i INT, f FLOAT, d DOUBLE)",
          "INSERT INTO kinds (id, note) VALUES (1, 'a'), (2, 'b')"});
  connect("SERVER=h");
  sql("SELECT * FROM kinds");
  ctx.obsLimit = 1;
  ASSERT_EQ(ipprep(&ctx), 0) << driverMessage();
  EXPECT_EQ(sqlText(), "SELECT * FROM kinds LIMIT 1");
  ASSERT_EQ(ipdescr(&ctx), 0) << driverMessage();
  EXPECT_EQ(list.columnCount, 13);
  EXPECT_EQ(columnsOf(bindings()),
            "id -5 8\nnote 12 32767\namount 3 12\ncode 1 3\ntag 12 4\nflag -7 1\nat 93 16\nday 91 6\n"
            "small 5 2\ntiny -6 1\ni 4 4\nf 7 4\nd 8 8\n");
  EXPECT_EQ(ipdesct(&ctx), 0);
}

TEST_F(DescribeQuery, SqliteTableAndItsMissingTableAnswer) {
  runRaw("DSN=lite;", {"CREATE TABLE IF NOT EXISTS kinds (id BIGINT, note VARCHAR(20), amount DOUBLE, at TIMESTAMP)"});
  connect("DATASRC=lite");
  sql("SELECT * FROM kinds");
  ASSERT_EQ(ipprep(&ctx), 0) << driverMessage();
  ASSERT_EQ(ipdescr(&ctx), 0) << driverMessage();
  // SQLite passes numbers through text: their octet lengths are its text widths.
  EXPECT_EQ(columnsOf(bindings()), "id -5 20\nnote 12 20\namount 8 54\nat 93 16\n");
  EXPECT_EQ(ipdesctq(&ctx), 0);

  // SQLite's HY000 "no such table" is no missing-table answer even during an
  // existence probe: the prepare fails with the driver's text and the SQL.
  for (int64_t probe : {0, 1}) {
    SCOPED_TRACE(probe);
    sql("SELECT * FROM nosuch");
    ctx.existenceProbe = probe;
    EXPECT_EQ(ipprep(&ctx), IMP_CLI_PREPARE_SQL);
    EXPECT_EQ(std::string(ctx.diag.sqlState), "HY000");
    ASSERT_EQ(standin::lastMsgArgs().size(), 2u);
    EXPECT_NE(standin::lastMsgArgs()[0].text().find("no such table"), std::string::npos)
        << standin::lastMsgArgs()[0].text();
    EXPECT_EQ(standin::lastMsgArgs()[1].text(), "SELECT * FROM nosuch");
  }
  // The existence test takes that answer for a failure, not for a missing table.
  ctx.sqlTableName = CountedText{6, 7, const_cast<char*>("nosuch"), nullptr};
  EXPECT_EQ(ipexist(&ctx), static_cast<StatusCode>(0x80201806)) << driverMessage();
}

}  // namespace
