// Prepare of an open table's statement and the cursor close that ends a
// describe: ipprep allocates the input statement when needed, appends the
// OBS= limit once, prepares the text and tells a missing table apart during
// an existence probe; ipdesctq and ipdesct close what a describe left open.
#include "transfer/prepare.h"

#include <cstring>
#include <string_view>

#include "frame/cli.h"
#include "frame/diagnostics.h"
#include "frame/hostcalls.h"
#include "frame/privateblock.h"
#include "frame/routines.h"
#include "frame/statusnames.h"
#include "util/helpers.h"

namespace {

constexpr int32_t kSqlNoData = 100;
constexpr int32_t kSqlClose = 0;
constexpr int32_t kSqlDrop = 1;
// The largest int32_t, which is what makes the narrowing of obsLimit in appendLimit lossless.
constexpr int64_t kMaxLimit = 2147483647;

// SQLSTATEs that mean the table is not there, tested in this order; 42000
// and HY000 mean it only with one of the analyser's texts below.
constexpr const char* kMissingStates[] = {"S0002", "42S02", "42710", "42809", "45000", "S1000", "42704", "42P01"};
constexpr std::string_view kMissingTexts[] = {"AnalysisException: Could not resolve table reference:",
                                              "AnalysisException: Table does not exist:"};

// Both sides are given as five characters, the fixed length of a SQLSTATE, so a state added to the
// tables must be exactly that long.
bool stateIs(const ErrorRecord& err, const char* state) { return blankcmpraw(err.sqlState, 5, state, 5) == 0; }

// Clamps the length to between 0 and kDiagMessageCapacity, because a driver may report the full
// length of a message it had to cut; findstr then stays inside the buffer.
int32_t messageLength(const DiagnosticArea& diag) {
  if (diag.message == nullptr || diag.messageLength <= 0) return 0;
  return diag.messageLength < kDiagMessageCapacity ? diag.messageLength : kDiagMessageCapacity;
}

// A state from the list decides alone, whatever the message says. 42000 and HY000 also cover other
// errors, so a 42000 for a syntax error finds neither text and gives false.
bool tableMissing(const ErrorRecord& err, const DiagnosticArea& diag) {
  for (const char* state : kMissingStates)
    if (stateIs(err, state)) return true;
  if (!stateIs(err, "42000") && !stateIs(err, "HY000")) return false;
  // Any offset from 0 up counts as found, so a prefix in front of the analyser's text does no
  // harm.
  for (std::string_view text : kMissingTexts)
    if (findstr(diag.message, messageLength(diag), text.data(), static_cast<int32_t>(text.size())) >= 0) return true;
  return false;
}

// The length test must come before memcmp: with a tail longer than the text, the start address
// would lie before the buffer.
bool textEndsWith(const SqlTextBuffer& text, const char* tail, int32_t length) {
  return text.text != nullptr && length <= text.length &&
         std::memcmp(text.text + text.length - length, tail, static_cast<size_t>(length)) == 0;
}

// OBS= as a LIMIT clause. The text keeps it, so a statement prepared again
// (after its handle was dropped) already ends with it and gets no second one.
StatusCode appendLimit(StatementContext* ctx, const OpenInput& open) {
  // A limit outside 1 to 2147483647 means no clause, not an error: the text stays as it is and the
  // prepare goes on.
  if (ctx->obsLimit < 1 || ctx->obsLimit > kMaxLimit) return 0;
  char digits[12];
  const int32_t count = itoa10(static_cast<int32_t>(ctx->obsLimit), digits);
  if (count <= 0) {
    if (engineTraceOn()) coreTrace("IMPALA:  Unable to set LIMIT for OBS= implementation");
    return 0;
  }
  EngineControlBlock* ecb = open.ecb;
  const SqlWordEntry& limit = ecb->privateBlock->words[kWordLimit];
  // Only a blank of one to four bytes is taken, as tail reserves four for it; any other length
  // counts as 0, and the clause is then built without it.
  const int32_t blank = ecb->blankLength > 0 && ecb->blankLength <= 4 ? ecb->blankLength : 0;
  char tail[4 + sizeof limit.text + sizeof digits];
  int32_t used = 0;
  const int32_t limitLength = limit.length > 0 && limit.length <= static_cast<int32_t>(sizeof limit.text) ? limit.length : 0;
  std::memcpy(tail + used, ecb->blankText, static_cast<size_t>(blank)), used += blank;
  std::memcpy(tail + used, limit.text, static_cast<size_t>(limitLength)), used += limitLength;
  std::memcpy(tail + used, digits, static_cast<size_t>(count)), used += count;
  SqlTextBuffer& text = open.statement->sqlText;
  if (textEndsWith(text, tail, used)) return 0;
  // These appends must add the same three pieces in the same order as tail. If they drift apart,
  // textEndsWith no longer recognises the clause and a repeated prepare adds a second one.
  if (StatusCode rc = fwTextAppend(ecb, ecb->blankText, blank, &text)) return rc;
  if (StatusCode rc = fwTextAppend(ecb, limit.text, limitLength, &text)) return rc;
  return fwTextAppend(ecb, digits, count, &text);
}

// DEBUG=DBMS_SELECT (or a leading part of it) echoes the statement to the log.
void echoStatement(StatementContext* ctx, const StatementRecord* statement) {
  // Exactly the 11 characters of DBMS_SELECT fit, with no room for a terminator, so value may only
  // be read together with length.
  char value[11] = {};
  int32_t length = sizeof value;
  if (svcCharOption("DEBUG", 5, 0, 0, 0, value, &length, 0, ctx->session) != 0) return;
  // An empty answer (no DEBUG option) matches nothing: the log gets no SQL unasked.
  if (length <= 0 || length > static_cast<int32_t>(sizeof value)) return;
  // Comparing over the answer's own length accepts a leading part: DBMS has length 4 and matches
  // the first four characters, while DBMS_X differs at the sixth.
  if (foldeq(value, length, "DBMS_SELECT", length) && statement->sqlText.text != nullptr)
    svcLogLine("\nDBMS_SELECT: %s \n", statement->sqlText.text);
}

void markPrepared(ConnectionRecord* record) {
  record->prepareState |= kPrepared;
  record->prepareState &= ~kPrepareAgain;
}

StatusCode exitPrepare(StatusCode rc) {
  if (engineTraceOn()) coreTrace("IMPALA:  Exit ipprep, rc = 0x%.8x", rc);
  return rc;
}

// Gives the trace's %s an empty string, since a null pointer there is undefined behaviour.
const char* tableText(const StatementContext* ctx) {
  return ctx->tableName.text != nullptr ? ctx->tableName.text : "";
}

// The close both cursor-close routines share: 0, or the driver's failure.
int32_t closeCursor(StatementContext* ctx, const OpenInput& open, ErrorRecord* err) {
  if (engineTraceOn())
    coreTrace("IMPALA:  Enter ipdesct, table is %s, statement %d, connection %d", tableText(ctx),
              ctx->statementNumber, ctx->connection->connectionNumber);
  // The null test on columns has to stay first, as the flag test reads through it. When the cursor
  // is kept, rc is 0 without a driver call, so callers see success and err is unchanged.
  const bool keep = ctx->columns == nullptr || (ctx->columns->flags & kKeepCursorOpen) != 0 ||
                    open.statement->hstmt == nullptr || (ctx->interruptWord & kInterrupted) != 0;
  const int32_t rc = keep ? 0 : cliFreeStmt(ctx->connection, open.statement->hstmt, kSqlClose, ctx->statementNumber, err);
  if (clisucceeded(rc) && engineTraceOn()) coreTrace("IMPALA:  Exit ipdesct, rc = SUCCESS");
  return rc;
}

}  // namespace

