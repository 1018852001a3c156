// The stand-in host's format services (formatservices.cpp): what tests set.
#pragma once
#include <string>

#include "frame/hostrecords.h"

namespace standin {
// svcFormatLookup's answer for a name its catalog does not hold.
constexpr int32_t kFormatUnknown = static_cast<int32_t>(0x80CC0001);
// The value coreNumOption gives for a system option; an option never set cannot be read.
void setNumOption(const std::string& name, double value);
}  // namespace standin
