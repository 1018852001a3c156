// Option descriptions: the host's option service writes one description per
// row of the engine's tables into buffers the engine allocates from the
// host's pool and frees again. Whatever fails, each holder is left either
// complete or empty (count 0, no buffer).
#include "options/options.h"
#include "options/optionrows.h"
#include "options/optionstatus.h"
#include "options/slots.h"

namespace {

// Widening the row count first makes the product 64-bit, the type mpAlloc and mpFree are given
// through Level::size.
constexpr int64_t kLibnameBufferSize = int64_t{libopt::kRowCount} * kOptDescriptionSize;  // 134976
constexpr int64_t kDataSetBufferSize = int64_t{dsopt::kRowCount} * kOptDescriptionSize;   // 65664
static_assert(kLibnameBufferSize == 134976 && kDataSetBufferSize == 65664);

// One option table paired with the holder its descriptions go to. The set is read only when
// describing; releasing needs just the holder and the size.
struct Level {
  const OptionSet* set;
  OptionDescriptionList* holder;
  int32_t rows;
  int64_t size;
};

bool usable(const Level& l) { return l.set && l.set->table && l.holder; }

// Does nothing on a null or already emptied holder, so a repeated free is harmless. The size
// handed to mpFree has to equal the one allocated, which is why both come from the Level.
void release(Level& l, MemoryPool* pool) {
  if (!l.holder || !l.holder->buffer) return;
  pool->mpFree(pool, l.holder->buffer, l.size, 0);
  l.holder->buffer = nullptr;
  l.holder->count = 0;
}

// Describes the levels in order; on any failure every level is released.
StatusCode describeLevels(OptionServiceTable* service, MemoryPool* pool, Level* levels, int n) {
  if (!service || !service->optDescribe || !pool) return engineblockaccess();
  // All levels are checked before the first allocation, so a refusal here leaves the holders as
  // they were.
  for (int i = 0; i < n; ++i)
    if (!usable(levels[i])) return engineblockaccess();

  StatusCode rc = 0;
  int taken = 0;  // holders this call has written
  // A failed allocation still counts its level in taken: with two levels and the second refused,
  // taken ends at 2, and release skips the null buffer.
  for (; taken < n && rc == 0; ++taken) {
    auto* buffer = static_cast<uint8_t*>(pool->mpAlloc(pool, levels[taken].size, 0));
    if (!buffer) rc = kStatusNoMemory;
    levels[taken].holder->buffer = buffer;
    levels[taken].holder->count = 0;
  }
  // The count is set only once the service has filled the buffer. If the second level fails, the
  // first is already complete but is released too, so the caller gets both or neither.
  for (int i = 0; i < n && rc == 0; ++i) {
    rc = service->optDescribe(levels[i].set->table, levels[i].rows, levels[i].holder->buffer, pool);
    if (rc == 0) levels[i].holder->count = levels[i].rows;
  }
  if (rc != 0)
    for (int i = 0; i < taken; ++i) release(levels[i], pool);
  return rc;
}

Level libnameLevel(const OptionSet* set, OptionHolderPair* pair) {
  // A null pair becomes a null holder, which usable refuses.
  return {set, pair ? pair->libname : nullptr, libopt::kRowCount, kLibnameBufferSize};
}
Level dataSetLevel(const OptionSet* set, OptionHolderPair* pair) {
  return {set, pair ? pair->dataSet : nullptr, dsopt::kRowCount, kDataSetBufferSize};
}

}  // namespace

StatusCode ipoptvec(OptionServiceTable* service) {
  if (!service) return engineblockaccess();
  // These four slots are the engine's entries; optDescribe, which describeLevels calls back, is
  // not set here and must be present by then.
  service->describe = ipoptdesc;
  service->free = ipoptfree;
  service->describeLibrary = ipoptdescl;
  service->freeLibrary = ipoptfreel;
  return 0;
}

StatusCode ipoptdesc(OptionServiceTable* service, void* request, MemoryPool* pool, OptionHolderPair* pair) {
  Level levels[] = {libnameLevel(optslots::informationLibnameOptions(request), pair),
                    dataSetLevel(optslots::informationDataSetOptions(request), pair)};
  return describeLevels(service, pool, levels, 2);
}

StatusCode ipoptdescl(OptionServiceTable* service, void* request, MemoryPool* pool, OptionHolderPair* pair) {
  Level level = libnameLevel(optslots::libraryRequestOptions(request), pair);
  return describeLevels(service, pool, &level, 1);
}

StatusCode ipoptfree(OptionServiceTable*, void*, MemoryPool* pool, OptionHolderPair* pair) {
  if (!pool || !pair) return 0;
  // No option set is needed to free, hence the null.
  Level ds = dataSetLevel(nullptr, pair);
  Level lib = libnameLevel(nullptr, pair);
  release(ds, pool);
  release(lib, pool);
  return 0;
}

StatusCode ipoptfreel(OptionServiceTable*, void*, MemoryPool* pool, OptionHolderPair* pair) {
  if (!pool || !pair) return 0;
  Level lib = libnameLevel(nullptr, pair);
  release(lib, pool);
  return 0;
}
