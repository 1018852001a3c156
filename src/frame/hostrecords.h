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

// The encoding record (HostRoutineTable byte 264).
struct EncodingRecord {
  uint8_t reserved0[20];    // 0
  int32_t userText;         // 20: encoding of user-given option text
  uint8_t reserved24[20];   // 24
  int32_t session;          // 44: the session encoding transcoders start from
  uint8_t reserved48[4];    // 48
  int32_t literals;         // 52: encoding of the engine's own SQL literals
};
static_assert(offsetof(EncodingRecord, userText) == 20);
static_assert(offsetof(EncodingRecord, session) == 44);
static_assert(offsetof(EncodingRecord, literals) == 52);

// The record at HostRoutineTable byte 208.
struct ExtraEncodingRecord {
  uint8_t reserved0[20];    // 0
  int32_t encoding;         // 20: 0 when there is none
};
static_assert(offsetof(ExtraEncodingRecord, encoding) == 20);

// ---- records of the host's statements, libraries and columns -----------------
struct EngineControlBlock;
struct FileRecord;
struct ConnectionRecord;
struct ColumnDescription;
struct OptionSet;
struct FunctionMap;
struct IndexMember;
struct HostColumn;

// The host's trace-flag record (HostRoutineTable byte 320).
struct TraceFlagRecord {
  uint8_t reserved0[3];     // 0
  uint8_t detail;           // 3: detail trace
  uint8_t reserved4[51];    // 4
  uint8_t engine;           // 55: engine trace on
  uint8_t reserved56[23];   // 56
  uint8_t rowCountQuiet;    // 79: ipexec writes no row-count line while set
  uint8_t reserved80;       // 80
  uint8_t rowCount;         // 81: ipexec asks for and traces the row count
  uint8_t reserved82[46];   // 82
};
static_assert(sizeof(TraceFlagRecord) == 128);
static_assert(offsetof(TraceFlagRecord, detail) == 3);
static_assert(offsetof(TraceFlagRecord, engine) == 55);
static_assert(offsetof(TraceFlagRecord, rowCountQuiet) == 79);
static_assert(offsetof(TraceFlagRecord, rowCount) == 81);

// Row layout a host may hand with an output describe (ipodesc places one
// 4-byte length slot per varying column at the running length).
struct RowLayout {
  int32_t runningLength;   // 0
};
static_assert(offsetof(RowLayout, runningLength) == 0);

// The host's library-name record behind a ConnectionContext; iprnmm reads it.
struct HostNameRecord {
  uint32_t flags;          // 0: kLongNames
};
constexpr uint32_t kLongNames = 0x10;
static_assert(offsetof(HostNameRecord, flags) == 0);

// A member name as the host keeps it: a short name held in place and, when
// flags bit 0 is set, a long name elsewhere.
constexpr int32_t kShortNameRoom = 46;   // bytes 50 to 95
struct MemberName {
  uint8_t reserved0[48];             // 0
  int16_t shortLength;               // 48
  char shortName[kShortNameRoom];    // 50
  int16_t longLength;                // 96
  uint8_t reserved98[6];             // 98
  const char* longName;              // 104
  uint32_t flags;                    // 112: kLongNameGiven
  uint8_t reserved116[4];            // 116
};
constexpr uint32_t kLongNameGiven = 0x1;
static_assert(sizeof(MemberName) == 120);
static_assert(offsetof(MemberName, shortLength) == 48);
static_assert(offsetof(MemberName, shortName) == 50);
static_assert(offsetof(MemberName, longLength) == 96);
static_assert(offsetof(MemberName, longName) == 104);
static_assert(offsetof(MemberName, flags) == 112);

// The host's request to rename a table: the old name, then the new one.
struct RenameRequest {
  MemberName* oldName;   // 0
  MemberName* newName;   // 8
};
static_assert(sizeof(RenameRequest) == 16);
static_assert(offsetof(RenameRequest, newName) == 8);

struct ColumnList {
  uint8_t reserved0[8];    // 0
  int32_t columnCount;     // 8: written after a describe
  uint8_t reserved12[4];   // 12
  int32_t* selection;      // 16: positions of the columns in use
  uint32_t flags;          // 24: kKeepCursorOpen
  int32_t entryCount;      // 28: every column loop runs to it
  HostColumn* columns;     // 32: 256-byte entries
  int32_t selectedCount;   // 40: 0 = all
  uint8_t reserved44[4];   // 44
};
constexpr uint32_t kKeepCursorOpen = 0x10;
static_assert(sizeof(ColumnList) == 48);
static_assert(offsetof(ColumnList, columnCount) == 8);
static_assert(offsetof(ColumnList, selection) == 16);
static_assert(offsetof(ColumnList, flags) == 24);
static_assert(offsetof(ColumnList, entryCount) == 28);
static_assert(offsetof(ColumnList, columns) == 32);
static_assert(offsetof(ColumnList, selectedCount) == 40);

