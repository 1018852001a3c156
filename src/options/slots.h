// local slot wrappers: the support-module and host slots and the host record
// fields the option routines need, read by their byte offsets until the shared
// control-block, context and slot headers take them over.
#pragma once
#include <cstring>

#include "frame/hostcalls.h"
#include "frame/optionrecords.h"

namespace optslots {

template <typename T>
inline T readAt(const void* base, int offset) {
  T v;
  std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, sizeof v);
  return v;
}

// ---- support module (EngineControlBlock slots) -----------------------------
using FwParseOptionsFn = StatusCode(OptionParseRequest* request);
constexpr int kFwParseOptionsSlot = 1704;
constexpr int kDbmsEncodingOffset = 2756;

inline StatusCode fwParseOptions(EngineControlBlock* ecb, OptionParseRequest* request) {
  auto* fn = readAt<FwParseOptionsFn*>(ecb, kFwParseOptionsSlot);
  return fn(request);
}
inline int32_t dbmsEncoding(const EngineControlBlock* ecb) { return readAt<int32_t>(ecb, kDbmsEncodingOffset); }

// ---- host group 0 -----------------------------------------------------------
// (source, length, source encoding, destination, room in / produced length
// out, destination encoding, status word)
using CoreTranscodeFn = int32_t(const char* src, int32_t srcLength, int32_t srcEncoding, char* dst,
                                int32_t* roomAndLength, int32_t dstEncoding, int32_t* status);  // 0:333
inline int32_t coreTranscode(const char* src, int32_t srcLength, int32_t srcEncoding, char* dst,
                             int32_t* roomAndLength, int32_t dstEncoding, int32_t* status) {
  return hostSlot<CoreTranscodeFn>(0, 333)(src, srcLength, srcEncoding, dst, roomAndLength, dstEncoding, status);
}

// ---- HostRoutineTable data ----------------------------------------------------
inline bool engineTraceOn() {
  return g_hostTable && g_hostTable->traceFlags && g_hostTable->traceFlags[55] != 0;
}
// Encoding of the user's option text: encoding record byte 20.
inline int32_t userTextEncoding() {
  return g_hostTable->encodingRecord ? readAt<int32_t>(g_hostTable->encodingRecord, 20) : 0;
}
// The session record: HostRoutineTable byte 104, then that record's byte 24.
inline const uint8_t* sessionRecord() {
  if (!g_hostTable || !g_hostTable->sessionHolder) return nullptr;
  return readAt<const uint8_t*>(g_hostTable->sessionHolder, 24);
}
inline bool multibyteSession() {
  const uint8_t* s = sessionRecord();
  return s && s[72] != 0;
}

// ---- host records ---------------------------------------------------------------
// StatementContext: ConnectionContext at 8, data set OptionSet at 104;
// ConnectionContext: libname OptionSet at 24.
inline const void* statementConnection(const void* stmt) { return readAt<const void*>(stmt, 8); }
inline OptionSet* statementDataSetOptions(const void* stmt) { return readAt<OptionSet*>(stmt, 104); }
inline OptionSet* connectionLibnameOptions(const void* conn) { return readAt<OptionSet*>(conn, 24); }

// The host's information request: byte 360 leads to a record whose byte 184
// is the StatementContext.
inline const void* informationStatement(const void* request) {
  if (!request) return nullptr;
  const void* inner = readAt<const void*>(request, 360);
  return inner ? readAt<const void*>(inner, 184) : nullptr;
}
// The host's library request: byte 32 leads to a record whose byte 40 is the
// libname OptionSet.
inline OptionSet* libraryRequestOptions(const void* request) {
  if (!request) return nullptr;
  const void* inner = readAt<const void*>(request, 32);
  return inner ? readAt<OptionSet*>(inner, 40) : nullptr;
}
inline OptionSet* informationLibnameOptions(const void* request) {
  const void* stmt = informationStatement(request);
  const void* conn = stmt ? statementConnection(stmt) : nullptr;
  return conn ? connectionLibnameOptions(conn) : nullptr;
}
inline OptionSet* informationDataSetOptions(const void* request) {
  const void* stmt = informationStatement(request);
  return stmt ? statementDataSetOptions(stmt) : nullptr;
}

}  // namespace optslots
