// Insert tests' fixture: an engine on the stand-in host with the call-level
// interface behind the `script` backend, and one table opened for output:
// its context, connection (a ConnectionRecord over a scripted connection
// handle), option levels with generic rows, FileRecord with its input
// statement, columns and the host's record image. Every script starts with
// the environment and connection the fixture allocates itself (handles #1
// and #2), so the insert statement is #3.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "fixtures/odbcenv.h"
#include "frame/cli.h"
#include "frame/connrecord.h"
#include "frame/controlblock.h"
#include "frame/filerecord.h"
#include "frame/hostcalls.h"
#include "frame/privateblock.h"
#include "frame/routines.h"
#include "frame/statusnames.h"
#include "host/cli/clicontrol.h"
#include "host/runtime/standin.h"
#include "options/optionrows.h"
#include "transfer/insert.h"

extern "C" const ImageInformationBlock* qel_main(HostRoutineTable* table, uint64_t);

namespace inserttest {

inline ZavimplaModule& cli() {
  static ZavimplaModule m;
  static bool opened = m.open(fixtures::moduleDir());
  EXPECT_TRUE(opened) << "libZAVIMPLA.so";
  return m;
}

// A host column: name, kind (1 numeric, 2 character, 6 varying), engine SQL
// type, description length, host field length, date/time category,
// nullable, partition position.
struct Col {
  const char* name;
  uint8_t kind;
  int16_t type;
  int32_t length = 0;
  int32_t field = 8;
  int32_t category = 0;
  int16_t nullable = 1;
  int32_t partition = 0;
};

// The table name the host's SQL generator slot appends.
inline StatusCode tableName(StatementContext* ctx, SqlTextBuffer* out) {
  return fwTextAppend(ctx->connection->ecb, ctx->sqlTableName.text, ctx->sqlTableName.length, out);
}

class InsertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clear();
    standin::reset();
    if (wideSession) standin::setSession(true, standin::kUtf8, true);
    image = qel_main(standin::table(), 0);
    int32_t status = 0;
    CreationRecord creation{nullptr, nullptr, nullptr, &status};
    ASSERT_EQ(image->modules[0]->create(nullptr, &creation), 0);
    ecb = creation.ecb;
    ecb->iptblname = reinterpret_cast<VectorRoutine*>(&tableName);
    ASSERT_EQ(cli().selectBackend("script"), 0);
    ASSERT_EQ(cli().loadScript(""), 0);

