// Open and close of tables. ipopen makes the per-table state (the FileRecord
// and its input StatementRecord), decides from the options how rows are
// fetched, whether output goes through the bulk loader and how empty values
// are written, then sets the connection attributes of the open mode
// (setconloc). setstop sets the statement attributes of a statement just
// allocated. ipclose finishes what is pending (buffered inserts, a bulk load,
// an interrupted statement), drops every statement of the table and frees its
// state; it keeps the worst result of its stages, so a failed flush or load is
// never reported as success.
#include <cstring>
#include <string_view>

#include "frame/cli.h"
#include "frame/connrecord.h"
#include "frame/controlblock.h"
#include "frame/diagnostics.h"
#include "frame/filerecord.h"
#include "frame/hostcalls.h"
#include "frame/privateblock.h"
#include "frame/routines.h"
#include "frame/statusnames.h"
#include "options/optionrows.h"
#include "util/helpers.h"

namespace {

constexpr int32_t kIsInteger = -6;  // SQL_IS_INTEGER: the value argument carries the number
constexpr int32_t kSqlDrop = 1;

// Connection attributes and values.
constexpr int32_t kAttrAccessMode = 101, kAttrTrace = 104, kAttrTraceFile = 105;
constexpr intptr_t kModeReadWrite = 0, kModeReadOnly = 1;
// An access-mode answer that lets the open go on as if the mode were set.
constexpr int32_t kAccessModeIgnored = -999;

// Statement attributes and values.
constexpr int32_t kAttrQueryTimeout = 0, kAttrCursorType = 6, kAttrConcurrency = 7, kAttrSimulateCursor = 10,
                  kAttrRowArraySize = 27;
constexpr intptr_t kCursorForwardOnly = 0, kCursorStatic = 3, kConcurReadOnly = 1, kSimulateUnique = 1;

// Rows of the host's generic option tables.
constexpr int32_t kSharingRow = 2;    // libname: connection sharing
constexpr int32_t kNullModeRow = 6;   // data set: YES always NULL, NO never NULL
constexpr int32_t kNullTextRow = 7;   // data set: the text of an empty value

constexpr int32_t kNamedStatementKind = 2;
constexpr char kNamedStatement[] = "IMP_HSTMT";
constexpr char kBlank[] = " ";

enum class Mode { None, Update, Output, Input, Other };

// Update first, then output, then input; a word with none of the bits gets
// nothing mode-specific.
Mode modeOf(uint32_t word) {
  if (word == 0) return Mode::None;
  if ((word & kOpenUpdate) != 0) return Mode::Update;
  if ((word & kOpenOutput) != 0) return Mode::Output;
  if ((word & kOpenInput) != 0) return Mode::Input;
  return Mode::Other;
}

const char* modeText(Mode mode) {
  return mode == Mode::Update ? "UPDATE" : mode == Mode::Output ? "OUTPUT" : "INPUT";
}

// ---- options -------------------------------------------------------------------

// Row r of an engine option table that holds `rows` rows; null when the set
// or its table is missing.
const OptionEntry* engineRow(const OptionSet* set, int32_t r, int32_t rows) {
  if (set == nullptr || set->table == nullptr || r < 0 || r >= rows) return nullptr;
  return &set->table[r];
}
const OptionEntry* libRow(const StatementContext* ctx, int32_t r) {
  return engineRow(ctx->connection->libnameOptions, r, libopt::kRowCount);
}
const OptionEntry* dsRow(const StatementContext* ctx, int32_t r) {
  return engineRow(ctx->dataSetOptions, r, dsopt::kRowCount);
}
const OptionEntry* genericRow(const OptionSet* set, int32_t r) {
  return set != nullptr && set->genericTable != nullptr ? &set->genericTable[r] : nullptr;
}

bool present(const OptionEntry* e) { return e != nullptr && e->present != 0 && e->value != nullptr; }
bool given(const OptionEntry* e) { return e != nullptr && e->givenByUser != 0 && e->value != nullptr; }
std::string_view text(const OptionEntry* e) {
  if (e == nullptr || e->value == nullptr) return {};
  const CountedText& t = e->value->slot[0];
  if (t.text == nullptr || t.length <= 0) return {};
  return {t.text, static_cast<size_t>(t.length)};
}
// An integer option keeps its number in the length word of slot 0.
int32_t number(const OptionEntry* e) { return e != nullptr && e->value != nullptr ? e->value->slot[0].length : 0; }
bool is(std::string_view value, std::string_view word) {
  return foldeq(value.data(), static_cast<int32_t>(value.size()), word.data(), static_cast<int32_t>(word.size())) != 0;
}

// The data set's row when the user gave it there, else the library's.
const OptionEntry* givenFirst(const StatementContext* ctx, int32_t dsRowNumber, int32_t libRowNumber) {
  const OptionEntry* ds = dsRow(ctx, dsRowNumber);
  return given(ds) ? ds : libRow(ctx, libRowNumber);
}
// The data set's row when it has a value there, else the library's.
const OptionEntry* presentFirst(const StatementContext* ctx, int32_t dsRowNumber, int32_t libRowNumber) {
  const OptionEntry* ds = dsRow(ctx, dsRowNumber);
  return present(ds) ? ds : libRow(ctx, libRowNumber);
}

bool dummyConnect(const StatementContext* ctx) {
  const OptionEntry* e = libRow(ctx, libopt::kDummyConnect);
  return present(e) && is(text(e), "YES");
}
bool sharedConnection(const StatementContext* ctx) {
  const OptionEntry* e = genericRow(ctx->connection->libnameOptions, kSharingRow);
  return present(e) && (is(text(e), "SHARED") || is(text(e), "GLOBAL"));
}

// ---- traces and driver failures ---------------------------------------------------

// A counted or driver text made NUL-terminated for a trace, cut to the room.
template <int32_t N>
struct TraceText {
  char text[N];
  TraceText(const char* from, int64_t length) {
    size_t n = from != nullptr && length > 0 ? static_cast<size_t>(length < N - 1 ? length : N - 1) : 0;
    if (n > 0) {
      const void* end = std::memchr(from, '\0', n);
      if (end != nullptr) n = static_cast<size_t>(static_cast<const char*>(end) - from);
      std::memcpy(text, from, n);
    }
    text[n] = '\0';
  }
};
using MessageText = TraceText<kDiagMessageCapacity>;

template <typename... A>
void trace(const char* format, A... args) {
  if (engineTraceOn()) coreTrace(format, args...);
}
// "IMPALA:  <what>" and the driver's message under it.
void traceDriverMessage(const StatementContext* ctx, const char* what) {
  if (!engineTraceOn()) return;
  coreTrace("IMPALA:  %s", what);
  MessageText message(ctx->diag.message, ctx->diag.messageLength);
  coreTrace("IMPALA:  %s", message.text);
}

EngineControlBlock* ecbOf(const StatementContext* ctx) { return ctx->connection->ecb; }

// The driver's diagnostic into the context's area; the support module's code
// when it gives one, else its message argument, the trace line if any, and `own`.
StatusCode driverFailure(StatementContext* ctx, const ErrorRecord& err, StatusCode own, const char* line = nullptr) {
  const StatusCode rc = reportdriverfailure(ecbOf(ctx), ctx->diag, err, own);
  if (rc == own && line != nullptr) trace(line);
  return rc;
}

// A context the engine cannot work on: no connection, no engine, or (for
// close and setstop) no FileRecord because the open never made one.
StatusCode noEngineState() { return engineblockaccess(); }
bool usable(const StatementContext* ctx) {
  return ctx != nullptr && ctx->connection != nullptr && ctx->connection->ecb != nullptr && ctx->pool != nullptr;
}

void* integer(intptr_t value) { return reinterpret_cast<void*>(value); }

// The next cursor open on this connection prepares its statement again.
void markForReprepare(ConnectionRecord* record) {
  if (record != nullptr && (record->prepareState & kPrepared) != 0) record->prepareState |= kPrepareAgain;
}

// ---- open ------------------------------------------------------------------------

void decideBulkLoad(StatementContext* ctx, FileRecord* file, Mode mode) {
  const OptionEntry* e = givenFirst(ctx, dsopt::kBulkload, libopt::kBulkload);
  if (given(e) && is(text(e), "YES") && mode != Mode::Input) file->flags |= FR_BULKLOAD;
}

void decideEmptyValues(const StatementContext* ctx, FileRecord* file) {
  file->nullMode = 0;
  file->nullText = kBlank;
  const OptionEntry* mode = genericRow(ctx->dataSetOptions, kNullModeRow);
  if (given(mode)) {
    if (is(text(mode), "YES"))
      file->nullMode = 1;
    else if (is(text(mode), "NO"))
      file->nullMode = 2;
  }
  const OptionEntry* blank = genericRow(ctx->dataSetOptions, kNullTextRow);
  if (given(blank) && blank->value->slot[0].text != nullptr) file->nullText = blank->value->slot[0].text;
}

void decideFetch(const StatementContext* ctx, FileRecord* file, Mode mode) {
  const OptionEntry* e = presentFirst(ctx, dsopt::kReadbuff, libopt::kReadbuff);
  file->rowsPerBlock = number(e);
  if (mode == Mode::Update) {
    file->rowsPerBlock = 1;
  } else if (file->rowsPerBlock == 0 && given(e)) {
    // READBUFF=0 asked for one row per fetch.
  } else if (mode == Mode::Input) {
    file->flags |= FR_BLOCKFETCH;
    if (file->rowsPerBlock == 0) file->flags |= FR_AUTOGUESS;
  }
}

void* allocateZeroed(MemoryPool* pool, int64_t size) {
  void* block = pool->mpAlloc(pool, size, 0);
  if (block != nullptr) std::memset(block, 0, static_cast<size_t>(size));
  return block;
}

StatusCode exitOpen(StatusCode rc) {
  trace("IMPALA:  Exit ipopen, rc = 0x%.8x", rc);
  return rc;
}
StatusCode openOutOfMemory() {
  trace("IMPALA:  Exit ipopen, rc = X_ENOMEM");
  return X_ENOMEM;
}

// ---- close -----------------------------------------------------------------------

// Errors are negative, warnings positive: a later error replaces an earlier
// warning, nothing replaces an earlier error, and the first warning stays.
StatusCode worse(StatusCode kept, StatusCode next) {
  if (kept < 0) return kept;
  if (next < 0) return next;
  return kept != 0 ? kept : next;
}

void release(MemoryPool* pool, void* block, int64_t size) {
  if (block != nullptr) pool->mpFree(pool, block, size, 0);
}

void releaseBinding(MemoryPool* pool, BindingRecord* binding) {
  if (binding == nullptr) return;
  release(pool, binding->columns, int64_t{binding->columnCount} * int64_t{sizeof(ColumnBinding)});
  release(pool, binding, sizeof(BindingRecord));
}

// The arrays the insert set-up hangs on the insert statement: sizes per
// parameter, row status and operation arrays, and the column order.
void releaseInsertArrays(MemoryPool* pool, StatementRecord* s) {
  BindingRecord* b = s->bindings;
  if (b == nullptr) return;
  release(pool, s->insertSizes, int64_t{b->columnCount} * int64_t{sizeof(int32_t)});
  release(pool, b->paramStatus, b->paramArrayBytes);
  release(pool, b->paramOperation, b->paramArrayBytes);
  release(pool, b->hostColumns, int64_t{b->columnCount} * int64_t{sizeof(void*)});
  s->insertSizes = nullptr;
  b->paramStatus = b->paramOperation = nullptr;
  b->hostColumns = nullptr;
}

void releaseStatement(StatementContext* ctx, StatementRecord* s, int slot, ErrorRecord& err) {
  MemoryPool* pool = ctx->pool;
  if (slot == kInsertSlot) releaseInsertArrays(pool, s);
  releaseBinding(pool, s->bindings);
  releaseBinding(pool, s->keyBindings);
  release(pool, s->rowBuffer, s->rowBufferSize);
  release(pool, s->keyBuffer, s->keyBufferSize);
  // A statement never allocated (no prepare, or DUMMY_CONNECT) has nothing to drop.
  if (s->hstmt != nullptr) cliFreeStmt(ctx->connection, s->hstmt, kSqlDrop, ctx->statementNumber, &err);
  fwTextFree(ecbOf(ctx), &s->sqlText);
  pool->mpFree(pool, s, sizeof(StatementRecord), 0);
}

void releaseFile(StatementContext* ctx, ErrorRecord& err) {
  FileRecord* file = ctx->file;
  for (int slot = 0; slot < kStatementSlots; ++slot) {
    if (file->slots[slot] == nullptr) continue;
    releaseStatement(ctx, file->slots[slot], slot, err);
    file->slots[slot] = nullptr;
  }
  fwTextFree(ecbOf(ctx), &file->sqlText);
  if ((file->flags & FR_BULKLOAD) != 0) fwTextFree(ecbOf(ctx), &file->bulkText);
  ctx->pool->mpFree(ctx->pool, file, sizeof(FileRecord), 0);
  ctx->file = nullptr;
}

StatementRecord* interruptedStatement(const StatementContext* ctx) {
  const Mode mode = modeOf(ctx->openMode);
  const int slot = mode == Mode::Update ? kUpdateSlot : mode == Mode::Output ? kInsertSlot : kInputSlot;
  return ctx->file->slots[slot];
}

// Cancels the statement of an interrupted table and, when the interface has
// it registered, lets the listener react before the statement is dropped.
StatusCode cancelInterrupted(StatementContext* ctx, ErrorRecord& err) {
  StatementRecord* s = interruptedStatement(ctx);
  const EnginePrivateBlock* block = ecbOf(ctx)->privateBlock;
  InterruptListener* listener = block != nullptr ? block->listener : nullptr;
  if (s == nullptr || s->hstmt == nullptr || listener == nullptr) return 0;

  listener->cancel.store(1, std::memory_order_release);
  const int32_t cancelled = cliCancel(s->hstmt, &err);
  StatusCode rc = 0;
  void* item = nullptr;
  if (svcFindNamed(sessionHandle(), kNamedStatementKind, kNamedStatement, static_cast<int32_t>(sizeof kNamedStatement - 1),
                   &item, 0) == 0 &&
      item != nullptr) {
    KernelEvent* event = listener->events[kListenerCloseEvent];
    event->zqtEventPost(event, 0);
    int32_t timeout = -1;
    rc = wtgwait(&timeout, 1, 2, listener->waitList);
  }
  listener->cancel.store(0, std::memory_order_release);
  // The driver's answer never reaches the host as a status of its own.
  if (!clisucceeded(cancelled)) rc = driverFailure(ctx, err, IMP_CLI_COMMAND);
  return rc;
}

}  // namespace

