// The Impala stand-in driver through the real driver manager: connected by
// the vendor driver names with HOST and PORT as a user writes them, on a fresh
// data folder, and asked for what the engine asks of a real Impala server.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/odbcenv.h"

namespace {

// Outcome of a call as the tests compare it. An empty state stands for success, because a default
// Diag is what both diagOf() and run() return when there is no record to report.
struct Diag {
  std::string state, message;
  SQLINTEGER native = 0;
};
// Reads one diagnostic record of a handle, the first unless told otherwise. The next ODBC call on
// the same handle discards its records, so this has to come straight after the call in question.
// With no record to read the result is an empty Diag, which lets a test compare state with "" to
// prove that there was neither an error nor a warning.
Diag diagOf(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT record = 1) {
  // A SQLSTATE is five characters and a terminator. A message longer than 1023 bytes arrives cut,
  // with SQL_SUCCESS_WITH_INFO, which still counts as success below.
  SQLCHAR state[6] = {}, message[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRec(type, h, record, state, &native, message, sizeof message, &length))) return {};
  return {reinterpret_cast<char*>(state), reinterpret_cast<char*>(message), native};
}

// Each test gets its own environment, connection and statement handle, and a data folder named
// after it. Tables one test creates are therefore not seen by another, while a second connect()
// within the same test finds them again. The helpers share the one statement handle: run() leaves
// its result open for the caller to fetch, and rows() closes it.
class ImpalaDriver : public ::testing::Test {
 protected:
  // Shared by the whole suite: created before the first test and deleted after the last, since the
  // tests' data folders lie below its directory.
  static inline fixtures::OdbcEnv* odbc = nullptr;
  static void SetUpTestSuite() { odbc = new fixtures::OdbcEnv; }
  static void TearDownTestSuite() { delete odbc; }

  SQLHENV env = SQL_NULL_HENV;
  SQLHDBC dbc = SQL_NULL_HDBC;
  SQLHSTMT stmt = SQL_NULL_HSTMT;
  std::string dataDir;

  void SetUp() override {
    dataDir = odbc->dir() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env));
    // The version has to be declared before a connection handle is allocated; the driver manager
    // refuses the allocation on an environment without it.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    connect(fixtures::kImpalaDriverNames[0]);
  }
  // Handles go child before parent: statement, connection, environment. The null tests matter when
  // connect() gave up halfway, for instance with a connection handle but no statement;
  // SQLDisconnect on a connection that was not opened just returns an error, which is ignored.
  void TearDown() override {
    if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (dbc) {
      SQLDisconnect(dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
  }
  // Replaces the test's connection with a new one to the same data folder, so it may be called
  // repeatedly. Results and bindings of the old statement are gone afterwards. A failed ASSERT
  // returns from this method only, not from the test body that called it.
  void connect(const std::string& driver, const std::string& extra = "") {
    if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    if (dbc) {
      SQLDisconnect(dbc);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    // Cleared before the assertions, so that an early return leaves TearDown() no freed statement
    // handle to free again.
    stmt = SQL_NULL_HSTMT;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc));
    // The driver name is braced as it may hold blanks. What a test adds comes last, behind the
    // fixed keywords, so a repeated keyword there does not replace HOST or DBDIR: the first one
    // counts.
    std::string cs = "DRIVER={" + driver + "};HOST=impala.example.com;PORT=21050;AuthMech=0;UID=tester;DBDIR=" +
                     dataDir + ";" + extra;
    SQLRETURN rc = SQLDriverConnect(dbc, nullptr, (SQLCHAR*)cs.c_str(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    ASSERT_TRUE(SQL_SUCCEEDED(rc)) << diagOf(SQL_HANDLE_DBC, dbc).message;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt));
  }
  // Runs a statement; on failure the diagnostic record, else an empty one.
  Diag run(const std::string& sql) {
    // A statement whose cursor is still open refuses to execute again; with no cursor open this
    // call does nothing. It keeps column bindings, so a test that used SQLBindCol has to unbind or
    // take a new statement before it goes on to rows().
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS);
    // A statement that succeeds with a warning counts as success here, and the warning is not
    // handed on. Tests that care about SQL_SUCCESS_WITH_INFO call ODBC directly.
    return SQL_SUCCEEDED(rc) ? Diag{} : diagOf(SQL_HANDLE_STMT, stmt);
  }
  // For set-up statements, where the driver's own message is wanted in the test log if one fails.
  void ok(const std::string& sql) {
    Diag d = run(sql);
    ASSERT_EQ("", d.state) << sql << ": " << d.message;
  }
  // Runs a query and returns its cells as text, with "<null>" for NULL so that it differs from an
  // empty string. A cell holds at most 511 bytes; longer values have to be compared by length or
  // by a part of them, as the buffer test does.
  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    std::vector<std::vector<std::string>> out;
    Diag d = run(sql);
    EXPECT_EQ("", d.state) << sql << ": " << d.message;
    SQLSMALLINT n = 0;
    SQLNumResultCols(stmt, &n);
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
      std::vector<std::string> row;
      for (SQLUSMALLINT c = 1; c <= n; ++c) {
        char buf[512];
        SQLLEN ind = 0;
        SQLGetData(stmt, c, SQL_C_CHAR, buf, sizeof buf, &ind);
        // The indicator is tested first because for a NULL the driver writes nothing to buf, which
        // would still hold the previous cell or no value at all.
        row.push_back(ind == SQL_NULL_DATA ? "<null>" : std::string(buf));
      }
      out.push_back(row);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
    return out;
  }
  // Statements run in order, each with what it must answer: an empty state
  // for success, else the SQLSTATE and a part of the message.
  struct Case {
    // An empty message fits any outcome, since find("") gives position 0; success cases therefore
    // pass "" for both state and message.
    const char* sql;
    const char* state;
    const char* message;
  };
  // The cases share one connection, so each sees the tables and the current database left by those
  // before it. A mismatch is recorded and the list goes on, so one wrong answer may bring further
  // ones after it.
  void check(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      Diag d = run(c.sql);
      EXPECT_EQ(c.state, d.state) << c.sql << ": " << d.message;
      EXPECT_NE(std::string::npos, d.message.find(c.message)) << c.sql << ": " << d.message;
    }
  }
  // For information types that are character strings only; the length the driver gives is in
  // bytes, without the terminator.
  std::string info(SQLUSMALLINT type) {
    char buf[256] = {};
    SQLSMALLINT length = 0;
    EXPECT_EQ(SQL_SUCCESS, SQLGetInfo(dbc, type, buf, sizeof buf, &length));
    return std::string(buf, size_t(length));
  }
};

TEST_F(ImpalaDriver, AnswersAsAnImpalaServerUnderEachVendorName) {
  for (const char* name : fixtures::kImpalaDriverNames) {
    SCOPED_TRACE(name);
    // SERVER names another host than the HOST that connect() writes; the server name checked below
    // has to be the one from HOST.
    connect(name, "SERVER=other.example.com");
    EXPECT_EQ("Impala", info(SQL_DBMS_NAME));
    EXPECT_EQ("2.12.0", info(SQL_DBMS_VER));
    std::string version = info(SQL_DRIVER_VER);
    // ODBC's form for a driver version is ##.##.####, ten characters with the points at positions
    // 2 and 5.
    ASSERT_EQ(10u, version.size());
    EXPECT_TRUE(isdigit(version[0]) && isdigit(version[1]) && version[2] == '.' && version[5] == '.') << version;
    EXPECT_EQ("`", info(SQL_IDENTIFIER_QUOTE_CHAR));
    // The backslash reported here is what a caller puts before '_' or '%' in a catalog pattern to
    // have it taken literally.
    EXPECT_EQ("\\", info(SQL_SEARCH_PATTERN_ESCAPE));
    EXPECT_EQ("impala.example.com", info(SQL_SERVER_NAME));
  }
}

