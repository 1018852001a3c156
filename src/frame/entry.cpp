// The module's exports: qel_main, the entry the host calls once at load, and
// zqvercn1, the version export, with the static records the host reads.
#include <cstring>

#include "frame/module.h"
#include "frame/routines.h"

HostRoutineTable* g_hostTable = nullptr;
void* g_kernelService = nullptr;

namespace {
constexpr ModuleDescriptor kModule = {0, 0xFFFF, 1024, 1024, "tarnwick", ipcreate, {2, 9683, 573668865, 15}};

// __DATE__ is "Mmm dd yyyy", the 11 characters the host shows.
constexpr ImageInformationBlock kImage = {
    "ZAV_Image_Information=",
    0xB0BDEBED,
    8,
    "1.0",
    "tarnwick 1.0",
    __DATE__,
    kImage.modules,
    "tarnwick database access engine for Impala.",
    "001",
    {&kModule, nullptr},
};

// Build data; only its size is fixed.
constexpr VersionBlock kVersionBlock = {"tarnwick 1.0 engine for Impala"};
}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t zqvercn1(void* out) {
  std::memcpy(out, &kVersionBlock, sizeof kVersionBlock);
  return 0;
}

extern "C" __attribute__((visibility("default"))) const ImageInformationBlock* qel_main(HostRoutineTable* table,
                                                                                       uint64_t) {
  g_hostTable = table;
  g_kernelService = table != nullptr ? table->kernelService : nullptr;
  return &kImage;
}
