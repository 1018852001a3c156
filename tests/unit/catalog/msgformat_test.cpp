// The stand-in host's message formatter and message services: every
// directive the catalogs use, arguments read by the length handed over, and
// disagreement between directives and arguments reported.
#include <cstring>
#include <regex>

#include "catalog_access.h"
#include "frame/statuscodes.h"

using namespace catalogtest;
using standin::MessageArg;

namespace {

// The length includes the closing NUL, so text("abc") hands over 4 bytes and the formatter has to
// stop at the NUL.
MessageArg text(const char* s) { return {s, static_cast<int32_t>(std::strlen(s)) + 1}; }
// Takes the length as given, for padded fields and for texts cut before their NUL.
MessageArg bytes(const char* s, int32_t n) { return {s, n}; }
// Keeps the address of v, so v must outlive the rendering; a temporary would leave a dangling
// pointer. The length follows the type: 2, 4 or 8 bytes for the constants below.
template <typename T>
MessageArg integer(const T& v) { return {&v, static_cast<int32_t>(sizeof v)}; }

const int16_t kShort2 = 2;
const int32_t kInt3 = 3;
const int32_t kIntMinus7 = -7;
const int64_t kLong8 = 2;
// Too large for 32 bits, so a formatter that read only 4 bytes would print another number.
const int64_t kBig = 5000000000LL;
// This relies on a little-endian host, where the first 4 bytes in memory hold the 5.
const int64_t kHighAndFive = 0x100000005LL;  // handed over as 4 bytes: only the low half counts

// The cases that must be refused leave expected empty, and their test does not look at it.
struct RenderCase {
  const char* name;
  const char* format;
  std::vector<MessageArg> args;
  std::string expected;
};

TEST(MessageFormatter, RendersEveryDirective) {
  // Each character takes 3 bytes. A limit of 31 bytes would end inside the 11th character, while
  // 31 characters are 93 bytes.
  std::string wide40;
  for (int i = 0; i < 40; ++i) wide40 += "\xE3\x81\x82";  // あ
  std::string wide31;
  for (int i = 0; i < 31; ++i) wide31 += "\xE3\x81\x82";
  const std::string x40(40, 'x');
  // A counted text uses two arguments, the length and then the text: 3 with "abcdef" gives "abc".
  // The length is in bytes, but a character is not split: "a" plus a 3-byte character, counted as
  // 3, leaves "a". In positional form both arguments carry their own place, so %@#1*#2s takes its
  // length from argument 1 and its text from argument 2.
  const RenderCase cases[] = {
      {"text ends at its NUL", "[%s]", {bytes("abc\0zz", 7)}, "[abc]"},
      {"text ends at its length", "[%s]", {bytes("abcdef", 3)}, "[abc]"},
      {"empty text", "[%s]", {bytes("", 0)}, "[]"},
      {"at most 31 characters", "%.31s", {text(x40.c_str())}, std::string(31, 'x')},
      {"31 characters, not bytes", "%.31s", {text(wide40.c_str())}, wide31},
      {"field without its padding", "<%8b>", {bytes("ABC     ", 8)}, "<ABC>"},
      {"field of 8 at most", "<%8b>", {bytes("ABCDEFGHIJ", 10)}, "<ABCDEFGH>"},
      {"table reference", "%s: %31b.%.31s", {text("T"), bytes("LIB     ", 8), text("name")}, "T: LIB.name"},
      {"counted text, 4-byte length", "%@*s!", {integer(kInt3), text("abcdef")}, "abc!"},
      {"counted text, 8-byte length", "%@*s!", {integer(kLong8), text("abcdef")}, "ab!"},
      {"counted text, 2-byte length", "%@*s!", {integer(kShort2), text("abcdef")}, "ab!"},
      {"counted text longer than its text", "%@*s!", {integer(kInt3), text("a")}, "a!"},
      {"counted text cut at a character", "%@*s!", {integer(kInt3), text("a\xE3\x81\x82")}, "a!"},
      {"negative integer", "%@ld", {integer(kIntMinus7)}, "-7"},
      {"8-byte integer", "%@ld", {integer(kBig)}, "5000000000"},
      {"4 bytes are read as 4 bytes", "%@ld", {MessageArg{&kHighAndFive, 4}}, "5"},
      {"line break", "a%nb", {}, "a\nb"},
      {"class prefix", "%3zDATABASE=", {}, "DATABASE="},
      {"word break", "a%wb", {}, "ab"},
      {"marker", "x: %1 y", {}, "x:  y"},
      {"positional texts", "%#2s-%#1s", {text("a"), text("b")}, "b-a"},
      {"positional conversions", "%#1,8b/%#2,.31s/%#3,31b", {bytes("V   ", 4), text(x40.c_str()), text("L")},
       "V/" + std::string(31, 'x') + "/L"},
      {"positional counted texts", "%@#1*#2s=%@#3*#4s", {integer(kInt3), text("INT64"), integer(kShort2), text("12.5")},
       "INT=12"},
      {"positional integer", "%#1,@ld", {integer(kBig)}, "5000000000"},
  };
  for (const RenderCase& c : cases) {
    standin::RenderedMessage r = standin::renderMessage(c.format, c.args);
    // The problem and the text are checked apart, since a right text may still come with a
    // complaint about its arguments.
    EXPECT_TRUE(r.ok()) << c.name << ": " << r.problem;
    EXPECT_EQ(r.text, c.expected) << c.name;
  }
}

TEST(MessageFormatter, ReportsArgumentsThatDisagreeWithTheDirectives) {
  const char bad3[3] = {1, 2, 3};
  // Arguments have to be used up exactly: "%#2s" with two arguments is refused because the first
  // is never shown, and "%#3s" because there is no third.
  const RenderCase cases[] = {
      {"argument missing", "%s and %s", {text("a")}, ""},
      {"argument left over", "%s", {text("a"), text("b")}, ""},
      {"integer of 3 bytes", "%@ld", {MessageArg{bad3, 3}}, ""},
      {"text as a length", "%@*s", {text("abcdefghij"), text("x")}, ""},
      {"null text with a length", "%s", {MessageArg{nullptr, 4}}, ""},
      {"negative length", "%@*s", {integer(kIntMinus7), text("x")}, ""},
      {"position beyond the arguments", "%#3s", {text("a"), text("b")}, ""},
      {"position skipped", "%#2s", {text("a"), text("b")}, ""},
      {"unknown directive", "50%q", {}, ""},
      {"class prefix not at the start", "x%3z", {}, ""},
  };
  for (const RenderCase& c : cases) EXPECT_FALSE(standin::renderMessage(c.format, c.args).ok()) << c.name;
}

// Every message of every language, with arguments of the kinds its English
// directives ask for: nothing may stay unrendered and every argument shows.
TEST(MessageFormatter, RendersEveryMessageOfEveryLanguage) {
  std::map<int, std::string> english = englishFixture();
  // 200 and 206 join with an empty English text, so they are rendered without arguments and must
  // still come out non-empty.
  english[200] = english[206] = "";
  // Matches only the directives that take arguments; %n, %w and class prefixes are passed over.
  // "%s: %31b.%.31s" gives s, 31b and .31s.
  const std::regex directive(R"(%(@\*s|@ld|\.\d+s|\d+b|s))");
  for (const char* lang : kLanguages) {
    standin::setSessionLanguage(lang);
    for (const auto& [n, en] : english) {
      SCOPED_TRACE(std::string(lang) + " message " + std::to_string(n));
      std::vector<std::string> texts;
      std::vector<int64_t> numbers;
      std::vector<MessageArg> args;
      std::vector<std::string> expectedPieces;
      // args holds pointers into both vectors, so they must not reallocate while it is filled. The
      // reserve covers up to 16 entries per message; one with more would need a larger one.
      texts.reserve(16);
      numbers.reserve(16);
      for (auto it = std::sregex_iterator(en.begin(), en.end(), directive); it != std::sregex_iterator(); ++it) {
        std::string d = (*it)[1];
        // The tag carries the argument's position, which makes each piece distinct. A counted text
        // takes two positions, so the tag after ARG1 may be ARG3.
        std::string tag = "ARG" + std::to_string(args.size() + 1);
        if (d == "@ld") {
          numbers.push_back(4200 + static_cast<int64_t>(args.size()));
          args.push_back(integer(numbers.back()));
          expectedPieces.push_back(std::to_string(numbers.back()));
        } else if (d == "@*s") {
          // The count covers the tag and the X: for ARG1 it is 5, which shows "ARG1X" and hides
          // "-cut-off".
          numbers.push_back(static_cast<int64_t>(tag.size() + 1));
          args.push_back(integer(numbers.back()));
          texts.push_back(tag + "X-cut-off");  // only the counted bytes show
          args.push_back(text(texts.back().c_str()));
          expectedPieces.push_back(tag + "X");
        } else {
          texts.push_back(tag);
          args.push_back(text(texts.back().c_str()));
          expectedPieces.push_back(tag);
        }
      }
      // Builds the code from its parts: kind byte 0x80 on top, the set from bit 11, the number in
      // the low 11 bits. 1027 << 11 is 0x201800, so message 3 becomes 0x80201803.
      StatusCode code = static_cast<StatusCode>(0x80000000u | (1027u << 11) | static_cast<uint32_t>(n));
      standin::RenderedMessage r = standin::formatStatus(code, args);
      EXPECT_TRUE(r.ok()) << r.problem;
      // A '%' left in the text would be a directive that was not rendered.
      EXPECT_EQ(r.text.find('%'), std::string::npos) << r.text;
      EXPECT_FALSE(r.text.empty());
      for (const std::string& piece : expectedPieces) EXPECT_NE(r.text.find(piece), std::string::npos) << piece << " in " << r.text;
      EXPECT_EQ(r.text.find("cut-off"), std::string::npos) << r.text;
    }
  }
  // The session language outlives the test, so it is set back to English for those that follow.
  standin::setSessionLanguage("en");
  // Problems are gathered over the whole run; this one check covers the languages together.
  EXPECT_TRUE(standin::messageProblems().empty());
}

TEST(MessageServices, CopyStaysWithinItsRoomAndWholeCharacters) {
  struct CopyCase {
    const char* language;
    int32_t number;
    int32_t room;
    std::string expected;
  };
  // The room includes the closing NUL. "ODBC Engine" has 11 bytes, so room 12 holds it and room 11
  // drops the last letter. In Japanese, 5 bytes plus a 3-byte character plus the NUL need 9.
  // Message 95 does not exist and gives an empty text.
  const CopyCase cases[] = {
      {"en", 201, 200, "ODBC Engine"},
      {"en", 201, 12, "ODBC Engine"},
      {"en", 201, 11, "ODBC Engin"},
      {"en", 201, 1, ""},
      {"ja", 201, 8, "ODBC "},      // "エ" would need bytes 6-8: cut before it
      {"ja", 201, 9, "ODBC \xE3\x82\xA8"},
      {"en", 95, 200, ""},
  };
  for (const CopyCase& c : cases) {
    standin::setSessionLanguage(c.language);
    char buffer[256];
    // The fill makes a write at buffer[c.room] visible; 256 bytes leave a spare byte behind the
    // largest room, 200.
    std::memset(buffer, '#', sizeof buffer);
    int32_t length = standin::msgCopy(buffer, c.room, 1027, c.number);
    SCOPED_TRACE(std::string(c.language) + " room " + std::to_string(c.room));
    EXPECT_EQ(length, static_cast<int32_t>(c.expected.size()));
    EXPECT_LE(length, c.room - 1);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(length)), c.expected);
    EXPECT_EQ(buffer[length], '\0');
    EXPECT_EQ(buffer[c.room], '#') << "wrote beyond its room";
  }
  standin::setSessionLanguage("en");
}

