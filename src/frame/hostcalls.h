// Every host routine the engine calls: one typed signature per slot (group G,
// slot S) and one wrapper with the routine's given name that marks the group
// used and calls the slot. The stand-in host implements the same signatures.
#pragma once
#include "frame/kernelservice.h"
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
// Prepares a 24-byte attribute block so that an event made with it signals the node.
using CoreWaitNodeInitFn = void(void* attributes, WaitNode* node);  // 0:149
// (time-out, -1 without limit; 1; node count; nodes) -> 0 once one node was signalled
using WtgWaitFn = int32_t(int32_t* timeout, int32_t one, int32_t count, WaitNode** nodes);  // 0:171
// 0 when the variable exists; the length is that of the value stored in the buffer
using CoreGetEnvFn = int32_t(const char* name, int32_t nameLength, char* buffer, int32_t size,
                             int32_t* length);                            // 0:316
using CoreUpcaseFn = void(char* text, int32_t length);                    // 0:331
// (source, length, source encoding, destination, room in / produced length
// out, destination encoding, status word) -> 0; kHostNoMemory when out of memory
using CoreTranscodeFn = int32_t(const char* src, int32_t srcLength, int32_t srcEncoding, char* dst,
                                int32_t* roomAndLength, int32_t dstEncoding, int32_t* status);  // 0:333
constexpr int32_t kHostNoMemory = static_cast<int32_t>(0x80000803);
using CoreTodayFn = int32_t(int32_t* month, int32_t* day, int32_t* year);  // 0:289

// ---- group 4: multibyte comparisons ----------------------------------------
using MbComparePaddedFn = int32_t(const char* a, int32_t alen, const char* b, int32_t blen,
                                  int32_t reserved);                       // 4:65
using MbEqualFoldFn = int32_t(const char* a, int32_t alen, const char* b, int32_t blen);  // 4:66

// ---- group 39: services ----------------------------------------------------
// (session handle, name, length, kind 'F' for a format, null, handle out) -> 0 when found
using SvcFormatLookupFn = int32_t(void* session, const char* name, int32_t length, int32_t kind, void* reserved,
                                  int32_t* handle);                       // 39:27
// (value, width, decimals, format handle, output of `width` characters)
using SvcFormatNumberFn = int32_t(double value, int32_t width, int32_t decimals, int32_t format,
                                  char* out);                              // 39:8
using SvcPoolDestroyFn = int32_t(MemoryPool* pool);                       // 39:35
// Returns the length written, never more than the room.
using SvcSnprintfFn = int32_t(char* buffer, int32_t room, const char* format, ...);  // 39:79

// ---- group 164: the date library ---------------------------------------------
// Dates, times and datetimes are doubles whose meaning is the library's; an
// invalid result is a missing value.
using DtDatePartFn = double(double datetime);                               // 164:3
using DtDateTimeFn = double(double date, double hour, double minute, double second);  // 164:6
using DtTimeFn = double(double hour, double minute, double second);          // 164:7
using DtPartFn = double(double time);                        // 164:8 hour, 164:12 minute, 164:15 second
using DtCheckDateFn = double(double date);                                  // 164:9
using DtDateFn = double(double month, double day, double year);             // 164:11
using DtTimePartFn = double(double datetime);                               // 164:17
using DtSplitDateFn = void(double* year, double* month, double* day, double date);  // 164:21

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
inline void coreWaitNodeInit(void* attributes, WaitNode* node) {
  hostSlot<CoreWaitNodeInitFn>(0, 149)(attributes, node);
}
inline int32_t wtgwait(int32_t* timeout, int32_t one, int32_t count, WaitNode** nodes) {
  return hostSlot<WtgWaitFn>(0, 171)(timeout, one, count, nodes);
}
inline int32_t coreGetEnv(const char* name, int32_t nameLength, char* buffer, int32_t size, int32_t* length) {
  return hostSlot<CoreGetEnvFn>(0, 316)(name, nameLength, buffer, size, length);
}
inline void coreUpcase(char* text, int32_t length) { hostSlot<CoreUpcaseFn>(0, 331)(text, length); }
inline int32_t coreToday(int32_t* month, int32_t* day, int32_t* year) {
  return hostSlot<CoreTodayFn>(0, 289)(month, day, year);
}
inline int32_t coreTranscode(const char* src, int32_t srcLength, int32_t srcEncoding, char* dst,
                             int32_t* roomAndLength, int32_t dstEncoding, int32_t* status) {
  return hostSlot<CoreTranscodeFn>(0, 333)(src, srcLength, srcEncoding, dst, roomAndLength, dstEncoding, status);
}
inline int32_t mbComparePadded(const char* a, int32_t alen, const char* b, int32_t blen, int32_t reserved) {
  return hostSlot<MbComparePaddedFn>(4, 65)(a, alen, b, blen, reserved);
}
inline int32_t mbEqualFold(const char* a, int32_t alen, const char* b, int32_t blen) {
  return hostSlot<MbEqualFoldFn>(4, 66)(a, alen, b, blen);
}
inline int32_t svcFormatLookup(void* session, const char* name, int32_t length, int32_t kind, void* reserved,
                               int32_t* handle) {
  return hostSlot<SvcFormatLookupFn>(39, 27)(session, name, length, kind, reserved, handle);
}
inline int32_t svcFormatNumber(double value, int32_t width, int32_t decimals, int32_t format, char* out) {
  return hostSlot<SvcFormatNumberFn>(39, 8)(value, width, decimals, format, out);
}
inline int32_t svcPoolDestroy(MemoryPool* pool) { return hostSlot<SvcPoolDestroyFn>(39, 35)(pool); }
template <typename... A>
inline int32_t svcSnprintf(char* buffer, int32_t room, const char* format, A... args) {
  return hostSlot<SvcSnprintfFn>(39, 79)(buffer, room, format, args...);
}
inline double dtDatePart(double datetime) { return hostSlot<DtDatePartFn>(164, 3)(datetime); }
inline double dtDateTime(double date, double hour, double minute, double second) {
  return hostSlot<DtDateTimeFn>(164, 6)(date, hour, minute, second);
}
inline double dtTime(double hour, double minute, double second) {
  return hostSlot<DtTimeFn>(164, 7)(hour, minute, second);
}
inline double dtHour(double time) { return hostSlot<DtPartFn>(164, 8)(time); }
inline double dtCheckDate(double date) { return hostSlot<DtCheckDateFn>(164, 9)(date); }
inline double dtDate(double month, double day, double year) { return hostSlot<DtDateFn>(164, 11)(month, day, year); }
inline double dtMinute(double time) { return hostSlot<DtPartFn>(164, 12)(time); }
inline double dtSecond(double time) { return hostSlot<DtPartFn>(164, 15)(time); }
inline double dtTimePart(double datetime) { return hostSlot<DtTimePartFn>(164, 17)(datetime); }
inline void dtSplitDate(double* year, double* month, double* day, double date) {
  hostSlot<DtSplitDateFn>(164, 21)(year, month, day, date);
}
