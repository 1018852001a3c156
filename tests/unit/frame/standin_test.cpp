// The stand-in host catches the misuse the frame tests rely on it to catch.
#include <functional>

#include "frame/cli.h"
#include "frame/hostcalls.h"
#include "tests/unit/frame/fixture.h"

namespace {
struct Misuse {
  const char* name;
  std::function<void(MemoryPool*, MemoryPool*)> act;
  std::string problem;
};

// Not built on HostTest, whose TearDown demands an empty problem list; these cases provoke a
// problem on purpose and need no engine.
class PoolMisuse : public ::testing::TestWithParam<Misuse> {
 protected:
  void SetUp() override { standin::reset(); }
  // Drops the provoked problem and the pools a case leaves undestroyed, so neither reaches the
  // next test.
  void TearDown() override { standin::reset(); }
};

TEST_P(PoolMisuse, IsReported) {
  MemoryPool* a = standin::createPool();
  MemoryPool* b = standin::createPool();
  GetParam().act(a, b);
  // Compares the whole list, so a second report for the same misuse fails the case just as a
  // missing one does.
  EXPECT_EQ(standin::problems(), std::vector<std::string>{GetParam().problem});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PoolMisuse,
    ::testing::Values(
        Misuse{"DoubleFree",
               [](MemoryPool* a, MemoryPool*) {
                 void* block = a->mpAlloc(a, 16, 0);
                 a->mpFree(a, block, 16, 0);
                 // Pool and size are still right here, so the earlier free is the only thing left
                 // to report.
                 a->mpFree(a, block, 16, 0);
               },
               "mpFree of a block freed before"},
        Misuse{"ForeignFree",
               [](MemoryPool* a, MemoryPool* b) { b->mpFree(b, a->mpAlloc(a, 16, 0), 16, 0); },
               "mpFree of a block of another pool"},
        Misuse{"WrongSize", [](MemoryPool* a, MemoryPool*) { a->mpFree(a, a->mpAlloc(a, 16, 0), 8, 0); },
               "mpFree size 8 for a block of 16"},
        Misuse{"DestroyTwice",
               [](MemoryPool* a, MemoryPool*) {
                 svcPoolDestroy(a);
                 svcPoolDestroy(a);
               },
               "svcPoolDestroy of pool #1 a second time"},
        Misuse{"AllocAfterDestroy",
               [](MemoryPool* a, MemoryPool*) {
                 svcPoolDestroy(a);
                 a->mpAlloc(a, 8, 0);
               },
               "mpAlloc from a pool that is not alive"}),
    [](const auto& info) { return std::string(info.param.name); });

using StandinHost = HostTest;

TEST_F(StandinHost, BlocksAreZeroedAndLeaksNamed) {
  MemoryPool* pool = standin::createPool();
  auto* block = static_cast<uint8_t*>(pool->mpAlloc(pool, 64, 0));
  for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0);
  EXPECT_EQ(standin::leaks(), std::vector<std::string>{"pool #1: 1 live blocks"});
  // The block was never freed; destroying its pool must end the leak too, or the check in TearDown
  // fails.
  svcPoolDestroy(pool);
}

TEST_F(StandinHost, UnservedSlotIsNamedAndMarksItsGroup) {
  EXPECT_EQ(hostSlot<int32_t()>(39, 511)(), standin::kUnexpected);
  EXPECT_TRUE(standin::groupUsed(39));
  EXPECT_EQ(standin::unexpected(), std::vector<std::string>{"unexpected host call 39:511"});
  // Clears the recorded call, which TearDown would otherwise count as a failure.
  standin::reset();
}

// Before the call-level interface is bound its declared slots hold stubs of
// their own types, reached through the engine's wrappers: each answers what
// its result can carry and names its slot.
TEST_F(StandinHost, DeclaredSlotNobodyServesAnswersInItsOwnType) {
  int64_t count = 0;
  EXPECT_EQ(cliRowCount(nullptr, &count, nullptr), standin::kUnexpected);
  EXPECT_EQ(cliListenerEntry(), nullptr);
  // Entries stand in call order: the row count's slot 42 comes before the listener entry's 41.
  EXPECT_EQ(standin::unexpected(),
            (std::vector<std::string>{"unexpected host call 547:42", "unexpected host call 547:41"}));
  standin::reset();
}

TEST_F(StandinHost, PasswordInTraceOrMessageArgumentIsFlagged) {
  standin::setSecret("s3cret");
  // The control case: with a secret set, a trace line without it must pass.
  coreTrace("connect user=%s", "bob");
  EXPECT_EQ(standin::problems(), std::vector<std::string>{});
  coreTrace("connect pwd=%s", "s3cret");
  // The secret sits inside a longer text, so a comparison of whole arguments would miss it.
  coreMsgArgs(1, "xs3cretx", 9);
  EXPECT_EQ(standin::problems(),
            (std::vector<std::string>{"password in trace line", "password in message argument"}));
  standin::reset();
}

// Trailing blanks counted off whole words and then byte by byte: runs of
// blanks on either side of a word's edge, and a field of blanks only.
TEST_F(StandinHost, TrimmedLengthIgnoresOnlyTrailingBlanks) {
  StringService* service = coreStringService();
  // Seventeen blanks are two 8-byte words and one byte over. In "  x  y" plus nine blanks, 15
  // bytes trim to 6, since leading and inner blanks count. A tab is content: "abcdefgh" and a tab
  // give 9.
  const std::pair<std::string, int32_t> cases[] = {
      {"", 0},           {"        ", 0},          {std::string(17, ' '), 0},  {"a", 1},
      {"a       ", 1},   {"a        ", 1},         {"abcdefgh        ", 8},     {"  x  y" + std::string(9, ' '), 6},
      {"abcdefghi", 9},  {"abcdefgh\t       ", 9},
  };
  for (const auto& [text, length] : cases)
    EXPECT_EQ(service->strTrimLen(service, text.data(), static_cast<int32_t>(text.size())), length) << '"' << text << '"';
}

TEST_F(StandinHost, ModuleThatDoesNotExistIsNotLoaded) {
  void* handle = reinterpret_cast<void*>(1);
  EXPECT_NE(coreLoadModule(&handle, "NOSUCHMD", 256, 1, 0, standin::moduleLoadOwner()), 0);
  EXPECT_EQ(standin::loadedModules(), std::vector<std::string>{});
}
}  // namespace
