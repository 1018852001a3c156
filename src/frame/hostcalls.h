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
using CoreConnHookFn = int32_t(void* hostArea);                           // 0:199
// (name, its length, buffer, buffer size, reported value length) -> 0 when the variable exists
using CoreGetEnvFn = int32_t(const char* name, int32_t nameLength, char* buffer, int32_t size,
                             int32_t* length);                            // 0:316
using CoreUpcaseFn = int32_t(char* text, int32_t length);                 // 0:331

// ---- group 4: multibyte comparisons ----------------------------------------
using MbComparePaddedFn = int32_t(const char* a, int32_t alen, const char* b, int32_t blen,
                                  int32_t reserved);                       // 4:65
using MbEqualFoldFn = int32_t(const char* a, int32_t alen, const char* b, int32_t blen);  // 4:66

// ---- group 39: services ----------------------------------------------------
using SvcPoolDestroyFn = int32_t(MemoryPool* pool);                       // 39:35
// (set, number, argument count, then count pairs of text and length)
using SvcPutMsgFn = int32_t(int32_t set, int32_t number, int32_t count, ...);  // 39:70
// Formatted print into out with room bytes; "%*s" takes a length and a text
// and writes exactly that many bytes of it. Returns the characters written.
using SvcSnprintfCtxFn = int32_t(void* context, char* out, int32_t room, const char* format, ...);  // 39:95
using SvcReportStatusFn = int32_t(void* session, StatusCode status);      // 39:130

// ---- group 41: user interface; group 478: windows --------------------------
using UiActiveFn = void*();                                               // 41:10
using UiCurrentFn = void*();                                              // 41:47
using WinPostStatusFn = int32_t(void* window, StatusCode status);         // 478:7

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
inline int32_t coreConnHook(void* hostArea) { return hostSlot<CoreConnHookFn>(0, 199)(hostArea); }
inline int32_t coreGetEnv(const char* name, int32_t nameLength, char* buffer, int32_t size, int32_t* length) {
  return hostSlot<CoreGetEnvFn>(0, 316)(name, nameLength, buffer, size, length);
}
inline int32_t coreUpcase(char* text, int32_t length) { return hostSlot<CoreUpcaseFn>(0, 331)(text, length); }
inline int32_t svcPoolDestroy(MemoryPool* pool) { return hostSlot<SvcPoolDestroyFn>(39, 35)(pool); }
template <typename... A>
inline int32_t svcPutMsg(int32_t set, int32_t number, int32_t count, A... args) {
  return hostSlot<SvcPutMsgFn>(39, 70)(set, number, count, args...);
}
template <typename... A>
inline int32_t svcSnprintfCtx(void* context, char* out, int32_t room, const char* format, A... args) {
  return hostSlot<SvcSnprintfCtxFn>(39, 95)(context, out, room, format, args...);
}
inline int32_t svcReportStatus(void* session, StatusCode status) {
  return hostSlot<SvcReportStatusFn>(39, 130)(session, status);
}
inline void* uiActive() { return hostSlot<UiActiveFn>(41, 10)(); }
inline void* uiCurrent() { return hostSlot<UiCurrentFn>(41, 47)(); }
inline int32_t winPostStatus(void* window, StatusCode status) {
  return hostSlot<WinPostStatusFn>(478, 7)(window, status);
}
