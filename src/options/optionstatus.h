// Status codes of the option routines. The engine's own (message set 1027)
// are stand-ins for the generated message header; the host's follow.
#pragma once
#include "frame/hostrecords.h"

// Message set 1027: set << 11 | number, with the error bit.
constexpr StatusCode kStatusEngineBlockAccess = static_cast<StatusCode>(0x8020180C);   // 12
constexpr StatusCode kStatusBufferOutOfRange = static_cast<StatusCode>(0x8020184D);    // 77

// The host's codes the option routines return.
constexpr StatusCode kStatusNoMemory = static_cast<StatusCode>(0x80000803);         // X_ENOMEM
constexpr StatusCode kStatusNotSupported = static_cast<StatusCode>(0x8000080B);     // X_ENOSUP
constexpr StatusCode kStatusInvalidOption = static_cast<StatusCode>(0x80003817);    // set 7, 23
constexpr StatusCode kStatusTranscodeFailed = static_cast<StatusCode>(0x80121008);  // set 578, 8
