// Shared inner state of the stand-in host's service files.
#pragma once
#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "host/runtime/standin.h"

namespace standin::detail {

// Holds all the mutable state of the host in one object that state() hands to the service files.
// Pools and modules are kept through unique_ptr, so their addresses hold while the vectors grow.
// The table's pointers lead to arrays inside State, and the logs and injected failures lie beside
// them.
struct Pool {
  MemoryPool base;                  // first: the engine sees only this
  int id = 0;
  bool destroyed = false;
  std::map<void*, int64_t> live;
  std::set<void*> freed;
};

struct Module {
  std::string name;
  void* dl = nullptr;
  std::vector<std::pair<int, void**>> boundGroups;   // group, the slots this load bound it to
};

struct State {
  // Recursive, so that a thread already holding it, as reset() does while it runs the install
  // routines, can call functions that lock it again.
  std::recursive_mutex lock;
  HostRoutineTable table{};
  // setSlot() writes here, while slot() reads through groupPointers; each pointer must therefore
  // be renewed whenever these rows move.
  std::vector<std::array<void*, kSlotsPerGroup>> slots;
  std::array<void**, kHostGroupCount> groupPointers{};
  std::array<uint8_t, kHostGroupCount> groupUsed{};
  std::array<uint8_t, 256> upperCase{};
  // alignas(8) keeps pointers stored at multiples of 8, such as offset 272, aligned.
  alignas(8) std::array<uint8_t, 512> kernelRecord{};
  alignas(8) std::array<uint8_t, 64> sessionHandle{};
  alignas(8) std::array<uint8_t, 64> sessionHolder{};
  alignas(8) std::array<uint8_t, 256> sessionRecord{};
  alignas(8) std::array<uint8_t, 64> poolOwnerHolder{};
  alignas(8) std::array<uint8_t, 64> poolOwner{};
  alignas(8) std::array<uint8_t, 64> moduleLoadOwner{};
  alignas(8) std::array<uint8_t, 64> extraEncoding{};
  alignas(8) std::array<uint8_t, 128> encoding{};
  TraceFlagRecord traceFlags{};
  alignas(8) std::array<uint8_t, 4096> kernelService{};
  std::optional<double> clock;
  SupportPreset supportPreset;
  std::map<std::string, int32_t> transcodeFailures;

  std::vector<std::string> calls;
  std::map<std::string, int32_t> failures;
  std::vector<std::string> traces;
  bool traceEcho = false;
  std::vector<MsgArg> msgArgs;
  std::vector<std::string> secrets;   // every password of the session, watched for
  std::vector<std::string> unexpected;
  std::vector<std::string> problems;

  std::vector<std::unique_ptr<Pool>> pools;
  std::vector<Allocation> allocations;
  int allocationCount = 0;
  int failAllocationAt = 0;

  std::string moduleDir;
  std::vector<std::unique_ptr<Module>> modules;
};

State& state();
// Where modules are loaded from: the folder set by setModuleDir, else
// $TARNWICK_MODULE_DIR, else the build's module folder.
std::string moduleFolder();
void restoreGroup(int group);           // back to the unexpected-call stubs
bool containsSecret(const std::string& text);
void releasePools();
void releaseModules();

}  // namespace standin::detail
