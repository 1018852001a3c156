// Fetch buffers and column binding of an open table's input statement.
//
// Block fetch lays out a FetchBlock whose rows are images of the host's
// record: numbers and plain text land where the host wants them, the columns
// that need converting get extra areas after the image, and one 64-bit
// length/indicator cell per column closes the row. Row-wise binding with the
// row width lets one extended fetch fill every row of the block.
//
// Single-row fetch binds numbers and plain text straight into the host's
// record and gives the other columns areas in one small row buffer.
#include "transfer/fetch.h"

#include "frame/cli.h"
#include "frame/diagnostics.h"
#include "frame/routines.h"

using namespace fetch;

namespace {

constexpr int64_t kGuessBytes = 1024000;   // aim of a guessed block
constexpr int64_t kMaxGuessRows = 32767;
constexpr int32_t kAttrRowBindType = 5;
constexpr int32_t kAttrRowStatusPtr = 25;
constexpr int32_t kAttrRowsFetchedPtr = 26;
constexpr int32_t kAttrRowArraySize = 27;
constexpr int64_t kMaxBufferBytes = INT32_MAX;   // sizes are kept in 32-bit fields

constexpr int64_t roundUp(int64_t n, int64_t m) { return (n + m - 1) / m * m; }

void* allocate(StatementContext* ctx, int64_t size) {
  MemoryPool* pool = ctx->pool;
  return pool != nullptr && size > 0 && size <= kMaxBufferBytes ? pool->mpAlloc(pool, size, 0) : nullptr;
}
void release(StatementContext* ctx, void* block, int64_t size) {
  if (block != nullptr && ctx->pool != nullptr) ctx->pool->mpFree(ctx->pool, block, size, 0);
}

// Drops the row block and status array of the statement.
void releaseBlock(StatementContext* ctx, StatementRecord* s) {
  release(ctx, s->rowBuffer, s->rowBufferSize);
  release(ctx, s->rowStatus, 2 * int64_t{s->statusRows});
  s->rowBuffer = nullptr;
  s->rowStatus = nullptr;
  s->rowBufferSize = 0;
  s->statusRows = 0;
}

// Value addresses a layout has not set come from the record base; without
// a base (a re-prepare) there is nothing to take them from.
bool setValueAddresses(StatementContext* ctx, uint8_t* base) {
  ColumnList* list = ctx->columns;
  for (int32_t i = 0; i < list->entryCount; ++i) {
    HostColumn& c = list->columns[i];
    if (c.valueAddress != nullptr) continue;
    if (base == nullptr) return false;
    c.valueAddress = base + c.recordOffset;
  }
  return true;
}

// Bytes of a row that image the host record: the field at the largest
// offset, with room for the terminator character and binary fields get.
int64_t hostImageEnd(const ColumnList* list) {
  const HostColumn* last = nullptr;
  for (int32_t i = 0; i < list->entryCount; ++i)
    if (last == nullptr || list->columns[i].recordOffset > last->recordOffset) last = &list->columns[i];
  if (last == nullptr) return 0;
  const int16_t type = last->description->sqlType;
  if (isTextOrBinaryType(type) && last->kind == kVaryingKind) return int64_t{last->recordOffset} + 16;
  return int64_t{last->recordOffset} + last->recordLength + (isTextOrBinaryType(type) ? 1 : 0);
}

StatusCode setAttribute(StatementContext* ctx, StatementRecord* s, int32_t attribute, void* value, int32_t length,
                        ErrorRecord* err) {
  return cliSetStmtAttr(ctx->connection, s->hstmt, attribute, value, length, err);
}

StatusCode attributeFailed(StatementContext* ctx, const ErrorRecord& err) {
  copydriverdiag(ctx->diag, err);
  fwRecordError(ctx->connection->ecb, &ctx->diag);   // its code is not used: the bind-type message is the engine's
  coreMsgArgs(1, ctx->diag.argText, ctx->diag.argLength);
  traceDbmsMessage(ctx);
  return IMP_BIND_TYPE;
}

// The guessed rows per block, set on the statement at once.
int32_t guessRows(StatementContext* ctx, StatementRecord* s, int64_t width, bool dummy) {
  int64_t rows = width > kGuessBytes ? 1 : kGuessBytes / width;
  if (rows > kMaxGuessRows) rows = kMaxGuessRows;
  if (!dummy) {
    ErrorRecord err = diagerrorrecord(ctx->diag);
    const int32_t rc = setAttribute(ctx, s, kAttrRowArraySize, reinterpret_cast<void*>(static_cast<intptr_t>(rows)),
                                    0, &err);
    if (!clisucceeded(rc)) {
      if (engineTraceOn()) {
        coreTrace("IMPALA: Unable to set SQL_ATTR_ROW_ARRAY_SIZE value: %d", static_cast<int32_t>(rows));
      }
      traceDbmsMessage(ctx);
      rows = 1;
    }
  }
  if (engineTraceOn()) coreTrace("IMPALA:  Autoguess READBUFF = %d", static_cast<int32_t>(rows));
  return static_cast<int32_t>(rows);
}

// Lays out and allocates the block and points every binding into its row 0.
StatusCode layBlock(StatementContext* ctx, uint8_t* base) {
  StatementRecord* s = inputStatement(ctx);
  FileRecord* f = ctx->file;
  ColumnList* list = ctx->columns;
  const int32_t n = list->entryCount;
  const bool wide = ucs2ToSession(ctx) != nullptr;
  const bool dummy = dummyConnect(ctx);

  if (s->rowBuffer != nullptr || s->rowStatus != nullptr) releaseBlock(ctx, s);
  s->statusRows = 0;

  if (!setValueAddresses(ctx, base)) return kBadRequest;
  const int64_t imageEnd = hostImageEnd(list);
  int64_t cursor = roundUp(imageEnd, 8);
  for (int32_t i = 0; i < n; ++i) {
    HostColumn& c = list->columns[i];
    ColumnDescription& d = *c.description;
    const ColumnClass k = classOf(c, d.sqlType, wide);
    if (!hasExtraArea(k)) continue;
    if (cursor > kMaxBufferBytes) return X_ENOMEM;
    d.binding.extraOffset = static_cast<int32_t>(cursor);
    cursor += extraAreaSize(k, c, d);
  }
  const int64_t indicatorOffset = roundUp(cursor, 4);
  int64_t width = (indicatorOffset + 8 * int64_t{n} + 7) & ~int64_t{7};
  if (width < 8) width = 8;
  if (width > kMaxBufferBytes) return X_ENOMEM;

  int32_t rows;
  if ((f->flags & FR_AUTOGUESS) != 0) {
    rows = guessRows(ctx, s, width, dummy);
    f->rowsPerBlock = rows;
  } else {
    rows = f->rowsPerBlock > 0 ? f->rowsPerBlock : 1;
  }
  const int64_t blockBytes = width * rows;
  if (blockBytes > kMaxBufferBytes) return X_ENOMEM;

  s->hostImageEnd = static_cast<int32_t>(imageEnd);
  s->indicatorOffset = static_cast<int32_t>(indicatorOffset);
  s->rowWidth = static_cast<int32_t>(width);
  s->rowsFetched = rows;
  s->currentRow = 0;
  s->rowBuffer = static_cast<uint8_t*>(allocate(ctx, blockBytes));
  if (s->rowBuffer == nullptr) return X_ENOMEM;
  s->rowBufferSize = static_cast<int32_t>(blockBytes);
  s->rowStatus = static_cast<uint16_t*>(allocate(ctx, 2 * int64_t{rows}));
  if (s->rowStatus == nullptr) return X_ENOMEM;   // statusRows stays 0: the next layout starts over
  s->statusRows = rows;

  for (int32_t i = 0; i < n; ++i) {
    HostColumn& c = list->columns[i];
    ColumnDescription& d = *c.description;
    ColumnBinding& b = s->bindings->columns[i];
    const ColumnClass k = classOf(c, d.sqlType, wide);
    b.blockIndicator = reinterpret_cast<int64_t*>(s->rowBuffer + indicatorOffset + 8 * int64_t{i});
    b.data = s->rowBuffer + (hasExtraArea(k) ? d.binding.extraOffset : c.recordOffset);
    if (k == ColumnClass::kNumeric) {
      d.sqlType = 8;
      d.length = 8;
    }
  }
  return 0;
}

// Binds the block's columns on the statement and gives it the row status
// array, the rows-fetched count and the row width.
StatusCode bindBlock(StatementContext* ctx, StatementRecord* s) {
  if (StatusCode rc = ipbind(ctx)) return rc;
  if (dummyConnect(ctx)) return 0;
  const int32_t rows = s->statusRows;

  ErrorRecord err = diagerrorrecord(ctx->diag);
  if (!clisucceeded(setAttribute(ctx, s, kAttrRowStatusPtr, s->rowStatus, 2 * rows, &err))) {
    if (engineTraceOn()) coreTrace("IMPALA:  ipgbfie, Could not set statement's SQL_ATTR_ROW_STATUS_PTR to %d", rows);
    return attributeFailed(ctx, err);
  }
  err = diagerrorrecord(ctx->diag);
  if (!clisucceeded(setAttribute(ctx, s, kAttrRowsFetchedPtr, &s->rowsFetched, 0, &err))) {
    if (engineTraceOn())
      coreTrace("IMPALA:  ipgbfie, Could not set statement's SQL_ATTR_ROWS_FETCHED_PTR to %lld",
                static_cast<long long>(s->rowsFetched));
    return attributeFailed(ctx, err);
  }
  err = diagerrorrecord(ctx->diag);
  const int32_t w = s->rowWidth;
  if (!clisucceeded(setAttribute(ctx, s, kAttrRowBindType, reinterpret_cast<void*>(static_cast<intptr_t>(w)), 0,
                                 &err))) {
    if (engineTraceOn()) coreTrace("IMPALA:  ipgbfie, Could not set statement's SQL_BIND_TYPE to %d", w);
    return attributeFailed(ctx, err);
  }
  if (engineTraceOn()) coreTrace("IMPALA:  ipgbfie, Set statement's SQL_BIND_TYPE to %d", w);
  return 0;
}

// The block layout (traced as ipgbfie). The same host columns over an
// existing block keep it, but the statement may be a new one (the cursor
// open prepared again while the host reads the bound block), so the block is
// bound and its attributes set on whatever statement there is now.
StatusCode ipgbfie(StatementContext* ctx, uint8_t* base) {
  StatementRecord* s = inputStatement(ctx);
  const ColumnList* list = ctx->columns;
  const bool laidOut = list->entryCount > 0 && list->columns[0].valueAddress != nullptr && s->statusRows != 0;
  if (!laidOut)
    if (StatusCode rc = layBlock(ctx, base)) return rc;
  return bindBlock(ctx, s);
}

// Areas of the single-row buffer, and the pack buffer of an update open.
StatusCode singleRowLayout(StatementContext* ctx, uint8_t* base) {
  StatementRecord* s = inputStatement(ctx);
  ColumnList* list = ctx->columns;
  const int32_t n = list->entryCount;
  const bool wide = ucs2ToSession(ctx) != nullptr;
  const char blank = ctx->connection->ecb->blankText[0];

  if (!setValueAddresses(ctx, base)) return kBadRequest;
  int64_t size = 0, pack = 0;
  for (int32_t i = 0; i < n; ++i) {
    HostColumn& c = list->columns[i];
    ColumnDescription& d = *c.description;
    ColumnBinding& b = s->bindings->columns[i];
    const ColumnClass k = classOf(c, d.sqlType, wide);
    if (hasExtraArea(k)) {
      size += extraAreaSize(k, c, d);
    } else if (k == ColumnClass::kNumeric) {
      b.data = c.valueAddress;
      d.sqlType = 8;
      d.length = 8;
    } else {
      b.data = c.valueAddress;
      if (c.recordLength > 0) std::memset(c.valueAddress, blank, static_cast<size_t>(c.recordLength));
    }
    // The update pack: the column's entry, and the room of its varying text.
    pack += packEntrySize(c) + packTextRoom(c, wide);
  }
  // Spare bytes after the areas for the statistics TYPE of a row-count result.
  if ((s->flags & SR_ROWCOUNT) != 0) size += 8;
  if (size > kMaxBufferBytes || pack > kMaxBufferBytes) return X_ENOMEM;
  if ((ctx->openMode & kOpenUpdate) != 0) {
    release(ctx, s->packBuffer, s->packSize);
    s->packBuffer = static_cast<uint8_t*>(allocate(ctx, pack));
    s->packSize = s->packBuffer != nullptr ? static_cast<int32_t>(pack) : 0;
    if (s->packBuffer == nullptr && pack > 0) return X_ENOMEM;
    if (ctx->updateExtraSize > 0) {
      release(ctx, s->extraBuffer, s->extraSize);
      s->extraBuffer = nullptr;
      s->extraSize = ctx->updateExtraSize;
      s->extraBuffer = static_cast<uint8_t*>(allocate(ctx, s->extraSize));
      if (s->extraBuffer == nullptr) return X_ENOMEM;
    }
  } else {
    s->packSize = static_cast<int32_t>(pack);
  }

  if (copiesEachColumn(ctx) && (s->flags & SR_CURSOROPEN) != 0) return ipbind(ctx);

  release(ctx, s->rowBuffer, s->rowBufferSize);
  s->rowBuffer = nullptr;
  s->rowBufferSize = static_cast<int32_t>(size);
  if (size > 0) {
    s->rowBuffer = static_cast<uint8_t*>(allocate(ctx, size));
    if (s->rowBuffer == nullptr) {
      s->rowBufferSize = 0;
      return X_ENOMEM;
    }
    int64_t at = 0;
    for (int32_t i = 0; i < n; ++i) {
      HostColumn& c = list->columns[i];
      ColumnDescription& d = *c.description;
      const ColumnClass k = classOf(c, d.sqlType, wide);
      if (!hasExtraArea(k)) continue;
      s->bindings->columns[i].data = s->rowBuffer + at;
      at += extraAreaSize(k, c, d);
    }
  }
  return ipbind(ctx);
}

}  // namespace

