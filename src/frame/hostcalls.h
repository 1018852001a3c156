// Every host routine the engine calls: one typed signature per slot (group G,
// slot S) and one wrapper with the routine's given name that marks the group
// used and calls the slot. The stand-in host implements the same signatures.
#pragma once
#include "frame/module.h"

// ---- group 0: kernel core -------------------------------------------------
using CoreTraceFn = int32_t(const char* format, ...);                     // 0:3
using CoreUnloadModuleFn = int32_t(void* handle, int32_t flags);          // 0:78
using CoreModuleEntryFn = int32_t(void* handle, void** routine);          // 0:81
using CoreBindGroupFn = int32_t(uint32_t versionAndGroup, const char* module, int32_t flags);  // 0:84
using CoreLoadModuleFn = int32_t(void** handle, const char* name8, int32_t a, int32_t b, int32_t c,
                                 void* owner);                            // 0:85
using CorePoolCreateFn = int32_t(MemoryPool** pool, int32_t initial, int32_t extent, int32_t flags,
                                 void* owner);                            // 0:118
// (count, then count pairs of text and length counting its NUL)
using CoreMsgArgsFn = int32_t(int32_t count, ...);                         // 0:144

// ---- group 4: multibyte comparisons ----------------------------------------
using MbComparePaddedFn = int32_t(const char* a, int32_t alen, const char* b, int32_t blen,
                                  int32_t reserved);                       // 4:65
using MbEqualFoldFn = int32_t(const char* a, int32_t alen, const char* b, int32_t blen);  // 4:66

// ---- group 39: services ----------------------------------------------------
using SvcPoolDestroyFn = int32_t(MemoryPool* pool);                       // 39:35

template <typename... A>
inline int32_t coreTrace(const char* format, A... args) { return hostSlot<CoreTraceFn>(0, 3)(format, args...); }
inline int32_t coreUnloadModule(void* handle, int32_t flags) {
  return hostSlot<CoreUnloadModuleFn>(0, 78)(handle, flags);
}
inline int32_t coreModuleEntry(void* handle, void** routine) {
  return hostSlot<CoreModuleEntryFn>(0, 81)(handle, routine);
}
inline int32_t coreBindGroup(uint32_t versionAndGroup, const char* module, int32_t flags) {
  return hostSlot<CoreBindGroupFn>(0, 84)(versionAndGroup, module, flags);
}
inline int32_t coreLoadModule(void** handle, const char* name8, int32_t a, int32_t b, int32_t c, void* owner) {
  return hostSlot<CoreLoadModuleFn>(0, 85)(handle, name8, a, b, c, owner);
}
inline int32_t corePoolCreate(MemoryPool** pool, int32_t initial, int32_t extent, int32_t flags, void* owner) {
  return hostSlot<CorePoolCreateFn>(0, 118)(pool, initial, extent, flags, owner);
}
template <typename... A>
inline int32_t coreMsgArgs(int32_t count, A... args) { return hostSlot<CoreMsgArgsFn>(0, 144)(count, args...); }
inline int32_t mbComparePadded(const char* a, int32_t alen, const char* b, int32_t blen, int32_t reserved) {
  return hostSlot<MbComparePaddedFn>(4, 65)(a, alen, b, blen, reserved);
}
inline int32_t mbEqualFold(const char* a, int32_t alen, const char* b, int32_t blen) {
  return hostSlot<MbEqualFoldFn>(4, 66)(a, alen, b, blen);
}
inline int32_t svcPoolDestroy(MemoryPool* pool) { return hostSlot<SvcPoolDestroyFn>(39, 35)(pool); }
