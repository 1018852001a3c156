// The `odbc` backend: every slot forwards to unixODBC. The environment speaks
// ODBC 3, so SQLSTATEs come in that dialect. Diagnostics are read with
// SQLGetDiagRec record 1, which leaves them in place for a later cliError.
// The backend keeps the handles it gave out, so a handle that was already
// released is refused instead of reaching the driver manager, and every
// connection handle is freed: at disconnect, after a failed connect, or with
// its environment when it was never connected.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/cli/backend.h"

// BindCol, BindParameter and RowCount hand the driver int64_t pointers as SQLLEN* by
// reinterpret_cast, which holds only while both are 8 bytes wide. With 4-byte lengths half of each
// value would stay unwritten and indicator arrays would be stepped through wrongly, so such a
// build stops here.
static_assert(sizeof(SQLLEN) == 8 && sizeof(SQLULEN) == 8, "64-bit ODBC lengths expected");

using namespace zavimpla;

namespace {

// connected turns true only once SQLDriverConnect has succeeded; FreeEnv reads it to know whether
// the handle needs SQLDisconnect before it can be freed.
struct Connection {
  SQLHENV env = SQL_NULL_HENV;
  bool connected = false;
};
// conn ties the statement to its connection, because SQLDisconnect frees the statements of a
// connection too and their handles must be refused from then on.
struct Statement {
  SQLHDBC conn = SQL_NULL_HDBC;
  void* rowsFetched = nullptr;  // what SQL_ATTR_ROWS_FETCHED_PTR now points to
  void* rowStatus = nullptr;    // what SQL_ATTR_ROW_STATUS_PTR now points to
};

// One lock guards all four containers. The known* checks take it and give it back before the ODBC
// call runs, so a long execute does not keep other threads out of the registry. The mutex is not
// recursive: code that holds it uses the containers directly, as FreeEnv does.
struct Registry {
  std::mutex lock;
  std::set<SQLHENV> envs;
  std::map<SQLHDBC, Connection> conns;
  std::map<SQLHSTMT, Statement> stmts;
  // Serves GetInfo, which gets a context and no connection handle. A listed vector has at least
  // one element, since DriverConnect creates it with a push_back and dropConnLocked erases it once
  // it is empty; front() relies on that.
  std::map<ConnectionContext*, std::vector<SQLHDBC>> ties;  // in connect order

  bool knownEnv(SQLHENV h) {
    std::lock_guard g(lock);
    return h && envs.count(h);
  }
  bool knownConn(SQLHDBC h) {
    std::lock_guard g(lock);
    return h && conns.count(h);
  }
  bool knownStmt(SQLHSTMT h) {
    std::lock_guard g(lock);
    return h && stmts.count(h);
  }
  // Forgets a connection with its statements and its ties (lock held).
  void dropConnLocked(SQLHDBC h) {
    conns.erase(h);
    for (auto it = stmts.begin(); it != stmts.end();) it = it->second.conn == h ? stmts.erase(it) : std::next(it);
    for (auto it = ties.begin(); it != ties.end();) {
      auto& v = it->second;
      v.erase(std::remove(v.begin(), v.end(), h), v.end());
      it = v.empty() ? ties.erase(it) : std::next(it);
    }
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

// The checked-call helper: every result other than SQL_SUCCESS fills the
// ErrorRecord from the handle's first diagnostic.
int32_t checked(SQLSMALLINT type, SQLHANDLE handle, SQLRETURN rc, ErrorRecord* err) {
  // Every path returns rc unchanged, so a slot can wrap its ODBC call and return the result
  // directly. That call has to be the last one made on the handle, as the next one there replaces
  // the diagnostics.
  if (rc == SQL_SUCCESS || !err) return rc;
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR text[kDiagMessageCapacity] = {};
  SQLSMALLINT length = 0;
  SQLRETURN got = handle ? SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length) : SQL_ERROR;
  if (SQL_SUCCEEDED(got)) {
    // length is the full length of the driver's text, which can exceed what fitted into the
    // buffer. The clamp keeps the view inside the buffer, without its closing NUL; a negative
    // length gives an empty text.
    size_t n = std::min<size_t>(std::max<SQLSMALLINT>(length, 0), sizeof text - 1);
    setError(err, native, reinterpret_cast<char*>(state), std::string_view(reinterpret_cast<char*>(text), n));
  } else if (rc == SQL_NO_DATA) {
    // These fallbacks serve results without a readable record, such as a plain end of data:
    // SQL_NO_DATA becomes 02000, SQL_SUCCESS_WITH_INFO 01000, and other codes the general error
    // HY000 with the code in its text.
    setError(err, 0, "02000", "");
  } else if (rc == SQL_SUCCESS_WITH_INFO) {
    setError(err, 0, "01000", "");
  } else {
    setError(err, 0, "HY000", "[ZAVIMPLA] the driver returned " + std::to_string(rc) + " without a diagnostic");
  }
  return rc;
}

int32_t invalid(ErrorRecord* err, const char* what) {
  setError(err, 0, "HY000", std::string("[ZAVIMPLA] invalid ") + what + " handle");
  return kInvalidHandle;
}

// The ODBC prototypes take input text as non-const SQLCHAR*. A null pointer stays null, which the
// catalog slots need: there it means the argument was not given.
SQLCHAR* text(const char* s) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(s)); }