// Connection strings read by ODBC's rules: keywords in any case, the first
// of a repeated keyword, braced values with "}}" for '}'.
TEST_F(ImpalaDriver, DecodesConnectionStringsByOdbcRules) {
  // Inside braces ';', '{' and '=' are data and "}}" is one '}', so {p;a}}s{s=w'rd} gives
  // p;a}s{s=w'rd, and {}}} gives a single '}'. Without braces the value runs to the next ';' and
  // keeps a later '=' (a=b) as well as a leading blank, whereas blanks around the keyword are
  // dropped. A piece with no '=' at all, such as "loose", is passed over, and so are empty pieces.
  struct Case {
    std::string attributes;
    const char* keyword;
    const char* value;
  } cases[] = {
      {"pwd={p;a}}s{s=w'rd};", "PWD", "p;a}s{s=w'rd"},
      {"Pwd={}}};", "pwd", "}"},
      {"PWD={};", "PWD", ""},
      {"krbrealm=first;KrbRealm=second;", "KRBREALM", "first"},
      {"  KrbRealm = spaced;", "krbrealm", " spaced"},
      {"loose;PWD=a=b;", "PWD", "a=b"},
      {"PWD={x};;;", "PWD", "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attributes);
    connect(fixtures::kImpalaDriverNames[0], c.attributes);
    // The keyword asked for is often in another case than the one in the connection string, so
    // this also checks that keywords are matched without regard to case.
    EXPECT_EQ(c.value, fixtures::impalaDecoded(c.keyword));
    // HOST stands before the added attributes; reading it back shows that none of the odd values
    // upset the rest of the string.
    EXPECT_EQ("impala.example.com", fixtures::impalaDecoded("host"));
  }
  SQLHDBC other = SQL_NULL_HDBC;
  ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &other));
  // The last two characters read as one escaped '}', so the braced value is never closed and the
  // whole string has to be refused.
  const std::string open = std::string("DRIVER={") + fixtures::kImpalaDriverNames[0] + "};HOST=h;DBDIR=" + dataDir + ";PWD={a}}";
  EXPECT_FALSE(SQL_SUCCEEDED(
      SQLDriverConnect(other, nullptr, (SQLCHAR*)open.c_str(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
  EXPECT_EQ("08001", diagOf(SQL_HANDLE_DBC, other).state);
  // Freed without SQLDisconnect, as this connection was not opened.
  SQLFreeHandle(SQL_HANDLE_DBC, other);
}

// The data folder comes from DBDIR, a data source's DBDIR line or
// IMPALA_STANDIN_DIR; the string the engine writes names none of them.
TEST_F(ImpalaDriver, FindsItsDataFolderByAttributeDataSourceOrEnvironment) {
  // The folder now holds a database s with one table, which the connections below can reach only
  // if they find this same folder.
  ok("CREATE DATABASE s");
  ok("CREATE TABLE s.here (x INT)");
  odbc->addDsn("impala_dsn", fixtures::kImpalaDriverNames[1], "HOST=h\nPORT=21050\nDBDIR=" + dataDir);
  // env is a switch, not a path: any text means that the variable is set to this test's folder, an
  // empty one that it is unset. The first two cases use the same string, so only the variable
  // turns 08001 into success. The data source case has the variable unset and relies on its DBDIR
  // line. In the last case the folder is found but the database is not, hence HY000 and not 08001.
  struct Case {
    const char* connection;
    const char* env;
    const char* state;
  } cases[] = {
      {"DRIVER={MapR Impala ODBC Driver};HOST=h;PORT=21050;DATABASE=s;", "", "08001"},
      {"DRIVER={MapR Impala ODBC Driver};HOST=h;PORT=21050;DATABASE=s;", "dir", ""},
      {"DRIVER={DataDirect 7.1 Impala Wire Protocol};UseCurrentSchema=1;HOST=h;PORT=21050;DATABASE=s;", "dir", ""},
      {"DSN=impala_dsn;DATABASE=s;UID=u;PWD=secret;", "", ""},
      {"DRIVER={Cloudera ODBC Driver for Impala};HOST=h;PORT=21050;DATABASE=nosuch;", "dir", "HY000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.connection);
    // Set or unset for each case, so that nothing carries over from the case before.
    if (*c.env) setenv("IMPALA_STANDIN_DIR", dataDir.c_str(), 1);
    else unsetenv("IMPALA_STANDIN_DIR");
    SQLHDBC other = SQL_NULL_HDBC;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &other));
    SQLRETURN rc = SQLDriverConnect(other, nullptr, (SQLCHAR*)c.connection, SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    // For the successful cases the empty state also rules out a warning from the connect.
    EXPECT_EQ(c.state, diagOf(SQL_HANDLE_DBC, other).state);
    if (SQL_SUCCEEDED(rc)) {
      // DATABASE made s the current database: the table resolves unqualified.
      SQLHSTMT probe = SQL_NULL_HSTMT;
      SQLAllocHandle(SQL_HANDLE_STMT, other, &probe);
      // Preparing is enough: an unknown table is refused at this point, before any execute.
      EXPECT_EQ(SQL_SUCCESS, SQLPrepare(probe, (SQLCHAR*)"SELECT * FROM here WHERE 0=1", SQL_NTS));
      SQLFreeHandle(SQL_HANDLE_STMT, probe);
      SQLDisconnect(other);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, other);
  }
  // The environment belongs to the process and would otherwise reach the tests that run later.
  unsetenv("IMPALA_STANDIN_DIR");
}

// Each statement form the engine sends, in order, with what it must answer:
// an empty state for success, else the SQLSTATE and a part of the message.
TEST_F(ImpalaDriver, RunsTheImpalaStatementFormsAndRefusesOthersByName) {
  // After USE the unqualified name orders means sales.orders, as the duplicate CREATE shows in its
  // message. default.copy has to be refused before it is created. It then gets one row with the
  // year taken from the query (1, 2024) and one with the year fixed in the statement (1 + 1 = 2,
  // 1999). The RENAME leaves these two rows under copy2, which the queries below read. A doubled
  // quote is a parse error here, while the backslash form 'it\'s' is accepted.
  check({
      {"CREATE DATABASE sales", "", ""},
      {"USE sales", "", ""},
      {"CREATE TABLE `orders` (id bigint, note STRING, amount DECIMAL(10,2), code CHAR(3), tag VARCHAR(4), "
       "ok BOOLEAN, d DATE) PARTITIONED BY (year INT) ROW FORMAT DELIMITED FIELDS TERMINATED BY '\\001' "
       "ESCAPED BY '\\\\' LINES TERMINATED BY '\\012' STORED AS TEXTFILE TBLPROPERTIES (\"transactional\"=\"false\")",
       "", ""},
      {"CREATE TABLE orders (x INT)", "HY000", "AnalysisException: Table already exists: sales.orders"},
      {"INSERT INTO orders (id, note, amount, code, tag, ok, d, year) VALUES (1, 'it\\'s', 12.5, 'ab', 'abcdef', true, "
       "'2024-02-29', 2024)", "", ""},
      {"INSERT INTO orders (id) VALUES ('a''b')", "HY000", "ParseException"},
      {"INSERT INTO default.copy SELECT 1", "HY000", "Table does not exist: default.copy"},
      {"CREATE TABLE default.copy (id BIGINT, note STRING) PARTITIONED BY (year INT)", "", ""},
      {"INSERT INTO `default`.`copy` (id, note) PARTITION (year) SELECT id, note, year FROM sales.orders", "", ""},
      {"INSERT INTO default.copy (id, note) PARTITION (year=1999) SELECT id + 1, note FROM orders", "", ""},
      {"INSERT INTO default.copy (id) VALUES (5)", "HY000", "Missing columns are: year"},
      {"INSERT INTO default.copy VALUES (5)", "HY000", "has more columns (3) than the SELECT / VALUES clause returns (1)"},
      {"ALTER TABLE default.copy RENAME TO default.copy2", "", ""},
      {"SELECT * FROM nowhere WHERE 0=1", "HY000", "AnalysisException: Could not resolve table reference: 'nowhere'"},
      {"CREATE VIEW v AS SELECT id FROM orders", "", ""},
      {"DROP TABLE v PURGE", "HY000", "DROP TABLE not allowed on a view"},
      {"DROP VIEW v", "", ""},
      {"CREATE TABLE bad (a INT NOT NULL)", "HY000", "Unsupported column options for file format 'TEXT': 'a INT NOT NULL'"},
      {"CREATE TABLE bad (a TIME)", "HY000", "ParseException"},
      {"CREATE TABLE `bad/../x` (a INT)", "HY000", "Invalid table/view name"},
      {"UPDATE orders SET id = 2", "HY000", "Impala does not support modifying a non-Kudu table"},
      {"LOAD DATA INPATH '/tmp/x.dat' INTO TABLE orders", "HY000", "LOAD DATA needs HDFS"},
      {"GRANT ALL ON orders TO r", "HYC00", "not supported by the Impala stand-in: GRANT ALL"},
      {"USE nosuchdb", "HY000", "Database does not exist: nosuchdb"},
  });
  // Values as the column types keep them: exact decimal text, padded CHAR,
  // cut VARCHAR; the copies landed in their partitions under the new name.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "it's", "12.50", "ab ", "abcd", "1", "2024-02-29", "2024"}}),
            rows("SELECT * FROM orders LIMIT 5"));
  // The row with id 2 is the one copied with id + 1 into the fixed partition 1999; its note came
  // along unchanged.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "it's", "2024"}, {"2", "it's", "1999"}}),
            rows("SELECT id, note, year FROM `default`.copy2 ORDER BY id LIMIT 2"));
  // Impala's arithmetic and logic, not SQLite's.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"0.5", "3", "1"}}), rows("SELECT 1 / 2, 7 DIV 2, (1 = 0 || 1 = 1)"));
  // The unknown function is reported with the current database in front of its name. The second
  // DROP has two blanks between its words and still has to be recognised as DROP TABLE, so that
  // the answer is about the missing table and not the syntax.
  check({
      {"SELECT nosuchfn(1)", "HY000", "AnalysisException: sales.nosuchfn() unknown"},
      {"DROP TABLE default.copy2 PURGE", "", ""},
      {"DROP  TABLE default.copy2 PURGE", "HY000", "AnalysisException: Table does not exist: default.copy2"},
  });
}

// Names and literals cut as the server's scanner cuts them: a backslash in
// backticks or quotes takes the next character, reserved words go unquoted
// nowhere a name stands.
TEST_F(ImpalaDriver, ScansBackslashesAndReservedWordsAsTheServerDoes) {
  const char* parse = "ParseException";
  // A name may have 128 characters and is refused at 129; the two strings built for this are
  // temporaries that live until check() returns, so the pointers kept in the cases stay valid.
  // Names may begin with a digit (2nd, 1x), yet 1e1 and 2E+1 have to be read as the numbers 10 and
  // 20. Reserved words are refused as table, column and alias names unless they stand in
  // backticks, and the rows inserted into `select` on the way are read back below.
  check({
      {"CREATE TABLE `t\\` (x INT)", "HY000", parse},  // the closing backtick is escaped
      {"CREATE TABLE `t\\`x` (x INT)", "HY000", "Invalid table/view name: t\\`x"},
      {"CREATE TABLE `a\\b` (x INT)", "HY000", "Invalid table/view name: a\\b"},
      {"CREATE TABLE ok (`x\\` INT)", "HY000", parse},
      {"CREATE TABLE ok (`x\\y` INT)", "HY000", "Invalid column/field name: x\\y"},
      {"CREATE TABLE ok (`x-y` INT)", "HY000", "Invalid column/field name: x-y"},
      {("CREATE TABLE " + std::string(129, 'l') + " (x INT)").c_str(), "HY000", "Invalid table/view name: lll"},
      {("CREATE TABLE " + std::string(128, 'l') + " (x INT)").c_str(), "", ""},
      {"CREATE TABLE `` (x INT)", "HY000", parse},
      {"CREATE TABLE select (x INT)", "HY000", "Encountered: SELECT\nExpected: IDENTIFIER"},
      {"CREATE TABLE default.table (x INT)", "HY000", "Encountered: TABLE"},
      {"CREATE TABLE t (date INT)", "HY000", "Encountered: DATE"},
      {"CREATE TABLE `select` (`date` INT, `order` STRING) STORED AS TEXTFILE", "", ""},
      {"CREATE TABLE `default`.`table` (x INT)", "", ""},
      {"CREATE TABLE 2nd (1x INT)", "", ""},
      {"INSERT INTO 2nd VALUES (1e1), (2E+1)", "", ""},
      {"INSERT INTO `select` (date) VALUES (1)", "HY000", "Encountered: DATE"},
      {"INSERT INTO select VALUES (1, 'a')", "HY000", "Encountered: SELECT"},
      {"INSERT INTO `select` VALUES (1, 'it\\'s \\\"x\\\"'), (2, \"say \\\"hi\\\" it's\")", "", ""},
      {"INSERT INTO `select` VALUES (3, 'a''b')", "HY000", parse},
      {"SELECT * FROM select", "HY000", "Encountered: SELECT"},
      {"SELECT x FROM default.table", "HY000", "Encountered: TABLE"},
      {"SELECT date FROM `select`", "HY000", "Encountered: DATE"},
      {"SELECT s.order FROM `select` s", "HY000", "Encountered: ORDER"},
      {"SELECT `date` AS first FROM `select`", "HY000", "Encountered: FIRST"},
      {"SELECT `date`, desc FROM `select`", "HY000", "Encountered: DESC"},
      {"CREATE VIEW v AS SELECT location FROM `select`", "HY000", "Encountered: LOCATION"},
      {"DESCRIBE table", "HY000", "Encountered: TABLE"},
      {"DROP TABLE default.table", "HY000", "Encountered: TABLE"},
      {"SELECT 'abc\\' FROM `select`", "HY000", parse},  // the closing quote is escaped
  });
  // Escaped quotes are data; CAST types and the query's own words pass.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"2", "say \"hi\" it's", "2"}, {"1", "it's \"x\"", "1"}}),
            rows("SELECT s.`date`, `order`, CAST(CASE WHEN s.`date` IS NOT NULL THEN s.`date` ELSE 0 END AS STRING) FROM `default`.`select` s "
                 "WHERE `order` NOT LIKE 'x\\_%' ORDER BY s.`date` DESC NULLS LAST, 2 LIMIT 2 OFFSET 0"));
  // Zero rows, but the count itself proves that the quoted reserved word was created as a table of
  // the default database.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"0"}}), rows("SELECT COUNT(*) FROM `default`.`table`"));
  // 1e1 and 2E+1 from the insert above, stored as integers.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"10"}, {"20"}}), rows("SELECT 1x FROM 2nd ORDER BY 1x"));
}

