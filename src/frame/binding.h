// The records of a described result that cross to the host: the host's
// describe call fills ColumnBindings through the BindingRecord, and each
// HostColumn links a ColumnDescription holding a copy of its binding.
#pragma once
#include "frame/hostrecords.h"

constexpr int kColumnNameCapacity = 258;  // ColumnBinding name bytes, not NUL-terminated

// One column (or parameter) of a result, 360 bytes, zero-filled at allocation.
struct ColumnBinding {
  uint8_t reserved0[4];                // 0
  char name[kColumnNameCapacity];      // 4
  int16_t nameLength;                  // 262
  int16_t sqlType;                     // 264: ODBC type code
  uint8_t reserved266[6];              // 266
  int64_t columnSize;                  // 272
  int16_t decimalDigits;               // 280
  int16_t nullable;                    // 282: 0 no, 1 yes
  uint8_t reserved284[4];              // 284
  int64_t fixedPrecScale;              // 288: non-zero marks a currency column; ipodesc sets 1
  int64_t octetLength;                 // 296: bytes a buffer for the column needs
  void* data;                          // 304: data address bound for the column
  int64_t indicator;                   // 312: length/indicator of a single-row binding
  int64_t bufferLength;                // 320
  int64_t* blockIndicator;             // 328: length/indicator cell inside a row block
  int32_t extraOffset;                 // 336: the column's extra area inside a FetchBlock row
  uint8_t reserved340[12];             // 340
  int16_t moved;                       // 352: reset after single-row delivery
  uint8_t reserved354[6];              // 354
};
static_assert(sizeof(ColumnBinding) == 360);
static_assert(offsetof(ColumnBinding, name) == 4);
static_assert(offsetof(ColumnBinding, nameLength) == 262);
static_assert(offsetof(ColumnBinding, sqlType) == 264);
static_assert(offsetof(ColumnBinding, columnSize) == 272);
static_assert(offsetof(ColumnBinding, decimalDigits) == 280);
static_assert(offsetof(ColumnBinding, nullable) == 282);
static_assert(offsetof(ColumnBinding, fixedPrecScale) == 288);
static_assert(offsetof(ColumnBinding, octetLength) == 296);
static_assert(offsetof(ColumnBinding, data) == 304);
static_assert(offsetof(ColumnBinding, indicator) == 312);
static_assert(offsetof(ColumnBinding, bufferLength) == 320);
static_assert(offsetof(ColumnBinding, blockIndicator) == 328);
static_assert(offsetof(ColumnBinding, extraOffset) == 336);
static_assert(offsetof(ColumnBinding, moved) == 352);

// One per described result, insert parameter set and key set; 336 bytes.
struct BindingRecord {
  uint8_t reserved0[268];              // 0: not used by the engine
  int32_t columnCount;                 // 268: n
  ColumnBinding* columns;              // 272: n entries, allocated separately
  uint16_t* paramStatus;               // 280: insert: one status per row
  uint16_t* paramOperation;            // 288: insert: one operation per row
  int64_t paramArrayBytes;             // 296: insert: byte size of each array (2 x rows)
  int32_t rowsPerExecute;              // 304
  int32_t rowsBuffered;                // 308
  int32_t rowWidth;                    // 312
  uint8_t reserved316[4];              // 316
  int64_t rowsProcessed;               // 320
  void** hostColumns;                  // 328: HostColumn pointers in binding order
};
static_assert(sizeof(BindingRecord) == 336);
static_assert(offsetof(BindingRecord, columnCount) == 268);
static_assert(offsetof(BindingRecord, columns) == 272);
static_assert(offsetof(BindingRecord, paramStatus) == 280);
static_assert(offsetof(BindingRecord, paramOperation) == 288);
static_assert(offsetof(BindingRecord, paramArrayBytes) == 296);
static_assert(offsetof(BindingRecord, rowsPerExecute) == 304);
static_assert(offsetof(BindingRecord, rowsBuffered) == 308);
static_assert(offsetof(BindingRecord, rowWidth) == 312);
static_assert(offsetof(BindingRecord, rowsProcessed) == 320);
static_assert(offsetof(BindingRecord, hostColumns) == 328);

// One per column of an open table, linked from its HostColumn; 448 bytes.
struct ColumnDescription {
  CountedText name;                    // 0: at most 256 bytes
  int16_t sqlType;                     // 24: as the engine uses it
  int16_t dbmsSqlType;                 // 26: when overridden
  int32_t length;                      // 28: bytes
  int32_t dbmsSize;                    // 32: when overridden
  int32_t scale;                       // 36
  int32_t dbmsDigits;                  // 40: when overridden
  uint8_t reserved44[4];               // 44
  ColumnBinding binding;               // 48: copy of the column's binding
  CountedText userType;                // 408: the user's type text
  uint8_t reserved432[4];              // 432
  int32_t partitionPosition;           // 436: 1-based, 0 = not a partition column
  uint8_t reserved440[8];              // 440
};
static_assert(sizeof(ColumnDescription) == 448);
static_assert(offsetof(ColumnDescription, name) == 0);
static_assert(offsetof(ColumnDescription, sqlType) == 24);
static_assert(offsetof(ColumnDescription, dbmsSqlType) == 26);
static_assert(offsetof(ColumnDescription, length) == 28);
static_assert(offsetof(ColumnDescription, dbmsSize) == 32);
static_assert(offsetof(ColumnDescription, scale) == 36);
static_assert(offsetof(ColumnDescription, dbmsDigits) == 40);
static_assert(offsetof(ColumnDescription, binding) == 48);
static_assert(offsetof(ColumnDescription, binding) + offsetof(ColumnBinding, octetLength) == 344);
static_assert(offsetof(ColumnDescription, binding) + offsetof(ColumnBinding, extraOffset) == 384);
static_assert(offsetof(ColumnDescription, userType) == 408);
static_assert(offsetof(ColumnDescription, partitionPosition) == 436);