// Releases a connection handle the driver manager still holds.
void releaseConn(SQLHDBC h, bool connected) {
  // An open connection cannot be freed, so the disconnect comes first. Both results are dropped;
  // FreeEnv, which calls this, reports how freeing the environment went.
  if (connected) SQLDisconnect(h);
  SQLFreeHandle(SQL_HANDLE_DBC, h);
}

}  // namespace

namespace odbcbackend {

// The handle is registered and handed out only after the ODBC version is set, because an
// environment without it cannot allocate connections. Each failure after the null check leaves
// *env null.
int32_t AllocEnv(CliHandle* env, ErrorRecord* err) {
  if (!env) {
    setError(err, 0, "HY009", "[ZAVIMPLA] no place for the environment handle");
    return kFailure;
  }
  SQLHENV h = SQL_NULL_HENV;
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h);
  if (!SQL_SUCCEEDED(rc)) {
    *env = nullptr;
    setError(err, 0, "HY001", "[ZAVIMPLA] cannot allocate an ODBC environment");
    return rc;
  }
  rc = SQLSetEnvAttr(h, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(rc)) {
    // The diagnostic goes away with the handle, so it is read before the next line frees it.
    checked(SQL_HANDLE_ENV, h, rc, err);
    SQLFreeHandle(SQL_HANDLE_ENV, h);
    *env = nullptr;
    return rc;
  }
  {
    std::lock_guard g(registry().lock);
    registry().envs.insert(h);
  }
  *env = h;
  return rc;
}

// The driver manager refuses to free an environment that still has connections, so these go first.
// Under the lock the connections are collected and forgotten together with the environment; then
// they are disconnected and freed without the lock, and at last the environment itself is freed.
int32_t FreeEnv(CliHandle env, ErrorRecord* err) {
  auto& r = registry();
  std::vector<std::pair<SQLHDBC, bool>> left;
  {
    std::lock_guard g(r.lock);
    if (!env || !r.envs.count(env)) return invalid(err, "environment");
    for (auto& [h, c] : r.conns)
      if (c.env == env) left.emplace_back(h, c.connected);
    // Done in a second loop because dropConnLocked erases from conns, which the loop above is
    // still iterating over.
    for (auto& [h, connected] : left) r.dropConnLocked(h);
    r.envs.erase(env);
  }
  for (auto& [h, connected] : left) releaseConn(h, connected);
  return checked(SQL_HANDLE_ENV, env, SQLFreeHandle(SQL_HANDLE_ENV, env), err);
}

int32_t AllocConnect(CliHandle env, CliHandle* conn, ErrorRecord* err) {
  if (!registry().knownEnv(env)) return invalid(err, "environment");
  if (!conn) {
    setError(err, 0, "HY009", "[ZAVIMPLA] no place for the connection handle");
    return kFailure;
  }
  SQLHDBC h = SQL_NULL_HDBC;
  // A failed allocation leaves its diagnostic on the parent handle, so the environment is asked
  // and not the new connection; AllocStmt asks the connection for the same reason.
  SQLRETURN rc = checked(SQL_HANDLE_ENV, env, SQLAllocHandle(SQL_HANDLE_DBC, env, &h), err);
  *conn = SQL_SUCCEEDED(rc) ? h : nullptr;
  if (SQL_SUCCEEDED(rc)) {
    std::lock_guard g(registry().lock);
    registry().conns[h] = Connection{env, false};
  }
  return rc;
}

