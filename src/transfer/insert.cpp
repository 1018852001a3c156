// Buffered insert: ipins appends one host row to a table opened for output.
// The first row of an open orders the columns (partition columns last),
// decides the rows per execution from INSERTBUFF, its cap or a guess from the
// row width, prepares INSERT ... VALUES ( ? , ... ), lays out a row-wise
// parameter array and binds it. Every row is then moved into the next row of
// that array (missing values to NULL, dates and times to ODBC structures,
// character values trimmed or transcoded, every copy bounded by the column's
// area) and handed to doins, which executes when the array is full.
// ipupd and ipdel refuse: the server takes no row updates.
#include <cstring>

#include "frame/cli.h"
#include "frame/connrecord.h"
#include "frame/controlblock.h"
#include "frame/diagnostics.h"
#include "frame/hostcalls.h"
#include "frame/privateblock.h"
#include "frame/routines.h"
#include "frame/statusnames.h"
#include "options/optionrows.h"
#include "sql/formats.h"
#include "sql/outdesc.h"
#include "transfer/datetime.h"
#include "transfer/insert.h"
#include "util/helpers.h"

namespace {

// In a column of this kind the record holds a pointer to the value at recordOffset and a separate
// 32-bit length at varyingLengthOffset, so its bytes can't be bound in place.
constexpr uint8_t kVaryingKind = 6;
// Target size of the whole array when the row count is guessed: a row width of 1000 bytes gives
// 1024 rows.
constexpr int32_t kAutoguessBytes = 1024000;
constexpr int32_t kStatementNumberNew = -1;
constexpr int32_t kSqlDrop = 1;
constexpr int16_t kParamInput = 1;

// Generic option rows of the host: the INSERTBUFF cap.
constexpr int kCapDataSetRow = 2;
constexpr int kCapLibnameRow = 21;

// C types bound.
constexpr int16_t kCChar = 1, kCWideChar = -8, kCBinary = -2, kCDouble = 8;
constexpr int16_t kTypeDate = 91, kTypeTime = 92, kTypeTimestamp = 93;

// ODBC type codes: the bit and integer codes -7 to -5 and the numeric codes 2 to 8. The host
// delivers these as 8-byte doubles, whatever the column's own type.
bool isNumeric(int32_t t) { return (t >= -7 && t <= -5) || (t >= 2 && t <= 8); }
bool isBinary(int32_t t) { return t >= -4 && t <= -2; }
bool isWide(int32_t t) { return t >= -10 && t <= -8; }
bool isDateTime(int32_t t) { return t >= kTypeDate && t <= kTypeTimestamp; }
// Character types that take twice their length when values cross as UCS-2.
bool widensInUcs2(int32_t t) { return isWide(t) || t == -1 || t == 1 || t == 12; }
// Rounds up to a multiple of 8 (13 becomes 16, 16 stays 16), which keeps the 64-bit indicators
// behind the column areas on 8-byte offsets within a row.
int64_t roundUp8(int64_t n) { return (n + 7) & ~int64_t{7}; }

// The type declared to the driver. A dbmsSqlType of 0 counts as not known and falls back to
// sqlType. The layout of the data itself follows sqlType, so the two can differ for one column.
int16_t boundType(const ColumnDescription* d) { return d->dbmsSqlType != 0 ? d->dbmsSqlType : d->sqlType; }

// The column's length: the description's, else the host field's; a varying
// column's is its buffer.
int32_t columnLength(const HostColumn* c) {
  if (c->kind == kVaryingKind) return c->varyingBufferSize;
  const int32_t n = c->description->length;
  return n != 0 ? n : c->recordLength;
}

// A selectedCount of 0 means no selection: the whole column list is in use.
int32_t columnCount(const ColumnList* list) {
  return list->selectedCount != 0 ? list->selectedCount : list->columnCount;
}

// Maps position i to a column, through the selection if there is one. An index outside the list
// gives null, which orderColumns turns into IMP_BAD_FUNCTION_REQUEST; without a selection i isn't
// checked, so callers must stay below columnCount.
HostColumn* columnInUse(const ColumnList* list, int32_t i) {
  if (list->selectedCount == 0) return &list->columns[i];
  const int32_t bound = list->entryCount > 0 ? list->entryCount : list->columnCount;
  const int32_t index = list->selection[i];
  return index >= 0 && index < bound ? &list->columns[index] : nullptr;
}

const OptionEntry* engineRow(const OptionSet* set, int32_t row, int32_t rows) {
  if (set == nullptr || set->table == nullptr || row >= rows) return nullptr;
  return &set->table[row];
}
bool givenWithValue(const OptionEntry* row) { return row != nullptr && row->givenByUser != 0 && row->value != nullptr; }
// A missing row or value reads as 0, which callers treat as no number set.
int32_t numberOf(const OptionEntry* row) { return row != nullptr && row->value != nullptr ? row->value->slot[0].length : 0; }

const char* tableText(const StatementContext* ctx) {
  return ctx->tableName.text != nullptr ? ctx->tableName.text : "";
}

// One call of ipins: the context, what it leads to, and the ErrorRecord every
// call-level-interface call of the call shares.
struct Insert {
  StatementContext* ctx;
  EngineControlBlock* ecb;
  FileRecord* file;
  ColumnList* list;
  // The host's record image for this call. Columns bound in place keep the address taken from it
  // at set-up.
  char* record;
  ErrorRecord err;
  // Columns in use. ipins sets it only after a re-describe, and it must equal the count the
  // statement was created with.
  int32_t n = 0;
  // Lets the single-row warning go out only on the call that did the set-up, not on later rows.
  bool ranSetup = false;
  int32_t bufferResult = 0;   // setinsertbuff's answer during this call's set-up

