// The existence probe, direct execution and the table DDL through the
// `odbc` backend on the Impala stand-in: tables made, filled, renamed and
// dropped by the engine, checked by the engine's probe and by raw ODBC.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sql/outdesc.h"
#include "unit/names/fixture.h"

namespace {

// Each test runs the engine's calls on ctx, then checks the outcome by exists() and, where the
// server's content matters, by rows(), which connects without the engine. The ODBC environment is
// shared by the whole suite, so the tests drop the tables they manage to create.
class ImpalaNames : public namestest::Statement {
 protected:
  const char* backend() const override { return "odbc"; }
  static void SetUpTestSuite() { odbc = new fixtures::OdbcEnv; }
  static void TearDownTestSuite() {
    delete odbc;
    odbc = nullptr;
  }
  // The base fixture goes first, and the connection must succeed before open(): a failed ASSERT
  // leaves SetUp at once, so open() never runs on a dead connection. std::max turns a negative
  // message length into 0, which would otherwise become a huge size and make std::string throw.
  void SetUp() override {
    namestest::Statement::SetUp();
    use(library("SERVER=localhost"));
    block()->maxBytesPerChar = 1;
    ASSERT_EQ(ipconnect(&lib->context), 0) << std::string(lib->message, std::max(lib->context.diag.messageLength, 0));
    open();
  }

  // Taking the text by value gives ipexec a writable buffer of its own, so callers can pass
  // literals.
  StatusCode exec(std::string sql) {
    sql.push_back('\0');
    return ipexec(&ctx, sql.data());
  }
  // Also makes the name the current table: an ipdelm that follows acts on the name probed last.
  int32_t exists(const std::string& name) {
    table(name);
    return ipexist(&ctx);
  }
  std::string diagnostic() const { return std::string(message, std::max(ctx.diag.messageLength, 0)); }

  // Rows of a query run on a raw ODBC connection to the same data folder.
  static std::vector<std::string> rows(const std::string& sql) {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    std::vector<std::string> out;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    // The version has to be set before a connection handle is allocated; the driver manager
    // refuses the allocation otherwise.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const std::string cs = std::string("DRIVER={") + fixtures::kImpalaDriverNames[0] + "};HOST=localhost;PORT=21050;";
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_TRUE(SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR*)cs.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                               SQL_DRIVER_NOPROMPT)));
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    EXPECT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)sql.c_str(), SQL_NTS))) << sql;
    SQLSMALLINT n = 0;
    SQLNumResultCols(stmt, &n);
    // The loop ends on the first fetch that does not succeed, which includes the normal
    // SQL_NO_DATA; a statement without rows gives an empty vector.
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
      std::string row;
      for (SQLUSMALLINT c = 1; c <= n; ++c) {
        // Holds 255 bytes and the terminator; a longer cell is cut to that.
        char buf[256] = {};
        SQLLEN ind = 0;
        SQLGetData(stmt, c, SQL_C_CHAR, buf, sizeof buf, &ind);
        // Cells are joined by bars, so (1, 'a') becomes "1|a". A NULL shows as "<null>" while an
        // empty text adds nothing, which keeps the two apart.
        row += (c > 1 ? "|" : "") + (ind == SQL_NULL_DATA ? std::string("<null>") : std::string(buf));
      }
      out.push_back(row);
    }
    // Handles go in reverse order of their making: the connection must be disconnected before it
    // is freed, and the environment comes last.
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return out;
  }

  // The columns of the stock table, as the host describes them.
  void stockColumns() {
    // Only the name's pointer is kept, so the text must outlive the column; the literals used here
    // do.
    auto column = [](const char* name, uint8_t kind, int16_t width, int16_t decimals, int32_t length) {
      HostColumn h{};
      h.name = name;
      h.nameLength = static_cast<int16_t>(std::strlen(name));
      h.kind = kind;
      h.formatClass = kind == 1 ? 4 : 0;
      h.formatWidth = width;
      h.formatDecimals = decimals;
      h.recordLength = h.maxChars = length;
      return h;
    };
    // Width and decimals decide the server type: width 5 becomes integer, width 3 smallint, and 10
    // with 2 decimals decimal(9,2). The character column takes its length, 12, as VARCHAR(12).
    hosts = {column("id", 1, 5, 0, 8), column("label", 6, 0, 0, 12), column("price", 1, 10, 2, 8),
             column("region", 1, 3, 0, 8)};
    // The list points into the vector, so later edits of an element are seen by the engine, but
    // anything that reallocates hosts needs this pointer set again.
    list.columns = hosts.data();
    list.columnCount = list.entryCount = static_cast<int32_t>(hosts.size());
  }
  // The host's nullability list marking the column NO.
  void notNull(const char* column) {
    // The entry pairs the column's name in slot 1 with "NO" in slot 2. Both are pointers to the
    // caller's text or a literal, not copies.
    OptionValue& item = optionValue("");
    item.slot[1] = CountedText{static_cast<int32_t>(std::strlen(column)), 0, const_cast<char*>(column), nullptr};
    item.slot[2] = CountedText{2, 0, const_cast<char*>("NO"), nullptr};
    dataSetGeneric[5].present = 1;
    dataSetGeneric[5].value = &item;
  }

  std::vector<HostColumn> hosts;
  static fixtures::OdbcEnv* odbc;
};
fixtures::OdbcEnv* ImpalaNames::odbc = nullptr;

