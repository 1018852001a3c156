// The stand-in's HostRoutineTable: groups of slots that record unexpected
// calls until a service is installed, the records the table leads to, and
// the logs tests read.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

#include "frame/cli.h"
#include "frame/hostcalls.h"
#include "host/runtime/state.h"
#include "host/runtime/stubs.h"

namespace standin {
namespace detail {

// Builds the host table, fills it with stubs that report their own slot, and keeps the logs that
// tests read. ServiceGroup constructors only register install routines; reset() clears everything,
// copies the stubs in, links the records and then runs those routines over the stubs. One static
// State is shared by all of it. reset() has to run before slots are set or the table is used.
State& state() {
  static State s;
  return s;
}

namespace {
// The groups the engine calls get stubs that name their group; any other
// group's stubs name the slot only. A slot the engine's tables declare gets a
// stub of its declared type; one they do not declare has no type to keep and
// gets the untyped stub.
constexpr int kKnownGroups[] = {0, 1, 4, 39, 40, 41, 164, 206, 478, 547};

void recordUnexpectedSlot(int group, int slot) {
  recordUnexpected(group < 0 ? "unexpected host call ?:" + std::to_string(slot)
                             : "unexpected host call " + std::to_string(group) + ":" + std::to_string(slot));
}

// One function is made for each pair, so the address in a slot is enough to tell which slot was
// called, whatever arguments the caller passed.
template <int G, int S>
int32_t unexpectedCall() {
  recordUnexpectedSlot(G, S);
  return kUnexpected;
}

template <int G, int... S>
void fillStubs(std::array<void*, kSlotsPerGroup>& slots, std::integer_sequence<int, S...>) {
  ((slots[S] = reinterpret_cast<void*>(&unexpectedCall<G, S>)), ...);
}

template <int G>
void fillStubs(std::array<void*, kSlotsPerGroup>& slots) {
  fillStubs<G>(slots, std::make_integer_sequence<int, kSlotsPerGroup>());
}

template <typename... Entries>
void typeStubs(std::vector<std::array<void*, kSlotsPerGroup>>& all, HostSlotTable<Entries...>) {
  ((all[Entries::group][Entries::slot] = reinterpret_cast<void*>(
        &TypedStub<&unexpectedCall<Entries::group, Entries::slot>, typename Entries::type>::call)),
   ...);
}

void fillGroup(int group, std::array<void*, kSlotsPerGroup>& slots) {
  switch (group) {
    case 0: fillStubs<0>(slots); break;
    case 1: fillStubs<1>(slots); break;
    case 4: fillStubs<4>(slots); break;
    case 39: fillStubs<39>(slots); break;
    case 40: fillStubs<40>(slots); break;
    case 41: fillStubs<41>(slots); break;
    case 164: fillStubs<164>(slots); break;
    case 206: fillStubs<206>(slots); break;
    case 478: fillStubs<478>(slots); break;
    case 547: fillStubs<547>(slots); break;
    default: {
      // Built once with group -1 and copied for each group outside the known ten. That limits the
      // stub functions to 11 times 512, or 5632, instead of 512 for every host group.
      static std::array<void*, kSlotsPerGroup> other = [] {
        std::array<void*, kSlotsPerGroup> a{};
        fillStubs<-1>(a);
        return a;
      }();
      slots = other;
    }
  }
}

// A function-local static exists as soon as it is first used. ServiceGroup objects in different
// files are constructed in no fixed order, so a plain global list might not be ready for them.
std::vector<void (*)()>& installers() {
  static std::vector<void (*)()> list;
  return list;
}

void putPointer(uint8_t* record, int offset, const void* value) { std::memcpy(record + offset, &value, sizeof value); }
void putWord(uint8_t* record, int offset, uint32_t value) { std::memcpy(record + offset, &value, sizeof value); }
}  // namespace

// Only points the group at its row in slots; it puts no stubs back by itself. In reset() the rows
// have just been overwritten with stubs.
void restoreGroup(int group) {
  State& s = state();
  s.groupPointers[group] = s.slots[group].data();
}

bool containsSecret(const std::string& text) {
  const State& s = state();
  for (const std::string& secret : s.secrets)
    if (text.find(secret) != std::string::npos) return true;
  return false;
}

}  // namespace detail

using detail::state;

namespace {
// Set while any failure is injected, so routines on the row path need not
// build their entry text, nor take the lock, when none is.
std::atomic<bool> g_injecting{false};
}  // namespace

ServiceGroup::ServiceGroup(void (*install)()) { detail::installers().push_back(install); }

HostRoutineTable* reset() {
  detail::State& s = state();
  std::lock_guard guard(s.lock);
  detail::releaseModules();
  detail::releasePools();
  static const std::vector<std::array<void*, kSlotsPerGroup>> stubs = [] {
    std::vector<std::array<void*, kSlotsPerGroup>> all(kHostGroupCount);
    for (int g = 0; g < kHostGroupCount; ++g) detail::fillGroup(g, all[g]);
    detail::typeStubs(all, HostSlots{});
    detail::typeStubs(all, CliSlots{});
    return all;
  }();
  s.slots = stubs;
  for (int g = 0; g < kHostGroupCount; ++g) detail::restoreGroup(g);
  s.groupUsed.fill(0);
  for (int c = 0; c < 256; ++c) s.upperCase[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
  for (auto* record : {&s.kernelRecord}) record->fill(0);
  s.sessionHandle.fill(0);
  s.sessionHolder.fill(0);
  s.sessionRecord.fill(0);
  s.poolOwnerHolder.fill(0);
  s.poolOwner.fill(0);
  s.moduleLoadOwner.fill(0);
  s.extraEncoding.fill(0);
  s.encoding.fill(0);
  s.traceFlags = TraceFlagRecord{};
  s.kernelService.fill(0);
  s.clock.reset();
  s.supportPreset = SupportPreset{};
  s.transcodeFailures.clear();
  s.calls.clear();
  s.failures.clear();
  g_injecting = false;
  s.traces.clear();
  s.msgArgs.clear();
  s.secrets.clear();
  s.unexpected.clear();
  s.problems.clear();
  s.allocations.clear();
  s.allocationCount = 0;
  s.failAllocationAt = 0;

  detail::putPointer(s.kernelRecord.data(), 272, s.sessionHandle.data());
  detail::putPointer(s.poolOwnerHolder.data(), 24, s.poolOwner.data());
  detail::putPointer(s.poolOwner.data(), 32, s.moduleLoadOwner.data());

  HostRoutineTable& t = s.table;
  t = HostRoutineTable{};
  t.groups = s.groupPointers.data();
  t.groupUsed = s.groupUsed.data();
  t.kernelRecord = s.kernelRecord.data();
  t.upperCase = s.upperCase.data();
  t.sessionHolder = s.sessionHolder.data();
  t.poolOwnerHolder = s.poolOwnerHolder.data();
  t.extraEncodingRec = s.extraEncoding.data();
  t.encodingRecord = s.encoding.data();
  t.traceFlags = reinterpret_cast<uint8_t*>(&s.traceFlags);
  t.kernelService = s.kernelService.data();
  t.nullSessionMark = nullptr;
  setSession(true, 1, false);
  for (auto install : detail::installers()) install();
  return &t;
}

HostRoutineTable* table() { return &state().table; }

// at() throws std::out_of_range for a bad group or slot, and also for any call before the first
// reset(), when slots is still empty.
void setSlot(int group, int slot, void* routine) { state().slots.at(group).at(slot) = routine; }
// The group is range-checked but the slot is not, so it must lie in 0 to 511.
void* slot(int group, int slot) { return state().groupPointers.at(group)[slot]; }
bool groupUsed(int group) { return state().groupUsed.at(group) != 0; }

void setSession(bool present, int32_t encoding, bool multibyte) {
  detail::State& s = state();
  detail::putPointer(s.sessionHolder.data(), 24, present ? s.sessionRecord.data() : nullptr);
  s.sessionRecord[72] = multibyte ? 1 : 0;
  detail::putWord(s.sessionRecord.data(), 76, static_cast<uint32_t>(encoding));
  for (int offset : {20, 44, 52}) detail::putWord(s.encoding.data(), offset, static_cast<uint32_t>(encoding));
}
uint8_t* sessionRecord() { return state().sessionRecord.data(); }
int32_t sessionEncoding() {
  int32_t id;
  std::memcpy(&id, state().sessionRecord.data() + 76, sizeof id);
  return id;
}
uint8_t* encodingRecord() { return state().encoding.data(); }
uint8_t* extraEncodingRecord() { return state().extraEncoding.data(); }
TraceFlagRecord* traceFlags() { return &state().traceFlags; }
void setEngineTrace(bool on) { state().traceFlags.engine = on ? 1 : 0; }
KernelService* kernelService() { return reinterpret_cast<KernelService*>(state().kernelService.data()); }
void* poolOwner() { return state().poolOwner.data(); }
void* moduleLoadOwner() { return state().moduleLoadOwner.data(); }
void setClock(double hostSeconds) { state().clock = hostSeconds; }
void setSupportPreset(const SupportPreset& preset) { state().supportPreset = preset; }
SupportPreset supportPreset() { return state().supportPreset; }
void failTranscode(const std::string& source, int32_t code) {
  std::lock_guard guard(state().lock);
  state().transcodeFailures[source] = code;
}

std::vector<std::string> calls() {
  std::lock_guard guard(state().lock);
  return state().calls;
}
void logCall(const std::string& entry) {
  std::lock_guard guard(state().lock);
  state().calls.push_back(entry);
}
namespace {
// Releases and the reports of a failure are not swept: a host answers them
// whatever went before, as the call-level interface answers frees.
bool sweptService(const std::string& entry) {
  static constexpr std::string_view kNotSwept[] = {"svcFileClose",   "svcFilerefDeassign", "fwChildRelease",
                                                   "fwChildClose",   "fwChildDestroy",     "fwTerminate",
                                                   "fwRecordError",  "fwAdjustFailure",    "fwReportClose"};
  const std::string_view routine = std::string_view(entry).substr(0, entry.find(' '));
  for (std::string_view name : kNotSwept)
    if (routine == name) return false;
  return true;
}
}  // namespace

std::optional<int32_t> enter(const std::string& entry) {
  detail::State& s = state();
  std::lock_guard guard(s.lock);
  s.calls.push_back(entry);
  if (faultInjectionOn() && sweptService(entry) && faultDue(FaultKind::service, entry)) return kFailed;
  auto it = s.failures.find(entry);
  if (it == s.failures.end()) return std::nullopt;
  return it->second;
}
bool injecting() { return g_injecting.load(std::memory_order_relaxed); }
void failCall(const std::string& entry, int32_t code) {
  std::lock_guard guard(state().lock);
  state().failures[entry] = code;
  g_injecting = true;
}
std::optional<int32_t> injected(const std::string& entry) {
  if (!injecting()) return std::nullopt;
  detail::State& s = state();
  std::lock_guard guard(s.lock);
  if (faultInjectionOn() && faultDue(FaultKind::service, entry)) return kFailed;
  auto it = s.failures.find(entry);
  if (it == s.failures.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> traces() {
  std::lock_guard guard(state().lock);
  return state().traces;
}
void setTraceEcho(bool on) { state().traceEcho = on; }

std::string MsgArg::text() const { return bytes.substr(0, bytes.find('\0')); }
std::vector<MsgArg> lastMsgArgs() {
  std::lock_guard guard(state().lock);
  return state().msgArgs;
}
void clearMsgArgs() {
  std::lock_guard guard(state().lock);
  state().msgArgs.clear();
}
void setHostMsgArgs(const std::vector<std::string>& texts) {
  detail::State& s = state();
  std::lock_guard guard(s.lock);
  s.msgArgs.clear();
  for (const std::string& t : texts) s.msgArgs.push_back(MsgArg{t, static_cast<int32_t>(t.size())});
}
void setSecret(const std::string& secret) {
  std::vector<std::string>& secrets = state().secrets;
  if (!secret.empty() && std::find(secrets.begin(), secrets.end(), secret) == secrets.end()) secrets.push_back(secret);
}

std::vector<std::string> unexpected() {
  std::lock_guard guard(state().lock);
  return state().unexpected;
}
void recordUnexpected(const std::string& what) {
  std::lock_guard guard(state().lock);
  state().unexpected.push_back(what);
}
std::vector<std::string> problems() {
  std::lock_guard guard(state().lock);
  return state().problems;
}
void recordProblem(const std::string& what) {
  std::lock_guard guard(state().lock);
  state().problems.push_back(what);
}

}  // namespace standin