// A text file read by Impala's rules (0x01 between fields, \N for NULL, the
// backslash before any byte that is data) and moved under the table's folder.
TEST_F(ImpalaDriver, LoadsADelimitedTextFileAndMovesIt) {
  // This folder plays the root of HDFS: '/tmp/in.dat' in a LOAD statement is the file tmp/in.dat
  // below it. It lies beside the data folder, not inside it.
  const std::string hdfs = dataDir + "-hdfs";
  std::filesystem::create_directories(hdfs + "/tmp");
  setenv("HDFS_STANDIN_DIR", hdfs.c_str(), 1);
  {
    // The inner scope closes the stream, so that the whole file is on disk before LOAD DATA reads
    // it.
    std::ofstream out(hdfs + "/tmp/in.dat", std::ios::binary);
    // The literals are split after \x01 where a hex digit follows, because a hex escape takes in
    // every hex digit behind it: "\x01" "12.50" is not "\x0112.50". In the second row the escaped
    // 0x01 and newline belong to the string, and \N gives NULL. In the third, "bad", 1e400,
    // "maybe" and month 13 do not fit their columns and become NULL, the empty field stays an
    // empty string, and the sixth field is dropped.
    out << std::string("1\x01" "a\\\\b\x01" "12.50\x01true\x01" "2024-03-07 01:02:03.000000001\x01\n")
        << std::string("2\x01" "x\\\x01y\\\nz\x01\\N\x01" "FALSE\x01\\N\x01\n")
        << std::string("bad\x01\x01" "1e400\x01maybe\x01" "2024-13-01\x01" "extra\x01\n");
  }
  ok("CREATE TABLE ld (i INT, s STRING, d DECIMAL(10,2), b BOOLEAN, t TIMESTAMP) ROW FORMAT DELIMITED "
     "FIELDS TERMINATED BY '\\001' ESCAPED BY '\\\\' LINES TERMINATED BY '\\012' STORED AS TEXTFILE");
  ok("LOAD DATA INPATH '/tmp/in.dat' INTO TABLE ld");
  // Sorting by "i IS NULL" first puts the row with the unreadable integer last. DECIMAL and
  // TIMESTAMP are cast to text on the server, so the comparison does not depend on how the driver
  // converts them.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "a\\b", "12.50", "1", "2024-03-07 01:02:03.000000001"},
                                                   {"2", "x\x01y\nz", "<null>", "0", "<null>"},
                                                   {"<null>", "", "<null>", "<null>", "<null>"}}),
            rows("SELECT i, s, CAST(d AS STRING), b, CAST(t AS STRING) FROM ld ORDER BY i IS NULL, i"));
  const std::string table = hdfs + "/user/hive/warehouse/ld";
  // Loading moves the file: it leaves its source folder and keeps its name under the table's
  // folder.
  EXPECT_FALSE(std::filesystem::exists(hdfs + "/tmp/in.dat"));
  EXPECT_TRUE(std::filesystem::exists(table + "/in.dat"));
  // The same path with scheme and host leads to the same folder. As the first load moved the file
  // away, this one fails, and the message repeats the location just as the statement wrote it.
  Diag missing = run("LOAD DATA INPATH 'hdfs://nn:8020/tmp/in.dat' INTO TABLE ld");
  EXPECT_NE(missing.message.find("INPATH location 'hdfs://nn:8020/tmp/in.dat' does not exist."), std::string::npos)
      << missing.message;
  {
    // The new file has the same name as the one already in the table's folder, so OVERWRITE has to
    // replace that file as well as the rows.
    std::ofstream out(hdfs + "/tmp/in.dat", std::ios::binary);
    out << "7\x01q\x01\x01\x01\x01\n";
  }
  ok("LOAD DATA INPATH 'hdfs://nn:8020/tmp/in.dat' OVERWRITE INTO TABLE ld");
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"7", "q"}}), rows("SELECT i, s FROM ld"));
  // Exactly one file may be left in the table's folder after OVERWRITE, the new one.
  EXPECT_EQ(std::vector<std::string>{"in.dat"}, [&] {
    std::vector<std::string> names;
    for (auto& e : std::filesystem::directory_iterator(table)) names.push_back(e.path().filename().string());
    return names;
  }());
  ok("DROP TABLE ld PURGE");
  EXPECT_FALSE(std::filesystem::exists(table));
  // The variable would outlast this test, since the environment is the process's.
  unsetenv("HDFS_STANDIN_DIR");
}

