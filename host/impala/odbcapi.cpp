// The ODBC 3 entry points of the stand-in, narrow (A) forms only: unixODBC
// maps the wide calls onto them. Every entry point runs its body through
// `guarded`, which turns a DriverError into a diagnostic record, so no call
// site forgets the error path.
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "driver.h"

using namespace impala;

namespace {

constexpr const char* kDbmsVersion = "2.12.0";
constexpr const char* kDriverVersion = "02.06.0011";

// The body's return code is kept in the diagnostics as well as returned, because SQLGetDiagField
// answers SQL_DIAG_RETURNCODE from there. DriverError has no base class, so it needs a handler of
// its own; bad_alloc comes before std::exception, from which it derives. No C++ exception of these
// kinds may cross the C interface to the driver manager.
template <typename F>
SQLRETURN guarded(Diagnostics& d, F&& body) {
  // The old records go before the body runs, so warnings the body adds itself, such as 01004,
  // survive its return. clear leaves rowCount alone, which lets SQLRowCount still answer after
  // other calls on the statement.
  d.clear();
  try {
    return d.returnCode = body();
  } catch (const DriverError& e) {
    d.add(e.state, e.message, e.native);
  } catch (const std::bad_alloc&) {
    d.add("HY001", "Memory allocation error");
  } catch (const std::exception& e) {
    d.add("HY000", e.what());
  }
  return d.returnCode = SQL_ERROR;
}

// Turns an ODBC text argument into a string. A null pointer gives an empty string, and a negative
// length, not just SQL_NTS, means the text ends at its NUL. A length of 0 gives an empty string
// without reading the text.
std::string input(const SQLCHAR* text, SQLINTEGER length) {
  if (!text) return {};
  const char* p = reinterpret_cast<const char*>(text);
  return length == SQL_NTS || length < 0 ? std::string(p) : std::string(p, size_t(length));
}
// Like input, but keeps a null pointer apart from an empty text: null becomes nullopt, which the
// catalog functions take as no filter, while an empty text is still passed on as a filter.
std::optional<std::string> argument(const SQLCHAR* text, SQLSMALLINT length) {
  if (!text) return std::nullopt;
  return input(text, length);
}

// Copies text out with its full length reported; short buffers give 01004.
template <typename Len>
SQLRETURN output(Diagnostics& d, const std::string& s, SQLPOINTER buffer, SQLLEN size, Len* length) {
  // The length reported is that of the whole text without its NUL, even when less is copied, so
  // the caller can allocate and ask again.
  if (length) *length = Len(s.size());
  if (!buffer || size <= 0) return buffer || size > 0 ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
  // One byte is held back for the NUL. For "Impala" and a buffer of 4, n is min(6, 3) = 3: the
  // buffer gets "Imp" and a NUL, the length says 6, and the call returns SQL_SUCCESS_WITH_INFO
  // with 01004.
  size_t n = std::min(s.size(), size_t(size) - 1);
  std::memcpy(buffer, s.data(), n);
  static_cast<char*>(buffer)[n] = 0;
  if (n < s.size()) {
    d.records.push_back({"01004", 0, "[Impala stand-in] String data, right truncated"});
    return SQL_SUCCESS_WITH_INFO;
  }
  return SQL_SUCCESS;
}

// Finds the diagnostics behind an untyped handle. The cast trusts the type code, so the code must
// match what SQLAllocHandle made; a null handle or another type gives nullptr, which the callers
// answer with SQL_INVALID_HANDLE.
Diagnostics* diagnosticsOf(SQLSMALLINT type, SQLHANDLE h) {
  if (!h) return nullptr;
  switch (type) {
    case SQL_HANDLE_ENV: return &static_cast<Env*>(h)->diag;
    case SQL_HANDLE_DBC: return &static_cast<Conn*>(h)->diag;
    case SQL_HANDLE_STMT: return &static_cast<Stmt*>(h)->diag;
    default: return nullptr;
  }
}

// ---- Connect ------------------------------------------------------------------

// KEYWORD=value pairs between ';', keywords in any case (the first of a
// keyword given twice holds). A value in braces runs to the brace that closes
// it, with "}}" read as one '}', so it may hold ';', '=' and '{'.
std::map<std::string, std::string> parseConnectionString(const std::string& s) {
  std::map<std::string, std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t end = s.find_first_of("=;", i);
    if (end == std::string::npos || s[end] == ';') {  // a keyword without a value says nothing
      i = end == std::string::npos ? s.size() : end + 1;
      continue;
    }
    std::string key = s.substr(i, end - i);
    while (!key.empty() && key.front() == ' ') key.erase(0, 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    std::string value;
    i = end + 1;
    if (i < s.size() && s[i] == '{') {
      for (++i;; ++i) {
        if (i >= s.size()) fail("08001", "Invalid connection string: the braced value of " + key + " is not closed");
        if (s[i] != '}') { value += s[i]; continue; }
        if (i + 1 < s.size() && s[i + 1] == '}') { value += '}'; ++i; continue; }
        break;
      }
      size_t semi = s.find(';', i);
      i = semi == std::string::npos ? s.size() : semi + 1;
    } else {
      size_t semi = s.find(';', i);
      value = s.substr(i, semi == std::string::npos ? std::string::npos : semi - i);
      i = semi == std::string::npos ? s.size() : semi + 1;
    }
    for (char& c : key) c = char(toupper(static_cast<unsigned char>(c)));
    if (!key.empty() && !out.count(key)) out[key] = value;
  }
  return out;
}

// What the latest connect decoded, kept for tests to ask for by keyword
// (impalastandin_attribute); never written anywhere.
std::mutex g_decodedLock;
std::map<std::string, std::string> g_decoded;

// A data source's own attributes, read through unixODBC's installer library.
std::string dsnAttribute(const std::string& dsn, const char* key) {
  using Reader = int (*)(const char*, const char*, const char*, char*, int, const char*);
  // Being static, the library is opened once per process and stays loaded. If it can't be opened,
  // the symbol is looked up among what the process has already loaded.
  static void* installer = dlopen("libodbcinst.so.2", RTLD_LAZY | RTLD_LOCAL);
  auto read = reinterpret_cast<Reader>(dlsym(installer ? installer : RTLD_DEFAULT, "SQLGetPrivateProfileString"));
  // Without the reader function or a data source name the answer is empty, which connect treats
  // the same as an attribute that isn't set.
  if (!read || dsn.empty()) return {};
  char value[1024] = {};
  read(dsn.c_str(), key, "", value, sizeof value, "odbc.ini");
  return value;
}

SQLRETURN connect(Conn& c, const std::string& connectionString) {
  if (c.db) fail("08002", "Connection name in use");
  std::map<std::string, std::string> attrs = parseConnectionString(connectionString);
  {
    std::lock_guard guard(g_decodedLock);
    g_decoded = attrs;
  }
  auto get = [&](std::initializer_list<const char*> keys) -> std::string {
    for (const char* k : keys)
      if (auto it = attrs.find(k); it != attrs.end() && !it->second.empty()) return it->second;
    for (const char* k : keys)
      if (std::string v = dsnAttribute(attrs.count("DSN") ? attrs["DSN"] : "", k); !v.empty()) return v;
    return {};
  };
  c.dsn = attrs.count("DSN") ? attrs["DSN"] : "";
  if (std::string h = get({"HOST", "SERVER"}); !h.empty()) c.host = h;
  if (std::string p = get({"PORT"}); !p.empty()) c.port = p;
  std::string dir = get({"DBDIR"});
  if (dir.empty())
    if (const char* env = std::getenv("IMPALA_STANDIN_DIR")) dir = env;
  if (dir.empty()) fail("08001", "no data folder: give DBDIR in the connection string or set IMPALA_STANDIN_DIR");
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  struct stat st;
  if (stat(dir.c_str(), &st) != 0 && mkdir(dir.c_str(), 0700) != 0) fail("08001", "cannot make the data folder " + dir);
  c.dir = dir;
  std::string fresh = c.fileOf("default");
  sqlite3* db = nullptr;
  int rc = sqlite3_open(fresh.c_str(), &db);
  sqlite3_close(db);
  if (rc != SQLITE_OK) fail("08001", "cannot open the default database in " + dir);
  std::string schema = lower(get({"DATABASE", "SCHEMA"}));
  try {
    c.use("default");
    if (!schema.empty() && schema != "default") c.use(schema);
  } catch (...) {
    sqlite3_close(c.db);
    c.db = nullptr;
    throw;
  }
  return SQL_SUCCESS;
}

// ---- Information ----------------------------------------------------------------

SQLRETURN info(Conn& c, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size, SQLSMALLINT* length) {
  // Answers one SQLGetInfo question through three helpers, one for each shape of answer. The
  // application picks its buffer by the information type, so the width matters: using u32 where
  // ODBC defines a SQLUSMALLINT would write past a 2-byte variable. The numeric helpers ignore
  // size and accept a null value or length.
  auto text = [&](const std::string& s) { return output(c.diag, s, value, size, length); };
  auto u16 = [&](SQLUSMALLINT v) {
    if (value) std::memcpy(value, &v, sizeof v);
    if (length) *length = sizeof v;
    return SQL_SUCCESS;
  };
  auto u32 = [&](SQLUINTEGER v) {
    if (value) std::memcpy(value, &v, sizeof v);
    if (length) *length = sizeof v;
    return SQL_SUCCESS;
  };
  switch (type) {
    case SQL_DBMS_NAME: return text("Impala");
    case SQL_DBMS_VER: return text(kDbmsVersion);
    case SQL_DRIVER_NAME: return text("libimpalastandin.so");
    case SQL_DRIVER_VER: return text(kDriverVersion);
    case SQL_DRIVER_ODBC_VER: return text("03.80");
    case SQL_IDENTIFIER_QUOTE_CHAR: return text("`");
    case SQL_SEARCH_PATTERN_ESCAPE: return text("\\");
    case SQL_CATALOG_NAME_SEPARATOR: return text(".");
    case SQL_CATALOG_TERM: return text("");
    // Impala's databases are presented as ODBC schemas. The catalog level is declared absent
    // throughout: an empty term, "N" for SQL_CATALOG_NAME and no SQL_CATALOG_USAGE bits. Keep
    // these answers in step, since applications build qualified names from them.
    case SQL_SCHEMA_TERM: return text("database");
    case SQL_TABLE_TERM: return text("table");
    case SQL_PROCEDURE_TERM: return text("procedure");
    case SQL_DATA_SOURCE_NAME: return text(c.dsn);
    case SQL_SERVER_NAME: return text(c.host);
    case SQL_DATABASE_NAME: return text(c.current);
    case SQL_USER_NAME: return text("");
    case SQL_KEYWORDS: return text("");
    case SQL_SPECIAL_CHARACTERS: return text("");
    case SQL_CATALOG_NAME: return text("N");
    case SQL_ACCESSIBLE_TABLES: case SQL_ACCESSIBLE_PROCEDURES: return text("Y");
    case SQL_DATA_SOURCE_READ_ONLY: return text("N");
    case SQL_MULT_RESULT_SETS: case SQL_MULTIPLE_ACTIVE_TXN: return text("N");
    case SQL_NEED_LONG_DATA_LEN: case SQL_ROW_UPDATES: case SQL_PROCEDURES: return text("N");
    case SQL_COLUMN_ALIAS: case SQL_EXPRESSIONS_IN_ORDERBY: case SQL_LIKE_ESCAPE_CLAUSE: return text("Y");
    // SQL_DESCRIBE_PARAMETER is "N" in agreement with kFunctions, which has no SQLDescribeParam.
    case SQL_ORDER_BY_COLUMNS_IN_SELECT: case SQL_INTEGRITY: case SQL_DESCRIBE_PARAMETER: return text("N");
    case SQL_MAX_ROW_SIZE_INCLUDES_LONG: return text("N");
    // No transactions are offered, which is why SQLEndTran has nothing to do and the isolation
    // options below are an empty mask.
    case SQL_TXN_CAPABLE: return u16(SQL_TC_NONE);
    case SQL_CURSOR_COMMIT_BEHAVIOR: case SQL_CURSOR_ROLLBACK_BEHAVIOR: return u16(SQL_CB_PRESERVE);
    case SQL_CONCAT_NULL_BEHAVIOR: return u16(SQL_CB_NULL);
    case SQL_IDENTIFIER_CASE: case SQL_QUOTED_IDENTIFIER_CASE: return u16(SQL_IC_LOWER);
    case SQL_NULL_COLLATION: return u16(SQL_NC_LOW);
    case SQL_GROUP_BY: return u16(SQL_GB_GROUP_BY_CONTAINS_SELECT);
    case SQL_CORRELATION_NAME: return u16(SQL_CN_ANY);
    case SQL_NON_NULLABLE_COLUMNS: return u16(SQL_NNC_NULL);
    case SQL_FILE_USAGE: return u16(SQL_FILE_NOT_SUPPORTED);
    case SQL_MAX_CATALOG_NAME_LEN: return u16(0);
    case SQL_MAX_SCHEMA_NAME_LEN: case SQL_MAX_TABLE_NAME_LEN: case SQL_MAX_COLUMN_NAME_LEN:
    case SQL_MAX_CURSOR_NAME_LEN: case SQL_MAX_IDENTIFIER_LEN: return u16(128);
    // For these limits ODBC reads 0 as no limit or an unknown one, not as none allowed.
    case SQL_MAX_COLUMNS_IN_GROUP_BY: case SQL_MAX_COLUMNS_IN_ORDER_BY: case SQL_MAX_COLUMNS_IN_SELECT:
    case SQL_MAX_COLUMNS_IN_TABLE: case SQL_MAX_COLUMNS_IN_INDEX: case SQL_MAX_TABLES_IN_SELECT:
    case SQL_MAX_CONCURRENT_ACTIVITIES: case SQL_MAX_DRIVER_CONNECTIONS: case SQL_MAX_PROCEDURE_NAME_LEN:
    case SQL_MAX_USER_NAME_LEN: return u16(0);
    case SQL_MAX_ROW_SIZE: case SQL_MAX_STATEMENT_LEN: case SQL_MAX_CHAR_LITERAL_LEN:
    case SQL_MAX_BINARY_LITERAL_LEN: case SQL_MAX_INDEX_SIZE: return u32(0);
    case SQL_TXN_ISOLATION_OPTION: case SQL_DEFAULT_TXN_ISOLATION: return u32(0);
    // fetch leaves the rows in memory, so SQLGetData can read the columns of the current row in
    // any order and whether or not later ones are bound. These two bits promise that.
    case SQL_GETDATA_EXTENSIONS: return u32(SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER);
    case SQL_SCROLL_OPTIONS: return u32(SQL_SO_FORWARD_ONLY);
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES1: return u32(SQL_CA1_NEXT);
    case SQL_FORWARD_ONLY_CURSOR_ATTRIBUTES2: return u32(SQL_CA2_READ_ONLY_CONCURRENCY);
    case SQL_PARAM_ARRAY_ROW_COUNTS: return u32(SQL_PARC_BATCH);
    case SQL_PARAM_ARRAY_SELECTS: return u32(SQL_PAS_NO_SELECT);
    case SQL_SCHEMA_USAGE: return u32(SQL_SU_DML_STATEMENTS | SQL_SU_TABLE_DEFINITION);
    case SQL_CATALOG_USAGE: return u32(0);
    case SQL_ASYNC_MODE: return u32(SQL_AM_NONE);
    case SQL_OJ_CAPABILITIES: return u32(SQL_OJ_LEFT | SQL_OJ_RIGHT | SQL_OJ_FULL | SQL_OJ_NOT_ORDERED | SQL_OJ_ALL_COMPARISON_OPS);
    case SQL_SQL_CONFORMANCE: return u32(SQL_SC_SQL92_ENTRY);
    case SQL_ODBC_INTERFACE_CONFORMANCE: return u32(SQL_OIC_CORE);
    case SQL_BATCH_SUPPORT: case SQL_BATCH_ROW_COUNT: return u32(0);
    case SQL_CREATE_TABLE: return u32(SQL_CT_CREATE_TABLE | SQL_CT_COLUMN_CONSTRAINT);
    case SQL_DROP_TABLE: return u32(SQL_DT_DROP_TABLE);
    // These answers are bit masks or counts where zero claims no support, so applications don't
    // rely on a feature that isn't announced.
    case SQL_STATIC_CURSOR_ATTRIBUTES1: case SQL_STATIC_CURSOR_ATTRIBUTES2: case SQL_DYNAMIC_CURSOR_ATTRIBUTES1:
    case SQL_DYNAMIC_CURSOR_ATTRIBUTES2: case SQL_KEYSET_CURSOR_ATTRIBUTES1: case SQL_KEYSET_CURSOR_ATTRIBUTES2:
    case SQL_STRING_FUNCTIONS: case SQL_NUMERIC_FUNCTIONS: case SQL_TIMEDATE_FUNCTIONS: case SQL_SYSTEM_FUNCTIONS:
    case SQL_CONVERT_FUNCTIONS: case SQL_BOOKMARK_PERSISTENCE: case SQL_LOCK_TYPES: case SQL_POS_OPERATIONS:
    case SQL_STATIC_SENSITIVITY: case SQL_ALTER_TABLE: case SQL_SUBQUERIES: case SQL_UNION:
      return u32(0);
    default:
      // The SQL_CONVERT_ types from BIGINT to LONGVARBINARY have consecutive numbers, so one range
      // test answers them; a zero mask says no conversion is offered.
      if (type >= SQL_CONVERT_BIGINT && type <= SQL_CONVERT_LONGVARBINARY) return u32(0);
      // An unknown type is an error that names its number, rather than a made-up answer, so a
      // question without a case shows up at once.
      fail("HY096", "Information type " + std::to_string(type) + " is not answered by the Impala stand-in");
  }
}

// The single list behind the three kinds of answer SQLGetFunctions gives. A new entry point needs
// its id here too, or applications will be told that it isn't supported.
constexpr SQLUSMALLINT kFunctions[] = {
    SQL_API_SQLALLOCHANDLE, SQL_API_SQLFREEHANDLE, SQL_API_SQLCONNECT, SQL_API_SQLDRIVERCONNECT,
    SQL_API_SQLDISCONNECT, SQL_API_SQLGETINFO, SQL_API_SQLGETFUNCTIONS, SQL_API_SQLGETTYPEINFO,
    SQL_API_SQLSETENVATTR, SQL_API_SQLGETENVATTR, SQL_API_SQLSETCONNECTATTR, SQL_API_SQLGETCONNECTATTR,
    SQL_API_SQLSETSTMTATTR, SQL_API_SQLGETSTMTATTR, SQL_API_SQLPREPARE, SQL_API_SQLEXECUTE, SQL_API_SQLEXECDIRECT,
    SQL_API_SQLNUMRESULTCOLS, SQL_API_SQLDESCRIBECOL, SQL_API_SQLCOLATTRIBUTE, SQL_API_SQLBINDCOL,
    SQL_API_SQLBINDPARAMETER, SQL_API_SQLNUMPARAMS, SQL_API_SQLFETCH, SQL_API_SQLFETCHSCROLL, SQL_API_SQLGETDATA,
    SQL_API_SQLROWCOUNT, SQL_API_SQLMORERESULTS, SQL_API_SQLCLOSECURSOR, SQL_API_SQLCANCEL, SQL_API_SQLFREESTMT,
    SQL_API_SQLGETDIAGREC, SQL_API_SQLGETDIAGFIELD, SQL_API_SQLERROR, SQL_API_SQLENDTRAN, SQL_API_SQLNATIVESQL,
    SQL_API_SQLTABLES, SQL_API_SQLCOLUMNS, SQL_API_SQLPRIMARYKEYS, SQL_API_SQLFOREIGNKEYS, SQL_API_SQLSTATISTICS,
    SQL_API_SQLSPECIALCOLUMNS, SQL_API_SQLTABLEPRIVILEGES, SQL_API_SQLCOLUMNPRIVILEGES, SQL_API_SQLPROCEDURES,
    SQL_API_SQLPROCEDURECOLUMNS};

// ---- Statements -------------------------------------------------------------------

Stmt& statement(SQLHSTMT h) { return *static_cast<Stmt*>(h); }

// Marks the statement busy, so that SQLCancel from another thread interrupts it.
struct Running {
  // Holds a reference to the statement's flag, so the statement must outlive this object. The
  // destructor resets the flag on exceptions as well, so a failed statement doesn't go on looking
  // busy to SQLCancel.
  std::atomic<bool>& flag;
  explicit Running(std::atomic<bool>& f) : flag(f) { flag = true; }
  ~Running() { flag = false; }
};

// Every statement text the driver is handed, one a line, goes to the file
// IMPALA_STANDIN_LOG names, when it names one: what a server's query log
// would show, so tests can assert the exact texts in order.
void logStatement(const std::string& text) {
  // Shared by all connections in the process, so that lines written by different threads don't
  // mix.
  static std::mutex lock;
  // Read anew for each statement, so a test can switch the log on, off or to another file while
  // the driver stays loaded.
  const char* path = std::getenv("IMPALA_STANDIN_LOG");
  if (path == nullptr || *path == '\0') return;
  std::lock_guard guard(lock);
  // The file is opened for appending and closed again each time, so a reader sees the text as soon
  // as the call is over. If it can't be opened the statement still runs, without a log line.
  if (FILE* log = std::fopen(path, "ab")) {
    std::fwrite(text.data(), 1, text.size(), log);
    std::fputc('\n', log);
    std::fclose(log);
  }
}

void prepare(Stmt& s, const std::string& text) {
  // Logged before it is planned, so a text that fails to parse is in the log too.
  logStatement(text);
  Running running(s.executing);
  // The open cursor, the old plan and the old columns go before the new text is planned. If
  // planStatement throws, the statement is left unprepared, and execute answers HY010 instead of
  // running the previous plan.
  s.close();
  s.plan.reset();
  s.result.columns.clear();
  s.text = text;
  Plan plan = planStatement(*s.conn, text);
  // The plan must be stored before the next step, because runQuery is given the statement and not
  // the plan.
  s.plan = std::move(plan);
  // The result's shape is known before execution, as describe needs it.
  if (s.plan->form == Plan::Form::Query) s.result.columns = runQuery(s, true).columns;
  // A Rows plan has no describe-only form: the callback runs in full here and just the columns are
  // kept, then execute calls it again for the rows. Such a callback therefore has to bear being
  // run twice. Insert and Execute plans leave the columns empty, which is how SQLNumResultCols
  // comes to report 0 for them.
  if (s.plan->form == Plan::Form::Rows) s.result.columns = s.plan->rows(*s.conn).columns;
}

SQLRETURN execute(Stmt& s) {
  if (!s.plan) fail("HY010", "Function sequence error: no statement prepared");
  if (s.hasResult) fail("24000", "Invalid cursor state");
  Running running(s.executing);
  s.diag.rowCount = -1;
  Conn& c = *s.conn;
  const Plan& plan = *s.plan;
  switch (plan.form) {
    case Plan::Form::Query: {
      // The columns keep the shape described at prepare; the rows come from
      // SQLite as they are fetched.
      std::vector<ColumnMeta> described = std::move(s.result.columns), columns;
      s.result.rows.clear();
      s.taken = 0;
      s.cursor = openQuery(s, columns);
      s.result.columns = described.size() == columns.size() ? std::move(described) : std::move(columns);
      s.hasResult = true;
      return SQL_SUCCESS;
    }
    case Plan::Form::Rows: s.result = plan.rows(c); s.taken = 0; s.hasResult = true; return SQL_SUCCESS;
    case Plan::Form::Execute: settleOthers(c, &s); plan.action(c); return SQL_SUCCESS;
    case Plan::Form::Insert: settleOthers(c, &s); break;
  }
  // Row-wise or column-wise parameter sets, each row on its own, all of them
  // in one transaction (Impala keeps the rows written before a failing one).
  size_t sets = std::max<SQLULEN>(1, s.attr(SQL_ATTR_PARAMSET_SIZE, 1));
  auto* status = reinterpret_cast<SQLUSMALLINT*>(s.attr(SQL_ATTR_PARAM_STATUS_PTR, 0));
  auto* processed = reinterpret_cast<SQLULEN*>(s.attr(SQL_ATTR_PARAMS_PROCESSED_PTR, 0));
  auto* operation = reinterpret_cast<SQLUSMALLINT*>(s.attr(SQL_ATTR_PARAM_OPERATION_PTR, 0));
  if (processed) *processed = 0;
  SQLLEN rows = 0;
  size_t good = 0, bad = 0;
  c.exec("SAVEPOINT impala_batch");
  try {
    for (size_t r = 0; r < sets; ++r) {
      if (operation && operation[r] == SQL_PARAM_IGNORE) {
        if (status) status[r] = SQL_PARAM_UNUSED;
        continue;
      }
      try {
        rows += plan.insert(s, r);
        ++good;
        if (status) status[r] = SQL_PARAM_SUCCESS;
      } catch (const DriverError& e) {
        ++bad;
        if (status) status[r] = SQL_PARAM_ERROR;
        s.diag.add(e.state, e.message, e.native, SQLLEN(r + 1));
        if (e.state == "HY008") break;
      }
      if (processed) ++*processed;
    }
  } catch (...) {
    c.exec("RELEASE impala_batch");
    throw;
  }
  c.exec("RELEASE impala_batch");
  s.diag.rowCount = rows;
  if (!bad) return SQL_SUCCESS;
  return good ? SQL_SUCCESS_WITH_INFO : SQL_ERROR;
}

SQLRETURN fetch(Stmt& s) {
  if (!s.hasResult) fail("24000", "Invalid cursor state: no result set");
  size_t size = std::max<SQLULEN>(1, s.attr(SQL_ATTR_ROW_ARRAY_SIZE, 1));
  SQLULEN bindType = s.attr(SQL_ATTR_ROW_BIND_TYPE, SQL_BIND_BY_COLUMN);
  auto* status = reinterpret_cast<SQLUSMALLINT*>(s.attr(SQL_ATTR_ROW_STATUS_PTR, 0));
  auto* fetched = reinterpret_cast<SQLULEN*>(s.attr(SQL_ATTR_ROWS_FETCHED_PTR, 0));
  auto* offsetPtr = reinterpret_cast<SQLLEN*>(s.attr(SQL_ATTR_ROW_BIND_OFFSET_PTR, 0));
  SQLLEN offset = offsetPtr ? *offsetPtr : 0;
  SQLULEN maxRows = s.attr(SQL_ATTR_MAX_ROWS, 0);
  s.getDataColumn = 0;
  s.getDataOffset = 0;
  if (fetched) *fetched = 0;
  // The rowset's rows, into values kept from the last rowset.
  size_t want = maxRows ? std::min<size_t>(size, maxRows > s.next ? maxRows - s.next : 0) : size;
  if (s.rowset.size() < want) s.rowset.resize(want);
  size_t n = 0;
  s.rowsetRows = 0;
  try {
    while (n < want && nextRow(s, s.rowset[n])) ++n;
  } catch (const DriverError& e) {
    // The rows read before the failure are delivered; the failure comes
    // with the next fetch.
    if (n == 0) throw;
    s.cursor.reset();
    s.failure = e;
  }
  if (n == 0) {
    if (status)
      for (size_t r = 0; r < size; ++r) status[r] = SQL_ROW_NOROW;
    return SQL_NO_DATA;
  }
  s.current = s.next;
  s.rowsetRows = n;
  size_t errors = 0, infos = 0;
  for (size_t r = 0; r < n; ++r) {
    const std::vector<Value>& row = s.rowset[r];
    SQLUSMALLINT rowStatus = SQL_ROW_SUCCESS;
    for (auto& [column, b] : s.columns) {
      if (column == 0 || column > row.size()) continue;
      size_t stride = bindType != SQL_BIND_BY_COLUMN ? bindType : cTypeSize(b.cType) ? cTypeSize(b.cType) : size_t(b.bufferLength);
      size_t indStride = bindType != SQL_BIND_BY_COLUMN ? bindType : sizeof(SQLLEN);
      char* data = b.data ? static_cast<char*>(b.data) + offset + r * stride : nullptr;
      auto* ind = b.indicator ? reinterpret_cast<SQLLEN*>(reinterpret_cast<char*>(b.indicator) + offset + r * indStride) : nullptr;
      try {
        if (valueToC(row[column - 1], s.result.columns[column - 1].type, b, data, ind, nullptr, s.scratch) == SQL_SUCCESS_WITH_INFO) {
          rowStatus = SQL_ROW_SUCCESS_WITH_INFO;
          s.diag.records.push_back({"01004", 0, "[Impala stand-in] String data, right truncated", SQLLEN(r + 1)});
        }
      } catch (const DriverError& e) {
        rowStatus = SQL_ROW_ERROR;
        s.diag.add(e.state, e.message, e.native, SQLLEN(r + 1));
      }
    }
    errors += rowStatus == SQL_ROW_ERROR;
    infos += rowStatus == SQL_ROW_SUCCESS_WITH_INFO;
    if (status) status[r] = rowStatus;
  }
  if (status)
    for (size_t r = n; r < size; ++r) status[r] = SQL_ROW_NOROW;
  if (fetched) *fetched = n;
  s.next += n;
  if (errors == n && n == 1) return SQL_ERROR;
  return errors || infos ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// Checks a 1-based column number and returns its description. It works from prepare on, before any
// execution. The reference points into s.result and is good until the columns are replaced by
// another prepare, execute or catalog call.
const ColumnMeta& resultColumn(Stmt& s, SQLUSMALLINT column) {
  if (!s.plan && !s.hasResult) fail("HY010", "Function sequence error: no statement prepared");
  if (column < 1 || column > s.result.columns.size()) fail("07009", "Invalid descriptor index " + std::to_string(column));
  return s.result.columns[column - 1];
}

// Makes a ready result set the statement's open cursor, as if a query had been run. The caller
// builds the set before this is entered, so a catalog lookup that throws leaves the previous
// cursor as it was.
SQLRETURN catalogResult(Stmt& s, ResultSet rs) {
  s.close();
  // The plan is a marker with no rows callback: it lets SQLNumResultCols and the column count pass
  // their check that a statement exists.
  s.plan = Plan{Plan::Form::Rows};
  s.result = std::move(rs);
  s.hasResult = true;
  s.diag.rowCount = -1;
  return SQL_SUCCESS;
}

// An entry point's frame: the handle checked, the body guarded.
template <typename F>
SQLRETURN onStatement(SQLHSTMT h, F&& body) {
  // Tested outside guarded, since without a handle there is nowhere to put a record.
  if (!h) return SQL_INVALID_HANDLE;
  Stmt& s = statement(h);
  return guarded(s.diag, [&] { return body(s); });
}
template <typename F>
SQLRETURN onConnection(SQLHDBC h, F&& body) {
  if (!h) return SQL_INVALID_HANDLE;
  Conn& c = *static_cast<Conn*>(h);
  return guarded(c.diag, [&] { return body(c); });
}

}  // namespace

extern "C" {

// ---- Handles ----------------------------------------------------------------------

SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE parent, SQLHANDLE* out) {
  if (!out) return SQL_ERROR;
  try {
    switch (type) {
      case SQL_HANDLE_ENV: *out = new Env; return SQL_SUCCESS;
      case SQL_HANDLE_DBC: {
        if (!parent) return SQL_INVALID_HANDLE;
        auto* c = new Conn;
        c->env = static_cast<Env*>(parent);
        *out = c;
        return SQL_SUCCESS;
      }
      case SQL_HANDLE_STMT: {
        if (!parent) return SQL_INVALID_HANDLE;
        Conn* c = static_cast<Conn*>(parent);
        if (!c->db) {
          c->diag.clear();
          c->diag.add("08003", "Connection not open");
          return SQL_ERROR;
        }
        auto* s = new Stmt;
        s->conn = c;
        c->statements.insert(s);
        *out = s;
        return SQL_SUCCESS;
      }
      default: return SQL_ERROR;
    }
  } catch (const std::bad_alloc&) {
    *out = SQL_NULL_HANDLE;
    return SQL_ERROR;
  }
}

// Deletes the one object and tracks no children. A statement keeps a raw pointer to its
// connection, so statements have to be freed before their connection.
SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE h) {
  if (!h) return SQL_INVALID_HANDLE;
  switch (type) {
    case SQL_HANDLE_ENV: delete static_cast<Env*>(h); return SQL_SUCCESS;
    case SQL_HANDLE_DBC: delete static_cast<Conn*>(h); return SQL_SUCCESS;
    case SQL_HANDLE_STMT: delete static_cast<Stmt*>(h); return SQL_SUCCESS;
    default: return SQL_ERROR;
  }
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT h, SQLUSMALLINT option) {
  if (!h) return SQL_INVALID_HANDLE;
  Stmt& s = statement(h);
  // Handled ahead of guarded, which writes the return code into the statement's diagnostics after
  // its body has run and would then write to freed memory.
  if (option == SQL_DROP) {  // nothing of the statement may be touched after this
    delete &s;
    return SQL_SUCCESS;
  }
  return guarded(s.diag, [&]() -> SQLRETURN {
    switch (option) {
      // Closing without an open cursor is fine here, whereas SQLCloseCursor reports 24000. The
      // plan, the columns and the bindings stay, so the statement can be executed again.
      case SQL_CLOSE: s.close(); return SQL_SUCCESS;
      case SQL_UNBIND: s.columns.clear(); return SQL_SUCCESS;
      case SQL_RESET_PARAMS: s.params.clear(); return SQL_SUCCESS;
      default: fail("HY092", "Invalid option");
    }
  });
}

SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV h, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  if (!h) return SQL_INVALID_HANDLE;
  Env& e = *static_cast<Env*>(h);
  return guarded(e.diag, [&]() -> SQLRETURN {
    // The number travels in the pointer itself, not behind it. Other attributes are accepted and
    // ignored.
    if (attribute == SQL_ATTR_ODBC_VERSION) e.odbcVersion = SQLINTEGER(reinterpret_cast<SQLLEN>(value));
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV h, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER, SQLINTEGER* length) {
  if (!h) return SQL_INVALID_HANDLE;
  Env& e = *static_cast<Env*>(h);
  // SQL_ATTR_OUTPUT_NTS reads as true because output ends the text it copies with a NUL;
  // attributes not known here read as 0.
  SQLINTEGER v = attribute == SQL_ATTR_ODBC_VERSION ? e.odbcVersion : attribute == SQL_ATTR_OUTPUT_NTS ? SQL_TRUE : 0;
  if (value) std::memcpy(value, &v, sizeof v);
  if (length) *length = sizeof v;
  return SQL_SUCCESS;
}

// ---- Connections --------------------------------------------------------------

SQLRETURN SQL_API SQLDriverConnect(SQLHDBC h, SQLHWND, SQLCHAR* in, SQLSMALLINT inLength, SQLCHAR* out,
                                   SQLSMALLINT outSize, SQLSMALLINT* outLength, SQLUSMALLINT) {
  return onConnection(h, [&](Conn& c) -> SQLRETURN {
    std::string text = input(in, inLength);
    // The return code can be dropped, because connect reports failure by throwing.
    connect(c, text);
    // The completed string handed back is the text that came in, without values found in the data
    // source. If it doesn't fit, the call returns SQL_SUCCESS_WITH_INFO, yet the connection is
    // open.
    return output(c.diag, text, out, outSize, outLength);
  });
}

SQLRETURN SQL_API SQLConnect(SQLHDBC h, SQLCHAR* dsn, SQLSMALLINT dsnLength, SQLCHAR* user, SQLSMALLINT userLength,
                             SQLCHAR*, SQLSMALLINT) {
  if (!h) return SQL_INVALID_HANDLE;
  Conn& c = *static_cast<Conn*>(h);
  // The password opens nothing here and is not kept.
  return guarded(c.diag, [&]() -> SQLRETURN {
    // Built as a connection string so that both ways of connecting share one path. Folder,
    // database, host and port then come from the data source, as the string holds none of them.
    return connect(c, "DSN=" + input(dsn, dsnLength) + ";UID=" + input(user, userLength));
  });
}

SQLRETURN SQL_API SQLDisconnect(SQLHDBC h) {
  return onConnection(h, [&](Conn& c) -> SQLRETURN {
    if (!c.db) fail("08003", "Connection not open");
    for (Stmt* stmt : c.statements) {
      stmt->close();
      if (stmt->plan && stmt->plan->release) stmt->plan->release();
    }
    sqlite3_close_v2(c.db);
    c.db = nullptr;
    c.current.clear();
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC h, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  return onConnection(h, [&](Conn& c) -> SQLRETURN {
    // The server has no transactions (SQL_TXN_CAPABLE is SQL_TC_NONE): every
    // statement commits as it ends, and manual commit is not on offer.
    if (attribute == SQL_ATTR_AUTOCOMMIT && reinterpret_cast<SQLULEN>(value) != SQL_AUTOCOMMIT_ON)
      fail("HYC00", "Optional feature not implemented: the server has no transactions, only autocommit");
    c.attrs[attribute] = reinterpret_cast<SQLULEN>(value);
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC h, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER size,
                                    SQLINTEGER* length) {
  return onConnection(h, [&](Conn& c) -> SQLRETURN {
    if (attribute == SQL_ATTR_CURRENT_CATALOG) return output(c.diag, std::string(), value, size, length);
    SQLUINTEGER v = 0;
    // What the application set wins over the defaults below, and an attribute neither set nor
    // known reads as 0.
    if (auto it = c.attrs.find(attribute); it != c.attrs.end()) v = SQLUINTEGER(it->second);
    else if (attribute == SQL_ATTR_AUTOCOMMIT) v = SQL_AUTOCOMMIT_ON;
    else if (attribute == SQL_ATTR_CONNECTION_DEAD) v = c.db ? SQL_CD_FALSE : SQL_CD_TRUE;
    if (value) std::memcpy(value, &v, sizeof v);
    if (length) *length = sizeof v;
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLGetInfo(SQLHDBC h, SQLUSMALLINT type, SQLPOINTER value, SQLSMALLINT size, SQLSMALLINT* length) {
  return onConnection(h, [&](Conn& c) -> SQLRETURN { return info(c, type, value, size, length); });
}

SQLRETURN SQL_API SQLGetFunctions(SQLHDBC h, SQLUSMALLINT id, SQLUSMALLINT* supported) {
  if (!h || !supported) return SQL_INVALID_HANDLE;
  if (id == SQL_API_ODBC3_ALL_FUNCTIONS) {
    std::memset(supported, 0, SQL_API_ODBC3_ALL_FUNCTIONS_SIZE * sizeof(SQLUSMALLINT));
    // The ODBC 3 answer is a bitmap of 16-bit words. SQLAllocHandle has id 1001: 1001 >> 4 is word
    // 62, and 1001 & 0xF is bit 9.
    for (SQLUSMALLINT f : kFunctions) supported[f >> 4] |= SQLUSMALLINT(1 << (f & 0xF));
  } else if (id == SQL_API_ALL_FUNCTIONS) {
    // The ODBC 2 answer is an array of 100 flags indexed by id. Newer ids, such as 1001 for
    // SQLAllocHandle, lie beyond its end and must be left out.
    std::memset(supported, 0, 100 * sizeof(SQLUSMALLINT));
    for (SQLUSMALLINT f : kFunctions)
      if (f < 100) supported[f] = SQL_TRUE;
  } else {
    *supported = SQL_FALSE;
    // The condition groups as (*supported || f == id), so the flag stays true once a match is
    // found, whatever follows in the list.
    for (SQLUSMALLINT f : kFunctions) *supported = *supported || f == id ? SQL_TRUE : SQL_FALSE;
  }
  return SQL_SUCCESS;
}

// In autocommit no transaction is ever open, so a commit or a rollback finds
// nothing to do; other completion types and handles are refused.
SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT completion) {
  if (!h) return SQL_INVALID_HANDLE;
  if (type != SQL_HANDLE_ENV && type != SQL_HANDLE_DBC) return SQL_INVALID_HANDLE;
  Diagnostics& d = type == SQL_HANDLE_ENV ? static_cast<Env*>(h)->diag : static_cast<Conn*>(h)->diag;
  d.clear();
  if (completion != SQL_COMMIT && completion != SQL_ROLLBACK) return d.add("HY012", "Invalid transaction operation code");
  if (type == SQL_HANDLE_DBC && !static_cast<Conn*>(h)->db) return d.add("08003", "Connection not open");
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLNativeSql(SQLHDBC h, SQLCHAR* in, SQLINTEGER inLength, SQLCHAR* out, SQLINTEGER outSize,
                               SQLINTEGER* outLength) {
  // Gives back the statement as it came, with no translation; the SQLite text kept in a plan isn't
  // shown to applications.
  return onConnection(h, [&](Conn& c) -> SQLRETURN { return output(c.diag, input(in, inLength), out, outSize, outLength); });
}

// ---- Statement attributes ---------------------------------------------------------

SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT h, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    SQLULEN v = reinterpret_cast<SQLULEN>(value);
    // Only forward-only, read-only cursors: other choices are changed back.
    if ((attribute == SQL_ATTR_CURSOR_TYPE && v != SQL_CURSOR_FORWARD_ONLY) ||
        (attribute == SQL_ATTR_CONCURRENCY && v != SQL_CONCUR_READ_ONLY)) {
      s.diag.records.push_back({"01S02", 0, "[Impala stand-in] Option value changed"});
      return SQL_SUCCESS_WITH_INFO;
    }
    // Refused outright, not changed back, since fetch and SQLBindCol have no column 0 to offer.
    if (attribute == SQL_ATTR_USE_BOOKMARKS && v != SQL_UB_OFF) fail("HYC00", "bookmarks are not supported");
    // Other attributes are stored unchecked and take effect when execute or fetch reads them. For
    // pointer attributes just the address is kept, so the application's variable must stay alive
    // until then.
    s.attrs[attribute] = v;
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT h, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER, SQLINTEGER* length) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    SQLULEN v = 0;
    switch (attribute) {
      // The driver manager asks for the implicit descriptors; any distinct address does.
      case SQL_ATTR_APP_ROW_DESC: v = reinterpret_cast<SQLULEN>(&s.descriptors[0]); break;
      case SQL_ATTR_APP_PARAM_DESC: v = reinterpret_cast<SQLULEN>(&s.descriptors[1]); break;
      case SQL_ATTR_IMP_ROW_DESC: v = reinterpret_cast<SQLULEN>(&s.descriptors[2]); break;
      case SQL_ATTR_IMP_PARAM_DESC: v = reinterpret_cast<SQLULEN>(&s.descriptors[3]); break;
      // The fallback of 1 is the same that execute and fetch use, so an application reads the size
      // that will really apply.
      case SQL_ATTR_ROW_ARRAY_SIZE: case SQL_ATTR_PARAMSET_SIZE: case SQL_ROWSET_SIZE: v = s.attr(attribute, 1); break;
      case SQL_ATTR_RETRIEVE_DATA: v = s.attr(attribute, SQL_RD_ON); break;
      // Counted from 1, for the first row of the current rowset: after the second fetch with a
      // rowset size of 4, current is 4 and the answer 5.
      case SQL_ATTR_ROW_NUMBER: v = s.hasResult ? s.current + 1 : 0; break;
      default: v = s.attr(attribute, 0);
    }
    // A full SQLULEN is written whatever the attribute, so the application's variable must be that
    // wide.
    if (value) std::memcpy(value, &v, sizeof v);
    if (length) *length = sizeof v;
    return SQL_SUCCESS;
  });
}

// ---- Prepare and execute ------------------------------------------------------------

SQLRETURN SQL_API SQLPrepare(SQLHSTMT h, SQLCHAR* text, SQLINTEGER length) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    prepare(s, input(text, length));
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLExecute(SQLHSTMT h) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN { return execute(s); });
}

SQLRETURN SQL_API SQLExecDirect(SQLHSTMT h, SQLCHAR* text, SQLINTEGER length) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    // After this the statement is prepared as if by SQLPrepare, so once the cursor is closed
    // SQLExecute can run it again.
    prepare(s, input(text, length));
    return execute(s);
  });
}

