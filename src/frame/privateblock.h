// The engine's own block, kept at EngineControlBlock byte 8, and the
// interrupt listener's block that it leads to. The listener's layout is
// shared with the call-level interface, whose listener routine takes it.
#pragma once
#include <atomic>


#include "frame/kernelservice.h"

// ---- interrupt listener ------------------------------------------------------
constexpr int kListenerEvents = 6;
constexpr int kListenerWaitNodes = 3;
constexpr int kListenerCloseEvent = 5;    // posted by an interrupted close and by the stop
constexpr int kListenerStartEvent = 3;    // posted once, right after the thread starts
constexpr int kListenerStopNode = 1;      // the stop waits on this node

struct InterruptListener {
  KernelService* service;        // 0
  KernelThread* thread;          // 8
  KernelEvent** events;          // 16: kListenerEvents events
  WaitNode* waitNodes;           // 24: kListenerWaitNodes nodes
  WaitNode** waitList;           // 32: entry k is &waitNodes[k]
  uint8_t reserved40[36];        // 40
  std::atomic<uint32_t> cancel;  // 76: 1 while an interrupted close cancels its statement
  uint8_t reserved80[8];         // 80
};
static_assert(sizeof(std::atomic<uint32_t>) == 4 && std::atomic<uint32_t>::is_always_lock_free);
static_assert(sizeof(InterruptListener) == 88);
static_assert(offsetof(InterruptListener, thread) == 8);
static_assert(offsetof(InterruptListener, events) == 16);
static_assert(offsetof(InterruptListener, waitNodes) == 24);
static_assert(offsetof(InterruptListener, waitList) == 32);
static_assert(offsetof(InterruptListener, cancel) == 76);

// ---- SQL word cache ----------------------------------------------------------
// Fixed SQL words transcoded once into the DBMS encoding, so generated SQL
// pastes them without a transcoding call per use.
enum SqlWord : int32_t {
  kWordCurrentOf, kWordParameter, kWordQuote, kWordOpenBrace, kWordCloseBrace, kWordDate, kWordTime,
  kWordTimestamp, kWordOf, kWordLimit, kWordDays, kWordZeroTime, kWordSeconds, kWordBoolean, kWordTinyint,
  kWordBigint, kWordString, kWordNumeric, kWordDecimal, kWordInteger, kWordSmallint, kWordFloat, kWordDouble,
  kWordDateType, kWordTimeType, kWordTimestampType, kWordAlterTable, kWordPartitionedBy, kWordVarchar,
  kWordPurge, kSqlWordCount
};

struct SqlWordEntry {
  char text[284];   // 0: the word in the DBMS encoding
  int32_t length;   // 284
};
static_assert(sizeof(SqlWordEntry) == 288);
static_assert(offsetof(SqlWordEntry, length) == 284);

// ---- the block -----------------------------------------------------------------
struct EnginePrivateBlock {
  InterruptListener* listener;           // 0: null unless the listener runs
  void* odbcEnvironment;                 // 8: shared ODBC environment; first connect allocates, last disconnect frees
  SqlWordEntry words[kSqlWordCount];     // 16
  int32_t dateFormat;                    // 8656: format handle of "YYMMDD"
  uint8_t reserved8660[4];               // 8660
  void* cliModule;                       // 8664: ZAVIMPLA's handle; null without the call-level interface
  Transcoder* extraToSession;            // 8672: sessions of encoding 20 with a compatible extra encoding
  Transcoder* ucs2ToSession;             // 8680: sessions of encoding 20
  Transcoder* sessionToUcs2;             // 8688: sessions of encoding 20; its presence selects wide binding
  Transcoder* sessionToWide20;           // 8696: encoding classes other than 1 (the bulk-load writer)
  int32_t maxBytesPerChar;               // 8704
  int32_t encodingClass;                 // 8708: 0 when the encoding service cannot tell
  Transcoder* sessionToText16;           // 8712: session encoding to 2-byte text (connection description)
  uint8_t reserved8720[136];             // 8720
};
static_assert(sizeof(EnginePrivateBlock) == 8856);
static_assert(offsetof(EnginePrivateBlock, listener) == 0);
static_assert(offsetof(EnginePrivateBlock, odbcEnvironment) == 8);
static_assert(offsetof(EnginePrivateBlock, words) == 16);
static_assert(offsetof(EnginePrivateBlock, dateFormat) == 8656);
static_assert(offsetof(EnginePrivateBlock, cliModule) == 8664);
static_assert(offsetof(EnginePrivateBlock, extraToSession) == 8672);
static_assert(offsetof(EnginePrivateBlock, ucs2ToSession) == 8680);
static_assert(offsetof(EnginePrivateBlock, sessionToUcs2) == 8688);
static_assert(offsetof(EnginePrivateBlock, sessionToWide20) == 8696);
static_assert(offsetof(EnginePrivateBlock, maxBytesPerChar) == 8704);
static_assert(offsetof(EnginePrivateBlock, encodingClass) == 8708);
static_assert(offsetof(EnginePrivateBlock, sessionToText16) == 8712);

constexpr int32_t kPrivateBlockFlags = 2;   // mpAlloc flags of the block and the listener's blocks
constexpr int32_t kWideEncoding = 20;       // sessions of this id take the wide-character paths
constexpr int32_t kUcs2Encoding = 25;       // the host's id of UCS-2
