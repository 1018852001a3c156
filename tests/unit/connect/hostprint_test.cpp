// What the connection string relies on in the host's formatted print: "%*s"
// writes exactly n bytes of a counted text, and nothing goes past the room.
#include "unit/connect/library.h"

namespace {

using HostPrint = conntest::Engine;

TEST_F(HostPrint, CountedTextsAndRoom) {
  auto* print = reinterpret_cast<SvcSnprintfCtxFn*>(standin::slot(39, 95));
  const char counted[] = {'a', 'b', 'c', 'd'};  // no terminator
  char out[24];
  const struct {
    const char* format;
    int32_t room;
    int32_t n;
    std::string expected;
  } cases[] = {
      {"H=%*s;", 16, 3, "H=abc;"},
      {"H=%*s;", 16, 0, "H=;"},
      {"H=%*s;", 5, 4, "H=ab"},  // cut to room - 1, still ended
      {"H=%*s;", 1, 4, ""},
  };
  for (const auto& c : cases) {
    std::memset(out, '#', sizeof out);
    EXPECT_EQ(print(nullptr, out, c.room, c.format, c.n, counted), int32_t(c.expected.size())) << c.format;
    EXPECT_EQ(std::string(out), c.expected);
    EXPECT_EQ(out[c.room], '#') << "nothing past the room";
  }
  EXPECT_EQ(print(nullptr, out, 16, "rc = 0x%.8x", 0x80201803u), 15);
  EXPECT_EQ(std::string(out), "rc = 0x80201803");
}

}  // namespace