StatusCode ipopen(StatementContext* ctx) {
  if (!usable(ctx)) return noEngineState();
  EngineControlBlock* ecb = ecbOf(ctx);
  ctx->diag.kind = 0;
  const Mode mode = modeOf(ctx->openMode);
  const int32_t connection = ctx->connection->connectionNumber;
  if (engineTraceOn()) {
    if (ctx->tableName.text != nullptr) {
      TraceText<kDiagMessageCapacity> table(ctx->tableName.text, ctx->tableName.length);
      coreTrace("IMPALA:  Enter ipopen, table is %s, openmode is %s, statement %d, connection %d", table.text,
                modeText(mode), ctx->statementNumber, connection);
    } else {
      coreTrace("IMPALA:  Enter ipopen, openmode is %s, statement %d, connection %d", modeText(mode),
                ctx->statementNumber, connection);
    }
  }

  if ((present(libRow(ctx, libopt::kUser)) || present(libRow(ctx, libopt::kPwd))) &&
      present(dsRow(ctx, dsopt::kHdfsPrincipal)))
    return exitOpen(IMP_PRINCIPAL_WITH_USER);

  MemoryPool* pool = ctx->pool;
  auto* file = static_cast<FileRecord*>(allocateZeroed(pool, sizeof(FileRecord)));
  if (file == nullptr) return openOutOfMemory();
  ctx->file = file;

  decideBulkLoad(ctx, file, mode);
  if (mode != Mode::Input) decideEmptyValues(ctx, file);

  const SessionRecord* session = sessionRecord();
  const EncodingRecord* encodings = encodingRecord();
  ctx->dbmsEncoding = session != nullptr && session->encodingId == kWideEncoding ? kUcs2Encoding
                      : encodings != nullptr                                     ? encodings->session
                                                                                 : 0;
  ctx->requestFlags |= kOpenedByEngine;

  if (StatusCode rc = fwTextInit(ecb, pool, &file->sqlText, ecb->textCapacity)) return exitOpen(rc);
  if ((file->flags & FR_BULKLOAD) != 0)
    if (StatusCode rc = fwTextInit(ecb, pool, &file->bulkText, ecb->textCapacity)) return exitOpen(rc);

  auto* input = static_cast<StatementRecord*>(allocateZeroed(pool, sizeof(StatementRecord)));
  if (input == nullptr) return openOutOfMemory();
  file->slots[kInputSlot] = input;
  if (StatusCode rc = fwTextInit(ecb, pool, &input->sqlText, ecb->textCapacity)) return exitOpen(rc);

  decideFetch(ctx, file, mode);
  if (engineTraceOn() && ctx->tableName.text != nullptr) {
    TraceText<kDiagMessageCapacity> table(ctx->tableName.text, ctx->tableName.length);
    coreTrace((file->flags & FR_BLOCKFETCH) != 0 ? "IMPALA: Using EXTENDED FETCH for file %s on connection %d"
                                                 : "IMPALA: Using FETCH for file %s on connection %d",
              table.text, connection);
  }
  return exitOpen(setconloc(ctx));
}

