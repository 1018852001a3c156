// The odbc backend of the call-level interface module, driven through its
// slot table against the SQLite ODBC driver behind unixODBC.
#include <gtest/gtest.h>
#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <string>

#include "fixtures/odbcenv.h"
#include "frame/cli.h"
#include "host/cli/clicontrol.h"

namespace {

using Diag = CliErrorCapture;

// Calls the module through numbered slots, each cast to the function type its call needs, and
// checks return codes, SQLSTATEs and the memory written. One loaded module and one ODBC set-up
// serve the whole suite, while every test gets a fresh environment handle and zeroed context. The
// order is environment, connection, statement: connect() stores the connection in conn,
// statement() allocates from it, and TearDown disconnects before it frees the environment. A test
// that ends its own connection must null conn first.
class CliOdbc : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    odbc_ = new fixtures::OdbcEnv;
    odbc_->addSqliteDsn("clitest");
    ASSERT_TRUE(module_.open(fixtures::moduleDir())) << dlerror();
    ASSERT_EQ(module_.selectBackend("odbc"), 0);
  }
  static void TearDownTestSuite() { delete odbc_; }

  template <typename Fn>
  Fn* slot(int n) { return module_.slot<Fn>(n); }

  void SetUp() override { ASSERT_EQ(slot<CliAllocEnvFn>(2)(&env, nullptr), 0); }
  void TearDown() override {
    // Null when the test never connected, failed to connect or has already disconnected; a second
    // disconnect returns -2 and would fail the test here.
    if (conn) {
      EXPECT_EQ(slot<CliDisconnectFn>(9)(conn, nullptr), 0);
    }
    EXPECT_EQ(slot<CliFreeEnvFn>(3)(env, nullptr), 0);
  }
  // Connects the fixture's context; the result of cliDriverConnect.
  int32_t connect(const char* connString, Diag* d = nullptr) {
    EXPECT_EQ(slot<CliAllocConnectFn>(6)(env, &conn, nullptr), 0);
    char out[1024];
    int16_t outLength = 0;
    int32_t rc = slot<CliDriverConnectFn>(8)(cctx(), env, conn, connString, out, sizeof out, &outLength, 0,
                                              d ? &d->err : nullptr);
    // 0 and 1 are ODBC's success and success with information. After any other result the module
    // has already released the handle, so conn is cleared to keep TearDown from disconnecting it.
    if (rc != 0 && rc != 1) conn = nullptr;
    return rc;
  }
  CliHandle statement() {
    CliHandle stmt = nullptr;
    EXPECT_EQ(slot<CliAllocStmtFn>(4)(conn, &stmt, 0, nullptr), 0);
    return stmt;
  }
  // Option 1 is SQL_DROP, which ends the handle itself. The tests also pass 0, which closes the
  // cursor, and 2, which unbinds the columns; both leave the statement usable.
  void drop(CliHandle stmt) { EXPECT_EQ(slot<CliFreeStmtFn>(5)(cctx(), stmt, 1, 0, nullptr), 0); }
  // The length -3 is SQL_NTS, so sql must be NUL-terminated. Without d the module gets a null
  // ErrorRecord.
  int32_t exec(CliHandle stmt, const char* sql, Diag* d = nullptr) {
    return slot<CliExecDirectFn>(16)(nullptr, stmt, sql, -3, d ? &d->err : nullptr);
  }
  // Some slots, such as the one for CliGetInfoFn, take no connection handle and find the
  // connection by this context alone, so a test must pass the same one throughout.
  ConnectionContext* cctx() { return reinterpret_cast<ConnectionContext*>(contextBytes); }

  static inline ZavimplaModule module_;
  static inline fixtures::OdbcEnv* odbc_ = nullptr;
  alignas(8) char contextBytes[256] = {};
  CliHandle env = nullptr, conn = nullptr;
};