// Checks from the outside in and writes *out only on success. Callers rely on it to use the
// record, the control block and its private block without tests of their own.
bool openinput(StatementContext* ctx, OpenInput* out) {
  if (ctx == nullptr || ctx->file == nullptr || ctx->file->slots[kInputSlot] == nullptr) return false;
  ConnectionContext* conn = ctx->connection;
  if (conn == nullptr || conn->record == nullptr || conn->ecb == nullptr || conn->ecb->privateBlock == nullptr)
    return false;
  *out = OpenInput{ctx->file->slots[kInputSlot], conn->record, conn->ecb};
  return true;
}

StatusCode noopentable() { return engineblockaccess(); }

// The copy comes first because fwRecordError is handed the area, not err.
StatusCode recordstmterror(StatementContext* ctx, EngineControlBlock* ecb, const ErrorRecord& err) {
  copydriverdiag(ctx->diag, err);
  return fwRecordError(ecb, &ctx->diag);
}

StatusCode ipprep(StatementContext* ctx) {
  OpenInput open;
  if (!openinput(ctx, &open)) return exitPrepare(noopentable());
  StatementRecord* s = open.statement;
  ConnectionRecord* c = open.record;
  if (s->sqlText.length <= 0) {
    markPrepared(c);
    if (engineTraceOn()) coreTrace("IMPALA:  Exit ipprep (no SQL), rc = SUCCESS");
    return 0;
  }
  echoStatement(ctx, s);

  ErrorRecord err = diagerrorrecord(ctx->diag);
  int32_t rc = 0;
  bool missing = false;
  if (s->hstmt == nullptr) {
    rc = cliAllocStmt(c->connection, &s->hstmt, ctx->statementNumber, &err);
    if (!clisucceeded(rc)) {
      s->hstmt = nullptr;
    } else if (StatusCode stop = setstop(ctx)) {
      // setstop reported into the area; keep its state for the prepare failure.
      rc = stop;
      err.nativeError = ctx->diag.nativeError;
      std::memcpy(err.sqlState, ctx->diag.sqlState, sizeof err.sqlState);
      // A statement without its attributes is not kept: the next prepare
      // allocates one and sets them again. The drop leaves the area alone.
      ErrorRecord quiet{};
      cliFreeStmt(ctx->connection, s->hstmt, kSqlDrop, ctx->statementNumber, &quiet);
      s->hstmt = nullptr;
    }
  }
  if (clisucceeded(rc)) {
    ErrorRecord closeErr{};
    cliFreeStmt(ctx->connection, c->immStmt, kSqlClose, ctx->statementNumber, &closeErr);
    if (StatusCode appended = appendLimit(ctx, open)) return appended;
    rc = cliPrepare(ctx, s->hstmt, s->sqlText.text, s->sqlText.length, &err);
    missing = rc != 0 && ctx->existenceProbe != 0 && tableMissing(err, ctx->diag);
  }

  if (rc == kSqlNoData) {
    ctx->diag.nativeError = kSqlNoData;
    return exitPrepare(IMP_NO_DATA_E);
  }
  if (clisucceeded(rc)) {
    markPrepared(c);
    const BindingRecord* bound = s->bindings;
    if ((ctx->requestFlags & kBindAfterPrepare) != 0 && bound != nullptr && bound->columnCount > 0 &&
        bound->columns != nullptr && bound->columns[0].data != nullptr)
      return exitPrepare(ipbind(ctx));
    return exitPrepare(0);
  }
  if (StatusCode reported = recordstmterror(ctx, open.ecb, err)) return reported;
  coreMsgArgs(2, ctx->diag.argText, ctx->diag.argLength, s->sqlText.text, s->sqlText.length + 1);
  if (missing) return kTableMissing;
  return exitPrepare(IMP_CLI_PREPARE_SQL);
}