struct HostColumn {
  ColumnDescription* description;  // 0
  const char* name;                // 8: host name text; read by ipodesc (length at 52)
  uint8_t reserved16[4];           // 16
  int16_t formatWidth;             // 20
  int16_t formatDecimals;          // 22
  int16_t informatWidth;           // 24
  int16_t informatDecimals;        // 26
  uint8_t reserved28[8];           // 28
  uint32_t flags;                  // 36: kColumnNotNull, kColumnBinary
  int32_t recordOffset;            // 40
  int32_t recordLength;            // 44
  int32_t maxChars;                // 48: varying and binary columns
  int16_t nameLength;              // 52
  int16_t labelLength;             // 54
  uint8_t kind;                    // 56: 1 numeric, 2 character, 6 varying
  uint8_t reserved57[3];           // 57
  int32_t formatClass;             // 60: 4 = numeric format with width and decimals; read by ipodesc
  const char* label;               // 64: label text; read by ipodesc (length at 54)
  uint8_t reserved72[36];          // 72
  int32_t packOffset;              // 108: update pack buffer / running varying area offset
  int32_t varyingLengthOffset;     // 112: record offset of a varying value's int32 length
  int32_t varyingBufferSize;       // 116
  uint8_t reserved120[8];          // 120
  const char* formatName;          // 128
  const char* informatName;        // 136
  int16_t formatNameLength;        // 144
  int16_t informatNameLength;      // 146
  uint8_t reserved148[2];          // 148
  int16_t numericMark;             // 150: 16 for numeric SQL types
  uint8_t typeCode;                // 152
  uint8_t reserved153[41];         // 153
  uint8_t varyingMark;             // 194: 4
  uint8_t reserved195[5];          // 195
  void* valueAddress;              // 200: null = record base + offset
  int32_t errorFlag;               // 208: 1 when a value was cut or not convertible
  int16_t valueLength;             // 212
  uint8_t reserved214[2];          // 214
  int32_t dateTimeCategory;        // 216: 0 none, 1 date, 2 time, 3 datetime
  uint8_t reserved220[4];          // 220
  uint32_t flagsWord;              // 224: kColumnReferenced
  uint8_t reserved228[4];          // 228
  void* varyingSlot;               // 232: receives the address of a pointer and int32 length pair
  uint8_t reserved240[16];         // 240
};
constexpr uint32_t kColumnNotNull = 0x1;
constexpr uint32_t kColumnBinary = 0x800;
constexpr uint32_t kColumnReferenced = 0x4;
static_assert(sizeof(HostColumn) == 256);
static_assert(offsetof(HostColumn, name) == 8);
static_assert(offsetof(HostColumn, formatWidth) == 20);
static_assert(offsetof(HostColumn, formatDecimals) == 22);
static_assert(offsetof(HostColumn, informatWidth) == 24);
static_assert(offsetof(HostColumn, informatDecimals) == 26);
static_assert(offsetof(HostColumn, flags) == 36);
static_assert(offsetof(HostColumn, recordOffset) == 40);
static_assert(offsetof(HostColumn, recordLength) == 44);
static_assert(offsetof(HostColumn, maxChars) == 48);
static_assert(offsetof(HostColumn, nameLength) == 52);
static_assert(offsetof(HostColumn, labelLength) == 54);
static_assert(offsetof(HostColumn, kind) == 56);
static_assert(offsetof(HostColumn, formatClass) == 60);
static_assert(offsetof(HostColumn, label) == 64);
static_assert(offsetof(HostColumn, packOffset) == 108);
static_assert(offsetof(HostColumn, varyingLengthOffset) == 112);
static_assert(offsetof(HostColumn, varyingBufferSize) == 116);
static_assert(offsetof(HostColumn, formatName) == 128);
static_assert(offsetof(HostColumn, informatName) == 136);
static_assert(offsetof(HostColumn, formatNameLength) == 144);
static_assert(offsetof(HostColumn, informatNameLength) == 146);
static_assert(offsetof(HostColumn, numericMark) == 150);
static_assert(offsetof(HostColumn, typeCode) == 152);
static_assert(offsetof(HostColumn, varyingMark) == 194);
static_assert(offsetof(HostColumn, valueAddress) == 200);
static_assert(offsetof(HostColumn, errorFlag) == 208);
static_assert(offsetof(HostColumn, valueLength) == 212);
static_assert(offsetof(HostColumn, dateTimeCategory) == 216);
static_assert(offsetof(HostColumn, flagsWord) == 224);
static_assert(offsetof(HostColumn, varyingSlot) == 232);