// env is not consulted; the connection handle alone decides. A connection that fails is gone after
// this call: its handle leaves the registry and is freed, so another try needs a new AllocConnect.
int32_t DriverConnect(ConnectionContext* cctx, CliHandle env, CliHandle conn, const char* connString, char* out,
                      int16_t outSize, int16_t* outLength, int32_t prompt, ErrorRecord* err) {
  auto& r = registry();
  if (!r.knownConn(conn)) return invalid(err, "connection");
  if (!connString) {
    setError(err, 0, "HY009", "[ZAVIMPLA] no connection string");
    return kFailure;
  }
  SQLSMALLINT length = 0;
  // Without an out buffer the size is given as 0, and a negative size is raised to 0. length
  // receives the full length of the completed string, even when out was too small for it.
  SQLRETURN rc = SQLDriverConnect(conn, nullptr, text(connString), SQL_NTS, reinterpret_cast<SQLCHAR*>(out),
                                  out ? std::max<int16_t>(outSize, 0) : 0, &length, SQLUSMALLINT(prompt));
  // Read here because the failure branch below frees the handle, and no later Error call could
  // fetch the diagnostic then.
  checked(SQL_HANDLE_DBC, conn, rc, err);
  if (outLength) *outLength = length;
  std::lock_guard g(r.lock);
  if (SQL_SUCCEEDED(rc)) {
    r.conns[conn].connected = true;
    if (cctx) r.ties[cctx].push_back(conn);
  } else {
    // The engine forgets a handle whose connect failed; release it here.
    r.dropConnLocked(conn);
    SQLFreeHandle(SQL_HANDLE_DBC, conn);
  }
  return rc;
}

// On success the connection, its statements and its ties are forgotten and the handle is freed. A
// failure other than "not connected", for instance with a transaction still open, keeps the handle
// registered, so the caller can try again.
int32_t Disconnect(CliHandle conn, ErrorRecord* err) {
  auto& r = registry();
  if (!r.knownConn(conn)) return invalid(err, "connection");
  SQLRETURN rc = checked(SQL_HANDLE_DBC, conn, SQLDisconnect(conn), err);
  bool neverConnected = false;
  if (!SQL_SUCCEEDED(rc)) {
    SQLCHAR state[6] = {};
    SQLINTEGER native;
    SQLSMALLINT length;
    // checked has already read this record, but reading does not consume it. Only the SQLSTATE is
    // wanted, hence no text buffer.
    SQLGetDiagRec(SQL_HANDLE_DBC, conn, 1, state, &native, nullptr, 0, &length);
    // 08003 says the connection was not open. Such a handle was allocated and would otherwise stay
    // allocated, so it is freed although the caller still gets the failing rc.
    neverConnected = std::memcmp(state, "08003", 5) == 0;
  }
  if (SQL_SUCCEEDED(rc) || neverConnected) {
    {
      std::lock_guard g(r.lock);
      r.dropConnLocked(conn);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, conn);
  }
  return rc;
}

int32_t AllocStmt(CliHandle conn, CliHandle* stmt, int32_t, ErrorRecord* err) {
  if (!registry().knownConn(conn)) return invalid(err, "connection");
  if (!stmt) {
    setError(err, 0, "HY009", "[ZAVIMPLA] no place for the statement handle");
    return kFailure;
  }
  SQLHSTMT h = SQL_NULL_HSTMT;
  SQLRETURN rc = checked(SQL_HANDLE_DBC, conn, SQLAllocHandle(SQL_HANDLE_STMT, conn, &h), err);
  *stmt = SQL_SUCCEEDED(rc) ? h : nullptr;
  if (SQL_SUCCEEDED(rc)) {
    std::lock_guard g(registry().lock);
    registry().stmts[h] = Statement{conn};
  }
  return rc;
}

