// Every host routine the engine calls: one typed signature per slot (group G,
// slot S) and one wrapper with the routine's given name that marks the group
// used and calls the slot. The stand-in host implements the same signatures.
#pragma once
#include "frame/kernelservice.h"
#include "frame/module.h"

// ---- records handed to format services --------------------------------------
// A host token: kind 7 carries a format specification's text and length.
struct HostToken {
  int32_t kind;       // 0
  int32_t length;     // 4
  const char* text;   // 8
};
static_assert(sizeof(HostToken) == 16);
static_assert(offsetof(HostToken, length) == 4);
static_assert(offsetof(HostToken, text) == 8);
constexpr int32_t kTokenFormatText = 7;

// What svcFormatLookup tells of a format: width and decimal limits and defaults.
struct FormatInformation {
  int16_t minWidth;         // 0
  int16_t maxWidth;         // 2
  int16_t defaultWidth;     // 4
  int16_t minDecimals;      // 6
  int16_t maxDecimals;      // 8
  int16_t defaultDecimals;  // 10
  uint16_t flags;           // 12: kDecimalsMayReachWidth
  uint8_t reserved14[2];    // 14
};
static_assert(sizeof(FormatInformation) == 16);
static_assert(offsetof(FormatInformation, maxWidth) == 2);
static_assert(offsetof(FormatInformation, defaultWidth) == 4);
static_assert(offsetof(FormatInformation, minDecimals) == 6);
static_assert(offsetof(FormatInformation, maxDecimals) == 8);
static_assert(offsetof(FormatInformation, defaultDecimals) == 10);
static_assert(offsetof(FormatInformation, flags) == 12);
constexpr uint16_t kDecimalsMayReachWidth = 0x200;
constexpr int32_t kFormatNameSize = 32;   // format names travel blank-padded to 32 bytes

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
// Brings an 8-byte host number into the form the host compares and binds.
using CoreNumNormalizeFn = void(void* number, int32_t length);            // 0:321
using CoreUpcaseFn = void(char* text, int32_t length);                    // 0:331
// (text, its length, flags 0, characters read out, the number out) -> 0 when
// the text begins with a decimal integer that fits 32 bits
using CoreParseIntFn = int32_t(const char* text, int32_t length, int32_t flags, int32_t* count,
                               int32_t* value);                           // 0:320
// (source, length, source encoding, destination, room in / produced length
// out, destination encoding, status word) -> 0; kHostNoMemory when out of memory
using CoreTranscodeFn = int32_t(const char* src, int32_t srcLength, int32_t srcEncoding, char* dst,
                                int32_t* roomAndLength, int32_t dstEncoding, int32_t* status);  // 0:333
constexpr int32_t kHostNoMemory = static_cast<int32_t>(0x80000803);
using CoreTodayFn = int32_t(int32_t* month, int32_t* day, int32_t* year);  // 0:289
// (set, number, text in place, its length); 0 or the catalog's status
using CoreMsgTextFn = int32_t(int32_t set, int32_t number, const char** text, int32_t* length);  // 0:95
// (name, its length, three zero words, the number out, zero); 0 or a failure
using CoreNumOptionFn = int32_t(const char* name, int32_t nameLength, int32_t a, int32_t b, int32_t c,
                                double* value, int32_t d);                 // 0:267
using CoreConnHookFn = int32_t(void* hostArea);                           // 0:199
// The host's string service object; strTrimLen answers the length of a text
// without its trailing blanks, as the session's encoding counts them.
struct StringService;
using StrTrimLenFn = int32_t(StringService* self, const char* text, int32_t length);
struct StringService {
  uint8_t reserved0[16];    // 0
  StrTrimLenFn* strTrimLen; // 16
};
static_assert(offsetof(StringService, strTrimLen) == 16);
using CoreStringServiceFn = StringService*();                             // 0:413

// ---- group 4: multibyte comparisons ----------------------------------------
using MbComparePaddedFn = int32_t(const char* a, int32_t alen, const char* b, int32_t blen,
                                  int32_t reserved);                       // 4:65
