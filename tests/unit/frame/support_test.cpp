// What the engine relies on from the support module's entry and text
// routines.
#include <cstring>

#include "frame/statusnames.h"
#include "tests/unit/frame/fixture.h"

namespace {
// Gives each test a created engine without the call-level-interface module. Tests use its control
// block for the support routines and for the pool they draw on.
class Engine : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(create(-1), 0);
    ecb = record.ecb;
  }
  void TearDown() override {
    // The engine goes first, because the base TearDown then checks that no pool is live and no
    // module is still loaded.
    ecb->ipdestroy(ecb);
    HostTest::TearDown();
  }
  EngineControlBlock* ecb = nullptr;
};

TEST_F(Engine, SupportDataIsThere) {
  EXPECT_GT(ecb->textCapacity, 0);
  EXPECT_EQ(ecb->digits.minus, '-');
  EXPECT_EQ(ecb->digits.fill, ' ');
  EXPECT_EQ(std::string(ecb->digits.digits, 10), "0123456789");
  const struct {
    const char* text;
    int32_t length;
    const char* expected;
  } tokens[] = {{ecb->selectText, ecb->selectLength, "SELECT "}, {ecb->fromText, ecb->fromLength, "FROM "},
                {ecb->blankText, ecb->blankLength, " "},        {ecb->valuesText, ecb->valuesLength, "VALUES"},
                {ecb->asText, ecb->asLength, "AS"}};
  // Each text is compared over its stored length, so the trailing blank in "SELECT " and "FROM "
  // counts, as does its absence from "VALUES" and "AS".
  for (const auto& t : tokens) EXPECT_EQ(std::string(t.text, t.length), t.expected);
}

TEST_F(Engine, PooledTextBufferGrowsAndGivesItsBlocksBack) {
  SqlTextBuffer buffer;
  ASSERT_EQ(fwTextInit(ecb, ecb->pool, &buffer, 8), 0);
  // Counted after fwTextInit, so the buffer's first block is included. That is why the count after
  // fwTextFree is one lower.
  const int64_t blocksBefore = standin::liveBlocks(ecb->pool);
  std::string expected;
  // The pieces add up to 2290 characters against a starting size of 8, so the buffer has to grow
  // on the way.
  for (int i = 0; i < 200; ++i) {
    const std::string piece = "column_" + std::to_string(i) + ", ";
    ASSERT_EQ(fwTextAppend(ecb, piece.data(), static_cast<int64_t>(piece.size()), &buffer), 0);
    expected += piece;
  }
  EXPECT_EQ(std::string(buffer.text, buffer.length), expected);
  EXPECT_EQ(standin::liveBlocks(ecb->pool), blocksBefore) << "growth frees the smaller block";
  // Dropping two characters removes the last ", ", the usual end of a generated list.
  ASSERT_EQ(fwTextDrop(ecb, &buffer, 2), 0);
  EXPECT_EQ(std::string(buffer.text, buffer.length), expected.substr(0, expected.size() - 2));
  ASSERT_EQ(fwTextReset(ecb, &buffer), 0);
  EXPECT_EQ(buffer.length, 0);
  ASSERT_EQ(fwTextFree(ecb, &buffer), 0);
  EXPECT_EQ(standin::liveBlocks(ecb->pool), blocksBefore - 1);
}

TEST_F(Engine, FixedTextBufferRefusesToOverflow) {
  char area[8];
  std::memset(area, '#', sizeof area);
  // Set up by hand over the test's own array and not through fwTextInit, so no pool is named from
  // which it could grow.
  SqlTextBuffer buffer{};
  buffer.text = area;
  buffer.capacity = sizeof area;
  ASSERT_EQ(fwTextAppend(ecb, "1234567", 7, &buffer), 0);   // with its NUL it fills the area
  EXPECT_NE(fwTextAppend(ecb, "8", 1, &buffer), 0);
  EXPECT_EQ(buffer.length, 7);
  EXPECT_EQ(std::string(area, 8), std::string("1234567\0", 8));
}

TEST_F(Engine, AllocationFailureWhileGrowingIsReported) {
  SqlTextBuffer buffer;
  ASSERT_EQ(fwTextInit(ecb, ecb->pool, &buffer, 4), 0);
  ASSERT_EQ(fwTextAppend(ecb, "abc", 3, &buffer), 0);
  // The next allocation fails. "abc" and "defgh" make 8 characters, too many for a size of 4, so
  // the append must try to grow; the old text has to survive that.
  standin::failAllocation(1);
  EXPECT_NE(fwTextAppend(ecb, "defgh", 5, &buffer), 0);
  EXPECT_EQ(std::string(buffer.text, buffer.length), "abc");
  fwTextFree(ecb, &buffer);
}

TEST_F(Engine, AnUnsetSupportSlotIsSeen) {
  EXPECT_NE(fwSqlEnd(ecb, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(standin::unexpected(), std::vector<std::string>{"unexpected support call 2048"});
  standin::reset();   // forget it, so TearDown's checks hold for the rest
  // The reset also wiped the host state behind the first engine. qel_main must run again before
  // create, and ecb must name the new engine because TearDown destroys whatever it points to.
  qel_main(standin::table(), 0);
  ASSERT_EQ(create(-1), 0);
  ecb = record.ecb;
}

TEST_F(Engine, NoOperationSlotsAnswerZero) {
  // With tracing on, an empty trace list proves that the slot itself is silent.
  standin::setEngineTrace(true);
  EXPECT_EQ(ecb->ipnoop4192(ecb, 1, 2), 0);
  EXPECT_EQ(standin::traces(), std::vector<std::string>{});
}
}  // namespace
