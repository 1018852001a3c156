// Describe of a prepared result into slot 0's BindingRecord. The shape is
// decided here: the catalog results the engine builds get fixed column sets
// or the names the host expects, character columns get the type they will be
// bound as, and every column the byte length its buffer needs. Also the
// ColumnDescription block of an existing table's describe.
#include <cstring>
#include <string_view>

#include "frame/diagnostics.h"
#include "frame/cli.h"
#include "frame/hostcalls.h"
#include "frame/privateblock.h"
#include "frame/routines.h"
#include "frame/statusnames.h"
#include "options/optionrows.h"
#include "transfer/prepare.h"
#include "util/helpers.h"

namespace {

constexpr int16_t kChar = 1, kVarchar = 12, kLongVarchar = -1, kWChar = -8, kWVarchar = -9, kWLongVarchar = -10;
constexpr int16_t kDate = 91, kTime = 92, kTimestamp = 93, kSmallint = 5, kInteger = 4, kDouble = 8;
constexpr int64_t kMaxOctets = 32767;
// A timestamp is fetched as an ODBC timestamp structure, whose size datetime.h asserts to be 16
// bytes.
constexpr int64_t kStringDateOctets = 38, kTimestampOctets = 16;

// A column the engine describes itself, or the parts of one it renames.
struct FixedColumn {
  int32_t position;  // 1-based
  std::string_view name;
  int16_t type = 0;  // 0: keep the described type, size, digits, nullable and octets
  int64_t size = 0;
  int16_t nullable = 0;
  int64_t octets = 0;
};

// No type is given here, so apply changes only the names and keeps what the driver described.
constexpr FixedColumn kPrimaryKeys[] = {{1, "TABLE_QUALIFIER"}, {2, "TABLE_OWNER"}};
constexpr FixedColumn kForeignKeys[] = {
    {1, "PKTABLE_QUALIFIER"}, {2, "PKTABLE_OWNER"}, {5, "FKTABLE_QUALIFIER"}, {6, "FKTABLE_OWNER"}};
// The first three entries only rename, the last two also replace type and size. SEQ_IN_INDEX is a
// smallint but takes 8 octets, because the read road binds numeric columns as doubles.
constexpr FixedColumn kUniqueIndex[] = {{1, "TABLE_QUALIFIER"},
                                        {2, "TABLE_OWNER"},
                                        {4, "UNIQUE"},
                                        {7, "SEQ_IN_INDEX", kSmallint, 5, 1, 8},
                                        {8, "COLUMN_NAME", kVarchar, 128, 1, 128}};
// This shape gets no describe call, so its entries must cover every column; a position left out
// would stay zeroed, without name or type.
constexpr FixedColumn kDbmsInfo[] = {{1, "SERVER", kVarchar, 65, 0, 65}, {2, "VERSION", kDouble, 15, 0, 8}};
constexpr FixedColumn kRowCount[] = {{1, "TABLE_QUALIFIER", kVarchar, 128, 1, 128},
                                     {2, "TABLE_OWNER", kVarchar, 128, 1, 128},
                                     {3, "TABLE_NAME", kVarchar, 128, 1, 128},
                                     {4, "ROW_COUNT", kInteger, 10, 1, 8}};

// Result shapes by query kind, the first kind that matches deciding.
struct Shape {
  uint32_t kind;
  int16_t columns;
  bool described;  // false: fixed, no describe call
  const FixedColumn* fixed;
  int32_t fixedCount;
};
// N is deduced from the array, so the entry count follows when a row is added to a table above.
// The column count is still given by hand.
template <size_t N>
constexpr Shape shape(uint32_t kind, int16_t columns, bool described, const FixedColumn (&fixed)[N]) {
  return Shape{kind, columns, described, fixed, static_cast<int32_t>(N)};
}
constexpr Shape kShapes[] = {
    shape(SR_PRIMARYKEYS, 5, true, kPrimaryKeys), shape(SR_FOREIGNKEYS, 9, true, kForeignKeys),
    shape(SR_UNIQUEINDEX, 8, true, kUniqueIndex), shape(SR_DBMSINFO, 2, false, kDbmsInfo),
    shape(SR_ROWCOUNT, 4, false, kRowCount),      Shape{SR_TABLELIST, 4, true, nullptr, 0},
};

// Null means an ordinary query, for which ipudesc has to ask the driver for the column count.
const Shape* shapeOf(uint32_t flags) {
  for (const Shape& s : kShapes)
    if ((flags & s.kind) != 0) return &s;
  return nullptr;
}

// Overlays one entry on a column of the record. A position outside the record is ignored. The name
// is copied without a terminator, so readers must go by nameLength, for example 15 for
// TABLE_QUALIFIER.
void apply(const FixedColumn& f, BindingRecord* record) {
  if (f.position < 1 || f.position > record->columnCount) return;
  ColumnBinding& b = record->columns[f.position - 1];
  std::memcpy(b.name, f.name.data(), f.name.size());
  b.nameLength = static_cast<int16_t>(f.name.size());
  if (f.type == 0) return;
  b.sqlType = f.type;
  b.columnSize = f.size;
  b.decimalDigits = 0;
  b.nullable = f.nullable;
  b.octetLength = f.octets;
}

bool isCharacter(int16_t type) {
  return type == kChar || type == kVarchar || type == kLongVarchar || type == kWChar || type == kWVarchar ||
         type == kWLongVarchar;
}

// Update first, then output, then input decides what an open is.
bool inputOpen(uint32_t mode) {
  return (mode & kOpenUpdate) == 0 && (mode & kOpenOutput) == 0 && (mode & kOpenInput) != 0;
}

// A missing option table, an absent entry or a null value or text all count as no, so date columns
// then keep their types.
bool stringDates(const StatementContext* ctx) {
  const OptionSet* lib = ctx->connection->libnameOptions;
  if (lib == nullptr || lib->table == nullptr) return false;
  const OptionEntry& e = lib->table[libopt::kStringdates];
  if (e.present == 0 || e.value == nullptr) return false;
  const CountedText& t = e.value->slot[0];
  return t.text != nullptr && foldeq(t.text, t.length, "YES", 3) != 0;
}

// Bytes per character count as 1 when a side does not tell (0).
int64_t perChar(int32_t bytes) { return bytes > 0 ? bytes : 1; }

// Settles the bound type and buffer length of one column, from the type and size already in the
// record, so it must run after the describe and the fixed entries. Date and time columns without
// string dates keep the driver's length; only timestamps get their own.
void typeAndLength(StatementContext* ctx, const OpenInput& open, bool tableList, ColumnBinding& b) {
  const EnginePrivateBlock* e = open.ecb->privateBlock;
  if (b.sqlType == kDate || b.sqlType == kTime || b.sqlType == kTimestamp) {
    // Only an open for reading turns dates into text; update and output opens keep the date types.
    // The new varchar type does not reach the character branch below, so its length is not scaled.
    if (stringDates(ctx) && inputOpen(ctx->openMode)) {
      b.sqlType = kVarchar;
      b.octetLength = kStringDateOctets;
    } else if (b.sqlType == kTimestamp) {
      b.octetLength = kTimestampOctets;
    }
  } else if (isCharacter(b.sqlType)) {
    // The table list is tested first, so its text stays narrow even in a session that would
    // otherwise bind wide characters.
    if (tableList)
      b.sqlType = kVarchar;
    else if (e->sessionToUcs2 != nullptr)
      b.sqlType = kWVarchar;
    // A size the driver cannot tell (0 or negative) keeps the driver's length.
    if (b.columnSize > 0 && b.columnSize < kMaxOctets) {
      const int64_t server = perChar(open.record->dbMaxBytes);
      // The connection's own client width wins; only when it is 0 does the engine's width per
      // character apply.
      const int64_t client = perChar(open.record->clientMaxBytes != 0 ? open.record->clientMaxBytes : e->maxBytesPerChar);
      // Whole server characters are scaled to the client's width and leftover bytes are added as
      // they are. With size 10, server width 4 and client width 2 this gives 2 x 2 + 2 = 6. With
      // server width 1, client width 4 and size 100 it gives 400.
      b.octetLength = client * (b.columnSize / server) + b.columnSize % server;
    }
  }
  // The scaling can pass the limit although the size was below it: 20000 characters of 4 bytes
  // give 80000, cut to 32767. This also caps lengths kept from the driver.
  if (b.octetLength > kMaxOctets) b.octetLength = kMaxOctets;
}

// DBMS_TIMER around one driver call.
template <typename Call>
int32_t timed(StatementContext* ctx, Call call) {
  if (ctx->dbmsTimer == 0) return call();
  rtStamp(ctx->timeBefore);
  const int32_t rc = call();
  rtStamp(ctx->timeAfter);
  const double seconds = rtElapsed(ctx->timeBefore, ctx->timeAfter);
  ctx->lastCallSeconds = seconds;
  ctx->timerTotal += seconds;
  // The trace shows whole seconds only, so 0.8 appears as 0; the fields above keep the fraction.
  if (ctx->dbmsTimerTrace != 0 && engineTraceOn())
    coreTrace("DBMS_TIMER snapshot: %d seconds.", static_cast<int32_t>(seconds));
  return rc;
}

// A wide session's driver message arrives as UCS-2: convert it to the
// session encoding in place, through the connection's scratch buffer. The
// copy stays within the area's buffer and the length tells what it holds.
StatusCode transcodeMessage(StatementContext* ctx, const OpenInput& open, Transcoder* transcoder) {
  DiagnosticArea& diag = ctx->diag;
  if (diag.message == nullptr || diag.messageLength <= 0) return 0;
  // On entry messageLength counts 2-byte units, on success it counts bytes of session text.
  // Converting the same message twice would therefore misread it.
  int64_t bytes = 2 * static_cast<int64_t>(diag.messageLength);
  if (bytes > kDiagMessageCapacity) bytes = kDiagMessageCapacity;
  ConnectionRecord* c = open.record;
  // Room for four bytes per UCS-2 unit: 100 units are 200 bytes and ask for 400.
  const int64_t room = 2 * bytes;
  if (c->nameWork == nullptr || c->nameWorkSize < room) {
    MemoryPool* pool = ctx->connection->pool;
    auto* work = static_cast<char*>(pool->mpAlloc(pool, room, 0));
    // The old buffer is freed only after the new one is there, so a failed allocation leaves the
    // connection record with a valid buffer and size.
    if (work == nullptr) return X_ENOMEM;
    std::memset(work, 0, static_cast<size_t>(room));
    if (c->nameWork != nullptr) pool->mpFree(pool, c->nameWork, c->nameWorkSize, 0);
    c->nameWork = work;
    c->nameWorkSize = static_cast<int32_t>(room);
  }
  int64_t produced = 0;
  const int32_t rc = transcoder->xcConvert(transcoder, diag.message, bytes, c->nameWork, c->nameWorkSize, &produced, 0);
  // Truncation counts as failure here too; the message then stays in UCS-2 with its old length.
  if (rc != 0) {
    if (detailTraceOn()) {
      if (rc == kTranscodeTruncated) coreTrace("TRUNCATE");
      if (rc == kTranscodeFailed) coreTrace("XCODE");
      coreTrace("****ERROR***** Failed to transcode SQL Error Message");
    }
    return rc;
  }
  if (produced < 0) produced = 0;
  // Keeps one byte of the area for the terminator written below.
  if (produced > kDiagMessageCapacity - 1) produced = kDiagMessageCapacity - 1;
  std::memcpy(diag.message, c->nameWork, static_cast<size_t>(produced));
  diag.message[produced] = '\0';
  diag.messageLength = static_cast<int32_t>(produced);
  return 0;
}

// Turns a failed column count into a status code. SQLSTATE 42S02 means table not found; during an
// existence probe it gives kTableMissing, so the caller can tell absence from a real error.
StatusCode countFailure(StatementContext* ctx, const OpenInput& open, const ErrorRecord& err) {
  const bool missing = ctx->existenceProbe != 0 && blankcmpraw(err.sqlState, 5, "42S02", 5) == 0;
  const SessionRecord* session = sessionRecord();
  const EnginePrivateBlock* e = open.ecb->privateBlock;
  if (session != nullptr && session->encodingId == kWideEncoding) {
    Transcoder* t = e->extraToSession != nullptr ? e->extraToSession : e->ucs2ToSession;
    if (t != nullptr)
      if (StatusCode rc = transcodeMessage(ctx, open, t)) return rc;
  }
  // A nonzero code from the recording wins over both codes below, even for a missing table.
  if (StatusCode reported = recordstmterror(ctx, open.ecb, err)) return reported;
  coreMsgArgs(1, ctx->diag.argText, ctx->diag.argLength);
  return missing ? kTableMissing : IMP_CLI_DESCRIBE;
}

StatusCode exitDescribe(const char* what, StatusCode rc) {
  if (engineTraceOn()) coreTrace("IMPALA:  Exit ipudesc, rc = %s", what);
  return rc;
}

}  // namespace

