// The catalog modules' exports and CatalogObject, driven as the host drives
// them: registration, object creation and its failures, lookups by set and
// number, termination.
#include <climits>
#include <cstring>

#include "catalog_access.h"

using namespace catalogtest;

namespace {

// Runs each test once per language on a module opened for it, and compares the number of live
// pools before and after.
class CatalogModuleTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    module_ = openModule(GetParam());
    ASSERT_NE(module_.entry, nullptr);
    // The count is a baseline, so pools alive before the test do not disturb the comparison.
    livePools_ = standin::liveCatalogPools();
  }
  void TearDown() override {
    // The failure switches live outside the fixture; resetting them keeps an unused one from
    // hitting the next test.
    standin::failCatalogPoolCreate(0);
    standin::failCatalogAlloc(0);
    EXPECT_EQ(standin::liveCatalogPools(), livePools_) << "a catalog pool outlived its test";
  }
  CatalogModule module_;
  int32_t livePools_ = 0;
};

TEST_P(CatalogModuleTest, EntryBuildsTheObjectAndCattermFreesItsPool) {
  int context = 0;
  CatalogObject* object = module_.entry(&context);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(standin::liveCatalogPools(), livePools_ + 1);
  EXPECT_EQ(object->magic, kCatalogMagic);
  EXPECT_EQ(object->context, &context);
  EXPECT_NE(object->pool, nullptr);

  uint64_t v[3] = {0, 0, 0};
  EXPECT_EQ(object->catextver(object, &v[0], &v[1], &v[2]), 0);
  EXPECT_EQ(std::vector<uint64_t>(v, v + 3), (std::vector<uint64_t>{7, 1, 1}));
  // v still holds 7, 1, 1 from the call above, so the first value can read 1 only if catifver
  // writes it.
  EXPECT_EQ(object->catifver(object, &v[0], &v[1], &v[2]), 0);
  EXPECT_EQ(std::vector<uint64_t>(v, v + 3), (std::vector<uint64_t>{1, 1, 1}));

  EXPECT_EQ(object->catterm(object), 0);
  EXPECT_EQ(standin::liveCatalogPools(), livePools_);
}

TEST_P(CatalogModuleTest, FailedCreationLeavesNoPool) {
  // Pools and blocks are counted separately: a block could stay behind even when the number of
  // pools is right.
  int32_t blocks = standin::liveCatalogBlocks();
  standin::failCatalogPoolCreate(1);
  EXPECT_EQ(module_.entry(nullptr), nullptr);
  // Here the pool is created and the allocation after it fails, so entry has to give the pool back
  // before it returns null.
  standin::failCatalogAlloc(1);
  EXPECT_EQ(module_.entry(nullptr), nullptr);
  EXPECT_EQ(standin::liveCatalogPools(), livePools_);
  EXPECT_EQ(standin::liveCatalogBlocks(), blocks);
}

TEST_P(CatalogModuleTest, EntryWithoutARegisteredTableGivesNoObject) {
  // A null table withdraws the registration, and entry must refuse instead of calling through it.
  module_.zqextent(nullptr);
  EXPECT_EQ(module_.entry(nullptr), nullptr);
  CatalogExtensionTable empty{};  // a table without its pool routine
  module_.zqextent(&empty);
  EXPECT_EQ(module_.entry(nullptr), nullptr);

  uint64_t major = 0, minor = 0;
  // Registers a complete table again, this time through zqextver, which also reports version 7.1.
  // Only after this can entry build an object.
  EXPECT_EQ(module_.zqextver(standin::catalogExtensionTable(), &major, &minor), 0);
  EXPECT_EQ(major, 7u);
  EXPECT_EQ(minor, 1u);
  CatalogObject* object = module_.entry(nullptr);
  ASSERT_NE(object, nullptr);
  object->catterm(object);
}

TEST_P(CatalogModuleTest, VersionBlockIsCopiedWhole) {
  unsigned char buffer[kVersionBlockSize + 16];
  // The 16 bytes behind the block keep the 0xEE pattern unless the copy runs past
  // kVersionBlockSize.
  std::memset(buffer, 0xEE, sizeof buffer);
  EXPECT_EQ(module_.zqvercn1(buffer), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer)), "lumcat" + module_.language);
  for (size_t i = kVersionBlockSize; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xEE) << "byte " << i;
}

TEST_P(CatalogModuleTest, LookupsAnswerByFullSetAndNumber) {
  CatalogObject* object = module_.entry(nullptr);
  ASSERT_NE(object, nullptr);
  // 1027 + 65536 equals 1027 in its low 16 bits, so a lookup that compared only those would
  // wrongly find the set.
  const int64_t sets[] = {1027, 1026, 0, -1, 1028, 2040, 65535, 1027 + 65536, INT_MIN, INT_MAX};
  // 65537 and 65536 + 94 try the same with numbers 1 and 94. Pairs such as 94 and 95 stand on the
  // two sides of a gap.
  const int64_t numbers[] = {1, 94, 95, 97, 98, 103, 104, 149, 150, 158, 159, 199, 200, 242, 243,
                             0, -1, 65537, 65536 + 94, 2047, INT_MIN, INT_MAX};
  for (int64_t set : sets) {
    for (int64_t number : numbers) {
      // The pointer starts non-null, so a miss shows that catfind itself sets it to null.
      const char* text = "untouched";
      int32_t rc = object->catfind(object, &text, static_cast<int32_t>(set), static_cast<int32_t>(number));
      bool found = set == 1027 && present(number);
      SCOPED_TRACE("set " + std::to_string(set) + " number " + std::to_string(number));
      if (found) {
        EXPECT_EQ(rc, 0);
        ASSERT_NE(text, nullptr);
        EXPECT_NE(text[0], '\0');
      } else {
        EXPECT_EQ(rc, kCatalogNotFound);
        EXPECT_EQ(text, nullptr);
      }
    }
    EXPECT_EQ(object->cathasset(object, static_cast<int32_t>(set)), set == 1027 ? 0 : kCatalogNotFound)
        << "cathasset " << set;
  }
  object->catterm(object);
}

TEST_P(CatalogModuleTest, NoObjectIsAnsweredWithoutTouchingTheOutput) {
  CatalogObject* object = module_.entry(nullptr);
  ASSERT_NE(object, nullptr);
  const char* text = "untouched";
  // Without an object the output keeps its old value, unlike a miss on a valid object, which
  // clears it.
  EXPECT_EQ(object->catfind(nullptr, &text, 1027, 1), kCatalogNoObject);
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(object->cathasset(nullptr, 1027), kCatalogNoObject);
  object->catterm(object);
}

INSTANTIATE_TEST_SUITE_P(AllLanguages, CatalogModuleTest, ::testing::ValuesIn(kLanguages));

}  // namespace