// Meant to be called from another thread while the statement runs, so it stays out of guarded:
// clearing the diagnostics here would race with the thread that is filling them.
SQLRETURN SQL_API SQLCancel(SQLHSTMT h) {
  if (!h) return SQL_INVALID_HANDLE;
  Stmt& s = statement(h);
  // Without a running statement this does nothing and still succeeds. The interrupt works on the
  // SQLite connection, so other statements running on the same one are stopped too.
  if (s.executing && s.conn->db) sqlite3_interrupt(s.conn->db);
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLNumParams(SQLHSTMT h, SQLSMALLINT* count) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    if (!s.plan) fail("HY010", "Function sequence error: no statement prepared");
    if (count) *count = SQLSMALLINT(s.plan->params);
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLBindParameter(SQLHSTMT h, SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT cType,
                                   SQLSMALLINT sqlType, SQLULEN size, SQLSMALLINT digits, SQLPOINTER data,
                                   SQLLEN bufferLength, SQLLEN* indicator) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    if (number < 1) fail("07009", "Invalid parameter number");
    if (io != SQL_PARAM_INPUT) fail("HYC00", "only input parameters are supported");
    // Only addresses are kept; the values are read when the statement runs, so an application can
    // bind once and change its buffers between executions. Numbers start at 1 here, while paramAt
    // counts from 0. Binding a number again replaces the old entry.
    s.params[number] = Binding{cType, sqlType, size, digits, data, bufferLength, indicator};
    return SQL_SUCCESS;
  });
}

