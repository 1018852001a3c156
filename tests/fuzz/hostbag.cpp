// The option container's lines: the engine writes "key='value'" with each
// apostrophe doubled, the HDFS module reads the line back.
// Oracle: for every value up to the container's longest (255 bytes) and each
// key, the module takes the line the engine wrote and holds exactly the value
// that went in, apostrophes, '=' and line ends included.
#include <string>

#include "bulkload/bulkload.h"
#include "fuzzhost.h"
#include "host/hdfs/hdfsmodule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string value(reinterpret_cast<const char*>(data), size);
  if (value.size() > kHostbagTextMax) value.resize(kHostbagTextMax);
  const HdfsModuleTable* module = zavxbamv_table();
  for (const char* key : {"user", "pass", "envvar", "picklist"}) {
    char line[kHostbagLineSize];
    const int32_t length = hostbagLine(line, key, value, true);
    void* bag = nullptr;
    if (module->hostbagAdd(&bag, line, length) != 0) fuzzhost::fault(std::string("the module refused ") + line);
    int32_t held = 0;
    const char* text = module->hostbagValue(bag, key, &held);
    if (text == nullptr || std::string(text, static_cast<size_t>(held)) != value)
      fuzzhost::fault(std::string("the value of ") + key + " did not come back whole from " + line);
  }
  module->reset();
  return 0;
}
