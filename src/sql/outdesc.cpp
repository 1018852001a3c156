// Output column description for a table the host is about to create. Types
// come from the host formats: date and time formats give TIMESTAMP, numeric
// formats with width and decimals give the narrowest integer type or NUMERIC,
// anything else DOUBLE; character columns get VARCHAR lengths in the server's
// bytes. Options then set nullability, user type texts and partition order.
#include "sql/outdesc.h"

#include <cstring>

#include "frame/connrecord.h"
#include "frame/hostcalls.h"
#include "frame/statusnames.h"
#include "options/optionrows.h"
#include "sql/formats.h"
#include "frame/filerecord.h"
#include "frame/controlblock.h"
#include "frame/privateblock.h"
#include "util/helpers.h"

namespace {

// The longest column name kept, in bytes. Buffers are allocated one byte larger for the closing
// NUL.
constexpr int32_t kNameRoom = 256;
constexpr int32_t kDescriptionFlags = 2;
constexpr int32_t kFormatWithDecimals = 4;   // HostColumn format class
constexpr uint8_t kNumberKind = 1;
constexpr uint8_t kVaryingKind = 6;
constexpr uint8_t kHostVaryingKind = 26;
constexpr uint8_t kVaryingMark = 4;
constexpr int32_t kTimestampLength = 29;
// ipbufsize's answer when the host is to keep its own buffer size: the bare
// number, without the error kind of X_ENOSUP.
constexpr StatusCode kHostKeepsBufferSize = 0x80B;

// Generic data set rows.
constexpr int kLabelsRow = 3;
constexpr int kTypeTextsRow = 4;
constexpr int kNullabilityRow = 5;

// Adding 7 and clearing the low three bits gives the next multiple of 8: 13 becomes 16, while 16
// stays 16.
int64_t roundUp8(int64_t n) { return (n + 7) & ~int64_t{7}; }
int32_t clampLength(int64_t n) { return n > INT32_MAX ? INT32_MAX : (n < 0 ? 0 : static_cast<int32_t>(n)); }

bool present(const OptionEntry* row) { return row != nullptr && row->present != 0; }

// Answers an ODBC type code. A date or time category wins even when formats are ignored; without a
// usable width and decimals the answer is 8 (DOUBLE).
int16_t numberType(const HostColumn& c, bool ignoreFormats) {
  if (c.dateTimeCategory >= 1 && c.dateTimeCategory <= 3) return 93;
  if (c.formatClass != kFormatWithDecimals || ignoreFormats) return 8;
  const int16_t w = c.formatWidth, d = c.formatDecimals;
  if (w == 0 && d == 0) return 8;
  if (d != 0) return 2;
  // Each limit is a digit count whose largest value surely fits the type: 99 in TINYINT, 9999 in
  // SMALLINT, nine digits in INTEGER, eighteen in BIGINT. A width of 19 or more falls through to
  // NUMERIC.
  if (w <= 2) return -6;
  if (w <= 4) return 5;
  if (w <= 9) return 4;
  if (w <= 18) return -5;
  return 2;
}

// The host's bytes per character against the server's: how many DBMS bytes B
// client bytes need.
struct ByteRatio {
  int64_t client;
  int64_t server;
};

// Both members come back as at least 1, because describeColumns divides by client. Without a
// connection record the server side counts one byte per character.
ByteRatio byteRatio(const StatementContext* ctx, const EngineControlBlock* ecb) {
  const ConnectionRecord* record = ctx->connection != nullptr ? ctx->connection->record : nullptr;
  int64_t server = record != nullptr ? record->dbMaxBytes : 1;
  int64_t client = record != nullptr ? record->clientMaxBytes : 0;
  if (client == 0) client = ecb != nullptr && ecb->privateBlock != nullptr ? ecb->privateBlock->maxBytesPerChar : 1;
  if (client <= 0) client = 1;   // no ratio to divide by
  if (server <= 0) server = 1;
  return {client, server};
}

// Quiet search; findcolumn raises the message when a name is really missing.
int32_t columnIndex(const StatementContext* ctx, const CountedText& name) {
  const ColumnList* list = ctx->columns;
  for (int32_t i = 0; i < list->columnCount; ++i) {
    const ColumnDescription* d = list->columns[i].description;
    if (foldeq(d->name.text, d->name.length, name.text, name.length)) return i;
  }
  return -1;
}

// Fills one description per column and links it to its HostColumn. slotPlaced tells the caller
// that length slots were added to the row layout, also when a later allocation fails.
StatusCode describeColumns(StatementContext* ctx, ColumnDescription* descriptions, bool labels, bool ignoreFormats,
                           bool& slotPlaced) {
  EngineControlBlock* ecb = ctx->connection != nullptr ? ctx->connection->ecb : nullptr;
  const ByteRatio ratio = byteRatio(ctx, ecb);
  const bool wide = wideCharacterBinding(ecb);
  RowLayout* layout = ctx->rowLayout;
  ColumnList* list = ctx->columns;
  for (int32_t i = 0; i < list->columnCount; ++i) {
    HostColumn& c = list->columns[i];
    ColumnDescription& d = descriptions[i];
    c.description = &d;
    if (c.formatClass == kFormatWithDecimals) {
      // With decimals, one position of the width belongs to the decimal point, so width 8 with 2
      // decimals gives length 7 and scale 2.
      const int32_t w = c.formatDecimals != 0 ? c.formatWidth - 1 : c.formatWidth;
      d.length = w > 0 ? w : 0;
      d.scale = c.formatDecimals;
    }

    if (d.name.text == nullptr) {
      auto* text = static_cast<char*>(poolalloc(ctx->pool, kNameRoom + 1, 0));
      if (text == nullptr) return X_ENOMEM;
      // A column without a usable label falls back to its name, even when labels were asked for.
      const bool byLabel = labels && c.labelLength >= 1 && c.label != nullptr;
      const char* from = byLabel ? c.label : c.name;
      int32_t n = byLabel ? c.labelLength : c.nameLength;
      if (from == nullptr || n < 0) n = 0;
      n = charcut(from, n, kNameRoom);
      if (n > 0) std::memcpy(text, from, static_cast<size_t>(n));
      text[n] = '\0';
      d.name = CountedText{n, kNameRoom + 1, text, ctx->pool};
    }
    d.binding.nullable = 1;
    d.binding.fixedPrecScale = 1;
    d.userType = CountedText{};

    if (c.kind == kNumberKind) {
      d.sqlType = numberType(c, ignoreFormats);
      // Replaces the digit count that the format may have put there.
      if (d.sqlType == 93) d.length = kTimestampLength;
      continue;
    }
    if (layout != nullptr && c.kind == kVaryingKind) {
      // Only the first length slot is aligned; later ones follow it in steps of 4. From a running
      // length of 13 the slots land at 16 and 20, leaving 24.
      if (!slotPlaced) layout->runningLength = static_cast<int32_t>(roundUp8(layout->runningLength));
      slotPlaced = true;
      c.varyingLengthOffset = layout->runningLength;
      c.varyingMark = kVaryingMark;
      layout->runningLength += 4;
    }
    // A length already taken from the format has precedence; zero means none, and the column's own
    // size is used.
    int64_t bytes = d.length;
    if (bytes == 0) bytes = c.kind == kVaryingKind ? c.maxChars : c.recordLength;
    // Whole characters are scaled and leftover bytes added unscaled: 10 bytes at client 3 and
    // server 4 give 3 * 4 + 1 = 13. Computed in 64 bits, then clamped.
    d.length = clampLength(bytes / ratio.client * ratio.server + bytes % ratio.client);
    // The ODBC codes for wide and plain VARCHAR.
    d.sqlType = wide ? -9 : 12;
  }
  return 0;
}

// Items apply in option order, so a later one overrides an earlier one, including an earlier
// _ALL_. Any value but NO makes the column nullable.
StatusCode applyNullability(StatementContext* ctx) {
  const OptionEntry* row = genericOptionRow(ctx->dataSetOptions, kNullabilityRow);
  if (!present(row)) return 0;
  ColumnList* list = ctx->columns;
  for (const OptionValue* item = row->value; item != nullptr; item = item->next) {
    const CountedText& value = item->slot[2];
    const int16_t nullable = foldeq(value.text, value.length, "NO", 2) ? 0 : 1;
    const int32_t index = columnIndex(ctx, item->slot[1]);
    if (index >= 0) {
      list->columns[index].description->binding.nullable = nullable;
    } else if (foldeq(item->slot[1].text, item->slot[1].length, "_ALL_", 5)) {
      for (int32_t i = 0; i < list->columnCount; ++i) list->columns[i].description->binding.nullable = nullable;
    } else {
      int32_t unused;
      return findcolumn(ctx, &item->slot[1], &unused);
    }
  }
  return 0;
}

StatusCode applyTypeTexts(StatementContext* ctx) {
  const OptionEntry* row = genericOptionRow(ctx->dataSetOptions, kTypeTextsRow);
  if (!present(row)) return 0;
  for (const OptionValue* item = row->value; item != nullptr; item = item->next) {
    int32_t index = 0;
    if (StatusCode rc = findcolumn(ctx, &item->slot[1], &index)) return rc;
    // Copies the counted text, not its characters, so the option's text must outlive the
    // description.
    ctx->columns->columns[index].description->userType = item->slot[3];
  }
  if (ctx->file != nullptr) ctx->file->flags |= FR_REDESCRIBE;
  return 0;
}

// Partition positions follow the option's order. A column named twice, or
// every column a partition column, leaves no valid table to create.
StatusCode applyPartitions(StatementContext* ctx) {
  const OptionSet* set = ctx->dataSetOptions;
  if (set == nullptr || set->table == nullptr || set->table[dsopt::kPartitionedBy].present == 0) return 0;
  StatementRecord* input = ctx->file != nullptr ? ctx->file->slots[kInputSlot] : nullptr;
  int32_t local = 0;
  // Without an input record the positions are still assigned, but the count is dropped on return.
  int32_t* count = input != nullptr ? &input->partitionCount : &local;
  for (const OptionValue* item = set->table[dsopt::kPartitionedBy].value; item != nullptr; item = item->next) {
    int32_t index = 0;
    if (StatusCode rc = findcolumn(ctx, &item->slot[1], &index)) return rc;
    ColumnDescription* d = ctx->columns->columns[index].description;
    // A position above zero shows that an earlier item already named this column.
    if (d->partitionPosition != 0) return IMP_PARTITIONED_BY;
    d->partitionPosition = ++*count;
  }
  if (*count > 0 && *count >= ctx->columns->columnCount) return IMP_PARTITIONED_BY;
  return 0;
}

}  // namespace

