// The engine's option routines: building the libname and data set option
// tables, checking each parsed value, filling the defaults, and the option
// descriptions and options-in-effect answers for the host.
#pragma once
#include <span>
#include <string_view>

#include "frame/optionrecords.h"

// One row of an option table as the engine declares it.
struct OptionRowSpec {
  const char* names[kOptMaxNames];
  uint16_t nameCount;  // 0 for the row without a name
  uint32_t kind;
  int32_t valueClass;
  std::span<const char* const> keywords;
  uint16_t helpSet;    // 578 (the host's) or 1027 (the engine's); 0 when none
  uint16_t helpFirst;  // category; short and long description follow
  bool credential;
};

std::span<const OptionRowSpec> libnameOptionRows();
std::span<const OptionRowSpec> dataSetOptionRows();

// Message id of a help text: set in bits 21 to 11, number in bits 10 to 0.
constexpr uint32_t optionHelpId(uint32_t set, uint32_t number) { return set << 11 | number; }

StatusCode iplbotab(OptionSet* set);
StatusCode ipdsotab(OptionSet* set);
StatusCode iplbpar(OptionParseRequest* request, OptionSet* set, EngineControlBlock* ecb);
StatusCode ipdspar(OptionParseRequest* request, OptionSet* set, EngineControlBlock* ecb);
StatusCode iplbdflt(OptionSet* set);
StatusCode ipdsdflt(OptionSet* set);

StatusCode ipoptvec(OptionServiceTable* service);
StatusCode ipoptdesc(OptionServiceTable* service, void* request, MemoryPool* pool, OptionHolderPair* pair);
StatusCode ipoptfree(OptionServiceTable* service, void* request, MemoryPool* pool, OptionHolderPair* pair);
StatusCode ipoptdescl(OptionServiceTable* service, void* request, MemoryPool* pool, OptionHolderPair* pair);
StatusCode ipoptfreel(OptionServiceTable* service, void* request, MemoryPool* pool, OptionHolderPair* pair);
StatusCode ipyoeinf(void* request, int32_t what, void* result);