// Gets the column count from the shape or the driver, attaches a zeroed record to the statement,
// fills it by describe, fixed entries or both, then settles types and lengths.
StatusCode ipudesc(StatementContext* ctx) {
  OpenInput open;
  if (!openinput(ctx, &open)) return noopentable();
  StatementRecord* s = open.statement;
  ErrorRecord err = diagerrorrecord(ctx->diag);
  const Shape* kind = shapeOf(s->flags);

  int16_t n = 0;
  if (kind != nullptr) {
    n = kind->columns;
  } else {
    const int32_t rc = timed(ctx, [&] { return cliNumResultCols(s->hstmt, &n, &err); });
    if (!clisucceeded(rc)) return countFailure(ctx, open, err);
    if (n < 0) n = 0;
  }

  MemoryPool* pool = ctx->pool;
  auto* record = static_cast<BindingRecord*>(pool->mpAlloc(pool, sizeof(BindingRecord), 0));
  const int64_t bytes = static_cast<int64_t>(n) * static_cast<int64_t>(sizeof(ColumnBinding));
  ColumnBinding* columns = nullptr;
  if (record != nullptr && n > 0) {
    columns = static_cast<ColumnBinding*>(pool->mpAlloc(pool, bytes, 0));
    // Clearing record here lets the one test below catch either failed allocation, before the
    // statement's bindings are touched.
    if (columns == nullptr) pool->mpFree(pool, record, sizeof(BindingRecord), 0), record = nullptr;
  }
  if (record == nullptr) return exitDescribe("X_ENOMEM", X_ENOMEM);
  std::memset(record, 0, sizeof *record);
  if (columns != nullptr) std::memset(columns, 0, static_cast<size_t>(bytes));
  record->columnCount = n;
  record->columns = columns;
  // The statement holds the record from here on, also when the describe below fails. With no
  // columns its column pointer is null.
  s->bindings = record;

  if (kind != nullptr && !kind->described) {
    for (int32_t i = 0; i < kind->fixedCount; ++i) apply(kind->fixed[i], record);
  } else {
    const int32_t rc = timed(ctx, [&] { return cliDescribeCols(ctx->connection, s->hstmt, record, &err); });
    if (!clisucceeded(rc)) {
      if (StatusCode reported = recordstmterror(ctx, open.ecb, err)) return reported;
      coreMsgArgs(1, ctx->diag.argText, ctx->diag.argLength);
      return exitDescribe("IMP_DESCRIBE", IMP_CLI_DESCRIBE);
    }
    // The fixed entries go on after the describe, which would otherwise overwrite them with the
    // driver's names.
    for (int32_t i = 0; kind != nullptr && i < kind->fixedCount; ++i) apply(kind->fixed[i], record);
  }

  const bool tableList = kind != nullptr && kind->kind == SR_TABLELIST;
  // Fixed shapes pass through here too: at one server byte and four client bytes a character, the
  // 128 octets of TABLE_NAME become 512.
  for (int32_t i = 0; i < n; ++i) typeAndLength(ctx, open, tableList, columns[i]);
  if (engineTraceOn()) coreTrace("IMPALA:  Exit ipudesc, rc = SUCCESS, num_cols = %d", static_cast<int32_t>(n));
  return 0;
}

