// Names of the host's status values the frame returns; the engine's own
// (message set 1027) come from the generated frame/statuscodes.h.
#pragma once
#include "frame/hostrecords.h"
#include "frame/statuscodes.h"

// A routine this build does not provide yet.
constexpr StatusCode X_ENOSUP = static_cast<StatusCode>(0x8000080B);

// End of data: the cursor has no further row.
constexpr StatusCode X_WEOF = static_cast<StatusCode>(0x801);

// No room: a pool refused a block.
constexpr StatusCode X_ENOMEM = static_cast<StatusCode>(0x80000803);

// Not a StatusCode: creation's and initialisation's answer when a block cannot be had.
constexpr int32_t kNoMemory = 1016;

// The host's "cannot transcode" (message set 578, number 8).
constexpr StatusCode kHostTranscodeFailed = static_cast<StatusCode>(0x80121008);
