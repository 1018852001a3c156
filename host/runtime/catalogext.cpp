// The catalog extension table: the one service a catalog module uses, pool
// creation, with pools that remember every block so destroying a pool frees
// the objects in it and tests can count what is still alive.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/runtime/messages.h"

namespace standin {
namespace {

struct TrackedPool : CatalogPool {
  std::string name;
  std::vector<void*> blocks;
};

std::mutex g_lock;
std::set<TrackedPool*> g_pools;
int32_t g_failCreateIn = 0;
int32_t g_failAllocIn = 0;

// Counts down an armed failure; true when this call is the one to fail.
bool failsNow(int32_t& countdown) {
  if (countdown <= 0) return false;
  return --countdown == 0;
}

int32_t poolDestroy(CatalogPool* pool) {
  auto* p = static_cast<TrackedPool*>(pool);
  {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_pools.erase(p) == 0) std::abort();  // not ours, or destroyed twice
  }
  for (void* block : p->blocks) std::free(block);
  delete p;
  return 0;
}

void* poolAlloc(CatalogPool* pool, uint64_t size, uint32_t flags) {
  auto* p = static_cast<TrackedPool*>(pool);
  std::lock_guard<std::mutex> hold(g_lock);
  if (g_pools.count(p) == 0) std::abort();
  if (failsNow(g_failAllocIn) || size == 0 || size > (uint64_t{1} << 32)) return nullptr;
  void* block = std::calloc(1, size);
  if (block != nullptr) p->blocks.push_back(block);
  return block;
}

CatalogPool* poolCreate(CatalogExtensionTable*, const CatalogPoolAttributes*, int32_t, const char* name) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (failsNow(g_failCreateIn)) return nullptr;
  auto* p = new TrackedPool();
  std::memset(p->reserved0, 0, sizeof p->reserved0);
  p->xpoolDestroy = poolDestroy;
  p->xpoolAlloc = poolAlloc;
  p->name = name != nullptr ? name : "";
  g_pools.insert(p);
  return p;
}

CatalogExtensionTable g_table = [] {
  CatalogExtensionTable t{};
  t.extPoolCreate = poolCreate;
  return t;
}();

}  // namespace

CatalogExtensionTable* catalogExtensionTable() { return &g_table; }

int32_t liveCatalogPools() {
  std::lock_guard<std::mutex> hold(g_lock);
  return static_cast<int32_t>(g_pools.size());
}

int32_t liveCatalogBlocks() {
  std::lock_guard<std::mutex> hold(g_lock);
  size_t n = 0;
  for (TrackedPool* p : g_pools) n += p->blocks.size();
  return static_cast<int32_t>(n);
}

void failCatalogPoolCreate(int32_t nth) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_failCreateIn = nth;
}

void failCatalogAlloc(int32_t nth) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_failAllocIn = nth;
}

}  // namespace standin
