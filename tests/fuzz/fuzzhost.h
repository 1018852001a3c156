// What the harnesses share: one stand-in host with one engine on it, made at
// the first input and kept, and the check that an input left the host clean.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "frame/controlblock.h"
#include "frame/hostcalls.h"
#include "frame/routines.h"
#include "host/runtime/optionservice.h"
#include "host/runtime/standin.h"

extern "C" const ImageInformationBlock* qel_main(HostRoutineTable* table, uint64_t);

namespace fuzzhost {

// A broken oracle: says what and stops, so the fuzzer keeps the input.
[[noreturn]] inline void fault(const std::string& what) {
  std::fprintf(stderr, "fuzz oracle: %s\n", what.c_str());
  std::abort();
}

inline EngineControlBlock* engine() {
  static EngineControlBlock* ecb = [] {
    standin::reset();
    const char* dir = std::getenv("TARNWICK_MODULE_DIR");
    standin::setModuleDir(dir != nullptr ? dir : TARNWICK_MODULE_DIR);
    const ImageInformationBlock* image = qel_main(standin::table(), 0);
    int32_t status = -1;   // no call-level interface: nothing here reaches a driver
    CreationRecord creation{nullptr, nullptr, nullptr, &status};
    if (image->modules[0]->create(nullptr, &creation) != 0) fault("no engine");
    return creation.ecb;
  }();
  return ecb;
}

// No misuse of the host's services, no unexpected call, and nothing alive in
// the pool the input used once it is destroyed.
inline void expectClean(MemoryPool* pool) {
  for (const auto& what : standin::problems()) fault("host problem: " + what);
  for (const auto& what : standin::unexpected()) fault("host saw: " + what);
  if (pool != nullptr) {
    svcPoolDestroy(pool);
    for (const auto& what : standin::problems()) fault("host problem: " + what);
  }
}

// An option text parsed the way the host parses it, then the defaults, into
// a set in a pool of its own (destroyed by expectClean).
struct ParsedOptions {
  MemoryPool* pool = nullptr;
  OptionSet set{};
  OptionEntry generic[40]{};
  StatusCode rc = 0;

  ParsedOptions(OptionParseRoutine* routine, StatusCode (*defaults)(OptionSet*), const std::string& text) {
    EngineControlBlock* ecb = engine();   // first: making it resets the host
    pool = standin::createPool();
    set.pool = pool;
    OptionParseStatus status{};
    rc = standinParseOptionText(routine, &set, ecb, text, &status);
    if (rc == 0) rc = defaults(&set);
    set.genericTable = generic;
  }
};

}  // namespace fuzzhost