// With LF as the line terminator, CR and CR LF end a row too; behind the
// escape character CR and LF are data.
TEST_F(ImpalaDriver, LoadedRowsEndAtLfCrAndCrLfUnlessEscaped) {
  const std::string hdfs = dataDir + "-hdfs";
  std::filesystem::create_directories(hdfs + "/tmp");
  setenv("HDFS_STANDIN_DIR", hdfs.c_str(), 1);
  {
    std::ofstream out(hdfs + "/tmp/ends.dat", std::ios::binary);
    // Row 4 has an escape before each CR and LF, so its text is a, CR, b, LF, c, CR, LF, d. After
    // row 5 stand two CR LF pairs: the first ends the row and the second makes an empty line,
    // which loads as a row of NULLs and not as nothing. Row 6 has no terminator at the end of the
    // file and still counts.
    out << "1\x01" "lf\n2\x01" "cr\r3\x01" "crlf\r\n4\x01" "a\\\rb\\\nc\\\r\\\nd\n5\x01\\N\r\n\r\n6\x01" "last";
  }
  // '\n' names the same terminator as the '\012' used in the other load test.
  ok("CREATE TABLE ends (i INT, s STRING) ROW FORMAT DELIMITED FIELDS TERMINATED BY '\\001' ESCAPED BY '\\\\' "
     "LINES TERMINATED BY '\\n'");
  ok("LOAD DATA INPATH '/tmp/ends.dat' INTO TABLE ends");
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"<null>", "<null>"},
                                                   {"1", "lf"},
                                                   {"2", "cr"},
                                                   {"3", "crlf"},
                                                   {"4", "a\rb\nc\r\nd"},
                                                   {"5", "<null>"},
                                                   {"6", "last"}}),
            rows("SELECT i, s FROM ends ORDER BY i"));
  unsetenv("HDFS_STANDIN_DIR");
}

// A file read a buffer at a time: a CR LF, an escape and its escaped
// delimiter that fall on either side of a buffer's end still read as one.
TEST_F(ImpalaDriver, LoadedRowsStraddleTheReadersBuffers) {
  const std::string hdfs = dataDir + "-hdfs";
  std::filesystem::create_directories(hdfs + "/tmp");
  setenv("HDFS_STANDIN_DIR", hdfs.c_str(), 1);
  constexpr size_t kBuffer = 65536;
  // Exactly 65536 bytes: two for "1" and the delimiter, 65533 letters and the CR. The LF that
  // completes the line end is the first byte after them; taken as a terminator of its own it would
  // add an empty row.
  const std::string first = "1\x01" + std::string(kBuffer - 3, 'a') + "\r";          // CR ends the first buffer
  const std::string second = "\n2\x01" + std::string(kBuffer - 5, 'b') + "\\";      // the escape ends the second
  {
    std::ofstream out(hdfs + "/tmp/big.dat", std::ios::binary);
    out << first << second << "\x01" "c\n3\x01z\\";   // and an escape ends the file
  }
  ok("CREATE TABLE big (i INT, s STRING) ROW FORMAT DELIMITED FIELDS TERMINATED BY '\\001' ESCAPED BY '\\\\'");
  ok("LOAD DATA INPATH '/tmp/big.dat' INTO TABLE big");
  // Lengths stand in for the long strings, which do not fit the cell buffer of rows(). Row 2 is
  // its run of b plus two characters, the escaped delimiter and the c; the escape itself is not
  // counted. The backslash at the very end of the file has nothing to escape and stays in row 3 as
  // data.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", std::to_string(kBuffer - 3)},
                                                   {"2", std::to_string(kBuffer - 5 + 2)},
                                                   {"3", "z\\"}}),
            rows("SELECT i, CASE WHEN i = 3 THEN s ELSE CAST(length(s) AS STRING) END FROM big ORDER BY i"));
  // The last three characters: starting at length - 2, counted from 1, substr gives b, 0x01 and c.
  // So the delimiter was kept as data and the escape was removed.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"b\x01" "c"}}),
            rows("SELECT substr(s, length(s) - 2) FROM big WHERE i = 2"));
  unsetenv("HDFS_STANDIN_DIR");
}