StatusCode setconloc(StatementContext* ctx) {
  if (!usable(ctx)) return noEngineState();
  if (dummyConnect(ctx)) return 0;
  ConnectionRecord* record = ctx->connection->record;
  CliHandle connection = record != nullptr ? record->connection : nullptr;
  ErrorRecord err = diagerrorrecord(ctx->diag);

  const OptionEntry* traceRow = libRow(ctx, libopt::kTrace);
  const OptionEntry* fileRow = libRow(ctx, libopt::kTracefile);
  if (present(traceRow) || present(fileRow)) {
    bool on = false;
    if (present(fileRow)) {
      const std::string_view path = text(fileRow);
      cliSetConnectAttr(connection, kAttrTraceFile, const_cast<char*>(path.data()), static_cast<int32_t>(path.size()),
                        &err);
      on = true;
    }
    if (present(traceRow)) {
      if (is(text(traceRow), "YES"))
        on = true;
      else if (is(text(traceRow), "NO"))
        on = false;
    }
    cliSetConnectAttr(connection, kAttrTrace, integer(on ? 1 : 0), kIsInteger, &err);
  }

  switch (modeOf(ctx->openMode)) {
    case Mode::None:
      if (!sharedConnection(ctx)) markForReprepare(record);
      return 0;
    case Mode::Update: {
      const int32_t rc = cliSetConnectAttr(connection, kAttrAccessMode, integer(kModeReadWrite), kIsInteger, &err);
      markForReprepare(record);
      if (clisucceeded(rc)) {
        trace("IMPALA:  Set connection's SQL_ACCESS_MODE to READ/WRITE");
        return 0;
      }
      traceDriverMessage(ctx, "Could not set connection's SQL_ACCESS_MODE to READ/WRITE");
      return rc == kAccessModeIgnored ? 0 : driverFailure(ctx, err, IMP_CLI_COMMAND);
    }
    case Mode::Input: {
      if (sharedConnection(ctx)) return 0;
      const int32_t rc = cliSetConnectAttr(connection, kAttrAccessMode, integer(kModeReadOnly), kIsInteger, &err);
      if (clisucceeded(rc))
        trace("IMPALA:  Set connection's SQL_ACCESS_MODE to READ ONLY");
      else
        traceDriverMessage(ctx, "Could not set connection's SQL_ACCESS_MODE to READ ONLY");
      return 0;
    }
    case Mode::Output:
    case Mode::Other:
      return 0;
  }
  return 0;
}

