// zavbench: one side of one benchmark case, in a process of its own, so that
// neither side inherits the other's heap, page cache warmth aside. The
// script (scripts/bench) runs the sides in turn, alternating which goes
// first, repeats them and prints median ratios with their ranges.
//
//   zavbench --driver impala|sqlite --case NAME --side SIDE --rows N [--block B] [--modules DIR]
//   zavbench --driver D --prepare --rows N      the table the read cases share
//   zavbench --driver D --case NAME --blocks    the automatic block sizes
//   zavbench --cases                            the cases, one a line
//
// A side prints one line: "seconds=S rows=N bytes=B peak=KIB mallocs=M pool=P",
// seconds being the statement's time (a read from its execute, an append
// from its first row to its close; connect and CREATE TABLE outside), bytes the
// bytes per row of the block (or of the data file for the file-writing
// sides), peak the process's peak resident memory, mallocs and pool the
// allocation calls between the first and the last row.
//
// The raw side binds, converts and commits as the engine does: columns
// bound by their described types into a row-wise block, dates and
// timestamps converted to and from the host's day and second counts, text
// blank-padded into fixed fields, the driver's autocommit, a parameter
// status array looked at after every execution.
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <fcntl.h>
#include <iconv.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/binding.h"
#include "frame/connrecord.h"
#include "frame/controlblock.h"
#include "frame/filerecord.h"
#include "host/runtime/dates.h"
#include "host/runtime/optionservice.h"
#include "host/runtime/standin.h"
#include "host/runtime/tablehost.h"

// ---- allocation count ------------------------------------------------------------
namespace {
// Both counters are constant-initialised, so they are valid even for malloc calls made before
// main. They are atomic because driver or listener threads may allocate while the main thread
// switches counting on or off.
std::atomic<bool> g_counting{false};
std::atomic<long> g_mallocs{0};
}  // namespace

#if BENCH_COUNT_MALLOC
// glibc's own allocator entry points. The definitions below take the place of malloc, calloc and
// realloc for the process and forward here. Because the memory still comes from glibc's heap, free
// needs no replacement. Without BENCH_COUNT_MALLOC the counter is never raised and both malloc
// columns print 0.
extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);
// Nothing in here may allocate, or the hook would call itself. Relaxed order is enough since the
// number is a plain tally that orders no other data.
extern "C" void* malloc(size_t n) {
  if (g_counting.load(std::memory_order_relaxed)) g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t count, size_t n) {
  if (g_counting.load(std::memory_order_relaxed)) g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_calloc(count, n);
}
// A realloc counts as one call whether the block grows in place or moves.
extern "C" void* realloc(void* p, size_t n) {
  if (g_counting.load(std::memory_order_relaxed)) g_mallocs.fetch_add(1, std::memory_order_relaxed);
  return __libc_realloc(p, n);
}
#endif

