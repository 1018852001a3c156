// Engine creation and destruction. ipcreate loads the support module and,
// unless the host asks otherwise, the call-level-interface module, makes the
// engine pool and the two blocks the host sees, lets the support module fill
// its part of the control block, stores the routine vector and initialises.
// Any failure leaves nothing behind: modules unloaded, pool destroyed.
#include <cstring>

#include "frame/hostcalls.h"
#include "frame/privateblock.h"
#include "frame/routines.h"
#include "frame/statusnames.h"

namespace {
constexpr int32_t kPoolInitial = 28192;
constexpr int32_t kPoolExtent = 8048;
constexpr int32_t kPoolFlags = 2;
constexpr uint32_t kCliGroupBinding = (11u << 16) | 547u;   // version 11, group 547
constexpr int32_t kSupportEntryArgument = 32;
constexpr int32_t kWithoutCliStatus = -1;

void* pointerAt(const void* record, int32_t offset) {
  void* value = nullptr;
  if (record != nullptr) std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
  return value;
}

// The owner handed to pool creation, and the one module loading takes.
void* poolOwner() { return pointerAt(g_hostTable->poolOwnerHolder, 24); }
void* moduleLoadOwner() { return pointerAt(poolOwner(), 32); }

// name8 is the module's blank-padded 8-character name. A failed load leaves
// no handle, so the clean-up never unloads what was not loaded.
bool loadModule(void** handle, const char* name8) {
  if (coreLoadModule(handle, name8, 256, 1, 0, moduleLoadOwner()) == 0) return true;
  *handle = nullptr;
  return false;
}

// `size` counts the NUL, as the message arguments do.
StatusCode moduleNotLoaded(const char* name, int32_t size) {
  coreMsgArgs(2, "IMPALA", 7, name, size);
  return IMP_INTERFACE_LOAD;
}

void* allocate(MemoryPool* pool, int64_t size) { return pool->mpAlloc(pool, size, 0); }
}  // namespace

StatusCode ipnoop(...) { return 0; }

StatusCode ipcreate(void*, CreationRecord* record) {
  MemoryPool* pool = nullptr;
  void* support = nullptr;
  void* cli = nullptr;
  const bool withoutCli = record->status != nullptr && *record->status == kWithoutCliStatus;
  StatusCode rc = 0;
  EngineControlBlock* ecb = nullptr;
  DbmsCapabilityBlock* capabilities = nullptr;
  void* entryWord = nullptr;

  if (!loadModule(&support, "ZAVXDBI ")) {
    rc = moduleNotLoaded("ZAVXDBI", 8);
    goto failed;
  }
  // A module that hands back no entry is as unusable as one without it.
  if (coreModuleEntry(support, &entryWord) != 0 || entryWord == nullptr) {
    rc = moduleNotLoaded("ZAVXDBI", 8);
    goto failed;
  }
  if (!withoutCli) {
    if (!loadModule(&cli, "ZAVIMPLA") || coreBindGroup(kCliGroupBinding, "ZAVIMPLA", 1) != 0) {
      rc = moduleNotLoaded("ZAVIMPLA", 9);
      goto failed;
    }
  }
  rc = corePoolCreate(&pool, kPoolInitial, kPoolExtent, kPoolFlags, poolOwner());
  if (rc == 0 && pool == nullptr) rc = kNoMemory;
  if (rc != 0) goto failed;

  capabilities = static_cast<DbmsCapabilityBlock*>(allocate(pool, sizeof(DbmsCapabilityBlock)));
  if (capabilities != nullptr) ecb = static_cast<EngineControlBlock*>(allocate(pool, sizeof(EngineControlBlock)));
  if (ecb == nullptr) {
    rc = kNoMemory;
    goto failed;
  }
  ecb->pool = pool;
  ecb->clearedAtCreation1608 = nullptr;
  ecb->clearedAtCreation1616 = nullptr;
  ecb->capabilities = capabilities;
  capabilities->field52 = 32;
  capabilities->flags72 |= 0x20;

  rc = reinterpret_cast<ModuleEntryFn*>(entryWord)(ecb, kSupportEntryArgument);
  if (rc != 0) goto failed;
  storevector(ecb);
  if (withoutCli) ecb->creationFlags |= kCreatedWithoutCli;
  rc = ipinit(ecb);
  if (rc != 0) goto failed;

  ecb->supportModule = support;
  if (cli != nullptr && ecb->privateBlock != nullptr) ecb->privateBlock->cliModule = cli;
  ecb->createdFlags |= kCreationComplete;

  record->handle = reinterpret_cast<uint8_t*>(ecb) + kEngineHandleOffset;
  record->capabilities = capabilities;
  record->ecb = ecb;
  if (record->status != nullptr) *record->status = 0;
  return 0;

failed:
  if (support != nullptr) coreUnloadModule(support, 0);
  if (cli != nullptr) coreUnloadModule(cli, 0);
  if (pool != nullptr) svcPoolDestroy(pool);
  record->handle = nullptr;
  record->capabilities = nullptr;
  record->ecb = nullptr;
  if (record->status != nullptr) *record->status = rc;
  return rc;
}

StatusCode ipdestroy(EngineControlBlock* ecb) {
  if (ecb->privateBlock != nullptr) ecb->ipterm(ecb);
  const StatusCode rc = ecb->fwTerminate != nullptr ? fwTerminate(ecb) : 0;
  void* support = ecb->supportModule;
  svcPoolDestroy(ecb->pool);   // the control block goes with it
  if (support != nullptr) coreUnloadModule(support, 0);
  return rc;
}
