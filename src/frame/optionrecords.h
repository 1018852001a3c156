// Option records shared by the engine, the host and its support module: the
// holder of one option level (OptionSet), the rows of an option table
// (OptionEntry), a parsed value (OptionValue), the request handed to the
// option parser, and the records of the host's option service. Offsets are
// the host's; every range the engine does not touch is `reserved`.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frame/hostrecords.h"

struct EngineControlBlock;  // declared in frame/controlblock.h

// One value of an option: four counted texts, then the next value of a
// list-valued option. Slot 0 is the value as parsed (an integer class keeps
// the integer in its length word); slot 1 is the value in the DBMS encoding
// where the engine keeps one.
struct OptionValue {
  CountedText slot[4];    // 0, 24, 48, 72
  OptionValue* next;      // 96
};
static_assert(sizeof(OptionValue) == 104);
static_assert(offsetof(OptionValue, slot) == 0);
static_assert(offsetof(OptionValue, slot[1]) == 24);
static_assert(offsetof(OptionValue, slot[2]) == 48);
static_assert(offsetof(OptionValue, slot[3]) == 72);
static_assert(offsetof(OptionValue, next) == 96);

// Value classes of an option row.
constexpr int32_t kOptClassYesNo = -1;
constexpr int32_t kOptClassInteger = -2;
constexpr int32_t kOptClassCount = 4;  // an integer too (buffer sizes)
constexpr int32_t kOptClassText = 2;
constexpr int32_t kOptClassTextExact = 3;

constexpr int kOptMaxNames = 6;
constexpr int kOptMaxKeywords = 20;  // room between byte 88 and byte 248
constexpr uint32_t kOptCredential = 0x4;  // mark at byte 248: USER and PWD

// One row of an option table; the support module reads and writes it.
struct OptionEntry {
  uint16_t nameCount;                   // 0: 1 when the row has none
  uint8_t reserved2[6];                 // 2
  const char* names[kOptMaxNames];      // 8: keyword first, then aliases
  uint8_t cleared56;                    // 56: cleared by the data set builder
  uint8_t reserved57[3];                // 57
  uint32_t kind;                        // 60
  int32_t valueClass;                   // 64
  uint8_t present;                      // 68: a value is in effect
  uint8_t givenByUser;                  // 69: written by the host only
  uint16_t defaulted;                   // 70: 1 when the defaults supplied the value
  OptionValue* value;                   // 72
  uint16_t keywordCount;                // 80
  uint8_t reserved82[6];                // 82
  const char* keywords[kOptMaxKeywords];  // 88
  uint32_t marks;                       // 248: kOptCredential
  uint32_t helpCategory;                // 252: message ids, set << 11 | number
  uint32_t helpShort;                   // 256
  uint32_t helpLong;                    // 260
};
static_assert(sizeof(OptionEntry) == 264);
static_assert(offsetof(OptionEntry, names) == 8);
static_assert(offsetof(OptionEntry, cleared56) == 56);
static_assert(offsetof(OptionEntry, kind) == 60);
static_assert(offsetof(OptionEntry, valueClass) == 64);
static_assert(offsetof(OptionEntry, present) == 68);
static_assert(offsetof(OptionEntry, givenByUser) == 69);
static_assert(offsetof(OptionEntry, defaulted) == 70);
static_assert(offsetof(OptionEntry, value) == 72);
static_assert(offsetof(OptionEntry, keywordCount) == 80);
static_assert(offsetof(OptionEntry, keywords) == 88);
static_assert(offsetof(OptionEntry, marks) == 248);
static_assert(offsetof(OptionEntry, helpCategory) == 252);
static_assert(offsetof(OptionEntry, helpShort) == 256);
static_assert(offsetof(OptionEntry, helpLong) == 260);

// The host's holder of one option level (libname: ConnectionContext byte 24;
// data set: StatementContext byte 104).
struct OptionSet {
  OptionEntry* table;         // 0: the engine's rows; null until built
  OptionEntry* genericTable;  // 8: the host's generic rows, same layout
  MemoryPool* pool;           // 16: for the table and the values
  uint8_t reserved24[20];     // 24
  int32_t rowCount;           // 44: engine rows, written by the builder
};
static_assert(sizeof(OptionSet) == 48);
static_assert(offsetof(OptionSet, genericTable) == 8);
static_assert(offsetof(OptionSet, pool) == 16);
static_assert(offsetof(OptionSet, rowCount) == 44);