using MbEqualFoldFn = int32_t(const char* a, int32_t alen, const char* b, int32_t blen);  // 4:66

// ---- group 39: services ----------------------------------------------------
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

// (session, name blank-padded, its size, kind 'F' or 'I', information out, handle out); negative: unknown
using SvcFormatLookupFn = int32_t(void* session, const char* name, int32_t nameSize, int32_t kind,
                                  FormatInformation* info, int32_t* handle);  // 39:27
// Issues a message at once: its code, then the arguments its directives take.
using SvcPutMsgFn = int32_t(StatusCode message, ...);                       // 39:70
using SvcReportStatusFn = int32_t(void* session, StatusCode status);        // 39:130
// (buffer, its room, set, number) -> the length copied, never more than room - 1
using SvcMsgCopyFn = int32_t(char* buffer, int32_t room, int32_t set, int32_t number);  // 39:74
// (session handle, kind, name, its length, the item out, 0) -> 0 with the item, else not found
using SvcFindNamedFn = int32_t(void* session, int32_t kind, const char* name, int32_t nameLength, void** item,
                               int32_t flags);                             // 39:167

// ---- group 40: text and token services --------------------------------------
// (token, name out blank-padded to 32, width out, decimals out; -1 where absent)
using TtParseFormatFn = int32_t(const HostToken* spec, char* name, int16_t* width, int16_t* decimals);  // 40:244
// Formatted print into out with room bytes; "%*s" takes a length and a text
// and writes exactly that many bytes of it. Returns the characters written.
using SvcSnprintfCtxFn = int32_t(void* context, char* out, int32_t room, const char* format, ...);  // 39:95

// ---- group 41: user interface; group 478: windows --------------------------
using UiActiveFn = void*();                                               // 41:10
using UiCurrentFn = void*();                                              // 41:47
using WinPostStatusFn = int32_t(void* window, StatusCode status);         // 478:7


// ---- group 39: file references, files and the HDFS module's option container
// A fileref is an 8-character name without terminator. Files are the host's
// objects: writing goes through the routine table at byte 96 when there is
// one, else through the table at byte 40 with the handle at byte 32.
struct HostFile;
using FileWriteFn = int32_t(HostFile* file, const char* bytes, int64_t length, int32_t flags);
using FileWriteAltFn = int32_t(uint64_t handle, const char* bytes, int64_t length, int32_t flags);
struct HostFileRoutines {
  uint8_t reserved0[48];     // 0
  FileWriteFn* fileWrite;    // 48
};
static_assert(offsetof(HostFileRoutines, fileWrite) == 48);
struct HostFileAltRoutines {
  uint8_t reserved0[16];         // 0
  FileWriteAltFn* fileWriteAlt;  // 16
};
static_assert(offsetof(HostFileAltRoutines, fileWriteAlt) == 16);
struct HostFile {
  uint8_t reserved0[32];             // 0
  uint64_t altHandle;                // 32
  HostFileAltRoutines* altRoutines;  // 40
  uint8_t reserved48[48];            // 48
  HostFileRoutines* routines;        // 96
};
static_assert(offsetof(HostFile, altHandle) == 32);
static_assert(offsetof(HostFile, altRoutines) == 40);
static_assert(offsetof(HostFile, routines) == 96);

// What svcFileOpen is asked: 4242, the mode, then zero bytes.
struct FileOpenRequest {
  int32_t marker;            // 0: kFileOpenMarker
  int32_t mode;              // 4
  uint8_t reserved8[32];     // 8
};
static_assert(sizeof(FileOpenRequest) == 40);
static_assert(offsetof(FileOpenRequest, mode) == 4);
constexpr int32_t kFileOpenMarker = 4242;
constexpr int kFilerefSize = 8;

// (fileref out, session, module or kind name of 8, path or null, its length, hostbag or null)
using SvcFilerefAssignFn = int32_t(char* fileref, void* session, const char* kind, const char* path,
                                   int32_t pathLength, void* hostbag);                     // 39:197