    pool = standin::createPool();
    libname.table = libnameRows;
    libname.genericTable = libnameGeneric;
    dataSet.table = dataSetRows;
    dataSet.genericTable = dataSetGeneric;
    std::strcpy(connRecord.identifierQuote, "`");
    connRecord.dbMaxBytes = 1;
    connection.ecb = ecb;
    connection.record = &connRecord;
    connection.libnameOptions = &libname;
    connection.diag.message = connectionMessage;
    file.slots[kInputSlot] = &input;
    file.nullText = " ";
    ctx.file = &file;
    ctx.connection = &connection;
    ctx.openMode = kOpenOutput;
    ctx.columns = &list;
    ctx.pool = pool;
    ctx.dataSetOptions = &dataSet;
    ctx.diag.message = message;
    ctx.sqlTableName = CountedText{3, 0, const_cast<char*>("tbl"), nullptr};
    ctx.tableName = ctx.sqlTableName;
  }
  void TearDown() override {
    svcPoolDestroy(pool);
    if (ecb != nullptr) ecb->ipdestroy(ecb);
    EXPECT_EQ(standin::problems(), std::vector<std::string>{});
    EXPECT_EQ(standin::unexpected(), std::vector<std::string>{});
    EXPECT_EQ(standin::leaks(), std::vector<std::string>{});
    EXPECT_EQ(std::string(cli().scriptErrors()), "");
    cli().selectBackend("odbc");
  }

  // Fresh records, for tests that run several cases through TearDown and SetUp.
  void clear() {
    for (OptionEntry* rows : {libnameRows, libnameGeneric, dataSetRows, dataSetGeneric})
      std::memset(static_cast<void*>(rows), 0, sizeof(OptionEntry) * (rows == libnameRows ? libopt::kRowCount
                                                                       : rows == dataSetRows ? dsopt::kRowCount : 32));
    libname = dataSet = OptionSet{};
    connRecord = ConnectionRecord{};
    connection = ConnectionContext{};
    input = StatementRecord{};
    file = FileRecord{};
    ctx = StatementContext{};
    list = ColumnList{};
    hosts.clear(), descriptions.clear(), record.clear(), varying.clear(), texts.clear(), values.clear();
  }

  // The script after the fixture's own environment and connection.
  void script(const std::string& text) {
    ASSERT_EQ(cli().loadScript(("cliAllocEnv -> 0\ncliAllocConnect env=#1 -> 0\n" + text).c_str()), 0)
        << cli().scriptErrors();
    ErrorRecord err{};
    CliHandle env = nullptr;
    ASSERT_EQ(cliAllocEnv(&env, &err), 0);
    ASSERT_EQ(cliAllocConnect(env, &connRecord.connection, &err), 0);
  }
  std::string callLog() const { return cli().callLog(); }
  // The cliExecute lines of the call log, without their statement.
  std::vector<std::string> executions() const {
    std::vector<std::string> out;
    std::string log = callLog();
    for (size_t at = 0; at < log.size();) {
      size_t end = log.find('\n', at);
      std::string line = log.substr(at, end - at);
      if (line.rfind("cliExecute", 0) == 0) {
        size_t p = line.find("params=");
        out.push_back(p == std::string::npos ? "" : line.substr(p + 7));
      }
      at = end == std::string::npos ? log.size() : end + 1;
    }
    return out;
  }

  // Columns at consecutive 8-byte-aligned offsets of the record; varying
  // columns get their 4-byte length slot after the fields.
  void columns(std::initializer_list<Col> cols) {
    hosts.assign(cols.size(), HostColumn{});
    descriptions.assign(cols.size(), ColumnDescription{});
    int32_t offset = 0;
    size_t i = 0;
    for (const Col& c : cols) {
      HostColumn& h = hosts[i];
      ColumnDescription& d = descriptions[i];
      d.name = CountedText{static_cast<int32_t>(std::strlen(c.name)), 0, const_cast<char*>(c.name), nullptr};
      d.sqlType = c.type;
      d.length = c.length;
      d.binding.nullable = c.nullable;
      d.partitionPosition = c.partition;
      if (c.partition > 0) ++input.partitionCount;
      h.description = &d;
      h.name = c.name;
      h.nameLength = static_cast<int16_t>(std::strlen(c.name));
      h.kind = c.kind;
      h.dateTimeCategory = c.category;
      h.recordOffset = offset;
      if (c.kind == 6) {
        h.recordLength = 8;
        h.varyingBufferSize = c.field;
        h.maxChars = c.field;
      } else {
        h.recordLength = c.field;
      }
      offset += (h.recordLength + 7) & ~7;
      ++i;
    }
    for (HostColumn& h : hosts)
      if (h.kind == 6) h.varyingLengthOffset = offset, offset += 8;
    list.columns = hosts.data();
    list.columnCount = list.entryCount = static_cast<int32_t>(cols.size());
    record.assign(static_cast<size_t>(offset), ' ');
  }

  // Row values into the record image.
  void put(size_t c, double v) { std::memcpy(record.data() + hosts[c].recordOffset, &v, 8); }
  void put(size_t c, const std::string& text) {
    HostColumn& h = hosts[c];
    if (h.kind == 6) {
      const std::string& kept = varying.emplace_back(text);
      const char* p = kept.data();
      const int32_t n = static_cast<int32_t>(kept.size());
      std::memcpy(record.data() + h.recordOffset, &p, sizeof p);
      std::memcpy(record.data() + h.varyingLengthOffset, &n, sizeof n);
      return;
    }
    std::memset(record.data() + h.recordOffset, ' ', static_cast<size_t>(h.recordLength));
    std::memcpy(record.data() + h.recordOffset, text.data(), std::min(text.size(), size_t(h.recordLength)));
  }
  StatusCode insert() { return ipins(&ctx, record.data()); }

  // An option row given by the user with a number.
  void give(OptionEntry& row, int32_t n) {
    OptionValue& v = values.emplace_back();
    v.slot[0].length = n;
    row.value = &v;
    row.present = row.givenByUser = 1;
  }
  void give(OptionEntry& row, const std::string& text) {
    const std::string& t = texts.emplace_back(text);
    OptionValue& v = values.emplace_back();
    v.slot[0] = CountedText{static_cast<int32_t>(t.size()), 0, const_cast<char*>(t.data()), nullptr};
    row.value = &v;
    row.present = row.givenByUser = 1;
  }
  void insertbuff(int32_t rows) { give(libnameRows[libopt::kInsertbuff], rows); }

  StatementRecord* statement() { return file.slots[kInsertSlot]; }
  BindingRecord* bindings() { return statement()->bindings; }

  bool wideSession = false;
  const ImageInformationBlock* image = nullptr;
  EngineControlBlock* ecb = nullptr;
  MemoryPool* pool = nullptr;
  OptionEntry libnameRows[libopt::kRowCount]{};
  OptionEntry libnameGeneric[32]{};
  OptionEntry dataSetRows[dsopt::kRowCount]{};
  OptionEntry dataSetGeneric[32]{};
  OptionSet libname{};
  OptionSet dataSet{};
  ConnectionRecord connRecord{};
  ConnectionContext connection{};
  StatementRecord input{};
  FileRecord file{};
  StatementContext ctx{};
  ColumnList list{};
  std::vector<HostColumn> hosts;
  std::vector<ColumnDescription> descriptions;
  std::vector<char> record;
  std::deque<std::string> varying, texts;
  std::deque<OptionValue> values;
  char message[kDiagMessageCapacity + 16]{};
  char connectionMessage[kDiagMessageCapacity + 16]{};
};

}  // namespace inserttest
