// zavbench: rows per second and bytes per row of the engine's block fetch
// into host records and of its parameter-array inserts, each against a plain
// loop of raw ODBC calls (SQLFetchScroll with the same row array size,
// SQLExecute with the same parameter array size) on the same driver and data
// in one run, printed as ratios. Also the allocations made inside each row
// loop (host pool blocks, and malloc calls of the whole process, drivers
// included) and the peak memory of the process.
//
//   zavbench [--modules DIR] [--rows N]
//
// The drivers are the Impala stand-in, under the driver name the engine asks
// for, and SQLite through the data source `bench`; scripts/bench registers both.
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "frame/connrecord.h"
#include "frame/controlblock.h"
#include "frame/filerecord.h"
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
double seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// What happened between the first and the last row of a loop.
struct LoopCount {
  size_t poolBlocks = 0;
  long mallocs = 0;
  size_t poolAt = 0;
  // Counting is switched on last, so that taking the pool mark and clearing the tally do not add
  // to the number.
  void start() {
    poolAt = standin::allocations().size();
    g_mallocs = 0;
    g_counting = true;
  }
  // Counting is switched off first, so that the look at the host's allocation list stays out of
  // it. poolBlocks is the growth of that list since start().
  void stop() {
    g_counting = false;
    mallocs = g_mallocs;
    poolBlocks = standin::allocations().size() - poolAt;
  }
};

// ---- the data ----------------------------------------------------------------------

struct Shape {
  const char* name;
  std::vector<const char*> columns;   // the engine's name:type
  // Has to agree with `columns` in order and types, because the raw insert binds parameters by
  // position from the parsed columns. The first column must stay a number: fill() writes the row
  // number there as a double and sqlType() declares it BIGINT.
  const char* ddl;                    // the same table for the raw side
};
const Shape kShapes[] = {
    {"narrow", {"id:num(18)", "x:num", "name:char(16)"}, "(id BIGINT, x DOUBLE, name VARCHAR(16))"},
    {"wide",
     {"id:num(18)", "a:num", "b:num", "c:num", "d:num", "t1:char(120)", "t2:char(120)", "at:datetime"},
     "(id BIGINT, a DOUBLE, b DOUBLE, c DOUBLE, d DOUBLE, t1 VARCHAR(120), t2 VARCHAR(120), at TIMESTAMP)"},
};
constexpr int kBlocks[] = {10, 100, 1000};

// Row i's value of column c: numbers from i, texts of a third of the width.
double numberOf(int64_t i, size_t c) { return static_cast<double>(i) * 0.5 + static_cast<double>(c); }
// Returns the text's length without the NUL, which callers use as the length of the value. Row
// 19999 of column 2 gives "row 19999 col 2", 15 characters; row 999999 gives 16, the full width of
// the narrow shape's name column.
int textOf(int64_t i, size_t c, char* out, size_t room) {
  return std::snprintf(out, room, "row %lld col %zu", static_cast<long long>(i), c);
}
// 1.9e9 seconds are about 21,991 days or 60.2 years, so a datetime of 2020 counts from the start
// of 1960 and not from the Unix epoch.
constexpr double kBaseSeconds = 1.9e9;   // a datetime of 2020

// ---- raw ODBC ------------------------------------------------------------------------

struct RawColumn {
  tablehost::Kind kind;
  int32_t length;        // character bytes
  size_t offset = 0;     // of the value in the row; its indicator follows
  size_t size = 0;
};

