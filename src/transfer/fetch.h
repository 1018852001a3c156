// What the fetch buffers, the cursor and the single-row fetch share: how a
// result column is bound and delivered (its class), the size of its extra
// area, the bytes a bound buffer can hold, the host's missing value and
// varying value descriptor, and the driver-failure report of the read road.
#pragma once
#include <cstring>

#include "connect/libopts.h"
#include "frame/diagnostics.h"
#include "frame/cli.h"
#include "frame/connrecord.h"
#include "frame/controlblock.h"
#include "frame/filerecord.h"
#include "frame/hostcalls.h"
#include "frame/privateblock.h"
#include "frame/statusnames.h"
#include "transfer/datetime.h"

namespace fetch {

// ODBC C types and indicator values the read road binds and reads.
constexpr int16_t kCChar = 1;
constexpr int16_t kCShort = 5;
constexpr int16_t kCDouble = 8;
constexpr int16_t kCBinary = -2;
constexpr int16_t kCWideChar = -8;
constexpr int64_t kNullData = -1;
constexpr int64_t kNoTotal = -4;

constexpr uint16_t kRowError = 5;   // SQL_ROW_ERROR
constexpr uint16_t kRowWithInfo = 6;   // SQL_ROW_SUCCESS_WITH_INFO
constexpr uint16_t kRowNoRow = 3;   // SQL_ROW_NOROW

constexpr uint8_t kVaryingKind = 6;

// The query kinds whose results are read one row at a time.
constexpr uint32_t kSingleRowKinds =
    SR_INDEXQUERY | SR_TABLELIST | SR_STATISTICS | SR_DBMSINFO | SR_UNIQUEINDEX | SR_ROWCOUNT;

// kWideVarying: a varying value fetched as UCS-2 and handed over in the
// session's encoding.
enum class ColumnClass : uint8_t { kDateTime, kNumeric, kBinary, kWide, kWideVarying, kVarying, kPlain };

inline bool isDateTimeType(int16_t t) { return t == 91 || t == 92 || t == 93; }
inline bool isNumericType(int16_t t) { return (t >= -7 && t <= -5) || (t >= 2 && t <= 8); }
inline bool isBinaryType(int16_t t) { return t >= -4 && t <= -2; }
inline bool isWideType(int16_t t) { return t >= -10 && t <= -8; }
inline bool isNarrowCharType(int16_t t) { return t == 1 || t == 12 || t == -1; }
inline bool isTextOrBinaryType(int16_t t) { return isWideType(t) || (t >= -4 && t <= -1) || t == 1 || t == 12; }

inline EnginePrivateBlock* privateBlock(const StatementContext* ctx) {
  return ctx->connection != nullptr && ctx->connection->ecb != nullptr ? ctx->connection->ecb->privateBlock : nullptr;
}
// UCS-2 text from the driver to the session; present only in wide sessions.
inline Transcoder* ucs2ToSession(const StatementContext* ctx) {
  const EnginePrivateBlock* b = privateBlock(ctx);
  return b != nullptr ? b->ucs2ToSession : nullptr;
}
// Narrow text from the driver (the extra encoding) to the session.
inline Transcoder* dbmsToSession(const StatementContext* ctx) {
  const EnginePrivateBlock* b = privateBlock(ctx);
  return b != nullptr ? b->extraToSession : nullptr;
}

// The class decides where a column is fetched: into the host's field, or
// into an extra area that delivery converts from.
inline ColumnClass classOf(const HostColumn& c, int16_t type, bool wideSession) {
  if (isDateTimeType(type)) return ColumnClass::kDateTime;
  if (isNumericType(type)) return ColumnClass::kNumeric;
  if (isWideType(type) && wideSession) return c.kind == kVaryingKind ? ColumnClass::kWideVarying : ColumnClass::kWide;
  if (c.kind == kVaryingKind && isTextOrBinaryType(type)) return ColumnClass::kVarying;
  if (isBinaryType(type)) return ColumnClass::kBinary;
  return ColumnClass::kPlain;
}
inline bool hasExtraArea(ColumnClass k) {
  return k == ColumnClass::kDateTime || k == ColumnClass::kWide || k == ColumnClass::kWideVarying ||
         k == ColumnClass::kVarying;
}

// Bytes of the ODBC structure a date/time column is fetched as.
inline int64_t structSize(int16_t type) { return type == 93 ? sizeof(OdbcTimestamp) : sizeof(OdbcDate); }

// UCS-2 area: the host's length (a varying column's buffer) in 2-byte units
// and a terminator.
inline int64_t wideAreaSize(const HostColumn& c) {
  const int64_t s = c.kind == kVaryingKind ? c.varyingBufferSize : c.recordLength;
  return ((2 * (s > 0 ? s : 0)) + 9) & ~int64_t{7};
}
// Varying area: four bytes a character, the most any session encoding takes.
inline int64_t varyingAreaSize(const HostColumn& c) {
  return ((4 * int64_t{c.maxChars > 0 ? c.maxChars : 0}) + 9) & ~int64_t{7};
}

// Extra-area size in bytes, a multiple of 8. A date/time area holds its ODBC
// structure whatever octet length the describe gave. A wide varying column
// has its UCS-2 area and, right after it, a varying area for the value in
// the session's encoding, the one the host is pointed at.
inline int64_t extraAreaSize(ColumnClass k, const HostColumn& c, const ColumnDescription& d) {
  switch (k) {
    case ColumnClass::kDateTime: {
      int64_t n = d.binding.octetLength > structSize(d.sqlType) ? d.binding.octetLength : structSize(d.sqlType);
      return (n + 7) & ~int64_t{7};
    }
    case ColumnClass::kWide: return wideAreaSize(c);
    case ColumnClass::kWideVarying: return wideAreaSize(c) + varyingAreaSize(c);
    case ColumnClass::kVarying: return varyingAreaSize(c);
    default: return 0;
  }
}
// The part of the extra area the driver is bound to.
inline int64_t boundAreaSize(ColumnClass k, const HostColumn& c, const ColumnDescription& d) {
  return k == ColumnClass::kWideVarying ? wideAreaSize(c) : extraAreaSize(k, c, d);
}

// Value bytes a bound buffer holds: text types keep room for their
// terminator (one byte, or one UCS-2 unit).
inline int64_t boundCapacity(int16_t cType, int64_t bufferLength) {
  if (cType == kCChar) return bufferLength > 0 ? bufferLength - 1 : 0;
  if (cType == kCWideChar) return bufferLength >= 2 ? (bufferLength - 2) & ~int64_t{1} : 0;
  return bufferLength > 0 ? bufferLength : 0;
}
inline int16_t boundCType(ColumnClass k) {
  switch (k) {
    case ColumnClass::kNumeric: return kCDouble;
    case ColumnClass::kBinary: return kCBinary;
    case ColumnClass::kWide:
    case ColumnClass::kWideVarying: return kCWideChar;
    default: return kCChar;
  }
}

inline void storeMissing(void* place) {
  const uint64_t bits = kMissingValueBits;
  std::memcpy(place, &bits, sizeof bits);
}
inline void storeDouble(void* place, double v) { std::memcpy(place, &v, sizeof v); }
inline double loadDouble(const void* place) {
  double v;
  std::memcpy(&v, place, sizeof v);
  return v;
}

// The host's varying value: the text pointer, then its signed 32-bit length.
constexpr int32_t kVaryingLengthAt = 8;
inline void storeVarying(void* place, const void* text, int32_t length) {
  std::memcpy(place, &text, sizeof text);
  std::memcpy(static_cast<char*>(place) + kVaryingLengthAt, &length, sizeof length);
}
inline int32_t varyingLength(const void* place) {
  int32_t n;
  std::memcpy(&n, static_cast<const char*>(place) + kVaryingLengthAt, sizeof n);
  return n;
}

// Converts the structure at `from` into the host's value at `place`; 0, or 1
// when it cannot be converted (the missing value is stored then).
inline int32_t deliverDateTime(int16_t type, const void* from, void* place, int32_t kind) {
  double value = 0;
  int32_t rc = kNotConverted;
  if (type == 93) {
    OdbcTimestamp ts;
    std::memcpy(&ts, from, sizeof ts);
    rc = tsstructtoval(&ts, &value, kind);
  } else if (type == 91) {
    OdbcDate d;
    std::memcpy(&d, from, sizeof d);
    rc = datestructtoval(&d, &value, kind);
  } else {
    OdbcTime t;
    std::memcpy(&t, from, sizeof t);
    rc = timestructtoval(&t, &value, kind);
  }
  if (rc != kConverted) {
    storeMissing(place);
    return kNotConverted;
  }
  storeDouble(place, value);
  return kConverted;
}

inline bool dummyConnect(const StatementContext* ctx) {
  return ctx->connection != nullptr && libopts::valueIs(ctx->connection->libnameOptions, libopt::kDummyConnect, "YES");
}
// The host reads each value where it is bound: values are copied one by one.
inline bool copiesEachColumn(const StatementContext* ctx) {
  return (ctx->connection != nullptr && (ctx->connection->hostFlags & 0x10) != 0) ||
         (ctx->requestFlags & kReadsBuffersDirectly) != 0;
}


// The driver's diagnostic goes to the support module; its code wins, else
// the message argument is set and `own` returned.
inline StatusCode reportDriver(StatementContext* ctx, const ErrorRecord& err, StatusCode own) {
  copydriverdiag(ctx->diag, err);
  if (StatusCode rc = fwRecordError(ctx->connection->ecb, &ctx->diag)) return rc;
  coreMsgArgs(1, ctx->diag.argText, ctx->diag.argLength);
  return own;
}

// "IMPALA:  <the driver's message>" for the traces that show it.
inline void traceDbmsMessage(const StatementContext* ctx) {
  if (!engineTraceOn()) return;
  const DiagnosticArea& d = ctx->diag;
  int32_t n = d.message != nullptr ? d.messageLength : 0;
  if (n < 0) n = 0;
  if (n > kDiagMessageCapacity) n = kDiagMessageCapacity;
  coreTrace("IMPALA:  %.*s", n, d.message != nullptr ? d.message : "");
}

// The result of a column the engine finds unusable, or a record that is missing.
constexpr StatusCode kBadRequest = IMP_BAD_FUNCTION_REQUEST;

inline StatementRecord* inputStatement(const StatementContext* ctx) {
  return ctx != nullptr && ctx->file != nullptr ? ctx->file->slots[kInputSlot] : nullptr;
}
inline bool hasStatement(const StatementContext* ctx) {
  return inputStatement(ctx) != nullptr && ctx->connection != nullptr && ctx->connection->ecb != nullptr;
}
// The context holds what every read routine walks: connection, columns and
// a result binding for each of them.
inline bool readable(const StatementContext* ctx) {
  if (!hasStatement(ctx) || ctx->columns == nullptr) return false;
  const StatementRecord* s = inputStatement(ctx);
  const int32_t n = ctx->columns->entryCount;
  if (n < 0 || (n > 0 && (ctx->columns->columns == nullptr || s->bindings == nullptr ||
                          s->bindings->columns == nullptr || s->bindings->columnCount < n)))
    return false;
  for (int32_t i = 0; i < n; ++i)
    if (ctx->columns->columns[i].description == nullptr) return false;
  return true;
}

// "table is %s, " or nothing, for the traces that name the table.
struct TableName {
  const char* text;
  int32_t length;
};
inline TableName tableName(const StatementContext* ctx) {
  return {ctx->tableName.text, ctx->tableName.text != nullptr ? ctx->tableName.length : 0};
}

// "Exit <routine>, rc = X_WEOF", naming the table when the open has one.
inline void traceEndOfData(const StatementContext* ctx, const char* routine) {
  if (!engineTraceOn()) return;
  const TableName t = tableName(ctx);
  const int32_t conn = ctx->connection->connectionNumber;
  if (t.text != nullptr)
    coreTrace("IMPALA:  Exit %s, rc = X_WEOF, table is %.*s, statement %d, connection %d", routine, t.length, t.text,
              ctx->statementNumber, conn);
  else
    coreTrace("IMPALA:  Exit %s, rc = X_WEOF, statement %d, connection %d", routine, ctx->statementNumber, conn);
}

inline StatusCode transcodeFailed() {
  if (detailTraceOn()) coreTrace("****ERROR***** Failed to transcode data");
  return IMP_UCS2_TRANSCODE;
}

// Bytes a varying value can have as the host gets it: what its area holds
// (a narrow area keeps room for the driver's terminator), or the host's
// field for a column bound there.
inline int64_t varyingRoom(ColumnClass k, const HostColumn& c) {
  switch (k) {
    case ColumnClass::kWideVarying: return varyingAreaSize(c);
    case ColumnClass::kVarying: return varyingAreaSize(c) - 1;
    default: return c.recordLength > 0 ? c.recordLength : 0;
  }
}

// Hands the host a varying value: the descriptor at `place` points into the
// column's area `area` as fetched, with the length that arrived, cut to the
// room and flagged. A wide value is first transcoded from the UCS-2 in
// `area` into the session's encoding, in the varying area after it. `cut`
// tells whether more arrived than the areas hold.
inline StatusCode deliverVarying(StatementContext* ctx, HostColumn& c, ColumnClass k, int32_t row, int64_t ind,
                                 uint8_t* area, void* place, bool* cut = nullptr) {
  bool dummy = false;
  if (cut == nullptr) cut = &dummy;
  *cut = false;
  if (area == nullptr) {   // nothing was bound for it
    storeVarying(place, nullptr, 0);
    c.varyingSlot = place;
    return 0;
  }
  const int64_t room = varyingRoom(k, c);
  uint8_t* text = area;
  int64_t length = ind >= 0 ? ind : 0;
  if (ind == kNoTotal) c.errorFlag = 1;
  if (k == ColumnClass::kWideVarying) {
    text = area + wideAreaSize(c);
    const int64_t held = boundCapacity(kCWideChar, wideAreaSize(c));
    int64_t source = ind == kNoTotal ? held : length;
    if (source > held) {
      source = held;
      c.errorFlag = 1;
      *cut = true;
    }
    length = 0;
    if (source > 0) {
      const StatusCode rc = fwTranscodeColumn(ctx->connection->ecb, ctx, &c, row, ucs2ToSession(ctx),
                                              reinterpret_cast<const char*>(area), source,
                                              reinterpret_cast<char*>(text), room, &length);
      if (rc != 0 && rc != kTranscodeTruncated) return transcodeFailed();
      if (rc == kTranscodeTruncated) c.errorFlag = 1;
    }
  } else if (ind == kNoTotal) {
    length = c.varyingBufferSize;
  }
  if (length > room) {
    length = room;
    c.errorFlag = 1;
    *cut = k != ColumnClass::kWideVarying;   // the transcoder's cut is not the driver's
  }
  storeVarying(place, text, static_cast<int32_t>(length > 0 ? length : 0));
  c.varyingSlot = place;
  return 0;
}

// The row an update open keeps in its pack buffer: one entry a column
// (numbers and dates 8 bytes, a varying value's pointer and length 16, other
// values their host length on 8-byte steps), then the varying texts, each
// in room for the longest value its column delivers, so that no text runs
// over an entry or another text.
inline int64_t packEntrySize(const HostColumn& c) {
  const int16_t t = c.description->sqlType;
  if (isNumericType(t) || isDateTimeType(t)) return 8;
  if (c.kind == kVaryingKind) return 16;
  return (int64_t{c.recordLength > 0 ? c.recordLength : 0} + 7) & ~int64_t{7};
}
inline int64_t packTextRoom(const HostColumn& c, bool wideSession) {
  const int16_t t = c.description->sqlType;
  if (isNumericType(t) || isDateTimeType(t) || c.kind != kVaryingKind) return 0;
  return (varyingRoom(classOf(c, t, wideSession), c) + 7) & ~int64_t{7};
}

// Single-row fetch: ipget when block fetch is off (singlerow.cpp).
StatusCode getsinglerow(StatementContext* ctx);

}  // namespace fetch
