// Option descriptions through the host's option service: buffers sized for
// each level, filled from the engine's rows, and never left half-made.
#include <cstring>
#include <string>

#include "host/runtime/optionservice.h"
#include "options/options.h"
#include "options/optionstatus.h"
#include "unit/options/fakehost.h"

namespace {

// Drives the option service's describe and free routines against both option levels and checks the
// buffers they hand out. The fixture builds the two tables, lets ipoptvec fill the service's
// routine slots, and passes request records that lead to the levels. Results arrive in a pair of
// holders, whose buffers come from a separate counting pool, so a leak or a wrongly sized free
// shows up there. After any failure both holders must be empty again.
constexpr int64_t kLibnameBytes = 134976;
// Both sizes are the row count times 3648 bytes: 37 * 3648 = 134976 and 18 * 3648 = 65664. Adding
// a row to a table changes its figure here.
constexpr int64_t kDataSetBytes = 65664;
constexpr StatusCode kDescribeFailed = static_cast<StatusCode>(0x80003900);

// Member order matters: host comes first so that g_hostTable is set before SetUp calls the
// builders, and requests follows the levels whose addresses it stores.
class Descriptions : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(iplbotab(&lib.set), 0);
    ASSERT_EQ(ipdsotab(&ds.set), 0);
    service = standinOptionService();
    ASSERT_EQ(ipoptvec(service), 0);
  }
  // The injected failure is set through a free function, not kept in the fixture, so it is
  // switched off here before the next test.
  void TearDown() override { standinFailDescribe(0, 0); }
  // The buffer is read as an array indexed by table row. There is no range check, so the holder
  // must have been filled first.
  const StandinOptionDescription& at(const OptionDescriptionList& l, int row) {
    return reinterpret_cast<const StandinOptionDescription*>(l.buffer)[row];
  }
  void expectEmpty(const OptionDescriptionList& l) {
    EXPECT_EQ(l.count, 0);
    EXPECT_EQ(l.buffer, nullptr);
  }
  fakehost::Host host;
  fakehost::Level lib, ds;
  fakehost::Requests requests{&lib.set, &ds.set};
  // Kept apart from the levels' own pools, so live holds description buffers and no tables.
  fakehost::Pool pool;
  OptionServiceTable* service = nullptr;
  OptionDescriptionList libHolder{}, dsHolder{};
  OptionHolderPair pair{&libHolder, &dsHolder};
};

TEST_F(Descriptions, VectorHandsOverTheFourRoutines) {
  EXPECT_EQ(service->describe, ipoptdesc);
  EXPECT_EQ(service->free, ipoptfree);
  EXPECT_EQ(service->describeLibrary, ipoptdescl);
  EXPECT_EQ(service->freeLibrary, ipoptfreel);
}

TEST_F(Descriptions, BothLevelsDescribedAndFreed) {
  ASSERT_EQ(service->describe(service, requests.info, pool.pool(), &pair), 0);
  EXPECT_EQ(libHolder.count, 37);
  EXPECT_EQ(dsHolder.count, 18);
  EXPECT_EQ(pool.live.at(libHolder.buffer), kLibnameBytes);
  EXPECT_EQ(pool.live.at(dsHolder.buffer), kDataSetBytes);
  EXPECT_STREQ(at(libHolder, 1).names[4], "USING");
  EXPECT_EQ(at(libHolder, 1).credential, 1);
  EXPECT_STREQ(at(libHolder, 34).keywords[3], "MAPR");
  EXPECT_STREQ(at(dsHolder, 17).names[0], "SCRATCH_DB");
  // SCRATCH_DB's messages start at 1027/237, so its third one is 237 + 2 = 239, packed as
  // 0x2018EF.
  EXPECT_EQ(at(dsHolder, 17).help[2], 1027u << 11 | 239);

  ASSERT_EQ(service->free(service, requests.info, pool.pool(), &pair), 0);
  expectEmpty(libHolder);
  expectEmpty(dsHolder);
  EXPECT_TRUE(pool.live.empty());
  // The pool rejects a release whose size differs from the allocation, so zero here also proves
  // that both byte sizes were passed back correctly.
  EXPECT_EQ(pool.badFrees, 0);
  // Freeing again finds nothing to free.
  ASSERT_EQ(service->free(service, requests.info, pool.pool(), &pair), 0);
  EXPECT_EQ(pool.badFrees, 0);
}