int32_t FreeStmt(ConnectionContext*, CliHandle stmt, int32_t option, int32_t, ErrorRecord* err) {
  auto& r = registry();
  if (!r.knownStmt(stmt)) return invalid(err, "statement");
  // Closing the cursor, unbinding columns and resetting parameters leave the handle alive, so the
  // registry stays as it is. SQL_DROP is the one option that ends it, and ODBC 3 does that with
  // SQLFreeHandle.
  if (option != SQL_DROP) return checked(SQL_HANDLE_STMT, stmt, SQLFreeStmt(stmt, SQLUSMALLINT(option)), err);
  SQLRETURN rc = SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  // After a successful free there is no handle left to ask for diagnostics, so rc is returned
  // without checked. A failed free keeps the statement known.
  if (SQL_SUCCEEDED(rc)) {
    std::lock_guard g(r.lock);
    r.stmts.erase(stmt);
    return rc;
  }
  return checked(SQL_HANDLE_STMT, stmt, rc, err);
}

int32_t Prepare(StatementContext*, CliHandle stmt, const char* sql, int32_t length, ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt, SQLPrepare(stmt, text(sql), length), err);
}

int32_t ExecDirect(StatementContext*, CliHandle stmt, const char* sql, int32_t length, ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt, SQLExecDirect(stmt, text(sql), length), err);
}

int32_t NumResultCols(CliHandle stmt, int16_t* count, ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt, SQLNumResultCols(stmt, count), err);
}

// Describes result columns 1 to columnCount with two ODBC calls each. The first failure ends the
// loop, with the earlier columns already filled. A warning from SQLDescribeCol does not: the first
// one becomes the final result.
int32_t DescribeCols(ConnectionContext*, CliHandle stmt, BindingRecord* record, ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  if (!record || (record->columnCount > 0 && !record->columns)) {
    setError(err, 0, "HY009", "[ZAVIMPLA] no column bindings to describe into");
    return kFailure;
  }
  int32_t result = SQL_SUCCESS;
  for (int32_t i = 0; i < record->columnCount; ++i) {
    ColumnBinding& c = record->columns[i];
    SQLCHAR name[1024] = {};  // room for names longer than the binding keeps
    SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN rc = SQLDescribeCol(stmt, SQLUSMALLINT(i + 1), name, sizeof name, &nameLength, &type, &size, &digits,
                                  &nullable);
    if (!SQL_SUCCEEDED(rc)) return checked(SQL_HANDLE_STMT, stmt, rc, err);
    // The diagnostic has to be taken now, since the SQLColAttribute call below replaces it. Later
    // warnings are passed over, so err and the returned result belong to the same column.
    if (rc == SQL_SUCCESS_WITH_INFO && result == SQL_SUCCESS) result = checked(SQL_HANDLE_STMT, stmt, rc, err);
    SQLLEN octets = 0;
    rc = SQLColAttribute(stmt, SQLUSMALLINT(i + 1), SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets);
    if (!SQL_SUCCEEDED(rc)) return checked(SQL_HANDLE_STMT, stmt, rc, err);
    // nameLength is the full length of the name and can exceed both buffers, so the smallest of
    // the three limits wins. A name of 1500 bytes is cut to 1023 or to kColumnNameCapacity,
    // whichever is less. No NUL is added; c.nameLength marks the end.
    size_t n = std::min<size_t>({size_t(std::max<SQLSMALLINT>(nameLength, 0)), sizeof name - 1,
                                 size_t(kColumnNameCapacity)});
    std::memcpy(c.name, name, n);
    c.nameLength = int16_t(n);
    c.sqlType = type;
    c.columnSize = int64_t(size);
    c.decimalDigits = digits;
    // SQL_NULLABLE_UNKNOWN counts as not nullable here, like SQL_NO_NULLS.
    c.nullable = nullable == SQL_NULLABLE ? 1 : 0;
    c.octetLength = octets;
  }
  return result;
}

// The driver keeps buffer and indicator and writes to them at each fetch, so both must stay valid
// until the column is bound anew or unbound, or the statement is dropped.
int32_t BindCol(CliHandle stmt, uint16_t column, int16_t cType, void* buffer, int64_t length, int64_t* indicator,
                ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt,
                 SQLBindCol(stmt, column, cType, buffer, length, reinterpret_cast<SQLLEN*>(indicator)), err);
}