// Returns 0 on every path: a failed close shows only as a message, and a context without an open
// table is passed over silently.
StatusCode ipdesctq(StatementContext* ctx) {
  OpenInput open;
  if (!openinput(ctx, &open)) return 0;
  ErrorRecord err = diagerrorrecord(ctx->diag);
  if (clisucceeded(closeCursor(ctx, open, &err))) return 0;
  if (fwRecordError(open.ecb, &ctx->diag) == 0) {
    coreMsgArgs(1, ctx->diag.argText, ctx->diag.argLength);
    if (engineTraceOn()) coreTrace("IMPALA:  Exit ip, rc = IMP_CLOSERR");
  }
  return 0;
}

// Does the same close as ipdesctq but hands failures back: the support module's code if there is
// one, otherwise IMP_CLI_CLOSE_CURSOR after the message.
StatusCode ipdesct(StatementContext* ctx) {
  OpenInput open;
  if (!openinput(ctx, &open)) return noopentable();
  ErrorRecord err = diagerrorrecord(ctx->diag);
  if (clisucceeded(closeCursor(ctx, open, &err))) return 0;
  if (StatusCode reported = fwRecordError(open.ecb, &ctx->diag)) return reported;
  coreMsgArgs(1, ctx->diag.argText, ctx->diag.argLength);
  if (engineTraceOn()) coreTrace("IMPALA:  Exit ip, rc = IMP_CLOSERR");
  return IMP_CLI_CLOSE_CURSOR;
}