using SvcFilerefFn = int32_t(const char* fileref, void* session);             // 39:198, 39:200, 39:221
using SvcFileOpenFn = int32_t(HostFile** file, const char* fileref, void* session,
                              const FileOpenRequest* request);                             // 39:207
using SvcFileCloseFn = int32_t(HostFile* file);                                            // 39:210
// (result out, session, module, 20, token track, address of 5, hostbag slot):
// the track's text becomes part of the module's hostbag, made on the first call.
struct TokenTrack;
using SvcHostbagAddFn = void(int32_t* result, void* session, const char* module, int32_t a, TokenTrack* track,
                             const int32_t* b, void** hostbag);                            // 39:219

// ---- group 40: token tracks -------------------------------------------------
using TtSetTextFn = int32_t(TokenTrack* track, const char* text, int32_t length);          // 40:20
using TtTrackFn = int32_t(TokenTrack* track);                                 // 40:21, 40:22, 40:27
using TtCreateFn = TokenTrack*(void* session);                                             // 40:26
using TtSetOptionFn = int32_t(TokenTrack* track, int32_t option, int32_t value);           // 40:38

// ---- group 0: the date-time of now and its stamp text ----------------------
using CoreNowFn = double();                                                                // 0:291
// Writes a stamp of at most kStampTextSize - 1 characters usable in a table name; returns its length.
using CoreStampTextFn = int32_t(double datetime, char* text);                              // 0:295
constexpr int32_t kStampTextSize = 32;

// ---- group 1: time stamps; group 39: session options and log ----------------
// An 8-byte stamp of the host's clock into `stamp`.
using RtStampFn = int32_t(void* stamp);                                    // 1:124
// Seconds from the first stamp to the second.
using RtElapsedFn = double(const void* before, const void* after);         // 1:123
// (name, its length, three zero words, value buffer, room in / length out,
// zero, session) -> 0 when the option has a value
using SvcCharOptionFn = int32_t(const char* name, int32_t nameLength, int32_t a, int32_t b, int32_t c, char* value,
                                int32_t* length, int32_t d, void* session);  // 39:56
// Writes a formatted line to the session log.
using SvcLogLineFn = int32_t(const char* format, ...);                      // 39:89

