// The records the host reads after loading the module, byte for byte.
#include <cstring>
#include <regex>

#include "tests/unit/frame/fixture.h"

namespace {
using LoadRecords = HostTest;

// Reading at fixed byte offsets tests the layout the host sees, not the one the headers declare.
// The memcpy also keeps the read valid when an offset is not aligned for T.
template <typename T>
T at(const void* base, size_t offset) {
  T value;
  std::memcpy(&value, static_cast<const uint8_t*>(base) + offset, sizeof value);
  return value;
}

// A NUL-padded text field: the text, then only NULs to the field's end.
std::string paddedText(const void* base, size_t offset, size_t width) {
  const char* field = static_cast<const char*>(base) + offset;
  // A field filled to its last byte has no NUL. strnlen then gives the full width and the padding
  // loop has nothing to check.
  const size_t length = strnlen(field, width);
  for (size_t i = length; i < width; ++i) EXPECT_EQ(field[i], '\0') << "byte " << offset + i;
  return std::string(field, length);
}

TEST_F(LoadRecords, ImageInformationBlock) {
  ASSERT_NE(image, nullptr);
  // The text is 22 characters long, so two NULs pad it to the next field at 24.
  EXPECT_EQ(paddedText(image, 0, 24), "ZAV_Image_Information=");
  EXPECT_EQ(at<uint32_t>(image, 24), 0xB0BDEBEDu);
  EXPECT_EQ(at<uint32_t>(image, 28), 8u);
  EXPECT_FALSE(paddedText(image, 32, 6).empty());
  EXPECT_FALSE(paddedText(image, 38, 20).empty());
  // regex_match must cover the whole field, so stray text after the year fails. The day may start
  // with a blank, as in "Mar  4 2021".
  EXPECT_TRUE(std::regex_match(paddedText(image, 58, 30),
                               std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 0-3][0-9] [0-9]{4}")));
  // The pointer at 88 leads back into the same block: 112 holds the first descriptor and the null
  // at 120 ends the list.
  EXPECT_EQ(at<const void*>(image, 88), static_cast<const uint8_t*>(static_cast<const void*>(image)) + 112);
  const char* notice = at<const char*>(image, 96);
  ASSERT_NE(notice, nullptr);
  EXPECT_GT(std::strlen(notice), 0u);
  EXPECT_EQ(paddedText(image, 104, 8), "001");
  EXPECT_NE(at<const void*>(image, 112), nullptr);
  EXPECT_EQ(at<const void*>(image, 120), nullptr);
  // SetUp resets the host just before qel_main, so an empty list covers the whole of that call.
  EXPECT_EQ(standin::calls(), std::vector<std::string>{}) << "qel_main calls nothing";
}

TEST_F(LoadRecords, ModuleDescriptor) {
  const void* descriptor = at<const void*>(image, 112);
  EXPECT_EQ(at<uint16_t>(descriptor, 0), 0);
  EXPECT_EQ(at<uint16_t>(descriptor, 2), 0xFFFF);
  EXPECT_EQ(at<uint32_t>(descriptor, 4), 1024u);
  EXPECT_EQ(at<uint32_t>(descriptor, 8), 1024u);
  EXPECT_EQ(paddedText(descriptor, 12, 12), "tarnwick");
  EXPECT_EQ(at<void*>(descriptor, 24), reinterpret_cast<void*>(&ipcreate));
  EXPECT_EQ(at<uint32_t>(descriptor, 32), 2u);
  EXPECT_EQ(at<uint32_t>(descriptor, 36), 9683u);
  EXPECT_EQ(at<uint32_t>(descriptor, 40), 573668865u);
  EXPECT_EQ(at<uint32_t>(descriptor, 44), 15u);
}

TEST_F(LoadRecords, QelMainKeepsTableAndKernelService) {
  EXPECT_EQ(g_hostTable, standin::table());
  EXPECT_EQ(g_kernelService, static_cast<void*>(standin::kernelService()));
}

TEST_F(LoadRecords, VersionBlockIsCopiedWholeAndAnswerIsZero) {
  uint8_t buffer[300];
  // The fill marks bytes not yet written. The loops can find where the copy ends, at 208, only
  // because no byte of the block is itself 0xAA.
  std::memset(buffer, 0xAA, sizeof buffer);
  EXPECT_EQ(zqvercn1(buffer), 0);
  for (size_t i = 0; i < 208; ++i) ASSERT_NE(buffer[i], 0xAA) << "byte " << i << " not written";
  for (size_t i = 208; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0xAA) << "byte " << i << " written";
  uint8_t again[208];
  zqvercn1(again);
  EXPECT_EQ(std::memcmp(buffer, again, 208), 0);
}
}  // namespace
