// Initialisation and termination: what lands in the control block, the
// capability block and the engine's own block, the transcoders of each kind
// of session, the SQL word cache, and what termination gives back.
#include <cstring>

#include "frame/statusnames.h"
#include "host/runtime/dates.h"
#include "tests/unit/init/initfixture.h"

namespace {
using Init = InitTest;

// A set replaces the whole field, while orIn and clear must leave the other bits as the support
// module set them.
enum class Op { set, orIn, clear };
// Fields are named by their byte offset and not by a member, so the tables also catch a member
// that has moved within the block.
struct Setting {
  int32_t offset;
  int32_t width;   // 2 or 4 bytes
  Op op;
  uint32_t value;
};

// The copy works at any alignment. For a 2-byte field the upper half of the result stays zero,
// which on a little-endian machine gives the field's value as it stands.
uint32_t readWord(const void* base, int32_t offset, int32_t width) {
  uint32_t v = 0;
  std::memcpy(&v, static_cast<const uint8_t*>(base) + offset, size_t(width));
  return v;
}

// Works out the value from what was there before. With a fill of FF, clearing 0x400 in four bytes
// gives 0xFFFFFBFF, and with a fill of 00 it gives 0. An OR of 0x800 over a zero fill gives 0x800.
uint32_t expected(const Setting& s, uint8_t fill) {
  uint32_t pre = 0;
  // Only as many bytes as the field has are filled. A 2-byte field starts from 0xFFFF and not
  // 0xFFFFFFFF, which readWord could never return for it.
  std::memset(&pre, fill, size_t(s.width));
  switch (s.op) {
    case Op::set: return s.value;
    case Op::orIn: return pre | s.value;
    case Op::clear: return pre & ~s.value;
  }
  return 0;
}

// Offsets in the control block. A single fill would not do for these: an OR and a set give the
// same result over zeros, and a clear shows nothing there, while over ones an OR shows nothing.
const Setting kControlSettings[] = {
    {2632, 4, Op::set, 1},          {2644, 4, Op::set, 1024},       {2664, 4, Op::set, 26352},
    {2668, 4, Op::set, 20400},      {2680, 4, Op::set, 26352},      {2684, 4, Op::set, 20400},
    {2688, 4, Op::set, 0},          {2692, 4, Op::set, 1024},       {2696, 4, Op::set, 0},
    {2700, 4, Op::set, 1024},       {2724, 4, Op::orIn, 0x1821},    {2728, 4, Op::orIn, 0x800},
    {2748, 4, Op::set, 0xFFFFFFFF}, {2752, 4, Op::set, 0xFFFFFFFF}, {2764, 4, Op::orIn, 0x1},
    {2768, 4, Op::set, 2},          {2784, 4, Op::orIn, 0x1},       {2792, 4, Op::orIn, 0x13},
    {2796, 4, Op::orIn, 0x010000C0}, {2800, 4, Op::clear, 0x400},   {2808, 4, Op::clear, 0x400},
    {2812, 4, Op::orIn, 0x00800C20}, {2816, 4, Op::clear, 0x4},     {2820, 4, Op::set, 3},
    {2844, 4, Op::orIn, 0x1},       {2848, 2, Op::set, '`'},        {2856, 4, Op::set, 3},
    {2860, 4, Op::set, 0x100000},   {5232, 4, Op::set, 0},          {5320, 4, Op::set, 1},
};
const Setting kCapabilities[] = {
    {0, 2, Op::set, 2135},  {2, 2, Op::set, 25},     {4, 2, Op::set, 1},        {8, 2, Op::set, 92},
    {10, 2, Op::set, 21},   {12, 2, Op::set, 23},    {14, 2, Op::set, 0x4903},  {18, 2, Op::set, 5},
    {20, 2, Op::orIn, 0x20}, {24, 2, Op::set, 255},  {26, 2, Op::set, 0},       {28, 2, Op::set, 2},
    {30, 2, Op::set, 1},    {36, 2, Op::orIn, 0x0A00}, {38, 2, Op::set, 128},   {40, 2, Op::set, 256},
    {42, 2, Op::set, 128},  {46, 2, Op::set, 32767}, {52, 2, Op::set, 32},      {56, 4, Op::set, 0},
    {72, 2, Op::orIn, 0x20}, {76, 4, Op::set, 0x7FFFFFFF},
};

class Settings : public InitTest, public ::testing::WithParamInterface<uint8_t> {};

// Pre-set to all zeros and all ones, a set, an OR and a clear each show.
TEST_P(Settings, AreWrittenOverWhatTheSupportModuleLeft) {
  const uint8_t fill = GetParam();
  // The preset has to be made before creation, which is when the support module fills the blocks.
  // Its second member is the encoding of the DBMS, the one the word cache tests vary.
  standin::setSupportPreset({fill, 20});
  ASSERT_EQ(create(), 0);
  for (const Setting& s : kControlSettings)
    EXPECT_EQ(readWord(ecb(), s.offset, s.width), expected(s, fill)) << "control block byte " << s.offset;
  // Creation's two fields are its own and are left out of the preset.
  for (const Setting& s : kCapabilities)
    EXPECT_EQ(readWord(ecb()->capabilities, s.offset, s.width), expected(s, s.offset == 52 || s.offset == 72 ? 0 : fill))
        << "capability byte " << s.offset;
  EXPECT_EQ(std::memcmp(ecb()->tag, "EIMP", 4), 0);
  // All 16 bytes of the name are compared: six letters, a zero, then blanks to the end.
  EXPECT_EQ(std::memcmp(ecb()->name, "IMPALA\0         ", 16), 0);
  EXPECT_EQ(ecb()->nameLength, 6);
  ecb()->ipdestroy(ecb());
}
INSTANTIATE_TEST_SUITE_P(Presets, Settings, ::testing::Values(uint8_t{0x00}, uint8_t{0xFF}));

TEST_F(Init, WithoutTheInterfaceStopsAfterTheFormatLookup) {
  // Interrupts are asked for on purpose. A null listener below then shows that creation stopped
  // early, and not that no listener was wanted.
  setInterrupt("YES");
  ASSERT_EQ(create(-1), 0);
  EXPECT_EQ(ecb()->postInitDone, 0u);
  EXPECT_EQ(callsSince(0, "fwPostInit"), std::vector<std::string>{});
  // The date format is looked up before the point where creation stops, so it is there even
  // without the interface.
  EXPECT_EQ(block()->dateFormat, standin::kFormatYymmdd);
  EXPECT_EQ(block()->listener, nullptr);
  EXPECT_EQ(block()->odbcEnvironment, nullptr);
  ecb()->ipdestroy(ecb());
}

// Each kind of session: which transcoders exist and the character measures.
struct SessionCase {
  const char* name;
  bool present;
  int32_t encoding;
  bool multibyte;
  // The second encoding of the session, which the test writes into its record. It gets a
  // transcoder only in a UTF-8 session and only when the encoding is known.
  int32_t extra;
  bool extraTranscoder, ucs2Transcoders, wide20Transcoder;
  int32_t bytesPerChar, encodingClass;
};

class Sessions : public InitTest, public ::testing::WithParamInterface<SessionCase> {};

TEST_P(Sessions, GetTheirTranscodersAndMeasures) {
  const SessionCase& c = GetParam();
  // The session and both encoding records have to be changed before create(), which picks the
  // transcoders from them.
  standin::setSession(c.present, c.encoding, c.multibyte);
  std::memcpy(standin::extraEncodingRecord() + 20, &c.extra, sizeof c.extra);
  // Without this the unknown encoding would already fail the creation at the SQL words, and the
  // measures could not be checked.
  const int32_t literals = standin::kLatin1;   // the SQL words stay transcodable
  std::memcpy(standin::encodingRecord() + 52, &literals, sizeof literals);
  ASSERT_EQ(create(), 0);
  const EnginePrivateBlock* b = block();
  EXPECT_EQ(b->extraToSession != nullptr, c.extraTranscoder);
  EXPECT_EQ(b->ucs2ToSession != nullptr, c.ucs2Transcoders);
  EXPECT_EQ(b->sessionToUcs2 != nullptr, c.ucs2Transcoders);
  EXPECT_EQ(b->sessionToWide20 != nullptr, c.wide20Transcoder);
  // A character takes up to three bytes in UTF-8, two in Cp932 and one otherwise. Without a
  // session record the measures are those of UTF-8, although the UCS-2 transcoders are missing.
  EXPECT_EQ(b->maxBytesPerChar, c.bytesPerChar);
  EXPECT_EQ(b->encodingClass, c.encodingClass);
  // The description's 2-byte transcoder exists wherever the session encoding is known.
  EXPECT_EQ(b->sessionToText16 != nullptr, c.encodingClass != 0);
  ecb()->ipdestroy(ecb());   // TearDown sees any transcoder left alive
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Sessions,
    ::testing::Values(
        SessionCase{"Latin1", true, standin::kLatin1, false, 0, false, false, true, 1, 2},
        SessionCase{"Utf8", true, standin::kUtf8, true, 0, false, true, false, 3, 1},
        SessionCase{"Utf8WithCompatibleExtra", true, standin::kUtf8, true, standin::kCp932, true, true, false, 3, 1},
        SessionCase{"Utf8WithUnknownExtra", true, standin::kUtf8, true, 77, false, true, false, 3, 1},
        SessionCase{"Cp932", true, standin::kCp932, true, standin::kUtf8, false, false, true, 2, 3},
        SessionCase{"UnknownEncoding", true, 77, false, 0, false, false, false, 1, 0},
        SessionCase{"NoSessionRecord", false, standin::kUtf8, false, 0, false, false, false, 3, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Init, TheWideTranscodersConvertBetweenTheSessionAndUcs2) {
  standin::setSession(true, standin::kUtf8, true);
  ASSERT_EQ(create(), 0);
  Transcoder* toUcs2 = block()->sessionToUcs2;
  char out[8] = {};
  int64_t length = 0;
  // Three bytes of UTF-8, 41 for the A and C3 A9 for U+00E9, become four bytes of UCS-2 with the
  // low byte first: 41 00 E9 00.
  ASSERT_EQ(toUcs2->xcConvert(toUcs2, "A\xC3\xA9", 3, out, sizeof out, &length, 0), 0);
  // The expected text needs its length given, because its zero bytes would otherwise end it after
  // the A.
  EXPECT_EQ(std::string(out, size_t(length)), std::string("A\0\xE9\0", 4));
  Transcoder* back = block()->ucs2ToSession;
  char text[8] = {};
  ASSERT_EQ(back->xcConvert(back, out, length, text, sizeof text, &length, 0), 0);
  EXPECT_EQ(std::string(text, size_t(length)), "A\xC3\xA9");
  // The way back needs three bytes, one for the A and two for the accented letter. With room for
  // two, the call reports truncation. The input length is written out as 4, since length was
  // overwritten by the call before.
  EXPECT_EQ(back->xcConvert(back, out, 4, text, 2, &length, 0), kTranscodeTruncated);
  ecb()->ipdestroy(ecb());
}

// ---- SQL word cache ----------------------------------------------------------
const char* const kWords[] = {"CURRENT OF ", " ? ", "`", "{", "}", "d", "t", "ts", "OF ", "LIMIT ",
                              " DAYS", " 000000.", " SECONDS", "boolean", "tinyint", "bigint", "string",
                              "numeric", "decimal", "integer", "smallint", "float", "double", "DATE",
                              "TIME", "TIMESTAMP", "ALTER TABLE ", " PARTITIONED BY (", "VARCHAR", "PURGE"};
// The words stand in the order of the engine's word indexes, so entry kWordLimit must be the word
// LIMIT. This catches a word added on one side only, but not two that were swapped.
static_assert(std::size(kWords) == kSqlWordCount);

// Puts a zero after each character, which is the low-byte-first UCS-2 form for ASCII only. The
// word d becomes the two bytes 64 00.
std::string ucs2(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}
// The length counts bytes, so a UCS-2 entry keeps the zeros inside it. Reading up to a terminator
// would stop after the first letter.
std::string entryText(const SqlWordEntry& e) { return std::string(e.text, size_t(e.length)); }

struct WordCase {
  const char* name;
  int32_t session;
  bool multibyte;
  int32_t dbms;
};
class WordCache : public InitTest, public ::testing::WithParamInterface<WordCase> {};

// A UCS-2 DBMS needs every byte of the room offered: twice the word.
TEST_P(WordCache, HoldsEachWordInTheDbmsEncoding) {
  const WordCase& c = GetParam();
  standin::setSession(true, c.session, c.multibyte);
  standin::setSupportPreset({0, c.dbms});
  ASSERT_EQ(create(), 0);
  for (int i = 0; i < kSqlWordCount; ++i)
    EXPECT_EQ(entryText(block()->words[i]), c.dbms == standin::kUcs2 ? ucs2(kWords[i]) : kWords[i]) << kWords[i];
  ecb()->ipdestroy(ecb());
}
INSTANTIATE_TEST_SUITE_P(Sessions, WordCache,
                         ::testing::Values(WordCase{"Latin1ToUcs2", standin::kLatin1, false, standin::kUcs2},
                                           WordCase{"Cp932ToUcs2", standin::kCp932, true, standin::kUcs2},
                                           WordCase{"Cp932ToUtf8", standin::kCp932, true, standin::kUtf8}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Init, AMultibyteSessionKeepsAWordItCannotTranscode) {
  standin::setSession(true, standin::kCp932, true);
  standin::setSupportPreset({0, standin::kUcs2});
  // Only this one word fails to convert; the others go through the real transcoder.
  standin::failTranscode("LIMIT ", kTranscodeFailed);
  ASSERT_EQ(create(), 0);
  // The word stays in the session's own bytes and creation goes on.
  EXPECT_EQ(entryText(block()->words[kWordLimit]), "LIMIT ");
  // The word after the failed one is converted as usual, so one failure does not end the loop.
  EXPECT_EQ(entryText(block()->words[kWordDays]), ucs2(" DAYS"));
  ecb()->ipdestroy(ecb());
}

// A word that cannot be converted is forgiven only in a multibyte session that has its record. The
// cases take away one condition at a time: a single-byte session, a missing record, and a code
// that means lack of memory.
struct WordFailure {
  const char* name;
  bool present, multibyte;
  int32_t code;
};
class WordFailures : public InitTest, public ::testing::WithParamInterface<WordFailure> {};

// Creation fails and leaves nothing: TearDown sees no transcoder, pool or module left.
TEST_P(WordFailures, FailTheInitialisation) {
  const WordFailure& c = GetParam();
  standin::setSession(c.present, standin::kLatin1, c.multibyte);
  standin::failTranscode("LIMIT ", c.code);
  // The caller gets the same status for every one of these cases, even when the transcoder
  // reported lack of memory.
  EXPECT_EQ(create(), kHostTranscodeFailed);
  // The words are converted before the format is looked up, so a failure here must end creation
  // before that call.
  EXPECT_EQ(callsSince(0, "svcFormatLookup"), std::vector<std::string>{});
}
INSTANTIATE_TEST_SUITE_P(
    Cases, WordFailures,
    ::testing::Values(WordFailure{"SingleByteSession", true, false, kTranscodeFailed},
                      WordFailure{"NoSessionRecord", false, true, kTranscodeFailed},
                      WordFailure{"MultibyteOutOfMemory", true, true, static_cast<int32_t>(0x80000803)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Init, AFailedFormatLookupIsReturnedUnchanged) {
  standin::failCall("svcFormatLookup YYMMDD F", static_cast<int32_t>(0x80004321));
  // Unlike a failure of the word cache, this code is not replaced by one of the engine's own.
  EXPECT_EQ(create(), static_cast<int32_t>(0x80004321));
}

// ---- termination ---------------------------------------------------------------
TEST_F(Init, TerminationGivesBackItsBlockAndASecondOneIsHarmless) {
  ASSERT_EQ(create(), 0);
  // Kept for counting blocks later. Termination leaves the control block and its pool in place,
  // and only ipdestroy gives those up.
  MemoryPool* pool = ecb()->pool;
  EXPECT_EQ(standin::liveBlocks(pool), 3);   // capabilities, control block, private block
  EXPECT_EQ(ecb()->ipterm(ecb()), 0);
  // The cleared pointer is how a second termination can tell that there is nothing left to give
  // back.
  EXPECT_EQ(ecb()->privateBlock, nullptr);
  EXPECT_EQ(standin::liveBlocks(pool), 2);
  EXPECT_EQ(standin::liveKernelObjects(), std::vector<std::string>{});
  EXPECT_EQ(ecb()->ipterm(ecb()), 0);
  // Two terminations must unload the module only once, and the list has to hold exactly one entry.
  EXPECT_EQ(callsSince(0, "coreUnloadModule"), std::vector<std::string>{"coreUnloadModule ZAVIMPLA"});
  ecb()->ipdestroy(ecb());
}
}  // namespace