TEST_F(ImpalaNames, ExistenceAndDirectExecution) {
  table("cars");
  ASSERT_EQ(exec("CREATE TABLE cars (id INT, name STRING)"), 0) << diagnostic();
  EXPECT_EQ(exists("cars"), 0);
  EXPECT_EQ(exists("no_such_table"), names::kNoSuchTable);
  EXPECT_EQ(ctx.diag.kind, 0) << "a missing table is an answer, not an error";

  standin::traceFlags()->rowCount = 1;
  // Traces accumulate, so the count taken here lets the check below compare only the lines the
  // INSERT adds.
  const size_t before = standin::traces().size();
  ASSERT_EQ(exec("INSERT INTO cars VALUES (1, 'a'), (2, 'b')"), 0) << diagnostic();
  const auto traces = standin::traces();
  EXPECT_EQ(std::vector<std::string>(traces.begin() + static_cast<long>(before), traces.end()),
            std::vector<std::string>{"IMPALA:  2 row(s) affected by INSERT/UPDATE/DELETE or other statement."});
  standin::traceFlags()->rowCount = 0;
  EXPECT_EQ(rows("SELECT id, name FROM cars ORDER BY id"), (std::vector<std::string>{"1|a", "2|b"}));

  ASSERT_EQ(exec("DROP TABLE cars"), 0) << diagnostic();
  EXPECT_EQ(exists("cars"), names::kNoSuchTable);
  // Dropping a missing table is an error with a message and a state, unlike probing for one, which
  // only answers kNoSuchTable.
  EXPECT_EQ(exec("DROP TABLE cars"), IMP_CLI_EXECUTE);
  EXPECT_NE(diagnostic().find("Table does not exist"), std::string::npos) << diagnostic();
  EXPECT_EQ(std::string(file.lastState), "HY000");
}

TEST_F(ImpalaNames, CreateRenameAndDropATable) {
  stockColumns();
  // A partition column, as the host's options give it.
  OptionValue& partition = optionValue("region");
  give(dataSetRows[dsopt::kPartitionedBy], nullptr);
  dataSetRows[dsopt::kPartitionedBy].value = &partition;

  table("stock");
  ASSERT_EQ(ipodesc(&ctx), 0);
  ASSERT_EQ(ipoload(&ctx), 0) << text(file.sqlText) << ": " << diagnostic();
  EXPECT_EQ(file.flags & FR_CREATED, FR_CREATED);
  // The third column of DESCRIBE is empty here, hence the bar at the end of each row.
  EXPECT_EQ(rows("DESCRIBE stock"),
            (std::vector<std::string>{"id|int|", "label|varchar(12)|", "price|decimal(9,2)|", "region|smallint|"}));
  // Plain DESCRIBE lists region whether or not it is a partition column. The search for it
  // therefore starts at the partition heading, so its entry among ordinary columns cannot satisfy
  // the check.
  const std::vector<std::string> formatted = rows("DESCRIBE FORMATTED stock");
  const auto partitions = std::find(formatted.begin(), formatted.end(), "# Partition Information|<null>|<null>");
  ASSERT_NE(partitions, formatted.end());
  EXPECT_TRUE(std::any_of(partitions, formatted.end(), [](const std::string& r) { return r.rfind("region ", 0) == 0; }));
  EXPECT_EQ(exists("stock"), 0);

  MemberName from{}, to{};
  // The names are counted, and memcpy brings no terminator, so each length must match its text: 5
  // for "stock", 7 for "stock_2".
  from.shortLength = 5;
  std::memcpy(from.shortName, "stock", 5);
  to.shortLength = 7;
  std::memcpy(to.shortName, "stock_2", 7);
  RenameRequest request{&from, &to};
  ASSERT_EQ(iprnmm(&ctx, &request), 0) << diagnostic();
  EXPECT_EQ(exists("stock"), names::kNoSuchTable);
  EXPECT_EQ(exists("stock_2"), 0);

  // No name is passed: the probe just above left stock_2 as the current table.
  ASSERT_EQ(ipdelm(&ctx), 0) << diagnostic();
  EXPECT_EQ(exists("stock_2"), names::kNoSuchTable);
  EXPECT_EQ(ipdelm(&ctx), IMP_CLI_EXECUTE);
  EXPECT_NE(diagnostic().find("Table does not exist"), std::string::npos) << diagnostic();
}

