// Allocation through host MemoryPools: the engine's only source of memory.
// The flags are the host's and pass through unchanged; a NULL block from
// poolalloc means out of memory.
#include "util/helpers.h"

void* poolalloc(MemoryPool* pool, int64_t size, int32_t flags) {
  if (pool == nullptr) return nullptr;
  return pool->mpAlloc(pool, size, flags);
}

int32_t poolfree(MemoryPool* pool, void* block, int64_t size, int32_t flags) {
  // Cleanup paths free whatever they hold, including blocks never obtained.
  if (pool != nullptr && block != nullptr) pool->mpFree(pool, block, size, flags);
  return 0;
}