TEST_F(CliOdbc, ConnectTiesTheConnectionToItsContext) {
  char name[128];
  int16_t length = 0;
  Diag before;
  // The context has no connection yet, which gives an ordinary error with a SQLSTATE, not the
  // invalid-handle result -2.
  EXPECT_EQ(slot<CliGetInfoFn>(21)(cctx(), SQL_DBMS_NAME, name, sizeof name, &length, &before.err), -1);
  EXPECT_EQ(before.state(), "08003");

  ASSERT_EQ(connect("DSN=clitest;"), 0);
  ASSERT_EQ(slot<CliGetInfoFn>(21)(cctx(), SQL_DBMS_NAME, name, sizeof name, &length, nullptr), 0);
  EXPECT_EQ(std::string(name, size_t(length)), "SQLite");

  // After the disconnect the handle is gone: neither the context nor a second disconnect reaches it.
  ASSERT_EQ(slot<CliDisconnectFn>(9)(conn, nullptr), 0);
  Diag again;
  EXPECT_EQ(slot<CliDisconnectFn>(9)(conn, &again.err), -2);
  EXPECT_EQ(slot<CliGetInfoFn>(21)(cctx(), SQL_DBMS_NAME, name, sizeof name, &length, nullptr), -1);
  // The handle was released above, so TearDown must not disconnect it again.
  conn = nullptr;
}

TEST_F(CliOdbc, FailedConnectReportsAndReleasesItsHandle) {
  Diag d;
  // Kept out of conn because the failed connect releases this handle, leaving nothing for TearDown
  // to disconnect.
  CliHandle tried = nullptr;
  EXPECT_EQ(slot<CliAllocConnectFn>(6)(env, &tried, nullptr), 0);
  char out[64];
  int16_t outLength = 0;
  EXPECT_EQ(slot<CliDriverConnectFn>(8)(cctx(), env, tried, "DSN=nosuchsource;", out, sizeof out, &outLength, 0,
                                         &d.err), -1);
  EXPECT_EQ(d.state(), "IM002") << "ODBC 3 SQLSTATEs";
  EXPECT_GT(d.length, 0);
  EXPECT_EQ(d.text(), std::string(d.message)) << "length matches the NUL-terminated text";
  EXPECT_EQ(slot<CliDisconnectFn>(9)(tried, nullptr), -2) << "the failed handle was already released";

  // A connection that never connected goes with its environment (freeing the
  // environment fails while a connection handle is left).
  CliHandle unused = nullptr;
  // The check for this handle is in TearDown, where freeing the environment must still return 0.
  EXPECT_EQ(slot<CliAllocConnectFn>(6)(env, &unused, nullptr), 0);
}