// A row-wise buffer for the shape's columns, as an application lays it out.
struct RawRows {
  std::vector<RawColumn> columns;
  size_t width = 0;
  std::vector<uint8_t> block;
  // Places each value at a multiple of 8 and its indicator in the 8-byte slot after the rounded
  // value, so both stay aligned in every row. With an 8-byte SQLLEN the narrow shape gives id at
  // 0, x at 16 and name at 32; name takes 17 bytes rounded to 24 plus 8, for a width of 64.
  RawRows(const std::vector<tablehost::NewColumn>& cols, int rows) {
    for (const auto& c : cols) {
      RawColumn r{c.kind, c.length};
      // The extra byte holds the NUL that snprintf writes on insert and the driver writes on
      // fetch.
      r.size = c.kind == tablehost::Kind::Character ? static_cast<size_t>(c.length) + 1
               : c.kind == tablehost::Kind::DateTime ? sizeof(SQL_TIMESTAMP_STRUCT)
                                                      : sizeof(double);
      r.offset = width;
      width += ((r.size + 7) & ~size_t{7}) + sizeof(SQLLEN);
      columns.push_back(r);
    }
    // Sized once and not resized later: the driver keeps raw addresses into this block from
    // binding until the statement is freed.
    block.assign(width * static_cast<size_t>(rows), 0);
  }
  // The address for row 0 is what gets bound; the driver reaches row k by adding k times `width`,
  // the same sum as here.
  uint8_t* value(int row, size_t c) { return block.data() + width * static_cast<size_t>(row) + columns[c].offset; }
  SQLLEN* indicator(int row, size_t c) {
    return reinterpret_cast<SQLLEN*>(value(row, c) + ((columns[c].size + 7) & ~size_t{7}));
  }
  // Writes one row's values and indicators. For text the indicator is the length in bytes; 0 for
  // the fixed-size types means not null, as their length comes from the C type.
  void fill(int row, int64_t i) {
    for (size_t c = 0; c < columns.size(); ++c) {
      uint8_t* v = value(row, c);
      // The id goes over as a double although its SQL type is BIGINT, because cType() binds
      // numbers as SQL_C_DOUBLE. Row numbers are exact in a double up to 2^53.
      if (c == 0) {
        const double id = static_cast<double>(i);
        std::memcpy(v, &id, sizeof id);
        *indicator(row, c) = 0;
      } else if (columns[c].kind == tablehost::Kind::Character) {
        *indicator(row, c) = textOf(i, c, reinterpret_cast<char*>(v), columns[c].size);
      } else if (columns[c].kind == tablehost::Kind::DateTime) {
        // The date is fixed and the row number becomes the time of day: row 3725 gives 01:02:05.
        // The times repeat after 86,400 rows.
        SQL_TIMESTAMP_STRUCT t{2020, 3, 4, static_cast<SQLUSMALLINT>(i / 3600 % 24),
                               static_cast<SQLUSMALLINT>(i / 60 % 60), static_cast<SQLUSMALLINT>(i % 60), 0};
        std::memcpy(v, &t, sizeof t);
        *indicator(row, c) = 0;
      } else {
        const double x = numberOf(i, c);
        std::memcpy(v, &x, sizeof x);
        *indicator(row, c) = 0;
      }
    }
  }
};

// Must match the value sizes chosen in RawRows: any kind other than Character and DateTime is a
// double there too.
SQLSMALLINT cType(tablehost::Kind k) {
  return k == tablehost::Kind::Character ? SQL_C_CHAR : k == tablehost::Kind::DateTime ? SQL_C_TYPE_TIMESTAMP : SQL_C_DOUBLE;
}
// The position is tested after the two other kinds, so only a numeric first column becomes BIGINT,
// as in the shapes' DDL.
SQLSMALLINT sqlType(tablehost::Kind k, size_t c) {
  return k == tablehost::Kind::Character ? SQL_VARCHAR
         : k == tablehost::Kind::DateTime ? SQL_TYPE_TIMESTAMP
         : c == 0                          ? SQL_BIGINT
                                           : SQL_DOUBLE;
}

