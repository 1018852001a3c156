// The host request records the option routines walk, which no shared header
// describes yet, read by their byte offsets.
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

// ---- HostRoutineTable data ----------------------------------------------------
// Encoding of the user's option text.
inline int32_t userTextEncoding() {
  const EncodingRecord* e = encodingRecord();
  return e != nullptr ? e->userText : 0;
}

// ---- host records ---------------------------------------------------------------
inline const void* statementConnection(const void* stmt) {
  return static_cast<const StatementContext*>(stmt)->connection;
}
inline OptionSet* statementDataSetOptions(const void* stmt) {
  return static_cast<const StatementContext*>(stmt)->dataSetOptions;
}
inline OptionSet* connectionLibnameOptions(const void* conn) {
  return static_cast<const ConnectionContext*>(conn)->libnameOptions;
}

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
