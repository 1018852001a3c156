// A library with a ConnectionRecord of its own and one open table's records,
// on the stand-in host with the script backend: what catalog queries and
// keyed lookups work on.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "frame/cli.h"
#include "frame/filerecord.h"
#include "frame/statusnames.h"
#include "frame/xdbislots.h"
#include "unit/connect/library.h"
#include "util/helpers.h"

// A library with a ConnectionRecord of its own and one open table's records.
class CatalogQuery : public conntest::Engine {
 protected:
  void open(const std::string& options) {
    lib = &library(options);
    record = static_cast<ConnectionRecord*>(poolalloc(lib->pool, sizeof(ConnectionRecord), 0));
    lib->context.record = record;
    ctx.connection = &lib->context;
    ctx.pool = lib->pool;
    ctx.statementNumber = 3;
    ctx.diag.message = message;
    ctx.file = &file;
    file.slots[kInputSlot] = &input;
    ASSERT_EQ(fwTextInit(ecb, lib->pool, &input.sqlText, 256), 0);
    ASSERT_EQ(fwTextInit(ecb, lib->pool, &file.sqlText, 256), 0);
  }
  // The interface's environment and connection handles #1 and #2.
  void connectionHandles(const std::string& rest) {
    script("cliAllocEnv -> 0\ncliAllocConnect env=#1 -> 0\n" + rest);
    ErrorRecord err{};
    ASSERT_EQ(cliAllocEnv(&env, &err), 0);
    ASSERT_EQ(cliAllocConnect(env, &record->connection, &err), 0);
  }
  void TearDown() override {
    if (lib != nullptr) {
      fwTextFree(ecb, &input.sqlText);
      fwTextFree(ecb, &file.sqlText);
    }
    conntest::Engine::TearDown();
  }
  std::string diagnostic() const { return std::string(message, static_cast<size_t>(ctx.diag.messageLength)); }

  conntest::Library* lib = nullptr;
  ConnectionRecord* record = nullptr;
  CliHandle env = nullptr;
  StatementContext ctx{};
  FileRecord file{};
  StatementRecord input{};
  char message[kDiagMessageCapacity + 16]{};
};

