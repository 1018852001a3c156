// Prepare and describe tests' fixture: an engine on the `script` backend, a
// library connected through it, and one table opened and closed by the
// engine. The script of a test is what follows the connect and the open; the
// disconnect closes it, so a statement handle left undropped shows as an
// outstanding script line.
#pragma once
#include <string>

#include "frame/cli.h"
#include "frame/filerecord.h"
#include "frame/statuscodes.h"
#include "frame/statusnames.h"
#include "transfer/prepare.h"
#include "unit/connect/library.h"

namespace preptest {

inline const std::string kConnect =
    "cliAllocEnv -> 0\n"
    "cliAllocConnect env=#1 -> 0\n"
    "cliSetConnectAttr conn=#2 attribute=110 value=2 length=-6 -> 0\n"
    "cliDriverConnect env=#1 conn=#2 -> 0\n"
    "cliAllocStmt conn=#2 number=-1 -> 0\n"
    "cliGetInfo type=18 -> 0 info=\"2.12.0\"\n"
    "cliGetInfo type=6 -> 0 info=\"libimpala.so\"\n"
    "cliGetInfo type=7 -> 0 info=\"02.06.0011\"\n"
    "cliGetInfo type=29 -> 0 info=\"`\"\n";
inline const std::string kDisconnect =
    "cliFreeStmt stmt=#3 option=1 number=0 -> 0\ncliDisconnect conn=#2 -> 0\ncliFreeEnv env=#1 -> 0\n";
// The input statement's handle (#4, after environment, connection and the
// immediate statement) made by the first prepare, and its drop at close.
// An input statement is made read-only.
inline std::string allocateFor(uint32_t mode) {
  return std::string("cliAllocStmt conn=#2 number=0 -> 0\n") +
         (mode == kOpenInput ? "cliSetStmtAttr stmt=#4 attribute=7 value=1 length=-6 -> 0\n" : "");
}
inline const std::string kAllocate = allocateFor(kOpenInput);
// What an input open sets on the connection.
inline const std::string kReadOnly = "cliSetConnectAttr conn=#2 attribute=101 value=1 length=-6 -> 0\n";
inline const std::string kCloseImmediate = "cliFreeStmt stmt=#3 option=0 number=0 -> 0\n";
inline const std::string kDrop = "cliFreeStmt stmt=#4 option=1 number=0 -> 0\n";
inline std::string prepareOf(const std::string& text, const std::string& answer = "0") {
  return "cliPrepare stmt=#4 text=\"" + text + "\" -> " + answer + "\n";
}

class Table : public conntest::Engine {
 protected:
  void TearDown() override {
    close();
    if (ecb != nullptr && block() != nullptr) {
      block()->sessionToUcs2 = nullptr;
      block()->ucs2ToSession = nullptr;
      block()->extraToSession = nullptr;
    }
    if (lib != nullptr && lib->record() != nullptr) {
      ecb->openConnections = 1;
      EXPECT_EQ(ipdisconnect(&lib->context), 0);
    }
    conntest::Engine::TearDown();
    ecb = nullptr;
    lib = nullptr;
    ctx = StatementContext{};
    list = ColumnList{};
  }

  // Connects with the libname options, opens the table and loads the script:
  // the connect, then `lines`, then the disconnect.
  void start(const std::string& lines, const std::string& options = "SERVER=h", uint32_t mode = kOpenInput) {
    lib = &library(options);
    block()->maxBytesPerChar = 1;
    script(kConnect + (mode == kOpenInput ? kReadOnly : "") + lines + kDisconnect);
    ASSERT_EQ(ipconnect(&lib->context), 0) << conntest::cli().scriptErrors();
    openTable(mode);
  }
  // Opens a table on the library.
  void openTable(uint32_t mode) {
    pool = standin::createPool();
    ctx.connection = &lib->context;
    ctx.pool = pool;
    ctx.openMode = mode;
    ctx.columns = &list;
    ctx.diag.message = message;
    ASSERT_EQ(ipopen(&ctx), 0);
  }
  void sql(const std::string& text) {
    fwTextReset(ecb, &input()->sqlText);
    ASSERT_EQ(fwTextAppend(ecb, text.data(), static_cast<int64_t>(text.size()), &input()->sqlText), 0);
  }
  std::string sqlText() { return std::string(input()->sqlText.text, static_cast<size_t>(input()->sqlText.length)); }

  void close() {
    if (pool == nullptr) return;
    if (ctx.file != nullptr) {
      EXPECT_EQ(ipclose(&ctx), 0);
    }
    svcPoolDestroy(pool);
    pool = nullptr;
  }

  StatementRecord* input() { return ctx.file != nullptr ? ctx.file->slots[kInputSlot] : nullptr; }
  ConnectionRecord* connection() { return lib->record(); }
  BindingRecord* bindings() { return input()->bindings; }
  std::string diagState() const { return std::string(ctx.diag.sqlState); }
  static bool traced(const std::string& line) {
    const auto all = standin::traces();
    return std::find(all.begin(), all.end(), line) != all.end();
  }

  conntest::Library* lib = nullptr;
  MemoryPool* pool = nullptr;
  StatementContext ctx{};
  ColumnList list{};
  char message[kDiagMessageCapacity + 16]{};
};

}  // namespace preptest