StatusCode setstop(StatementContext* ctx) {
  if (!usable(ctx) || ctx->file == nullptr || ctx->file->slots[kInputSlot] == nullptr) return noEngineState();
  ConnectionContext* conn = ctx->connection;
  const FileRecord* file = ctx->file;
  CliHandle statement = file->slots[kInputSlot]->hstmt;
  ErrorRecord err = diagerrorrecord(ctx->diag);

  const Mode mode = modeOf(ctx->openMode);
  if (mode == Mode::Update) {
    cliSetStmtAttr(conn, statement, kAttrSimulateCursor, integer(kSimulateUnique), kIsInteger, &err);
  } else if (mode == Mode::Input) {
    if (clisucceeded(cliSetStmtAttr(conn, statement, kAttrConcurrency, integer(kConcurReadOnly), kIsInteger, &err)))
      trace("IMPALA:  Set statement's SQL_CONCURRENCY to READ ONLY");
    else
      traceDriverMessage(ctx, "Could not set statement's SQL_CONCURRENCY to READ ONLY");
  }

  const OptionEntry* cursor = givenFirst(ctx, dsopt::kCursorType, libopt::kCursorType);
  if (given(cursor)) {
    const std::string_view type = text(cursor);
    const bool forward = is(type, "FORWARD_ONLY"), fixed = is(type, "STATIC");
    if (forward || fixed) {
      const int32_t rc = cliSetStmtAttr(conn, statement, kAttrCursorType,
                                        integer(forward ? kCursorForwardOnly : kCursorStatic), kIsInteger, &err);
      // A driver that changed the cursor type (with information) did not give the one asked for.
      if (present(cursor) && rc != 0)
        return driverFailure(ctx, err, IMP_CURSOR_TYPE, "IMPALA:  Could not set statement's CURSOR TYPE");
    }
  }

  if (file->rowsPerBlock != 0 && (file->flags & FR_BLOCKFETCH) != 0) {
    if (!clisucceeded(cliSetStmtAttr(conn, statement, kAttrRowArraySize, integer(file->rowsPerBlock), kIsInteger, &err)))
      traceDriverMessage(ctx, "Unable to set ROWSET_SIZE value");
  }

  const OptionEntry* timeout = presentFirst(ctx, dsopt::kQueryTimeout, libopt::kQueryTimeout);
  if (present(timeout)) {
    const ConnectionRecord* record = conn->record;
    CliHandle immediate = record != nullptr ? record->immStmt : nullptr;
    for (CliHandle target : {statement, immediate}) {
      if (!clisucceeded(cliSetStmtAttr(conn, target, kAttrQueryTimeout, integer(number(timeout)), kIsInteger, &err)))
        traceDriverMessage(ctx, "Unable to set QUERY_TIMEOUT value");
    }
  }
  return 0;
}