// NOT NULL goes to the server as the user asked; a plain table cannot have
// it, and the server's own words reach the user.
TEST_F(ImpalaNames, NotNullOnAPlainTableIsTheServersToRefuse) {
  stockColumns();
  notNull("id");
  table("stock");
  ASSERT_EQ(ipodesc(&ctx), 0);
  EXPECT_EQ(ipoload(&ctx), IMP_CLI_EXECUTE);
  // The statement text stays in file.sqlText after the refusal, so it can be checked that NOT NULL
  // was really sent.
  EXPECT_EQ(text(file.sqlText),
            "CREATE TABLE stock (id integer NOT NULL,label VARCHAR(12),price decimal(9,2),region smallint)");
  EXPECT_EQ(file.flags & FR_CREATED, 0u);
  const auto args = standin::lastMsgArgs();
  ASSERT_EQ(args.size(), 1u);
  const std::string refusal = "AnalysisException: Unsupported column options for file format 'TEXT': 'id INT NOT NULL'";
  // A search instead of an equality, as the argument may carry more text around the server's
  // words.
  EXPECT_NE(args[0].text().find(refusal), std::string::npos) << args[0].text();
  EXPECT_EQ(exists("stock"), names::kNoSuchTable);
}

// Names holding a backslash under every quoting setting: the probe, CREATE
// TABLE (as table and as column), RENAME and DROP refuse them, and the
// server's own log shows that no statement ever carried one.
TEST_F(ImpalaNames, BackslashNamesReachNoServer) {
  const std::string log = odbc->dir() + "/names-statements.log";
  // The log is compared whole at the end, so lines from an earlier run must not remain.
  std::filesystem::remove(log);
  setenv("IMPALA_STANDIN_LOG", log.c_str(), 1);
  stockColumns();
  const struct {
    const char* what;
    const char* quoteChar;   // null: the connection's backtick
    bool quoted;
  } settings[] = {{"bare", nullptr, false}, {"backtick", nullptr, true}, {"QUOTE_CHAR '", "'", true},
                  {"QUOTE_CHAR \"", "\"", true}};
  for (const auto& s : settings) {
    // Clears the quote character of the previous round; for the settings with a null quoteChar it
    // stays cleared.
    lib->lib()->table[libopt::kQuoteChar] = OptionEntry{};
    if (s.quoteChar != nullptr) give(lib->lib()->table[libopt::kQuoteChar], s.quoteChar);
    quoteTables(s.quoted ? "YES" : "NO");
    quoteColumns(s.quoted ? "YES" : "NO");
    // The backslash stands at the end, in the middle and right before a backtick: t\, a\b and
    // a\`b.
    for (const char* name : {"t\\", "a\\b", "a\\`b"}) {
      SCOPED_TRACE(std::string(s.what) + " " + name);
      EXPECT_EQ(exists(name), IMP_BAD_FUNCTION_REQUEST);
      EXPECT_EQ(ipdelm(&ctx), IMP_BAD_FUNCTION_REQUEST);
      EXPECT_EQ(ipoload(&ctx), IMP_BAD_FUNCTION_REQUEST) << "as the table";
      // The source name is sound, so the refusal can only come from the new name.
      MemberName from{}, to{};
      from.shortLength = 5;
      std::memcpy(from.shortName, "stock", 5);
      to.shortLength = static_cast<int16_t>(std::strlen(name));
      std::memcpy(to.shortName, name, std::strlen(name));
      RenameRequest request{&from, &to};
      EXPECT_EQ(iprnmm(&ctx, &request), IMP_BAD_FUNCTION_REQUEST);
      // Back to a sound table name, leaving the backslash in the label column as the cause of the
      // refusal. The change reaches the engine because list.columns points at hosts.
      table("stock");
      file.outputNamed = 1;
      hosts[1].name = name;
      hosts[1].nameLength = static_cast<int16_t>(std::strlen(name));
      ASSERT_EQ(ipodesc(&ctx), 0);
      EXPECT_EQ(ipoload(&ctx), IMP_BAD_FUNCTION_REQUEST) << "as a column";
    }
  }
  // The one statement the server saw is the probe of a sound name.
  lib->lib()->table[libopt::kQuoteChar] = OptionEntry{};
  quoteTables("NO");
  // This probe also proves that logging worked: without it an empty log could mean either that
  // nothing was sent or that nothing was recorded.
  EXPECT_EQ(exists("stock"), names::kNoSuchTable);
  unsetenv("IMPALA_STANDIN_LOG");
  std::ifstream in(log);
  std::stringstream statements;
  statements << in.rdbuf();
  EXPECT_EQ(statements.str(), "SELECT * FROM stock WHERE 0=1 \n");
}

TEST_F(ImpalaNames, DropOfAViewFallsBackToDropView) {
  ASSERT_EQ(exec("CREATE TABLE base (x INT)"), 0) << diagnostic();
  ASSERT_EQ(exec("CREATE VIEW seen AS SELECT x FROM base"), 0) << diagnostic();
  table("seen");
  // The same call that drops tables must remove the view, with the caller seeing plain success.
  // The view goes before the table it selects from.
  EXPECT_EQ(ipdelm(&ctx), 0) << diagnostic();
  EXPECT_EQ(exists("seen"), names::kNoSuchTable);
  table("base");
  EXPECT_EQ(ipdelm(&ctx), 0) << diagnostic();
}

}  // namespace
