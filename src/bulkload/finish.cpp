// impalaTerm: at close, the data file is closed, loaded into the temporary
// table with LOAD DATA, copied into the target with INSERT ... SELECT, and
// the temporary table dropped unless BL_DELETE_DATAFILE=NO. A failed load
// becomes message 152. A load whose rows were not all written is not run:
// the data file is the only copy of the accepted rows, so it stays with the
// temporary table and close says why.
#include "bulkload/bulkload.h"
#include "connect/boundedtext.h"
#include "connect/connstrings.h"
#include "frame/diagnostics.h"
#include "frame/routines.h"
#include "frame/statuscodes.h"
#include "frame/statusnames.h"
#include "util/helpers.h"

namespace {

// Ends a load by running two texts the file record already holds, bulkText and then sqlText, on
// the connection's immStmt, the second only if the first succeeded. FR_BULKFILE and bulkState
// carry the load from the row writer to this point, and bulkRows and kInsertFailed decide whether
// anything is run. The state block owns the names used in messages, so it is released last.
constexpr int32_t kErrorLimitRow = 12;   // the host's generic data set row of the error limit

bool keepFiles(const StatementContext* ctx) {
  // Only the data set row is consulted, with no fall-back to the libname row; an absent row means
  // the files are not kept.
  const OptionEntry* e = bulkopts::entry(ctx->dataSetOptions, dsopt::kBlDeleteDatafile, dsopt::kRowCount);
  if (!bulkopts::present(e)) return false;
  const std::string_view v = bulkopts::textOf(e, 0);
  return foldeq(v.data(), static_cast<int32_t>(v.size()), "NO", 2) != 0;
}

bool errorLimitReached(const StatementContext* ctx) {
  if ((ctx->requestFlags & kHostErrorLimit) == 0 || ctx->dataSetOptions == nullptr ||
      ctx->dataSetOptions->genericTable == nullptr)
    return false;
  // The limit is a number kept in the length field of slot 0, not text. With a limit of 5, the
  // fifth row in error reaches it.
  const OptionEntry& limit = ctx->dataSetOptions->genericTable[kErrorLimitRow];
  return limit.value != nullptr && ctx->rowsInError >= limit.value->slot[0].length;
}

int32_t run(StatementContext* ctx, const SqlTextBuffer& text) {
  ErrorRecord err = diagerrorrecord(ctx->diag);
  const int32_t rc = cliExecDirect(ctx, connRecord(ctx)->immStmt, text.text, text.length, &err);
  // The driver's error goes to ctx->diag, where impalaTerm finds it for its message. Codes that
  // clisucceeded accepts become 0, so callers can test against zero.
  if (!clisucceeded(rc)) copydriverdiag(ctx->diag, err);
  return clisucceeded(rc) ? 0 : rc;
}

void dropTemporary(StatementContext* ctx, BulkLoadState* state) {
  EngineControlBlock* ecb = ctx->connection->ecb;
  SqlTextBuffer* out = &ctx->file->bulkText;
  // bulkText is reused for the DROP, so this must not run before the load statement in it has been
  // executed.
  fwTextReset(ecb, out);
  StatusCode rc = fwTextAppend(ecb, "DROP TABLE ", 11, out);
  rc |= appendtempname(ctx, state, out);
  if (connRecord(ctx)->purgeCapable != 0) rc |= fwTextAppend(ecb, " ", 1, out) | fwTextAppend(ecb, "PURGE ", 6, out);
  if (rc != 0) {
    if (engineTraceOn()) coreTrace("IMPALA: impalaTerm: failed to construct DROP TABLE");
    return;
  }
  ErrorRecord err = diagerrorrecord(ctx->diag);
  // The error stays in the local record and is only traced, so a failed drop neither changes the
  // result of close nor overwrites the diagnostics of an earlier statement.
  if (cliExecDirect(ctx, connRecord(ctx)->immStmt, out->text, out->length, &err) != 0 && engineTraceOn())
    coreTrace("IMPALA: impalaTerm: failed to drop temp table");
}

void release(StatementContext* ctx, BulkLoadState* state) {
  MemoryPool* pool = ctx->pool;
  if (state->xcodeBuffer != nullptr) pool->mpFree(pool, state->xcodeBuffer, -1, 4);
  if (state->line != nullptr) pool->mpFree(pool, state->line, state->lineCapacity, 0);
  // A size of 0 marks a path that belongs to the BL_DATAFILE option and is not ours to free.
  if (state->dataPathSize != 0) pool->mpFree(pool, state->dataPath, state->dataPathSize, 0);
  if (state->tempName != nullptr) pool->mpFree(pool, state->tempName, kTempNameSize, 0);
  pool->mpFree(pool, state, sizeof(BulkLoadState), 0);
  ctx->file->bulkState = nullptr;
}

}  // namespace