TEST_F(ImpalaDriver, FetchesInBlocksWithTheRowStatusArray) {
  ok("CREATE TABLE t (id INT, name STRING)");
  ok("INSERT INTO t VALUES (1, 'one'), (2, 'two'), (3, 'three'), (4, NULL), (5, 'five'), (6, 'six'), (7, 'seven')");
  // One row of the application's block. Each value lies next to its indicator, so a single stride,
  // the size of this struct, leads from any bound address to the same field of the next row.
  struct Row {
    SQLINTEGER id;
    SQLLEN idInd;
    char name[4];  // short on purpose: "three" and "seven" are cut
    SQLLEN nameInd;
  } block[3];
  SQLUSMALLINT status[3];
  SQLULEN fetched = 0;
  ASSERT_EQ("", run("SELECT id, name FROM t ORDER BY id").state);
  // Selects row-wise binding: the driver finds row r at the bound address plus r * sizeof(Row).
  // That is why only the addresses of block[0] are bound below.
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(3), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, status, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
  SQLBindCol(stmt, 1, SQL_C_SLONG, &block[0].id, 0, &block[0].idInd);
  // Four bytes are three characters and the terminator.
  SQLBindCol(stmt, 2, SQL_C_CHAR, block[0].name, sizeof block[0].name, &block[0].nameInd);
  // Seven rows in blocks of three come as 3, 3 and 1. A single cut name makes the whole call
  // SQL_SUCCESS_WITH_INFO while the other rows of the block stay SQL_ROW_SUCCESS. In the last
  // block only the first slot is filled and the other two are marked SQL_ROW_NOROW.
  struct Expect {
    SQLRETURN rc;
    SQLULEN fetched;
    std::vector<SQLUSMALLINT> status;
    std::vector<std::string> names;
  } blocks[] = {
      {SQL_SUCCESS_WITH_INFO, 3, {SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS_WITH_INFO}, {"one", "two", "thr"}},
      {SQL_SUCCESS_WITH_INFO, 3, {SQL_ROW_SUCCESS, SQL_ROW_SUCCESS_WITH_INFO, SQL_ROW_SUCCESS}, {"<null>", "fiv", "six"}},
      {SQL_SUCCESS_WITH_INFO, 1, {SQL_ROW_SUCCESS_WITH_INFO, SQL_ROW_NOROW, SQL_ROW_NOROW}, {"sev"}},
  };
  // Runs on across the blocks, so the ids have to be 1 to 7 with no gap and no repeat.
  int next = 1;
  for (const Expect& e : blocks) {
    EXPECT_EQ(e.rc, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0));
    // Fatal on a mismatch, because the count is the bound of the loop below, which indexes the
    // expected names and the block.
    ASSERT_EQ(e.fetched, fetched);
    for (size_t r = 0; r < 3; ++r) EXPECT_EQ(e.status[r], status[r]) << "row " << r;
    for (size_t r = 0; r < e.fetched; ++r, ++next) {
      EXPECT_EQ(next, block[r].id);
      EXPECT_EQ(e.names[r], block[r].nameInd == SQL_NULL_DATA ? "<null>" : std::string(block[r].name));
    }
  }
  EXPECT_EQ(5, block[0].nameInd);  // full length of "seven", not what fitted
  // After the short block the result is at its end.
  EXPECT_EQ(SQL_NO_DATA, SQLFetchScroll(stmt, SQL_FETCH_NEXT, 0));
}

TEST_F(ImpalaDriver, InsertsRowWiseParameterArraysWithStatusPerRow) {
  ok("CREATE TABLE p (small TINYINT, v DOUBLE, ts TIMESTAMP, s STRING)");
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)"INSERT INTO p (small, v, ts, s) VALUES ( ? , ? , ? , ? )", SQL_NTS));
  // One parameter set. The unset indicators stay 0, which for a double simply means "not NULL";
  // the timestamp and the string get theirs in the loop.
  struct Row {
    double small;  // the engine sends every number as a double
    SQLLEN smallInd;
    double v;
    SQLLEN vInd;
    SQL_TIMESTAMP_STRUCT ts;
    SQLLEN tsInd;
    char s[8];
    SQLLEN sInd;
  };
  // A leading slot the bind offset skips, so the offset is honoured or the rows are wrong.
  Row set[5] = {};
  const double values[] = {1, 2, 300, 4};  // 300 does not fit a TINYINT
  for (int r = 0; r < 4; ++r) {
    Row& row = set[r + 1];
    row.small = values[r];
    row.v = r * 0.5;
    // The fraction counts nanoseconds, so row r differs from the first by r billionths of a
    // second, which shows any rounding on the way.
    row.ts = {2020, 1, 2, 3, 4, 5, SQLUINTEGER(r)};
    row.tsInd = sizeof row.ts;
    std::snprintf(row.s, sizeof row.s, "r%d", r);
    row.sInd = SQL_NTS;
  }
  // set[2] is the second row sent, as set[0] is skipped: its v becomes NULL whatever the double
  // holds.
  set[2].vInd = SQL_NULL_DATA;
  // The driver gets the addresses of these variables, reads the offset at SQLExecute and writes
  // the count then, so they have to stay alive until the call is done.
  SQLULEN offset = sizeof(Row), processed = 0;
  SQLUSMALLINT status[4];
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(4), 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_STATUS_PTR, status, 0);
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
  // The offset is added to every bound address, data and indicator alike. Bound at set[0] and
  // moved by one Row, the four sets read are set[1] to set[4]. Were the offset ignored, a row of
  // zeros would come first and the value 4 would be missing.
  SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_OFFSET_PTR, &offset, 0);
  SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_TINYINT, 3, 0, &set[0].small, 0, &set[0].smallInd);
  SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &set[0].v, 0, &set[0].vInd);
  SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 29, 9, &set[0].ts, 0, &set[0].tsInd);
  SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 8, 0, set[0].s, sizeof set[0].s, &set[0].sInd);
  // One refused set of four does not fail the call: the others are inserted and the result is
  // SQL_SUCCESS_WITH_INFO.
  EXPECT_EQ(SQL_SUCCESS_WITH_INFO, SQLExecute(stmt));
  EXPECT_EQ(4u, processed);
  EXPECT_EQ((std::vector<SQLUSMALLINT>{SQL_PARAM_SUCCESS, SQL_PARAM_SUCCESS, SQL_PARAM_ERROR, SQL_PARAM_SUCCESS}),
            std::vector<SQLUSMALLINT>(status, status + 4));
  Diag d = diagOf(SQL_HANDLE_STMT, stmt);
  EXPECT_EQ("22003", d.state) << d.message;
  SQLLEN rowNumber = 0;
  SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_ROW_NUMBER, &rowNumber, 0, nullptr);
  // Row numbers in diagnostics count from 1, so this is the set with the value 300.
  EXPECT_EQ(3, rowNumber);
  SQLLEN count = 0;
  SQLRowCount(stmt, &count);
  // Counts the rows written, not the sets sent.
  EXPECT_EQ(3, count);
  // The array size, bind offset and status pointers belong to the statement handle. A new handle
  // drops them all at once before rows() runs its query.
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  // The refused row is missing as a whole, its other values included. A timestamp with no fraction
  // prints none, and one nanosecond prints with all nine digits.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "0", "2020-01-02 03:04:05", "r0"},
                                                   {"2", "<null>", "2020-01-02 03:04:05.000000001", "r1"},
                                                   {"4", "1.5", "2020-01-02 03:04:05.000000003", "r3"}}),
            rows("SELECT * FROM p ORDER BY small"));
}