// ---- Results --------------------------------------------------------------------------

SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT h, SQLSMALLINT* count) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    if (!s.plan) fail("HY010", "Function sequence error: no statement prepared");
    if (count) *count = SQLSMALLINT(s.result.columns.size());
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT h, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT size,
                                 SQLSMALLINT* nameLength, SQLSMALLINT* type, SQLULEN* columnSize,
                                 SQLSMALLINT* digits, SQLSMALLINT* nullable) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    const ColumnMeta& m = resultColumn(s, column);
    if (type) *type = m.type.sqlType();
    if (columnSize) *columnSize = m.type.columnSize();
    if (digits) *digits = m.type.digits();
    if (nullable) *nullable = m.nullable;
    // The name is written last because its result is the result of the call: a name that doesn't
    // fit gives SQL_SUCCESS_WITH_INFO with the other outputs already set.
    return output(s.diag, m.name, name, size, nameLength);
  });
}

SQLRETURN SQL_API SQLColAttribute(SQLHSTMT h, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                                  SQLSMALLINT size, SQLSMALLINT* length, SQLLEN* number) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    auto num = [&](SQLLEN v) {
      if (number) *number = v;
      return SQL_SUCCESS;
    };
    // Answered before the column is looked up, since the count belongs to the whole result and
    // applications may pass column 0 with it.
    if (field == SQL_DESC_COUNT || field == SQL_COLUMN_COUNT) {
      if (!s.plan) fail("HY010", "Function sequence error: no statement prepared");
      return num(SQLLEN(s.result.columns.size()));
    }
    const ColumnMeta& m = resultColumn(s, column);
    const ImpalaType& t = m.type;
    auto str = [&](const std::string& v) { return output(s.diag, v, text, size, length); };
    std::string upper = t.word;
    for (char& ch : upper) ch = char(toupper(static_cast<unsigned char>(ch)));
    switch (field) {
      case SQL_DESC_NAME: case SQL_COLUMN_NAME: case SQL_DESC_LABEL: return str(m.name);
      case SQL_DESC_BASE_COLUMN_NAME: return str(m.baseColumn);
      case SQL_DESC_TABLE_NAME: case SQL_DESC_BASE_TABLE_NAME: return str(m.table);
      case SQL_DESC_SCHEMA_NAME: return str(m.schema);
      case SQL_DESC_CATALOG_NAME: return str("");
      case SQL_DESC_TYPE_NAME: case SQL_DESC_LOCAL_TYPE_NAME: return str(upper);
      case SQL_DESC_LITERAL_PREFIX: case SQL_DESC_LITERAL_SUFFIX:
        return str(t.sqlType() == SQL_VARCHAR || t.sqlType() == SQL_CHAR || t.sqlType() == SQL_TYPE_TIMESTAMP ? "'" : "");
      case SQL_DESC_CONCISE_TYPE: return num(t.sqlType());
      // The verbose type groups dates and timestamps as SQL_DATETIME, while SQL_DESC_CONCISE_TYPE
      // above keeps the exact code. For the other types the two are equal.
      case SQL_DESC_TYPE:
        return num(t.sqlType() == SQL_TYPE_TIMESTAMP || t.sqlType() == SQL_TYPE_DATE ? SQL_DATETIME : t.sqlType());
      case SQL_DESC_LENGTH: case SQL_COLUMN_PRECISION: case SQL_DESC_PRECISION: return num(SQLLEN(t.columnSize()));
      case SQL_DESC_OCTET_LENGTH: case SQL_COLUMN_LENGTH: return num(t.octetLength());
      case SQL_DESC_DISPLAY_SIZE: return num(t.displaySize());
      case SQL_DESC_SCALE: case SQL_COLUMN_SCALE: return num(t.digits());
      case SQL_DESC_NULLABLE: case SQL_COLUMN_NULLABLE: return num(m.nullable);
      // ODBC wants SQL_TRUE for types that aren't numeric, so a string column counts as unsigned.
      case SQL_DESC_UNSIGNED: return num(t.isInteger() || t.isFloating() || t.word == "decimal" ? SQL_FALSE : SQL_TRUE);
      case SQL_DESC_FIXED_PREC_SCALE: case SQL_DESC_AUTO_UNIQUE_VALUE: return num(SQL_FALSE);
      case SQL_DESC_CASE_SENSITIVE: return num(t.sqlType() == SQL_VARCHAR || t.sqlType() == SQL_CHAR);
      case SQL_DESC_SEARCHABLE: return num(SQL_PRED_SEARCHABLE);
      case SQL_DESC_UPDATABLE: return num(SQL_ATTR_READONLY);
      case SQL_DESC_UNNAMED: return num(m.name.empty() ? SQL_UNNAMED : SQL_NAMED);
      // Floating types count their precision in bits, hence 2; integers and decimals count in
      // digits, hence 10. Types that aren't numeric give 0.
      case SQL_DESC_NUM_PREC_RADIX: return num(t.isFloating() ? 2 : t.isInteger() || t.word == "decimal" ? 10 : 0);
      default: fail("HY091", "Invalid descriptor field identifier " + std::to_string(field));
    }
  });
}