TEST_F(Descriptions, LibraryLevelOnly) {
  ASSERT_EQ(service->describeLibrary(service, requests.library, pool.pool(), &pair), 0);
  EXPECT_EQ(libHolder.count, 37);
  EXPECT_EQ(pool.live.at(libHolder.buffer), kLibnameBytes);
  EXPECT_STREQ(at(libHolder, 2).names[2], "DSN");
  // The pair has both holders, but the library routine must leave the data set one alone.
  expectEmpty(dsHolder);
  ASSERT_EQ(service->freeLibrary(service, requests.library, pool.pool(), &pair), 0);
  expectEmpty(libHolder);
  EXPECT_TRUE(pool.live.empty());
}

struct HalfWay {
  const char* what;
  int failAlloc;     // the pool's Nth allocation fails; 0 none
  int failDescribe;  // the service's Nth description fails; 0 none
  StatusCode rc;
};

// Failing the second allocation or the second description hits the data set level after the
// libname buffer was obtained, so that buffer has to be released as well.
TEST_F(Descriptions, FailuresLeaveBothHoldersEmpty) {
  const HalfWay cases[] = {
      {"libname buffer", 1, 0, kStatusNoMemory},
      {"data set buffer", 2, 0, kStatusNoMemory},
      {"libname description", 0, 1, kDescribeFailed},
      {"data set description", 0, 2, kDescribeFailed},
  };
  for (const HalfWay& c : cases) {
    SCOPED_TRACE(c.what);
    // Both settings are rewritten for each case, so a 0 also disarms what the previous case
    // injected.
    pool.failAt = c.failAlloc;
    standinFailDescribe(c.failDescribe, kDescribeFailed);
    EXPECT_EQ(service->describe(service, requests.info, pool.pool(), &pair), c.rc);
    expectEmpty(libHolder);
    expectEmpty(dsHolder);
    EXPECT_TRUE(pool.live.empty());
    // Freeing after a failed describe must succeed and release nothing, which works because the
    // holders were emptied.
    EXPECT_EQ(service->free(service, requests.info, pool.pool(), &pair), 0);
    EXPECT_EQ(pool.badFrees, 0);
  }
  for (const HalfWay& c : {HalfWay{"library buffer", 1, 0, kStatusNoMemory},
                           HalfWay{"library description", 0, 1, kDescribeFailed}}) {
    SCOPED_TRACE(c.what);
    pool.failAt = c.failAlloc;
    standinFailDescribe(c.failDescribe, kDescribeFailed);
    EXPECT_EQ(service->describeLibrary(service, requests.library, pool.pool(), &pair), c.rc);
    expectEmpty(libHolder);
    EXPECT_TRUE(pool.live.empty());
  }
}

TEST_F(Descriptions, MissingLevelsAreRefused) {
  // This level has a set and a pool, but no builder ran on it; it must be refused just like a null
  // level.
  fakehost::Level unbuilt;
  fakehost::Requests noDataSet{&lib.set, nullptr};
  fakehost::Requests unbuiltDataSet{&lib.set, &unbuilt.set};
  fakehost::Requests noLibname{nullptr, &ds.set};
  for (auto* r : {&noDataSet, &unbuiltDataSet, &noLibname}) {
    EXPECT_EQ(service->describe(service, r->info, pool.pool(), &pair), kStatusEngineBlockAccess);
    expectEmpty(libHolder);
    expectEmpty(dsHolder);
  }
  EXPECT_EQ(service->describeLibrary(service, noLibname.library, pool.pool(), &pair), kStatusEngineBlockAccess);
  EXPECT_EQ(service->describe(service, nullptr, pool.pool(), &pair), kStatusEngineBlockAccess);
  // A missing data set holder is refused even though the libname holder is there, and nothing may
  // stay allocated.
  OptionHolderPair half{&libHolder, nullptr};
  EXPECT_EQ(service->describe(service, requests.info, pool.pool(), &half), kStatusEngineBlockAccess);
  EXPECT_TRUE(pool.live.empty());
}

}  // namespace