namespace {

using Clock = std::chrono::steady_clock;
using tablehost::Kind;

// The row loop: its time and what it allocated after its first row.
struct Loop {
  Clock::time_point began;
  double seconds = 0;
  size_t poolAt = 0, poolBlocks = 0;
  long mallocs = 0;
  bool counting = false;
  void start() { began = Clock::now(); }
  void firstRow() {
    if (counting) return;
    counting = true;
    poolAt = standin::allocations().size();
    g_mallocs = 0;
    g_counting = true;
  }
  void stop() {
    seconds = std::chrono::duration<double>(Clock::now() - began).count();
    g_counting = false;
    if (counting) {
      mallocs = g_mallocs;
      poolBlocks = standin::allocations().size() - poolAt;
    }
  }
};

// ---- cases ---------------------------------------------------------------------------

enum class Road { Read, Append, Bulk };
struct Case {
  const char* name;
  Road road;
  const char* options;   // READBUFF/INSERTBUFF, or "" for the engine's automatic size
  bool wideSession;      // a UTF-8 session: the engine's wide-character paths
  bool impalaOnly;
  const char* sides;     // the sides the script pairs: first over second
};
const Case kCases[] = {
    {"read-auto", Road::Read, "", false, false, "engine raw"},
    {"read-100", Road::Read, "READBUFF=100", false, false, "engine raw"},
    {"read-1000", Road::Read, "READBUFF=1000", false, false, "engine raw"},
    {"read-auto-wide", Road::Read, "", true, false, "engine raw"},
    // zavhost printing the table as CSV, the whole program, against the raw
    // read; its session is UTF-8 (the locale's), so the raw side reads wide.
    {"zavhost-read", Road::Read, "", true, false, "zavhost raw"},
    {"append-auto", Road::Append, "", false, false, "engine raw"},
    {"append-100", Road::Append, "INSERTBUFF=100", false, false, "engine raw"},
    {"append-1000", Road::Append, "INSERTBUFF=1000", false, false, "engine raw"},
    {"append-auto-wide", Road::Append, "", true, false, "engine raw"},
    // The bulk road against the array road (both the engine), and the data
    // file it writes against a plain buffered write of the same bytes.
    {"bulk-vs-array", Road::Bulk, "", false, true, "bulk array"},
    {"bulk-file-write", Road::Bulk, "", false, true, "bulkfile plainfile"},
};
const Case* findCase(const std::string& name) {
  for (const Case& c : kCases)
    if (name == c.name) return &c;
  return nullptr;
}

// The table: bigint, double, varchar(40), timestamp, date.
const char* const kColumns[] = {"id:num(18)", "x:num", "name:char(40)", "at:datetime", "day:date"};
constexpr size_t kColumnCount = 5;
constexpr double kBaseSeconds = 1.9e9;   // a datetime of 2020
constexpr double kBaseDay = 21900;       // a date of 2019
std::vector<tablehost::NewColumn> newColumns() {
  std::vector<tablehost::NewColumn> cols;
  for (const char* spec : kColumns) {
    tablehost::NewColumn c;
    std::string why;
    tablehost::parseColumn(spec, &c, &why);
    cols.push_back(c);
  }
  return cols;
}
// Row i's values as the host keeps them.
struct RowValues {
  double id, x, at, day;
  char name[40];
  size_t nameLength;
  void of(int64_t i) {
    id = static_cast<double>(i);
    x = static_cast<double>(i) * 0.5 + 0.25;
    at = kBaseSeconds + static_cast<double>(i) + 0.5;
    day = kBaseDay + static_cast<double>(i % 3000);
    std::memcpy(name, "row ", 4);
    nameLength = 4 + static_cast<size_t>(std::to_chars(name + 4, name + sizeof name, i).ptr - (name + 4));
  }
};

// ---- raw ODBC ------------------------------------------------------------------------

bool check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE h, const char* what) {
  if (SQL_SUCCEEDED(rc)) return true;
  SQLCHAR state[6] = {}, text[512] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT n = 0;
  SQLGetDiagRec(type, h, 1, state, &native, text, sizeof text, &n);
  std::fprintf(stderr, "zavbench: %s: %s %s\n", what, state, text);
  return false;
}

// A column of a raw block: its C type and place in the row.
struct RawColumn {
  SQLSMALLINT sqlType = 0, cType = 0;
  SQLULEN size = 0;       // described column size
  size_t bytes = 0;       // of the bound value
  size_t offset = 0;      // of the value; its indicator follows it
};

struct RawBlock {
  std::vector<RawColumn> columns;
  size_t width = 0;
  std::vector<uint8_t> rows;
  void layout(int block) {
    for (RawColumn& c : columns) {
      c.offset = width;
      width += ((c.bytes + 7) & ~size_t{7}) + sizeof(SQLLEN);
    }
    rows.assign(width * static_cast<size_t>(block), 0);
  }
  uint8_t* value(int row, size_t c) { return rows.data() + width * static_cast<size_t>(row) + columns[c].offset; }
  SQLLEN* indicator(int row, size_t c) {
    return reinterpret_cast<SQLLEN*>(value(row, c) + ((columns[c].bytes + 7) & ~size_t{7}));
  }
};

RawColumn rawColumnOf(SQLSMALLINT sqlType, SQLULEN size) {
  RawColumn c;
  c.sqlType = sqlType;
  c.size = size;
  switch (sqlType) {
    case SQL_TYPE_DATE: c.cType = SQL_C_TYPE_DATE, c.bytes = sizeof(SQL_DATE_STRUCT); break;
    case SQL_TYPE_TIMESTAMP: c.cType = SQL_C_TYPE_TIMESTAMP, c.bytes = sizeof(SQL_TIMESTAMP_STRUCT); break;
    case SQL_CHAR: case SQL_VARCHAR: case SQL_LONGVARCHAR:
      c.cType = SQL_C_CHAR, c.bytes = size + 1;
      break;
    default: c.cType = SQL_C_DOUBLE, c.bytes = sizeof(double);
  }
  return c;
}

