// ipexec: one complete statement run on the server without a prepare and
// without a result set, for the host's pass-through statements and the
// engine's own DDL. A statement that names a cursor position runs on the main
// statement, which holds the open cursor; every other on the immediate one.
#include "frame/diagnostics.h"
#include "frame/cli.h"
#include "frame/connrecord.h"
#include "frame/filerecord.h"
#include "frame/hostcalls.h"
#include "frame/privateblock.h"
#include "frame/statusnames.h"
#include "sql/names.h"
#include "util/helpers.h"

namespace {

constexpr int32_t kSqlSuccess = 0, kSqlSuccessWithInfo = 1, kSqlNoData = 100;
constexpr int32_t kSqlClose = 0;

bool namesCursorPosition(const EngineControlBlock* ecb, const char* text, int32_t length) {
  const EnginePrivateBlock* block = ecb->privateBlock;
  if (block == nullptr) return false;
  const SqlWordEntry& word = block->words[kWordCurrentOf];
  return word.length > 0 && findstr(text, length, word.text, word.length) >= 0;
}

// The affected-row line the host asks for with its row-count switch.
void traceRowCount(CliHandle stmt) {
  const auto* flags = reinterpret_cast<const TraceFlagRecord*>(g_hostTable->traceFlags);
  if (flags == nullptr || flags->rowCount == 0) return;
  int64_t count = -1;
  ErrorRecord quiet{};
  cliRowCount(stmt, &count, &quiet);
  if (count < 0 || flags->rowCountQuiet != 0 || flags->rowCount == 0) return;
  const int32_t shown = count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
  coreTrace("IMPALA:  %d row(s) affected by INSERT/UPDATE/DELETE or other statement.", shown);
}

}  // namespace

StatusCode ipexec(StatementContext* ctx, char* text) {
  if (ctx == nullptr || ctx->connection == nullptr || ctx->connection->ecb == nullptr || text == nullptr)
    return IMP_BAD_FUNCTION_REQUEST;
  ConnectionContext* conn = ctx->connection;
  EngineControlBlock* ecb = conn->ecb;
  const bool trace = engineTraceOn();
  if (trace) {
    if (ctx->tableName.text != nullptr)
      coreTrace("IMPALA:  Enter ipexec, table is %s, statement %d, connection %d",
                names::TraceText(ctx->tableName).text, ctx->statementNumber, conn->connectionNumber);
    else
      coreTrace("IMPALA:  Enter ipexec, statement %d, connection %d", ctx->statementNumber, conn->connectionNumber);
  }

  // The host may hand a statement enclosed in double quotes; they become blanks.
  const int64_t measured = cstrlen(text);
  const int32_t length = measured > INT32_MAX ? INT32_MAX : static_cast<int32_t>(measured);
  if (length > 0 && text[0] == '"') {
    text[0] = ' ';
    if (text[length - 1] == '"') text[length - 1] = ' ';
  }

  const ConnectionRecord* record = conn->record;
  CliHandle immediate = record != nullptr ? record->immStmt : nullptr;
  CliHandle stmt = record != nullptr && namesCursorPosition(ecb, text, length) ? record->mainStmt : immediate;

  DiagnosticArea& diag = ctx->diag;
  ErrorRecord err = diagerrorrecord(diag);
  err.sqlState[0] = '0';
  const int32_t rc = cliExecDirect(ctx, stmt, text, length, &err);
  // The row count and the close that follow keep their own diagnostics, so
  // the execution's message, native error and SQLSTATE stay as it left them.
  err.message = nullptr;
  err.messageLength = nullptr;
  traceRowCount(stmt);
  ErrorRecord closeErr{};
  cliFreeStmt(conn, immediate, kSqlClose, ctx->statementNumber, &closeErr);

  StatusCode result = 0;
  if (rc != kSqlSuccess) {
    diag.nativeError = rc;
    std::memcpy(diag.sqlState, err.sqlState, 5);
    diag.sqlState[5] = '\0';
    diag.kind = 5;
    if (FileRecord* file = ctx->file) {
      std::memcpy(file->lastState, err.sqlState, 5);
      file->lastState[5] = '\0';
      file->lastNative = err.nativeError;
    }
    const bool warn = rc == kSqlSuccessWithInfo && conn->withInfoAsWarning != 0;
    if (rc == kSqlNoData) {
      result = IMP_NO_DATA;
    } else if (rc != kSqlSuccessWithInfo || warn) {
      if (StatusCode recorded = fwRecordError(ecb, &diag)) return recorded;
      coreMsgArgs(1, diag.argText, diag.argLength);
      result = warn ? IMP_DURING_EXECUTE : IMP_CLI_EXECUTE;
    }
  }
  if (trace) coreTrace("IMPALA:  Exit ipexec, rc = 0x%.8x", result);
  return result;
}