TEST_F(CliOdbc, ArrayInsertThenBlockFetchWithRowStatus) {
  ASSERT_EQ(connect("DSN=clitest;"), 0);
  CliHandle stmt = statement();
  // The result is ignored here; it is the CREATE after it that has to succeed.
  exec(stmt, "DROP TABLE IF EXISTS people");
  ASSERT_EQ(exec(stmt, "CREATE TABLE people (id INTEGER, name VARCHAR(20))"), 0);

  // Row-wise parameter array: five rows in one execute, one of them NULL.
  struct Param {
    // With usual 8-byte alignment idInd is at offset 8, name at 16 and nameInd at 40, so one
    // element takes 48 bytes. The driver steps by that size from the first row's addresses: the
    // third row's nameInd is at 2 * 48 + 40 = 136. That indicator makes the name NULL whatever the
    // buffer holds.
    int32_t id;
    int64_t idInd;
    char name[21];
    int64_t nameInd;
  } rows[5] = {{1, 4, "ann", SQL_NTS}, {2, 4, "bob", SQL_NTS}, {3, 4, "", SQL_NULL_DATA},
               {4, 4, "dee", SQL_NTS}, {5, 4, "eve", SQL_NTS}};
  uint16_t paramStatus[5] = {};  // this driver leaves it as it is
  int64_t processed = 0;
  auto setAttr = slot<CliSetStmtAttrFn>(38);
  CliHandle ins = statement();
  const char* insert = "INSERT INTO people (id, name) VALUES (?, ?)";
  ASSERT_EQ(slot<CliPrepareFn>(10)(nullptr, ins, insert, int32_t(std::strlen(insert)), nullptr), 0);
  // A nonzero bind type selects row-wise binding and is itself the distance in bytes between rows.
  // It has to be the size of the struct, padding included.
  ASSERT_EQ(setAttr(cctx(), ins, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<void*>(sizeof(Param)), -6, nullptr), 0);
  ASSERT_EQ(setAttr(cctx(), ins, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<void*>(5), -6, nullptr), 0);
  ASSERT_EQ(setAttr(cctx(), ins, SQL_ATTR_PARAM_STATUS_PTR, paramStatus, -6, nullptr), 0);
  ASSERT_EQ(setAttr(cctx(), ins, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, -6, nullptr), 0);
  auto bindParam = slot<CliBindParameterFn>(14);
  // Only the first row's addresses are bound; the driver works out the other four from the bind
  // type and the set size.
  ASSERT_EQ(bindParam(ins, 1, 1, SQL_C_SLONG, SQL_INTEGER, 10, 0, &rows[0].id, 0, &rows[0].idInd, nullptr), 0);
  ASSERT_EQ(bindParam(ins, 2, 1, SQL_C_CHAR, SQL_VARCHAR, 20, 0, rows[0].name, 21, &rows[0].nameInd, nullptr), 0);
  ASSERT_EQ(slot<CliExecuteFn>(15)(nullptr, ins, nullptr), 0);
  EXPECT_EQ(processed, 5);
  drop(ins);

  // Changes ann and bob, so the fetch below must show "bo" for ids 1 and 2.
  ASSERT_EQ(exec(stmt, "UPDATE people SET name = 'bo' WHERE id <= 2"), 0);
  int64_t changed = -1;
  ASSERT_EQ(slot<CliRowCountFn>(42)(stmt, &changed, nullptr), 0);
  EXPECT_EQ(changed, 2);

  const char* select = "SELECT id, name FROM people ORDER BY id";
  ASSERT_EQ(slot<CliPrepareFn>(10)(nullptr, stmt, select, -3, nullptr), 0);
  int16_t count = 0;
  ASSERT_EQ(slot<CliNumResultColsFn>(11)(stmt, &count, nullptr), 0);
  ASSERT_EQ(count, 2);
  ColumnBinding columns[2] = {};
  BindingRecord record{};
  // The caller supplies the array and its size, and the describe call fills it in. The count was
  // checked to be 2 beforehand, so the array has an element for each result column.
  record.columnCount = 2;
  record.columns = columns;
  ASSERT_EQ(slot<CliDescribeColsFn>(12)(cctx(), stmt, &record, nullptr), 0);
  EXPECT_EQ(std::string(columns[0].name, size_t(columns[0].nameLength)), "id");
  EXPECT_EQ(std::string(columns[1].name, size_t(columns[1].nameLength)), "name");
  EXPECT_EQ(columns[1].sqlType, SQL_VARCHAR);
  EXPECT_EQ(columns[1].columnSize, 20);
  EXPECT_GE(columns[1].octetLength, 20);

  // Row-wise block of two rows per call.
  struct Row {
    int32_t id;
    int64_t idInd;
    char name[21];
    int64_t nameInd;
  } block[2] = {};
  // Block size and row stride are set before the execute and stay with the statement until they
  // are changed, even after its cursor is closed.
  ASSERT_EQ(setAttr(cctx(), stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<void*>(2), -6, nullptr), 0);
  ASSERT_EQ(setAttr(cctx(), stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<void*>(sizeof(Row)), -6, nullptr), 0);
  auto bind = slot<CliBindColFn>(13);
  ASSERT_EQ(bind(stmt, 1, SQL_C_SLONG, &block[0].id, 4, &block[0].idInd, nullptr), 0);
  ASSERT_EQ(bind(stmt, 2, SQL_C_CHAR, block[0].name, 21, &block[0].nameInd, nullptr), 0);
  ASSERT_EQ(slot<CliExecuteFn>(15)(nullptr, stmt, nullptr), 0);
  auto fetch = slot<CliExtendedFetchFn>(18);
  std::string seen;
  int64_t perCall[3] = {};
  for (int call = 0; call < 3; ++call) {
    int64_t fetched = -1;
    // 99 is no ODBC row status, so a status the call failed to write would show up.
    uint16_t status[2] = {99, 99};
    ASSERT_EQ(fetch(nullptr, stmt, 1, 0, &fetched, status, nullptr), 0) << "call " << call;
    perCall[call] = fetched;
    // The last block is short: five rows in blocks of two give 2, 2 and 1. Entries from fetched
    // onward hold no row of this call.
    for (int64_t r = 0; r < fetched; ++r) {
      EXPECT_EQ(status[r], SQL_ROW_SUCCESS);
      // The indicator is tested first because the buffers are reused: id 3 lands in block[0],
      // where the name "bo" of id 1 was before.
      seen += std::to_string(block[r].id) + "=" + (block[r].nameInd == SQL_NULL_DATA ? "NULL" : block[r].name) + ";";
    }
  }
  EXPECT_EQ(perCall[0], 2);
  EXPECT_EQ(perCall[1], 2);
  EXPECT_EQ(perCall[2], 1);
  EXPECT_EQ(seen, "1=bo;2=bo;3=NULL;4=dee;5=eve;");
  int64_t fetched = -1;
  uint16_t status[2];
  Diag end;
  // 100 is SQL_NO_DATA. It is not an error, yet the ErrorRecord is still filled, with state 02000.
  EXPECT_EQ(fetch(nullptr, stmt, 1, 0, &fetched, status, &end.err), 100);
  EXPECT_EQ(end.state(), "02000");
  EXPECT_EQ(slot<CliFreeStmtFn>(5)(cctx(), stmt, 0, 0, nullptr), 0);

  // The catalog sees the table.
  ASSERT_EQ(slot<CliTablesFn>(23)(nullptr, stmt, nullptr, 0, nullptr, 0, "people", 6, nullptr, 0, nullptr), 0);
  // Back to one row and column-wise binding, because the buffers below are single variables. The
  // old settings would have the driver address them as a two-row block with the stride of Row.
  ASSERT_EQ(setAttr(cctx(), stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<void*>(1), -6, nullptr), 0);
  ASSERT_EQ(setAttr(cctx(), stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<void*>(0), -6, nullptr), 0);
  char table[129] = {}, type[129] = {};
  int64_t tableInd = 0, typeInd = 0;
  // A null buffer unbinds the column. Columns 1 and 2 still point into block from the select, and
  // the catalog result has other data there; the table name and type are columns 3 and 4.
  ASSERT_EQ(bind(stmt, 1, SQL_C_CHAR, nullptr, 0, nullptr, nullptr), 0);
  ASSERT_EQ(bind(stmt, 2, SQL_C_CHAR, nullptr, 0, nullptr, nullptr), 0);
  ASSERT_EQ(bind(stmt, 3, SQL_C_CHAR, table, sizeof table, &tableInd, nullptr), 0);
  ASSERT_EQ(bind(stmt, 4, SQL_C_CHAR, type, sizeof type, &typeInd, nullptr), 0);
  ASSERT_EQ(slot<CliFetchFn>(17)(nullptr, stmt, nullptr), 0);
  EXPECT_STREQ(table, "people");
  EXPECT_STREQ(type, "TABLE");
  EXPECT_EQ(slot<CliFetchFn>(17)(nullptr, stmt, nullptr), 100);
  drop(stmt);
}

