// Libname and data set option text, parsed the way the host parses it: the
// first line as libname options, the rest as data set options.
// Oracle: no crash and no sanitizer report; each parse ends in 0 or a status
// of the engine's message set or the host's; the defaults run after a clean
// parse; the host sees no misuse; the pools holding the values are destroyed
// with no block freed twice.
#include <string>

#include "fuzzhost.h"
#include "options/options.h"

namespace {
void parse(OptionParseRoutine* routine, StatusCode (*defaults)(OptionSet*), const std::string& text) {
  fuzzhost::ParsedOptions parsed(routine, defaults, text);
  const auto rc = static_cast<uint32_t>(parsed.rc);
  if (rc != 0 && (rc & 0x80000000u) == 0 && (rc >> 24) != 0x10 && (rc >> 24) != 0x14)
    fuzzhost::fault("option parse answered neither 0 nor a status: " + std::to_string(rc));
  fuzzhost::expectClean(parsed.pool);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t newline = input.find('\n');
  parse(iplbpar, iplbdflt, input.substr(0, newline));
  if (newline != std::string::npos) parse(ipdspar, ipdsdflt, input.substr(newline + 1));
  return 0;
}