StatusCode ipdescr(StatementContext* ctx) {
  if (StatusCode rc = ipudesc(ctx)) return rc;
  if (ctx->columns != nullptr) {
    // Safe to follow only after ipudesc succeeded, since that call sets the bindings.
    const int32_t n = ctx->file->slots[kInputSlot]->bindings->columnCount;
    ctx->columns->columnCount = n;
    ctx->columns->entryCount = n;
  }
  return 0;
}

// Gives each column entry its description out of one shared block. The entry count must be set
// before; an empty list succeeds without allocating.
StatusCode ipalcol(StatementContext* ctx) {
  if (ctx == nullptr || ctx->pool == nullptr) return noopentable();
  ColumnList* list = ctx->columns;
  if (list == nullptr || list->entryCount <= 0 || list->columns == nullptr) return 0;
  const int64_t bytes = static_cast<int64_t>(list->entryCount) * static_cast<int64_t>(sizeof(ColumnDescription));
  auto* block = static_cast<ColumnDescription*>(ctx->pool->mpAlloc(ctx->pool, bytes, 0));
  if (block == nullptr) return X_ENOMEM;
  // These pointers lie inside one allocation, so a single description cannot be freed on its own.
  for (int32_t i = 0; i < list->entryCount; ++i) list->columns[i].description = &block[i];
  return 0;
}
