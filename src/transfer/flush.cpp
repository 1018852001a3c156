// Execution of the buffered insert. setinsertbuff hands the row-wise
// parameter array to the driver; doins counts the rows ipins moved in and
// executes once the array is full or a flush asks for it, then settles the
// rows' fate from the parameter status array; flushinsbuf and ipforc send
// the rows still waiting. A row is counted as written only when the driver
// marked it so: every other row of an execution that did not fully succeed
// is reported to the host as failed.
#include "frame/diagnostics.h"
#include "frame/cli.h"
#include "frame/controlblock.h"
#include "frame/hostcalls.h"
#include "frame/routines.h"
#include "frame/statusnames.h"
#include "transfer/insert.h"

namespace {

constexpr int32_t kIsInteger = -6;
constexpr int32_t kAttrParamBindType = 18;
constexpr int32_t kAttrParamOperationPtr = 19;
constexpr int32_t kAttrParamStatusPtr = 20;
constexpr int32_t kAttrParamsProcessedPtr = 21;
constexpr int32_t kAttrParamsetSize = 22;
constexpr uint8_t kVaryingKind = 6;

void* integer(int64_t n) { return reinterpret_cast<void*>(static_cast<intptr_t>(n)); }

int32_t setParamsetSize(StatementContext* ctx, StatementRecord* sr, int32_t rows, ErrorRecord* err) {
  return cliSetStmtAttr(ctx->connection, sr->hstmt, kAttrParamsetSize, integer(rows), kIsInteger, err);
}

// The rows of the last execution that the driver did not mark as written.
int32_t failedRows(const BindingRecord* b, int32_t rows) {
  int32_t failed = 0;
  for (int32_t r = 0; r < rows; ++r) {
    const uint16_t s = b->paramStatus[r];
    if (s != kParamSuccess && s != kParamSuccessWithInfo) ++failed;
  }
  return failed;
}

// Every buffered row's cells back to the column's length for the next rows.
void resetCells(StatementContext* ctx, StatementRecord* sr, int32_t rows) {
  const ColumnList* list = ctx->columns;
  if (list == nullptr) return;
  BindingRecord* b = sr->bindings;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t k = 0; k < b->columnCount; ++k) {
      const auto* c = static_cast<const HostColumn*>(b->hostColumns[k]);
      int64_t length = sr->insertSizes[k];
      if (length == 0) length = c->kind == kVaryingKind ? c->varyingBufferSize : c->description->length;
      if (length == 0) length = c->recordLength;
      *insertcell(sr, k, r) = length;
    }
}

int32_t exitDoins(int32_t rc, const char* how = "") {
  if (engineTraceOn()) coreTrace("IMPALA:  Exit doins%s, rc = 0x%.8x", how, rc);
  return rc;
}

}  // namespace

int32_t setinsertbuff(StatementContext* ctx, int32_t rows, int32_t width) {
  if (engineTraceOn())
    coreTrace("IMPALA:  Enter setinsertbuff, table is %s, numrows = %d, statement %d, connection %d",
              ctx->tableName.text != nullptr ? ctx->tableName.text : "", rows, ctx->statementNumber,
              ctx->connection->connectionNumber);
  StatementRecord* sr = insertstatement(ctx);
  BindingRecord* b = sr->bindings;
  ErrorRecord err = diagerrorrecord(ctx->diag);
  const struct {
    int32_t attribute;
    void* value;
  } attributes[] = {
      {kAttrParamBindType, integer(width)},
      {kAttrParamsetSize, integer(rows)},
      {kAttrParamOperationPtr, b->paramOperation},
      {kAttrParamStatusPtr, b->paramStatus},
      {kAttrParamsProcessedPtr, &b->rowsProcessed},
  };
  int32_t rc = kSqlSuccess;
  for (const auto& a : attributes) {
    rc = cliSetStmtAttr(ctx->connection, sr->hstmt, a.attribute, a.value, kIsInteger, &err);
    if (!clisucceeded(rc)) break;
  }
  if (rows > 1) {
    if (clisucceeded(rc)) {
      ctx->file->flags |= FR_ARRAYINSERT;
      b->rowsPerExecute = rows;
    } else {
      b->rowsPerExecute = 1;
      rc = setinsertbuff(ctx, 1, width);
    }
  }
  if (engineTraceOn()) coreTrace("IMPALA:  Exit setinsertbuff, rc = 0x%.8x", rc);
  return rc;
}