StatusCode lostState(StatementContext* ctx) {
  constexpr char kReason[] = "the data file of the load is not open";
  // With the flag cleared, a later close returns 0 at once instead of raising the same message
  // again.
  ctx->file->flags &= ~FR_BULKFILE;
  coreMsgArgs(1, kReason, static_cast<int32_t>(sizeof kReason));
  return IMP_BULKLOAD_TERMINATE;
}

StatusCode impalaTerm(StatementContext* ctx) {
  if (engineTraceOn()) {
    if (ctx->tableName.text != nullptr)
      coreTrace("IMPALA: Enter impalaTerm, table is %s, statement %d, connection %d", ctx->tableName.text,
                ctx->statementNumber, ctx->connection->connectionNumber);
    else
      coreTrace("IMPALA: Enter impalaTerm, statement %d, connection %d", ctx->statementNumber,
                ctx->connection->connectionNumber);
  }
  ctx->diag.kind = 0;
  FileRecord* file = ctx->file;
  // The flag is clear when no load was started, and close then has nothing to do.
  if ((file->flags & FR_BULKFILE) == 0) return 0;
  BulkLoadState* state = file->bulkState;
  if (state == nullptr || state->dataFile == nullptr) return lostState(ctx);

  if (engineTraceOn()) coreTrace("IMPALA: impalaTerm: closing file...");
  // The file has to be closed before LOAD DATA reads it. A failed close returns with the flag and
  // the state as they were.
  if (int32_t rc = svcFileClose(state->dataFile)) return rc;
  if (engineTraceOn()) coreTrace("IMPALA: impalaTerm: file successfully closed");
  file->flags &= ~FR_BULKFILE;
  state->dataFile = nullptr;

  StatusCode status = 0;
  bool incomplete = false;
  if (file->bulkRows == 0 || errorLimitReached(ctx)) {
    // Nothing to load: the temporary table and the data file stay.
  } else if ((ctx->requestFlags & kInsertFailed) != 0) {
    // A failed write may have left half a line, so neither statement is run and the message names
    // what is kept.
    incomplete = true;
  } else if ((status = run(ctx, file->bulkText)) != 0) {
    // Impala's LOAD DATA moves the file into the table, so a data file is left to delete only when
    // the load failed.
    if (!keepFiles(ctx)) svcFileDelete(state->dataFileref, sessionHandle());
  } else {
    status = run(ctx, file->sqlText);
    if (!keepFiles(ctx)) dropTemporary(ctx, state);
  }

  StatusCode result = 0;
  if (incomplete) {
    BoundedText reason(ctx->diag.message, kDiagMessageCapacity);
    reason.print("not every row was written; the temporary table %*s and the data file %*s are kept",
                 state->tempNameLen, state->tempName, state->dataPathLen, state->dataPath);
    // The length passed counts the terminating NUL.
    coreMsgArgs(1, reason.buffer, reason.used + 1);
    result = IMP_BULKLOAD_TERMINATE;
  } else if (status != 0) {
    EngineControlBlock* ecb = ctx->connection->ecb;
    // A nonzero answer from fwRecordError is returned as it is; otherwise message 152 carries the
    // recorded text.
    if ((result = fwRecordError(ecb, &ctx->diag)) == 0) {
      coreMsgArgs(1, ctx->diag.argText, ctx->diag.argLength);
      result = IMP_BULKLOAD_TERMINATE;
    }
  }
  release(ctx, state);
  if (engineTraceOn()) coreTrace("IMPALA: impalaTerm: exit");
  return result;
}
