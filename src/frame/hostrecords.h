// Records the host hands the engine, laid out byte for byte as the host reads
// them. Only the fields the engine touches are named; every other range is a
// `reserved` array so the offsets stay visible. Sizes and offsets are checked
// at compile time below each record.
#pragma once
#include <cstddef>
#include <cstdint>

using StatusCode = int32_t;

// A host memory pool: allocate at byte 0, free at byte 8. Fresh blocks are zeroed.
struct MemoryPool;
using PoolAllocFn = void*(MemoryPool* pool, int64_t size, int32_t flags);
using PoolFreeFn = int32_t(MemoryPool* pool, void* block, int64_t size, int32_t flags);
struct MemoryPool {
  PoolAllocFn* mpAlloc;  // 0
  PoolFreeFn* mpFree;    // 8
};
static_assert(sizeof(MemoryPool) == 16);
static_assert(offsetof(MemoryPool, mpFree) == 8);

// The host's routine table, kept by qel_main for the life of the module.
struct HostRoutineTable {
  void*** groups;              // 0: groups[G][S] is slot S of routine group G
  uint8_t* groupUsed;          // 8: one byte per group, set before a call
  uint8_t reserved16[16];      // 16
  uint8_t* kernelRecord;       // 32: session handle at its byte 272
  uint8_t reserved40[8];       // 40
  const uint8_t* upperCase;    // 48: 256-byte upper-case table
  uint8_t reserved56[48];      // 56
  uint8_t* sessionHolder;      // 104: session record pointer at its byte 24
  uint8_t reserved112[80];     // 112
  uint8_t* poolOwnerHolder;    // 192: pool owner at its byte 24; that owner's byte 32 is the module-load owner
  uint8_t reserved200[8];      // 200
  uint8_t* extraEncodingRec;   // 208: uint32 at byte 20, the extra encoding id
  uint8_t reserved216[48];     // 216
  uint8_t* encodingRecord;     // 264: uint32 at 20 option text, 44 session, 52 SQL literals
  uint8_t reserved272[48];     // 272
  uint8_t* traceFlags;         // 320: byte 55 engine trace, byte 3 detail trace
  uint8_t reserved328[328];    // 328
  void* kernelService;         // 656: kernel service object
  uint8_t reserved664[96];     // 664
  void* nullSessionMark;       // 760: non-null: session services take a null session handle
};
static_assert(offsetof(HostRoutineTable, groupUsed) == 8);
static_assert(offsetof(HostRoutineTable, kernelRecord) == 32);
static_assert(offsetof(HostRoutineTable, upperCase) == 48);
static_assert(offsetof(HostRoutineTable, sessionHolder) == 104);
static_assert(offsetof(HostRoutineTable, poolOwnerHolder) == 192);
static_assert(offsetof(HostRoutineTable, extraEncodingRec) == 208);
static_assert(offsetof(HostRoutineTable, encodingRecord) == 264);
static_assert(offsetof(HostRoutineTable, traceFlags) == 320);
static_assert(offsetof(HostRoutineTable, kernelService) == 656);
static_assert(offsetof(HostRoutineTable, nullSessionMark) == 760);
static_assert(sizeof(HostRoutineTable) == 768);

// Number of routine groups the table indexes (547 is the call-level interface).
constexpr int kHostGroupCount = 548;

// A counted text: length, capacity, text, owning pool.
struct CountedText {
  int32_t length;     // 0
  int32_t capacity;   // 4
  char* text;         // 8
  MemoryPool* pool;   // 16
};
static_assert(sizeof(CountedText) == 24);
static_assert(offsetof(CountedText, capacity) == 4);
static_assert(offsetof(CountedText, text) == 8);
static_assert(offsetof(CountedText, pool) == 16);

// The growable SQL text the support module's text routines fill. A null pool
// means a fixed buffer the caller supplies.
struct SqlTextBuffer {
  MemoryPool* pool;        // 0
  uint8_t reserved8[8];    // 8
  char* text;              // 16
  uint8_t reserved24[8];   // 24
  int32_t length;          // 32
  int32_t capacity;        // 36
};
static_assert(sizeof(SqlTextBuffer) == 40);
static_assert(offsetof(SqlTextBuffer, text) == 16);
static_assert(offsetof(SqlTextBuffer, length) == 32);
static_assert(offsetof(SqlTextBuffer, capacity) == 36);

// Error area of a statement (StatementContext 208) or connection (ConnectionContext 120).
constexpr int32_t kDiagMessageCapacity = 1024;  // message buffer room; copies of driver texts stay within it
struct DiagnosticArea {
  char* message;            // 0: where the interface writes the driver's text
  int32_t messageLength;    // 8
  uint8_t reserved12[4];    // 12
  char* argText;            // 16: set by fwRecordError, handed to coreMsgArgs
  int32_t argLength;        // 24
  int32_t nativeError;      // 28
  uint8_t reserved32[12];   // 32
  char sqlState[6];         // 44: five characters and a NUL
  uint8_t reserved50[14];   // 50
  int32_t kind;             // 64: 5 after a copied call-level-interface diagnostic
  uint8_t reserved68[4];    // 68
};
static_assert(sizeof(DiagnosticArea) == 72);
static_assert(offsetof(DiagnosticArea, messageLength) == 8);
static_assert(offsetof(DiagnosticArea, argText) == 16);
static_assert(offsetof(DiagnosticArea, argLength) == 24);
static_assert(offsetof(DiagnosticArea, nativeError) == 28);
static_assert(offsetof(DiagnosticArea, sqlState) == 44);
static_assert(offsetof(DiagnosticArea, kind) == 64);

// Passed, zeroed, with every call-level-interface call.
struct ErrorRecord {
  char* message;            // 0: the DiagnosticArea's message buffer
  int32_t* messageLength;   // 8: the area's message length
  int32_t nativeError;      // 16
  char sqlState[6];         // 20
  uint8_t reserved26[6];    // 26
};
static_assert(sizeof(ErrorRecord) == 32);
static_assert(offsetof(ErrorRecord, messageLength) == 8);
static_assert(offsetof(ErrorRecord, nativeError) == 16);
static_assert(offsetof(ErrorRecord, sqlState) == 20);

// The record the HostRoutineTable points to at byte 104; it leads to the
// session record, which is absent when the host runs without a session.
struct SessionRecord {
  uint8_t reserved0[72];    // 0
  uint8_t multibyte;        // 72: non-zero in a multibyte session
  uint8_t reserved73[3];    // 73
  int32_t encodingId;       // 76: 20 selects the wide-character paths
};
static_assert(offsetof(SessionRecord, multibyte) == 72);
static_assert(offsetof(SessionRecord, encodingId) == 76);
static_assert(sizeof(SessionRecord) == 80);

struct SessionHolder {
  uint8_t reserved0[24];    // 0
  SessionRecord* session;   // 24: may be null
};
static_assert(offsetof(SessionHolder, session) == 24);
static_assert(sizeof(SessionHolder) == 32);