// One per library.
struct ConnectionContext {
  ConnectionRecord* record;        // 0: set by connect, cleared by disconnect
  MemoryPool* pool;                // 8
  EngineControlBlock* ecb;         // 16
  OptionSet* libnameOptions;       // 24
  int32_t connectionNumber;        // 32: index into the support module's connection table
  uint8_t reserved36[4];           // 36
  HostNameRecord* nameRecord;      // 40: long-names flag; read by iprnmm
  uint8_t reserved48[72];          // 48
  DiagnosticArea diag;             // 120
  uint32_t secondConnection;       // 192: bit 0 opens a second ODBC connection
  uint32_t hostFlags;              // 196: bit 0x10, see the routines that read it
  uint32_t stateFlags;             // 200: kConnected after a successful connect
  uint32_t withInfoAsWarning;      // 204: non-zero turns SQL_SUCCESS_WITH_INFO into a warning; read by ipexec
  uint8_t reserved208[8];          // 208
  uint32_t promptBits;             // 216: bit 0 prompt shown, bit 1 prompt requested
  uint8_t reserved220[12];         // 220
  FunctionMap* functionMap;        // 232
};
constexpr uint32_t kConnected = 8;
static_assert(sizeof(ConnectionContext) == 240);
static_assert(offsetof(ConnectionContext, pool) == 8);
static_assert(offsetof(ConnectionContext, ecb) == 16);
static_assert(offsetof(ConnectionContext, libnameOptions) == 24);
static_assert(offsetof(ConnectionContext, connectionNumber) == 32);
static_assert(offsetof(ConnectionContext, nameRecord) == 40);
static_assert(offsetof(ConnectionContext, diag) == 120);
static_assert(offsetof(ConnectionContext, secondConnection) == 192);
static_assert(offsetof(ConnectionContext, hostFlags) == 196);
static_assert(offsetof(ConnectionContext, stateFlags) == 200);
static_assert(offsetof(ConnectionContext, withInfoAsWarning) == 204);
static_assert(offsetof(ConnectionContext, promptBits) == 216);
static_assert(offsetof(ConnectionContext, functionMap) == 232);

