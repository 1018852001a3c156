// The kernel service object (HostRoutineTable byte 656). Its clock answers
// two doubles whose difference is the host date-time: seconds since
// 1960-01-01, as the host counts.
#include <ctime>

#include <type_traits>

#include "host/runtime/state.h"

namespace standin {
namespace {
constexpr double kSeconds1960To1970 = 315619200.0;

int32_t ksvcClockImpl(int32_t, double* out, uint32_t, KernelService*) {
  const auto& fixed = detail::state().clock;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  out[0] = fixed ? *fixed : kSeconds1960To1970 + static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
  out[1] = 0.0;
  return 0;
}
static_assert(std::is_same_v<decltype(ksvcClockImpl), KsvcClockFn>);

ServiceGroup kernelServices([] { kernelService()->ksvcClock = &ksvcClockImpl; });
}  // namespace
}  // namespace standin
