// The cursor of an open table's input statement: ipgeti opens it (after
// preparing and binding again when the connection asks for it), ipget hands
// the host one row a call and ipgett closes it.
//
// In block mode one extended fetch fills the FetchBlock and the following
// calls hand out its rows without a driver call. A row is handed over by
// address, by one copy of its host-record image, or column by column when
// the host reads the bound buffers; what is left per column is NULL
// handling, date and time conversion, varying values, transcoding and blank
// padding. A row that cannot be delivered is still used up, so the rows
// after it in the block follow on the next call.
#include "frame/cli.h"
#include "frame/diagnostics.h"
#include "frame/routines.h"
#include "transfer/fetch.h"

using namespace fetch;

namespace {

constexpr StatusCode kHostEnvTruncated = static_cast<StatusCode>(0x80002011);
constexpr StatusCode kCutByTranscoder = kTranscodeTruncated;

void traceEnter(const StatementContext* ctx, const char* routine) {
  if (!engineTraceOn()) return;
  const TableName t = tableName(ctx);
  const int32_t conn = ctx->connection != nullptr ? ctx->connection->connectionNumber : 0;
  if (t.text != nullptr)
    coreTrace("IMPALA:  Enter %s, table is %.*s, statement %d, connection %d", routine, t.length, t.text,
              ctx->statementNumber, conn);
  else
    coreTrace("IMPALA:  Enter %s, statement %d, connection %d", routine, ctx->statementNumber, conn);
}

StatusCode traceExit(const char* routine, StatusCode rc) {
  if (engineTraceOn()) coreTrace("IMPALA:  Exit %s, rc = 0x%.8x", routine, static_cast<uint32_t>(rc));
  return rc;
}
StatusCode traceExitNamed(const char* routine, const char* name, StatusCode rc) {
  if (engineTraceOn()) coreTrace("IMPALA:  Exit %s, rc = %s", routine, name);
  return rc;
}

// Drops the statement and builds it again from its SQL text: prepare, then
// the buffers and bindings for the new handle.
StatusCode prepareAgain(StatementContext* ctx, StatementRecord* s) {
  if (s->hstmt != nullptr) {
    ErrorRecord err = diagerrorrecord(ctx->diag);
    cliFreeStmt(ctx->connection, s->hstmt, 1, ctx->statementNumber, &err);
    s->hstmt = nullptr;
  }
  if (StatusCode rc = ipprep(ctx)) return rc;
  if (StatusCode rc = ipfbuf(ctx)) return rc;
  return ipgbuf(ctx, nullptr, nullptr);
}

// The read warning: the driver's diagnostic goes to the support module; the
// environment variable, set to anything, promotes it to an error.
StatusCode readWarning(StatementContext* ctx, const ErrorRecord& err, StatusCode* result) {
  copydriverdiag(ctx->diag, err);
  if (StatusCode rc = fwRecordError(ctx->connection->ecb, &ctx->diag)) return rc;
  coreMsgArgs(1, ctx->diag.argText, ctx->diag.argLength);
  char value[8];
  int32_t length = 0;
  const int32_t env = coreGetEnv("ZAV_IMPALA_EFTCH_INFO_ERROR", 27, value, sizeof value, &length);
  if (env == 0 || env == kHostEnvTruncated) {
    *result = IMP_DURING_READ_RE;
  } else {
    *result = IMP_DURING_READ;
    if (engineTraceOn()) coreTrace("IMPALA:  ipgete WARNING - ip_eftch returned SQL_SUCCESS_WITH_INFO.");
  }
  return 0;
}

// A character value longer than the host's field: cut, flagged, and the
// driver's diagnostic reported with the read warning.
StatusCode valueCut(StatementContext* ctx, StatementRecord* s, StatusCode* result) {
  ErrorRecord err = diagerrorrecord(ctx->diag);
  cliError(nullptr, nullptr, s->hstmt, kDiagMessageCapacity, &err);
  copydriverdiag(ctx->diag, err);
  if (StatusCode rc = fwRecordError(ctx->connection->ecb, &ctx->diag)) return rc;
  coreMsgArgs(1, ctx->diag.argText, ctx->diag.argLength);
  *result = IMP_DURING_READ;
  return 0;
}

// Values cut by their buffers: each cut value reports itself with its row.
bool truncation(const ErrorRecord& err) { return std::memcmp(err.sqlState, "01004", 5) == 0; }

// Whether the driver marked any row of the block as the one its error or
// information is about.
bool rowsMarked(const StatementRecord* s, int64_t rows) {
  for (int64_t r = 0; r < rows; ++r)
    if (s->rowStatus[r] == kRowError || s->rowStatus[r] == kRowWithInfo) return true;
  return false;
}

enum class Mode { kImage, kEachColumn, kInPlace };

// Moves row r of the block into the host's values. A row the driver marked
// as an error carries nothing of its own: every value is missing or blank
// and flagged.
StatusCode deliverRow(StatementContext* ctx, StatementRecord* s, int32_t r, bool errorRow, StatusCode* result) {
  ColumnList* list = ctx->columns;
  const int32_t n = list->entryCount;
  const int64_t width = s->rowWidth;
  uint8_t* row = s->rowBuffer + width * r;
  const char blank = ctx->connection->ecb->blankText[0];
  Transcoder* wide = ucs2ToSession(ctx);
  Transcoder* narrow = dbmsToSession(ctx);

  Mode mode = Mode::kImage;
  if (ctx->rowAddressSlot != nullptr) {
    *ctx->rowAddressSlot = row;
    mode = Mode::kInPlace;
  } else if (copiesEachColumn(ctx)) {
    mode = Mode::kEachColumn;
  } else if (n > 0 && !errorRow) {
    // The image starts at the record base, where the first column's offset points from.
    const HostColumn& first = list->columns[0];
    std::memcpy(static_cast<uint8_t*>(first.valueAddress) - first.recordOffset, row,
                static_cast<size_t>(s->hostImageEnd));
  }

  for (int32_t i = 0; i < n; ++i) {
    HostColumn& c = list->columns[i];
    const ColumnDescription& d = *c.description;
    ColumnBinding& b = s->bindings->columns[i];
    const int16_t type = d.sqlType;
    uint8_t* place = mode == Mode::kInPlace ? row + c.recordOffset : static_cast<uint8_t*>(c.valueAddress);
    int64_t ind;
    std::memcpy(&ind, row + s->indicatorOffset + 8 * int64_t{i}, sizeof ind);
    if (errorRow) {
      ind = kNullData;
      c.errorFlag = 1;
    }
    b.indicator = ind;

    if (isDateTimeType(type)) {
      if (ind == kNullData) storeMissing(place);
      else if (deliverDateTime(type, row + d.binding.extraOffset, place, c.dateTimeCategory) != kConverted)
        c.errorFlag = 1;
      continue;
    }
    if (isNumericType(type)) {
      if (ind == kNullData) storeMissing(place);
      else if (mode == Mode::kEachColumn) std::memcpy(place, row + c.recordOffset, 8);
      continue;
    }
    if (c.kind == kVaryingKind) {
      // The value stays in the block: the descriptor points at row r's area.
      const ColumnClass k = classOf(c, type, wide != nullptr);
      uint8_t* area = static_cast<uint8_t*>(b.data) + width * r;
      bool cut = false;
      if (StatusCode rc = deliverVarying(ctx, c, k, r + 1, ind, area, place, &cut)) return rc;
      if (cut)
        if (StatusCode rc = valueCut(ctx, s, result)) return rc;
      continue;
    }

    const int64_t hostLength = c.recordLength > 0 ? c.recordLength : 0;
    int64_t length = ind;
    if (ind == kNullData) std::memset(place, blank, static_cast<size_t>(hostLength));
    if (ind == kNoTotal) c.errorFlag = 1;
    if (ind >= 0) {
      if (isWideType(type) && wide != nullptr) {
        int64_t source = ind;
        const int64_t room = boundCapacity(kCWideChar, b.bufferLength);
        if (source > room) {   // the driver cut it to its area
          source = room;
          c.errorFlag = 1;
          if (StatusCode rc = valueCut(ctx, s, result)) return rc;
        }
        int64_t out = 0;
        const StatusCode rc = fwTranscodeColumn(ctx->connection->ecb, ctx, &c, r + 1, wide,
                                                reinterpret_cast<const char*>(row + d.binding.extraOffset), source,
                                                reinterpret_cast<char*>(place), hostLength, &out);
        if (rc != 0 && rc != kCutByTranscoder) return transcodeFailed();
        if (rc == kCutByTranscoder) c.errorFlag = 1;
        length = out;
      } else {
        if (length > hostLength) {
          length = hostLength;
          c.errorFlag = 1;
          if (StatusCode rc = valueCut(ctx, s, result)) return rc;
        }
        if (mode == Mode::kEachColumn && length > 0) std::memcpy(place, row + c.recordOffset, static_cast<size_t>(length));
        if (isNarrowCharType(type) && narrow != nullptr) {
          int64_t out = 0;
          const StatusCode rc = fwTranscodeColumn(ctx->connection->ecb, ctx, &c, r + 1, narrow,
                                                  reinterpret_cast<const char*>(place), length,
                                                  reinterpret_cast<char*>(place), hostLength, &out);
          if (rc != 0 && rc != kCutByTranscoder) return transcodeFailed();
          if (rc == kCutByTranscoder) c.errorFlag = 1;
          length = out;
          b.indicator = out;
        }
      }
      if (length < 0) length = 0;
      if (length > hostLength) length = hostLength;
      if (length < hostLength) std::memset(place + length, blank, static_cast<size_t>(hostLength - length));
    }
    place[hostLength] = '\0';
  }
  return 0;
}

// Block mode: the next row of the block, fetching the next block first when
// the current one is used up.
StatusCode getblockrow(StatementContext* ctx) {
  StatementRecord* s = inputStatement(ctx);
  if (s->rowBuffer == nullptr || s->rowStatus == nullptr || s->statusRows <= 0) return kBadRequest;
  auto rowsInBlock = [s] { return s->rowsFetched < s->statusRows ? s->rowsFetched : int64_t{s->statusRows}; };

  int32_t r = s->currentRow;
  StatusCode result = 0;
  bool withInfo = false;
  if (r == 0 || r >= rowsInBlock()) {
    ErrorRecord err = diagerrorrecord(ctx->diag);
    const int32_t rc = cliExtendedFetch(ctx, s->hstmt, 1, 0, &s->rowsFetched, s->rowStatus, &err);
    if (rc == 100 || (clisucceeded(rc) && rowsInBlock() <= 0)) {
      copydriverdiag(ctx->diag, err);
      traceEndOfData(ctx, "ipgete");
      return X_WEOF;
    }
    if (!clisucceeded(rc)) return reportDriver(ctx, err, IMP_CLI_EXTENDED_FETCH);
    r = s->currentRow = 0;
    // Information the driver ties to rows goes with those rows, so a row's
    // status is the same wherever it falls in a block; only information that
    // names no row, and is not about cut values, goes with the block's first.
    if (rc == 1 && !rowsMarked(s, rowsInBlock()) && !truncation(err)) {
      withInfo = true;
      if (StatusCode failed = readWarning(ctx, err, &result)) {
        s->currentRow = 1;
        return failed;
      }
    }
  }

  const uint16_t status = s->rowStatus[r];
  if (!withInfo) {
    if (status == kRowNoRow) {
      ErrorRecord none = diagerrorrecord(ctx->diag);
      copydriverdiag(ctx->diag, none);
      return X_WEOF;
    }
    if (status == kRowError) {
      ErrorRecord none = diagerrorrecord(ctx->diag);
      if (StatusCode failed = readWarning(ctx, none, &result)) {
        s->currentRow = r + 1;
        return failed;
      }
    }
  }
  StatusCode rc = deliverRow(ctx, s, r, status == kRowError, &result);
  // A row with information that no cut value reported yet gets the warning
  // with the driver's diagnostic.
  if (rc == 0 && result == 0 && status == kRowWithInfo) {
    ErrorRecord err = diagerrorrecord(ctx->diag);
    cliError(nullptr, nullptr, s->hstmt, kDiagMessageCapacity, &err);
    rc = readWarning(ctx, err, &result);
  }
  s->currentRow = r + 1;
  return rc != 0 ? rc : result;
}

}  // namespace

