// The helpers that only pass through to the host: the clock and the pools.
#include "fakehost.h"

namespace {

struct ClockCall {
  int32_t what = 0;
  uint32_t flags = 0;
  KernelService* self = nullptr;
  bool gotArray = false;
} clockCall;

int32_t fakeClock(int32_t what, double* out, uint32_t flags, KernelService* self) {
  clockCall = {what, flags, self, out != nullptr};
  out[0] = 2000000000.75;
  out[1] = 3600.5;
  return 0;
}

TEST_F(UtilTest, HostnowIsTheClocksDifference) {
  host.service.ksvcClock = &fakeClock;
  EXPECT_DOUBLE_EQ(hostnow(), 2000000000.75 - 3600.5);
  EXPECT_EQ(clockCall.what, 16);
  EXPECT_EQ(clockCall.flags, 0x10800000u);
  EXPECT_EQ(clockCall.self, &host.service);
  EXPECT_TRUE(clockCall.gotArray);
}

struct FakePool {
  MemoryPool pool{&allocate, &release};
  static inline MemoryPool* seenPool;
  static inline void* seenBlock;
  static inline int64_t seenSize;
  static inline int32_t seenFlags, frees;
  static inline char block[64];
  static void* allocate(MemoryPool* p, int64_t size, int32_t flags) {
    seenPool = p, seenSize = size, seenFlags = flags;
    return size > 64 ? nullptr : block;
  }
  static int32_t release(MemoryPool* p, void* b, int64_t size, int32_t flags) {
    seenPool = p, seenBlock = b, seenSize = size, seenFlags = flags, ++frees;
    return -1;  // a failing free must not change poolfree's answer
  }
};

TEST_F(UtilTest, PoolCallsPassThrough) {
  FakePool fake;
  EXPECT_EQ(poolalloc(&fake.pool, 48, 6), FakePool::block);
  EXPECT_EQ(FakePool::seenPool, &fake.pool);
  EXPECT_EQ(FakePool::seenSize, 48);
  EXPECT_EQ(FakePool::seenFlags, 6);
  EXPECT_EQ(poolalloc(&fake.pool, 65, 0), nullptr);  // out of memory comes back as NULL

  EXPECT_EQ(poolfree(&fake.pool, FakePool::block, 0xFFFFFFFF, 4), 0);
  EXPECT_EQ(FakePool::seenBlock, FakePool::block);
  EXPECT_EQ(FakePool::seenSize, 0xFFFFFFFF);
  EXPECT_EQ(FakePool::seenFlags, 4);
  EXPECT_EQ(FakePool::frees, 1);

  // Cleanup may free a block it never got; the host is not bothered with it.
  EXPECT_EQ(poolfree(&fake.pool, nullptr, 16, 0), 0);
  EXPECT_EQ(FakePool::frees, 1);
}

}  // namespace