// Rows stream from the server as they are fetched; an open result still
// gives the rows it had when it ran while another statement adds rows to
// its table or drops it, none lost and none twice.
TEST_F(ImpalaDriver, AnOpenResultKeepsItsRowsWhileItsTableChanges) {
  ok("CREATE TABLE live (id INT)");
  ok("INSERT INTO live VALUES (1), (2), (3), (4)");
  ASSERT_EQ("", run("SELECT id FROM live ORDER BY id").state);
  SQLINTEGER id = 0;
  SQLLEN ind = 0;
  // The same variable receives each row, so a test has to copy id before the next fetch.
  SQLBindCol(stmt, 1, SQL_C_SLONG, &id, 0, &ind);
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
  EXPECT_EQ(1, id);
  // A writer on another connection does not wait for the open result.
  {
    SQLHDBC second = SQL_NULL_HDBC;
    ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_DBC, env, &second));
    // A second connection to the same data folder, so that both work on the same table.
    const std::string cs = "DRIVER={" + std::string(fixtures::kImpalaDriverNames[0]) + "};DBDIR=" + dataDir + ";";
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLDriverConnect(second, nullptr, (SQLCHAR*)cs.c_str(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)));
    SQLHSTMT write = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, second, &write);
    const auto began = std::chrono::steady_clock::now();
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(write, (SQLCHAR*)"INSERT INTO live VALUES (100)", SQL_NTS)))
        << diagOf(SQL_HANDLE_STMT, write).message;
    // The bound shows that the insert did not sit waiting for the half-read result to be closed.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(2));
    SQLFreeHandle(SQL_HANDLE_STMT, write);
    SQLDisconnect(second);
    SQLFreeHandle(SQL_HANDLE_DBC, second);
  }
  SQLHSTMT other = SQL_NULL_HSTMT;
  ASSERT_EQ(SQL_SUCCESS, SQLAllocHandle(SQL_HANDLE_STMT, dbc, &other));
  // These run on the connection that also holds the open result, through a second statement
  // handle. The last one drops the table while three of its rows are still to be fetched.
  for (const char* sql : {"INSERT INTO live VALUES (5)", "INSERT INTO live SELECT id + 10 FROM live", "DROP TABLE live"})
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(other, (SQLCHAR*)sql, SQL_NTS))) << sql << ": "
                                                                             << diagOf(SQL_HANDLE_STMT, other).message;
  SQLFreeHandle(SQL_HANDLE_STMT, other);
  std::vector<SQLINTEGER> rest;
  while (SQLFetch(stmt) == SQL_SUCCESS) rest.push_back(id);
  // Neither 100 from the other connection nor 5 or the copied ids appear, and the DROP took none
  // of the three rows away.
  EXPECT_EQ((std::vector<SQLINTEGER>{2, 3, 4}), rest);
}

// INSERT ... SELECT is copied by the server in one statement: a table copied
// into itself gets its rows once more, and a value the target column
// refuses fails the statement in the converter's words with nothing written.
TEST_F(ImpalaDriver, CopiesRowsOnceAndRefusesAValueInItsOwnWords) {
  ok("CREATE TABLE src (n BIGINT, s STRING)");
  ok("INSERT INTO src VALUES (1, 'a'), (2, 'b'), (300, 'c')");
  ok("INSERT INTO src SELECT n, s FROM src");
  // Each row is there exactly twice. A copy that read its own new rows would give higher counts or
  // not end.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "2"}, {"2", "2"}, {"300", "2"}}),
            rows("SELECT n, COUNT(*) FROM src GROUP BY n ORDER BY n"));
  ok("CREATE TABLE small (t TINYINT, s CHAR(3))");
  // Only 300 is too large for TINYINT, but it fails the whole statement: the rows with 1 and 2,
  // which do fit, are not kept either, as the count of 0 below shows. This differs from a
  // parameter array, where the remaining rows go in.
  check({{"INSERT INTO small SELECT n, s FROM src", "22003", "numeric value out of range for tinyint"}});
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"0"}}), rows("SELECT COUNT(*) FROM small"));
  ok("INSERT INTO small SELECT n, s FROM src WHERE n < 100");
  // The self-copy left two rows for each n, so four come over, and CHAR(3) pads each letter to
  // three characters.
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1", "a  "}, {"1", "a  "}, {"2", "b  "}, {"2", "b  "}}),
            rows("SELECT t, s FROM small ORDER BY t"));
}

// The server has no transactions: autocommit is the only mode, and ending
// a transaction finds none to end.
TEST_F(ImpalaDriver, KnowsOnlyAutocommit) {
  SQLUINTEGER mode = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLGetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, &mode, sizeof mode, nullptr));
  EXPECT_EQ(SQL_AUTOCOMMIT_ON, mode);
  // Refused with HYC00, optional feature not implemented, rather than accepted without effect; a
  // caller can tell that it will get no transaction.
  EXPECT_EQ(SQL_ERROR, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0));
  EXPECT_EQ("HYC00", diagOf(SQL_HANDLE_DBC, dbc).state);
  EXPECT_EQ(SQL_SUCCESS, SQLSetConnectAttr(dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0));
  ok("CREATE TABLE kept (x INT)");
  ok("INSERT INTO kept VALUES (1)");
  // Succeeds although nothing can be undone: the row inserted before it is still there in the last
  // check.
  EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK));
  EXPECT_EQ(SQL_SUCCESS, SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT));
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1"}}), rows("SELECT x FROM kept"));
}

TEST_F(ImpalaDriver, DescribeFormattedGivesThePartitionSectionAndLocation) {
  ok("CREATE TABLE sales_by_month (amount DOUBLE, region STRING) PARTITIONED BY (year INT, month INT)"
     " ROW FORMAT DELIMITED FIELDS TERMINATED BY '\\001' ESCAPED BY '\\\\' LINES TERMINATED BY '\\012'"
     " STORED AS TEXTFILE TBLPROPERTIES (\"transactional\"=\"false\") ");
  ASSERT_EQ("", run("DESCRIBE FORMATTED sales_by_month").state);
  // Read as the engine does: column 1 only, into a 256-byte buffer.
  char name[256];
  SQLLEN ind = 0;
  // A NULL and an empty string in this column are kept apart below, as the section is found by its
  // exact texts.
  SQLBindCol(stmt, 1, SQL_C_CHAR, name, sizeof name, &ind);
  std::vector<std::string> first;
  while (SQL_SUCCEEDED(SQLFetch(stmt))) first.push_back(ind == SQL_NULL_DATA ? "<null>" : std::string(name, size_t(ind)));
  auto at = std::find(first.begin(), first.end(), "# Partition Information");
  ASSERT_NE(first.end(), at);
  ASSERT_GT(first.end() - at, 5);
  // Only the start is compared, because the heading is followed by padding.
  EXPECT_EQ("# col_name", std::string(at[1]).substr(0, 10));
  EXPECT_EQ("", at[2]);
  // Names are padded to 20 characters: "year" and 16 blanks, "month" and 15. A reader that looks
  // for the bare name has to trim it.
  EXPECT_EQ("year" + std::string(16, ' '), at[3]);  // padded as Impala pads names
  EXPECT_EQ("month" + std::string(15, ' '), at[4]);
  EXPECT_EQ("", at[5]);
  EXPECT_EQ('#', at[6][0]);
  // The non-partition columns come before the section, and only there.
  EXPECT_NE(std::find(first.begin(), at, "amount" + std::string(14, ' ')), at);
  // The search stops at the heading, so it covers the ordinary columns only; a partition column
  // listed there would be taken for a data column.
  EXPECT_EQ(std::find(first.begin(), at, "year" + std::string(16, ' ')), at);
  // rows() below reads this same statement with SQLGetData, which a driver need not allow for a
  // column that is still bound.
  SQLFreeStmt(stmt, SQL_UNBIND);
  std::string location;
  std::map<std::string, std::string> params;
  for (const auto& row : rows("DESCRIBE FORMATTED sales_by_month")) {
    // rfind with position 0 tests whether the text starts with "Location:".
    if (row[0].rfind("Location:", 0) == 0) location = row[1];
    // Table parameters are the rows with an empty first column, the name in the second and the
    // value in the third. The name is padded, so it is cut at its first blank.
    if (row[0].empty() && row[1] != "<null>") params[row[1].substr(0, row[1].find(' '))] = row[2];
  }
  // The host is the one from the connection string, and a table of the default database lies
  // directly under the warehouse folder.
  EXPECT_EQ("hdfs://impala.example.com:8020/user/hive/warehouse/sales_by_month", location);
  EXPECT_EQ((std::map<std::string, std::string>{
                {"field.delim", "\001"}, {"escape.delim", "\\"}, {"line.delim", "\n"}, {"transactional", "false"}}),
            params);
}

