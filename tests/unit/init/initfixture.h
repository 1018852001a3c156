// Engines created on the stand-in host with a chosen session, support-module
// preset and interrupt variable. The environment variable is restored and the
// ZAVIMPLA module's backend put back to odbc at the end.
#pragma once
#include <cstdlib>
#include <optional>
#include <string>

#include "host/cli/clicontrol.h"
#include "frame/privateblock.h"
#include "tests/unit/frame/fixture.h"

class InitTest : public HostTest {
 protected:
  static constexpr const char* kVariable = "ZAV_IMPALA_ENABLE_INTERRUPT";

  void SetUp() override {
    HostTest::SetUp();
    unsetenv(kVariable);
    const char* dir = std::getenv("TARNWICK_MODULE_DIR");
    ASSERT_NE(dir, nullptr);
    ASSERT_TRUE(cli.open(dir));
    cli.selectBackend("odbc");
  }
  void TearDown() override {
    unsetenv(kVariable);
    cli.selectBackend("odbc");
    HostTest::TearDown();
  }

  static void setInterrupt(const std::optional<std::string>& value) {
    if (value) {
      setenv(kVariable, value->c_str(), 1);
    } else {
      unsetenv(kVariable);
    }
  }
  // The script backend with these lines behind the interface.
  void script(const char* text) {
    ASSERT_EQ(cli.selectBackend("script"), 0);
    ASSERT_EQ(cli.loadScript(text), 0) << cli.scriptErrors();
  }

  EngineControlBlock* ecb() const { return record.ecb; }
  EnginePrivateBlock* block() const { return record.ecb->privateBlock; }

  ZavimplaModule cli;
};