// ---- the slot table --------------------------------------------------------
// Every host slot the engine calls, with its type; the wrappers below reach
// each slot through it.
using HostSlots = HostSlotTable<
    HostSlotEntry<0, 3, CoreTraceFn>, HostSlotEntry<0, 78, CoreUnloadModuleFn>,
    HostSlotEntry<0, 81, CoreModuleEntryFn>, HostSlotEntry<0, 84, CoreBindGroupFn>,
    HostSlotEntry<0, 85, CoreLoadModuleFn>, HostSlotEntry<0, 118, CorePoolCreateFn>,
    HostSlotEntry<0, 144, CoreMsgArgsFn>, HostSlotEntry<0, 149, CoreWaitNodeInitFn>,
    HostSlotEntry<0, 171, WtgWaitFn>, HostSlotEntry<0, 321, CoreNumNormalizeFn>,
    HostSlotEntry<0, 316, CoreGetEnvFn>, HostSlotEntry<0, 331, CoreUpcaseFn>,
    HostSlotEntry<0, 320, CoreParseIntFn>, HostSlotEntry<0, 289, CoreTodayFn>,
    HostSlotEntry<0, 333, CoreTranscodeFn>, HostSlotEntry<4, 65, MbComparePaddedFn>,
    HostSlotEntry<4, 66, MbEqualFoldFn>, HostSlotEntry<39, 27, SvcFormatLookupFn>,
    HostSlotEntry<39, 8, SvcFormatNumberFn>, HostSlotEntry<39, 35, SvcPoolDestroyFn>,
    HostSlotEntry<39, 79, SvcSnprintfFn>, HostSlotEntry<164, 3, DtDatePartFn>,
    HostSlotEntry<164, 6, DtDateTimeFn>, HostSlotEntry<164, 7, DtTimeFn>, HostSlotEntry<164, 8, DtPartFn>,
    HostSlotEntry<164, 9, DtCheckDateFn>, HostSlotEntry<164, 11, DtDateFn>, HostSlotEntry<164, 12, DtPartFn>,
    HostSlotEntry<164, 15, DtPartFn>, HostSlotEntry<164, 17, DtTimePartFn>,
    HostSlotEntry<164, 21, DtSplitDateFn>, HostSlotEntry<0, 95, CoreMsgTextFn>,
    HostSlotEntry<0, 267, CoreNumOptionFn>, HostSlotEntry<39, 70, SvcPutMsgFn>,
    HostSlotEntry<39, 130, SvcReportStatusFn>, HostSlotEntry<39, 74, SvcMsgCopyFn>,
    HostSlotEntry<39, 167, SvcFindNamedFn>, HostSlotEntry<40, 244, TtParseFormatFn>,
    HostSlotEntry<0, 199, CoreConnHookFn>, HostSlotEntry<0, 413, CoreStringServiceFn>,
    HostSlotEntry<39, 95, SvcSnprintfCtxFn>, HostSlotEntry<41, 10, UiActiveFn>,
    HostSlotEntry<41, 47, UiCurrentFn>, HostSlotEntry<478, 7, WinPostStatusFn>,
    HostSlotEntry<39, 89, SvcLogLineFn>, HostSlotEntry<39, 197, SvcFilerefAssignFn>,
    HostSlotEntry<39, 198, SvcFilerefFn>, HostSlotEntry<39, 200, SvcFilerefFn>,
    HostSlotEntry<39, 207, SvcFileOpenFn>, HostSlotEntry<39, 210, SvcFileCloseFn>,
    HostSlotEntry<39, 219, SvcHostbagAddFn>, HostSlotEntry<39, 221, SvcFilerefFn>,
    HostSlotEntry<40, 20, TtSetTextFn>, HostSlotEntry<40, 21, TtTrackFn>, HostSlotEntry<40, 22, TtTrackFn>,
    HostSlotEntry<40, 26, TtCreateFn>, HostSlotEntry<40, 27, TtTrackFn>, HostSlotEntry<40, 38, TtSetOptionFn>,
    HostSlotEntry<0, 291, CoreNowFn>, HostSlotEntry<0, 295, CoreStampTextFn>, HostSlotEntry<1, 124, RtStampFn>,
    HostSlotEntry<1, 123, RtElapsedFn>, HostSlotEntry<39, 56, SvcCharOptionFn>>;

template <int G, int S>
inline typename HostSlotTypeOf<G, S, HostSlots>::type* hostRoutine() {
  return hostSlot<typename HostSlotTypeOf<G, S, HostSlots>::type>(G, S);
}