StatusCode ipgbuf(StatementContext* ctx, void** record, void* /*ignored*/) {
  if (!readable(ctx)) return kBadRequest;
  StatementRecord* s = inputStatement(ctx);
  uint8_t* base = record != nullptr ? static_cast<uint8_t*>(*record) : nullptr;
  // Catalog results are read a row at a time; key results keep block fetch.
  if ((s->flags & kSingleRowKinds) != 0) ctx->file->flags &= ~FR_BLOCKFETCH;
  if ((ctx->file->flags & FR_BLOCKFETCH) != 0) return ipgbfie(ctx, base);
  return singleRowLayout(ctx, base);
}

StatusCode ipbind(StatementContext* ctx) {
  if (!readable(ctx)) return kBadRequest;
  if (dummyConnect(ctx)) return 0;
  StatementRecord* s = inputStatement(ctx);
  ColumnList* list = ctx->columns;
  const bool block = (ctx->file->flags & FR_BLOCKFETCH) != 0;
  const bool wide = ucs2ToSession(ctx) != nullptr;

  auto bindFailed = [&](const ErrorRecord& err) { return reportDriver(ctx, err, IMP_CLI_BIND_COLUMN); };

  uint16_t column = 1;
  for (int32_t i = 0; i < list->entryCount; ++i) {
    const HostColumn& c = list->columns[i];
    const ColumnDescription& d = *c.description;
    ColumnBinding& b = s->bindings->columns[i];
    const ColumnClass k = classOf(c, d.sqlType, wide);
    int16_t cType = boundCType(k);
    int64_t length;
    switch (k) {
      case ColumnClass::kDateTime:
        cType = d.sqlType;
        length = extraAreaSize(k, c, d);
        break;
      case ColumnClass::kNumeric:
        length = c.recordLength;
        break;
      case ColumnClass::kWide:
      case ColumnClass::kWideVarying:
      case ColumnClass::kVarying:
        length = boundAreaSize(k, c, d);
        break;
      default:   // binary and plain text: the host's field and its terminator
        length = int64_t{c.recordLength > 0 ? c.recordLength : 0} + 1;
        break;
    }
    // Kept for delivery, binary included, so values are cut to what arrived.
    if (k != ColumnClass::kDateTime && k != ColumnClass::kNumeric) b.bufferLength = length;

    // Statistics results: the engine's shapes skip driver columns.
    if ((s->flags & SR_UNIQUEINDEX) != 0 && column == 7) column = 8;
    if ((s->flags & SR_ROWCOUNT) != 0 && column == 4) column = 11;
    ErrorRecord err = diagerrorrecord(ctx->diag);
    int64_t* indicator = block ? b.blockIndicator : &b.indicator;
    if (!clisucceeded(cliBindCol(s->hstmt, column, cType, b.data, length, indicator, &err))) return bindFailed(err);
    ++column;
  }
  // The statistics TYPE picks the table row of a row-count result.
  if ((s->flags & SR_ROWCOUNT) != 0 && s->rowBuffer != nullptr && s->rowBufferSize >= 8) {
    ErrorRecord err = diagerrorrecord(ctx->diag);
    if (!clisucceeded(cliBindCol(s->hstmt, 7, kCShort, s->rowBuffer + s->rowBufferSize - 8, 2, nullptr, &err)))
      return bindFailed(err);
  }
  return 0;
}

StatusCode ipfbuf(StatementContext* ctx) {
  StatementRecord* s = inputStatement(ctx);
  if (s == nullptr) return 0;
  // The host still reads the bound buffers of an open cursor.
  if (copiesEachColumn(ctx) && (s->flags & SR_CURSOROPEN) != 0) return 0;
  releaseBlock(ctx, s);
  return 0;
}
