// Module-wide state, written once by qel_main and only read afterwards.
#pragma once
#include <type_traits>

#include "frame/hostrecords.h"

extern HostRoutineTable* g_hostTable;  // the host's routine table
extern void* g_kernelService;          // cached from byte 656 of the table

// Binds a host call: mark group G used, then hand back slot S typed as Fn.
template <typename Fn>
inline Fn* hostSlot(int group, int slot) {
  g_hostTable->groupUsed[group] = 1;
  return reinterpret_cast<Fn*>(g_hostTable->groups[group][slot]);
}

// A table of slots, each with its type, declared once: the wrappers take a
// slot's type from its table, and the stand-in host fills every slot it does
// not serve with a stub of exactly that type.
template <int G, int S, typename Fn>
struct HostSlotEntry {
  static constexpr int group = G;
  static constexpr int slot = S;
  using type = Fn;
};
template <typename... Entries>
struct HostSlotTable {};

// The type of slot S of group G in a table; no such row does not compile.
template <int G, int S, typename Table>
struct HostSlotTypeOf;
template <int G, int S, typename E, typename... Rest>
struct HostSlotTypeOf<G, S, HostSlotTable<E, Rest...>>
    : std::conditional_t<E::group == G && E::slot == S, std::type_identity<typename E::type>,
                         HostSlotTypeOf<G, S, HostSlotTable<Rest...>>> {};

// The host's engine trace switch (trace-flag record byte 55).
inline bool engineTraceOn() {
  const uint8_t* flags = g_hostTable->traceFlags;
  return flags != nullptr && reinterpret_cast<const TraceFlagRecord*>(flags)->engine != 0;
}

// The session record, or null when the host runs without one.
inline const SessionRecord* sessionRecord() {
  const auto* holder = reinterpret_cast<const SessionHolder*>(g_hostTable->sessionHolder);
  return holder != nullptr ? holder->session : nullptr;
}

inline const EncodingRecord* encodingRecord() {
  return reinterpret_cast<const EncodingRecord*>(g_hostTable->encodingRecord);
}

// The handle session services take: null when the host asks for that.
inline void* sessionHandle() {
  if (g_hostTable->nullSessionMark != nullptr || g_hostTable->kernelRecord == nullptr) return nullptr;
  void* handle;
  __builtin_memcpy(&handle, g_hostTable->kernelRecord + 272, sizeof handle);
  return handle;
}

// The host's detail trace switch (trace-flag record byte 3).
inline bool detailTraceOn() {
  const uint8_t* flags = g_hostTable->traceFlags;
  return flags != nullptr && reinterpret_cast<const TraceFlagRecord*>(flags)->detail != 0;
}
