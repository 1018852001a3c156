// The pass-through catalog grammar: an "IMPALA::" call text into its six
// argument slots.
// Oracle: no crash and no sanitizer report; every slot's length lies within
// the slot and its text ends there; a slot is filled only from bytes of the
// input.
#include <cstring>
#include <string>

#include "fuzzhost.h"
#include "sql/catalogquery.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  CatalogArgs args;
  std::memset(&args, 0x5A, sizeof args);
  parsecatalogargs(input.data(), static_cast<int32_t>(input.size()), &args);
  for (int i = 0; i < kCatalogArgSlots; ++i) {
    const int32_t n = args.length[i];
    if (n < 0 || n > kCatalogArgMax) fuzzhost::fault("slot " + std::to_string(i) + " length " + std::to_string(n));
    if (n > 0 && args.text[i][n] != '\0') fuzzhost::fault("slot " + std::to_string(i) + " not ended at its length");
    for (int32_t j = 0; j < n; ++j)
      if (input.find(args.text[i][j]) == std::string::npos)
        fuzzhost::fault("slot " + std::to_string(i) + " holds a byte the input lacks");
  }
  return 0;
}
