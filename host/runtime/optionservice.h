// The stand-in host's option service: the OptionServiceTable whose
// description writer the engine's option routines call, and the host's loop
// that hands an option text to the engine's parse routine one option at a time.
#pragma once
#include <string_view>

#include "frame/optionrecords.h"

// One row's description as this host lays it out in its 3648 bytes.
struct StandinOptionDescription {
  char names[kOptMaxNames][33];           // 0: keyword, then aliases, NUL-terminated
  uint8_t reserved198[2];                 // 198
  uint32_t kind;                          // 200
  int32_t valueClass;                     // 204
  uint32_t help[3];                       // 208: category, short, long
  uint16_t keywordCount;                  // 220
  char keywords[kOptMaxKeywords][33];     // 222
  uint8_t credential;                     // 882
  uint8_t reserved883[kOptDescriptionSize - 883];
};
static_assert(sizeof(StandinOptionDescription) == kOptDescriptionSize);

// The host's table with its describer; the engine's ipoptvec fills the rest.
OptionServiceTable* standinOptionService();
// Makes the describer's Nth call from now (1 = the next) fail with rc; 0 turns it off.
void standinFailDescribe(int call, StatusCode rc);

using OptionParseRoutine = StatusCode(OptionParseRequest*, OptionSet*, EngineControlBlock*);

// Parses a whole option text through the engine's routine (iplbpar or
// ipdspar), one option per call, until the text is used up or a call fails.
// The status record collects the engine's reject mark.
StatusCode standinParseOptionText(OptionParseRoutine* routine, OptionSet* set, EngineControlBlock* ecb,
                                  std::string_view text, OptionParseStatus* status);
