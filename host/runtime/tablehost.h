// The host's part in reading and writing tables through the engine, once, for
// zavhost, the integration tests and the benchmarks. Every engine routine is
// called through the EngineControlBlock's vector, in the order the host calls
// them: open, prepare, describe, host formats, fetch buffers, cursor and rows,
// close for a read; open, output description, CREATE TABLE, one insert a row
// and close for a write. The records are the host's: a StatementContext with
// a pool of its own, the data set options parsed by the engine's routines,
// the ColumnList and its HostColumns, the host record and a DiagnosticArea.
//
// Values cross as the host keeps them: numbers, dates, times and datetimes as
// doubles (the missing value 0xFFFFD10000000000 is NULL), character values as
// blank-padded fields. Dates count days and datetimes seconds from 1960-01-01,
// times seconds from midnight (the host's date library, host/runtime/dates.h).
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/binding.h"
#include "frame/controlblock.h"
#include "frame/hostrecords.h"
#include "frame/optionrecords.h"
#include "frame/statusnames.h"

namespace tablehost {

// ipget's end of data.
constexpr StatusCode kEndOfData = X_WEOF;
// ipexist's and the probe's answer for a table that is not there.
constexpr int32_t kNoSuchTable = -12345;
// ipfmidx's answer for a key column the table lacks (a host message).
constexpr StatusCode kUnknownKeyColumn = static_cast<StatusCode>(0x80121047);

// An engine status that is an error, not a warning (the high bit).
inline bool failed(StatusCode rc) { return rc < 0; }

enum class Kind : uint8_t { Number, Character, Date, Time, DateTime };

// A column as the host sees it once the record is laid out.
struct Column {
  std::string name;
  Kind kind = Kind::Number;
  bool varying = false;     // the value place holds a pointer and a length
  int16_t sqlType = 0;      // the engine's SQL type of the column
  int32_t length = 0;       // bytes of the host field (8 for numbers)
  int32_t offset = 0;       // in the host record
  std::string format;       // the host format, as NAME or NAMEw.d
  int32_t describedLength = 0;   // bytes the described column holds
};

// One value of a row. Character values are never NULL to the host: a NULL
// arrives as blanks. `text` has the trailing blanks taken off; `field` is the
// whole host field.
struct Cell {
  bool null = false;
  double number = 0;
  std::string_view text;
  std::string_view field;
  bool cut = false;         // the engine set the column's error flag
};

// What a failed call left: the engine status, the message it names with its
// arguments, the driver's text and SQLSTATE.
struct Failure {
  StatusCode rc = 0;
  std::string message;
  std::string driver;
  std::string sqlState;
  std::string text() const;   // "0xXXXXXXXX message (driver: ...)"
};

// The host's values and their texts, by the host's date library.
double missing();
bool isMissing(double v);
// yyyy-mm-dd, hh:mm:ss[.f...] and yyyy-mm-dd hh:mm:ss[.f...] (up to 9
// fraction digits; a datetime may be a date alone); false for a text that is
// no such value.
bool parseValue(Kind kind, std::string_view text, double* out);
// The text of a host value of a kind; fraction digits of times and datetimes
// are written only when there is a fraction, at most `digits` of them.
std::string valueText(Kind kind, double v, int digits = 6);
// The same text into `out`, which has room for kValueTextRoom bytes; the end
// of the text. Nothing is allocated.
constexpr size_t kValueTextRoom = 64;
char* valueText(Kind kind, double v, int digits, char* out);

// One statement of the host on an assigned library: its context, its pool
// (destroyed with the statement), its data set options and its error area.
class Statement {
 public:
  explicit Statement(ConnectionContext& library);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // The data set options, parsed by the engine's ipdspar and completed by
  // ipdsdflt; an empty text leaves the defaults.
  StatusCode options(std::string_view text);
  // The table's name as the host knows it and as it goes into SQL.
  void table(std::string_view name);
  // One of the host's generic data set rows, as its statement options give
  // it: an item a value, each of four texts (a switch holds YES or NO in the
  // first; a per-column list names the column in the second).
  using GenericItem = std::array<std::string, 4>;
  void genericOption(int32_t row, const std::vector<GenericItem>& items);