SQLRETURN SQL_API SQLBindCol(SQLHSTMT h, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data,
                             SQLLEN bufferLength, SQLLEN* indicator) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    if (column == 0) fail("07009", "bookmark columns are not supported");
    // Unbinding means that both pointers are null. With an indicator alone the column stays bound,
    // and fetch reports its lengths without copying data.
    if (!data && !indicator) s.columns.erase(column);
    else s.columns[column] = Binding{cType, 0, 0, 0, data, bufferLength, indicator};
    return SQL_SUCCESS;
  });
}

SQLRETURN SQL_API SQLFetch(SQLHSTMT h) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN { return fetch(s); });
}

SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT h, SQLSMALLINT orientation, SQLLEN) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    if (orientation != SQL_FETCH_NEXT) fail("HY106", "Fetch type out of range: the cursor is forward-only");
    return fetch(s);
  });
}

SQLRETURN SQL_API SQLGetData(SQLHSTMT h, SQLUSMALLINT column, SQLSMALLINT cType, SQLPOINTER data,
                             SQLLEN bufferLength, SQLLEN* indicator) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    if (!s.hasResult || s.rowsetRows == 0) fail("24000", "Invalid cursor state: no current row");
    const ColumnMeta& m = resultColumn(s, column);
    if (column != s.getDataColumn) {
      s.getDataColumn = column;
      s.getDataOffset = 0;
    }
    Binding b{cType, 0, 0, 0, data, bufferLength, indicator};
    SQLRETURN rc = valueToC(s.rowset[0][column - 1], m.type, b, data, indicator, &s.getDataOffset, s.scratch);
    if (rc == SQL_SUCCESS_WITH_INFO) s.diag.records.push_back({"01004", 0, "[Impala stand-in] String data, right truncated"});
    return rc;
  });
}