template <typename... A>
inline int32_t coreTrace(const char* format, A... args) { return hostRoutine<0, 3>()(format, args...); }
inline int32_t coreUnloadModule(void* handle, int32_t flags) {
  return hostRoutine<0, 78>()(handle, flags);
}
inline int32_t coreModuleEntry(void* handle, void** routine) {
  return hostRoutine<0, 81>()(handle, routine);
}
inline int32_t coreBindGroup(uint32_t versionAndGroup, const char* module, int32_t flags) {
  return hostRoutine<0, 84>()(versionAndGroup, module, flags);
}
inline int32_t coreLoadModule(void** handle, const char* name8, int32_t a, int32_t b, int32_t c, void* owner) {
  return hostRoutine<0, 85>()(handle, name8, a, b, c, owner);
}
inline int32_t corePoolCreate(MemoryPool** pool, int32_t initial, int32_t extent, int32_t flags, void* owner) {
  return hostRoutine<0, 118>()(pool, initial, extent, flags, owner);
}
template <typename... A>
inline int32_t coreMsgArgs(int32_t count, A... args) { return hostRoutine<0, 144>()(count, args...); }
inline void coreWaitNodeInit(void* attributes, WaitNode* node) {
  hostRoutine<0, 149>()(attributes, node);
}
inline int32_t wtgwait(int32_t* timeout, int32_t one, int32_t count, WaitNode** nodes) {
  return hostRoutine<0, 171>()(timeout, one, count, nodes);
}
inline void coreNumNormalize(void* number, int32_t length) { hostRoutine<0, 321>()(number, length); }
inline int32_t coreGetEnv(const char* name, int32_t nameLength, char* buffer, int32_t size, int32_t* length) {
  return hostRoutine<0, 316>()(name, nameLength, buffer, size, length);
}
inline void coreUpcase(char* text, int32_t length) { hostRoutine<0, 331>()(text, length); }
inline int32_t coreParseInt(const char* text, int32_t length, int32_t flags, int32_t* count, int32_t* value) {
  return hostRoutine<0, 320>()(text, length, flags, count, value);
}
inline int32_t coreToday(int32_t* month, int32_t* day, int32_t* year) {
  return hostRoutine<0, 289>()(month, day, year);
}
inline int32_t coreTranscode(const char* src, int32_t srcLength, int32_t srcEncoding, char* dst,
                             int32_t* roomAndLength, int32_t dstEncoding, int32_t* status) {
  return hostRoutine<0, 333>()(src, srcLength, srcEncoding, dst, roomAndLength, dstEncoding, status);
}
inline int32_t mbComparePadded(const char* a, int32_t alen, const char* b, int32_t blen, int32_t reserved) {
  return hostRoutine<4, 65>()(a, alen, b, blen, reserved);
}
inline int32_t mbEqualFold(const char* a, int32_t alen, const char* b, int32_t blen) {
  return hostRoutine<4, 66>()(a, alen, b, blen);
}
inline int32_t svcFormatLookup(void* session, const char* name, int32_t nameSize, int32_t kind,
                               FormatInformation* info, int32_t* handle) {
  return hostRoutine<39, 27>()(session, name, nameSize, kind, info, handle);
}
inline int32_t svcFormatNumber(double value, int32_t width, int32_t decimals, int32_t format, char* out) {
  return hostRoutine<39, 8>()(value, width, decimals, format, out);
}
inline int32_t svcPoolDestroy(MemoryPool* pool) { return hostRoutine<39, 35>()(pool); }
template <typename... A>
inline int32_t svcSnprintf(char* buffer, int32_t room, const char* format, A... args) {
  return hostRoutine<39, 79>()(buffer, room, format, args...);
}
inline double dtDatePart(double datetime) { return hostRoutine<164, 3>()(datetime); }
inline double dtDateTime(double date, double hour, double minute, double second) {
  return hostRoutine<164, 6>()(date, hour, minute, second);
}
inline double dtTime(double hour, double minute, double second) {
  return hostRoutine<164, 7>()(hour, minute, second);
}
inline double dtHour(double time) { return hostRoutine<164, 8>()(time); }
inline double dtCheckDate(double date) { return hostRoutine<164, 9>()(date); }
inline double dtDate(double month, double day, double year) { return hostRoutine<164, 11>()(month, day, year); }
inline double dtMinute(double time) { return hostRoutine<164, 12>()(time); }
inline double dtSecond(double time) { return hostRoutine<164, 15>()(time); }
inline double dtTimePart(double datetime) { return hostRoutine<164, 17>()(datetime); }
inline void dtSplitDate(double* year, double* month, double* day, double date) {
  hostRoutine<164, 21>()(year, month, day, date);
}
inline int32_t coreMsgText(int32_t set, int32_t number, const char** text, int32_t* length) {
  return hostRoutine<0, 95>()(set, number, text, length);
}
inline int32_t coreNumOption(const char* name, int32_t nameLength, int32_t a, int32_t b, int32_t c, double* value,
                             int32_t d) {
  return hostRoutine<0, 267>()(name, nameLength, a, b, c, value, d);
}
template <typename... A>
inline int32_t svcPutMsg(StatusCode message, A... args) { return hostRoutine<39, 70>()(message, args...); }
inline int32_t svcReportStatus(void* session, StatusCode status) {
  return hostRoutine<39, 130>()(session, status);
}
inline int32_t svcMsgCopy(char* buffer, int32_t room, int32_t set, int32_t number) {
  return hostRoutine<39, 74>()(buffer, room, set, number);
}
inline int32_t svcFindNamed(void* session, int32_t kind, const char* name, int32_t nameLength, void** item,
                            int32_t flags) {
  return hostRoutine<39, 167>()(session, kind, name, nameLength, item, flags);
}
inline int32_t ttParseFormat(const HostToken* spec, char* name, int16_t* width, int16_t* decimals) {
  return hostRoutine<40, 244>()(spec, name, width, decimals);
}
inline int32_t coreConnHook(void* hostArea) { return hostRoutine<0, 199>()(hostArea); }
inline StringService* coreStringService() { return hostRoutine<0, 413>()(); }
template <typename... A>
inline int32_t svcSnprintfCtx(void* context, char* out, int32_t room, const char* format, A... args) {
  return hostRoutine<39, 95>()(context, out, room, format, args...);
}
inline void* uiActive() { return hostRoutine<41, 10>()(); }
inline void* uiCurrent() { return hostRoutine<41, 47>()(); }
inline int32_t winPostStatus(void* window, StatusCode status) {
  return hostRoutine<478, 7>()(window, status);
}

