// The engine's own block, kept at EngineControlBlock byte 8. Its fields, in
// order: interrupt listener, shared ODBC environment, the SQL word cache (30
// entries of 284 text bytes and an int32 length, from byte 16), the YYMMDD
// format handle (8656), the call-level-interface module handle (8664), four
// transcoders (8672..8703), bytes per character (8704) and encoding class
// (8708). Only what the frame touches so far is named.
#pragma once
#include "frame/hostrecords.h"

struct EnginePrivateBlock {
  uint8_t reserved0[8];      // 0: interrupt listener
  void* sharedEnvironment;   // 8: the ODBC environment all connections share; null until the first connect
  uint8_t reserved16[8648];  // 16
  void* cliModule;           // 8664: ZAVIMPLA's handle; null without the call-level interface
  uint8_t reserved8672[32];  // 8672: transcoders
  int32_t bytesPerCharacter; // 8704: maximum bytes per character of the session encoding
  uint8_t reserved8708[148]; // 8708
};
static_assert(sizeof(EnginePrivateBlock) == 8856);
static_assert(offsetof(EnginePrivateBlock, sharedEnvironment) == 8);
static_assert(offsetof(EnginePrivateBlock, cliModule) == 8664);
static_assert(offsetof(EnginePrivateBlock, bytesPerCharacter) == 8704);

constexpr int32_t kPrivateBlockFlags = 2;   // mpAlloc flags of the block
