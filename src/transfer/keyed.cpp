// Keyed access: reading a table by the values of its key columns. Once per
// index request ipdxset writes the key condition (one parameter marker per
// key, and for nullable keys a branch that matches NULL) and lays out the key
// binding and buffer; each lookup then binds the key values afresh and
// executes the prepared statement, allocating nothing.
#include <cstring>

#include "connect/libopts.h"
#include "frame/cli.h"
#include "frame/controlblock.h"
#include "frame/diagnostics.h"
#include "frame/filerecord.h"
#include "frame/hostcalls.h"
#include "frame/privateblock.h"
#include "frame/routines.h"
#include "frame/statusnames.h"
#include "frame/xdbislots.h"
#include "transfer/datetime.h"
#include "util/helpers.h"

namespace {

constexpr int32_t kGenericNullText = 7;      // generic data set row: the text written for an empty value
constexpr int32_t kGenericNullBranch = 21;   // generic data set row: YES asks for the NULL branch
constexpr uint8_t kCharacterKind = 2;
constexpr uint8_t kVaryingKind = 6;
// These are the ODBC type codes: 91, 92 and 93 are date, time and timestamp, and 8 is double.
constexpr int16_t kSqlDate = 91, kSqlTime = 92, kSqlTimestamp = 93, kSqlDouble = 8;
constexpr int16_t kCChar = 1, kCBinary = -2, kCDouble = 8, kCBigint = -25, kSqlBigint = -5;
constexpr int32_t kNoData = 100;
// Answered for a key list that is empty or whose members lack a column, and for a lookup given no
// key values.
constexpr StatusCode kUnknownKeyColumn = static_cast<StatusCode>(0x80121047);

bool isDateTime(int16_t t) { return t == kSqlDate || t == kSqlTime || t == kSqlTimestamp; }
bool isTextKind(uint8_t kind) { return kind == kCharacterKind || kind == kVaryingKind; }

// Everything that is neither timestamp nor date gets the size of the time structure, so callers
// test isDateTime first.
int64_t structSize(int16_t type) {
  return type == kSqlTimestamp ? int64_t{sizeof(OdbcTimestamp)} : type == kSqlDate ? int64_t{sizeof(OdbcDate)}
                                                                                  : int64_t{sizeof(OdbcTime)};
}

// A row without a value comes back as null, so callers may read value->slot without a test of
// their own. Whether the option is marked present is left to them.
const OptionEntry* genericRow(const StatementContext* ctx, int32_t row) {
  const OptionSet* set = ctx->dataSetOptions;
  if (set == nullptr || set->genericTable == nullptr) return nullptr;
  const OptionEntry* e = &set->genericTable[row];
  return e->value != nullptr ? e : nullptr;
}

// Asked by both ipdxset and ipdxgti. The answers must agree between set-up and lookup, because
// they decide whether a nullable key has one parameter marker or three.
bool nullBranchWanted(const StatementContext* ctx) {
  const OptionEntry* e = genericRow(ctx, kGenericNullBranch);
  if (e == nullptr || e->present == 0) return false;
  const CountedText& v = e->value->slot[0];
  return foldeq(v.text, v.length, "YES", 3) != 0;
}

// Borrowed pointers only; the index list and its columns own what they point to.
struct Key {
  const IndexMember* member;
  HostColumn* column;
  const ColumnDescription* description;
};

// The key members in list order; false when a member lacks its column.
bool keyAt(const IndexMember* m, Key* out) {
  // The test for a null member also catches a list shorter than the key count, since the loops
  // step to m->next before calling here.
  if (m == nullptr || m->column == nullptr || m->column->description == nullptr) return false;
  *out = Key{m, m->column, m->column->description};
  return true;
}

bool nullable(const Key& k) { return k.description->binding.nullable != 0; }

// The bytes a varying key value points at, read from its descriptor.
void varyingValue(const uint8_t* slot, const char** text, int32_t* length) {
  // The slot holds a pointer followed directly by a 32-bit length. Both are copied out with memcpy
  // because key values are packed and the slot may be unaligned.
  std::memcpy(text, slot, sizeof *text);
  std::memcpy(length, slot + sizeof *text, sizeof *length);
  if (*text == nullptr || *length < 0) *length = 0;
}

// The SQL type, column size and area of a key, as ipdxset lays them out.
// Character and varying keys are bound as text whatever the column's type.
void describeKey(const Key& k, ColumnBinding* b, int64_t* area) {
  const int16_t described = k.description->binding.sqlType;
  const bool text = isTextKind(k.column->kind);
  // A key that is neither text nor a date or time is sent as double whatever numeric type the
  // column has, matching the double that moveNumberKey stores.
  b->sqlType = text ? described : isDateTime(described) ? described : kSqlDouble;
  b->columnSize = k.column->formatWidth;
  int64_t size = k.column->recordLength;
  // For a varying key the record length covers only the descriptor in the row, so the size comes
  // from the text buffer, or from the maximum character count when no buffer size is set.
  if (k.column->kind == kVaryingKind) size = k.column->varyingBufferSize > 0 ? k.column->varyingBufferSize : k.column->maxChars;
  if (!text && isDateTime(b->sqlType)) {
    size = k.description->binding.octetLength;
    // moveNumberKey copies a whole date, time or timestamp structure, so the area must never be
    // smaller than that structure.
    if (size < structSize(b->sqlType)) size = structSize(b->sqlType);
  }
  // The area adds one spare byte for text and rounds up to a multiple of 8, which keeps the next
  // key aligned. A 10-byte text key takes (10 + 1 + 7) & ~7 = 16 bytes, a 3-byte number (3 + 7) &
  // ~7 = 8, enough for a full double.
  if (size < 0) size = 0;
  b->indicator = size;
  b->bufferLength = size;
  *area = (size + (text ? 1 : 0) + 7) & ~int64_t{7};
}

struct ParameterType {
  int16_t cType;
  uint64_t size;
  int16_t digits;
};

ParameterType parameterType(const ColumnBinding& b, bool text) {
  // Text keys skip these cases even when the column is a date or time, because their area holds
  // characters and not a structure.
  if (!text) {
    if (b.sqlType == kSqlTimestamp) return {kSqlTimestamp, 29, 9};
    if (b.sqlType == kSqlDate) return {kSqlDate, 10, 0};
    if (b.sqlType == kSqlTime) return {kSqlTime, 8, 0};
  }
  const uint64_t size = static_cast<uint64_t>(b.columnSize < 0 ? 0 : b.columnSize);
  // Number keys that are not dates or times arrive here with type 8 from describeKey, and so are
  // bound as double.
  if ((b.sqlType >= -7 && b.sqlType <= -5) || (b.sqlType >= 2 && b.sqlType <= 8)) return {kCDouble, size, 0};
  if (b.sqlType >= -4 && b.sqlType <= -2) return {kCBinary, size, 0};
  return {kCChar, size, 0};
}

// Fraction digits of a TIMESTAMP column: what its described size leaves
// after "YYYY-MM-DD HH:MM:SS.".
int32_t fractionDigits(const ColumnDescription* d) {
  const int64_t size = d->binding.columnSize;
  if (size <= 19) return 0;
  // A size of 26 gives 6 digits, 29 gives 9, and anything larger stays at 9, the finest a
  // nanosecond fraction can express.
  return size - 20 > 9 ? 9 : static_cast<int32_t>(size - 20);
}

// Moves one character key into its area: its bytes without trailing blanks,
// or for an empty key NULL or the null text, as the open writes them.
void moveTextKey(const StatementContext* ctx, const Key& k, const uint8_t* value, ColumnBinding* b, int64_t area) {
  const char* text = reinterpret_cast<const char*>(value);
  int64_t length = k.column->recordLength;
  // The last byte of the area is kept out of use. A 10-byte key has a 16-byte area and so room for
  // 15 bytes.
  const int64_t room = area - 1;
  // Replacement text for an empty fixed-length key may not exceed the column's own length; a
  // varying key may use all the room.
  const int64_t limit = k.column->kind == kVaryingKind ? room : length;
  if (k.column->kind == kVaryingKind) {
    int32_t n = 0;
    varyingValue(value, &text, &n);
    length = n;
  }
  int64_t n = static_cast<int64_t>(blanklen(text, static_cast<uint64_t>(length < 0 ? 0 : length)));
  // Longer text is cut to the room, so the copy stays inside this key's area. No terminator is
  // written; the indicator carries the length to the driver.
  if (n > room) n = room;
  auto* data = static_cast<char*>(b->data);
  if (n > 0) {
    std::memcpy(data, text, static_cast<size_t>(n));
    b->indicator = n;
    return;
  }
  const int32_t mode = ctx->file->nullMode;
  // Mode 1 turns every empty key into NULL, mode 0 only those of nullable columns, and other modes
  // write the null text. The indicator -1 is ODBC's mark for NULL and also the value the NULL
  // branch of the condition compares with.
  if (mode == 1 || (mode == 0 && nullable(k))) {
    b->indicator = -1;
    return;
  }
  // An input open keeps no null text: the one blank the other opens default to.
  const char* fill = ctx->file->nullText != nullptr ? ctx->file->nullText : " ";
  int64_t fillLength = cstrlen(fill);
  // The option's counted length can shorten the text found by cstrlen but never lengthen it: a
  // 5-character text with a counted length of 3 gives 3.
  if (const OptionEntry* e = genericRow(ctx, kGenericNullText); e != nullptr && e->value->slot[0].length >= 0)
    fillLength = e->value->slot[0].length < fillLength ? e->value->slot[0].length : fillLength;
  if (fillLength > limit) fillLength = limit;
  if (fillLength > room) fillLength = room;
  std::memcpy(data, fill, static_cast<size_t>(fillLength));
  b->indicator = fillLength;
}

void moveNumberKey(const Key& k, const uint8_t* value, ColumnBinding* b) {
  double number;
  // Copied rather than read through a double pointer, since a number after a 10-byte text key
  // starts at offset 10.
  std::memcpy(&number, value, sizeof number);
  coreNumNormalize(&number, 8);
  const int32_t category = k.column->dateTimeCategory;
  // The date and time conversions report failure here. A structure is copied to the key area only
  // on success, and a failure makes the key NULL through the indicator set at the end.
  int32_t failed = 0;
  switch (b->sqlType) {
    case kSqlTimestamp: {
      OdbcTimestamp ts{};
      failed = valtotsstruct(number, category, fractionDigits(k.description), &ts);
      if (failed == 0) std::memcpy(b->data, &ts, sizeof ts);
      break;
    }
    case kSqlDate: {
      OdbcDate d{};
      failed = valtodatestruct(number, category, &d);
      if (failed == 0) std::memcpy(b->data, &d, sizeof d);
      break;
    }
    case kSqlTime: {
      OdbcTime t{};
      failed = valtotimestruct(number, category, &t);
      if (failed == 0) std::memcpy(b->data, &t, sizeof t);
      break;
    }
    default:
      // A missing number has no database value, so it is sent as NULL; the bytes left in the area
      // by an earlier lookup are then ignored.
      if (isMissingValue(number)) {
        b->indicator = -1;
      } else {
        std::memcpy(b->data, &number, sizeof number);
        b->indicator = k.column->recordLength;
      }
      return;
  }
  b->indicator = failed != 0 ? -1 : k.description->binding.octetLength;
}

// The column array goes before the record because its size is computed from the record's count.
// Clearing the pointers lets ipdxset or ipclose run later without freeing the same blocks twice.
void releaseKeyBinding(MemoryPool* pool, StatementRecord* s) {
  if (s->keyBindings != nullptr) {
    if (s->keyBindings->columns != nullptr)
      poolfree(pool, s->keyBindings->columns, int64_t{s->keyBindings->columnCount} * int64_t{sizeof(ColumnBinding)}, 0);
    poolfree(pool, s->keyBindings, sizeof(BindingRecord), 0);
    s->keyBindings = nullptr;
  }
  if (s->keyBuffer != nullptr) poolfree(pool, s->keyBuffer, s->keyBufferSize, 0);
  s->keyBuffer = nullptr;
  s->keyBufferSize = 0;
}

}  // namespace

