// Names of the status values the frame returns. The message-set codes here
// are placeholders for the generated catalog header and keep its names.
#pragma once
#include "frame/hostrecords.h"

// A routine this build does not provide yet.
constexpr StatusCode X_ENOSUP = static_cast<StatusCode>(0x8000080B);

// The host's answer that no memory could be had.
constexpr StatusCode X_ENOMEM = static_cast<StatusCode>(0x80000803);

// Message 72: "The Quillon Interface to %s cannot be loaded. The %s code appendage could not be loaded."
constexpr StatusCode IMP_NOLOAD = static_cast<StatusCode>(0x80201848);

// Not a StatusCode: creation's and initialisation's answer when a block cannot be had.
constexpr int32_t kNoMemory = 1016;