class Raw {
 public:
  explicit Raw(const std::string& connection) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    // The ODBC version has to be set before a connection handle can be allocated from the
    // environment.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    // With SQL_DRIVER_NOPROMPT an incomplete connection string fails instead of opening a dialog.
    // The result is kept for ok(), which main checks before any other use.
    ok_ = SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)connection.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                         SQL_DRIVER_NOPROMPT));
  }
  // The order is fixed by ODBC: a connection must be closed before its handle is freed, and the
  // environment can go only after its connections.
  ~Raw() {
    SQLDisconnect(dbc_);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    SQLFreeHandle(SQL_HANDLE_ENV, env_);
  }
  bool ok() const { return ok_; }
  bool run(const std::string& sql) {
    SQLHSTMT s;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s);
    const bool done = SQL_SUCCEEDED(SQLExecDirect(s, (SQLCHAR*)sql.c_str(), SQL_NTS));
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return done;
  }

  // Inserts n rows with parameter arrays of `block` rows; false on a failure.
  bool insert(const std::string& table, const std::vector<tablehost::NewColumn>& cols, int block, int64_t n,
              LoopCount* count) {
    RawRows rows(cols, block);
    SQLHSTMT s;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s);
    std::string sql = "INSERT INTO " + table + " VALUES (";
    // Three columns give "VALUES (?, ?, ?)".
    for (size_t c = 0; c < cols.size(); ++c) sql += c > 0 ? ", ?" : "?";
    sql += ")";
    bool ok = SQL_SUCCEEDED(SQLPrepare(s, (SQLCHAR*)sql.c_str(), SQL_NTS));
    SQLULEN processed = 0;
    // A bind type other than 0 selects row-wise binding with this stride, so one bind call per
    // column on row 0 serves the whole array.
    SQLSetStmtAttr(s, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(rows.width), 0);
    SQLSetStmtAttr(s, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(block)), 0);
    // The driver writes to `processed` during SQLExecute, so the variable has to outlive the
    // statement's use.
    SQLSetStmtAttr(s, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
    for (size_t c = 0; ok && c < cols.size(); ++c) {
      const RawColumn& rc = rows.columns[c];
      ok = SQL_SUCCEEDED(SQLBindParameter(s, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT, cType(rc.kind),
                                          sqlType(rc.kind, c), rc.kind == tablehost::Kind::Character ? rc.length : 0,
                                          0, rows.value(0, c), static_cast<SQLLEN>(rc.size), rows.indicator(0, c)));
    }
    int filled = 0;
    for (int64_t i = 0; ok && i < n; ++i) {
      rows.fill(filled++, i);
      // Counting starts once the second row is in the buffer. With the block sizes used here no
      // SQLExecute has run yet, so the first one falls inside the count.
      if (i == 1) count->start();
      // Sends a full buffer, or what is left at the last row. With 25 rows and a block of 10 it
      // executes with 10, 10 and 5 rows; for the last one the parameter set size is lowered to 5,
      // or stale rows from the batch before would be sent again.
      if (filled == block || i + 1 == n) {
        if (filled < block)
          SQLSetStmtAttr(s, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(filled)), 0);
        ok = SQL_SUCCEEDED(SQLExecute(s));
        filled = 0;
      }
    }
    count->stop();
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return ok;
  }

  // Reads every row with row arrays of `block` rows; the number of rows, or -1.
  int64_t read(const std::string& table, const std::vector<tablehost::NewColumn>& cols, int block, LoopCount* count,
               size_t* width) {
    RawRows rows(cols, block);
    *width = rows.width;
    SQLHSTMT s;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &s);
    SQLULEN fetched = 0;
    SQLSetStmtAttr(s, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(rows.width), 0);
    SQLSetStmtAttr(s, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(block)), 0);
    SQLSetStmtAttr(s, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    const std::string sql = "SELECT * FROM " + table;
    bool ok = SQL_SUCCEEDED(SQLExecDirect(s, (SQLCHAR*)sql.c_str(), SQL_NTS));
    // Binding after the execute is allowed as long as it comes before the first fetch.
    for (size_t c = 0; ok && c < cols.size(); ++c)
      ok = SQL_SUCCEEDED(SQLBindCol(s, static_cast<SQLUSMALLINT>(c + 1), cType(rows.columns[c].kind), rows.value(0, c),
                                    static_cast<SQLLEN>(rows.columns[c].size), rows.indicator(0, c)));
    int64_t total = 0;
    while (ok) {
      const SQLRETURN rc = SQLFetchScroll(s, SQL_FETCH_NEXT, 0);
      if (rc == SQL_NO_DATA) break;
      ok = SQL_SUCCEEDED(rc);
      // Starts after the first block has arrived, so the set-up done by the first fetch is left
      // out of the count.
      if (ok && total == 0) count->start();
      // `fetched` is set by the driver on each call and is smaller than `block` for a last partial
      // block, so the sum is the true row count.
      total += static_cast<int64_t>(fetched);
    }
    count->stop();
    SQLFreeHandle(SQL_HANDLE_STMT, s);
    return ok ? total : -1;
  }

 private:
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

