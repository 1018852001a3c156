// impalaWriteRow: one host record becomes one line of the data file, in the
// text format the temporary table reads: every field followed by 0x01, the
// line ended by a line feed, NULL as \N, and a backslash before every
// backslash, 0x01, line feed and carriage return inside a value, so no value
// can shift a field or make a row (the server's text reader also ends a row
// at a carriage return). The line is built whole in a buffer made once per
// load and written at once, so a row that fails part-way leaves nothing in
// the file.
#include "bulkload/bulkload.h"
#include "frame/privateblock.h"
#include "frame/routines.h"
#include "frame/statuscodes.h"
#include "frame/statusnames.h"
#include "transfer/datetime.h"
#include "util/helpers.h"

namespace {

// Bounds every text writeRow builds in its local array: a timestamp takes 29 bytes, and
// fwFormatNumber is told this limit.
constexpr int32_t kNumberRoom = 64;
constexpr int64_t kXcodeSize = 0x400002;
constexpr int32_t kXcodeFlags = 6;
constexpr int32_t kMaxBytesOut = 4;          // bytes of one character in the widest encoding
constexpr uint8_t kKindVarying = 6;
constexpr StatusCode kTranscodeFailure = static_cast<StatusCode>(0x80121099);

enum class Field { Number, Boolean, Date, Timestamp, Character };

const HostColumn& columnAt(const BindingRecord* b, int32_t i) { return *static_cast<const HostColumn*>(b->hostColumns[i]); }

// Whether the temporary table reads the column as a boolean.
bool booleanColumn(const ColumnDescription& d) {
  // A non-zero dbmsSqlType decides alone. At zero, a numeric column goes by its own sqlType and a
  // character column by the server's type in d.binding. A change here has to go together with
  // typeText in setup.cpp, which declares the column.
  switch (d.sqlType) {
    case -7: case -6: case -5: case 2: case 3: case 4: case 5: case 6: case 8:
      return d.dbmsSqlType == -7 || (d.dbmsSqlType == 0 && d.sqlType == -7);
    case -10: case -9: case -8: case -1: case 1: case 12:
      return d.dbmsSqlType == -7 || (d.dbmsSqlType == 0 && d.binding.sqlType == -7);
    default: return false;
  }
}

Field fieldOf(const HostColumn& c) {
  // The host's date category outranks the SQL type, so a column described as a number or as text
  // is still written as a date when its category is 1.
  if (c.dateTimeCategory == 1) return Field::Date;
  if (c.dateTimeCategory == 2 || c.dateTimeCategory == 3) return Field::Timestamp;
  const ColumnDescription& d = *c.description;
  switch (d.sqlType) {
    case 91: return Field::Date;
    case 92: case 93: return Field::Timestamp;
    case -7: case -6: case -5: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
      return booleanColumn(d) ? Field::Boolean : Field::Number;
    default: return booleanColumn(d) ? Field::Boolean : Field::Character;
  }
}

// The bytes a character field may take from the record.
int64_t characterLimit(const StatementContext* ctx, const HostColumn& c) {
  // For a varying column the record holds only a pointer and a length, so the bound is the size of
  // the buffer pointed to.
  if (c.kind == kKindVarying) return c.varyingBufferSize > 0 ? c.varyingBufferSize : 0;
  int64_t limit = (ctx->file->flags & FR_CREATED) != 0 || c.description->length == 0 ? c.recordLength
                                                                                     : c.description->length;
  // Keeps the read inside the field: a described length of 40 over a record length of 20 gives 20.
  if (limit > c.recordLength) limit = c.recordLength;
  return limit > 0 ? limit : 0;
}

// Room for the longest line the columns can make: every byte escaped.
int64_t lineRoom(const StatementContext* ctx, const BindingRecord* b, bool transcoding) {
  // Starts at 1 for the line feed; each column adds twice its bytes and one separator. Without
  // transcoding, a number and a 10-byte text need 1 + 129 + 21 = 151 bytes; with transcoding the
  // text counts as 40 bytes and the sum is 211.
  int64_t room = 1;
  for (int32_t i = 0; i < b->columnCount; ++i) {
    const HostColumn& c = columnAt(b, i);
    int64_t field = kNumberRoom;
    if (fieldOf(c) == Field::Character) {
      field = characterLimit(ctx, c) * (transcoding ? kMaxBytesOut : 1);
      if (field > kXcodeSize) field = kXcodeSize;
    }
    room += 2 * field + 1;
  }
  return room;
}

// Collects the row in state->line. It keeps no failure flag, so each result must be checked, or a
// piece would go missing from the row unnoticed.
struct Line {
  char* at;
  int64_t used = 0;
  int64_t room;
  bool put(const char* bytes, int64_t n) {
    // Compares with the space left instead of adding to used, so a huge n cannot overflow the
    // test.
    if (n > room - used) return false;
    __builtin_memcpy(at + used, bytes, static_cast<size_t>(n));
    used += n;
    return true;
  }
  bool byte(char c) { return put(&c, 1); }
  bool escaped(const char* text, int64_t n) {
    int64_t start = 0;
    for (int64_t i = 0; i < n; ++i) {
      const char c = text[i];
      if (c != '\\' && c != static_cast<char>(kFieldSeparator) && c != '\n' && c != '\r') continue;
      if (!put(text + start, i - start) || !byte('\\')) return false;
      // The special byte opens the next run and is copied unchanged behind its backslash. An a, a
      // line feed and a b thus become four bytes: a, backslash, the line feed itself, b.
      start = i;
    }
    return put(text + start, n - start);
  }
};

// Fills from the right with leading zeros and adds no terminator: 7 in two places gives 07. Digits
// beyond width are lost, and value must not be negative.
void digits(char* out, int64_t value, int width) {
  for (int i = width - 1; i >= 0; --i, value /= 10) out[i] = static_cast<char>('0' + value % 10);
}

// Tells whether any byte is 0x80 or above. Single bytes are tested up to a 4-byte boundary, then
// whole words, then the rest.
bool highBitSet(const char* text, int64_t n) {
  int64_t i = 0;
  for (; i < n && (reinterpret_cast<uintptr_t>(text + i) & 3) != 0; ++i)
    if ((static_cast<uint8_t>(text[i]) & 0x80) != 0) return true;
  for (; i + 4 <= n; i += 4) {
    uint32_t word;
    __builtin_memcpy(&word, text + i, 4);
    // The mask holds the top bit of each of the four bytes, so byte order does not matter.
    if ((word & 0x80808080u) != 0) return true;
  }
  for (; i < n; ++i)
    if ((static_cast<uint8_t>(text[i]) & 0x80) != 0) return true;
  return false;
}

// Copied rather than dereferenced, since a field may lie at an offset not aligned for a double.
double numberAt(const char* address) {
  double v;
  __builtin_memcpy(&v, address, sizeof v);
  return v;
}

// Needs the state, bindings and open data file that impalaInit leaves behind. Each field is turned
// into text and appended to the line in memory. An error before the final write leaves the file
// untouched, which is why only a failed write sets kInsertFailed.
StatusCode writeRow(StatementContext* ctx, const char* record) {
  FileRecord* file = ctx->file;
  BulkLoadState* state = file->bulkState;
  EngineControlBlock* ecb = ctx->connection->ecb;
  EnginePrivateBlock* block = ecb->privateBlock;
  ConnectionRecord* conn = connRecord(ctx);
  const BindingRecord* bindings = file->slots[kInsertSlot]->bindings;
  Transcoder* transcoder = block->sessionToWide20;
  // Made at the first row and sized from the bindings, so the columns must stay the same for the
  // rest of the load.
  if (state->line == nullptr) {
    const int64_t room = lineRoom(ctx, bindings, transcoder != nullptr);
    if ((state->line = static_cast<char*>(poolalloc(ctx->pool, room, 2))) == nullptr) return X_ENOMEM;
    state->lineCapacity = room;
  }
  const SessionRecord* session = sessionRecord();
  // In such a session even text without a high bit is converted; otherwise highBitSet lets plain
  // 7-bit text skip the conversion.
  const bool alwaysTranscode = session != nullptr && session->multibyte != 0 && session->encodingId != kWideEncoding;
  const int32_t clientBytes = conn->clientMaxBytes != 0 ? conn->clientMaxBytes : block->maxBytesPerChar;

  Line line{state->line, 0, state->lineCapacity};
  for (int32_t i = 0; i < bindings->columnCount; ++i) {
    const HostColumn& c = columnAt(bindings, i);
    const ColumnDescription& d = *c.description;
    const char* value = record + c.recordOffset;
    const char* text = nullptr;
    int64_t length = 0;
    char number[kNumberRoom];
    // Cleared only for booleans, whose word may be \N and must keep its single backslash.
    bool escape = true;
    // A case that leaves text null stands for a missing value; the test after the switch decides
    // how that is written.
    switch (fieldOf(c)) {
      case Field::Number: {
        const double v = numberAt(value);
        if (isMissingValue(v)) break;
        int32_t mode = 0, places = 0;
        switch (d.sqlType) {
          case -6: mode = 64; break;
          case -5: mode = 8; break;
          // Picks the digits as typeText does for the declared scale, so the text and the DECIMAL
          // column agree.
          case 2: case 3: mode = 256, places = d.dbmsDigits != 0 ? d.dbmsDigits : d.scale; break;
          case 4: case 5: mode = 16; break;
          default: mode = 0, places = 16;
        }
        int32_t n = 0;
        if (StatusCode rc = fwFormatNumber(ecb, ctx, mode, v, kNumberRoom, places, number, &n)) return rc;
        // Capped so that a reported length above the buffer size cannot lead to a read past
        // number.
        text = number, length = n > kNumberRoom ? kNumberRoom : n;
        break;
      }
      case Field::Boolean: {
        // Impala's text format reads the words; anything else is NULL.
        const char* word = "\\N";
        if (d.sqlType == -10 || d.sqlType == -9 || d.sqlType == -8 || d.sqlType == -1 || d.sqlType == 1 || d.sqlType == 12) {
          const int64_t limit = characterLimit(ctx, c);
          const char* p = value;
          int64_t n = 0;
          if (c.kind == kKindVarying) {
            int32_t varying;
            __builtin_memcpy(&p, value, sizeof p);
            __builtin_memcpy(&varying, record + c.varyingLengthOffset, sizeof varying);
            n = varying;
          } else {
            n = static_cast<int64_t>(blanklen(p, static_cast<uint64_t>(limit)));
          }
          if (p == nullptr || n <= 0) break;
          // Only the first byte counts: TRUE, t and Ten all give true.
          if (p[0] == 'T' || p[0] == 't') word = "true";
          else if (p[0] == 'F' || p[0] == 'f') word = "false";
        } else {
          const double v = numberAt(value);
          if (isMissingValue(v)) break;
          if (v == 1) word = "true";
          else if (v == 0) word = "false";
        }
        text = word, length = cstrlen(word), escape = false;
        break;
      }
      case Field::Date: {
        const double v = numberAt(value);
        OdbcDate date{};
        // A value that cannot be converted is treated like a missing one and does not fail the
        // row.
        if (isMissingValue(v) || valtodatestruct(v, c.dateTimeCategory, &date) == kNotConverted) break;
        digits(number, date.year, 4), number[4] = '-', digits(number + 5, date.month, 2), number[7] = '-';
        digits(number + 8, date.day, 2);
        text = number, length = 10;
        break;
      }
      case Field::Timestamp: {
        const double v = numberAt(value);
        OdbcTimestamp ts{};
        if (isMissingValue(v) || valtotsstruct(v, c.dateTimeCategory, 9, &ts) == kNotConverted) break;
        digits(number, ts.year, 4), number[4] = '-', digits(number + 5, ts.month, 2), number[7] = '-';
        digits(number + 8, ts.day, 2), number[10] = ' ', digits(number + 11, ts.hour, 2), number[13] = ':';
        digits(number + 14, ts.minute, 2), number[16] = ':', digits(number + 17, ts.second, 2), number[19] = '.';
        // The fraction is in nanoseconds and needs its leading zeros: 5000 is written as
        // 000005000. Nineteen bytes, the point and nine digits make the 29 below.
        digits(number + 20, ts.fraction, 9);
        text = number, length = 29;
        break;
      }
      case Field::Character: {
        const int64_t limit = characterLimit(ctx, c);
        if (c.kind == kKindVarying) {
          __builtin_memcpy(&text, value, sizeof text);
          int32_t n;
          __builtin_memcpy(&n, record + c.varyingLengthOffset, sizeof n);
          // A negative length or a null pointer counts as empty, and a length above the limit is
          // cut to it.
          length = n < 0 || text == nullptr ? 0 : n > limit ? limit : n;
        } else {
          text = value;
          length = static_cast<int64_t>(blanklen(text, static_cast<uint64_t>(limit)));
        }
        // Empty text and missing text are the same from here on: under nullMode 0 a nullable
        // column gets \N, another column an empty field.
        if (length == 0) {
          text = nullptr;
          break;
        }
        if (transcoder != nullptr && (alwaysTranscode || highBitSet(text, length))) {
          // Allocated at the first value that needs it and reused for later ones. Its content
          // lasts only until the next conversion, so each value is copied into the line first.
          if (state->xcodeBuffer == nullptr &&
              (state->xcodeBuffer = static_cast<char*>(poolalloc(ctx->pool, kXcodeSize, kXcodeFlags))) == nullptr)
            return X_ENOMEM;
          int64_t produced = 0;
          if (transcoder->xcConvert(transcoder, text, length, state->xcodeBuffer, kXcodeSize, &produced, 0) != 0) {
            if (engineTraceOn()) coreTrace("IMPALA:  impalaWriteRow:  Failed to transcode data");
            return kTranscodeFailure;
          }
          // With one byte per character on both sides, a result longer than the limit is refused
          // instead of cut. The message carries the column's position counted from 1.
          if (clientBytes == 1 && conn->dbMaxBytes == 1 && produced > limit) {
            const int32_t position = i + 1;
            coreMsgArgs(1, &position, int32_t{4});
            return IMP_TRUNCATION;
          }
          text = state->xcodeBuffer, length = produced;
        }
        break;
      }
    }
    bool fits = true;
    if (text == nullptr) {
      // Mode 1 forces \N, mode 0 asks whether the column is nullable, and another mode leaves the
      // field empty.
      const bool asNull = file->nullMode == 1 || (file->nullMode == 0 && d.binding.nullable != 0);
      if (asNull) fits = line.put("\\N", 2);
    } else {
      fits = escape ? line.escaped(text, length) : line.put(text, length);
    }
    // This byte is set from kFieldSeparator in setUp, and escaped tests for that same constant. If
    // the two ever differed, a value could end its field early.
    if (!fits || !line.byte(static_cast<char>(state->fieldSeparator))) return X_ENOMEM;
  }
  if (!line.byte('\n')) return X_ENOMEM;
  // A write that fails may leave part of the line in the file, and the next
  // line would then be glued to it: the file is no longer loaded at close.
  if (StatusCode rc = hostFileWrite(state->dataFile, line.at, line.used)) {
    ctx->requestFlags |= kInsertFailed;
    return rc;
  }
  return 0;
}

}  // namespace

// The first row triggers the set-up through impalaInit, which sets FR_BULKFILE once everything is
// ready. If it fails the flag stays clear, so another call would start the set-up again.
StatusCode impalaWriteRow(StatementContext* ctx, const char* record) {
  if (engineTraceOn()) coreTrace("IMPALA: impalaWriteRow: enter");
  FileRecord* file = ctx->file;
  if ((file->flags & FR_BULKFILE) == 0) {
    if (int32_t rc = impalaInit(ctx)) return rc;
  } else if (file->bulkState == nullptr || file->bulkState->dataFile == nullptr) {
    // The flag says a load is under way, so a missing state or file is an error here and does not
    // start a second load.
    return lostState(ctx);
  }
  if (StatusCode rc = writeRow(ctx, record)) return rc;
  if (engineTraceOn()) coreTrace("IMPALA: impalaWriteRow: exit with row written");
  // Counted only after the whole line was written, so a failed row is not included.
  ++file->bulkRows;
  return 0;
}
