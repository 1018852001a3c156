// Status codes of the option routines: the engine's own come from the
// generated message header; the host's follow.
#pragma once
#include "frame/diagnostics.h"
#include "frame/hostrecords.h"
#include "frame/statuscodes.h"
#include "frame/statusnames.h"

// Raised through engineblockaccess(), which hands the engine's name over first.
constexpr StatusCode kStatusEngineBlockAccess = IMP_GCB_ACCESS;
constexpr StatusCode kStatusBufferOutOfRange = IMP_BUFF_RANGE;

// The host's codes the option routines return.
constexpr StatusCode kStatusNoMemory = static_cast<StatusCode>(0x80000803);         // X_ENOMEM
constexpr StatusCode kStatusNotSupported = static_cast<StatusCode>(0x8000080B);     // X_ENOSUP
constexpr StatusCode kStatusInvalidOption = static_cast<StatusCode>(0x80003817);    // set 7, 23
constexpr StatusCode kStatusTranscodeFailed = kHostTranscodeFailed;                    // set 578, 8
