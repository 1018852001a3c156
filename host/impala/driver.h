// The Impala stand-in driver: handle records, values and result sets shared
// by its files. Tables live in SQLite files, one a database ("schema"), with
// each column's declared Impala type kept beside them so that describe answers
// as an Impala server would and values come back exactly as they went in.
#pragma once
// Records here are filled by designated parts; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace impala {

// One diagnostic record, as SQLGetDiagRec hands it out.
struct DiagRecord {
  std::string state;
  int32_t native = 0;
  std::string message;
  SQLLEN row = SQL_NO_ROW_NUMBER;
};

struct Diagnostics {
  std::vector<DiagRecord> records;
  SQLRETURN returnCode = SQL_SUCCESS;
  SQLLEN rowCount = -1;
  size_t consumed = 0;  // records SQLError has handed out
  void clear() { records.clear(); returnCode = SQL_SUCCESS; consumed = 0; }
  SQLRETURN add(const std::string& state, const std::string& message, int32_t native = 0,
                SQLLEN row = SQL_NO_ROW_NUMBER);
};

// A failure raised inside the driver; the entry point turns it into a record.
struct DriverError {
  std::string state;
  std::string message;
  int32_t native = 0;
};
// The server's own error text for analysis failures, as Impala words them.
[[noreturn]] void analysisError(const std::string& text);
[[noreturn]] void fail(const std::string& state, const std::string& text);

// A column's Impala type: the type word and its arguments.
struct ImpalaType {
  std::string word;  // lower case: tinyint, int, decimal, varchar, ...
  int32_t precision = 0;  // decimal p, char/varchar n
  int32_t scale = 0;
  std::string text() const;  // as describe prints it: decimal(10,2)
  SQLSMALLINT sqlType() const;
  SQLULEN columnSize() const;
  SQLSMALLINT digits() const;
  SQLLEN octetLength() const;
  SQLLEN displaySize() const;
  const char* affinity() const;  // the SQLite column type that keeps the value exact
  bool isInteger() const;
  bool isFloating() const;
};
std::optional<ImpalaType> parseTypeText(const std::string& text);

enum class Kind { Null, Int, Real, Text, Blob };
struct Value {
  Kind kind = Kind::Null;
  int64_t i = 0;
  double d = 0;
  std::string s;
  static Value ofInt(int64_t v) { Value x; x.kind = Kind::Int; x.i = v; return x; }
  static Value ofReal(double v) { Value x; x.kind = Kind::Real; x.d = v; return x; }
  static Value ofText(std::string v) { Value x; x.kind = Kind::Text; x.s = std::move(v); return x; }
};

struct ColumnMeta {
  std::string name;
  ImpalaType type;
  SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
  std::string schema, table, baseColumn;
};

struct ResultSet {
  std::vector<ColumnMeta> columns;
  std::vector<std::vector<Value>> rows;
};

// What a column of a table holds, from the metadata table of its database.
struct TableColumn {
  std::string name;
  ImpalaType type;
  int32_t partition = 0;  // 1-based position among the partition keys, 0 when none
  std::string comment;
};
struct TableInfo {
  std::string schema, name, kind;  // kind: TABLE or VIEW
  std::vector<TableColumn> columns;  // non-partition columns first, then the keys in order
  std::string location, rowFormat, storedAs, properties, comment;
};

struct Stmt;

// A query SQLite steps as the application fetches, so no more than a rowset
// of it is held at a time (statements.cpp).
struct QueryCursor;
// A query's SQLite statement kept with its plan between executions.
struct QueryCache;
struct CursorDeleter {
  void operator()(QueryCursor* c) const;
};
using Cursor = std::unique_ptr<QueryCursor, CursorDeleter>;

struct Env {
  Diagnostics diag;
  SQLINTEGER odbcVersion = SQL_OV_ODBC3;
};

struct Conn {
  Env* env = nullptr;
  Diagnostics diag;
  sqlite3* db = nullptr;
  std::string dir;      // folder of the database files
  std::string current;  // database of unqualified names
  std::string host = "localhost", port = "21050", dsn;
  std::map<SQLINTEGER, SQLULEN> attrs;
  std::set<Stmt*> statements;            // every statement handle of the connection
  std::optional<DriverError> storeError;  // what the value converter inside SQLite refused

  ~Conn();
  std::string fileOf(const std::string& schema) const { return dir + "/" + schema + ".db"; }
  bool schemaExists(const std::string& schema) const;
  // The SQLite name of a database: main for the current one, else attached on demand.
  std::string alias(const std::string& schema);
  void use(const std::string& schema);
  void exec(const std::string& sql);
  std::optional<TableInfo> table(const std::string& schema, const std::string& name);
  std::vector<std::string> schemas() const;
  std::vector<std::string> tables(const std::string& schema);
};

// An application's binding of one column or parameter.
struct Binding {
  SQLSMALLINT cType = 0;
  SQLSMALLINT sqlType = 0;
  SQLULEN columnSize = 0;
  SQLSMALLINT digits = 0;
  SQLPOINTER data = nullptr;
  SQLLEN bufferLength = 0;
  SQLLEN* indicator = nullptr;
};