EngineControlBlock* createEngine(const std::string& modules) {
  standin::reset();
  standin::setModuleDir(modules);
  // The handle is not kept or closed: the control block returned here holds routines inside this
  // library, which main calls until the end.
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

// Writes n rows through the engine with INSERTBUFF=block; -1 on a failure.
double engineInsert(ConnectionContext& lib, const std::string& table, const std::vector<tablehost::NewColumn>& cols,
                    int block, int64_t n, LoopCount* count, int32_t* width) {
  tablehost::Writer w(lib);
  if (StatusCode rc = w.create(table, cols, "INSERTBUFF=" + std::to_string(block)); tablehost::failed(rc)) {
    std::fprintf(stderr, "zavbench: create %s: %s\n", table.c_str(), w.failure(rc).text().c_str());
    return -1;
  }
  char text[256];
  // The table already exists when the clock starts, just as main creates the raw table before
  // timing the raw insert.
  const auto start = Clock::now();
  for (int64_t i = 0; i < n; ++i) {
    w.setNumber(0, static_cast<double>(i));
    for (size_t c = 1; c < cols.size(); ++c) {
      if (cols[c].kind == tablehost::Kind::Character) {
        const int len = textOf(i, c, text, sizeof text);
        w.setText(c, std::string_view(text, static_cast<size_t>(len)));
      } else if (cols[c].kind == tablehost::Kind::DateTime) {
        w.setNumber(c, kBaseSeconds + static_cast<double>(i));
      } else {
        w.setNumber(c, numberOf(i, c));
      }
    }
    if (StatusCode rc = w.insert(); tablehost::failed(rc)) {
      // Counting is stopped before the message is built, so a failed case does not leave the
      // process-wide switch on.
      count->stop();
      std::fprintf(stderr, "zavbench: insert %s: %s\n", table.c_str(), w.failure(rc).text().c_str());
      return -1;
    }
    if (i == 0) count->start();   // the first row sets the insert up
  }
  count->stop();
  // The row width is read before finish() closes the table. It is reported as 0 when there is no
  // insert statement or it has no bindings.
  const StatementRecord* insert = w.context().file->slots[kInsertSlot];
  *width = insert != nullptr && insert->bindings != nullptr ? insert->bindings->rowWidth : 0;
  if (StatusCode rc = w.finish(); tablehost::failed(rc)) {
    std::fprintf(stderr, "zavbench: close %s: %s\n", table.c_str(), w.failure(rc).text().c_str());
    return -1;
  }
  // Taken after finish(), so work done at the close is part of the insert time.
  return seconds(start);
}

// Reads the table through the engine with READBUFF=block; the number of rows, or -1.
int64_t engineRead(ConnectionContext& lib, const std::string& table, int block, LoopCount* count, int32_t* width) {
  tablehost::Reader r(lib);
  if (StatusCode rc = r.table(table, {"READBUFF=" + std::to_string(block)}); rc != 0) {
    std::fprintf(stderr, "zavbench: read %s: %s\n", table.c_str(), r.failure(rc).text().c_str());
    return -1;
  }
  *width = r.context().file->slots[kInputSlot]->rowWidth;
  int64_t rows = 0;
  for (;;) {
    const StatusCode rc = r.next();
    // End of data is the normal way out and is tested before the failure check.
    if (rc == tablehost::kEndOfData) break;
    if (tablehost::failed(rc)) {
      count->stop();
      std::fprintf(stderr, "zavbench: fetch %s: %s\n", table.c_str(), r.failure(rc).text().c_str());
      return -1;
    }
    // Starts after the first row is delivered, like the raw loop, which starts after its first
    // block.
    if (rows++ == 0) count->start();
  }
  count->stop();
  r.finish();
  return rows;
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

void line(const char* driver, const char* op, const char* shape, int block, double engineRate, double rawRate,
          int32_t engineBytes, size_t rawBytes, const LoopCount& e, const LoopCount& r) {
  // The column widths repeat those of the heading printed in main, so change both together. Ratios
  // below 1 mean the engine is slower: 80,000 against 100,000 rows per second prints 0.80. Pool
  // blocks are shown for the engine's loop only.
  std::printf("%-7s %-7s %-7s %6d %12.0f %12.0f %7.2f %9d %8zu %7zu %9ld %9ld\n", driver, op, shape, block, engineRate,
              rawRate, rawRate > 0 ? engineRate / rawRate : 0.0, engineBytes, rawBytes, e.poolBlocks, e.mallocs,
              r.mallocs);
}

}  // namespace

int main(int argc, char** argv) {
  std::string modules = TARNWICK_MODULE_DIR;
  int64_t rows = 20000;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option given last without its value falls through to the usage message and exit code 2.
    if (arg == "--modules" && i + 1 < argc) modules = argv[++i];
    else if (arg == "--rows" && i + 1 < argc) rows = std::stoll(argv[++i]);
    else {
      std::fprintf(stderr, "usage: zavbench [--modules DIR] [--rows N]\n");
      return 2;
    }
  }
  EngineControlBlock* ecb = createEngine(modules);
  if (ecb == nullptr) {
    std::fprintf(stderr, "zavbench: cannot load and create the engine from %s\n", modules.c_str());
    return 1;
  }
  std::printf("%lld rows a case; rates in rows per second; ratio = engine / raw ODBC; bytes per row of the\n"
              "engine's block (fetch row or parameter row) and of the raw loop's; allocations between the first\n"
              "and the last row: engine host pool blocks, malloc calls in the engine loop and in the raw loop\n"
              "(malloc calls count the whole process: the driver's own, and the stand-in host's records of\n"
              "the services the engine calls)\n\n",
              static_cast<long long>(rows));
  std::printf("%-7s %-7s %-7s %6s %12s %12s %7s %9s %8s %7s %9s %9s\n", "driver", "road", "shape", "block", "engine/s",
              "raw/s", "ratio", "engine B", "raw B", "pool", "malloc e", "malloc r");
  // A failed case clears this and the run goes on with the next one, so the exit code is 1 at the
  // end. A failed connection ends the program at once.
  bool ok = true;
  for (const Driver& d : kDrivers) {
    Library lib;
    if (!assign(ecb, &lib, d.libname)) return 1;
    Raw raw(d.raw);
    if (!raw.ok()) {
      std::fprintf(stderr, "zavbench: raw connect %s failed\n", d.raw);
      return 1;
    }
    for (const Shape& shape : kShapes) {
      std::vector<tablehost::NewColumn> cols;
      for (const char* spec : shape.columns) {
        tablehost::NewColumn c;
        std::string why;
        tablehost::parseColumn(spec, &c, &why);
        cols.push_back(c);
      }
      for (int block : kBlocks) {
        // Shape and block size are part of the name, such as e_narrow_10 and r_narrow_10, so each
        // case works on its own pair of tables.
        const std::string engineTable = std::string("e_") + shape.name + "_" + std::to_string(block);
        const std::string rawTable = std::string("r_") + shape.name + "_" + std::to_string(block);
        LoopCount ec, rc;
        int32_t engineWidth = 0;
        const double engineSeconds = engineInsert(lib.context, engineTable, cols, block, rows, &ec, &engineWidth);
        raw.run("CREATE TABLE " + rawTable + " " + shape.ddl);
        auto start = Clock::now();
        const bool rawOk = raw.insert(rawTable, cols, block, rows, &rc);
        const double rawSeconds = seconds(start);
        if (engineSeconds < 0 || !rawOk) {
          std::fprintf(stderr, "zavbench: %s insert of %s failed\n", d.name, shape.name);
          ok = false;
          continue;
        }
        // Built with a single row just to get the raw row's width, which does not depend on the
        // number of rows.
        RawRows layout(cols, 1);
        line(d.name, "insert", shape.name, block, rows / engineSeconds, rows / rawSeconds, engineWidth, layout.width,
             ec, rc);

        LoopCount er, rr;
        start = Clock::now();
        const int64_t engineRows = engineRead(lib.context, engineTable, block, &er, &engineWidth);
        // This local hides the function engineRead for the rest of the block, so another call to
        // the function cannot be added below it.
        const double engineRead = seconds(start);
        size_t rawWidth = 0;
        start = Clock::now();
        // Reads the engine's table, not the raw one, so both sides fetch the same stored rows.
        const int64_t rawRows = raw.read(engineTable, cols, block, &rr, &rawWidth);
        const double rawRead = seconds(start);
        // A rate counts only if both sides returned exactly the rows inserted; -1 from a failed
        // read is caught here as well.
        if (engineRows != rows || rawRows != rows) {
          std::fprintf(stderr, "zavbench: %s read of %s gave %lld and %lld rows\n", d.name, shape.name,
                       static_cast<long long>(engineRows), static_cast<long long>(rawRows));
          ok = false;
          continue;
        }
        line(d.name, "read", shape.name, block, rows / engineRead, rows / rawRead, engineWidth, rawWidth, er, rr);
        raw.run("DROP TABLE " + engineTable);
        raw.run("DROP TABLE " + rawTable);
      }
    }
    clear(ecb, &lib);
  }
  // Comes after clear() has run for each driver, when no connection is open on the control block.
  ecb->ipdestroy(ecb);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB. It is the peak of the whole process, both drivers and both sides
  // together, and not of one case.
  std::printf("\npeak memory %ld KiB\n", usage.ru_maxrss);
  return ok ? 0 : 1;
}
