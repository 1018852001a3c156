// The module's exports: qel_main, the entry the host calls once at load, and
// zqvercn1, the version export.
#include <cstring>

#include "frame/module.h"

HostRoutineTable* g_hostTable = nullptr;
void* g_kernelService = nullptr;

namespace {
// Build data of our own choosing; only its size is fixed.
struct VersionBlock {
  char text[208];
};
static_assert(sizeof(VersionBlock) == 208);
constexpr VersionBlock kVersionBlock = {"tarnwick 1.0 engine for Impala"};
}  // namespace

extern "C" __attribute__((visibility("default"))) int32_t zqvercn1(void* out) {
  std::memcpy(out, &kVersionBlock, sizeof kVersionBlock);
  return 0;
}

extern "C" __attribute__((visibility("default"))) void* qel_main(HostRoutineTable* table, uint64_t) {
  g_hostTable = table;
  g_kernelService = table ? table->kernelService : nullptr;
  return nullptr;
}