  StatementRecord* statement() const { return file->slots[kInsertSlot]; }
  BindingRecord* bindings() const { return statement()->bindings; }
  // k is the parameter position after orderColumns, not the position in the host's list.
  HostColumn* column(int32_t k) const { return static_cast<HostColumn*>(bindings()->hostColumns[k]); }

  StatusCode dbmsFailure(const ErrorRecord& from, StatusCode code) { return reportinsertfailure(ctx, from, code); }
  StatusCode createStatement();
  StatusCode orderColumns();
  StatusCode setup();
  int32_t rowsPerExecution(bool& autoguess, int32_t& autoguessCap) const;
  StatusCode writeInsertText();
  StatusCode prepins();
  StatusCode bindColumn(int32_t k, uint8_t*& area);
  void releaseStatement();
  StatusCode moveRow();
  StatusCode moveCharacter(int32_t k, HostColumn* c, char* data, int64_t* cell, int32_t capacity, bool inPlace);
};

// Allocates the statement, its size array and its binding record, undoing all of it on failure so
// the slot never keeps a half-built statement. Nothing here clears the memory, yet ipins reads a
// null hostColumns and a null sqlText as "not done yet", so the pool must hand out zeroed blocks.
StatusCode Insert::createStatement() {
  MemoryPool* pool = ctx->pool;
  auto* sr = static_cast<StatementRecord*>(poolalloc(pool, sizeof(StatementRecord), 0));
  if (sr == nullptr) return X_ENOMEM;
  file->slots[kInsertSlot] = sr;
  sr->insertSizes = static_cast<int32_t*>(poolalloc(pool, int64_t{4} * n, 0));
  sr->bindings = sr->insertSizes != nullptr ? static_cast<BindingRecord*>(poolalloc(pool, sizeof(BindingRecord), 0))
                                            : nullptr;
  if (sr->bindings == nullptr) {
    if (sr->insertSizes != nullptr) poolfree(pool, sr->insertSizes, int64_t{4} * n, 0);
    poolfree(pool, sr, sizeof(StatementRecord), 0);
    file->slots[kInsertSlot] = nullptr;
    return X_ENOMEM;
  }
  // insertcell reads this count to find the indicators, so it starts at one row until setup
  // decides.
  sr->bindings->rowsPerExecute = 1;
  // Fixed for the statement's life: releaseStatement computes the sizes it gives back from it, and
  // ipins refuses a call whose column count differs.
  sr->bindings->columnCount = n;
  return 0;
}

// The parameters follow the table's order (TableOrder).
StatusCode Insert::orderColumns() {
  BindingRecord* b = bindings();
  MemoryPool* pool = ctx->pool;
  auto** order = static_cast<void**>(poolalloc(pool, int64_t{8} * n, 0));
  if (order == nullptr) return X_ENOMEM;
  const StatementRecord* input = file->slots[kInputSlot];
  const int32_t p = input != nullptr && input->partitionCount > 0 ? input->partitionCount : 0;
  void** scratch = nullptr;
  // With P = 2 and columns a, b (position 2), c, d (position 1), a and c go straight into order
  // while d and b wait in scratch; finish then gives a, c, d, b.
  if (p > 0) {
    scratch = static_cast<void**>(poolalloc(pool, int64_t{8} * p, 0));
    if (scratch == nullptr) {
      poolfree(pool, order, int64_t{8} * n, 0);
      return X_ENOMEM;
    }
  }
  TableOrder t{reinterpret_cast<HostColumn**>(order), reinterpret_cast<HostColumn**>(scratch), p};
  for (int32_t i = 0; i < n; ++i) {
    HostColumn* c = columnInUse(list, i);
    if (c == nullptr || c->description == nullptr) {
      if (scratch != nullptr) poolfree(pool, scratch, int64_t{8} * p, 0);
      poolfree(pool, order, int64_t{8} * n, 0);
      return IMP_BAD_FUNCTION_REQUEST;
    }
    t.add(c, c->description->partitionPosition);
  }
  t.finish();
  if (scratch != nullptr) poolfree(pool, scratch, int64_t{8} * p, 0);
  // A non-null hostColumns tells ipins that the ordering is done. The array now belongs to the
  // binding record and is returned by releaseStatement.
  b->hostColumns = order;
  return 0;
}

// Everything slot 2 holds goes back to the pool, the statement is dropped and
// the slot emptied; the next row starts the set-up again.
void Insert::releaseStatement() {
  StatementRecord* sr = statement();
  if (sr == nullptr) return;
  MemoryPool* pool = ctx->pool;
  // The handle goes first, because the driver holds addresses inside the row buffer and the column
  // bindings that are freed below.
  if (sr->hstmt != nullptr) {
    // A separate record takes whatever the drop reports, so the error that led here isn't
    // overwritten.
    ErrorRecord quiet{};
    cliFreeStmt(ctx->connection, sr->hstmt, kSqlDrop, 0, &quiet);
    sr->hstmt = nullptr;
  }
  if (sr->sqlText.text != nullptr || sr->sqlText.pool != nullptr) fwTextFree(ecb, &sr->sqlText);
  // The size array is freed inside this block because its length comes from b->columnCount; b
  // itself has to go last.
  if (BindingRecord* b = sr->bindings) {
    const int64_t arrayBytes = b->paramArrayBytes;
    if (b->paramStatus != nullptr) poolfree(pool, b->paramStatus, arrayBytes, 0);
    if (b->paramOperation != nullptr) poolfree(pool, b->paramOperation, arrayBytes, 0);
    if (b->columns != nullptr) poolfree(pool, b->columns, int64_t{sizeof(ColumnBinding)} * b->columnCount, 0);
    if (b->hostColumns != nullptr) poolfree(pool, b->hostColumns, int64_t{8} * b->columnCount, 0);
    if (sr->insertSizes != nullptr) poolfree(pool, sr->insertSizes, int64_t{4} * b->columnCount, 0);
    poolfree(pool, b, sizeof(BindingRecord), 0);
  }
  if (sr->rowBuffer != nullptr) poolfree(pool, sr->rowBuffer, sr->rowBufferSize, 0);
  poolfree(pool, sr, sizeof(StatementRecord), 0);
  file->slots[kInsertSlot] = nullptr;
}

// INSERTBUFF from the data set when the user gave it there, else from the
// library; capped by the host's generic row; guessed when neither level has it.
int32_t Insert::rowsPerExecution(bool& autoguess, int32_t& autoguessCap) const {
  const OptionEntry* dsRow = engineRow(ctx->dataSetOptions, dsopt::kInsertbuff, dsopt::kRowCount);
  const OptionEntry* libRow = engineRow(ctx->connection->libnameOptions, libopt::kInsertbuff, libopt::kRowCount);
  // A data set value the user gave wins outright. Otherwise the library row is chosen, and it
  // counts only if the user gave it too.
  const OptionEntry* chosen = givenWithValue(dsRow) ? dsRow : libRow;
  const bool given = givenWithValue(chosen);
  int32_t rows = given ? numberOf(chosen) : 1;
  if (rows < 1) rows = 1;   // no execution can carry fewer than one row

  const OptionEntry* dsCap = genericOptionRow(ctx->dataSetOptions, kCapDataSetRow);
  const OptionEntry* cap = givenWithValue(dsCap) ? dsCap : genericOptionRow(ctx->connection->libnameOptions, kCapLibnameRow);
  const bool capGiven = givenWithValue(cap);
  // The cap can only lower the count: 500 rows with a cap of 200 become 200, while a cap of 0 or
  // less, or one above the count, changes nothing.
  if (capGiven && numberOf(cap) > 0 && numberOf(cap) < rows) rows = numberOf(cap);

  // The guess is made only when no INSERTBUFF was given at either level and no non-zero cap was
  // given. A user's cap therefore turns guessing off and leaves one row per execution.
  autoguess = !givenWithValue(dsRow) && !givenWithValue(libRow) && !(capGiven && numberOf(cap) != 0);
  // Read without asking whether the user gave it. As a given non-zero cap rules out the guess, the
  // limit that reaches the guess is a value present on the data set row that the user didn't set.
  autoguessCap = dsCap != nullptr && dsCap->value != nullptr ? numberOf(dsCap) : 0;
  return rows;
}

// Builds the text from words held in the control block. The first failing append ends it, and
// setup's caller then releases the statement with its partial text.
StatusCode Insert::writeInsertText() {
  StatementRecord* sr = statement();
  SqlTextBuffer* out = &sr->sqlText;
  fwTextInit(ecb, ctx->pool, out, ecb->textCapacity);
  if (StatusCode rc = fwTextReset(ecb, out)) return rc;
  auto append = [&](const char* text, int32_t length) { return fwTextAppend(ecb, text, length, out); };
  if (StatusCode rc = append(ecb->insertText, ecb->insertLength)) return rc;
  // The control block stores this routine as a generic pointer, so the cast has to match the real
  // signature. It writes the table name straight into the same buffer.
  if (StatusCode rc = reinterpret_cast<StatusCode (*)(StatementContext*, SqlTextBuffer*)>(ecb->iptblname)(ctx, out))
    return rc;
  if (StatusCode rc = append(ecb->blankText, ecb->blankLength)) return rc;
  if (StatusCode rc = append(ecb->openParenText, ecb->openParenLength)) return rc;
  const uint32_t flags = (file->outputNamed & 1) == 0 ? 0x02 | 0x04 : 0x02;
  // Names are written in the same order that bindColumn uses, so marker k+1 in the VALUES list
  // belongs to column(k). Changing one order without the other would put values in the wrong
  // columns.
  for (int32_t k = 0; k < n; ++k) {
    if (k > 0)
      if (StatusCode rc = append(ecb->separatorText, ecb->separatorLength)) return rc;
    const CountedText& name = column(k)->description->name;
    if (StatusCode rc = appendident(ctx->connection, ctx->connection->libnameOptions, ctx->dataSetOptions, name.text,
                                    name.length, flags, out))
      return rc;
  }
  if (StatusCode rc = append(ecb->closeParenText, ecb->closeParenLength)) return rc;
  if (StatusCode rc = append(ecb->blankText, ecb->blankLength)) return rc;
  if (StatusCode rc = append(ecb->valuesText, ecb->valuesLength)) return rc;
  if (StatusCode rc = append(ecb->openParenText, ecb->openParenLength)) return rc;
  const SqlWordEntry& marker = ecb->privateBlock->words[kWordParameter];
  for (int32_t k = 0; k < n; ++k) {
    if (k > 0)
      if (StatusCode rc = append(ecb->separatorText, ecb->separatorLength)) return rc;
    if (StatusCode rc = append(marker.text, marker.length)) return rc;
  }
  return append(ecb->closeParenText, ecb->closeParenLength);
}

// Allocates the handle if there is none and prepares the text. On failure the handle is dropped
// and set to null, so releaseStatement doesn't drop it a second time.
StatusCode Insert::prepins() {
  StatementRecord* sr = statement();
  if (engineTraceOn()) traceinsertentry("prepins", ctx);
  ErrorRecord own = diagerrorrecord(ctx->diag);
  const ConnectionRecord* record = ctx->connection->record;
  int32_t rc = kSqlSuccess;
  if (sr->hstmt == nullptr)
    rc = cliAllocStmt(record != nullptr ? record->connection : nullptr, &sr->hstmt, kStatementNumberNew, &own);
  if (clisucceeded(rc)) rc = cliPrepare(ctx, sr->hstmt, sr->sqlText.text, sr->sqlText.length, &own);
  StatusCode result = 0;
  if (!clisucceeded(rc)) {
    if (sr->hstmt != nullptr) {
      ErrorRecord quiet{};
      cliFreeStmt(ctx->connection, sr->hstmt, kSqlDrop, 0, &quiet);
      sr->hstmt = nullptr;
    }
    // A no-data result becomes its own code without a driver report; other failures go through the
    // driver's diagnostic.
    result = rc == kSqlNoData ? IMP_NO_DATA : dbmsFailure(own, IMP_CLI_PREPARE);
  }
  if (engineTraceOn()) coreTrace("IMPALA:  Exit prepins, rc = 0x%.8x", result);
  return result;
}

// Binds parameter k+1: in row 0 of the array when the column has an area,
// else in place in the host's record image.
StatusCode Insert::bindColumn(int32_t k, uint8_t*& area) {
  // area is the caller's cursor through row 0 of the array, and each copied column moves it on.
  // The steps must match the widths setup added up, or columns would overlap.
  StatementRecord* sr = statement();
  BindingRecord* b = sr->bindings;
  HostColumn* c = column(k);
  ColumnDescription* d = c->description;
  ColumnBinding& cb = b->columns[k];
  const int32_t size = sr->insertSizes[k];
  if (size != 0) {
    cb.data = area;
    cb.indicator = size;
    // Sizes 8, 13 and 16 put the columns at offsets 0, 8 and 24, and leave the cursor at 40.
    area += roundUp8(size);
  } else {
    // No copy is made for such a column: the driver reads the host's record at this address when
    // the statement executes. Later rows must therefore arrive in the same record, since moveRow
    // neither copies nor rebinds a numeric here.
    cb.data = record + c->recordOffset;
    cb.indicator = columnLength(c);
  }
  // With an array the address is the cell in row 0; row-wise binding adds the row width for each
  // further row. With a single row it is the field in the ColumnBinding, so that record must stay
  // where it is while the statement lives.
  int64_t* indicator = b->rowsPerExecute > 1 ? insertcell(sr, k, 0) : &cb.indicator;

  const int16_t type = d->sqlType;
  const int16_t sqlType = boundType(d);
  const int64_t length = columnLength(c);
  int16_t cType;
  int64_t columnSize;
  int16_t digits;
  if (type == kTypeTimestamp) {
    // The defaults are the printed widths: 19 characters for date and time, a point and 9 fraction
    // digits make 29. A date takes 10 and a time 8.
    cType = kTypeTimestamp, columnSize = d->dbmsSize != 0 ? d->dbmsSize : 29;
    digits = static_cast<int16_t>(d->dbmsDigits != 0 ? d->dbmsDigits : 9);
  } else if (type == kTypeDate) {
    cType = kTypeDate, columnSize = d->dbmsSize != 0 ? d->dbmsSize : 10, digits = 0;
  } else if (type == kTypeTime) {
    cType = kTypeTime, columnSize = d->dbmsSize != 0 ? d->dbmsSize : 8, digits = 0;
  } else if (isNumeric(type)) {
    cType = kCDouble, columnSize = d->dbmsSize != 0 ? d->dbmsSize : 15;
    // Only SQL types 2 and 3 (NUMERIC and DECIMAL) fall back to the description's scale; other
    // numerics pass dbmsDigits as it is, 0 included.
    const bool scaled = sqlType == 2 || sqlType == 3;
    digits = static_cast<int16_t>(d->dbmsDigits != 0 || !scaled ? d->dbmsDigits : d->scale);
  } else {
    // Wide C data is bound only when the session binds wide and the DBMS type is wide. A plain
    // character column stays a byte string even where setup doubled its area.
    cType = isBinary(type) ? kCBinary : wideCharacterBinding(ecb) && isWide(sqlType) ? kCWideChar : kCChar;
    columnSize = d->dbmsSize != 0 ? d->dbmsSize : length;
    digits = static_cast<int16_t>(d->dbmsDigits != 0 ? d->dbmsDigits : d->scale);
  }

  // A host number can't be sent as a binary, date or time value. This arises when sqlType is
  // numeric but the DBMS reports another type; the column name is passed on as the message
  // argument.
  if (cType == kCDouble && (isBinary(sqlType) || isDateTime(sqlType))) {
    char name[kColumnNameCapacity];
    // The name is cut at 256 bytes, so the local buffer needs room for 257 with the terminator.
    const int32_t nameLength = d->name.length < 0 ? 0 : d->name.length < 256 ? d->name.length : 256;
    if (nameLength > 0) std::memcpy(name, d->name.text, static_cast<size_t>(nameLength));
    name[nameLength] = '\0';
    coreMsgArgs(1, name, nameLength + 1);
    return isBinary(sqlType)         ? IMP_NUMERIC_TO_BINARY
           : sqlType == kTypeTime    ? IMP_NUMERIC_TO_TIME
           : sqlType == kTypeDate    ? IMP_NUMERIC_TO_DATE
                                     : IMP_NUMERIC_TO_DATETIME;
  }
  // ODBC numbers parameters from 1, hence k + 1.
  const int32_t rc = cliBindParameter(sr->hstmt, static_cast<uint16_t>(k + 1), kParamInput, cType, sqlType,
                                      static_cast<uint64_t>(columnSize), digits, cb.data, 0, indicator, &err);
  if (!clisucceeded(rc)) return dbmsFailure(err, IMP_BIND_PARAMETERS);
  return 0;
}

StatusCode Insert::setup() {
  StatementRecord* sr = statement();
  BindingRecord* b = sr->bindings;
  MemoryPool* pool = ctx->pool;
  bool autoguess = false;
  int32_t autoguessCap = 0;
  // One row and no guess is the case where fixed-length columns can be bound in place.
  const int32_t rows = rowsPerExecution(autoguess, autoguessCap);

  b->columns = static_cast<ColumnBinding*>(poolalloc(pool, int64_t{sizeof(ColumnBinding)} * n, 0));
  if (b->columns == nullptr) return X_ENOMEM;
  if (StatusCode rc = writeInsertText()) return rc;
  // Holds for the moment; a guess replaces it below. It has to be final before bindColumn runs,
  // because insertcell chooses the indicator's place by it.
  b->rowsPerExecute = rows;

  // Areas of the columns that are copied; sizes kept in 64 bits.
  const bool wide = wideCharacterBinding(ecb);
  int64_t width = 0;
  for (int32_t k = 0; k < n; ++k) {
    HostColumn* c = column(k);
    ColumnDescription* d = c->description;
    // Numerics travel as doubles, so the description is set to 8 bytes and columnLength then
    // reports that.
    if (isNumeric(d->sqlType)) d->length = 8;
    const int64_t length = columnLength(c);
    int64_t size;
    // Date and time structures hold three 16-bit fields, 6 bytes; the timestamp has six and a
    // 32-bit fraction, 16 bytes. These need an area even for a single row, as the host's double
    // must be converted first.
    if (d->sqlType == kTypeDate || d->sqlType == kTypeTime)
      size = 6;
    else if (d->sqlType == kTypeTimestamp)
      size = 16;
    else if (wide && widensInUcs2(boundType(d)))
      size = 2 * length;
    else if (c->kind == kVaryingKind)
      size = length > 8 ? length : 8;   // the value lives elsewhere: never in place
    else if (rows > 1 || autoguess)
      size = length;
    else
      size = 0;
    // Checked in 64 bits before narrowing: doubling a long character column could pass the 32-bit
    // limit.
    if (size < 0 || size > INT32_MAX) return X_ENOMEM;
    sr->insertSizes[k] = static_cast<int32_t>(size);
    // Sizes 8, 13 and 16 take 8 + 16 + 16 = 40 bytes. With three indicators behind them, the row
    // is 40 + 24 = 64 bytes wide.
    width += roundUp8(size);
  }
  int32_t perExecution = rows;
  // A guess reserves indicator room before its result is known. If it comes out at one row,
  // insertcell uses the ColumnBinding fields and this room stays idle.
  if (rows > 1 || autoguess) {
    // A width clamped here doesn't get used: adding the indicators takes the total past the limit,
    // and the next check refuses it.
    sr->indicatorOffset = static_cast<int32_t>(width < INT32_MAX ? width : INT32_MAX);
    width += int64_t{8} * n;
  }
  if (width > INT32_MAX) return X_ENOMEM;
  if (autoguess) {
    // A row of 64 bytes gives 1024000 / 64 = 16000 rows; one wider than 1024000 bytes gives 1. The
    // zero test guards the division.
    perExecution = width > kAutoguessBytes || width == 0 ? 1 : static_cast<int32_t>(kAutoguessBytes / width);
    if (autoguessCap > 0 && autoguessCap < perExecution) perExecution = autoguessCap;
    b->rowsPerExecute = perExecution;
    if (engineTraceOn()) coreTrace("IMPALA:  Autoguess INSERTBUFF = %d", perExecution);
  }

  // Preparing before the array is allocated means a statement the server refuses costs no row
  // buffer.
  if (StatusCode rc = prepins()) return rc;

  const int64_t bufferBytes = width * perExecution;
  if (bufferBytes > INT32_MAX) return X_ENOMEM;
  b->rowsBuffered = 0;
  b->rowWidth = static_cast<int32_t>(width);
  sr->rowWidth = b->rowWidth;
  // With all columns in place the width is 0, so at least 8 bytes are requested. rowBufferSize
  // records the same figure, because the free must name the size allocated.
  sr->rowBuffer = static_cast<uint8_t*>(poolalloc(pool, bufferBytes > 0 ? bufferBytes : 8, 0));
  if (sr->rowBuffer == nullptr) return X_ENOMEM;
  sr->rowBufferSize = static_cast<int32_t>(bufferBytes > 0 ? bufferBytes : 8);
  // Two bytes for each row in each of the two arrays. It is set before they are allocated, so a
  // release after a partial failure has the right size.
  b->paramArrayBytes = int64_t{2} * perExecution;
  b->paramOperation = static_cast<uint16_t*>(poolalloc(pool, b->paramArrayBytes, 0));
  b->paramStatus = b->paramOperation != nullptr ? static_cast<uint16_t*>(poolalloc(pool, b->paramArrayBytes, 0)) : nullptr;
  if (b->paramStatus == nullptr) return X_ENOMEM;

  // Comes after the row width and status arrays are in place and before the binding, which reads
  // rowsPerExecute again. A non-zero answer doesn't stop the set-up; ipins turns it into a warning
  // if the row succeeds.
  if (perExecution > 1) bufferResult = setinsertbuff(ctx, perExecution, b->rowWidth);

  uint8_t* area = sr->rowBuffer;
  for (int32_t k = 0; k < n; ++k)
    if (StatusCode rc = bindColumn(k, area)) return rc;
  return 0;
}

// ---- the value move -------------------------------------------------------------

int32_t clampTo(int64_t n, int32_t capacity) {
  // Negative lengths count as empty and long ones are cut: 300 against a capacity of 256 gives
  // 256.
  if (n < 0) return 0;
  return n > capacity ? capacity : static_cast<int32_t>(n);
}

// The string service trims the host's blank padding.
int32_t trimmedLength(const char* text, int32_t length) {
  StringService* service = coreStringService();
  if (service == nullptr || service->strTrimLen == nullptr) return static_cast<int32_t>(blanklen(text, length));
  const int32_t n = service->strTrimLen(service, text, length);
  // The service's answer is held within 0 and length, so callers can use it as a copy size.
  return n < 0 ? 0 : n > length ? length : n;
}

StatusCode transcodeFailed() {
  if (detailTraceOn()) coreTrace("****ERROR***** Failed to transcode data");
  return IMP_UCS2_TRANSCODE;
}

StatusCode Insert::moveCharacter(int32_t k, HostColumn* c, char* data, int64_t* cell, int32_t capacity,
                                 bool inPlace) {
  StatementRecord* sr = statement();
  ColumnDescription* d = c->description;
  const int32_t type = boundType(d);
  const char* source = record + c->recordOffset;
  const bool created = (file->flags & FR_CREATED) != 0;
  int32_t length;
  if (c->kind == kVaryingKind) {
    int32_t n = 0;
    // Copied with memcpy because the record's offsets need not be aligned for the type read.
    std::memcpy(&n, record + c->varyingLengthOffset, sizeof n);
    std::memcpy(&source, record + c->recordOffset, sizeof source);
    // A null pointer or a negative length is an empty value. Varying values keep their stated
    // length; only fixed fields are trimmed.
    length = n < 0 || source == nullptr ? 0 : n;
  } else {
    length = created ? c->recordLength : columnLength(c);
    if (length < 0) length = 0;
    length = trimmedLength(source, length);
  }
  // With one row per execution this field is *cell itself, so a fixed character column bound in
  // place in a created table goes out at its trimmed length. With an array the cell lies in the
  // row buffer and is set further down.
  if (created) sr->bindings->columns[k].indicator = clampTo(length, capacity);
  Transcoder* toUcs2 = wideCharacterBinding(ecb) && isWide(type) ? ecb->privateBlock->sessionToUcs2 : nullptr;

  if (length == 0) {
    // Mode 1 sends NULL for an empty value whatever the column allows; mode 0 does so only for a
    // nullable column. Otherwise the replacement text below is sent.
    if (file->nullMode == 1 || (file->nullMode == 0 && d->binding.nullable != 0)) {
      *cell = kSqlNullData;
      return 0;
    }
    int32_t empty = 0;
    const int32_t encodingClass = ecb->privateBlock->encodingClass;
    const StatusCode rc = c->kind == kVaryingKind
                              ? fwEmptyValueVarying(ecb, ctx, d->binding.columnSize, c->maxChars, encodingClass, &empty)
                              : fwEmptyValue(ecb, ctx, d->binding.columnSize, columnLength(c), encodingClass, &empty);
    if (rc != 0) return rc;
    const char* text = file->nullText != nullptr ? file->nullText : "";
    const int64_t available = cstrlen(text);
    // The smallest of the computed length, the text's own length and the area: a computed 10 with
    // a one-character text copies 1 byte.
    const int32_t count = clampTo(empty < available ? empty : available, capacity);
    if (toUcs2 != nullptr) {
      int64_t out = 0;
      if (toUcs2->xcConvert(toUcs2, text, count, data, capacity, &out, 0) != 0) return transcodeFailed();
      *cell = out;
    } else {
      // For a column bound in place, data points into the host's record, so the text is written
      // there.
      if (count > 0) std::memcpy(data, text, static_cast<size_t>(count));
      // A copy into the array sends what was copied; in place the blank field
      // around the text goes too.
      if (type == 12 || type == -9 || !inPlace) *cell = count;
    }
    return 0;
  }

  if (toUcs2 != nullptr) {
    // The cell takes the converter's output length, as the source length no longer describes the
    // converted value.
    int64_t out = 0;
    if (toUcs2->xcConvert(toUcs2, source, length, data, capacity, &out, 0) != 0) return transcodeFailed();
    *cell = out;
    return 0;
  }
  if (!inPlace) {
    length = clampTo(length, capacity);
    std::memmove(data, source, static_cast<size_t>(length));
    *cell = length;
    return 0;
  }
  // In place nothing is copied and only the length matters. Blank-padded CHAR (type 1) isn't
  // listed, so in a single-byte session it keeps the length already in the cell: for a table not
  // created here, "abc" in CHAR(10) is sent as 10 bytes, but as 3 in VARCHAR.
  if (isBinary(type) || type == -10 || type == -9 || type == -8 || type == -1 || type == 12 || isMultibyteSession())
    *cell = clampTo(length, capacity);
  return 0;
}

StatusCode Insert::moveRow() {
  StatementRecord* sr = statement();
  BindingRecord* b = sr->bindings;
  // moveRow doesn't advance this count. A row that fails midway is thus not counted, and the next
  // call writes over the same place.
  const int32_t row = b->rowsBuffered;
  const bool buffered = b->rowsPerExecute > 1;
  for (int32_t k = 0; k < n; ++k) {
    HostColumn* c = column(k);
    ColumnDescription* d = c->description;
    ColumnBinding& cb = b->columns[k];
    const int32_t size = sr->insertSizes[k];
    const bool inPlace = size == 0;
    const int32_t capacity = inPlace ? columnLength(c) : size;
    // Row 3 of a 64-byte row starts 192 bytes after row 0. With a single row the bound address is
    // used as it is.
    char* data = static_cast<char*>(cb.data) + (buffered ? static_cast<int64_t>(row) * b->rowWidth : 0);
    // The cell starts at full capacity. Numerics and converted dates leave it so; NULL and
    // variable lengths overwrite it.
    int64_t* cell = insertcell(sr, k, row);
    *cell = capacity;
    const char* source = record + c->recordOffset;
    const int32_t type = d->sqlType;

    if (isNumeric(type) || isDateTime(type)) {
      // Numbers, dates and times all arrive as one host double, and a missing value becomes NULL
      // before any conversion.
      double value;
      std::memcpy(&value, source, sizeof value);
      if (isMissingValue(value)) {
        *cell = kSqlNullData;
      } else if (type == kTypeTimestamp) {
        // The fraction digits the described column keeps reach the server.
        const int64_t described = d->dbmsSize != 0 ? d->dbmsSize : d->binding.columnSize != 0 ? d->binding.columnSize : d->length;
        // Turns the described width into fraction digits by taking off 19 characters and the
        // point: 29 gives 9, 23 gives 3, and 20 or less gives 0.
        const int32_t digits = described > 19 ? static_cast<int32_t>(described - 20 < 9 ? described - 20 : 9) : 0;
        // A value that can't be converted is sent as NULL and doesn't fail the row; dates and
        // times below do the same.
        if (valtotsstruct(value, c->dateTimeCategory, digits, reinterpret_cast<OdbcTimestamp*>(data)) != 0)
          *cell = kSqlNullData;
      } else if (type == kTypeDate) {
        if (valtodatestruct(value, c->dateTimeCategory, reinterpret_cast<OdbcDate*>(data)) != 0) *cell = kSqlNullData;
      } else if (type == kTypeTime) {
        if (valtotimestruct(value, c->dateTimeCategory, reinterpret_cast<OdbcTime*>(data)) != 0) *cell = kSqlNullData;
      } else if (!inPlace) {
        // Needed only for a copied column; in place, the driver reads the host's double directly.
        std::memcpy(data, &value, sizeof value);
      }
      continue;
    }

    if (isBinary(type)) {
      int32_t length;
      if (c->kind == kVaryingKind) {
        int32_t v = 0;
        std::memcpy(&v, record + c->varyingLengthOffset, sizeof v);
        std::memcpy(&source, record + c->recordOffset, sizeof source);
        length = source == nullptr ? 0 : clampTo(v, capacity);
      } else {
        length = static_cast<int32_t>(blanklen(source, static_cast<uint64_t>(capacity > 0 ? capacity : 0)));
      }
      // An empty binary value is sent as NULL without looking at nullMode or at whether the column
      // is nullable.
      if (length == 0) {
        *cell = kSqlNullData;
        continue;
      }
      if (!inPlace) std::memmove(data, source, static_cast<size_t>(length));
      *cell = length;
      continue;
    }

    if (StatusCode rc = moveCharacter(k, c, data, cell, capacity, inPlace)) return rc;
  }
  return 0;
}

StatusCode exitIpins(StatusCode rc) {
  if (engineTraceOn()) {
    if (rc == 0)
      coreTrace("IMPALA:  Exit ipins, rc = SUCCESS");
    else if (rc == IMP_INSERTBUFF_SINGLE_ROW)
      coreTrace("IMPALA:  Exit ipins, rc = IMP_NOINSBUF as warning");
    else if (rc == X_ENOMEM)
      coreTrace("IMPALA:  Exit ipins, rc = X_ENOMEM");
    else
      coreTrace("IMPALA:  Exit ipins, rc = 0x%.8x", rc);
  }
  return rc;
}

// Accepts codes whose masked bits equal 0x201800, such as 0x201800 to 0x201FFF: 0x201ABC passes,
// 0x202000 doesn't. ipins returns these unchanged and doesn't report them as driver failures.
bool isEngineCode(StatusCode rc) { return (static_cast<uint32_t>(rc) & 0x3FF800u) == 0x201800u; }

}  // namespace

