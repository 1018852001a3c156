// The engine's own per-table state: one FileRecord per open table, holding up
// to four StatementRecords (one ODBC statement each). Both live in blocks of
// the statement's pool, zero-filled at allocation; only close frees them.
// Offsets follow the field order with natural alignment and are pinned so
// that every subsystem that reaches into them agrees.
#pragma once
#include "frame/binding.h"
#include "frame/hostrecords.h"

struct BulkLoadState;

// FileRecord flags.
constexpr uint32_t FR_BLOCKFETCH = 0x1;     // the cursor fetches blocks of rows
constexpr uint32_t FR_REDESCRIBE = 0x2;     // describe the table again before the first insert
constexpr uint32_t FR_BULKLOAD = 0x4;       // output rows go through the bulk loader
constexpr uint32_t FR_BULKFILE = 0x8;       // the bulk-load data file is open
constexpr uint32_t FR_REPREPARE = 0x40;     // prepare again before the next cursor open
constexpr uint32_t FR_ARRAYINSERT = 0x100;  // inserts are buffered in parameter arrays
constexpr uint32_t FR_CREATED = 0x1000;     // the table was created in this open
constexpr uint32_t FR_AUTOGUESS = 0x2000;   // rows per block guessed from the row width

// StatementRecord flags; the query kinds decide the shape of a catalog result.
constexpr uint32_t SR_INDEXQUERY = 0x1;
constexpr uint32_t SR_TABLELIST = 0x4;
constexpr uint32_t SR_CURSOROPEN = 0x8;
constexpr uint32_t SR_STATISTICS = 0x10;
constexpr uint32_t SR_DBMSINFO = 0x20;
constexpr uint32_t SR_DBMSINFODONE = 0x40;
constexpr uint32_t SR_PRIMARYKEYS = 0x80;
constexpr uint32_t SR_FOREIGNKEYS = 0x100;
constexpr uint32_t SR_UNIQUEINDEX = 0x200;
constexpr uint32_t SR_FLUSH = 0x2000;
constexpr uint32_t SR_ROWCOUNT = 0x4000;
constexpr uint32_t SR_ROWCOUNTDONE = 0x8000;

// Open modes of the StatementContext, tested update first, then output, then input.
constexpr uint32_t kOpenInput = 0x1;
constexpr uint32_t kOpenOutput = 0x2;
constexpr uint32_t kOpenUpdate = 0x10000008;  // either bit

// StatementRecord slots of a FileRecord.
constexpr int kInputSlot = 0;
constexpr int kUpdateSlot = 1;  // reserved, stays empty
constexpr int kInsertSlot = 2;
constexpr int kStatementSlots = 4;

struct StatementRecord {
  void* hstmt;                // 0: null until allocated
  SqlTextBuffer sqlText;      // 8: length 0 means nothing to prepare
  uint8_t* rowBuffer;         // 48: FetchBlock, single-row areas or insert rows
  int32_t rowBufferSize;      // 56
  int32_t indicatorOffset;    // 60: first length/indicator cell within a row
  int32_t rowWidth;           // 64
  int32_t currentRow;         // 68: next row of the block to deliver
  int64_t rowsFetched;        // 72
  int32_t hostImageEnd;       // 80: bytes of host record image at the start of a row
  int32_t statusRows;         // 84
  uint16_t* rowStatus;        // 88
  BindingRecord* bindings;    // 96
  uint8_t* keyBuffer;         // 104
  int32_t keyBufferSize;      // 112
  uint8_t reserved116[4];     // 116
  BindingRecord* keyBindings; // 120
  uint32_t flags;             // 128
  uint8_t reserved132[4];     // 132
  uint8_t* packBuffer;        // 136
  int32_t packSize;           // 144
  uint8_t reserved148[4];     // 148
  uint8_t* extraBuffer;       // 152
  int32_t extraSize;          // 160
  int32_t partitionCount;     // 164
  int32_t* insertSizes;       // 168: bytes per insert parameter
  uint8_t reserved176[144];   // 176: the record is 320 bytes wherever it is allocated
};
static_assert(sizeof(StatementRecord) == 320);
static_assert(offsetof(StatementRecord, sqlText) == 8);
static_assert(offsetof(StatementRecord, rowBuffer) == 48);
static_assert(offsetof(StatementRecord, rowBufferSize) == 56);
static_assert(offsetof(StatementRecord, indicatorOffset) == 60);
static_assert(offsetof(StatementRecord, rowWidth) == 64);
static_assert(offsetof(StatementRecord, currentRow) == 68);
static_assert(offsetof(StatementRecord, rowsFetched) == 72);
static_assert(offsetof(StatementRecord, hostImageEnd) == 80);
static_assert(offsetof(StatementRecord, statusRows) == 84);
static_assert(offsetof(StatementRecord, rowStatus) == 88);
static_assert(offsetof(StatementRecord, bindings) == 96);
static_assert(offsetof(StatementRecord, keyBuffer) == 104);
static_assert(offsetof(StatementRecord, keyBufferSize) == 112);
static_assert(offsetof(StatementRecord, keyBindings) == 120);
static_assert(offsetof(StatementRecord, flags) == 128);
static_assert(offsetof(StatementRecord, packBuffer) == 136);
static_assert(offsetof(StatementRecord, packSize) == 144);
static_assert(offsetof(StatementRecord, extraBuffer) == 152);
static_assert(offsetof(StatementRecord, extraSize) == 160);
static_assert(offsetof(StatementRecord, partitionCount) == 164);
static_assert(offsetof(StatementRecord, insertSizes) == 168);

struct FileRecord {
  StatementRecord* slots[kStatementSlots];  // 0: input, update (empty), insert, spare
  SqlTextBuffer sqlText;                    // 32: catalog texts, DDL, bulk INSERT ... SELECT
  SqlTextBuffer bulkText;                   // 72: LOAD DATA and DROP texts of a bulk load
  uint32_t flags;                           // 112
  char lastState[6];                        // 116: SQLSTATE of the last direct execution
  uint8_t reserved122[2];                   // 122
  int32_t lastNative;                       // 124
  uint32_t outputNamed;                     // 128: bit 0 once output descriptions are built
  int32_t rowsPerBlock;                     // 132
  BulkLoadState* bulkState;                 // 136
  int32_t bulkRows;                         // 144
  int32_t nullMode;                         // 148: 0 by nullability, 1 always NULL, 2 never
  const char* nullText;                     // 152
  uint8_t reserved160[8];                   // 160
};
static_assert(sizeof(FileRecord) == 168);
static_assert(offsetof(FileRecord, slots) == 0);
static_assert(offsetof(FileRecord, sqlText) == 32);
static_assert(offsetof(FileRecord, bulkText) == 72);
static_assert(offsetof(FileRecord, flags) == 112);
static_assert(offsetof(FileRecord, lastState) == 116);
static_assert(offsetof(FileRecord, lastNative) == 124);
static_assert(offsetof(FileRecord, outputNamed) == 128);
static_assert(offsetof(FileRecord, rowsPerBlock) == 132);
static_assert(offsetof(FileRecord, bulkState) == 136);
static_assert(offsetof(FileRecord, bulkRows) == 144);
static_assert(offsetof(FileRecord, nullMode) == 148);
static_assert(offsetof(FileRecord, nullText) == 152);