// value and indicator are read when the statement is executed, not here, so the caller can bind
// once and change the values between executes.
int32_t BindParameter(CliHandle stmt, uint16_t number, int16_t ioType, int16_t cType, int16_t sqlType, uint64_t size,
                      int16_t digits, void* value, int64_t length, int64_t* indicator, ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt,
                 SQLBindParameter(stmt, number, ioType, cType, sqlType, size, digits, value, length,
                                  reinterpret_cast<SQLLEN*>(indicator)),
                 err);
}

int32_t Execute(StatementContext*, CliHandle stmt, ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt, SQLExecute(stmt), err);
}

int32_t Fetch(StatementContext*, CliHandle stmt, ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt, SQLFetch(stmt), err);
}

// As SQLFetchScroll, so the row array size set on the statement is honoured;
// the counter and status array given are installed when they changed.
int32_t ExtendedFetch(StatementContext*, CliHandle stmt, uint16_t orientation, int64_t offset, int64_t* rowsFetched,
                      uint16_t* rowStatus, ErrorRecord* err) {
  auto& r = registry();
  bool setRows = false, setStatus = false;
  {
    // Looked up directly instead of through knownStmt, since the entry itself is needed and the
    // lock must cover the comparison and the update together.
    std::lock_guard g(r.lock);
    auto it = stmt ? r.stmts.find(stmt) : r.stmts.end();
    if (it == r.stmts.end()) return invalid(err, "statement");
    // SQLFetchScroll has no counter or status argument, it uses the statement's attributes. The
    // first call with a counter and a status array sets both, a second with the same two sets
    // neither, and one with another array sets only that. The pointers stay installed afterwards,
    // so a later Fetch on the statement writes through them too.
    setRows = it->second.rowsFetched != rowsFetched;
    setStatus = it->second.rowStatus != rowStatus;
    it->second.rowsFetched = rowsFetched;
    it->second.rowStatus = rowStatus;
  }
  SQLRETURN rc = SQL_SUCCESS;
  if (setRows) rc = SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, rowsFetched, 0);
  if (SQL_SUCCEEDED(rc) && setStatus) rc = SQLSetStmtAttr(stmt, SQL_ATTR_ROW_STATUS_PTR, rowStatus, 0);
  if (!SQL_SUCCEEDED(rc)) {
    std::lock_guard g(r.lock);
    // What the driver now holds is uncertain, so the cache goes back to null and a next call with
    // non-null pointers installs them again.
    if (auto it = r.stmts.find(stmt); it != r.stmts.end()) it->second = Statement{it->second.conn};
    return checked(SQL_HANDLE_STMT, stmt, rc, err);
  }
  return checked(SQL_HANDLE_STMT, stmt, SQLFetchScroll(stmt, SQLSMALLINT(orientation), offset), err);
}

int32_t DataSources(CliHandle env, uint16_t direction, char* name, int16_t nameSize, int16_t* nameLength,
                    char* description, int16_t descriptionSize, int16_t* descriptionLength, ErrorRecord* err) {
  if (!registry().knownEnv(env)) return invalid(err, "environment");
  return checked(SQL_HANDLE_ENV, env,
                 SQLDataSources(env, direction, reinterpret_cast<SQLCHAR*>(name), nameSize, nameLength,
                                reinterpret_cast<SQLCHAR*>(description), descriptionSize, descriptionLength),
                 err);
}

// The call names no connection, so the one tied first to the context answers. With connections A
// and B opened in that order, A is asked; once A is disconnected, B is. A context without an open
// connection gets 08003.
int32_t GetInfo(ConnectionContext* cctx, uint16_t infoType, void* buffer, int16_t size, int16_t* length,
                ErrorRecord* err) {
  SQLHDBC conn = SQL_NULL_HDBC;
  {
    std::lock_guard g(registry().lock);
    auto it = registry().ties.find(cctx);
    if (it != registry().ties.end()) conn = it->second.front();
  }
  if (!conn) {
    setError(err, 0, "08003", "[ZAVIMPLA] the library has no open connection");
    return kFailure;
  }
  return checked(SQL_HANDLE_DBC, conn, SQLGetInfo(conn, infoType, buffer, size, length), err);
}

int32_t GetTypeInfo(CliHandle stmt, int16_t dataType, ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt, SQLGetTypeInfo(stmt, dataType), err);
}