StatusCode ipdxset(StatementContext* ctx, IndexRequest* request) {
  StatementRecord* s = ctx != nullptr && ctx->file != nullptr ? ctx->file->slots[kInputSlot] : nullptr;
  EngineControlBlock* ecb = ctx != nullptr && ctx->connection != nullptr ? ctx->connection->ecb : nullptr;
  if (s == nullptr || ecb == nullptr || request == nullptr || request->index == nullptr) return X_ENOSUP;
  const int32_t n = request->index->keyCount;
  // With no keys the condition would be an empty pair of parentheses, so the request is refused
  // before the old binding is touched.
  if (n <= 0) return kUnknownKeyColumn;
  // A repeated index request replaces the earlier layout, so its blocks are returned first.
  releaseKeyBinding(ctx->pool, s);
  auto* record = static_cast<BindingRecord*>(poolalloc(ctx->pool, sizeof(BindingRecord), 0));
  if (record == nullptr) return X_ENOMEM;
  auto* columns = static_cast<ColumnBinding*>(poolalloc(ctx->pool, int64_t{n} * int64_t{sizeof(ColumnBinding)}, 0));
  if (columns == nullptr) {
    poolfree(ctx->pool, record, sizeof(BindingRecord), 0);
    return X_ENOMEM;
  }
  record->columnCount = n;
  record->columns = columns;
  // From here the statement owns both blocks. Later error returns leave them in place, to be freed
  // by the next ipdxset or by ipclose.
  s->keyBindings = record;

  SqlTextBuffer* text = &request->keyCondition;
  const SqlWordEntry& marker = ecb->privateBlock->words[kWordParameter];
  const uint32_t nameFlags = (ctx->file->outputNamed & 1) != 0 ? 0x02 : 0x06;
  const bool nullBranch = nullBranchWanted(ctx);
  // Every piece is checked: a condition with a piece missing would select other rows.
  StatusCode rc = 0;
  // The first failure stays in rc and turns all later appends into no-ops, so the code below can
  // chain pieces and test once.
  auto put = [&](const char* p, int32_t length) {
    if (rc == 0) rc = fwTextAppend(ecb, p, length, text);
  };
  auto name = [&](const Key& k) {
    if (rc == 0)
      rc = appendident(ctx->connection, ctx->connection->libnameOptions, ctx->dataSetOptions, k.member->columnName.text,
                       k.member->columnName.length, nameFlags, text);
  };
  auto open = [&] { put(ecb->openParenText, ecb->openParenLength); };
  auto close = [&] { put(ecb->closeParenText, ecb->closeParenLength); };
  auto blank = [&] { put(ecb->blankText, ecb->blankLength); };
  auto param = [&] { put(marker.text, marker.length); };

  int64_t bufferSize = 0;
  open();
  const IndexMember* m = request->index->firstKey;
  for (int32_t i = 0; i < n && rc == 0; ++i, m = m->next) {
    Key k{};
    if (!keyAt(m, &k)) return kUnknownKeyColumn;
    if (i > 0) {
      blank();
      put(ecb->andText, ecb->andLength);
    }
    // A plain key becomes (((a=?))). With the NULL branch it becomes (((a=?) AND (? not equal -1))
    // OR ((a IS NULL) AND (?=-1))), with three markers. The extra two are needed because a=NULL is
    // never true in SQL.
    open(), open(), open();
    name(k);
    put(ecb->equalsText, ecb->equalsLength);
    param();
    close();

    ColumnBinding& b = columns[i];
    b.name[0] = 'H';
    b.name[1] = 'V';
    // On input digits is the room after "HV", on return the count written: key 12 becomes HV12
    // with length 4. If the conversion fails the name is just HV.
    int32_t digits = 30 < kColumnNameCapacity - 2 ? 30 : kColumnNameCapacity - 2;
    if (inttotext(i, b.name + 2, &digits, reinterpret_cast<const char*>(&ecb->digits)) != 0) digits = 0;
    b.nameLength = static_cast<int16_t>(digits + 2);
    int64_t area = 0;
    describeKey(k, &b, &area);
    // ipdxgti calls describeKey again and walks the buffer by the same areas, so the two must stay
    // in step or keys would overlap.
    bufferSize += area;

    if (nullable(k) && nullBranch) {
      blank(), put(ecb->andText, ecb->andLength), blank(), open(), param();
      put(ecb->notEqualText, ecb->notEqualLength), put("-1", 2), close(), close();
      blank(), put(ecb->orText, ecb->orLength), blank(), open(), open();
      name(k);
      blank(), put(ecb->isText, ecb->isLength), blank(), put(ecb->nullText, ecb->nullLength), close();
      blank(), put(ecb->andText, ecb->andLength), blank(), open(), param();
      blank(), put(ecb->equalsText, ecb->equalsLength), put("-1", 2), close();
    }
    close(), close();
  }
  close();
  if (rc != 0) return rc;
  // The buffer size is stored as a 32-bit integer, so a larger sum is refused before the cast.
  if (bufferSize > INT32_MAX) return X_ENOMEM;
  s->keyBuffer = static_cast<uint8_t*>(poolalloc(ctx->pool, bufferSize, 0));
  if (s->keyBuffer == nullptr) return X_ENOMEM;
  s->keyBufferSize = static_cast<int32_t>(bufferSize);
  if (engineTraceOn()) coreTrace("IMPALA:  Inside ipdxset, key where clause: %s", text->text);
  return 0;
}

