// The support module's option parser (control-block slot 1704): parses the
// next option of the request's text into the request's table.
#pragma once
#include "frame/optionrecords.h"

// The parser's own failures (host message set 7).
constexpr StatusCode kParseNothingLeft = static_cast<StatusCode>(0x80003815);
constexpr StatusCode kParseUnknownOption = static_cast<StatusCode>(0x80003816);
constexpr StatusCode kParseBadValue = static_cast<StatusCode>(0x80003817);
constexpr StatusCode kParseNoMemory = static_cast<StatusCode>(0x80000803);

extern "C" StatusCode fwParseOptions(OptionParseRequest* request);