  StatusCode open(uint32_t mode);   // ipopen
  StatusCode close();               // ipclose; 0 when nothing is open
  bool isOpen() const { return ctx_.file != nullptr; }

  StatusCode exists();                          // 0, kNoSuchTable or a status
  StatusCode drop();                            // ipdelm
  StatusCode execute(std::string_view sql);     // ipexec
  StatusCode rename(std::string_view to);       // iprnmm, from the table's name

  // What the last failing call left (rc is the status given).
  Failure failure(StatusCode rc) const;
  StatementContext& context() { return ctx_; }
  EngineControlBlock* engine() const { return ecb_; }
  MemoryPool* pool() const { return pool_; }
  // The input statement's SQL text (after open).
  std::string sqlText() const;

 protected:
  // Writes text into the input statement's SQL text, then the table name
  // through iptblname when `withTable`.
  StatusCode writeSql(std::string_view text, bool withTable);
  // ipprep, ipdescr, HostColumns, ipalcol, ipdesc, ipcolfmt; the caller's
  // `varying` asks for varying character values.
  StatusCode describe(bool varying);
  // The host's view of the laid-out columns and a record sized for them.
  void adoptLayout(size_t recordSize);
  std::vector<Column>& columnList() { return columns_; }

  ConnectionContext* lib_;
  EngineControlBlock* ecb_;
  MemoryPool* pool_;
  StatementContext ctx_{};
  OptionSet dataSet_{};
  OptionEntry dataSetGeneric_[40]{};
  std::deque<GenericItem> genericTexts_;
  std::deque<OptionValue> genericValues_;
  ColumnList list_{};
  std::vector<HostColumn> hosts_;
  std::vector<Column> columns_;
  std::vector<uint8_t> record_;
  std::string tableName_;
  std::string renamed_;
  char message_[kDiagMessageCapacity + 16] = {};
};

// How a row reaches the host: as one image copied into the record, column
// by column into each value's place (the host reads the bound buffers), or
// left in the engine's block with the host told where it lies.
enum class Delivery : uint8_t { Image, EachColumn, RowAddress };

struct ReadOptions {
  std::string dataSetOptions;   // e.g. "READBUFF=100"
  bool varying = false;         // ask for varying character values
  Delivery delivery = Delivery::Image;
};

// Reads a table, a query, a pass-through or the table list into the host's
// record, a row at a time.
class Reader : public Statement {
 public:
  explicit Reader(ConnectionContext& library) : Statement(library) {}
  ~Reader();

  StatusCode table(std::string_view name, const ReadOptions& o = {});   // SELECT * FROM name
  StatusCode query(std::string_view sql, const ReadOptions& o = {});    // as written
  StatusCode passThrough(std::string_view text, const ReadOptions& o = {});   // ipptprep
  StatusCode tableList(const ReadOptions& o = {});                      // ipqmem
  // Prepares and describes a query without running it: columns() are its
  // result's; finish() ends it.
  StatusCode describeQuery(std::string_view sql, const ReadOptions& o = {});

  const std::vector<Column>& columns() const { return columns_; }
  // The next row into the record: 0 or a warning with a row, kEndOfData,
  // or a failure. A failure delivers no row and ends the read.
  StatusCode next();
  Cell cell(size_t column) const;
  const uint8_t* record() const { return record_.data(); }
  size_t recordSize() const { return record_.size(); }
  // Rows delivered, and the values among them the engine flagged (cut, or
  // missing because they could not be converted).
  int64_t rows() const { return rows_; }
  int64_t flagged() const { return flagged_; }
  // The first warning a delivered row came with, as it was when it came (rc 0: none).
  const Failure& warning() const { return warning_; }
  // What the current row came with: 0 or a warning.
  StatusCode rowStatus() const { return rowStatus_; }
  // ipgett, ipfbuf, ipclose; the first failure is the result.
  StatusCode finish();