StatusCode ipdxgti(StatementContext* ctx, IndexRequest* request) {
  if (engineTraceOn()) coreTrace("IMPALA:  Enter ipdxgti");
  StatementRecord* s = ctx != nullptr && ctx->file != nullptr ? ctx->file->slots[kInputSlot] : nullptr;
  EngineControlBlock* ecb = ctx != nullptr && ctx->connection != nullptr ? ctx->connection->ecb : nullptr;
  if (s == nullptr || ecb == nullptr || request == nullptr || request->index == nullptr) return X_ENOSUP;
  BindingRecord* record = s->keyBindings;
  // A set-up that stopped early leaves no key buffer, and one made for a different number of keys
  // has the wrong layout; neither can be bound.
  if (record == nullptr || s->keyBuffer == nullptr || record->columnCount != request->index->keyCount) return X_ENOMEM;

  ErrorRecord err = diagerrorrecord(ctx->diag);
  // Option 0 closes the open cursor but keeps the prepared statement, which can then be executed
  // again with new key values.
  cliFreeStmt(ctx->connection, s->hstmt, 0, 0, &err);
  // Nothing an earlier lookup fetched may be delivered for this key.
  s->currentRow = 0;
  s->rowsFetched = 0;

  const bool nullBranch = nullBranchWanted(ctx);
  // Counts markers, not keys: if the first key is nullable with the NULL branch it uses 1 to 3,
  // and the second key starts at 4.
  uint16_t q = 1;
  uint8_t* area = s->keyBuffer;
  const uint8_t* value = request->keyValues;
  const IndexMember* m = request->index->firstKey;
  for (int32_t i = 0; i < record->columnCount; ++i, m = m->next) {
    Key k{};
    if (!keyAt(m, &k)) return kUnknownKeyColumn;
    ColumnBinding& b = record->columns[i];
    int64_t areaSize = 0;
    // Only the area size is wanted here. A separate layout keeps describeKey from overwriting the
    // binding that ipdxset prepared.
    ColumnBinding layout{};
    describeKey(k, &layout, &areaSize);
    b.data = area;
    const bool text = isTextKind(k.column->kind);
    const ParameterType p = parameterType(b, text);
    // The driver keeps the addresses of the data and the indicator and reads them at execute time,
    // so the value may be moved in after the bind. Both must stay in place until then.
    int32_t brc = cliBindParameter(s->hstmt, q++, 1, p.cType, b.sqlType, p.size, p.digits, b.data, 0, &b.indicator, &err);
    if (clisucceeded(brc) && nullable(k) && nullBranch) {
      // The indicator itself is the value of the two extra markers, in the order ipdxset wrote
      // them. A key of length 5 sends 5 and enables the equality branch; a NULL key sends -1 and
      // enables the IS NULL branch.
      brc = cliBindParameter(s->hstmt, q++, 1, kCBigint, kSqlBigint, 19, 0, &b.indicator, 8, nullptr, &err);
      if (clisucceeded(brc)) brc = cliBindParameter(s->hstmt, q++, 1, kCBigint, kSqlBigint, 19, 0, &b.indicator, 8, nullptr, &err);
    }
    if (!clisucceeded(brc)) return reportdriverfailure(ecb, ctx->diag, err, IMP_BIND_PARAMETERS);
    if (value == nullptr) return kUnknownKeyColumn;
    if (text)
      moveTextKey(ctx, k, value, &b, areaSize);
    else
      moveNumberKey(k, value, &b);
    // The two positions advance by different steps: a 10-byte text key moves the area by 16 but
    // the packed input by 10.
    area += areaSize;
    value += k.column->recordLength;
  }

  const int32_t rc = cliExecute(ctx, s->hstmt, &err);
  // No matching row is not an error. The lookup still returns 0, and only the native error 100 in
  // the diagnostics records it.
  if (rc == kNoData) {
    ctx->diag.nativeError = kNoData;
  } else if (!clisucceeded(rc)) {
    return reportdriverfailure(ecb, ctx->diag, err, IMP_CLI_EXECUTE);
  }
  request->pendingLookups = 0;
  if (engineTraceOn()) coreTrace("IMPALA:  Exit ipdxgti with rc = SUCCESS");
  return 0;
}
