// The engine's own block, kept at EngineControlBlock byte 8. Its fields, in
// order: interrupt listener, shared ODBC environment, the SQL word cache (30
// entries of 284 text bytes and an int32 length, from byte 16), the YYMMDD
// format handle (8656), the call-level-interface module handle (8664), four
// transcoders (8672..8703), bytes per character (8704) and encoding class
// (8708). Only what the frame touches so far is named.
#pragma once
#include "frame/hostrecords.h"

struct EnginePrivateBlock {
  uint8_t reserved0[8656];   // 0
  int32_t dateFormat;        // 8656: format handle of "YYMMDD"
  uint8_t reserved8660[4];   // 8660
  void* cliModule;           // 8664: ZAVIMPLA's handle; null without the call-level interface
  uint8_t reserved8672[184]; // 8672
};
static_assert(sizeof(EnginePrivateBlock) == 8856);
static_assert(offsetof(EnginePrivateBlock, dateFormat) == 8656);
static_assert(offsetof(EnginePrivateBlock, cliModule) == 8664);

constexpr int32_t kPrivateBlockFlags = 2;   // mpAlloc flags of the block