StatusCode ipgeti(StatementContext* ctx, IndexRequest* request) {
  if (!hasStatement(ctx)) return kBadRequest;
  traceEnter(ctx, "ipgeti");
  if (dummyConnect(ctx)) return traceExitNamed("ipgeti", "SUCCESS", 0);
  StatementRecord* s = inputStatement(ctx);
  ConnectionRecord* conn = ctx->connection->record;
  if (conn == nullptr) return traceExit("ipgeti", kBadRequest);

  if ((conn->prepareState & kPrepareAgain) != 0 || (ctx->file->flags & FR_REPREPARE) != 0) {
    if (StatusCode rc = prepareAgain(ctx, s)) return traceExit("ipgeti", rc);
    conn->prepareState &= ~kPrepareAgain;
    ctx->file->flags &= ~FR_REPREPARE;
  }
  conn->prepareState &= ~kPrepared;

  StatusCode rc;
  if (request != nullptr && request->pendingLookups != 0) {
    rc = ipdxgti(ctx, request);
  } else {
    if (s->sqlText.length == 0) return traceExitNamed("ipgeti", "SUCCESS", 0);
    ErrorRecord err = diagerrorrecord(ctx->diag);
    const int32_t executed = cliExecute(ctx, s->hstmt, &err);
    if (executed == 100) {
      ctx->diag.nativeError = 100;
      return traceExitNamed("ipgeti", "IMP_NODATA", IMP_NO_DATA);
    }
    if (!clisucceeded(executed)) {
      rc = reportDriver(ctx, err, IMP_CLI_OPEN_CURSOR);
      return rc == IMP_CLI_OPEN_CURSOR ? traceExitNamed("ipgeti", "IMP_OPENERR", rc) : traceExit("ipgeti", rc);
    }
    if (engineTraceOn())
      coreTrace("IMPALA: Open cursor from statement %d on connection %d", ctx->statementNumber,
                ctx->connection->connectionNumber);
    rc = 0;
  }
  if (rc == 0 || rc == 1) {
    s->flags |= SR_CURSOROPEN;
    // A fresh cursor has no block yet: the first row fetches one.
    s->currentRow = 0;
  }
  return traceExit("ipgeti", rc);
}

