// Copying into fields and C strings, stripping and joining, decimal integers.
// Buffers carry a canary after the bytes a routine may write.
#include <climits>

#include "fakehost.h"

namespace {

// No expected text below contains this character; if one did, a stray write of it would pass
// unnoticed.
constexpr char kCanary = '#';

// Larger than the longest field written here, 287 bytes, so canaries remain behind it.
struct Buffer {
  char bytes[320];
  Buffer() { std::memset(bytes, kCanary, sizeof bytes); }
  // Copies the characters without their terminator, so the byte after them is still a canary.
  Buffer(const char* s) : Buffer() { std::memcpy(bytes, s, std::strlen(s)); }
  std::string upTo(size_t n) const { return std::string(bytes, n); }
  bool untouchedFrom(size_t n) const {
    for (size_t i = n; i < sizeof bytes; ++i)
      if (bytes[i] != kCanary) return false;
    return true;
  }
};

// A positive destination length is a field padded with blanks; a negative one is a C string whose
// size includes the terminator, so -4 holds three characters. The result counts copied characters,
// not padding or terminator. With -288 only "ab" and its terminator are written, and the rest of
// the room stays untouched.
TEST_F(UtilTest, CopyfieldIntoFieldsAndCStrings) {
  struct Case {
    const char* src;
    int32_t srclen, dstlen;
    std::string written;  // every byte the routine may write
    int32_t expected;
  } cases[] = {
      {"abcdef", 6, -4, std::string("abc\0", 4), 3},
      {"abcdef", 6, 8, "abcdef  ", 6},
      {nullptr, 6, 8, "        ", 0},
      {nullptr, 6, -4, std::string("\0", 1), 0},
      {"abcdef", 6, -1, std::string("\0", 1), 0},
      {"abcdef", 6, 0, "", 0},
      {"abcdef", 6, 4, "abcd", 4},
      {"ab", 2, -288, std::string("ab\0", 3), 2},
  };
  for (const auto& c : cases) {
    Buffer dst;
    EXPECT_EQ(copyfield(c.src, c.srclen, dst.bytes, c.dstlen), c.expected);
    EXPECT_EQ(dst.upTo(c.written.size()), c.written);
    EXPECT_TRUE(dst.untouchedFrom(c.written.size()));
  }
  // The source starts one byte after the destination, so the five bytes move left and the sixth
  // becomes a blank.
  Buffer overlap("abcdef");
  EXPECT_EQ(copyfield(overlap.bytes + 1, 5, overlap.bytes, 6), 5);
  EXPECT_EQ(overlap.upTo(6), "bcdef ");
}

TEST_F(UtilTest, PadcopyMovesAndPads) {
  struct Case {
    const char* src;
    int32_t srclen, dstlen;
    std::string written;
  } cases[] = {
      {nullptr, 0, 4, "    "}, {"ab", 2, 4, "ab  "}, {"abcdef", 6, 3, "abc"}, {"abc", 3, 0, ""},
  };
  for (const auto& c : cases) {
    Buffer dst;
    padcopy(c.src, c.srclen, dst.bytes, c.dstlen);
    EXPECT_EQ(dst.upTo(c.written.size()), c.written);
    EXPECT_TRUE(dst.untouchedFrom(c.written.size()));
  }
  // Here the destination lies two bytes after the source. A plain forward copy would overwrite 'c'
  // before reading it and leave "ababa".
  Buffer overlap("abcdef");
  padcopy(overlap.bytes, 3, overlap.bytes + 2, 5);
  EXPECT_EQ(overlap.upTo(7), "ababc  ");
}

// Kept characters close up to the left. A text with a negative length gets a new terminator, while
// a counted one is filled with blanks to its old length: "a,b;c" becomes "abc  " and returns 3.
// The set length is honoured too, so ",;x" with length 1 strips only the comma.
TEST_F(UtilTest, StripcharsRemovesTheSetInPlace) {
  struct Case {
    const char* text;
    int32_t textlen;
    const char* set;
    int32_t setlen;
    std::string written;
    int32_t expected;
  } cases[] = {
      {"a,b;c", -1, ",;", -1, std::string("abc\0", 4), 3},
      {"a,b;c", 5, ",;", 2, "abc  ", 3},
      {"a,b;c", 5, ",;x", 1, "ab;c ", 4},
      {",,;", -1, ";,", 2, std::string("\0", 1), 0},
      {"a,b", -1, "", 0, std::string("a,b\0", 4), 3},
      {"a,b", -1, nullptr, -1, std::string("a,b\0", 4), 3},
      {"a,b", 3, "", 0, "a,b", 3},
      {"a,b", 0, ",", 1, "", 0},
      {"\xE9,\xE9", 3, "\xE9", 1, ",  ", 1},
  };
  for (const auto& c : cases) {
    Buffer text(c.text);
    // The buffer holds no terminator of its own, and a negative length needs one to find the end.
    if (c.textlen < 0) text.bytes[std::strlen(c.text)] = '\0';
    // Bytes between the new terminator and the old end may hold leftovers, so the canary check
    // starts after the original text.
    const size_t original = std::strlen(c.text) + (c.textlen < 0 ? 1 : 0);
    EXPECT_EQ(stripchars(text.bytes, c.textlen, c.set, c.setlen), c.expected) << c.text;
    EXPECT_EQ(text.upTo(c.written.size()), c.written) << c.text;
    EXPECT_TRUE(text.untouchedFrom(original));
  }
  Buffer empty("");
  empty.bytes[0] = '\0';
  EXPECT_EQ(stripchars(empty.bytes, -1, ",", 1), 0);
  EXPECT_EQ(stripchars(nullptr, -1, ",", 1), 0);
}

TEST_F(UtilTest, JoinfieldsCutsAtTheRoom) {
  const std::string head = "DESCRIBE FORMATTED ";
  // With the 19-byte head these names make 24, 287 and 319 bytes: short of the room, exactly
  // filling it, and cut.
  for (const size_t nameLength : {5u, 268u, 300u}) {
    const std::string name(nameLength, 'n');
    Buffer dst;
    // A separator of -1 joins the pieces directly; the count is followed by a pointer and length
    // for each piece.
    const int32_t written = joinfields(dst.bytes, 287, -1, 2, head.data(), 19, name.data(),
                                       static_cast<int32_t>(name.size()));
    const std::string whole = (head + name).substr(0, 287);
    EXPECT_EQ(written, static_cast<int32_t>(whole.size()));
    EXPECT_EQ(dst.upTo(287), whole + std::string(287 - whole.size(), ' '));
    EXPECT_TRUE(dst.untouchedFrom(287));
  }
  struct Case {
    int32_t dstlen, sep;
    std::string written;
    int32_t expected;
  } cases[] = {
      {-11, ',', std::string("ab,,cd\0", 7), 6},   // the empty piece still gets its separators
      {-6, ',', std::string("ab,,c\0", 6), 5},
      {8, '.', "ab..cd  ", 6},
      {8, -1, "abcd    ", 4},
      {-1, ',', std::string("\0", 1), 0},
  };
  // The middle piece has length 0, so its "zz" must not appear. A size of -6 leaves room for five
  // characters and cuts "ab,,cd" to "ab,,c".
  for (const auto& c : cases) {
    Buffer dst;
    EXPECT_EQ(joinfields(dst.bytes, c.dstlen, c.sep, 3, "ab", 2, "zz", 0, "cd", 2), c.expected);
    EXPECT_EQ(dst.upTo(c.written.size()), c.written);
    EXPECT_TRUE(dst.untouchedFrom(c.written.size()));
  }
  Buffer none;
  // With no pieces the field is still blanked, and the count is 0.
  EXPECT_EQ(joinfields(none.bytes, 3, ',', 0), 0);
  EXPECT_EQ(none.upTo(3), "   ");
}

// Digit characters unlike ASCII digits, so a wrong index shows.
constexpr char kDigits[] = "?~*ABCDEFGHIJ";  // minus '~', fill '*', 0..9 = A..J

// For -42 the record gives '~' for the sign, then E for 4 and C for 2, so three bytes are needed.
// With room for two, both become the fill character and the status reports the misfit. INT_MIN
// matters because its magnitude does not fit a positive int32_t.
TEST_F(UtilTest, InttotextUsesTheDigitRecord) {
  struct Case {
    int32_t value, room;
    std::string written;
    int32_t lengthAfter;
    StatusCode expected;
  } cases[] = {
      {-42, 3, "~EC", 3, 0},
      {-42, 2, "**", 2, kNumberDoesNotFit},
      {0, 60, "A", 1, 0},
      {123, 3, "BCD", 3, 0},
      {INT_MIN, 11, "~CBEHEIDGEI", 11, 0},
      {INT_MAX, 9, "*********", 9, kNumberDoesNotFit},
      {7, 0, "", 0, kNumberDoesNotFit},
  };
  for (const auto& c : cases) {
    Buffer out;
    // The length goes in as the room and comes back as the bytes written, so it is set afresh for
    // each case.
    int32_t length = c.room;
    EXPECT_EQ(inttotext(c.value, out.bytes, &length, kDigits), c.expected) << c.value;
    EXPECT_EQ(length, c.lengthAfter);
    EXPECT_EQ(out.upTo(c.written.size()), c.written);
    EXPECT_TRUE(out.untouchedFrom(c.written.size()));
  }
}

TEST_F(UtilTest, Itoa10WritesAsciiDecimal) {
  struct Case {
    int32_t value;
    std::string text;
  } cases[] = {{0, "0"}, {-1, "-1"}, {INT_MIN, "-2147483648"}, {INT_MAX, "2147483647"}, {1000, "1000"}};
  for (const auto& c : cases) {
    Buffer out;
    EXPECT_EQ(itoa10(c.value, out.bytes), static_cast<int32_t>(c.text.size()));
    EXPECT_EQ(out.upTo(c.text.size()), c.text);
    // The canary right after the last digit must survive, which shows that no terminator is
    // written; callers have to use the returned length.
    EXPECT_TRUE(out.untouchedFrom(c.text.size()));
  }
}

}  // namespace
