// Open and close tests' fixture: an engine on the stand-in host with the
// call-level interface behind the `script` backend, one library and one table
// context. The library's ConnectionRecord holds a connection (#2) and an
// immediate statement (#3) that the fixture takes from the interface itself
// (after the environment, #1), so a test's script starts at handle #4. The
// table context has a statement pool of its own, which must hold no block
// once the table is closed. At the end the script must be played out, the
// fixture's handles are freed through it, and the host must have seen no
// misuse, no unexpected call and no live pool.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/watchdog.h"
#include "fixtures/odbcenv.h"
#include "frame/cli.h"
#include "frame/controlblock.h"
#include "frame/filerecord.h"
#include "frame/hostcalls.h"
#include "frame/privateblock.h"
#include "frame/routines.h"
#include "frame/statusnames.h"
#include "host/cli/clicontrol.h"
#include "host/runtime/optionservice.h"
#include "host/runtime/standin.h"
#include "options/options.h"

extern "C" const ImageInformationBlock* qel_main(HostRoutineTable* table, uint64_t);

namespace opentest {

inline ZavimplaModule& cli() {
  static ZavimplaModule m;
  static bool opened = m.open(fixtures::moduleDir());
  EXPECT_TRUE(opened) << "libZAVIMPLA.so";
  return m;
}

constexpr uint32_t kInput = 0x1, kOutput = 0x2, kUpdate = 0x8;
constexpr int32_t kStatementNumber = 7;
constexpr int32_t kConnectionNumber = 3;

// The interface's lines for the fixture's own handles.
inline const std::string kHandles =
    "cliAllocEnv -> 0\ncliAllocConnect env=#1 -> 0\ncliAllocStmt conn=#2 number=-1 -> 0\n";
inline const std::string kHandlesFreed =
    "cliFreeStmt stmt=#3 option=1 number=-1 -> 0\ncliDisconnect conn=#2 -> 0\ncliFreeEnv env=#1 -> 0\n";
// The table's first statement as a prepare allocates it, and its drop at close.
inline const std::string kAllocate = "cliAllocStmt conn=#2 number=7 -> 0\n";
inline const std::string kDrop = "cliFreeStmt stmt=#4 option=1 number=7 -> 0\n";
inline const std::string kReadOnly = "cliSetConnectAttr conn=#2 attribute=101 value=1 length=-6 -> 0\n";
inline const std::string kReadWrite = "cliSetConnectAttr conn=#2 attribute=101 value=0 length=-6 -> 0\n";

inline std::string hex(StatusCode code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<uint32_t>(code));
  return text;
}