SQLRETURN SQL_API SQLRowCount(SQLHSTMT h, SQLLEN* count) {
  // Kept out of guarded so that asking for the count doesn't clear the records of the call being
  // asked about. It is -1 when the last execution was not an insert.
  if (!h) return SQL_INVALID_HANDLE;
  Stmt& s = statement(h);
  if (count) *count = s.diag.rowCount;
  return SQL_SUCCESS;
}

SQLRETURN SQL_API SQLMoreResults(SQLHSTMT h) {
  if (!h) return SQL_INVALID_HANDLE;
  // A statement has at most one result, so there is no next one; the current cursor is closed, as
  // ODBC expects of this call.
  statement(h).close();
  return SQL_NO_DATA;
}

SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT h) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    if (!s.hasResult) fail("24000", "Invalid cursor state: no cursor open");
    s.close();
    return SQL_SUCCESS;
  });
}

// ---- Catalog functions --------------------------------------------------------------

#define CATALOG_ARGS(n) SQLCHAR *n, SQLSMALLINT n##Length
// Pastes the length's name together, so ARG(schema) becomes argument(schema, schemaLength). It
// fits parameters declared by CATALOG_ARGS.
#define ARG(n) argument(n, n##Length)

SQLRETURN SQL_API SQLTables(SQLHSTMT h, CATALOG_ARGS(catalog), CATALOG_ARGS(schema), CATALOG_ARGS(table),
                            CATALOG_ARGS(types)) {
  // The catalog argument goes unused, in keeping with the answers in info that there are no
  // catalogs.
  return onStatement(h, [&](Stmt& s) -> SQLRETURN { return catalogResult(s, catalogTables(*s.conn, ARG(schema), ARG(table), ARG(types))); });
}

