// Engine initialisation and termination: the control block's tag and name,
// the capability block and the support module's settings, the engine's own
// block with its transcoders and SQL word cache, the support module's two
// initialisation steps and, when asked for, the interrupt listener.
#include <cstring>
#include <string_view>

#include "frame/hostcalls.h"
#include "frame/privateblock.h"
#include "frame/routines.h"
#include "frame/statusnames.h"
#include "util/helpers.h"

namespace {
// Brings an engine control block to life and takes it down again. ipinit writes the fixed values
// into the control block, hangs a pool-allocated private block on it, then runs the steps that can
// fail. Those steps convert the words below into the DBMS encoding, so entry i of this table fills
// words[i] of the private block and the order must hold. ipterm releases what ipinit attached and
// accepts a control block that has no private block. A missing encoding service is no error by
// itself: the transcoder pointers just stay null.
constexpr std::string_view kSqlWords[kSqlWordCount] = {
    "CURRENT OF ", " ? ", "`", "{", "}", "d", "t", "ts", "OF ", "LIMIT ",
    " DAYS", " 000000.", " SECONDS", "boolean", "tinyint", "bigint", "string", "numeric", "decimal", "integer",
    "smallint", "float", "double", "DATE", "TIME", "TIMESTAMP", "ALTER TABLE ", " PARTITIONED BY (", "VARCHAR",
    "PURGE"};
// The 17 is the length of " PARTITIONED BY (" and is not measured from the table, so a longer word
// needs this number raised too.
static_assert(sizeof(SqlWordEntry::text) >= 2 * 17, "room for the longest word, twice over");

constexpr int32_t kSupportSizesArgument = 26352;
constexpr int32_t kSupportSizesCount = 3;
constexpr int32_t kFormatKind = 'F';
constexpr char kInterruptVariable[] = "ZAV_IMPALA_ENABLE_INTERRUPT";
constexpr int32_t kUnicodeClass = 1;

EncodingService* encodings() {
  auto* service = static_cast<KernelService*>(g_kernelService);
  return service != nullptr ? service->encodings : nullptr;
}

Transcoder* makeTranscoder(int32_t from, int32_t to) {
  EncodingService* enc = encodings();
  return enc != nullptr ? enc->encTranscoder(enc, from, to, 0, 0) : nullptr;
}

// Takes the pointer by reference and nulls it, so a second pass over the same block does nothing.
void destroyTranscoder(Transcoder*& transcoder) {
  if (transcoder != nullptr) transcoder->xcDestroy(transcoder);
  transcoder = nullptr;
}

void destroyTranscoders(EnginePrivateBlock* block) {
  destroyTranscoder(block->extraToSession);
  destroyTranscoder(block->ucs2ToSession);
  destroyTranscoder(block->sessionToUcs2);
  destroyTranscoder(block->sessionToWide20);
  destroyTranscoder(block->sessionToText16);
}

// The two flag words are OR-ed and keep bits already set; the other fields are overwritten.
void writeCapabilities(DbmsCapabilityBlock* c) {
  c->field0 = 2135;
  c->field2 = 25;
  c->field4 = 1;
  c->field8 = 92;
  c->field10 = 21;
  c->field12 = 23;
  c->field14 = 0x4903;
  c->field18 = 5;
  c->flags20 |= 0x20;
  c->field24 = 255;
  c->field26 = 0;
  c->field28 = 2;
  c->field30 = 1;
  c->flags36 |= 0x0A00;
  c->field38 = 128;
  c->field40 = 256;
  c->field42 = 128;
  c->field46 = 32767;
  c->field56 = 0;
  c->field76 = 0x7FFFFFFF;
}

void writeFirstSettings(EngineControlBlock* b) {
  constexpr uint32_t kFirst2688[4] = {0, 1024, 0, 1024};
  std::memcpy(b->setting2688, kFirst2688, sizeof kFirst2688);
  b->setting2632 = 1;
  b->setting2644 = 1024;
  b->setting2844 |= 0x1;
  b->setting2768 = 2;
  b->setting2764 |= 0x1;
}

void writeSecondSettings(EngineControlBlock* b) {
  b->setting2748 = -1;
  b->setting2752 = -1;
  b->setting2820 = 3;
  b->setting2784 |= 0x1;
  b->setting2724 |= 0x1821;
  b->setting2728 |= 0x800;
  b->setting2792 |= 0x13;
  b->setting2796 |= 0x010000C0;
  b->setting2812 |= 0x00800C20;
  b->setting2800 &= ~0x400u;
  b->setting2808 &= ~0x400u;
  b->setting2816 &= ~0x4u;
  b->identifierQuote[0] = '`';
  b->identifierQuote[1] = '\0';
  // The same number as kSupportSizesArgument, but written out here, so changing one does not
  // change the other.
  b->setting2664 = 26352;
  b->setting2680 = 26352;
  b->setting2668 = 20400;
  b->setting2684 = 20400;
  b->setting2856 = 3;
  b->setting2860 = 0x100000;
}

// Transcoders and the character measures of the session encoding.
void makeTranscoders(EnginePrivateBlock* block) {
  const int32_t session = encodingRecord()->session;
  const SessionRecord* record = sessionRecord();
  // Without a session record, or with another session encoding, these three transcoders stay null.
  if (record != nullptr && record->encodingId == kWideEncoding) {
    const auto* extra = reinterpret_cast<const ExtraEncodingRecord*>(g_hostTable->extraEncodingRec);
    const int32_t x = extra != nullptr ? extra->encoding : 0;
    EncodingService* enc = encodings();
    if (x != 0 && enc != nullptr && enc->encCompatible(enc, session, x, 0) != 0 && block->extraToSession == nullptr)
      block->extraToSession = makeTranscoder(x, session);
    block->ucs2ToSession = makeTranscoder(kUcs2Encoding, session);
    block->sessionToUcs2 = makeTranscoder(session, kUcs2Encoding);
  }
  // These defaults stand when encInfo fails or there is no service; class 0 then leads to the
  // non-Unicode branch below.
  block->maxBytesPerChar = 1;
  block->encodingClass = 0;
  const EncodingInfo* info = nullptr;
  if (EncodingService* enc = encodings(); enc != nullptr && enc->encInfo(enc, session, &info) == 0 && info != nullptr) {
    block->maxBytesPerChar = info->maxBytesPerChar;
    block->encodingClass = static_cast<int32_t>(info->encodingClass);
  }
  if (block->encodingClass == kUnicodeClass) {
    // Replaces whatever encInfo reported for a Unicode session, which also gets no
    // sessionToWide20.
    block->maxBytesPerChar = 3;
  } else {
    block->sessionToWide20 = makeTranscoder(session, kWideEncoding);
  }
  // The connection description goes to the host as 2-byte text in every session.
  block->sessionToText16 = makeTranscoder(session, kUcs2Encoding);
}

bool listenerWanted() {
  char value[8] = {};
  int32_t length = 0;
  if (coreGetEnv(kInterruptVariable, static_cast<int32_t>(sizeof kInterruptVariable - 1), value,
                 static_cast<int32_t>(sizeof value), &length) != 0 ||
      length < 2)
    return false;
  const int32_t n = length < 8 ? length : 8;
  upcaseinplace(value, n);
  return std::memcmp(value, "YES", 3) == 0;
}

// The steps that may fail once the transcoders exist.
StatusCode finishInit(EngineControlBlock* b, EnginePrivateBlock* block) {
  if (StatusCode rc = fwInitSizes(b, kSupportSizesArgument, kSupportSizesCount)) return rc;
  if (StatusCode rc = transcodesqlwords(b)) return rc;
  if (StatusCode rc = svcFormatLookup(sessionHandle(), "YYMMDD", 6, kFormatKind, nullptr, &block->dateFormat))
    return rc;
  // An engine created without the call-level interface ends here successfully, with fwPostInit not
  // run and postInitDone not set.
  if ((b->creationFlags & kCreatedWithoutCli) != 0) return 0;
  if (StatusCode rc = fwPostInit(b)) return rc;
  b->postInitDone = 1;
  return 0;
}
}  // namespace