TEST_F(CliOdbc, DescribeKeepsLongNamesWithinTheBinding) {
  ASSERT_EQ(connect("DSN=clitest;"), 0);
  CliHandle stmt = statement();
  // Longer than a binding's name field, so the describe has to cut it.
  std::string longName(300, 'n');
  exec(stmt, "DROP TABLE IF EXISTS wide");
  ASSERT_EQ(exec(stmt, ("CREATE TABLE wide (\"" + longName + "\" DOUBLE, b INTEGER)").c_str()), 0);
  ASSERT_EQ(exec(stmt, "SELECT * FROM wide"), 0);
  ColumnBinding columns[2] = {};
  BindingRecord record{};
  record.columnCount = 2;
  record.columns = columns;
  int32_t rc = slot<CliDescribeColsFn>(12)(cctx(), stmt, &record, nullptr);
  // Cutting the name may be reported as success with information, so both codes pass.
  EXPECT_TRUE(rc == 0 || rc == 1) << rc;
  // The length counts the characters kept, not the 300 of the full name, and the next line reads
  // the field by length without relying on a terminator.
  EXPECT_EQ(columns[0].nameLength, kColumnNameCapacity);
  EXPECT_EQ(std::string(columns[0].name, kColumnNameCapacity), longName.substr(0, kColumnNameCapacity));
  EXPECT_EQ(columns[0].sqlType, SQL_DOUBLE);
  EXPECT_GT(columns[0].octetLength, 0);
  // An intact second name shows that the long one did not run over into the next binding.
  EXPECT_EQ(std::string(columns[1].name, size_t(columns[1].nameLength)), "b");

  Diag d;  // a record without bindings is refused, not written through
  record.columns = nullptr;
  EXPECT_EQ(slot<CliDescribeColsFn>(12)(cctx(), stmt, &record, &d.err), -1);
  EXPECT_EQ(d.state(), "HY009");
  drop(stmt);
}