// One for every open table or statement.
struct StatementContext {
  FileRecord* file;                // 0: set at open, cleared at close
  ConnectionContext* connection;   // 8
  uint32_t openMode;               // 16: 0x1 input, 0x2 output, 0x8 or 0x10000000 update
  uint8_t reserved20[4];           // 20
  ColumnList* columns;             // 24
  ColumnList* altColumns;          // 32: used by the SQL-generator hooks when set
  MemoryPool* pool;                // 40
  CountedText tableName;           // 48: null text = no table name
  CountedText sqlTableName;        // 72
  int32_t statementNumber;         // 96
  uint8_t reserved100[4];          // 100
  OptionSet* dataSetOptions;       // 104
  RowLayout* rowLayout;            // 112: read by ipodesc
  const char* hostNameBase;        // 120
  uint8_t reserved128[8];          // 128
  int32_t* hostNameOffsets;        // 136
  uint8_t reserved144[32];         // 144
  int64_t existenceProbe;          // 176
  uint32_t interruptWord;          // 184: kInterrupted
  uint8_t reserved188[4];          // 188
  int64_t rowsInError;             // 192
  uint8_t reserved200[8];          // 200
  DiagnosticArea diag;             // 208
  void* session;                   // 280
  uint32_t requestFlags;           // 288
  uint8_t reserved292[12];         // 292
  void** rowAddressSlot;           // 304
  uint8_t reserved312[24];         // 312
  int32_t dbmsTimer;               // 336
  uint8_t reserved340[4];          // 340
  int32_t dbmsTimerTrace;          // 344
  uint8_t reserved348[132];        // 348
  double timerTotal;               // 480
  double lastCallSeconds;          // 488
  uint8_t reserved496[144];        // 496
  uint8_t timeBefore[8];           // 640
  uint8_t timeAfter[8];            // 648
  uint8_t reserved656[72];         // 656
  int64_t obsLimit;                // 728
  uint8_t reserved736[44];         // 736
  uint32_t requestWord;            // 780: bit 0x2 varying character values wanted
  int32_t dbmsEncoding;            // 784
  uint8_t reserved788[32];         // 788
  int32_t updateExtraSize;         // 820
  uint8_t reserved824[8];          // 824
};
constexpr uint32_t kInterrupted = 0x20000;
constexpr uint32_t kReadsBuffersDirectly = 0x1;
constexpr uint32_t kInsertFailed = 0x40;
constexpr uint32_t kBindAfterPrepare = 0x100;
constexpr uint32_t kHostErrorLimit = 0x400;
constexpr uint32_t kOpenedByEngine = 0x40000000;
static_assert(sizeof(StatementContext) == 832);
static_assert(offsetof(StatementContext, connection) == 8);
static_assert(offsetof(StatementContext, openMode) == 16);
static_assert(offsetof(StatementContext, columns) == 24);
static_assert(offsetof(StatementContext, altColumns) == 32);
static_assert(offsetof(StatementContext, pool) == 40);
static_assert(offsetof(StatementContext, tableName) == 48);
static_assert(offsetof(StatementContext, sqlTableName) == 72);
static_assert(offsetof(StatementContext, statementNumber) == 96);
static_assert(offsetof(StatementContext, dataSetOptions) == 104);
static_assert(offsetof(StatementContext, rowLayout) == 112);
static_assert(offsetof(StatementContext, hostNameBase) == 120);
static_assert(offsetof(StatementContext, hostNameOffsets) == 136);
static_assert(offsetof(StatementContext, existenceProbe) == 176);
static_assert(offsetof(StatementContext, interruptWord) == 184);
static_assert(offsetof(StatementContext, rowsInError) == 192);
static_assert(offsetof(StatementContext, diag) == 208);
static_assert(offsetof(StatementContext, session) == 280);
static_assert(offsetof(StatementContext, requestFlags) == 288);
static_assert(offsetof(StatementContext, rowAddressSlot) == 304);
static_assert(offsetof(StatementContext, dbmsTimer) == 336);
static_assert(offsetof(StatementContext, dbmsTimerTrace) == 344);
static_assert(offsetof(StatementContext, timerTotal) == 480);
static_assert(offsetof(StatementContext, lastCallSeconds) == 488);
static_assert(offsetof(StatementContext, timeBefore) == 640);
static_assert(offsetof(StatementContext, timeAfter) == 648);
static_assert(offsetof(StatementContext, obsLimit) == 728);
static_assert(offsetof(StatementContext, requestWord) == 780);
static_assert(offsetof(StatementContext, dbmsEncoding) == 784);
static_assert(offsetof(StatementContext, updateExtraSize) == 820);

// The host's index request handed to ipdxset and ipgeti.
// One key column of an index, filled by ipfmidx; members link through their
// first field.
struct IndexMember {
  IndexMember* next;         // 0
  uint8_t reserved8[8];      // 8
  CountedText indexName;     // 16
  CountedText columnName;    // 40: the table's spelling
  HostColumn* column;        // 64: the matched column
};
static_assert(sizeof(IndexMember) == 72);
static_assert(offsetof(IndexMember, indexName) == 0x10);
static_assert(offsetof(IndexMember, columnName) == 0x28);
static_assert(offsetof(IndexMember, column) == 0x40);

struct IndexDescription {
  int32_t keyCount;          // 0
  uint8_t reserved4[4];      // 4
  IndexMember* firstKey;     // 8: members link through their first field
};
static_assert(sizeof(IndexDescription) == 16);
static_assert(offsetof(IndexDescription, firstKey) == 8);
struct IndexRequest {
  SqlTextBuffer keyCondition;    // 0: the engine appends the key condition
  int16_t pendingLookups;        // 40: not 0 while a lookup waits
  uint8_t reserved42[6];         // 42
  const uint8_t* keyValues;      // 48: key values one after the other
  IndexDescription* index;       // 56
};
static_assert(sizeof(IndexRequest) == 64);
static_assert(offsetof(IndexRequest, pendingLookups) == 40);
static_assert(offsetof(IndexRequest, keyValues) == 48);
static_assert(offsetof(IndexRequest, index) == 56);