// The host's day and second counts to and from ODBC's structures.
double daysOf(int64_t y, int64_t m, int64_t d) { return static_cast<double>(standin::daysFromCivil(y, m, d)); }
void dateOf(double day, SQL_DATE_STRUCT* out) {
  int64_t y, m, d;
  standin::civilFromDays(static_cast<int64_t>(std::floor(day)), &y, &m, &d);
  *out = {static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m), static_cast<SQLUSMALLINT>(d)};
}
void timestampOf(double seconds, SQL_TIMESTAMP_STRUCT* out) {
  const double days = std::floor(seconds / 86400.0);
  const double inDay = seconds - days * 86400.0;
  const double whole = std::floor(inDay);
  int64_t y, m, d;
  standin::civilFromDays(static_cast<int64_t>(days), &y, &m, &d);
  const auto s = static_cast<int64_t>(whole);
  *out = {static_cast<SQLSMALLINT>(y), static_cast<SQLUSMALLINT>(m), static_cast<SQLUSMALLINT>(d),
          static_cast<SQLUSMALLINT>(s / 3600), static_cast<SQLUSMALLINT>(s / 60 % 60),
          static_cast<SQLUSMALLINT>(s % 60), static_cast<SQLUINTEGER>(std::llround((inDay - whole) * 1e9))};
}