template <typename... A>
inline int32_t svcLogLine(const char* format, A... args) { return hostRoutine<39, 89>()(format, args...); }
inline int32_t svcFilerefAssign(char* fileref, void* session, const char* kind, const char* path, int32_t pathLength,
                                void* hostbag) {
  return hostRoutine<39, 197>()(fileref, session, kind, path, pathLength, hostbag);
}
inline int32_t svcFilerefDeassign(const char* fileref, void* session) {
  return hostRoutine<39, 198>()(fileref, session);
}
inline int32_t svcFilerefExists(const char* fileref, void* session) {
  return hostRoutine<39, 200>()(fileref, session);
}
inline int32_t svcFileOpen(HostFile** file, const char* fileref, void* session, const FileOpenRequest* request) {
  return hostRoutine<39, 207>()(file, fileref, session, request);
}
inline int32_t svcFileClose(HostFile* file) { return hostRoutine<39, 210>()(file); }
inline void svcHostbagAdd(int32_t* result, void* session, const char* module, int32_t a, TokenTrack* track,
                          const int32_t* b, void** hostbag) {
  hostRoutine<39, 219>()(result, session, module, a, track, b, hostbag);
}
inline int32_t svcFileDelete(const char* fileref, void* session) {
  return hostRoutine<39, 221>()(fileref, session);
}
inline int32_t ttSetText(TokenTrack* track, const char* text, int32_t length) {
  return hostRoutine<40, 20>()(track, text, length);
}
inline int32_t ttEnd(TokenTrack* track) { return hostRoutine<40, 21>()(track); }
inline int32_t ttReset(TokenTrack* track) { return hostRoutine<40, 22>()(track); }
inline TokenTrack* ttCreate(void* session) { return hostRoutine<40, 26>()(session); }
inline int32_t ttDestroy(TokenTrack* track) { return hostRoutine<40, 27>()(track); }
inline int32_t ttSetOption(TokenTrack* track, int32_t option, int32_t value) {
  return hostRoutine<40, 38>()(track, option, value);
}
inline double coreNow() { return hostRoutine<0, 291>()(); }
inline int32_t coreStampText(double datetime, char* text) { return hostRoutine<0, 295>()(datetime, text); }

inline int32_t rtStamp(void* stamp) { return hostRoutine<1, 124>()(stamp); }
inline double rtElapsed(const void* before, const void* after) {
  return hostRoutine<1, 123>()(before, after);
}
inline int32_t svcCharOption(const char* name, int32_t nameLength, int32_t a, int32_t b, int32_t c, char* value,
                             int32_t* length, int32_t d, void* session) {
  return hostRoutine<39, 56>()(name, nameLength, a, b, c, value, length, d, session);
}
