// Single-row fetch, and the shaping of the catalog results the engine marks
// with a query kind. Numbers and plain text were bound straight into the
// host's record, so one fetch fills them; what is left is NULL handling,
// date and time conversion, varying values, transcoding and blank padding.
//
// The kinds: one made-up row for the DBMS information, index rows without
// the table-statistics rows, a unique-index result whose NON_UNIQUE reads as
// UNIQUE, table types reduced to those the host knows, and a row count of
// exactly one row. An update open also gets the row packed for its update.
#include "frame/cli.h"
#include "frame/diagnostics.h"
#include "transfer/fetch.h"

#include "util/helpers.h"

using namespace fetch;

namespace {

constexpr int32_t kNonUniqueColumn = 3;   // 0-based: NON_UNIQUE, read as UNIQUE
constexpr int32_t kIndexNameColumn = 5;   // INDEX_NAME
constexpr int32_t kIndexTypeColumn = 6;   // TYPE, or ORDINAL_POSITION of the unique-index shape
constexpr int32_t kTableTypeColumn = 3;   // TABLE_TYPE
constexpr int16_t kTableStat = 0;         // SQL_TABLE_STAT

enum class Fetched { kRow, kSkip, kEnd };

// Bytes of a text column that arrived, never more than its buffer holds.
int64_t textLength(const StatementContext* ctx, int32_t i) {
  const HostColumn& c = ctx->columns->columns[i];
  const ColumnBinding& b = inputStatement(ctx)->bindings->columns[i];
  const int16_t cType = boundCType(classOf(c, c.description->sqlType, ucs2ToSession(ctx) != nullptr));
  const int64_t room = boundCapacity(cType, b.bufferLength);
  if (b.indicator < 0) return 0;
  return b.indicator < room ? b.indicator : room;
}

// Writes a text into a column's bound buffer, in the form the column is
// bound as, cut to what the buffer holds; the indicator tells its length.
void putText(StatementContext* ctx, int32_t i, const char* text, int32_t length) {
  const HostColumn& c = ctx->columns->columns[i];
  ColumnBinding& b = inputStatement(ctx)->bindings->columns[i];
  if (b.data == nullptr) return;
  const int16_t cType = boundCType(classOf(c, c.description->sqlType, ucs2ToSession(ctx) != nullptr));
  const int64_t room = boundCapacity(cType, b.bufferLength);
  auto* out = static_cast<uint8_t*>(b.data);
  if (cType == kCWideChar) {
    for (int32_t k = 0; k < length && 2 * int64_t{k} + 2 <= room; ++k) {
      out[2 * k] = static_cast<uint8_t>(text[k]);
      out[2 * k + 1] = 0;
    }
    b.indicator = 2 * int64_t{length};
  } else {
    std::memcpy(out, text, static_cast<size_t>(length < room ? length : room));
    b.indicator = length;
  }
}

int16_t statisticsType(const StatementRecord* s) {
  if (s->rowBuffer == nullptr || s->rowBufferSize < 8) return kTableStat;
  int16_t type;
  std::memcpy(&type, s->rowBuffer + s->rowBufferSize - 8, sizeof type);
  return type;
}

bool numericColumn(const StatementContext* ctx, int32_t i) {
  return i < ctx->columns->entryCount && isNumericType(ctx->columns->columns[i].description->sqlType) &&
         inputStatement(ctx)->bindings->columns[i].data != nullptr;
}

// The index-name filter: the data set's first generic option, unless YES.
bool indexNameWanted(StatementContext* ctx) {
  const OptionSet* set = ctx->dataSetOptions;
  if (set == nullptr || set->genericTable == nullptr) return true;
  const OptionEntry& row = set->genericTable[0];
  if (row.present == 0 || row.value == nullptr) return true;
  const CountedText& value = row.value->slot[0];
  if (value.text == nullptr) return true;
  if (foldeq(value.text, value.length, "YES", 3)) return true;
  if (ctx->columns->entryCount <= kIndexNameColumn) return false;
  const ColumnBinding& b = inputStatement(ctx)->bindings->columns[kIndexNameColumn];
  const char* name = static_cast<const char*>(b.data);
  const int32_t length = static_cast<int32_t>(textLength(ctx, kIndexNameColumn));
  return padcmp(value.text, value.length, name != nullptr ? name : "", name != nullptr ? length : 0,
                ctx->connection->ecb->blankText[0]) == 0;
}

// Table types the host does not know read as TABLE; SYSTEM VIEW as VIEW.
void reduceTableType(StatementContext* ctx) {
  if (ctx->columns->entryCount <= kTableTypeColumn) return;
  ColumnBinding& b = inputStatement(ctx)->bindings->columns[kTableTypeColumn];
  if (b.indicator == kNullData || b.data == nullptr) return;
  const char* value = static_cast<const char*>(b.data);
  const int32_t length = static_cast<int32_t>(textLength(ctx, kTableTypeColumn));
  const char blank = ctx->connection->ecb->blankText[0];
  for (const char* kept : {"TABLE", "VIEW", "ALIAS", "SYNONYM"})
    if (padcmp(value, length, kept, static_cast<int32_t>(std::strlen(kept)), blank) == 0) return;
  if (padcmp(value, length, "SYSTEM VIEW", 11, blank) == 0) {
    putText(ctx, kTableTypeColumn, "VIEW", 4);
  } else if (length >= 5) {
    putText(ctx, kTableTypeColumn, "TABLE", 5);
  } else {
    std::memcpy(b.data, "TABLE", static_cast<size_t>(length));
  }
}

// Fetches one row (or makes the DBMS-information row) and applies the kind's rules.
Fetched nextRow(StatementContext* ctx, StatusCode* result) {
  StatementRecord* s = inputStatement(ctx);
  const int32_t n = ctx->columns->entryCount;
  if ((s->flags & SR_DBMSINFO) != 0) {
    if ((s->flags & SR_DBMSINFODONE) != 0) return Fetched::kEnd;
    s->flags |= SR_DBMSINFODONE;
    if (n > 0) putText(ctx, 0, "Impala", 6);
    if (numericColumn(ctx, 1)) {
      const ConnectionRecord* conn = ctx->connection->record;
      storeDouble(s->bindings->columns[1].data, conn != nullptr ? conn->serverVersion : -1.0);
      s->bindings->columns[1].indicator = 8;
    }
    *result = 0;
    return Fetched::kRow;
  }

  ErrorRecord err = diagerrorrecord(ctx->diag);
  int32_t rc = cliFetch(ctx, s->hstmt, &err);
  if ((s->flags & SR_ROWCOUNT) != 0 && clisucceeded(rc)) {
    if (statisticsType(s) != kTableStat) return Fetched::kSkip;
    if ((s->flags & SR_ROWCOUNTDONE) != 0) rc = 100;
    else s->flags |= SR_ROWCOUNTDONE;
  }
  if (rc == 100) {
    copydriverdiag(ctx->diag, err);
    traceEndOfData(ctx, "ipget");
    *result = X_WEOF;
    return Fetched::kEnd;
  }
  if (!clisucceeded(rc)) {
    *result = reportDriver(ctx, err, IMP_CLI_FETCH);
    return Fetched::kEnd;
  }
  *result = 0;
  if (rc == 1) {
    copydriverdiag(ctx->diag, err);
    if (StatusCode failed = fwRecordError(ctx->connection->ecb, &ctx->diag)) {
      *result = failed;
      return Fetched::kEnd;
    }
    coreMsgArgs(1, ctx->diag.argText, ctx->diag.argLength);
    *result = IMP_DURING_READ;
  }

  if ((s->flags & SR_UNIQUEINDEX) != 0 && numericColumn(ctx, kNonUniqueColumn)) {
    void* place = s->bindings->columns[kNonUniqueColumn].data;
    storeDouble(place, loadDouble(place) == 0.0 ? 1.0 : 0.0);
  }
  if ((s->flags & SR_INDEXQUERY) != 0) {
    if ((s->flags & SR_STATISTICS) != 0) {
      if (n > kIndexTypeColumn && s->bindings->columns[kIndexTypeColumn].indicator == kNullData)
        return Fetched::kSkip;
    } else {
      if (numericColumn(ctx, kIndexTypeColumn) && s->bindings->columns[kIndexTypeColumn].indicator != kNullData &&
          static_cast<int64_t>(loadDouble(s->bindings->columns[kIndexTypeColumn].data)) == kTableStat)
        return Fetched::kSkip;
      if (!indexNameWanted(ctx)) return Fetched::kSkip;
    }
  } else if ((s->flags & SR_TABLELIST) != 0) {
    reduceTableType(ctx);
  }
  return Fetched::kRow;
}

// Moves every column from its binding to the host's value.
StatusCode moveColumns(StatementContext* ctx) {
  StatementRecord* s = inputStatement(ctx);
  ColumnList* list = ctx->columns;
  const char blank = ctx->connection->ecb->blankText[0];
  Transcoder* wide = ucs2ToSession(ctx);
  Transcoder* narrow = dbmsToSession(ctx);
  for (int32_t i = 0; i < list->entryCount; ++i) {
    HostColumn& c = list->columns[i];
    ColumnBinding& b = s->bindings->columns[i];
    const int16_t type = c.description->sqlType;
    uint8_t* place = static_cast<uint8_t*>(c.valueAddress);
    const int64_t ind = b.indicator;
    if (isDateTimeType(type)) {
      if (ind == kNullData) storeMissing(place);
      else if (deliverDateTime(type, b.data, place, c.dateTimeCategory) != kConverted) c.errorFlag = 1;
    } else if (isNumericType(type)) {
      if (ind == kNullData) storeMissing(place);
    } else if (c.kind == kVaryingKind) {
      const ColumnClass k = classOf(c, type, wide != nullptr);
      if (StatusCode rc = deliverVarying(ctx, c, k, 1, ind, static_cast<uint8_t*>(b.data), place)) return rc;
    } else {
      const ColumnClass k = classOf(c, type, wide != nullptr);
      const int64_t hostLength = c.recordLength > 0 ? c.recordLength : 0;
      const int64_t room = boundCapacity(boundCType(k), b.bufferLength);
      int64_t length = ind;
      if (length > room) {
        length = room;
        c.errorFlag = 1;
      }
      if (length >= 0) {
        Transcoder* t = nullptr;
        const char* from = nullptr;
        if (isNarrowCharType(type) && narrow != nullptr) t = narrow, from = reinterpret_cast<const char*>(place);
        else if (k == ColumnClass::kWide) t = wide, from = static_cast<const char*>(b.data);
        if (t != nullptr) {
          int64_t out = 0;
          const StatusCode rc = fwTranscodeColumn(ctx->connection->ecb, ctx, &c, 1, t, from, length,
                                                  reinterpret_cast<char*>(place), hostLength, &out);
          if (rc != 0 && rc != kTranscodeTruncated) return transcodeFailed();
          if (rc == kTranscodeTruncated) c.errorFlag = 1;
          length = out;
        }
        if (length > hostLength) {
          length = hostLength;
          c.errorFlag = 1;
        }
        if (length < 0) length = 0;
        std::memset(place + length, blank, static_cast<size_t>(hostLength - length));
      } else if (length == kNullData) {
        std::memset(place, blank, static_cast<size_t>(hostLength));
      } else if (length == kNoTotal) {
        c.errorFlag = 1;
      }
      b.indicator = length;
      place[hostLength] = '\0';
    }
    b.moved = 0;
  }
  return 0;
}

// The row as the update open keeps it (packEntrySize): the entries, then
// the varying texts.
void packRow(StatementContext* ctx) {
  StatementRecord* s = inputStatement(ctx);
  uint8_t* pack = s->packBuffer;
  const int64_t room = s->packSize;
  if (pack == nullptr) return;
  const ColumnList* list = ctx->columns;
  const bool wide = ucs2ToSession(ctx) != nullptr;
  int64_t textAt = 0;
  for (int32_t i = 0; i < list->entryCount; ++i) textAt += packEntrySize(list->columns[i]);
  int64_t at = 0;
  for (int32_t i = 0; i < list->entryCount; ++i) {
    const HostColumn& c = list->columns[i];
    const uint8_t* place = static_cast<const uint8_t*>(c.valueAddress);
    const int64_t entry = packEntrySize(c);
    if (at + entry > room) return;
    const int16_t type = c.description->sqlType;
    if (isNumericType(type) || isDateTimeType(type)) {
      std::memcpy(pack + at, place, 8);
    } else if (c.kind == kVaryingKind) {
      const int64_t textRoom = packTextRoom(c, wide);
      const void* text;
      std::memcpy(&text, place, sizeof text);
      int64_t length = varyingLength(place);
      if (length < 0 || text == nullptr) length = 0;
      const int64_t free = textAt < room ? room - textAt : 0;
      if (length > textRoom) length = textRoom;
      if (length > free) length = free;
      uint8_t* to = pack + room - free;
      if (length > 0) std::memmove(to, text, static_cast<size_t>(length));
      storeVarying(pack + at, to, static_cast<int32_t>(length));
      textAt += textRoom;
    } else if (c.recordLength > 0) {
      std::memcpy(pack + at, place, static_cast<size_t>(c.recordLength));
    }
    at += entry;
  }
}

}  // namespace

namespace fetch {

StatusCode getsinglerow(StatementContext* ctx) {
  StatusCode result = 0;
  for (;;) {
    const Fetched got = nextRow(ctx, &result);
    if (got == Fetched::kEnd) return result != 0 ? result : X_WEOF;
    if (got == Fetched::kRow) break;
  }
  if (StatusCode rc = moveColumns(ctx)) return rc;
  if ((ctx->openMode & kOpenUpdate) != 0) packRow(ctx);
  return result;
}

}  // namespace fetch
