// The ZAVIMPLA module: the slot table of routine group 547, each slot handing
// its call to the backend chosen at the time of the call, and the control
// exports that choose it.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <type_traits>

#include "host/cli/backend.h"
#include "host/cli/clicontrol.h"
#include "host/runtime/standin.h"

#define ZAVIMPLA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum class Backend { odbc, script };

Backend initialBackend() {
  const char* name = std::getenv("ZAVIMPLA_BACKEND");
  return name && std::strcmp(name, "script") == 0 ? Backend::script : Backend::odbc;
}

std::atomic<Backend>& current() {
  static std::atomic<Backend> backend{initialBackend()};
  return backend;
}

// Frees, disconnects and error reads answer whatever went before, and the
// listener entry has no ErrorRecord: an injected fault skips them.
constexpr bool sweptSlot(std::string_view name) {
  return name != "FreeEnv" && name != "FreeStmt" && name != "Disconnect" && name != "Error" &&
         name != "ListenerEntry";
}

// What an injected fault is named by: the slot, and for a direct execution
// its statement's first word too, so that the sweep tells a failure its
// request may absorb (the DROP after a load) from one it must report (the
// INSERT ... SELECT of the same load).
template <const char* Name, typename... A>
std::string faultName(A... args) {
  std::string name = Name;
  if constexpr (std::string_view(Name) == "ExecDirect") {
    const char* text = std::get<2>(std::forward_as_tuple(args...));
    const int32_t length = std::get<3>(std::forward_as_tuple(args...));
    if (text == nullptr) return name;
    std::string_view sql(text, length >= 0 ? static_cast<size_t>(length) : std::strlen(text));
    const size_t from = sql.find_first_not_of(" \t\r\n");
    if (from == std::string_view::npos) return name;
    sql = sql.substr(from, sql.find_first_of(" \t\r\n(", from) - from);
    name += ' ';
    name += sql.substr(0, 16);
  }
  return name;
}

// One entry routine per slot: the same signature as both backends' routines.
template <auto Odbc, auto Script, const char* Name>
struct Pick;
template <typename R, typename... A, R (*Odbc)(A...), R (*Script)(A...), const char* Name>
struct Pick<Odbc, Script, Name> {
  static R call(A... args) {
    if constexpr (sweptSlot(Name)) {
      if (standin::faultInjectionOn() && standin::faultDue(standin::FaultKind::cli, faultName<Name>(args...))) {
        ErrorRecord* err = std::get<sizeof...(A) - 1>(std::forward_as_tuple(args...));
        zavimpla::setError(err, 0, "HY000", std::string("[stand-in] injected failure of cli") + Name);
        return zavimpla::kFailure;
      }
    }
    return current().load(std::memory_order_relaxed) == Backend::script ? Script(args...) : Odbc(args...);
  }
};

#define ZAVIMPLA_NAME(n, name) constexpr char k##name##Name[] = #name;
ZAVIMPLA_SLOTS(ZAVIMPLA_NAME)
#undef ZAVIMPLA_NAME

void** slotTable() {
  static void* slots[kCliSlotCount] = {};
  static bool filled = [] {
// Each slot holds a routine of the type the engine's table gives that slot.
#define ZAVIMPLA_FILL(n, name)                                                                     \
  static_assert(std::is_same_v<Cli##name##Fn, HostSlotTypeOf<kCliGroup, n, CliSlots>::type>, #name); \
  slots[n] = reinterpret_cast<void*>(&Pick<&odbcbackend::name, &scriptbackend::name, k##name##Name>::call);
    ZAVIMPLA_SLOTS(ZAVIMPLA_FILL)
#undef ZAVIMPLA_FILL
    return true;
  }();
  (void)filled;
  return slots;
}

}  // namespace

namespace zavimpla {
void setError(ErrorRecord* err, int32_t nativeError, std::string_view sqlState, std::string_view message) {
  if (!err) return;
  err->nativeError = nativeError;
  std::memset(err->sqlState, 0, sizeof err->sqlState);
  std::memcpy(err->sqlState, sqlState.data(), sqlState.size() < 5 ? sqlState.size() : 5);
  if (!err->message) return;
  size_t n = message.size() < size_t(kDiagMessageCapacity - 1) ? message.size() : size_t(kDiagMessageCapacity - 1);
  std::memcpy(err->message, message.data(), n);
  err->message[n] = '\0';
  if (err->messageLength) *err->messageLength = int32_t(n);
}
}  // namespace zavimpla

ZAVIMPLA_EXPORT void** zav_group_table(int32_t group, int32_t version) {
  return group == kCliGroup && version == kCliGroupVersion ? slotTable() : nullptr;
}

// The interface needs no entry routine of its own.
ZAVIMPLA_EXPORT void* zav_module_entry() { return nullptr; }

ZAVIMPLA_EXPORT int32_t zavimpla_select_backend(const char* name) {
  if (!name) return -1;
  if (std::strcmp(name, "odbc") == 0) {
    current() = Backend::odbc;
  } else if (std::strcmp(name, "script") == 0) {
    current() = Backend::script;
  } else {
    return -1;
  }
  return 0;
}

ZAVIMPLA_EXPORT const char* zavimpla_backend() { return current() == Backend::script ? "script" : "odbc"; }