// Text between the session's UTF-8 and the UCS-2 a wide binding carries,
// through iconv as the host's transcoder does it.
struct Transcode {
  iconv_t cd;
  Transcode(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Transcode() { iconv_close(cd); }
  size_t operator()(const char* in, size_t length, char* out, size_t room) {
    char* from = const_cast<char*>(in);
    char* to = out;
    size_t left = room;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv(cd, &from, &length, &to, &left);
    return room - left;
  }
};

class Raw {
 public:
  // In a wide session character columns are bound as UCS-2, as the engine binds them.
  bool wide = false;
  explicit Raw(const std::string& connection) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    ok_ = check(SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)connection.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                 SQL_DRIVER_NOPROMPT),
                SQL_HANDLE_DBC, dbc_, "connect");
  }
  ~Raw() {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  bool ok() const { return ok_; }
  bool run(const std::string& sql, bool quiet = false) {
    SQLHSTMT s;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s);
    const SQLRETURN rc = SQLExecDirect(s, (SQLCHAR*)sql.c_str(), SQL_NTS);
    const bool done = quiet ? SQL_SUCCEEDED(rc) : check(rc, SQL_HANDLE_STMT, s, sql.c_str());
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return done;
  }

  // Appends n rows of the table's columns (as `SELECT * FROM like` describes
  // them) with parameter arrays of `block` rows.
  bool append(const std::string& table, const std::string& like, int block, int64_t n, Loop* loop, size_t* width) {
    RawBlock b;
    if (!describe(like, &b)) return false;
    widen(&b);
    b.layout(block);
    Transcode toUcs2("UTF-16LE", "UTF-8");
    *width = b.width;
    std::vector<SQLUSMALLINT> status(static_cast<size_t>(block)), operation(static_cast<size_t>(block), SQL_PARAM_PROCEED);
    SQLHSTMT s;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s);
    std::string sql = "INSERT INTO " + table + " VALUES (";
    for (size_t c = 0; c < b.columns.size(); ++c) sql += c > 0 ? ", ?" : "?";
    sql += ")";
    bool ok = check(SQLPrepare(s, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, s, "prepare");
    SQLULEN processed = 0;
    SQLSetStmtAttr(s, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(b.width), 0);
    SQLSetStmtAttr(s, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(block)), 0);
    SQLSetStmtAttr(s, SQL_ATTR_PARAM_OPERATION_PTR, operation.data(), 0);
    SQLSetStmtAttr(s, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
    SQLSetStmtAttr(s, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    for (size_t c = 0; ok && c < b.columns.size(); ++c) {
      const RawColumn& rc = b.columns[c];
      ok = check(SQLBindParameter(s, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT, rc.cType, rc.sqlType,
                                  rc.cType == SQL_C_CHAR || rc.cType == SQL_C_WCHAR ? rc.size
                                  : rc.cType == SQL_C_TYPE_TIMESTAMP                 ? 29
                                                                                     : 0,
                                  rc.cType == SQL_C_TYPE_TIMESTAMP ? 9 : 0, b.value(0, c), static_cast<SQLLEN>(rc.bytes),
                                  b.indicator(0, c)),
                 SQL_HANDLE_STMT, s, "bind parameter");
    }
    RowValues v;
    int filled = 0;
    loop->start();
    for (int64_t i = 0; ok && i < n; ++i) {
      v.of(i);
      const double host[kColumnCount] = {v.id, v.x, 0, v.at, v.day};
      for (size_t c = 0; c < b.columns.size(); ++c) {
        uint8_t* at = b.value(filled, c);
        SQLLEN* ind = b.indicator(filled, c);
        switch (b.columns[c].cType) {
          case SQL_C_CHAR: case SQL_C_WCHAR: {
            // The host's field is blank-padded; what goes to the server is trimmed.
            char field[sizeof v.name];
            std::memcpy(field, v.name, v.nameLength);
            std::memset(field + v.nameLength, ' ', sizeof field - v.nameLength);
            size_t len = sizeof field;
            while (len > 0 && field[len - 1] == ' ') --len;
            if (b.columns[c].cType == SQL_C_WCHAR)
              len = toUcs2(field, len, reinterpret_cast<char*>(at), b.columns[c].bytes);
            else
              std::memcpy(at, field, len);
            *ind = static_cast<SQLLEN>(len);
            break;
          }
          case SQL_C_TYPE_TIMESTAMP: timestampOf(host[c], reinterpret_cast<SQL_TIMESTAMP_STRUCT*>(at)), *ind = 0; break;
          case SQL_C_TYPE_DATE: dateOf(host[c], reinterpret_cast<SQL_DATE_STRUCT*>(at)), *ind = 0; break;
          default: std::memcpy(at, &host[c], sizeof(double)), *ind = 0;
        }
      }
      ++filled;
      if (filled == block || i + 1 == n) {
        if (filled < block)
          SQLSetStmtAttr(s, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(filled)), 0);
        const SQLRETURN rc = SQLExecute(s);
        ok = check(rc, SQL_HANDLE_STMT, s, "execute");
        if (ok && rc != SQL_SUCCESS)
          for (int r = 0; r < filled; ++r) ok = ok && status[static_cast<size_t>(r)] != SQL_PARAM_ERROR;
        filled = 0;
      }
      if (i == 0) loop->firstRow();
    }
    loop->stop();
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return ok;
  }

  // Reads every row into a host record a row at a time; the rows, or -1.
  int64_t read(const std::string& table, int block, Loop* loop, size_t* width) {
    RawBlock b;
    SQLHSTMT s;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s);
    const std::string sql = "SELECT * FROM " + table;
    loop->start();   // a read is its statement too: the driver's execute is in the time
    bool ok = check(SQLExecDirect(s, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, s, "select");
    ok = ok && describeResult(s, &b);
    widen(&b);
    b.layout(block);
    Transcode toSession("UTF-8", "UTF-16LE");
    *width = b.width;
    SQLULEN fetched = 0;
    SQLSetStmtAttr(s, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(b.width), 0);
    SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(block)), 0);
    SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    std::vector<size_t> fieldAt;
    size_t record = 0;
    for (size_t c = 0; ok && c < b.columns.size(); ++c) {
      const RawColumn& rc = b.columns[c];
      ok = check(SQLBindCol(s, static_cast<SQLUSMALLINT>(c + 1), rc.cType, b.value(0, c), static_cast<SQLLEN>(rc.bytes),
                            b.indicator(0, c)),
                 SQL_HANDLE_STMT, s, "bind column");
      fieldAt.push_back(record);
      // A UTF-8 field has room for four bytes a character.
      record += rc.cType == SQL_C_CHAR ? rc.size : rc.cType == SQL_C_WCHAR ? 4 * rc.size : sizeof(double);
    }
    std::vector<uint8_t> host(record);
    int64_t total = 0;
    double sum = 0;
    while (ok) {
      const SQLRETURN rc = SQLFetchScroll(s, SQL_FETCH_NEXT, 0);
      if (rc == SQL_NO_DATA) break;
      ok = check(rc, SQL_HANDLE_STMT, s, "fetch");
      for (int r = 0; ok && r < static_cast<int>(fetched); ++r) {
        // The row into the host's record, converted as the host keeps it.
        for (size_t c = 0; c < b.columns.size(); ++c) {
          const RawColumn& col = b.columns[c];
          const uint8_t* at = b.value(r, c);
          const SQLLEN ind = *b.indicator(r, c);
          uint8_t* field = host.data() + fieldAt[c];
          double number = standin::missingValue();
          switch (col.cType) {
            case SQL_C_CHAR: {
              const size_t n = ind == SQL_NULL_DATA ? 0 : std::min<size_t>(static_cast<size_t>(ind), col.size);
              std::memcpy(field, at, n);
              std::memset(field + n, ' ', col.size - n);
              continue;
            }
            case SQL_C_WCHAR: {
              const size_t units = ind == SQL_NULL_DATA ? 0 : std::min<size_t>(static_cast<size_t>(ind), 2 * col.size);
              const size_t n = toSession(reinterpret_cast<const char*>(at), units, reinterpret_cast<char*>(field), 4 * col.size);
              std::memset(field + n, ' ', 4 * col.size - n);
              continue;
            }
            case SQL_C_TYPE_TIMESTAMP: {
              if (ind == SQL_NULL_DATA) break;
              SQL_TIMESTAMP_STRUCT ts;
              std::memcpy(&ts, at, sizeof ts);
              number = daysOf(ts.year, ts.month, ts.day) * 86400.0 + ts.hour * 3600.0 + ts.minute * 60.0 + ts.second +
                       ts.fraction / 1e9;
              break;
            }
            case SQL_C_TYPE_DATE: {
              if (ind == SQL_NULL_DATA) break;
              SQL_DATE_STRUCT d;
              std::memcpy(&d, at, sizeof d);
              number = daysOf(d.year, d.month, d.day);
              break;
            }
            default:
              if (ind != SQL_NULL_DATA) std::memcpy(&number, at, sizeof number);
          }
          std::memcpy(field, &number, sizeof number);
        }
        double first;
        std::memcpy(&first, host.data(), sizeof first);
        sum += first;
      }
      if (ok && total == 0) loop->firstRow();
      total += static_cast<int64_t>(fetched);
    }
    loop->stop();
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    if (sum < 0) std::fprintf(stderr, "zavbench: negative ids\n");
    return ok ? total : -1;
  }

 public:
  // The column list of a table for CREATE TABLE, from its described columns.
  std::string ddlLike(const std::string& table) {
    RawBlock b;
    std::string ddl;
    return describe(table, &b, &ddl) ? ddl : std::string();
  }

 private:
  void widen(RawBlock* b) const {
    if (!wide) return;
    for (RawColumn& c : b->columns)
      if (c.cType == SQL_C_CHAR) c.cType = SQL_C_WCHAR, c.bytes = 2 * (c.size + 1);
  }
  bool describe(const std::string& table, RawBlock* b, std::string* ddl = nullptr) {
    SQLHSTMT s;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s);
    const std::string sql = "SELECT * FROM " + table + " LIMIT 0";
    const bool ok = check(SQLExecDirect(s, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, s, "describe") &&
                    describeResult(s, b, ddl);
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return ok;
  }
  static bool describeResult(SQLHSTMT s, RawBlock* b, std::string* ddl = nullptr) {
    SQLSMALLINT n = 0;
    if (!check(SQLNumResultCols(s, &n), SQL_HANDLE_STMT, s, "columns")) return false;
    for (SQLSMALLINT c = 1; c <= n; ++c) {
      SQLCHAR name[128];
      SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      if (!check(SQLDescribeCol(s, static_cast<SQLUSMALLINT>(c), name, sizeof name, &nameLength, &type, &size, &digits,
                                &nullable),
                 SQL_HANDLE_STMT, s, "describe column"))
        return false;
      b->columns.push_back(rawColumnOf(type, size));
      if (ddl != nullptr) {
        // The same column again: name and the driver's own type name.
        SQLCHAR typeName[128] = {};
        SQLSMALLINT typeLength = 0;
        SQLColAttribute(s, static_cast<SQLUSMALLINT>(c), SQL_DESC_TYPE_NAME, typeName, sizeof typeName, &typeLength,
                        nullptr);
        std::string word(reinterpret_cast<char*>(typeName));
        if (word.find('(') == std::string::npos && (type == SQL_CHAR || type == SQL_VARCHAR))
          word += "(" + std::to_string(size) + ")";
        *ddl += (c > 1 ? ", " : "(") + std::string(reinterpret_cast<char*>(name), static_cast<size_t>(nameLength)) +
                " " + word;
      }
    }
    if (ddl != nullptr) *ddl += ")";
    return true;
  }

  SQLHENV env_ = SQL_NULL_HENV;
  SQLHDBC dbc_ = SQL_NULL_HDBC;
  bool ok_ = false;
};

