// The host's kernel service object (HostRoutineTable byte 656): events,
// threads, tasks, encodings, transcoders and the clock. Only the slots the
// engine calls are named; the object is the host's.
#pragma once
#include "frame/hostrecords.h"

struct KernelService;
// (16, two doubles out, 0x10800000, the object): the host date-time is the first less the second.
using KsvcClockFn = int32_t(int32_t what, double* out, uint32_t flags, KernelService* self);

struct KernelService {
  uint8_t reserved0[264];   // 0
  KsvcClockFn* ksvcClock;   // 264
};
static_assert(offsetof(KernelService, ksvcClock) == 264);