// A length can be SQL_NTS, and a null text goes through as null. The rows come back as a result
// set on stmt, to be fetched like that of a query; the other catalog slots below work the same
// way.
int32_t Tables(StatementContext*, CliHandle stmt, const char* catalog, int16_t catalogLength, const char* schema,
               int16_t schemaLength, const char* table, int16_t tableLength, const char* tableTypes,
               int16_t tableTypesLength, ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt,
                 SQLTables(stmt, text(catalog), catalogLength, text(schema), schemaLength, text(table), tableLength,
                           text(tableTypes), tableTypesLength),
                 err);
}

int32_t TablePrivileges(StatementContext*, CliHandle stmt, const char* catalog, int16_t catalogLength,
                        const char* schema, int16_t schemaLength, const char* table, int16_t tableLength,
                        ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt,
                 SQLTablePrivileges(stmt, text(catalog), catalogLength, text(schema), schemaLength, text(table),
                                    tableLength),
                 err);
}

int32_t SpecialColumns(StatementContext*, CliHandle stmt, uint16_t identifierType, const char* catalog,
                       int16_t catalogLength, const char* schema, int16_t schemaLength, const char* table,
                       int16_t tableLength, uint16_t scope, uint16_t nullable, ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt,
                 SQLSpecialColumns(stmt, identifierType, text(catalog), catalogLength, text(schema), schemaLength,
                                   text(table), tableLength, scope, nullable),
                 err);
}

int32_t Columns(StatementContext*, CliHandle stmt, const char* catalog, int16_t catalogLength, const char* schema,
                int16_t schemaLength, const char* table, int16_t tableLength, const char* column,
                int16_t columnLength, ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt,
                 SQLColumns(stmt, text(catalog), catalogLength, text(schema), schemaLength, text(table), tableLength,
                            text(column), columnLength),
                 err);
}

int32_t ColumnPrivileges(StatementContext*, CliHandle stmt, const char* catalog, int16_t catalogLength,
                         const char* schema, int16_t schemaLength, const char* table, int16_t tableLength,
                         const char* column, int16_t columnLength, ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt,
                 SQLColumnPrivileges(stmt, text(catalog), catalogLength, text(schema), schemaLength, text(table),
                                     tableLength, text(column), columnLength),
                 err);
}

int32_t Procedures(StatementContext*, CliHandle stmt, const char* catalog, int16_t catalogLength, const char* schema,
                   int16_t schemaLength, const char* procedure, int16_t procedureLength, ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt,
                 SQLProcedures(stmt, text(catalog), catalogLength, text(schema), schemaLength, text(procedure),
                               procedureLength),
                 err);
}

int32_t ProcedureColumns(StatementContext*, CliHandle stmt, const char* catalog, int16_t catalogLength,
                         const char* schema, int16_t schemaLength, const char* procedure, int16_t procedureLength,
                         const char* column, int16_t columnLength, ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt,
                 SQLProcedureColumns(stmt, text(catalog), catalogLength, text(schema), schemaLength, text(procedure),
                                     procedureLength, text(column), columnLength),
                 err);
}

int32_t PrimaryKeys(StatementContext*, CliHandle stmt, const char* catalog, int16_t catalogLength, const char* schema,
                    int16_t schemaLength, const char* table, int16_t tableLength, ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt,
                 SQLPrimaryKeys(stmt, text(catalog), catalogLength, text(schema), schemaLength, text(table),
                                tableLength),
                 err);
}

int32_t ForeignKeys(StatementContext*, CliHandle stmt, const char* pkCatalog, int16_t pkCatalogLength,
                    const char* pkSchema, int16_t pkSchemaLength, const char* pkTable, int16_t pkTableLength,
                    const char* fkCatalog, int16_t fkCatalogLength, const char* fkSchema, int16_t fkSchemaLength,
                    const char* fkTable, int16_t fkTableLength, ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt,
                 SQLForeignKeys(stmt, text(pkCatalog), pkCatalogLength, text(pkSchema), pkSchemaLength, text(pkTable),
                                pkTableLength, text(fkCatalog), fkCatalogLength, text(fkSchema), fkSchemaLength,
                                text(fkTable), fkTableLength),
                 err);
}

