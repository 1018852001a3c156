// The host's current date-time, from the clock of the kernel service object
// cached at module entry. The host answers with two doubles; their
// difference is the local date-time its date routines expect.
#include "frame/kernelservice.h"
#include "frame/module.h"
#include "util/helpers.h"

namespace {
constexpr int32_t kClockNow = 16;
constexpr uint32_t kClockFlags = 0x10800000;
}  // namespace

double hostnow() {
  auto* service = static_cast<KernelService*>(g_kernelService);
  if (service == nullptr || service->ksvcClock == nullptr) return 0.0;
  double reading[2] = {0.0, 0.0};
  service->ksvcClock(kClockNow, reading, kClockFlags, service);
  return reading[0] - reading[1];
}