// describeColumns and ipbufsize both ask this, so the wide types given to columns and the wide
// buffer sizes agree.
bool wideCharacterBinding(const EngineControlBlock* ecb) {
  return ecb != nullptr && ecb->privateBlock != nullptr && ecb->privateBlock->sessionToUcs2 != nullptr;
}

StatusCode ipodesc(StatementContext* ctx) {
  ColumnList* list = ctx->columns;
  if (ctx->file != nullptr) ctx->file->outputNamed |= 1;
  const int32_t n = list != nullptr ? list->columnCount : 0;
  if (n <= 0) return 0;
  // The descriptions must start out zeroed: describeColumns reads name.text and length before
  // setting them, and applyPartitions takes a nonzero position for a duplicate.
  auto* descriptions = static_cast<ColumnDescription*>(
      poolalloc(ctx->pool, static_cast<int64_t>(sizeof(ColumnDescription)) * n, kDescriptionFlags));
  if (descriptions == nullptr) return X_ENOMEM;

  const OptionEntry* labelsRow = genericOptionRow(ctx->dataSetOptions, kLabelsRow);
  const bool labels = labelsRow != nullptr && labelsRow->value != nullptr &&
                      foldeq(labelsRow->value->slot[0].text, labelsRow->value->slot[0].length, "YES", 3);
  // An option that cannot be read counts as not given.
  double ignore = 0;
  if (coreNumOption("DBFMTIGNORE", 11, 0, 0, 0, &ignore, 0) != 0) ignore = 0;

  bool slotPlaced = false;
  // This must run first: it attaches the descriptions that the option steps dereference, and it
  // resets nullable and userType, which would undo their work.
  StatusCode rc = describeColumns(ctx, descriptions, labels, ignore != 0, slotPlaced);
  if (rc == 0) rc = applyNullability(ctx);
  if (rc == 0) rc = applyTypeTexts(ctx);
  if (rc == 0) rc = applyPartitions(ctx);
  const bool describedOnlyFailed = rc == X_ENOMEM;
  // Pads the row after its last length slot, so a running length of 20 ends at 24. Failures other
  // than X_ENOMEM leave the length unrounded.
  if (slotPlaced && (rc == 0 || describedOnlyFailed))
    ctx->rowLayout->runningLength = static_cast<int32_t>(roundUp8(ctx->rowLayout->runningLength));
  return rc;
}

StatusCode ipbufsize(StatementContext* ctx, HostColumn* col, int32_t* size) {
  if (col->kind == kHostVaryingKind && col->varyingMark > 0) {
    // Length prefix and data are each padded to 8: a mark of 4 and a record length of 10 give 8 +
    // 16 = 24.
    const int64_t n = roundUp8(col->varyingMark) + roundUp8(col->recordLength);
    if (n > INT32_MAX) return X_ENOMEM;
    *size = static_cast<int32_t>(n);
    return 0;
  }
  const EngineControlBlock* ecb = ctx->connection != nullptr ? ctx->connection->ecb : nullptr;
  // A column not yet described gets type 0, which is outside the wide range below.
  const int16_t type = col->description != nullptr ? col->description->sqlType : 0;
  if (wideCharacterBinding(ecb) && type >= -10 && type <= -8) {
    // Room for a two-byte terminator, rounded up to 8: 10 bytes need 12 and get 16.
    const int64_t n = (int64_t{col->recordLength} + 9) & ~int64_t{7};
    if (n > INT32_MAX) return X_ENOMEM;
    *size = static_cast<int32_t>(n);
    return 0;
  }
  // Here size is left untouched.
  return kHostKeepsBufferSize;
}