int32_t Statistics(StatementContext*, CliHandle stmt, const char* catalog, int16_t catalogLength, const char* schema,
                   int16_t schemaLength, const char* table, int16_t tableLength, uint16_t unique, uint16_t accuracy,
                   ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt,
                 SQLStatistics(stmt, text(catalog), catalogLength, text(schema), schemaLength, text(table),
                               tableLength, unique, accuracy),
                 err);
}

int32_t SetConnectAttr(CliHandle conn, int32_t attribute, void* value, int32_t length, ErrorRecord* err) {
  if (!registry().knownConn(conn)) return invalid(err, "connection");
  return checked(SQL_HANDLE_DBC, conn, SQLSetConnectAttr(conn, attribute, value, length), err);
}

int32_t SetStmtAttr(ConnectionContext*, CliHandle stmt, int32_t attribute, void* value, int32_t length,
                    ErrorRecord* err) {
  auto& r = registry();
  if (!r.knownStmt(stmt)) return invalid(err, "statement");
  SQLRETURN rc = checked(SQL_HANDLE_STMT, stmt, SQLSetStmtAttr(stmt, attribute, value, length), err);
  // ExtendedFetch compares its arguments with the cached pointers. If the cache kept the old value
  // here, ExtendedFetch would take its pointer as installed while the driver fills other memory.
  if (SQL_SUCCEEDED(rc) && (attribute == SQL_ATTR_ROWS_FETCHED_PTR || attribute == SQL_ATTR_ROW_STATUS_PTR)) {
    std::lock_guard g(r.lock);
    if (auto it = r.stmts.find(stmt); it != r.stmts.end())
      (attribute == SQL_ATTR_ROWS_FETCHED_PTR ? it->second.rowsFetched : it->second.rowStatus) = value;
  }
  return rc;
}

// SQLCancel may be called from another thread while stmt is executing. That works because Execute
// and the fetches do not hold the registry lock during their ODBC call.
int32_t Cancel(CliHandle stmt, ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt, SQLCancel(stmt), err);
}

// Asks the most specific handle given: the statement, else the connection, else the environment.
// It reads record 1 each time and consumes nothing, so repeated calls give the same diagnostic
// until another ODBC call on that handle replaces it.
int32_t Error(CliHandle env, CliHandle conn, CliHandle stmt, int16_t messageSize, ErrorRecord* err) {
  SQLSMALLINT type = stmt ? SQL_HANDLE_STMT : conn ? SQL_HANDLE_DBC : SQL_HANDLE_ENV;
  SQLHANDLE h = stmt ? stmt : conn ? conn : env;
  bool known = stmt ? registry().knownStmt(stmt) : conn ? registry().knownConn(conn) : registry().knownEnv(env);
  if (!known) return invalid(err, "diagnostic");
  SQLCHAR state[6] = {};
  SQLINTEGER native = 0;
  SQLCHAR message[kDiagMessageCapacity] = {};
  SQLSMALLINT length = 0;
  // room counts the closing NUL. A messageSize of 10 yields at most 9 characters, and 0 or less
  // still gives the driver manager one byte, which leaves an empty text.
  SQLSMALLINT room = SQLSMALLINT(std::clamp<int>(messageSize, 1, kDiagMessageCapacity));
  SQLRETURN rc = SQLGetDiagRec(type, h, 1, state, &native, message, room, &length);
  // With no diagnostic on the handle this returns SQL_NO_DATA and leaves err as it was.
  if (!SQL_SUCCEEDED(rc)) return rc;
  size_t n = std::min<size_t>(std::max<SQLSMALLINT>(length, 0), size_t(room - 1));
  setError(err, native, reinterpret_cast<char*>(state), std::string_view(reinterpret_cast<char*>(message), n));
  return SQL_SUCCESS;
}

void* ListenerEntry() { return reinterpret_cast<void*>(&zavimpla::listen); }

int32_t RowCount(CliHandle stmt, int64_t* count, ErrorRecord* err) {
  if (!registry().knownStmt(stmt)) return invalid(err, "statement");
  return checked(SQL_HANDLE_STMT, stmt, SQLRowCount(stmt, reinterpret_cast<SQLLEN*>(count)), err);
}

}  // namespace odbcbackend
