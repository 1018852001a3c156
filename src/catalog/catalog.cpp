// A message catalog module: one language's texts of message set 1027 in a
// static table sorted by number, answered through a CatalogObject that the
// entry builds in a pool of the host. The same source is built once per
// language; LUMCAT_ENTRY names the entry and LUMCAT_TABLE the generated rows.
// The module calls no operating-system routine: its only outside services are
// the host's extension table and the pools it creates.
#include <cstring>

#include "frame/catalogext.h"

#ifndef LUMCAT_ENTRY
#error "LUMCAT_ENTRY must name the module's entry"
#endif

#define LUMCAT_EXPORT extern "C" __attribute__((visibility("default")))
#define LUMCAT_STR2(x) #x
#define LUMCAT_STR(x) LUMCAT_STR2(x)

namespace {

constexpr MessageEntry kMessages[] = {
#include LUMCAT_TABLE
};
constexpr int32_t kMessageCount = sizeof(kMessages) / sizeof(kMessages[0]);

// First row and row count of every set 0..1027, derived from the table so the
// two cannot disagree.
struct MessageSetIndex {
  int32_t first[kLastMessageSet + 1];
  int32_t count[kLastMessageSet + 1];
};
static_assert(sizeof(MessageSetIndex) == 2 * 4 * 1028);

constexpr MessageSetIndex buildIndex() {
  MessageSetIndex index{};
  for (int32_t s = 0; s <= kLastMessageSet; ++s) index.first[s] = -1;
  for (int32_t i = 0; i < kMessageCount; ++i) {
    int32_t s = kMessages[i].set;
    if (index.first[s] < 0) index.first[s] = i;
    ++index.count[s];
  }
  return index;
}
constexpr MessageSetIndex kSetIndex = buildIndex();

// Rows of a set are contiguous and ascending by number: the binary search
// depends on it, so a bad table fails the build.
constexpr bool tableIsSorted() {
  for (int32_t i = 1; i < kMessageCount; ++i) {
    const MessageEntry& a = kMessages[i - 1];
    const MessageEntry& b = kMessages[i];
    if (a.set > b.set || (a.set == b.set && a.number >= b.number)) return false;
    if (a.set < 0 || a.set > kLastMessageSet) return false;
  }
  return true;
}
static_assert(tableIsSorted());

// Build identification, the same 208-byte size in every module of the system.
struct VersionBlock {
  char module[16];        // 0
  char version[16];       // 16
  char interface[16];     // 32
  char description[64];   // 48
  uint8_t reserved112[96];// 112
};
static_assert(sizeof(VersionBlock) == kVersionBlockSize);
constexpr VersionBlock kVersionBlock = {
    LUMCAT_STR(LUMCAT_ENTRY), "1.0.0", "catalog 7.1", "tarnwick message set 1027", {}};

CatalogExtensionTable* g_extensionTable = nullptr;

int32_t catextver(CatalogObject*, uint64_t* major, uint64_t* minor, uint64_t* patch) {
  *major = 7;
  *minor = 1;
  *patch = 1;
  return 0;
}

int32_t catifver(CatalogObject*, uint64_t* major, uint64_t* minor, uint64_t* patch) {
  *major = 1;
  *minor = 1;
  *patch = 1;
  return 0;
}

int32_t catterm(CatalogObject* object) {
  if (object == nullptr) return kCatalogNoObject;
  CatalogPool* pool = object->pool;
  // The object lives in the pool: nothing of it may be read after this.
  pool->xpoolDestroy(pool);
  return 0;
}

int32_t catfind(CatalogObject* object, const char** text, int32_t set, int32_t number) {
  if (object == nullptr) return kCatalogNoObject;
  if (set >= 0 && set <= kLastMessageSet && number >= 0 && kSetIndex.count[set] > 0 &&
      kSetIndex.first[set] >= 0) {
    int32_t lo = kSetIndex.first[set];
    int32_t hi = lo + kSetIndex.count[set] - 1;
    while (lo <= hi) {
      int32_t mid = lo + (hi - lo) / 2;
      // The whole 32-bit number is compared: 65537 must not meet row 1.
      int32_t rowNumber = kMessages[mid].number;
      if (number < rowNumber) {
        hi = mid - 1;
      } else if (number > rowNumber) {
        lo = mid + 1;
      } else {
        if (kMessages[mid].text[0] == '\0') break;
        *text = kMessages[mid].text;
        return 0;
      }
    }
  }
  *text = nullptr;
  return kCatalogNotFound;
}

int32_t cathasset(CatalogObject* object, int32_t set) {
  if (object == nullptr) return kCatalogNoObject;
  uint32_t s = static_cast<uint32_t>(set);
  if (s > static_cast<uint32_t>(kLastMessageSet) || kSetIndex.count[s] == 0) return kCatalogNotFound;
  return 0;
}

}  // namespace

LUMCAT_EXPORT int32_t zqextent(CatalogExtensionTable* table) {
  g_extensionTable = table;
  return 0;
}

LUMCAT_EXPORT int32_t zqextver(CatalogExtensionTable* table, uint64_t* major, uint64_t* minor) {
  *major = 7;
  *minor = 1;
  g_extensionTable = table;
  return 0;
}

LUMCAT_EXPORT CatalogObject* LUMCAT_ENTRY(void* context) {
  // A host that never registered its table gets no object rather than a crash.
  CatalogExtensionTable* table = g_extensionTable;
  if (table == nullptr || table->extPoolCreate == nullptr) return nullptr;
  const CatalogPoolAttributes attributes{};
  CatalogPool* pool = table->extPoolCreate(table, &attributes, 0, "lumcat Pool");
  if (pool == nullptr) return nullptr;
  auto* object = static_cast<CatalogObject*>(pool->xpoolAlloc(pool, sizeof(CatalogObject), kCatalogAllocFlags));
  if (object == nullptr) {
    pool->xpoolDestroy(pool);
    return nullptr;
  }
  object->magic = kCatalogMagic;
  object->catextver = catextver;
  object->catifver = catifver;
  object->context = context;
  object->catterm = catterm;
  object->pool = pool;
  object->catfind = catfind;
  object->cathasset = cathasset;
  return object;
}

LUMCAT_EXPORT int32_t zqvercn1(void* buffer) {
  std::memcpy(buffer, &kVersionBlock, sizeof(kVersionBlock));
  return 0;
}