TEST(MessageServices, TextLookupGivesTheTextInPlaceOrTheCatalogStatus) {
  const char* t = nullptr;
  int32_t length = -1;
  EXPECT_EQ(standin::msgText(1027, 90, &t, &length), 0);
  EXPECT_STREQ(t, "User");
  EXPECT_EQ(length, 4);
  // t and length still hold "User" and 4 from the hit above, so the null and the 0 must come from
  // this call.
  EXPECT_EQ(standin::msgText(1027, 95, &t, &length), kCatalogNotFound);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(length, 0);
  StatusCode status = 0;
  // A language without a catalog gives no text, and the reason arrives through the status.
  EXPECT_EQ(standin::findMessage("xx", 1027, 1, &status), nullptr);
  EXPECT_NE(status, 0);
}

// The generated codes carry the kind byte under which the engine raises each
// message.
TEST(StatusCodes, GeneratedCodesMatchTheirMessages) {
  // The insert codes share set 1027 and number 0x31, which is 49, and differ only in the top byte:
  // 0x80 for one and 0x10 for the other.
  const std::pair<StatusCode, uint32_t> cases[] = {
      {IMP_CLI_CONNECT, 0x80201803u},         {IMP_CLI_CLOSE_CURSOR, 0x8020180Bu},
      {IMP_INTERFACE_LOAD, 0x80201848u},      {IMP_DURING_INSERT, 0x80201831u},
      {IMP_DURING_INSERT_W, 0x10201831u},     {IMP_DURING_EXECUTE, 0x10201832u},
      {IMP_DURING_READ, 0x10A01835u},         {IMP_DURING_READ_RE, 0x90A01835u},
      {IMP_INSERTBUFF_SINGLE_ROW, 0x1020183Cu}, {IMP_NO_DATA, 0x14201852u},
      {IMP_NO_DATA_E, 0x80201852u},           {IMP_PRINCIPAL_WITH_USER, 0x80201858u},
      {IMP_DESCRIBE_FORMATTED, 0x8020185Eu},  {IMP_BULKLOAD_CONTAINER, 0x80201897u},
      {IMP_TRUNCATION, 0x80201899u},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(static_cast<uint32_t>(code), expected);
  // The msgnum constants are bare message numbers, without set or kind byte.
  EXPECT_EQ(msgnum::IMP_NAME_ODBC, 201);
  EXPECT_EQ(msgnum::IMP_LABEL_SCHEMA, 89);
}

}  // namespace