// The parse status record; the engine ORs 1 into `flags` when it rejects a value.
struct OptionParseStatus {
  uint8_t reserved0[76];  // 0
  uint32_t flags;         // 76
};
static_assert(sizeof(OptionParseStatus) == 80);
static_assert(offsetof(OptionParseStatus, flags) == 76);
constexpr uint32_t kOptParseRejected = 0x1;

// The host's request to parse one option. The text fields are the host's and
// read only by its parser; the engine sets the pool, the rows and the table,
// and reads the row index after the parse.
struct OptionParseRequest {
  const char* text;            // 0: host: the option text
  int32_t textLength;          // 8: host
  int32_t position;            // 12: host: where the next option starts
  MemoryPool* pool;            // 16
  int32_t rowCount;            // 24
  uint8_t reserved28[4];       // 28
  OptionEntry* table;          // 32
  uint8_t reserved40[8];       // 40
  OptionParseStatus* status;   // 48
  uint8_t reserved56[8];       // 56
  uint32_t* dataSetWord;       // 64: zeroed by the data set parse
  int32_t rowIndex;            // 72: the row just parsed
  uint8_t reserved76[4];       // 76
};
static_assert(sizeof(OptionParseRequest) == 80);
static_assert(offsetof(OptionParseRequest, pool) == 16);
static_assert(offsetof(OptionParseRequest, rowCount) == 24);
static_assert(offsetof(OptionParseRequest, table) == 32);
static_assert(offsetof(OptionParseRequest, status) == 48);
static_assert(offsetof(OptionParseRequest, dataSetWord) == 64);
static_assert(offsetof(OptionParseRequest, rowIndex) == 72);

// ---- option descriptions ---------------------------------------------------

constexpr int32_t kOptDescriptionSize = 3648;  // one row's description, the host's content

// The host's writer of option descriptions: one 3648-byte record per row.
using OptDescribeFn = StatusCode(const OptionEntry* table, int32_t rows, void* buffer, MemoryPool* pool);

struct OptionServiceTable;
struct OptionHolderPair;
using OptDescribeLevelsFn = StatusCode(OptionServiceTable* service, void* request, MemoryPool* pool,
                                       OptionHolderPair* pair);

// The host's table of option routines; the engine fills bytes 88 to 112.
struct OptionServiceTable {
  uint8_t reserved0[72];          // 0
  OptDescribeFn* optDescribe;     // 72
  uint8_t reserved80[8];          // 80
  OptDescribeLevelsFn* describe;  // 88: ipoptdesc
  OptDescribeLevelsFn* free;      // 96: ipoptfree
  OptDescribeLevelsFn* describeLibrary;  // 104: ipoptdescl
  OptDescribeLevelsFn* freeLibrary;      // 112: ipoptfreel
};
static_assert(sizeof(OptionServiceTable) == 120);
static_assert(offsetof(OptionServiceTable, optDescribe) == 72);
static_assert(offsetof(OptionServiceTable, describe) == 88);
static_assert(offsetof(OptionServiceTable, free) == 96);
static_assert(offsetof(OptionServiceTable, describeLibrary) == 104);
static_assert(offsetof(OptionServiceTable, freeLibrary) == 112);

// The host's holder of one level's descriptions.
struct OptionDescriptionList {
  uint8_t reserved0[4];  // 0
  int32_t count;         // 4: descriptions in the buffer, 0 when none
  uint8_t* buffer;       // 8: count x 3648 bytes
};
static_assert(sizeof(OptionDescriptionList) == 16);
static_assert(offsetof(OptionDescriptionList, count) == 4);
static_assert(offsetof(OptionDescriptionList, buffer) == 8);

struct OptionHolderPair {
  OptionDescriptionList* libname;  // 0
  OptionDescriptionList* dataSet;  // 8
};
static_assert(sizeof(OptionHolderPair) == 16);
static_assert(offsetof(OptionHolderPair, dataSet) == 8);

// ---- options in effect (information request 138) ---------------------------

constexpr int32_t kOptionsInEffectRequest = 138;
constexpr int kOptInEffectNameMax = 32;

struct OptionInEffectEntry {
  uint16_t nameLength;              // 0
  char name[kOptInEffectNameMax];   // 2: not NUL-terminated
};
static_assert(sizeof(OptionInEffectEntry) == 34);
static_assert(offsetof(OptionInEffectEntry, name) == 2);

// The walk has 20 steps, so 20 entries at most.
constexpr int kOptInEffectMaxEntries = 20;
struct OptionsInEffect {
  uint16_t count;                                      // 0
  OptionInEffectEntry entries[kOptInEffectMaxEntries];  // 2
};
static_assert(sizeof(OptionsInEffect) == 682);
static_assert(offsetof(OptionsInEffect, entries) == 2);