StatusCode ipget(StatementContext* ctx) {
  if (!readable(ctx)) return kBadRequest;
  if ((ctx->file->flags & FR_BLOCKFETCH) == 0) return getsinglerow(ctx);
  return getblockrow(ctx);
}

StatusCode ipgett(StatementContext* ctx) {
  if (!hasStatement(ctx)) return kBadRequest;
  StatementRecord* s = inputStatement(ctx);
  traceEnter(ctx, "ipgett");
  if (ConnectionRecord* conn = ctx->connection->record) conn->prepareState &= ~(kPrepared | kPrepareAgain);
  ErrorRecord err = diagerrorrecord(ctx->diag);
  int16_t rc = 0;
  if (s->hstmt != nullptr) rc = static_cast<int16_t>(cliFreeStmt(ctx->connection, s->hstmt, 0, ctx->statementNumber, &err));
  if (clisucceeded(rc)) {
    s->flags &= ~(SR_CURSOROPEN | SR_TABLELIST | SR_INDEXQUERY);
    s->currentRow = 0;
    s->rowsFetched = 0;
    if (engineTraceOn())
      coreTrace("IMPALA:  Close cursor from statement %d on connection %d", ctx->statementNumber,
                ctx->connection->connectionNumber);
    return traceExitNamed("ipgett", "SUCCESS", 0);
  }
  const StatusCode failed = reportDriver(ctx, err, IMP_CLI_CLOSE_CURSOR);
  return failed == IMP_CLI_CLOSE_CURSOR ? traceExitNamed("ipgett", "IMP_CLOSERR", failed) : traceExit("ipgett", failed);
}