// Stops at the first word that fails for good, leaving that entry's length 0 and later entries
// unconverted. In a multibyte session a failed conversion is tolerated and the word is stored as
// it stands in the source, unless memory ran out.
StatusCode transcodesqlwords(EngineControlBlock* b) {
  EnginePrivateBlock* block = b->privateBlock;
  const int32_t from = encodingRecord()->literals;
  for (int32_t i = 0; i < kSqlWordCount; ++i) {
    const std::string_view word = kSqlWords[i];
    SqlWordEntry& entry = block->words[i];
    const int32_t length = static_cast<int32_t>(word.size());
    // Each word may double in size: "PURGE" has 5 bytes and gets room for 10. entry.length goes in
    // as this room and comes back as the converted length.
    const int32_t room = 2 * length;
    entry.length = room;
    int32_t status = 0;
    int32_t rc = coreTranscode(word.data(), length, from, entry.text, &entry.length, b->dbmsEncoding, &status);
    // A reported success with a length outside 0..room is treated as a failure, so no later reader
    // trusts it.
    if (rc == 0 && (entry.length < 0 || entry.length > room)) rc = kHostTranscodeFailed;
    if (rc == 0) continue;
    const SessionRecord* session = sessionRecord();
    if (session == nullptr || session->multibyte == 0 || rc == kHostNoMemory) {
      entry.length = 0;
      return kHostTranscodeFailed;
    }
    std::memcpy(entry.text, word.data(), word.size());
    entry.length = length;
  }
  return 0;
}