TEST_F(CliOdbc, FailingStatementKeepsItsDiagnosticForCliError) {
  ASSERT_EQ(connect("DSN=clitest;"), 0);
  CliHandle stmt = statement();
  Diag d;
  EXPECT_EQ(exec(stmt, "SELECT * FROM no_such_table", &d), -1);
  EXPECT_EQ(d.state(), "HY000");
  EXPECT_NE(d.text().find("no such table"), std::string::npos) << d.text();

  // The record is read, not consumed: cliError finds the same diagnostic.
  Diag again;
  // With null environment and connection handles the statement's diagnostics are read. This has to
  // come before another statement runs on the handle, as that would replace them.
  EXPECT_EQ(slot<CliErrorFn>(40)(nullptr, nullptr, stmt, 1024, &again.err), 0);
  EXPECT_EQ(again.text(), d.text());
  EXPECT_EQ(again.err.nativeError, d.err.nativeError);

  // A small message size cuts the text within it.
  Diag small;
  // The size includes the terminator: 8 bytes leave 7 characters.
  EXPECT_EQ(slot<CliErrorFn>(40)(nullptr, nullptr, stmt, 8, &small.err), 0);
  EXPECT_EQ(small.length, 7);

  // A warning fills the ErrorRecord too.
  ASSERT_EQ(exec(stmt, "SELECT 'abcdef'"), 0);
  // Three bytes hold two characters and the terminator, so "abcdef" arrives as "ab" with warning
  // 01004.
  char small3[3];
  int64_t ind = 0;
  ASSERT_EQ(slot<CliBindColFn>(13)(stmt, 1, SQL_C_CHAR, small3, sizeof small3, &ind, nullptr), 0);
  Diag cut;
  EXPECT_EQ(slot<CliFetchFn>(17)(nullptr, stmt, &cut.err), 1);
  EXPECT_EQ(cut.state(), "01004");
  EXPECT_STREQ(small3, "ab");
  EXPECT_EQ(slot<CliFreeStmtFn>(5)(cctx(), stmt, 0, 0, nullptr), 0);
  // Unbinds small3, so no later fetch on this statement can write to it.
  ASSERT_EQ(slot<CliFreeStmtFn>(5)(cctx(), stmt, 2, 0, nullptr), 0);

  // No message buffer, and no ErrorRecord at all, are accepted.
  ErrorRecord bare{};
  EXPECT_EQ(exec(stmt, "SELECT * FROM no_such_table"), -1);
  EXPECT_EQ(slot<CliExecDirectFn>(16)(nullptr, stmt, "SELECT * FROM no_such_table", -3, &bare), -1);
  EXPECT_EQ(std::string(bare.sqlState), "HY000");
  drop(stmt);
  Diag gone;
  EXPECT_EQ(exec(stmt, "SELECT 1", &gone), -2) << "a dropped statement is refused";
}

}  // namespace