class Open : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::reset();
    standin::setEngineTrace(true);
    ASSERT_EQ(cli().selectBackend("script"), 0);
    if (withListener()) {
      standin::setEnv("ZAV_IMPALA_ENABLE_INTERRUPT", "YES");
      ASSERT_EQ(cli().loadScript("cliListenerEntry -> 0\n"), 0);
    } else {
      ASSERT_EQ(cli().loadScript(""), 0);
    }
    image = qel_main(standin::table(), 0);
    int32_t status = 0;
    CreationRecord creation{nullptr, nullptr, nullptr, &status};
    ASSERT_EQ(image->modules[0]->create(nullptr, &creation), 0);
    ecb = creation.ecb;
    ASSERT_EQ(ecb->privateBlock->listener != nullptr, withListener());

    optionPool = standin::createPool();
    statementPool = standin::createPool();
    lib.pool = ds.pool = optionPool;
    connection.record = &record;
    connection.pool = optionPool;
    connection.ecb = ecb;
    connection.libnameOptions = &lib;
    connection.connectionNumber = kConnectionNumber;
    connection.diag.message = connectionMessage;
    ctx.connection = &connection;
    ctx.pool = statementPool;
    ctx.tableName = CountedText{4, 5, const_cast<char*>("CARS"), nullptr};
    ctx.statementNumber = kStatementNumber;
    ctx.dataSetOptions = &ds;
    ctx.diag.message = message;
    ctx.session = &hostSession;
  }

  void TearDown() override {
    EXPECT_EQ(ctx.file, nullptr) << "the table was left open";
    if (played) {
      ErrorRecord err{};
      cliFreeStmt(&connection, record.immStmt, 1, -1, &err);
      cliDisconnect(record.connection, &err);
      cliFreeEnv(environment, &err);
      EXPECT_EQ(std::string(cli().scriptErrors()), "");
    }
    EXPECT_EQ(standin::liveBlocks(statementPool), 0) << "blocks of the table not returned";
    svcPoolDestroy(statementPool);
    svcPoolDestroy(optionPool);
    if (ecb != nullptr) ecb->ipdestroy(ecb);
    EXPECT_EQ(standin::problems(), std::vector<std::string>{});
    EXPECT_EQ(standin::unexpected(), std::vector<std::string>{});
    EXPECT_EQ(standin::leaks(), std::vector<std::string>{});
    cli().selectBackend("odbc");
  }

  virtual bool withListener() const { return false; }

  // Library and data set options, as the host parses them.
  void options(const std::string& libText, const std::string& dsText = "") {
    OptionParseStatus status{};
    ASSERT_EQ(standinParseOptionText(iplbpar, &lib, ecb, libText, &status), 0) << libText;
    ASSERT_EQ(iplbdflt(&lib), 0);
    ASSERT_EQ(standinParseOptionText(ipdspar, &ds, ecb, dsText, &status), 0) << dsText;
    ASSERT_EQ(ipdsdflt(&ds), 0);
    lib.genericTable = libGeneric;
    ds.genericTable = dsGeneric;
  }
  // A row of a host generic table given by the user with this text.
  void generic(OptionEntry* rows, int row, const std::string& value) {
    const std::string& t = texts.emplace_back(value);
    OptionValue& v = values.emplace_back();
    v.slot[0] = CountedText{static_cast<int32_t>(t.size()), 0, const_cast<char*>(t.c_str()), nullptr};
    rows[row].value = &v;
    rows[row].present = 1;
    rows[row].givenByUser = 1;
  }

  // Loads the script around the test's lines and takes the fixture's handles.
  void play(const std::string& lines) {
    ASSERT_EQ(cli().loadScript((kHandles + lines + kHandlesFreed).c_str()), 0) << cli().scriptErrors();
    ErrorRecord err{};
    ASSERT_EQ(cliAllocEnv(&environment, &err), 0);
    ASSERT_EQ(cliAllocConnect(environment, &record.connection, &err), 0);
    ASSERT_EQ(cliAllocStmt(record.connection, &record.immStmt, -1, &err), 0);
    record.mainStmt = record.immStmt;
    record.secondConnection = record.connection;
    played = true;
  }

  // What a prepare leaves: the statement handle of a StatementRecord.
  void allocate(StatementRecord* s) {
    ErrorRecord err{};
    ASSERT_EQ(cliAllocStmt(record.connection, &s->hstmt, kStatementNumber, &err), 0);
  }
  void* block(int64_t size) { return statementPool->mpAlloc(statementPool, size, 0); }
  // Result or key columns as describe and keyed access hang them on a statement.
  BindingRecord* binding(int32_t columns) {
    auto* b = static_cast<BindingRecord*>(block(sizeof(BindingRecord)));
    b->columnCount = columns;
    b->columns = static_cast<ColumnBinding*>(block(columns * int64_t{sizeof(ColumnBinding)}));
    return b;
  }
  // The insert statement of slot 2 as the insert set-up leaves it, with R
  // rows per execution and `buffered` rows waiting.
  StatementRecord* insertStatement(int32_t rows, int32_t buffered) {
    auto* s = static_cast<StatementRecord*>(block(sizeof(StatementRecord)));
    EXPECT_EQ(fwTextInit(ecb, statementPool, &s->sqlText, ecb->textCapacity), 0);
    const int32_t columns = 2;
    s->bindings = binding(columns);
    s->insertSizes = static_cast<int32_t*>(block(columns * int64_t{sizeof(int32_t)}));
    BindingRecord* b = s->bindings;
    b->rowsPerExecute = rows;
    b->rowsBuffered = buffered;
    b->paramArrayBytes = 2 * rows;
    b->paramStatus = static_cast<uint16_t*>(block(b->paramArrayBytes));
    b->paramOperation = static_cast<uint16_t*>(block(b->paramArrayBytes));
    b->hostColumns = static_cast<void**>(block(columns * int64_t{sizeof(void*)}));
    s->rowBufferSize = 64 * rows;
    s->rowBuffer = static_cast<uint8_t*>(block(s->rowBufferSize));
    ctx.file->slots[kInsertSlot] = s;
    return s;
  }

  StatementRecord* input() const { return ctx.file->slots[kInputSlot]; }
  StatusCode open(uint32_t mode) {
    ctx.openMode = mode;
    return ipopen(&ctx);
  }

  std::vector<std::string> tracesSince(size_t from) const {
    const std::vector<std::string> all = standin::traces();
    return {all.begin() + static_cast<std::ptrdiff_t>(std::min(from, all.size())), all.end()};
  }
  // Host calls since `from` whose entries start with one of the prefixes.
  static std::vector<std::string> hostCalls(size_t from, std::initializer_list<const char*> prefixes) {
    std::vector<std::string> all = standin::calls(), picked;
    for (size_t i = from; i < all.size(); ++i)
      for (const char* p : prefixes)
        if (all[i].rfind(p, 0) == 0) picked.push_back(all[i]);
    return picked;
  }
  static std::vector<std::string> messageArgs() {
    std::vector<std::string> out;
    for (const standin::MsgArg& a : standin::lastMsgArgs()) out.push_back(a.text());
    return out;
  }

  const ImageInformationBlock* image = nullptr;
  EngineControlBlock* ecb = nullptr;
  MemoryPool* optionPool = nullptr;
  MemoryPool* statementPool = nullptr;
  CliHandle environment = nullptr;
  bool played = false;
  OptionSet lib{};
  OptionSet ds{};
  OptionEntry libGeneric[8]{};
  OptionEntry dsGeneric[8]{};
  std::deque<std::string> texts;
  std::deque<OptionValue> values;
  ConnectionRecord record{};
  ConnectionContext connection{};
  StatementContext ctx{};
  char connectionMessage[kDiagMessageCapacity]{};
  char message[kDiagMessageCapacity]{};
  uint8_t hostSession[8]{};
};

// The same with the interrupt listener running, under a watchdog.
class Interrupted : public Open {
 protected:
  bool withListener() const override { return true; }
  fixtures::Watchdog watchdog{std::chrono::seconds(20), "a close"};
};

}  // namespace opentest
