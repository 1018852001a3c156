// Memory pools: corePoolCreate (0:118), svcPoolDestroy (39:35) and the pool's
// own mpAlloc / mpFree. Blocks come zeroed; every live block is tracked so a
// double free, a free into the wrong pool, a wrong size and a pool left alive
// are all seen, and so is a freed block that still holds the test's password.
// A test can make the nth allocation fail.
#include <cstdlib>
#include <string>

#include "frame/hostcalls.h"
#include <type_traits>

#include "host/runtime/state.h"

namespace standin {
namespace {
using detail::Pool;
using detail::state;

// Hands out tracked memory pools whose blocks come from calloc, and records misuse as problems for
// a test to read. A MemoryPool pointer is matched against the base of a known record, and the
// record holds the live blocks with their sizes and the addresses freed earlier. Destroying a pool
// frees its blocks but keeps the record, so later use of that pool is still recognised. Records go
// when releasePools clears them all. The pool list, the allocation log and the failure counter sit
// in the shared state, and the services and queries take its lock.
Pool* findPool(const MemoryPool* pool) {
  for (auto& p : state().pools)
    if (&p->base == pool) return p.get();
  return nullptr;
}

std::string poolName(const Pool* pool) { return "pool #" + std::to_string(pool->id); }

void* mpAllocImpl(MemoryPool* pool, int64_t size, int32_t flags) {
  detail::State& s = state();
  std::lock_guard guard(s.lock);
  Pool* p = findPool(pool);
  if (p == nullptr || p->destroyed) {
    s.problems.push_back("mpAlloc from a pool that is not alive");
    return nullptr;
  }
  s.allocations.push_back({p->id, size, flags});
  if (++s.allocationCount == s.failAllocationAt) return nullptr;
  if (faultInjectionOn() && faultDue(FaultKind::alloc, poolName(p) + " size " + std::to_string(size))) return nullptr;
  if (size < 0) {
    s.problems.push_back("mpAlloc of a negative size");
    return nullptr;
  }
  void* block = std::calloc(1, size > 0 ? static_cast<size_t>(size) : 1);
  if (block == nullptr) return nullptr;
  for (auto& other : s.pools) other->freed.erase(block);
  p->live[block] = size;
  return block;
}

int32_t mpFreeImpl(MemoryPool* pool, void* block, int64_t size, int32_t flags) {
  detail::State& s = state();
  std::lock_guard guard(s.lock);
  Pool* p = findPool(pool);
  if (p == nullptr || p->destroyed) {
    s.problems.push_back("mpFree into a pool that is not alive");
    return kFailed;
  }
  if (block == nullptr) return 0;
  auto it = p->live.find(block);
  if (it == p->live.end()) {
    bool foreign = false;
    for (auto& other : s.pools) foreign = foreign || other->live.count(block) != 0;
    s.problems.push_back(foreign ? "mpFree of a block of another pool"
                         : p->freed.count(block) != 0 ? "mpFree of a block freed before"
                                                       : "mpFree of a block never allocated");
    return kFailed;
  }
  // Size -1 with flag 4 tells the pool the caller does not know the size.
  const bool sizeUnknown = size == -1 && (flags & 4) != 0;
  if (it->second != size && !sizeUnknown)
    s.problems.push_back("mpFree size " + std::to_string(size) + " for a block of " + std::to_string(it->second));
  // A host pool hands freed memory out again: a password left in a block
  // would reach whoever gets it next.
  if (detail::containsSecret(std::string(static_cast<const char*>(block), static_cast<size_t>(it->second))))
    s.problems.push_back("password in a freed block");
  volatile uintptr_t address = reinterpret_cast<uintptr_t>(block);   // only compared once freed
  std::free(block);
  p->live.erase(it);
  p->freed.insert(block);
  if (breakCleanup("free-twice")) mpFreeImpl(pool, reinterpret_cast<void*>(address), size, flags);
  return 0;
}

// The caller holds the state's lock.
MemoryPool* newPool() {
  auto pool = std::make_unique<Pool>();
  pool->base.mpAlloc = &mpAllocImpl;
  pool->base.mpFree = &mpFreeImpl;
  // Ids start at 1. Destroyed pools stay in the list, so their ids are not given out again before
  // the list is cleared.
  pool->id = static_cast<int>(state().pools.size()) + 1;
  // Taken before the move below empties the unique_ptr; the Pool itself stays where it is on the
  // heap.
  MemoryPool* base = &pool->base;
  state().pools.push_back(std::move(pool));
  return base;
}

int32_t corePoolCreateImpl(MemoryPool** pool, int32_t initial, int32_t extent, int32_t flags, void* owner) {
  std::lock_guard guard(state().lock);
  // A wrong owner is noted as a problem, yet the pool is still created.
  if (owner != poolOwner()) recordProblem("corePoolCreate: not the pool owner");
  if (auto failure = enter("corePoolCreate " + std::to_string(initial) + " " + std::to_string(extent) + " " +
                           std::to_string(flags)))
    return *failure;
  *pool = newPool();
  return 0;
}

int32_t svcPoolDestroyImpl(MemoryPool* pool) {
  detail::State& s = state();
  std::lock_guard guard(s.lock);
  Pool* p = findPool(pool);
  if (p == nullptr) {
    s.problems.push_back("svcPoolDestroy of an unknown pool");
    return kFailed;
  }
  logCall("svcPoolDestroy " + poolName(p));
  if (breakCleanup("keep-pool")) return 0;
  if (p->destroyed) {
    s.problems.push_back("svcPoolDestroy of " + poolName(p) + " a second time");
    return kFailed;
  }
  for (auto& [block, size] : p->live) std::free(block);
  p->live.clear();
  p->destroyed = true;
  return 0;
}

static_assert(std::is_same_v<decltype(mpAllocImpl), PoolAllocFn>);
static_assert(std::is_same_v<decltype(mpFreeImpl), PoolFreeFn>);
static_assert(std::is_same_v<decltype(corePoolCreateImpl), CorePoolCreateFn>);
static_assert(std::is_same_v<decltype(svcPoolDestroyImpl), SvcPoolDestroyFn>);

ServiceGroup poolServices([] {
  setSlot(0, 118, reinterpret_cast<void*>(&corePoolCreateImpl));
  setSlot(39, 35, reinterpret_cast<void*>(&svcPoolDestroyImpl));
});
}  // namespace

namespace detail {
void releasePools() {
  // A destroyed pool has no live blocks left, so nothing is freed twice.
  for (auto& p : state().pools)
    for (auto& [block, size] : p->live) std::free(block);
  state().pools.clear();
}
}  // namespace detail

std::vector<Allocation> allocations() {
  std::lock_guard guard(state().lock);
  return state().allocations;
}

void failAllocation(int nth) {
  std::lock_guard guard(state().lock);
  // Counted from now: after 4 allocations, nth = 2 sets the mark to 6 and the second request from
  // here fails, once. With nth = 0 the mark equals a count already passed, so nothing fails.
  state().failAllocationAt = state().allocationCount + nth;
}

MemoryPool* createPool() {
  std::lock_guard guard(state().lock);
  // Goes straight to newPool, so neither the owner check nor enter applies and no call can be made
  // to fail here.
  return newPool();
}

int poolId(const MemoryPool* pool) {
  std::lock_guard guard(state().lock);
  const Pool* p = findPool(pool);
  // 0 means the pool is unknown; a destroyed pool still has its id.
  return p != nullptr ? p->id : 0;
}

int64_t liveBlocks(const MemoryPool* pool) {
  std::lock_guard guard(state().lock);
  const Pool* p = findPool(pool);
  // 0 stands for an unknown pool as well as for one without live blocks.
  return p != nullptr ? static_cast<int64_t>(p->live.size()) : 0;
}

std::vector<std::string> leaks() {
  std::lock_guard guard(state().lock);
  std::vector<std::string> found;
  // A pool that was never destroyed counts as a leak even when empty, as in "pool #2: 0 live
  // blocks".
  for (auto& p : state().pools)
    if (!p->destroyed) found.push_back(poolName(p.get()) + ": " + std::to_string(p->live.size()) + " live blocks");
  for (auto& object : liveKernelObjects()) found.push_back(object + " not destroyed");
  for (auto& object : liveFileObjects()) found.push_back(object);
  return found;
}

}  // namespace standin
