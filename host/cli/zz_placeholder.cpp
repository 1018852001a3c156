// Stand-in for the call-level-interface module until its real slots land:
// binds group 547 version 11 to an empty slot array.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) void** zav_group_table(int32_t group, int32_t version) {
  static void* slots[128] = {};
  return group == 547 && version == 11 ? slots : nullptr;
}