SQLRETURN SQL_API SQLColumns(SQLHSTMT h, CATALOG_ARGS(catalog), CATALOG_ARGS(schema), CATALOG_ARGS(table),
                             CATALOG_ARGS(column)) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN { return catalogResult(s, catalogColumns(*s.conn, ARG(schema), ARG(table), ARG(column))); });
}

SQLRETURN SQL_API SQLStatistics(SQLHSTMT h, CATALOG_ARGS(catalog), CATALOG_ARGS(schema), CATALOG_ARGS(table),
                                SQLUSMALLINT, SQLUSMALLINT) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    // The table is required here, while a null schema is passed on as no filter.
    if (!table) fail("HY009", "Invalid use of null pointer: table name required");
    return catalogResult(s, catalogStatistics(*s.conn, ARG(schema), input(table, tableLength)));
  });
}

SQLRETURN SQL_API SQLPrimaryKeys(SQLHSTMT h, CATALOG_ARGS(catalog), CATALOG_ARGS(schema), CATALOG_ARGS(table)) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    // No keys are reported, but the columns stand in the order ODBC fixes for this call, since
    // applications bind them by position. KEY_SEQ, the one Smallint among them, is the name that
    // carries #s.
    return catalogResult(s, emptyCatalog({"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "KEY_SEQ#s", "PK_NAME"}));
  });
}

SQLRETURN SQL_API SQLForeignKeys(SQLHSTMT h, CATALOG_ARGS(pkCatalog), CATALOG_ARGS(pkSchema), CATALOG_ARGS(pkTable),
                                 CATALOG_ARGS(fkCatalog), CATALOG_ARGS(fkSchema), CATALOG_ARGS(fkTable)) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    return catalogResult(s, emptyCatalog({"PKTABLE_CAT", "PKTABLE_SCHEM", "PKTABLE_NAME", "PKCOLUMN_NAME", "FKTABLE_CAT",
                                          "FKTABLE_SCHEM", "FKTABLE_NAME", "FKCOLUMN_NAME", "KEY_SEQ#s", "UPDATE_RULE#s",
                                          "DELETE_RULE#s", "FK_NAME", "PK_NAME", "DEFERRABILITY#s"}));
  });
}

SQLRETURN SQL_API SQLSpecialColumns(SQLHSTMT h, SQLUSMALLINT, CATALOG_ARGS(catalog), CATALOG_ARGS(schema),
                                    CATALOG_ARGS(table), SQLUSMALLINT, SQLUSMALLINT) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    return catalogResult(s, emptyCatalog({"SCOPE#s", "COLUMN_NAME", "DATA_TYPE#s", "TYPE_NAME", "COLUMN_SIZE#i",
                                          "BUFFER_LENGTH#i", "DECIMAL_DIGITS#s", "PSEUDO_COLUMN#s"}));
  });
}

SQLRETURN SQL_API SQLTablePrivileges(SQLHSTMT h, CATALOG_ARGS(catalog), CATALOG_ARGS(schema), CATALOG_ARGS(table)) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    return catalogResult(s, emptyCatalog({"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "GRANTOR", "GRANTEE", "PRIVILEGE",
                                          "IS_GRANTABLE"}));
  });
}