StatusCode reportinsertfailure(StatementContext* ctx, const ErrorRecord& err, StatusCode code) {
  return reportdriverfailure(ctx->connection->ecb, ctx->diag, err, code);
}

void traceinsertentry(const char* routine, const StatementContext* ctx) {
  const int32_t connection = ctx->connection != nullptr ? ctx->connection->connectionNumber : 0;
  if (ctx->tableName.text != nullptr)
    coreTrace("IMPALA:  Enter %s, table is %s, statement %d, connection %d", routine, tableText(ctx),
              ctx->statementNumber, connection);
  else
    coreTrace("IMPALA:  Enter %s, statement %d, connection %d", routine, ctx->statementNumber, connection);
}

StatusCode ipins(StatementContext* ctx, char* record) {
  if (ctx == nullptr || ctx->file == nullptr || ctx->columns == nullptr || ctx->connection == nullptr ||
      ctx->connection->ecb == nullptr || ctx->pool == nullptr)
    return IMP_BAD_FUNCTION_REQUEST;
  if (engineTraceOn()) traceinsertentry("ipins", ctx);
  Insert call{ctx, ctx->connection->ecb, ctx->file, ctx->columns, record, diagerrorrecord(ctx->diag)};
  // Used for failures up to the end of the set-up: it marks the context as failed as well as
  // tracing the exit. Later exits go through exitIpins alone and leave the flag as it is.
  auto failed = [&](StatusCode rc) {
    ctx->requestFlags |= kInsertFailed;
    return exitIpins(rc);
  };

  // Must run before the columns are counted and ordered, because both read the descriptions.
  if ((call.file->flags & FR_REDESCRIBE) != 0)
    if (StatusCode rc = redescribeinsert(ctx)) return failed(rc);
  call.n = columnCount(call.list);
  if (call.n <= 0) return failed(IMP_BAD_FUNCTION_REQUEST);

  if (call.statement() == nullptr)
    if (StatusCode rc = call.createStatement()) return failed(rc);
  if (call.bindings()->hostColumns == nullptr)
    if (StatusCode rc = call.orderColumns()) {
      // Empties the slot, so the next call starts with a new statement and not one without an
      // order.
      call.releaseStatement();
      return failed(rc);
    }
  // The arrays were sized for the first row's column count, and a larger n would run past them.
  if (call.bindings()->columnCount != call.n) return failed(IMP_BAD_FUNCTION_REQUEST);

  int32_t result;
  // A bulk load takes the record directly; no INSERT text, row buffer or doins is involved.
  if ((call.file->flags & FR_BULKLOAD) != 0) {
    result = impalaWriteRow(ctx, record);
    if (result == 0) return exitIpins(0);
    // The bulk loader's statuses carry their own message; a call-level
    // result (its CREATE of the temporary table failed) left the driver's
    // diagnostic in the area, which the report must keep.
    if (result < kSqlInvalidHandle) return exitIpins(result);
    call.err.nativeError = ctx->diag.nativeError;
    std::memcpy(call.err.sqlState, ctx->diag.sqlState, sizeof call.err.sqlState);
    return exitIpins(call.dbmsFailure(call.err, IMP_CLI_EXECUTE));
  } else {
    StatementRecord* sr = call.statement();
    if ((sr->flags & SR_INSERTSTOPPED) != 0) return failed(IMP_INSERTBUFF_RESET);
    // The statement text doubles as the mark that set-up is complete. A failed set-up must
    // therefore release the statement, or the next row would skip the remaining steps.
    if (sr->sqlText.text == nullptr) {
      call.ranSetup = true;
      if (StatusCode rc = call.setup()) {
        call.releaseStatement();
        return failed(rc);
      }
    }
    // A row that can't be moved ends this call but leaves the statement and the rows already
    // buffered. Only a transcoding failure also marks the context as failed.
    if (StatusCode rc = call.moveRow()) {
      if (rc == IMP_UCS2_TRANSCODE) ctx->requestFlags |= kInsertFailed;
      return exitIpins(rc);
    }
    result = doins(ctx, &call.err);
  }

  if (result == kSqlSuccess)
    return exitIpins(call.ranSetup && call.bufferResult != 0 ? IMP_INSERTBUFF_SINGLE_ROW : 0);
  // The row went in, but the driver had something to say, so its diagnostic is returned under a
  // warning code.
  if (result == kSqlSuccessWithInfo) return exitIpins(call.dbmsFailure(call.err, IMP_DURING_INSERT_W));
  if (result == X_ENOMEM || isEngineCode(result)) return exitIpins(result);
  // Takes the remaining results, kRowsFailed among them, and reports them from the diagnostic
  // doins left in call.err.
  return exitIpins(call.dbmsFailure(call.err, IMP_CLI_EXECUTE));
}

StatusCode ipupd(StatementContext* ctx) {
  // The null test is for the trace, which reads ctx; the refusal itself needs no context.
  if (engineTraceOn() && ctx != nullptr) traceinsertentry("ipupd", ctx);
  return IMP_NO_UPDATE;
}

StatusCode ipdel(StatementContext* ctx) {
  if (engineTraceOn() && ctx != nullptr) traceinsertentry("ipdel", ctx);
  return IMP_NO_UPDATE;
}