// ---- the engine, loaded as the host loads it --------------------------------------------

struct Library {
  MemoryPool* pool = nullptr;
  OptionSet options{};
  OptionEntry generic[40]{};
  ConnectionContext context{};
  char message[kDiagMessageCapacity + 16] = {};
};

using QelMainFn = const ImageInformationBlock*(HostRoutineTable*, uint64_t);
using ConnectFn = StatusCode(ConnectionContext*);
using DefaultsFn = StatusCode(OptionSet*);

EngineControlBlock* createEngine(const std::string& modules, bool wideSession) {
  standin::reset();
  standin::setModuleDir(modules);
  if (wideSession) standin::setSession(true, standin::kUtf8, true);
  void* engine = dlopen((modules + "/libtarnwick.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (engine == nullptr) return nullptr;
  auto* qelMain = reinterpret_cast<QelMainFn*>(dlsym(engine, "qel_main"));
  const ImageInformationBlock* image = qelMain != nullptr ? qelMain(standin::table(), 0) : nullptr;
  if (image == nullptr || image->modules[0] == nullptr) return nullptr;
  int32_t status = 0;
  CreationRecord record{nullptr, nullptr, nullptr, &status};
  return image->modules[0]->create(nullptr, &record) == 0 ? record.ecb : nullptr;
}

bool assign(EngineControlBlock* ecb, Library* lib, const std::string& options) {
  // The records point at one another: context to options and message, options to the generic
  // table. The Library must therefore stay at one address from here until clear().
  lib->pool = standin::createPool();
  lib->options.pool = lib->pool;
  lib->options.genericTable = lib->generic;
  lib->context.pool = lib->pool;
  lib->context.ecb = ecb;
  lib->context.libnameOptions = &lib->options;
  lib->context.diag.message = lib->message;
  OptionParseStatus status{};
  // Option parsing, defaults and connect run in this order, each only when the one before returned
  // 0, since connect works from the options the first two fill in.
  StatusCode rc = standinParseOptionText(reinterpret_cast<OptionParseRoutine*>(ecb->iplbpar), &lib->options, ecb,
                                         options, &status);
  if (rc == 0) rc = reinterpret_cast<DefaultsFn*>(ecb->iplbdflt)(&lib->options);
  if (rc == 0) rc = reinterpret_cast<ConnectFn*>(ecb->ipconnect)(&lib->context);
  if (rc != 0) {
    // The length is clamped to 0 because printf treats a negative precision as none and would
    // print up to the first NUL.
    std::fprintf(stderr, "zavbench: assign %s: 0x%08X %.*s\n", options.c_str(), static_cast<uint32_t>(rc),
                 std::max(lib->context.diag.messageLength, 0), lib->message);
    return false;
  }
  // Counted only after a successful connect; clear() takes it back, so the two calls must be
  // paired.
  ++ecb->openConnections;
  return true;
}

void clear(EngineControlBlock* ecb, Library* lib) {
  // Disconnect comes before the pool is destroyed, as the context and its options still refer to
  // that pool.
  reinterpret_cast<ConnectFn*>(ecb->ipdisconnect)(&lib->context);
  --ecb->openConnections;
  using DestroyFn = int32_t(MemoryPool*);
  reinterpret_cast<DestroyFn*>(standin::slot(39, 35))(lib->pool);
}

bool failed(const char* what, const tablehost::Statement& st, StatusCode rc) {
  std::fprintf(stderr, "zavbench: %s: %s\n", what, st.failure(rc).text().c_str());
  return false;
}

// Appends n rows through the engine; *block is the parameter array's rows,
// *width its bytes a row.
bool engineAppend(ConnectionContext& lib, const std::string& table, const std::string& options, int64_t n, Loop* loop,
                  int32_t* block, int32_t* width) {
  tablehost::Writer w(lib);
  if (StatusCode rc = w.create(table, newColumns(), options); tablehost::failed(rc)) return failed("create", w, rc);
  RowValues v;
  loop->start();
  for (int64_t i = 0; i < n; ++i) {
    v.of(i);
    w.setNumber(0, v.id);
    w.setNumber(1, v.x);
    w.setText(2, std::string_view(v.name, v.nameLength));
    w.setNumber(3, v.at);
    w.setNumber(4, v.day);
    if (StatusCode rc = w.insert(); tablehost::failed(rc)) {
      loop->stop();
      return failed("insert", w, rc);
    }
    if (i == 0) loop->firstRow();   // the first row sets the insert up
  }
  loop->stop();
  const StatementRecord* insert = w.context().file->slots[kInsertSlot];
  if (insert != nullptr && insert->bindings != nullptr) {
    *width = insert->bindings->rowWidth;
    *block = insert->bindings->rowsPerExecute;
  }
  if (StatusCode rc = w.finish(); tablehost::failed(rc)) return failed("close", w, rc);
  return true;
}

// Reads the table through the engine; the number of rows, or -1.
int64_t engineRead(ConnectionContext& lib, const std::string& table, const std::string& options, Loop* loop,
                   int32_t* block, int32_t* width) {
  tablehost::Reader r(lib);
  loop->start();   // from the prepare, as the raw side's time runs from its execute
  if (StatusCode rc = r.table(table, {options}); rc != 0) return failed("read", r, rc) ? 0 : -1;
  *width = r.context().file->slots[kInputSlot]->rowWidth;
  *block = r.context().file->rowsPerBlock;
  int64_t rows = 0;
  for (;;) {
    const StatusCode rc = r.next();
    if (rc == tablehost::kEndOfData) break;
    if (tablehost::failed(rc)) {
      loop->stop();
      return failed("fetch", r, rc) ? 0 : -1;
    }
    if (rows++ == 0) loop->firstRow();
  }
  loop->stop();
  r.finish();
  return rows;
}

// What the bulk writer puts into its data file for a row, by a plain loop:
// the same fields, separators and texts, formatted by hand.
size_t plainLine(const RowValues& v, char* out) {
  char* p = out;
  p = std::to_chars(p, p + 32, static_cast<int64_t>(v.id)).ptr, *p++ = '\x01';
  p = std::to_chars(p, p + 32, v.x).ptr, *p++ = '\x01';
  std::memcpy(p, v.name, v.nameLength), p += v.nameLength, *p++ = '\x01';
  auto digits = [&](int64_t value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10) p[i] = static_cast<char>('0' + value % 10);
    p += width;
  };
  SQL_TIMESTAMP_STRUCT ts;
  timestampOf(v.at, &ts);
  digits(ts.year, 4), *p++ = '-', digits(ts.month, 2), *p++ = '-', digits(ts.day, 2), *p++ = ' ';
  digits(ts.hour, 2), *p++ = ':', digits(ts.minute, 2), *p++ = ':', digits(ts.second, 2), *p++ = '.';
  digits(ts.fraction, 9), *p++ = '\x01';
  SQL_DATE_STRUCT d;
  dateOf(v.day, &d);
  digits(d.year, 4), *p++ = '-', digits(d.month, 2), *p++ = '-', digits(d.day, 2), *p++ = '\x01';
  *p++ = '\n';
  return static_cast<size_t>(p - out);
}

// The data file by the plain loop: a line at a time into a buffered file.
bool plainFile(const std::string& path, int64_t n, Loop* loop, size_t* bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  RowValues v;
  char line[256];
  size_t total = 0;
  loop->start();
  for (int64_t i = 0; i < n; ++i) {
    v.of(i);
    const size_t len = plainLine(v, line);
    if (std::fwrite(line, 1, len, f) != len) break;
    total += len;
    if (i == 0) loop->firstRow();
  }
  const bool ok = std::fclose(f) == 0;
  loop->stop();
  std::remove(path.c_str());
  *bytes = n > 0 ? total / static_cast<size_t>(n) : 0;
  return ok;
}

// zavhost reading the table to /dev/null: its time and peak memory, from
// the moment it starts to its exit.
bool zavhostRead(const std::string& modules, const std::string& libname, Loop* loop, long* peak) {
  const std::string script = "bench-read.zav";
  if (FILE* f = std::fopen(script.c_str(), "w")) {
    std::fprintf(f, "load\ncreate\nassign b %s\nread b bench_source\n", libname.c_str());
    std::fclose(f);
  } else {
    return false;
  }
  const std::string program = modules + "/../bin/zavhost";
  loop->start();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    execl(program.c_str(), program.c_str(), "--modules", modules.c_str(), script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  const bool ok = child > 0 && wait4(child, &status, 0, &usage) == child && WIFEXITED(status) &&
                  WEXITSTATUS(status) == 0;
  loop->stop();
  *peak = usage.ru_maxrss;
  std::remove(script.c_str());
  return ok;
}

struct Driver {
  const char* name;
  const char* libname;   // the engine's libname options
  // Must lead to the same database as `libname`: the raw side reads the tables the engine creates
  // and drops them afterwards.
  const char* raw;       // the raw side's connection string
};
const Driver kDrivers[] = {
    {"impala", "SERVER=localhost", "DRIVER={Cloudera ODBC Driver for Impala};HOST=localhost;PORT=21050;"},
    {"sqlite", "DATASRC=bench", "DSN=bench;"},
};
constexpr const char* kSourceTable = "bench_source";
constexpr const char* kShapeTable = "bench_shape";

long peakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int usage() {
  std::fprintf(stderr,
               "usage: zavbench --driver impala|sqlite (--prepare | --case NAME (--side SIDE | --blocks)) --rows N "
               "[--block B] [--modules DIR]\n       zavbench --cases\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string modules = TARNWICK_MODULE_DIR, driverName, caseName, side;
  int64_t rows = 1000;
  int block = 0;
  bool prepare = false, blocks = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool more = i + 1 < argc;
    if (arg == "--modules" && more) modules = argv[++i];
    else if (arg == "--driver" && more) driverName = argv[++i];
    else if (arg == "--case" && more) caseName = argv[++i];
    else if (arg == "--side" && more) side = argv[++i];
    else if (arg == "--rows" && more) rows = std::stoll(argv[++i]);
    else if (arg == "--block" && more) block = std::stoi(argv[++i]);
    else if (arg == "--prepare") prepare = true;
    else if (arg == "--blocks") blocks = true;
    else if (arg == "--cases") {
      for (const Case& c : kCases) std::printf("%s %s %s\n", c.name, c.impalaOnly ? "impala" : "impala,sqlite", c.sides);
      return 0;
    } else return usage();
  }
  const Driver* driver = nullptr;
  for (const Driver& d : kDrivers)
    if (driverName == d.name) driver = &d;
  const Case* bench = findCase(caseName);
  if (driver == nullptr || (!prepare && bench == nullptr)) return usage();

  if (prepare) {
    // The shape: a table of the columns as the engine creates it; the table
    // every read case reads: written once, by the raw loop, in that shape.
    EngineControlBlock* ecb = createEngine(modules, false);
    Library lib;
    if (ecb == nullptr || !assign(ecb, &lib, driver->libname)) return 1;
    Raw raw(driver->raw);
    if (!raw.ok()) return 1;
    raw.run(std::string("DROP TABLE ") + kSourceTable, true);
    raw.run(std::string("DROP TABLE ") + kShapeTable, true);
    Loop none;
    int32_t unused = 0;
    if (!engineAppend(lib.context, kShapeTable, "", 0, &none, &unused, &unused)) return 1;
    clear(ecb, &lib);
    ecb->ipdestroy(ecb);
    const std::string ddl = raw.ddlLike(kShapeTable);
    size_t width = 0;
    if (ddl.empty() || !raw.run(std::string("CREATE TABLE ") + kSourceTable + " " + ddl) ||
        !raw.append(kSourceTable, kShapeTable, 1000, rows, &none, &width))
      return 1;
    std::printf("%s %s\n", kSourceTable, ddl.c_str());
    return 0;
  }

  // Each side appends to a table of its own.
  const std::string target = std::string("bench_") + side;
  Loop loop;
  int32_t engineBlock = 0, engineWidth = 0;
  size_t rawWidth = 0;
  int64_t done = rows;
  bool ok = true;
  long childPeak = 0;
  if (side == "raw" || side == "plainfile" || side == "zavhost") {
    if (side == "zavhost") {
      ok = zavhostRead(modules, driver->libname, &loop, &childPeak);
    } else if (side == "plainfile") {
      ok = plainFile("bench-plain.dat", rows, &loop, &rawWidth);
    } else {
      Raw raw(driver->raw);
      if (!raw.ok()) return 1;
      if (block <= 0) return usage();
      raw.wide = bench->wideSession;
      if (bench->road == Road::Read) {
        done = raw.read(kSourceTable, block, &loop, &rawWidth);
      } else {
        raw.run("DROP TABLE " + target, true);
        const std::string ddl = raw.ddlLike(kShapeTable);
        ok = !ddl.empty() && raw.run("CREATE TABLE " + target + " " + ddl) &&
             raw.append(target, kShapeTable, block, rows, &loop, &rawWidth);
        raw.run("DROP TABLE " + target, true);
      }
    }
  } else {
    EngineControlBlock* ecb = createEngine(modules, bench->wideSession);
    if (ecb == nullptr) {
      std::fprintf(stderr, "zavbench: cannot load and create the engine from %s\n", modules.c_str());
      return 1;
    }
    Library lib;
    if (!assign(ecb, &lib, driver->libname)) return 1;
    {
      Raw raw(driver->raw);
      raw.run("DROP TABLE " + target, true);
    }
    const bool bulk = side == "bulk" || side == "bulkfile";
    const std::string options = std::string(bench->options) + (bulk ? " BULKLOAD=YES" : "");
    if (blocks) {
      // The automatic sizes, read from the engine's records after one row.
      Loop none;
      int32_t readBlock = 0, appendBlock = 0;
      ok = engineRead(lib.context, kSourceTable, options, &none, &readBlock, &engineWidth) >= 0 &&
           engineAppend(lib.context, target, options, 1, &none, &appendBlock, &engineWidth);
      std::printf("%d\n", bench->road == Road::Read ? readBlock : appendBlock);
    } else if (bench->road == Road::Read) {
      done = engineRead(lib.context, kSourceTable, options, &loop, &engineBlock, &engineWidth);
    } else if (side == "bulkfile") {
      // The rows into the data file; the load at close is outside the loop.
      ok = engineAppend(lib.context, target, options, rows, &loop, &engineBlock, &engineWidth);
    } else {
      // The whole road, close (and for the bulk road the load) included.
      Loop rowsOnly;
      const auto began = Clock::now();
      ok = engineAppend(lib.context, target, options, rows, &rowsOnly, &engineBlock, &engineWidth);
      loop = rowsOnly;
      loop.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    }
    {
      Raw raw(driver->raw);
      raw.run("DROP TABLE " + target, true);
    }
    clear(ecb, &lib);
    ecb->ipdestroy(ecb);
    if (blocks) return ok ? 0 : 1;
  }
  if (!ok || done != rows) {
    std::fprintf(stderr, "zavbench: %s %s %s: %lld of %lld rows\n", driver->name, bench->name, side.c_str(),
                 static_cast<long long>(ok ? done : 0), static_cast<long long>(rows));
    return 1;
  }
  const long bytes = side == "raw" || side == "plainfile" ? static_cast<long>(rawWidth) : engineWidth;
  std::printf("seconds=%.6f rows=%lld bytes=%ld peak=%ld mallocs=%ld pool=%zu\n", loop.seconds,
              static_cast<long long>(rows), bytes, childPeak > 0 ? childPeak : peakKiB(), loop.mallocs, loop.poolBlocks);
  return 0;
}