int32_t doins(StatementContext* ctx, ErrorRecord* err) {
  if (engineTraceOn()) traceinsertentry("doins", ctx);
  StatementRecord* sr = insertstatement(ctx);
  BindingRecord* b = sr->bindings;
  const int32_t rows = b->rowsPerExecute;
  const bool flush = (sr->flags & SR_FLUSH) != 0;
  // A flush brings no row of its own.
  const int32_t buffered = flush ? b->rowsBuffered : b->rowsBuffered + 1;
  b->rowsBuffered = buffered;
  if (buffered < rows && !flush) return exitDoins(kSqlSuccess);

  const bool array = rows > 1 && (ctx->file->flags & FR_ARRAYINSERT) != 0;
  if (flush && buffered < rows) {
    for (int32_t r = buffered; r < rows; ++r) b->paramOperation[r] = kParamIgnore;
    const int32_t rc = setParamsetSize(ctx, sr, buffered, err);
    if (!clisucceeded(rc)) {
      // Nothing was sent: the rows stay buffered and the array whole, so the
      // next execution sends each of them once.
      for (int32_t r = buffered; r < rows; ++r) b->paramOperation[r] = kParamProceed;
      return exitDoins(rc, " (failed setting PARAMSET_SIZE)");
    }
  }
  if (array)
    for (int32_t r = 0; r < buffered; ++r) b->paramStatus[r] = kStatusUnmarked;

  int32_t result = cliExecute(ctx, sr->hstmt, err);

  int32_t restore = kSqlSuccess;
  if (flush && buffered < rows) {
    for (int32_t r = buffered; r < rows; ++r) b->paramOperation[r] = kParamProceed;
    ErrorRecord own = diagerrorrecord(ctx->diag);
    restore = setParamsetSize(ctx, sr, rows, &own);
    if (!clisucceeded(restore)) {
      // The driver would now send fewer rows than the array holds.
      sr->flags |= SR_INSERTSTOPPED;
      *err = own;
    }
  }

  if (array && result != kSqlSuccess) {
    const int32_t failed = failedRows(b, buffered);
    if (result == kSqlSuccessWithInfo && failed > 0) result = kRowsFailed;
    // The host counts the failing call itself.
    if (failed > 1) ctx->rowsInError += failed - 1;
  }
  resetCells(ctx, sr, buffered);
  b->rowsBuffered = 0;
  if (!clisucceeded(restore)) return exitDoins(restore, " (failed re-setting PARAMSET_SIZE)");
  return exitDoins(result);
}

StatusCode flushinsbuf(StatementContext* ctx) {
  StatementRecord* sr = insertstatement(ctx);
  if ((ctx->file->flags & FR_ARRAYINSERT) == 0 || sr == nullptr || sr->bindings == nullptr ||
      sr->bindings->rowsBuffered == 0)
    return 0;
  sr->flags |= SR_FLUSH;
  ErrorRecord err = diagerrorrecord(ctx->diag);
  const int32_t rc = doins(ctx, &err);
  sr->flags &= ~SR_FLUSH;
  if (rc == kSqlSuccess) return 0;
  if (rc == kSqlSuccessWithInfo) {
    // Written with a warning: the driver's text goes to the host, the status is success.
    reportinsertfailure(ctx, err, 0);
    return 0;
  }
  StatusCode code = reportinsertfailure(ctx, err, IMP_DURING_INSERT);
  if (code != IMP_DURING_INSERT) return code;
  fwAdjustFailure(ctx->connection->ecb, ctx, &code);
  return code;
}

StatusCode ipforc(StatementContext* ctx) {
  if (ctx == nullptr || ctx->file == nullptr || ctx->connection == nullptr) return IMP_BAD_FUNCTION_REQUEST;
  if (engineTraceOn()) traceinsertentry("ipforc", ctx);
  const StatusCode rc = flushinsbuf(ctx);
  if (engineTraceOn()) {
    if (rc < 0)
      coreTrace("IMPALA:  Exit ipforc (flushinsbuf error), rc = 0x%.8x", rc);
    else
      coreTrace("IMPALA:  Exit ipforc, rc = 0x%.8x", rc);
  }
  return rc;
}
