// The boundary between a message catalog module and the host that loads it:
// the host's extension table and catalog pool, the CatalogObject the module's
// entry hands back, and the module's static message rows. Both sides include
// this header so every offset agrees.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frame/hostrecords.h"

// The catalog pool: destroy at byte 16, allocate at byte 24.
struct CatalogPool;
using XpoolDestroyFn = int32_t(CatalogPool* pool);
using XpoolAllocFn = void*(CatalogPool* pool, uint64_t size, uint32_t flags);
struct CatalogPool {
  uint8_t reserved0[16];         // 0
  XpoolDestroyFn* xpoolDestroy;  // 16
  XpoolAllocFn* xpoolAlloc;      // 24
};
static_assert(sizeof(CatalogPool) == 32);
static_assert(offsetof(CatalogPool, xpoolDestroy) == 16);
static_assert(offsetof(CatalogPool, xpoolAlloc) == 24);

constexpr uint32_t kCatalogAllocFlags = 0x80000000u;

// Handed zeroed to the pool creation; the catalog asks for no special pool.
struct CatalogPoolAttributes {
  uint8_t reserved0[24];
};
static_assert(sizeof(CatalogPoolAttributes) == 24);

// The host's extension table: pool creation at byte 48.
struct CatalogExtensionTable;
using ExtPoolCreateFn = CatalogPool*(CatalogExtensionTable* table, const CatalogPoolAttributes* attributes,
                                     int32_t flags, const char* name);
struct CatalogExtensionTable {
  uint8_t reserved0[48];           // 0
  ExtPoolCreateFn* extPoolCreate;  // 48
};
static_assert(sizeof(CatalogExtensionTable) == 56);
static_assert(offsetof(CatalogExtensionTable, extPoolCreate) == 48);

struct CatalogObject;
using CatVersionFn = int32_t(CatalogObject* object, uint64_t* major, uint64_t* minor, uint64_t* patch);
using CatTermFn = int32_t(CatalogObject* object);
using CatFindFn = int32_t(CatalogObject* object, const char** text, int32_t set, int32_t number);
using CatHasSetFn = int32_t(CatalogObject* object, int32_t set);

constexpr uint32_t kCatalogMagic = 0x6F76656Eu;

// Allocated from the object's own pool; the ranges the host owns stay as the
// pool delivered them.
struct CatalogObject {
  uint32_t magic;            // 0
  uint8_t reserved4[20];     // 4
  CatVersionFn* catextver;   // 24
  CatVersionFn* catifver;    // 32
  void* context;             // 40
  CatTermFn* catterm;        // 48
  uint8_t reserved56[16];    // 56
  CatalogPool* pool;         // 72
  uint8_t reserved80[8];     // 80
  CatFindFn* catfind;        // 88
  CatHasSetFn* cathasset;    // 96
};
static_assert(sizeof(CatalogObject) == 104);
static_assert(offsetof(CatalogObject, catextver) == 24);
static_assert(offsetof(CatalogObject, catifver) == 32);
static_assert(offsetof(CatalogObject, context) == 40);
static_assert(offsetof(CatalogObject, catterm) == 48);
static_assert(offsetof(CatalogObject, pool) == 72);
static_assert(offsetof(CatalogObject, catfind) == 88);
static_assert(offsetof(CatalogObject, cathasset) == 96);

// One row of a module's static message table.
struct MessageEntry {
  int16_t set;           // 0
  int16_t number;        // 2
  uint8_t reserved4[4];  // 4: zero
  const char* text;      // 8: NUL-terminated UTF-8
};
static_assert(sizeof(MessageEntry) == 16);
static_assert(offsetof(MessageEntry, number) == 2);
static_assert(offsetof(MessageEntry, text) == 8);

// The module's exports.
using ZqExtEntFn = int32_t(CatalogExtensionTable* table);
using ZqExtVerFn = int32_t(CatalogExtensionTable* table, uint64_t* major, uint64_t* minor);
using CatalogEntryFn = CatalogObject*(void* context);
using ZqVerCn1Fn = int32_t(void* buffer);

constexpr int32_t kVersionBlockSize = 208;
constexpr int32_t kLastMessageSet = 1027;   // sets 0..1027 are indexed
constexpr int32_t kEngineMessageSet = 1027;

// Host message set 2040: 9 no catalog object, 221 no such message or set.
constexpr StatusCode kCatalogNoObject = static_cast<StatusCode>(0x803FC009u);
constexpr StatusCode kCatalogNotFound = static_cast<StatusCode>(0x803FC0DDu);