StatusCode ipinit(EngineControlBlock* b) {
  std::memcpy(b->tag, "EIMP", 4);
  std::memset(b->name, ' ', sizeof b->name);
  std::memcpy(b->name, "IMPALA", 6);
  // The name field ends up as IMPALA, a NUL, then blanks to its end.
  b->name[6] = '\0';
  b->nameLength = 6;
  b->clearedAtInit5232 = 0;
  writeCapabilities(b->capabilities);
  writeFirstSettings(b);

  // Some pointers are tested before anything here assigns them, such as extraToSession, and
  // listener on the path without the call-level interface, so the code depends on the block
  // arriving zero-filled.
  auto* block = static_cast<EnginePrivateBlock*>(b->pool->mpAlloc(b->pool, sizeof(EnginePrivateBlock),
                                                                  kPrivateBlockFlags));
  if (block == nullptr) return kNoMemory;
  b->privateBlock = block;
  makeTranscoders(block);
  writeSecondSettings(b);
  if (StatusCode rc = finishInit(b, block)) {
    // The private block itself stays attached to the control block; its transcoder pointers are
    // now null, so a later ipterm can free it without destroying them twice.
    destroyTranscoders(block);
    return rc;
  }
  if ((b->creationFlags & kCreatedWithoutCli) != 0) return 0;

  const bool wanted = listenerWanted();
  // Must come before the start: startintrlistener stores the listener only on success, and a null
  // here tells ipterm there is nothing to stop.
  block->listener = nullptr;
  if (wanted) startintrlistener(b);   // an engine whose listener cannot start runs without it
  return 0;
}

StatusCode ipterm(EngineControlBlock* b) {
  EnginePrivateBlock* block = b->privateBlock;
  if (block == nullptr) return 0;
  // The listener goes first because its thread runs a routine of the call-level interface;
  // stopping it waits for the thread's end, so the module is not unloaded under running code.
  if (block->listener != nullptr) stopintrlistener(b);
  if (block->cliModule != nullptr) coreUnloadModule(block->cliModule, 0);
  block->cliModule = nullptr;
  destroyTranscoders(block);
  b->pool->mpFree(b->pool, block, sizeof(EnginePrivateBlock), 0);
  // Makes a repeated ipterm return 0 at the null test above instead of freeing the block again.
  b->privateBlock = nullptr;
  return 0;
}