// Room for the text of a character value on its way to the application,
// kept by the caller so that a fetched column costs no allocation once it
// has grown.
struct TextScratch {
  std::string bytes;
  std::u16string wide;
};

// A statement as parsed: what kind, and for SQLite-run forms the text to run.
struct Plan {
  enum class Form { Query, Rows, Execute, Insert } form = Form::Execute;
  std::string sqlite;  // Query: the translated SELECT
  int32_t params = 0;  // markers in the statement
  std::vector<std::optional<ImpalaType>> paramTypes;  // the column a bare marker fills
  std::function<ResultSet(Conn&)> rows;                // Rows: answers made by the driver
  std::function<void(Conn&)> action;                   // Execute: DDL and USE
  std::function<SQLLEN(Stmt&, size_t)> insert;         // Insert: runs one parameter set
  std::function<void()> release;                       // finalizes what the plan keeps prepared
  std::shared_ptr<QueryCache> query;                   // Query: its statement while no cursor has it
};

struct Stmt {
  Conn* conn = nullptr;
  Diagnostics diag;
  std::string text;        // the Impala statement as the application gave it
  std::optional<Plan> plan;
  ResultSet result;        // columns; rows when the result is held whole
  Cursor cursor;           // a query's rows still to come, when it streams
  size_t taken = 0;        // rows of result.rows handed out
  std::optional<DriverError> failure;   // met while the cursor was drained, due after result.rows
  std::vector<std::vector<Value>> rowset;   // the rows of the current rowset
  TextScratch scratch;
  size_t rowsetRows = 0;
  bool hasResult = false;  // a cursor is open
  size_t next = 0;         // rows handed out before the next rowset
  size_t current = 0;      // rows handed out before the current rowset
  SQLLEN getDataOffset = 0;
  SQLUSMALLINT getDataColumn = 0;
  std::atomic<bool> executing{false};
  std::map<SQLUSMALLINT, Binding> columns, params;
  std::map<SQLINTEGER, SQLULEN> attrs;
  int descriptors[4] = {};  // addresses handed out as implicit descriptor handles

  SQLULEN attr(SQLINTEGER key, SQLULEN fallback) const {
    auto it = attrs.find(key);
    return it == attrs.end() ? fallback : it->second;
  }
  ~Stmt();
  void close();
};

// A streaming cursor's remaining rows, read whole into result.rows: before
// the connection changes what the cursor reads, so that it still sees the
// rows as they were when it was executed.
void drainCursor(Stmt& stmt);
// Drains the cursors of every other statement of the connection.
void settleOthers(Conn& conn, const Stmt* except);
// Drains every cursor and finalizes every prepared statement of the
// connection, before its SQLite handle closes.
void releaseStatements(Conn& conn);
// The next row of a result into `row` (its strings keep their room); false
// at the end.
bool nextRow(Stmt& stmt, std::vector<Value>& row);

// Statement text: plan, run and describe (statements.cpp).
Plan planStatement(Conn& conn, const std::string& text);
// A Query plan's result: its columns only, or columns and rows.
ResultSet runQuery(Stmt& stmt, bool describeOnly);
// Executes a Query plan: its columns into `columns` and a cursor on its rows.
Cursor openQuery(Stmt& stmt, std::vector<ColumnMeta>& columns);
// Parameter k (0-based) of parameter set row, as the plan's target column stores it.
Value paramAt(Stmt& stmt, size_t k, size_t row);

// Catalog result sets (catalog.cpp). Null texts mean "no filter".
ResultSet catalogTables(Conn&, const std::optional<std::string>& schema, const std::optional<std::string>& table,
                        const std::optional<std::string>& types);
ResultSet catalogColumns(Conn&, const std::optional<std::string>& schema, const std::optional<std::string>& table,
                         const std::optional<std::string>& column);
ResultSet catalogStatistics(Conn&, const std::optional<std::string>& schema, const std::string& table);
ResultSet catalogTypes(SQLSMALLINT type);
ResultSet emptyCatalog(std::initializer_list<const char*> names);
bool likePattern(const std::string& pattern, const std::string& text);

// Values (values.cpp).
// Moves one stored value into an application buffer; returns SQL_SUCCESS or
// SQL_SUCCESS_WITH_INFO (truncated text), throws DriverError otherwise.
SQLRETURN valueToC(const Value& v, const ImpalaType& type, const Binding& b, SQLPOINTER data, SQLLEN* indicator,
                   SQLLEN* offset,
                   TextScratch& scratch);
// Reads one bound parameter and turns it into what the column (when known) stores.
Value paramToValue(const Binding& b, SQLPOINTER data, SQLLEN* indicator, const std::optional<ImpalaType>& target);
// Converts a value to what a column of the given type stores (exact text for
// DECIMAL and TIMESTAMP, padded CHAR, truncated VARCHAR).
Value storeAs(Value v, const ImpalaType& type);
std::string valueText(const Value& v, const ImpalaType& type);
std::string formatTimestamp(const SQL_TIMESTAMP_STRUCT& ts);
bool parseTimestamp(const std::string& text, SQL_TIMESTAMP_STRUCT& ts);
std::string lower(std::string s);
// Bytes of a fixed-size C type; 0 for character and binary data.
size_t cTypeSize(SQLSMALLINT cType);

}  // namespace impala
