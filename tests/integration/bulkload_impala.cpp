// A bulk load end to end on the Impala stand-in through unixODBC: the engine
// writes the data file through the HDFS module, the server loads it by the
// text-format rules and copies it into the target, and a plain ODBC query
// reads every value back as the host gave it.
#include <sql.h>
#include <sqlext.h>

#include "host/runtime/dates.h"
#include "unit/bulkload/fixture.h"

namespace {
using bulktest::Cell;
using bulktest::Column;

class ImpalaBulkLoad : public bulktest::BulkLoad {
 protected:
  const char* backend() const override { return "odbc"; }
  static void SetUpTestSuite() { odbc = new fixtures::OdbcEnv; }
  static void TearDownTestSuite() { delete odbc; }
  static inline fixtures::OdbcEnv* odbc = nullptr;

  // Uses the connection's immediate statement and frees it afterwards, so lib must already be
  // connected. A failed assertion returns from exec only; the calling test goes on.
  void exec(conntest::Library& lib, const std::string& sql) {
    ErrorRecord err{};
    char message[1024];
    int32_t length = 0;
    err.message = message;
    err.messageLength = &length;
    ASSERT_EQ(cliExecDirect(nullptr, lib.record()->immStmt, sql.data(), int32_t(sql.size()), &err), 0)
        << sql << ": " << std::string(message, size_t(length > 0 ? length : 0));
    cliFreeStmt(&lib.context, lib.record()->immStmt, 0, 0, &err);
  }
  // The rows of a query through a connection of its own, as text.
  std::vector<std::vector<std::string>> query(const std::string& sql) {
    SQLHENV env;
    SQLHDBC dbc;
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // ODBC wants the version set on the environment before a connection handle is allocated from
    // it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    std::string cs = "DRIVER={Cloudera ODBC Driver for Impala};HOST=localhost;PORT=21050;";
    EXPECT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)cs.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                               SQL_DRIVER_NOPROMPT)));
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    std::vector<std::vector<std::string>> out;
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS))) << sql;
    SQLSMALLINT n = 0;
    SQLNumResultCols(stmt, &n);
    // The loop ends at the end of the rows and equally on a fetch error, which then shows up as
    // missing rows in the caller's comparison.
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
      std::vector<std::string> row;
      for (SQLUSMALLINT c = 1; c <= n; ++c) {
        char buf[512];
        SQLLEN ind = 0;
        SQLGetData(stmt, c, SQL_C_CHAR, buf, sizeof buf, &ind);
        // The marker keeps a NULL apart from an empty string, which comes back as "".
        row.push_back(ind == SQL_NULL_DATA ? "<null>" : std::string(buf, size_t(ind)));
      }
      out.push_back(row);
    }
    // Handles go in reverse order of creation, and the connection has to be closed before its
    // handle can be freed.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return out;
  }
};

TEST_F(ImpalaBulkLoad, EveryTypeLandsAsTheHostGaveIt) {
  standin::setSecret("p'<&w");
  auto& lib = library("SERVER=localhost USER=u PWD=\"p'<&w\" BL_HOST=localhost");
  ASSERT_EQ(ipconnect(&lib.context), 0);
  exec(lib, "CREATE TABLE t (i INT, s SMALLINT, ti TINYINT, b BIGINT, d DOUBLE, m DECIMAL(10,2), f BOOLEAN, "
            "dt DATE, ts TIMESTAMP, c VARCHAR(12), x STRING)");
  // The entries follow the column order of the CREATE TABLE above, and the cells of each row below
  // follow it too. The second value is the ODBC type code, such as 4 for INT or 93 for TIMESTAMP.
  open(lib, "", {{"i", 4}, {"s", 5}, {"ti", -6}, {"b", -5}, {"d", 8}, {"m", 3, 10, 1, 0, 2}, {"f", -7},
                 {"dt", 91, 8, 1, 1}, {"ts", 93, 8, 1, 3}, {"c", 12, 12}, {"x", 12, 12}});
  // Dates count days and datetimes count seconds, hence the factor 86400; 3723.5 is 3600 + 120 +
  // 3.5, or 01:02:03.5.
  const double day = double(standin::daysFromCivil(2024, 3, 7));
  // The second row pairs missing values with a text that looks like the file's NULL mark, and the
  // third puts the field and line separators inside a value. The literal is split after \x01
  // because the hex escape would otherwise take in the b.
  const std::vector<std::vector<Cell>> rows = {
      {5.0, -7.0, 12.0, 1234567890123.0, 0.1, 12.5, 1.0, day, day * 86400 + 3723.5, std::string("it's"),
       std::string("a\\b")},
      {std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{},
       std::monostate{}, std::monostate{}, std::monostate{}, std::string("   "), std::string("\\N")},
      {-1.0, 0.0, 0.0, -5.0, 1.0 / 3.0, -0.01, 0.0, day + 1, day * 86400, std::string("a\x01" "b\nc"),
       std::string("caf\xE9 \\")},
  };
  for (const auto& cells : rows) {
    const std::string image = record(cells);
    ASSERT_EQ(impalaWriteRow(&ctx, image.data()), 0) << std::string(message);
  }
  // Copied before impalaTerm ends the load, so the name check further down does not rely on the
  // state afterwards.
  const std::string path(state()->dataPath, size_t(state()->dataPathLen));
  ASSERT_EQ(impalaTerm(&ctx), 0) << standin::lastMsgArgs().size();
  // The query sorts i downwards with NULL last, so the third input row comes second here. The
  // blank text returns as NULL but \N as text, and the byte E9 returns as the UTF-8 pair C3 A9.
  EXPECT_EQ((std::vector<std::vector<std::string>>{
                {"5", "-7", "12", "1234567890123", "0.1", "12.50", "1", "2024-03-07", "2024-03-07 01:02:03.500000000",
                 "it's", "a\\b"},
                {"-1", "0", "0", "-5", "0.3333333333333333", "-0.01", "0", "2024-03-08", "2024-03-07 00:00:00",
                 "a\x01" "b\nc", "caf\xC3\xA9 \\"},
                {"<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>", "<null>",
                 "\\N"}}),
            query("SELECT i, s, ti, b, d, CAST(m AS STRING), f, CAST(dt AS STRING), CAST(ts AS STRING), c, x FROM t "
                  "ORDER BY i IS NULL, i DESC"));
  // The file went into the temporary table, and the table went with it.
  EXPECT_EQ(hdfsFiles(), std::vector<std::string>{});
  EXPECT_EQ(query("SHOW TABLES"), (std::vector<std::vector<std::string>>{{"t"}}));
  const std::string document = configDocument();
  EXPECT_NE(document.find("<value>hdfs://localhost:8020</value>"), std::string::npos) << document;
  EXPECT_EQ(document.find("p'<&w"), std::string::npos);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(path.rfind("/tmp/bl_t_", 0), 0u);
  exec(lib, "DROP TABLE t");
  ecb->openConnections = 1;
  EXPECT_EQ(ipdisconnect(&lib.context), 0);
}

}  // namespace