TEST_F(ImpalaDriver, KeepsDoublesBigintsAndNanosecondTimestampsBitForBit) {
  ok("CREATE TABLE exact (d DOUBLE, b BIGINT, ts TIMESTAMP)");
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)"INSERT INTO exact VALUES (?, ?, ?)", SQL_NTS));
  // Values that suffer if they pass through another type. 1/7 and -0.1 have no exact decimal text
  // of moderate length, and 2^53 + 1 = 9007199254740993 is the first whole number a double cannot
  // hold, so a BIGINT sent as a double would come back one off. The timestamps include a single
  // nanosecond and a fraction of nine nines, which rounding would carry into the next year.
  struct Case {
    double d;
    int64_t b;
    SQL_TIMESTAMP_STRUCT ts;
  } cases[] = {
      {1.0 / 7.0, (int64_t(1) << 53) + 1, {2024, 2, 29, 23, 59, 59, 123456789}},
      {1e308, std::numeric_limits<int64_t>::min(), {1400, 1, 1, 0, 0, 0, 1}},
      {std::numeric_limits<double>::denorm_min(), std::numeric_limits<int64_t>::max(), {9999, 12, 31, 23, 59, 59, 999999999}},
      {-0.1, -((int64_t(1) << 53) + 1), {1970, 1, 1, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    // A copy, as SQLBindParameter takes pointers to non-const data. It is a new variable in each
    // pass, so the parameters are bound anew before each execute.
    Case in = c;
    SQLLEN tsLen = sizeof in.ts;
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 15, 0, &in.d, 0, nullptr);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 19, 0, &in.b, 0, nullptr);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 29, 9, &in.ts, 0, &tsLen);
    ASSERT_EQ(SQL_SUCCESS, SQLExecute(stmt)) << diagOf(SQL_HANDLE_STMT, stmt).message;
  }
  ASSERT_EQ("", run("SELECT d, b, ts FROM exact").state);
  struct Describe {
    SQLSMALLINT type;
    SQLULEN size;
    SQLSMALLINT digits;
  } expected[] = {{SQL_DOUBLE, 15, 0}, {SQL_BIGINT, 19, 0}, {SQL_TYPE_TIMESTAMP, 29, 9}};
  for (SQLUSMALLINT c = 1; c <= 3; ++c) {
    Describe got{};
    SQLDescribeCol(stmt, c, nullptr, 0, nullptr, &got.type, &got.size, &got.digits, nullptr);
    EXPECT_EQ(expected[c - 1].type, got.type);
    EXPECT_EQ(expected[c - 1].size, got.size);
    EXPECT_EQ(expected[c - 1].digits, got.digits);
  }
  for (const Case& c : cases) {
    ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
    double d = 0;
    int64_t b = 0;
    SQL_TIMESTAMP_STRUCT ts{};
    SQLGetData(stmt, 1, SQL_C_DOUBLE, &d, 0, nullptr);
    SQLGetData(stmt, 2, SQL_C_SBIGINT, &b, 0, nullptr);
    SQLGetData(stmt, 3, SQL_C_TYPE_TIMESTAMP, &ts, 0, nullptr);
    // The bytes are compared, not the numbers, so even a difference in the last bit is found.
    EXPECT_EQ(0, std::memcmp(&c.d, &d, sizeof d)) << c.d << " came back as " << d;
    EXPECT_EQ(c.b, b);
    // The struct is six 16-bit fields and one of 32 bits, 16 bytes with no padding, so comparing
    // its memory compares just its fields.
    EXPECT_EQ(0, std::memcmp(&c.ts, &ts, sizeof ts)) << ts.fraction;
  }
}

TEST_F(ImpalaDriver, DescribesStringAndCatalogColumnsWithImpalaTypes) {
  ok("CREATE TABLE typed (s STRING, v VARCHAR(20), c CHAR(5), m DECIMAL(18,4))");
  ASSERT_EQ("", run("SELECT * FROM typed").state);
  // A STRING has no declared length and is described as a VARCHAR of 32767. DECIMAL(18,4) takes 20
  // octets: 18 digits, a sign and the point.
  struct Expect {
    SQLSMALLINT type;
    SQLLEN octets;
  } expected[] = {{SQL_VARCHAR, 32767}, {SQL_VARCHAR, 20}, {SQL_CHAR, 5}, {SQL_DECIMAL, 20}};
  for (SQLUSMALLINT c = 1; c <= 4; ++c) {
    SQLLEN type = 0, octets = 0;
    SQLColAttribute(stmt, c, SQL_DESC_CONCISE_TYPE, nullptr, 0, nullptr, &type);
    SQLColAttribute(stmt, c, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets);
    EXPECT_EQ(expected[c - 1].type, type) << c;
    EXPECT_EQ(expected[c - 1].octets, octets) << c;
  }
  // The query above is still open, and SQLColumns on the same handle would be refused until its
  // cursor is closed.
  SQLFreeStmt(stmt, SQL_CLOSE);
  ASSERT_EQ(SQL_SUCCESS, SQLColumns(stmt, nullptr, 0, (SQLCHAR*)"default", SQL_NTS, (SQLCHAR*)"typ%", SQL_NTS, nullptr, 0));
  std::vector<std::string> got;
  char name[64], typeName[64];
  SQLSMALLINT dataType = 0;
  // Columns 4, 5 and 6 of a SQLColumns result are the column's name, its SQL type code and its
  // type name. The type name is the server's own (STRING) while the code is ODBC's (12, VARCHAR).
  SQLBindCol(stmt, 4, SQL_C_CHAR, name, sizeof name, nullptr);
  SQLBindCol(stmt, 5, SQL_C_SSHORT, &dataType, 0, nullptr);
  SQLBindCol(stmt, 6, SQL_C_CHAR, typeName, sizeof typeName, nullptr);
  while (SQL_SUCCEEDED(SQLFetch(stmt))) got.push_back(std::string(name) + " " + typeName + " " + std::to_string(dataType));
  EXPECT_EQ((std::vector<std::string>{"s STRING 12", "v VARCHAR 12", "c CHAR 1", "m DECIMAL 3"}), got);
  // The result of SQLTables has five columns, so the binding of column 6 must not be left over for
  // it.
  SQLFreeStmt(stmt, SQL_UNBIND);
  SQLFreeStmt(stmt, SQL_CLOSE);
  ASSERT_EQ(SQL_SUCCESS, SQLTables(stmt, nullptr, 0, (SQLCHAR*)"default", SQL_NTS, (SQLCHAR*)"%", SQL_NTS,
                                   (SQLCHAR*)"TABLE,VIEW", SQL_NTS));
  SQLBindCol(stmt, 3, SQL_C_CHAR, name, sizeof name, nullptr);
  got.clear();
  while (SQL_SUCCEEDED(SQLFetch(stmt))) got.push_back(name);
  EXPECT_EQ(std::vector<std::string>{"typed"}, got);
  // The row count the engine reads from the table-statistics row; no index rows.
  ok("INSERT INTO typed (s) VALUES ('a'), ('b')");
  // No SQL_CLOSE is needed here: ok() closed the previous result, and an INSERT opens none.
  SQLFreeStmt(stmt, SQL_UNBIND);
  ASSERT_EQ(SQL_SUCCESS, SQLStatistics(stmt, nullptr, 0, (SQLCHAR*)"default", SQL_NTS, (SQLCHAR*)"typed", SQL_NTS,
                                       SQL_INDEX_ALL, SQL_ENSURE));
  // Starts at -1 because SQL_TABLE_STAT is itself 0; a value the driver did not write would
  // otherwise look like the right answer.
  SQLSMALLINT statType = -1;
  SQLINTEGER cardinality = -1;
  SQLBindCol(stmt, 7, SQL_C_SSHORT, &statType, 0, nullptr);
  SQLBindCol(stmt, 11, SQL_C_SLONG, &cardinality, 0, nullptr);
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
  EXPECT_EQ(SQL_TABLE_STAT, statType);
  EXPECT_EQ(2, cardinality);
  EXPECT_EQ(SQL_NO_DATA, SQLFetch(stmt));
}

