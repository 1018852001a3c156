// Group 0 module services: modules are found by name in the module folder as
// lib<name>.so, with the trailing blanks of the 8-character name trimmed.
// A handle is the stand-in's own record of the loaded module.
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "frame/hostcalls.h"
#include <type_traits>

#include "host/runtime/state.h"

namespace standin {
namespace detail {
// Loads modules by name from one folder, hands their addresses out as handles, and points host
// group slots at the tables they export. A load opens the library and appends a record to the
// shared state; entry and unload find that record by its handle, while binding finds it by name
// and notes the group in it. Unloading reads those notes to decide where each group points next.
// The four services hold the state's lock while they use the records.
void releaseModules() {
  State& s = state();
  for (auto& module : s.modules)
    if (module->dl != nullptr) dlclose(module->dl);
  s.modules.clear();
}
}  // namespace detail

namespace {
using detail::Module;
using detail::state;

// Folder set by setModuleDir first, then the environment variable, then the compiled-in default. A
// variable that is set but empty counts as unset.
std::string moduleDir() {
  const detail::State& s = state();
  if (!s.moduleDir.empty()) return s.moduleDir;
  if (const char* env = std::getenv("TARNWICK_MODULE_DIR"); env != nullptr && *env != '\0') return env;
  return TARNWICK_MODULE_DIR;
}

// Compares addresses without ever dereferencing the handle, so a stale or foreign one gives null.
// The services call it with the lock held.
Module* findHandle(void* handle) {
  for (auto& module : state().modules)
    if (module.get() == handle) return module.get();
  return nullptr;
}

int32_t coreLoadModuleImpl(void** handle, const char* name8, int32_t, int32_t, int32_t, void* owner) {
  std::string name(name8, strnlen(name8, 8));
  // For a name of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // name is erased. "ABC     " becomes "ABC" and the path ends in /libABC.so.
  name.erase(name.find_last_not_of(' ') + 1);
  std::lock_guard guard(state().lock);
  // A wrong owner is only recorded; the load still goes on.
  if (owner != moduleLoadOwner()) recordProblem("coreLoadModule " + name + ": not the module-load owner");
  if (auto failure = enter("coreLoadModule " + name)) return *failure;
  const std::string path = moduleDir() + "/lib" + name + ".so";
  void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (dl == nullptr) return kFailed;
  auto module = std::make_unique<Module>();
  module->name = name;
  module->dl = dl;
  *handle = module.get();
  // The vector holds owning pointers, so the address given out as the handle stays valid when the
  // vector grows. Loading a name twice makes two records, each with its own dlopen reference to
  // give back.
  state().modules.push_back(std::move(module));
  return 0;
}

int32_t coreModuleEntryImpl(void* handle, void** routine) {
  std::lock_guard guard(state().lock);
  Module* module = findHandle(handle);
  if (module == nullptr) {
    recordProblem("coreModuleEntry: unknown module handle");
    return kFailed;
  }
  if (auto failure = enter("coreModuleEntry " + module->name)) return *failure;
  auto entry = reinterpret_cast<void* (*)()>(dlsym(module->dl, "zav_module_entry"));
  if (entry == nullptr) return kFailed;
  *routine = entry();
  return 0;
}

int32_t coreBindGroupImpl(uint32_t versionAndGroup, const char* moduleName, int32_t) {
  // Low half is the group, high half the version: 0x00020027 means group 39, version 2. The mask
  // keeps the group from being negative, so only the upper bound needs a check.
  const int group = static_cast<int>(versionAndGroup & 0xFFFF);
  const int version = static_cast<int>(versionAndGroup >> 16);
  const std::string name = moduleName != nullptr ? moduleName : "";
  std::lock_guard guard(state().lock);
  if (auto failure = enter("coreBindGroup " + std::to_string(group) + " " + std::to_string(version) + " " + name))
    return *failure;
  if (group >= kHostGroupCount) return kFailed;
  auto& modules = state().modules;
  // Searches from the newest load backwards, so the latest of several records with the same name
  // is the one bound.
  auto it = std::find_if(modules.rbegin(), modules.rend(), [&](auto& m) { return m->name == name; });
  if (it == modules.rend()) return kFailed;
  auto groupTable = reinterpret_cast<void** (*)(int32_t, int32_t)>(dlsym((*it)->dl, "zav_group_table"));
  void** slots = groupTable != nullptr ? groupTable(group, version) : nullptr;
  if (slots == nullptr) return kFailed;
  state().groupPointers[group] = slots;
  (*it)->boundGroups.emplace_back(group, slots);
  return 0;
}

int32_t coreUnloadModuleImpl(void* handle, int32_t) {
  std::lock_guard guard(state().lock);
  Module* module = findHandle(handle);
  if (module == nullptr) {
    recordProblem("coreUnloadModule: unknown module handle");
    return kFailed;
  }
  logCall("coreUnloadModule " + module->name);
  // Copied because the erase below destroys the record, and its list of groups is still needed
  // afterwards.
  const auto bound = module->boundGroups;
  dlclose(module->dl);
  auto& modules = state().modules;
  modules.erase(std::find_if(modules.begin(), modules.end(), [&](auto& m) { return m.get() == module; }));
  // A group stays bound while a load that bound it remains (another engine's
  // load of the same module); the last one gone puts the stubs back, so no
  // slot points into an unloaded module.
  for (const auto& [group, slots] : bound) {
    void** still = nullptr;
    for (auto& other : modules)
      for (const auto& [g, s] : other->boundGroups)
        if (g == group) still = s;
    if (still != nullptr) state().groupPointers[group] = still;
    else detail::restoreGroup(group);
  }
  return 0;
}

// setSlot takes a plain void*, which loses the signature; these checks make a mismatch fail at
// compile time instead of at the call.
static_assert(std::is_same_v<decltype(coreLoadModuleImpl), CoreLoadModuleFn>);
static_assert(std::is_same_v<decltype(coreModuleEntryImpl), CoreModuleEntryFn>);
static_assert(std::is_same_v<decltype(coreBindGroupImpl), CoreBindGroupFn>);
static_assert(std::is_same_v<decltype(coreUnloadModuleImpl), CoreUnloadModuleFn>);

ServiceGroup moduleServices([] {
  setSlot(0, 78, reinterpret_cast<void*>(&coreUnloadModuleImpl));
  setSlot(0, 81, reinterpret_cast<void*>(&coreModuleEntryImpl));
  setSlot(0, 84, reinterpret_cast<void*>(&coreBindGroupImpl));
  setSlot(0, 85, reinterpret_cast<void*>(&coreLoadModuleImpl));
});
}  // namespace

// Affects later loads only. An empty string brings back the environment variable or the default.
void setModuleDir(const std::string& dir) { state().moduleDir = dir; }

// Names in load order, as copies; a module loaded twice is listed twice.
std::vector<std::string> loadedModules() {
  std::lock_guard guard(state().lock);
  std::vector<std::string> names;
  for (auto& module : state().modules) names.push_back(module->name);
  return names;
}

}  // namespace standin