 protected:
  using Source = std::function<StatusCode()>;
  StatusCode start(const ReadOptions& o, const Source& source);
  void deliver(Delivery d);
  bool cursorOpen_ = false;
  void* rowAddress_ = nullptr;   // the row in the engine's block (Delivery::RowAddress)
  bool ended_ = false;
  int64_t rows_ = 0;
  int64_t flagged_ = 0;
  StatusCode rowStatus_ = 0;
  Failure warning_;
};

struct LookupOptions {
  std::string dataSetOptions;
  bool matchNullKeys = false;   // an empty key of a nullable column finds the rows where it is NULL
  Delivery delivery = Delivery::Image;
};

// Reads a table's rows by the values of key columns, a lookup at a time. The
// engine writes the key condition once (ipdxset); the host appends it to its
// SELECT and prepares that. Each lookup hands the key values in host form to
// ipgeti, which binds them and executes again; the rows come as from a Reader.
// Character keys are fixed fields (no varying values).
class Lookup : public Reader {
 public:
  explicit Lookup(ConnectionContext& library) : Reader(library) {}
  ~Lookup();

  // The table's columns named by `keys` (in any case) make the key, in that order.
  StatusCode start(std::string_view table, const std::vector<std::string>& keys, const LookupOptions& o = {});
  size_t keyCount() const { return keyColumns_.size(); }
  const Column& key(size_t k) const { return columns_[keyColumns_[k]]; }
  // The key condition the engine wrote.
  std::string condition() const;

  void setKeyNumber(size_t k, double v);
  // A key value from its text by its column's kind; an empty text is NULL (a
  // blank field for character keys). False for a text that is no value of
  // the kind, or longer than the column's field.
  bool setKey(size_t k, std::string_view text);
  // One lookup with the keys as set; next() then gives its rows. No row of
  // an earlier lookup follows.
  StatusCode find();

 private:
  std::vector<IndexMember> members_;
  std::vector<size_t> keyColumns_;   // index in columns()
  std::vector<size_t> keyOffsets_;   // in keyValues_
  std::vector<uint8_t> keyValues_;
  IndexDescription index_{};
  IndexRequest request_{};
  bool conditionMade_ = false;
  OptionValue yes_{};
};

// A column of a table the host creates: num, num(w), num(w.d), char(n),
// varchar(n), date, time, datetime.
struct NewColumn {
  std::string name;
  Kind kind = Kind::Number;
  bool varying = false;
  int16_t width = 0;        // numbers: a width-and-decimals format when above 0
  int16_t decimals = 0;
  int32_t length = 0;       // character: bytes
};
// "name:type"; false with a reason for anything else.
bool parseColumn(std::string_view spec, NewColumn* out, std::string* why);

// Appends rows to a table: one it creates, or one that exists.
class Writer : public Statement {
 public:
  explicit Writer(ConnectionContext& library) : Statement(library) {}
  ~Writer();

  // Opens for output, describes the columns (ipodesc) and creates the table (ipoload).
  StatusCode create(std::string_view name, const std::vector<NewColumn>& columns, std::string_view dataSetOptions = {});
  // Opens for output and takes the columns of the table as it is.
  StatusCode append(std::string_view name, std::string_view dataSetOptions = {});

  const std::vector<Column>& columns() const { return columns_; }
  void setNumber(size_t column, double v);
  void setMissing(size_t column);
  void setText(size_t column, std::string_view text);
  // A value from its text by the column's kind; an empty text is NULL.
  // False for a text that is no value of the kind or longer than the
  // column's field (setText cuts it).
  bool setValue(size_t column, std::string_view text);
  // ipins with the record as it stands; warnings count as accepted.
  StatusCode insert();
  StatusCode flush();    // ipforc
  // ipforc, then ipclose: the buffered rows go out first, so that their
  // failure is told apart from the close's.
  StatusCode finish();
  // The rows the engine wrote: those it accepted less those its executions
  // failed (the rows-in-error count and each failing call's own row); none
  // when a bulk load's close failed, as the load is whole or not at all.
  int64_t rows() const;
  uint8_t* record() { return record_.data(); }

 private:
  std::vector<std::vector<char>> varyingText_;   // the varying values the record points at
  RowLayout layout_{};
  int64_t rows_ = 0;             // accepted by ipins
  int64_t failedFlushes_ = 0;
  bool loadFailed_ = false;
};

// Reads every row of a finished Reader set-up into the callback, then
// finishes; the result is the first failure, else 0.
StatusCode readAll(Reader& r, const std::function<void(const Reader&)>& row);

}  // namespace tablehost