SQLRETURN SQL_API SQLColumnPrivileges(SQLHSTMT h, CATALOG_ARGS(catalog), CATALOG_ARGS(schema), CATALOG_ARGS(table),
                                      CATALOG_ARGS(column)) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    return catalogResult(s, emptyCatalog({"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "GRANTOR", "GRANTEE",
                                          "PRIVILEGE", "IS_GRANTABLE"}));
  });
}

SQLRETURN SQL_API SQLProcedures(SQLHSTMT h, CATALOG_ARGS(catalog), CATALOG_ARGS(schema), CATALOG_ARGS(procedure)) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    return catalogResult(s, emptyCatalog({"PROCEDURE_CAT", "PROCEDURE_SCHEM", "PROCEDURE_NAME", "NUM_INPUT_PARAMS#i",
                                          "NUM_OUTPUT_PARAMS#i", "NUM_RESULT_SETS#i", "REMARKS", "PROCEDURE_TYPE#s"}));
  });
}

SQLRETURN SQL_API SQLProcedureColumns(SQLHSTMT h, CATALOG_ARGS(catalog), CATALOG_ARGS(schema),
                                      CATALOG_ARGS(procedure), CATALOG_ARGS(column)) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN {
    return catalogResult(
        s, emptyCatalog({"PROCEDURE_CAT", "PROCEDURE_SCHEM", "PROCEDURE_NAME", "COLUMN_NAME", "COLUMN_TYPE#s",
                         "DATA_TYPE#s", "TYPE_NAME", "COLUMN_SIZE#i", "BUFFER_LENGTH#i", "DECIMAL_DIGITS#s",
                         "NUM_PREC_RADIX#s", "NULLABLE#s", "REMARKS", "COLUMN_DEF", "SQL_DATA_TYPE#s",
                         "SQL_DATETIME_SUB#s", "CHAR_OCTET_LENGTH#i", "ORDINAL_POSITION#i", "IS_NULLABLE"}));
  });
}

SQLRETURN SQL_API SQLGetTypeInfo(SQLHSTMT h, SQLSMALLINT type) {
  return onStatement(h, [&](Stmt& s) -> SQLRETURN { return catalogResult(s, catalogTypes(type)); });
}

// ---- Diagnostics ------------------------------------------------------------------------

SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT number, SQLCHAR* state,
                                SQLINTEGER* native, SQLCHAR* message, SQLSMALLINT size, SQLSMALLINT* length) {
  // The diagnostic calls read the records directly and not through guarded, which would clear them
  // before they could be read.
  Diagnostics* d = diagnosticsOf(type, h);
  if (!d) return SQL_INVALID_HANDLE;
  if (number < 1) return SQL_ERROR;
  if (size_t(number) > d->records.size()) return SQL_NO_DATA;
  const DiagRecord& r = d->records[size_t(number) - 1];
  // Six bytes are the five characters of the SQLSTATE and its NUL, so each state put in a record
  // must be five characters long.
  if (state) std::memcpy(state, r.state.c_str(), 6);
  if (native) *native = r.native;
  // output adds a 01004 record when the message is cut short. It goes to this throwaway object,
  // because adding it to the handle's own list would change what is being read and could move the
  // record r refers to.
  Diagnostics scratch;
  return output(scratch, r.message, message, size, length);
}

SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE h, SQLSMALLINT number, SQLSMALLINT field,
                                  SQLPOINTER value, SQLSMALLINT size, SQLSMALLINT* length) {
  Diagnostics* d = diagnosticsOf(type, h);
  if (!d) return SQL_INVALID_HANDLE;
  Diagnostics scratch;
  auto integer = [&](SQLINTEGER v) {
    if (value) std::memcpy(value, &v, sizeof v);
    return SQL_SUCCESS;
  };
  // Header fields come first because they describe the whole call and ignore the record number,
  // which may be 0. The record fields are in the second switch, after the number has been checked.
  switch (field) {
    case SQL_DIAG_NUMBER: return integer(SQLINTEGER(d->records.size()));
    case SQL_DIAG_RETURNCODE: {
      // Copied at its own width: the application supplies a SQLRETURN here, which is narrower than
      // the SQLINTEGER that integer writes.
      SQLRETURN rc = d->returnCode;
      if (value) std::memcpy(value, &rc, sizeof rc);
      return SQL_SUCCESS;
    }
    case SQL_DIAG_CURSOR_ROW_COUNT: case SQL_DIAG_ROW_COUNT: {
      SQLLEN v = field == SQL_DIAG_ROW_COUNT ? d->rowCount : 0;
      if (value) std::memcpy(value, &v, sizeof v);
      return SQL_SUCCESS;
    }
    case SQL_DIAG_DYNAMIC_FUNCTION: return output(scratch, "", value, size, length);
    case SQL_DIAG_DYNAMIC_FUNCTION_CODE: return integer(SQL_DIAG_UNKNOWN_STATEMENT);
    default: break;
  }
  if (number < 1) return SQL_ERROR;
  if (size_t(number) > d->records.size()) return SQL_NO_DATA;
  const DiagRecord& r = d->records[size_t(number) - 1];
  switch (field) {
    case SQL_DIAG_SQLSTATE: return output(scratch, r.state, value, size, length);
    case SQL_DIAG_NATIVE: return integer(r.native);
    case SQL_DIAG_MESSAGE_TEXT: return output(scratch, r.message, value, size, length);
    case SQL_DIAG_CLASS_ORIGIN: case SQL_DIAG_SUBCLASS_ORIGIN:
      // rfind from position 0 tests for a prefix: states starting with IM are defined by ODBC
      // itself, the others are credited to the ISO standard.
      return output(scratch, r.state.rfind("IM", 0) == 0 ? "ODBC 3.0" : "ISO 9075", value, size, length);
    case SQL_DIAG_CONNECTION_NAME: case SQL_DIAG_SERVER_NAME: return output(scratch, "", value, size, length);
    case SQL_DIAG_ROW_NUMBER: {
      SQLLEN v = r.row;
      if (value) std::memcpy(value, &v, sizeof v);
      return SQL_SUCCESS;
    }
    case SQL_DIAG_COLUMN_NUMBER: return integer(SQL_NO_COLUMN_NUMBER);
    default: return SQL_ERROR;
  }
}

SQLRETURN SQL_API SQLError(SQLHENV env, SQLHDBC dbc, SQLHSTMT stmt, SQLCHAR* state, SQLINTEGER* native,
                           SQLCHAR* message, SQLSMALLINT size, SQLSMALLINT* length) {
  // The most specific handle given wins: the statement, then the connection, then the environment.
  Diagnostics* d = stmt ? diagnosticsOf(SQL_HANDLE_STMT, stmt) : dbc ? diagnosticsOf(SQL_HANDLE_DBC, dbc)
                                                                   : diagnosticsOf(SQL_HANDLE_ENV, env);
  if (!d) return SQL_INVALID_HANDLE;
  if (d->consumed >= d->records.size()) return SQL_NO_DATA;
  // ODBC 2 passes no record number, so consumed remembers the place: each call hands out the next
  // record, then SQL_NO_DATA follows until clear resets it. SQLGetDiagRec doesn't move this
  // counter.
  const DiagRecord& r = d->records[d->consumed++];
  if (state) std::memcpy(state, r.state.c_str(), 6);
  if (native) *native = r.native;
  Diagnostics scratch;
  return output(scratch, r.message, message, size, length);
}

// ---- Test hook ---------------------------------------------------------------------

// The value the latest connect of the process decoded for a keyword (in any
// case), copied into out with its terminating zero: its length, or -1 when
// the keyword was not given or out has no room for it.
int impalastandin_attribute(const char* keyword, char* out, int size) {
  if (keyword == nullptr || out == nullptr || size <= 0) return -1;
  std::string key = keyword;
  for (char& c : key) c = char(toupper(static_cast<unsigned char>(c)));
  std::lock_guard guard(g_decodedLock);
  auto it = g_decoded.find(key);
  if (it == g_decoded.end() || it->second.size() >= size_t(size)) return -1;
  std::memcpy(out, it->second.c_str(), it->second.size() + 1);
  return int(it->second.size());
}

}  // extern "C"
