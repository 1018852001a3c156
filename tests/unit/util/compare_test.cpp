// Comparison, search and measure of counted texts, in single-byte and
// multibyte sessions, and the word-at-a-time routines against a byte loop.
#include <random>

#include "fakehost.h"

namespace {

struct CompareCase {
  const char* a;
  int32_t alen;
  const char* b;
  int32_t blen;
  int32_t expected;
};

// The result is the 1-based position of the first differing byte, negative when the first text
// sorts lower. The shorter text is extended with blanks, so "ab\x01" against "ab" compares 0x01
// with 0x20 at the third byte and gives -3. A negative length counts as an empty text, and bytes
// above 0x7F fold and compare as unsigned.
TEST_F(UtilTest, FoldcmpFoldsAndPadsWithBlanks) {
  const CompareCase cases[] = {
      {"abc", 3, "ABC  ", 5, 0},   {"abc", 3, "abd", 3, -3},   {"abd", 3, "abc", 3, 3},
      {"ab", 2, "abc", 3, -3},     {"abc", 3, "ab", 2, 3},     {"ab\x01", 3, "ab", 2, -3},
      {"ab", 2, "ab\x01", 3, 3},   {"ab   ", 5, "AB", 2, 0},   {"x", -4, "  ", 2, 0},
      {"\xE9t\xE9", 3, "\xC9T\xC9", 3, 0}, {"a", 1, "\xE9", 1, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(foldcmp(c.a, c.alen, c.b, c.blen, 0), c.expected) << c.a << " / " << c.b;
  EXPECT_EQ(FakeHost::compare.calls, 0);
}

// Unlike foldcmp there is no blank padding: "abc" and "abc " differ by length alone. The literal
// "A\x01" "B" is split because a hex escape would otherwise swallow the B as another digit.
TEST_F(UtilTest, FoldeqNeedsEqualLengthsAndFoldsBytes) {
  const CompareCase cases[] = {
      {"Impala", 6, "IMPALA", 6, 1}, {"abc", 3, "abc ", 4, 0}, {"", 0, "", 0, 1},
      {"abc", 3, "abd", 3, 0},       {"\xE9", 1, "\xC9", 1, 1}, {"a b", 3, "A\x01" "B", 3, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(foldeq(c.a, c.alen, c.b, c.blen), c.expected) << c.a << " / " << c.b;
  EXPECT_EQ(FakeHost::equal.calls, 0);
}

TEST_F(UtilTest, MultibyteSessionHandsFoldingToTheHost) {
  host.session.multibyte = 1;
  // No local comparison of texts of 2 and 3 bytes could give -7, since a position is at most 3, so
  // the value must have come from the host.
  FakeHost::answer = -7;
  EXPECT_EQ(foldcmp("ab", 2, "ABC", 3, 0), -7);
  EXPECT_EQ(FakeHost::compare.a, "ab");
  EXPECT_EQ(FakeHost::compare.b, "ABC");
  EXPECT_EQ(FakeHost::compare.alen, 2);
  EXPECT_EQ(FakeHost::compare.blen, 3);
  EXPECT_EQ(FakeHost::compare.reserved, 0);
  EXPECT_EQ(host.used[4], 1);

  FakeHost::answer = 1;
  EXPECT_EQ(foldeq("abc", 3, "ABC", 3), 1);
  EXPECT_EQ(FakeHost::equal.a, "abc");
  EXPECT_EQ(FakeHost::equal.blen, 3);
  EXPECT_EQ(foldeq("abc", 3, "abc ", 4), 0);  // decided before asking the host
  EXPECT_EQ(FakeHost::equal.calls, 1);

  // The rest works on bytes in every session.
  EXPECT_EQ(padcmp("a", 1, "A", 1, ' '), 1);
  // The raw order puts 'a' (0x61) above 'A' (0x41) at the first byte, hence 1; a folding
  // comparison would give 0.
  EXPECT_EQ(blankcmpraw("a", 1, "A", 1), 1);
}

// The multibyte flag stays set throughout, so what selects the local path is a missing link on the
// way to it. The session pointer is cleared first and the holder second, because the first call
// needs a holder to reach the null session.
TEST_F(UtilTest, NoSessionRecordMeansSingleByte) {
  host.session.multibyte = 1;
  host.holder.session = nullptr;
  EXPECT_EQ(foldcmp("abc", 3, "ABC", 3, 0), 0);
  host.table.sessionHolder = nullptr;
  EXPECT_EQ(foldeq("abc", 3, "ABC", 3), 1);
  EXPECT_EQ(FakeHost::compare.calls + FakeHost::equal.calls, 0);
}

// The pad byte fills the shorter side: "12" against "12/" compares '0' (0x30) with '/' (0x2F) at
// the third byte and gives 3. A null text counts as empty whatever its length says, so "000"
// equals it and "001" differs at position 3.
TEST_F(UtilTest, PadcmpPadsWithTheCallersByte) {
  const CompareCase cases[] = {
      {"12", 2, "1200", 4, 0},   {"12", 2, "125", 3, -3}, {"125", 3, "12", 2, 3},
      {"12", 2, "12/", 3, 3},    {"12/", 3, "12", 2, -3}, {"a", 1, "A", 1, 1},
      {"000", 3, nullptr, 9, 0}, {"001", 3, nullptr, 9, 3}, {"/", 1, nullptr, 2, -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(padcmp(c.a, c.alen, c.b, c.blen, '0'), c.expected) << c.a << " / " << (c.b ? c.b : "NULL");
}

// Same signed position as foldcmp, but without folding and with 64-bit lengths and result. Both
// sides accept null as an all-blank text.
TEST_F(UtilTest, BlankcmprawIsRawWithBlankPadding) {
  struct Case {
    const char* a;
    int64_t alen;
    const char* b;
    int64_t blen;
    int64_t expected;
  } cases[] = {
      {"abc", 3, "ABC", 3, 1},          {"ABC", 3, "abc", 3, -1},      {"abc", 3, "abc   ", 6, 0},
      {"abc\x01", 4, "abc", 3, -4},     {"abc", 3, "abc\x01", 4, 4},   {"abcd", 4, "abc", 3, 4},
      {nullptr, 5, "   ", 3, 0},        {"x", 1, nullptr, 8, 1},       {"\xFF", 1, "\x7F", 1, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(blankcmpraw(c.a, c.alen, c.b, c.blen), c.expected);
}

TEST_F(UtilTest, SearchRoutines) {
  EXPECT_EQ(findbyte("abc", 0, 'a'), -1);
  EXPECT_EQ(findbyte(nullptr, 5, 'a'), -1);
  EXPECT_EQ(findbyte("abca", 4, 'c'), 2);
  // The byte is passed as an unsigned value, so a search through signed chars would miss it.
  EXPECT_EQ(findbyte("ab\xE9", 3, 0xE9), 2);
  EXPECT_EQ(findbyte("abc", 2, 'c'), -1);

  // A needle length of -1 means a terminated string, and an empty or null needle matches at 0.
  // "abcabd" checks that the search restarts after a partial match, and "abcd" with length 3 that
  // a match may not run past the counted end.
  struct Case {
    const char* hay;
    int32_t haylen;
    const char* needle;
    int32_t needlelen;
    int32_t expected;
  } cases[] = {
      {"SELECT * FROM t", 15, "FROM", 4, 9}, {"SELECT * FROM t", 15, "FROM", -1, 9},
      {"", 0, "a", 1, -1},                   {"abc", 3, "x", 0, 0},
      {"abc", 3, nullptr, -1, 0},            {"abc", 3, "bc", 2, 1},
      {"abc", 3, "abcd", 4, -1},             {"abcabd", 6, "abd", 3, 3},
      {"abcd", 3, "cd", 2, -1},              {"aXb", 3, "ax", 2, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(findstr(c.hay, c.haylen, c.needle, c.needlelen), c.expected) << c.hay;

  EXPECT_EQ(allchar('a', "aaa", 3), 1);
  EXPECT_EQ(allchar('a', "aab", 3), 0);
  // An empty text holds no byte that differs, so the answer is 1 even though the 'b' behind it
  // would not match.
  EXPECT_EQ(allchar('a', "b", 0), 1);
  EXPECT_EQ(allchar(0xFF, "\xFF\xFF", 2), 1);
}

TEST_F(UtilTest, MeasureRoutines) {
  EXPECT_EQ(blanklen("   ", 3), 0u);
  EXPECT_EQ(blanklen("ab  c  ", 7), 5u);
  EXPECT_EQ(blanklen(nullptr, 9), 0u);
  EXPECT_EQ(blanklen("abc", 0), 0u);
  // One character and 19 blanks make a trailing run long enough for the word-sized steps to
  // matter.
  EXPECT_EQ(blanklen("x                   ", 20), 1u);
  EXPECT_EQ(blanklen("abc\t ", 5), 4u);  // only 0x20 is blank
  EXPECT_EQ(trimlen("x00", 3, '0'), 1);
  EXPECT_EQ(trimlen("000", 3, '0'), 0);
  EXPECT_EQ(trimlen("x00", 0, '0'), 0);
  EXPECT_EQ(trimlen("0x ", 3, '0'), 3);
  EXPECT_EQ(cstrlen("abc"), 3);
  EXPECT_EQ(cstrlen(""), 0);
  EXPECT_EQ(cstrlen(nullptr), 0);
}

// The plain byte loops the word-at-a-time routines must agree with.
uint64_t referenceBlanklen(const char* t, uint64_t n) {
  while (n > 0 && t[n - 1] == ' ') --n;
  return n;
}
// Serves as the model for blankcmpraw: it walks to the longer length and reads a blank wherever a
// text has ended.
int64_t referenceBlankcmp(const char* a, int64_t alen, const char* b, int64_t blen) {
  for (int64_t i = 0; i < (alen > blen ? alen : blen); ++i) {
    // The conversion to uint8_t puts 0xFF above the blank; as a signed char it would sort below.
    const uint8_t x = i < alen ? a[i] : ' ', y = i < blen ? b[i] : ' ';
    // Adding 1 keeps a difference in the very first byte distinct from the 0 that means equal.
    if (x != y) return x < y ? -(i + 1) : i + 1;
  }
  return 0;
}

TEST_F(UtilTest, WordAtATimeMatchesByteLoop) {
  // The fixed seed makes each run draw the same sequence, so the round number in a failure message
  // is enough to find the case again.
  std::mt19937 rng(20261219);
  // Half the picks are blanks, to get long runs. 0x1F and '!' are the direct neighbours of 0x20,
  // and 0xFF exercises the top bit.
  const char alphabet[] = {' ', ' ', ' ', ' ', 'a', '\x1F', '!', '\xFF'};
  auto pick = [&] { return alphabet[rng() % sizeof alphabet]; };
  // The furthest byte used is offset 7 plus length 79, so 86 bytes are needed.
  char bufA[96], bufB[96];
  for (int round = 0; round < 20000; ++round) {
    // Separate offsets of 0 to 7 start the two texts at different alignments.
    const int offA = rng() % 8, offB = rng() % 8;
    const int alen = rng() % 80, blen = rng() % 80;
    for (char& c : bufA) c = ' ';
    for (int i = 0; i < alen; ++i) bufA[offA + i] = pick();
    // b mostly repeats a so that long equal stretches occur, then diverges.
    const int same = rng() % (blen + 1);
    for (int i = 0; i < blen; ++i) bufB[offB + i] = i < same && i < alen ? bufA[offA + i] : pick();
    // In about a quarter of the rounds the part of b beyond a becomes all blank, so that texts
    // equal only through padding turn up; the loop does nothing when b is not longer.
    if (rng() % 4 == 0)
      for (int i = alen; i < blen; ++i) bufB[offB + i] = ' ';

    const char* a = bufA + offA;
    const char* b = bufB + offB;
    ASSERT_EQ(blanklen(a, alen), referenceBlanklen(a, alen)) << "round " << round;
    ASSERT_EQ(blankcmpraw(a, alen, b, blen), referenceBlankcmp(a, alen, b, blen)) << "round " << round;
    // Swapping the arguments puts the longer text on the other side, so padding is tested for
    // both.
    ASSERT_EQ(blankcmpraw(b, blen, a, alen), referenceBlankcmp(b, blen, a, alen)) << "round " << round;
  }
}

}  // namespace