StatusCode ipnoupd(StatementContext* ctx) {
  return ctx != nullptr && (ctx->openMode & kOpenUpdate) != 0 ? IMP_NO_UPDATE : 0;
}

StatusCode ipclose(StatementContext* ctx) {
  if (!usable(ctx) || ctx->file == nullptr) {
    const StatusCode rc = noEngineState();
    trace("IMPALA:  Exit ipclose, rc = 0x%.8x", rc);
    return rc;
  }
  EngineControlBlock* ecb = ecbOf(ctx);
  FileRecord* file = ctx->file;
  ErrorRecord err = diagerrorrecord(ctx->diag);
  StatusCode status = 0;

  if ((file->flags & FR_ARRAYINSERT) != 0) {
    const StatusCode rc = flushinsbuf(ctx);
    file->flags &= ~FR_ARRAYINSERT;
    if (rc < 0) {
      trace("IMPALA:  Exit ipclose, rc = 0x%.8x", rc);
      fwReportClose(ecb, ctx->session, &ctx->diag, rc);
    }
    status = worse(status, rc);
  }

  bool loadFailed = false;
  if ((file->flags & FR_BULKFILE) != 0) {
    const StatusCode rc = impalaTerm(ctx);
    if (rc != 0) {
      trace("IMPALA: Exit ipclose, rc = 0x%.8x", rc);
      fwReportClose(ecb, ctx->session, &ctx->diag, rc);
      loadFailed = true;
    }
    status = worse(status, rc);
  }

  if (!loadFailed && (ctx->interruptWord & kInterrupted) != 0) status = worse(status, cancelInterrupted(ctx, err));

  releaseFile(ctx, err);
  trace("IMPALA:  Exit ipclose, rc = 0x%.8x", status);
  return status;
}
