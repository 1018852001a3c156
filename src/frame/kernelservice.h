// The host's kernel service object (HostRoutineTable byte 656): events,
// threads, tasks, encodings, transcoders and the clock, and the objects it
// hands out. Only the slots the engine calls are named; the objects are the
// host's, their other bytes its own.
#pragma once
#include "frame/hostrecords.h"

struct KernelService;
struct KernelEvent;
struct KernelThread;
struct Transcoder;
struct EncodingService;

// A wait node of the host's wait service (coreWaitNodeInit, wtgwait); the
// engine only provides its room.
struct WaitNode {
  uint8_t reserved0[32];
};
static_assert(sizeof(WaitNode) == 32);

// What ksvcCreateEvent takes: a bound event names the attribute block that
// coreWaitNodeInit prepared; a plain event leaves it null.
struct EventDescriptor {
  uint8_t reserved0[8];   // 0
  void* waitAttributes;   // 8
  uint8_t reserved16[16]; // 16
};
static_assert(sizeof(EventDescriptor) == 32);
static_assert(offsetof(EventDescriptor, waitAttributes) == 8);

constexpr int32_t kWaitAttributesSize = 24;

// The routine a kernel thread runs, with the descriptor's argument.
using ThreadRoutine = int32_t(void* argument);

struct ThreadDescriptor {
  ThreadRoutine* routine;   // 0
  uint8_t reserved8[16];    // 8
  void* argument;           // 24
  KernelEvent* startEvent;  // 32
  KernelEvent* stopEvent;   // 40
  uint8_t reserved48[32];   // 48
};
static_assert(sizeof(ThreadDescriptor) == 80);
static_assert(offsetof(ThreadDescriptor, argument) == 24);
static_assert(offsetof(ThreadDescriptor, startEvent) == 32);
static_assert(offsetof(ThreadDescriptor, stopEvent) == 40);

using EvDestroyFn = void(KernelEvent* event);
// (event, time-out in milliseconds, -1 without limit) -> 0 once posted; the host's listener side uses it
using EvWaitFn = int32_t(KernelEvent* event, int32_t timeout);
using EvPostFn = int32_t(KernelEvent* event, int32_t flags);
struct KernelEvent {
  uint8_t reserved0[16];    // 0
  EvDestroyFn* evDestroy;   // 16
  EvWaitFn* evWait;         // 24
  uint8_t reserved32[8];    // 32
  EvPostFn* zqtEventPost;   // 40
};
static_assert(offsetof(KernelEvent, evDestroy) == 16);
static_assert(offsetof(KernelEvent, evWait) == 24);
static_assert(offsetof(KernelEvent, zqtEventPost) == 40);

using ThrDestroyFn = void(KernelThread* thread);   // waits for the thread's end
struct KernelThread {
  uint8_t reserved0[16];    // 0
  ThrDestroyFn* thrDestroy; // 16
};
static_assert(offsetof(KernelThread, thrDestroy) == 16);

// (transcoder, text, length, output, room, output length out, 0) -> 0 or
// kTranscodeTruncated / kTranscodeFailed
using XcConvertFn = int32_t(Transcoder* self, const char* text, int64_t length, char* out, int64_t room,
                            int64_t* outLength, int32_t flags);
using XcDestroyFn = void(Transcoder* self);
struct Transcoder {
  uint8_t reserved0[16];    // 0
  XcDestroyFn* xcDestroy;   // 16
  uint8_t reserved24[8];    // 24
  XcConvertFn* xcConvert;   // 32
};
static_assert(offsetof(Transcoder, xcDestroy) == 16);
static_assert(offsetof(Transcoder, xcConvert) == 32);
constexpr int32_t kTranscodeTruncated = static_cast<int32_t>(0x803FE807);
constexpr int32_t kTranscodeFailed = static_cast<int32_t>(0x803FE808);

// What encInfo tells of an encoding.
struct EncodingInfo {
  uint8_t reserved0[4];     // 0
  uint32_t encodingClass;   // 4: 1 for the Unicode encodings
  uint8_t reserved8[12];    // 8
  int8_t maxBytesPerChar;   // 20
  uint8_t reserved21[3];    // 21
};
static_assert(offsetof(EncodingInfo, encodingClass) == 4);
static_assert(offsetof(EncodingInfo, maxBytesPerChar) == 20);

// (service, from, to, 0) -> non-zero when a transcoder between them can be made
using EncCompatibleFn = uint8_t(EncodingService* self, int32_t from, int32_t to, int32_t flags);
using EncInfoFn = int32_t(EncodingService* self, int32_t encoding, const EncodingInfo** info);
// (service, from, to, 0, 0) -> transcoder, or null
using EncTranscoderFn = Transcoder*(EncodingService* self, int32_t from, int32_t to, int32_t a, int32_t b);
struct EncodingService {
  uint8_t reserved0[88];            // 0
  EncCompatibleFn* encCompatible;   // 88
  uint8_t reserved96[8];            // 96
  EncInfoFn* encInfo;               // 104
  EncTranscoderFn* encTranscoder;   // 112
};
static_assert(offsetof(EncodingService, encCompatible) == 88);
static_assert(offsetof(EncodingService, encInfo) == 104);
static_assert(offsetof(EncodingService, encTranscoder) == 112);

// (service, descriptor, 0, 0) -> event, or null
using KsvcCreateEventFn = KernelEvent*(KernelService* self, const EventDescriptor* descriptor, int32_t a, int32_t b);
// (service, descriptor, 0, 0) -> thread, already running, or null
using KsvcCreateThreadFn = KernelThread*(KernelService* self, const ThreadDescriptor* descriptor, int32_t a,
                                         int32_t b);
// (16, two doubles out, 0x10800000, the object): the host date-time is the first less the second.
using KsvcClockFn = int32_t(int32_t what, double* out, uint32_t flags, KernelService* self);

struct KernelService {
  uint8_t reserved0[16];                 // 0
  KsvcCreateEventFn* ksvcCreateEvent;    // 16
  uint8_t reserved24[56];                // 24
  KsvcCreateThreadFn* ksvcCreateThread;  // 80
  uint8_t reserved88[128];               // 88
  EncodingService* encodings;            // 216
  uint8_t reserved224[40];               // 224
  KsvcClockFn* ksvcClock;                // 264
};
static_assert(offsetof(KernelService, ksvcCreateEvent) == 16);
static_assert(offsetof(KernelService, ksvcCreateThread) == 80);
static_assert(offsetof(KernelService, encodings) == 216);
static_assert(offsetof(KernelService, ksvcClock) == 264);
