// A fresh stand-in host with the engine's qel_main called on it; at the end
// the host must have seen no misuse, no unexpected call, no live pool and no
// module left loaded.
#pragma once
#include <gtest/gtest.h>

#include "frame/module.h"
#include "frame/routines.h"
#include "host/runtime/standin.h"

extern "C" const ImageInformationBlock* qel_main(HostRoutineTable* table, uint64_t);
extern "C" int32_t zqvercn1(void* out);

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::reset();
    image = qel_main(standin::table(), 0);
  }
  void TearDown() override {
    EXPECT_EQ(standin::problems(), std::vector<std::string>{});
    EXPECT_EQ(standin::unexpected(), std::vector<std::string>{});
    EXPECT_EQ(standin::leaks(), std::vector<std::string>{});
    EXPECT_EQ(standin::loadedModules(), std::vector<std::string>{});
  }

  // Creates an engine; statusIn -1 asks for no call-level-interface module.
  StatusCode create(int32_t statusIn = 0) {
    status = statusIn;
    record = CreationRecord{reinterpret_cast<void*>(1), reinterpret_cast<DbmsCapabilityBlock*>(1),
                            reinterpret_cast<EngineControlBlock*>(1), &status};
    return image->modules[0]->create(nullptr, &record);
  }

  // Calls made since `from`, those starting with `prefix` only when given.
  // Without a prefix the word cache's transcodes are left out: the
  // initialisation tests check those.
  static std::vector<std::string> callsSince(size_t from, const std::string& prefix = "") {
    std::vector<std::string> all = standin::calls(), picked;
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].rfind(prefix, 0) == 0 && (!prefix.empty() || all[i].rfind("coreTranscode ", 0) != 0))
        picked.push_back(all[i]);
    return picked;
  }

  const ImageInformationBlock* image = nullptr;
  CreationRecord record{};
  int32_t status = 0;
};