TEST_F(ImpalaDriver, ReportsAnUnsupportedStatementThroughEveryDiagnosticCall) {
  // Called directly rather than through run(), so that the same record can be read by both
  // diagnostic calls below.
  EXPECT_EQ(SQL_ERROR, SQLExecDirect(stmt, (SQLCHAR*)"COMPUTE STATS t", SQL_NTS));
  Diag d = diagOf(SQL_HANDLE_STMT, stmt);
  EXPECT_EQ("HYC00", d.state);
  EXPECT_NE(std::string::npos, d.message.find("Statement not supported by the Impala stand-in: COMPUTE STATS")) << d.message;
  char state[6] = {}, message[256] = {};
  SQLSMALLINT length = 0;
  EXPECT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_SQLSTATE, state, sizeof state, &length));
  EXPECT_STREQ("HYC00", state);
  EXPECT_EQ(SQL_SUCCESS, SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_MESSAGE_TEXT, message, sizeof message, &length));
  // Both calls have to give the same text, so the message must also fit the 256-byte buffer whole.
  EXPECT_EQ(d.message, message);
  // A missing table carries Impala's native error for analysis failures.
  EXPECT_EQ(SQL_ERROR, SQLPrepare(stmt, (SQLCHAR*)"SELECT * FROM `default`.gone WHERE 0=1", SQL_NTS));
  d = diagOf(SQL_HANDLE_STMT, stmt);
  EXPECT_EQ("HY000", d.state);
  EXPECT_EQ(500051, d.native);
  // There is no second record, so a caller that reads on until SQL_NO_DATA sees each error once.
  EXPECT_EQ(SQL_NO_DATA, SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 2, (SQLCHAR*)state, nullptr, (SQLCHAR*)message,
                                       sizeof message, &length));
}

TEST_F(ImpalaDriver, DescribesAPreparedQueryBeforeItRunsAndCancelsARunningOne) {
  ok("CREATE TABLE n (x INT, label STRING)");
  ok("INSERT INTO n VALUES (0, 'a'), (1, 'b'), (2, 'c'), (3, 'd'), (4, 'e'), (5, 'f'), (6, 'g'), (7, 'h'), (8, 'i'), (9, 'j')");
  // Ten rows joined three times give 10 * 10 * 10 = 1000 new ones, with x from 0 to 999, which
  // makes 1010 together with the first ten.
  ok("INSERT INTO n SELECT a.x * 100 + b.x * 10 + c.x, a.label FROM n a, n b, n c");
  EXPECT_EQ((std::vector<std::vector<std::string>>{{"1010"}}), rows("SELECT count(*) FROM n"));  // the copy saw only the old rows
  // The existence probe the engine sends: prepared and described, never run.
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)"SELECT * FROM n WHERE 0=1", SQL_NTS));
  SQLSMALLINT count = 0, type = 0;
  SQLULEN size = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLNumResultCols(stmt, &count));
  EXPECT_EQ(2, count);
  SQLDescribeCol(stmt, 2, nullptr, 0, nullptr, &type, &size, nullptr, nullptr);
  EXPECT_EQ(SQL_VARCHAR, type);
  EXPECT_EQ(32767u, size);
  // About 10^9 joined rows: only a cancel from another thread ends it soon.
  ASSERT_EQ(SQL_SUCCESS, SQLPrepare(stmt, (SQLCHAR*)"SELECT count(*) FROM n a, n b, n c", SQL_NTS));
  auto start = std::chrono::steady_clock::now();
  std::thread canceller([&] {
    // The pause lets SQLExecute get going first, since the point is to cancel a statement that is
    // running.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    SQLCancel(stmt);
  });
  SQLRETURN rc = SQLExecute(stmt);
  // Joined before the first check: the thread uses stmt, and a std::thread destroyed while still
  // joinable ends the program.
  canceller.join();
  EXPECT_EQ(SQL_ERROR, rc);
  EXPECT_EQ("HY008", diagOf(SQL_HANDLE_STMT, stmt).state);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// unixODBC maps the wide calls onto the narrow entry points.
TEST_F(ImpalaDriver, ServesWideCallsThroughTheDriverManager) {
  ok("CREATE TABLE w (s STRING)");
  // The two letters are written as UTF-8 bytes, the encoding the narrow calls carry.
  ok("INSERT INTO w VALUES ('gr\xc3\xbc\xc3\x9f')");
  // unixODBC's SQLWCHAR is 16 bits wide, which char16_t matches and wchar_t on Linux does not.
  std::u16string sql = u"SELECT s FROM w";
  ASSERT_EQ(SQL_SUCCESS, SQLExecDirectW(stmt, (SQLWCHAR*)sql.c_str(), SQL_NTS));
  ASSERT_EQ(SQL_SUCCESS, SQLFetch(stmt));
  char16_t text[16] = {};
  SQLLEN ind = 0;
  ASSERT_EQ(SQL_SUCCESS, SQLGetData(stmt, 1, SQL_C_WCHAR, text, sizeof text, &ind));
  EXPECT_EQ(u"gr\u00fc\u00df", std::u16string(text));
  // Bytes, not characters: four UTF-16 units of two bytes each, without the terminator.
  EXPECT_EQ(8, ind);
  SQLFreeStmt(stmt, SQL_CLOSE);
  std::u16string bad = u"SELECT * FROM gone";
  EXPECT_EQ(SQL_ERROR, SQLExecDirectW(stmt, (SQLWCHAR*)bad.c_str(), SQL_NTS));
  SQLWCHAR state[6] = {}, message[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  // The size given here, 512, counts characters, unlike SQLGetData above, which takes its buffer
  // size in bytes.
  ASSERT_EQ(SQL_SUCCESS, SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, message, 512, &length));
  EXPECT_EQ(u"HY000", std::u16string(reinterpret_cast<char16_t*>(state)));
  EXPECT_NE(std::u16string::npos, std::u16string(reinterpret_cast<char16_t*>(message)).find(u"Could not resolve table reference"));
}

}  // namespace
