// Names, execution and DDL tests' fixture: the connect tests' engine, one
// library (connected through the script when a test needs the server), and
// one statement over it with its data set options, generic option rows,
// FileRecord, input StatementRecord and host columns.
#pragma once
#include <deque>
#include <string>
#include <vector>

#include "frame/filerecord.h"
#include "frame/statuscodes.h"
#include "frame/statusnames.h"
#include "sql/names.h"
#include "unit/connect/library.h"

namespace namestest {

inline const std::string kConnect =
    "cliAllocEnv -> 0\n"
    "cliAllocConnect env=#1 -> 0\n"
    "cliSetConnectAttr conn=#2 attribute=110 value=2 length=-6 -> 0\n"
    "cliDriverConnect env=#1 conn=#2 text=\"DSN=d;\" size=1024 prompt=0 -> 0\n"
    "cliAllocStmt conn=#2 number=-1 -> 0\n";
inline std::string versions(const std::string& dbms) {
  return "cliGetInfo type=18 size=128 -> 0 info=\"" + dbms + "\"\n"
         "cliGetInfo type=6 size=128 -> 0 info=\"libimpala.so\"\n"
         "cliGetInfo type=7 size=128 -> 0 info=\"02.06.0011\"\n"
         "cliGetInfo type=29 size=5 -> 0 info=\"`\"\n";
}
inline const std::string kDisconnect =
    "cliFreeStmt stmt=#3 option=1 number=0 -> 0\ncliDisconnect conn=#2 -> 0\ncliFreeEnv env=#1 -> 0\n";

// What a statement leaves of its execution on the immediate statement (#3).
inline std::string exec(const std::string& sql, const std::string& answer = "0", int number = 7) {
  std::string escaped;
  for (char c : sql) escaped += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  return "cliExecDirect stmt=#3 text=\"" + escaped + "\" -> " + answer + "\n" +
         "cliFreeStmt stmt=#3 option=0 number=" + std::to_string(number) + " -> 0\n";
}

class Statement : public conntest::Engine {
 protected:
  void SetUp() override {
    conntest::Engine::SetUp();
    pool = standin::createPool();
    dataSet.table = dataSetRows;
    dataSet.genericTable = dataSetGeneric;
    dataSet.pool = pool;
    ctx.pool = pool;
    ctx.dataSetOptions = &dataSet;
    ctx.statementNumber = 7;
    ctx.columns = &list;
    ctx.diag.message = message;
    table("t");
  }
  void TearDown() override {
    if (lib != nullptr && lib->record() != nullptr) {
      if (lib->record() == &fakeRecord) {
        lib->context.record = nullptr;
      } else {
        ecb->openConnections = 1;
        EXPECT_EQ(ipdisconnect(&lib->context), 0);
      }
    }
    if (file.sqlText.text != nullptr) fwTextFree(ecb, &file.sqlText);
    svcPoolDestroy(pool);
    conntest::Engine::TearDown();
  }

  // A library that is not connected: its record is the test's, with the
  // connection's identifier quote.
  conntest::Library& offline(const std::string& options, const char* quote = "`") {
    use(library(options));
    std::strncpy(fakeRecord.identifierQuote, quote, sizeof fakeRecord.identifierQuote - 1);
    fakeRecord.dbMaxBytes = 1;
    lib->context.record = &fakeRecord;
    return *lib;
  }
  // A library connected through the script on DSN d (immediate and main
  // statement #3), then `middle`, then the disconnect.
  conntest::Library& connected(const std::string& options, const std::string& middle,
                               const std::string& dbms = "2.12.0") {
    use(library("DATASRC=d " + options));
    script(kConnect + versions(dbms) + middle + kDisconnect);
    EXPECT_EQ(ipconnect(&lib->context), 0);
    return *lib;
  }
  void use(conntest::Library& l) {
    lib = &l;
    l.options.genericTable = libGeneric;
    ctx.connection = &l.context;
  }

  void table(const std::string& name) {
    const std::string& t = keep(name);
    ctx.tableName = CountedText{static_cast<int32_t>(t.size()), 0, const_cast<char*>(t.data()), nullptr};
    ctx.sqlTableName = ctx.tableName;
  }
  // The FileRecord of an open table, with its input StatementRecord and the
  // general SQL text buffer.
  void open() {
    ctx.file = &file;
    file.slots[kInputSlot] = &input;
    ASSERT_EQ(fwTextInit(ecb, pool, &file.sqlText, ecb->textCapacity), 0);
  }

  // An option row given with a text (or present with no value at all).
  void give(OptionEntry& row, const char* value) {
    row.present = 1;
    row.value = value != nullptr ? &optionValue(value) : nullptr;
  }
  OptionValue& optionValue(const std::string& text) {
    const std::string& t = keep(text);
    OptionValue& v = values.emplace_back();
    v.slot[0] = v.slot[1] = CountedText{static_cast<int32_t>(t.size()), 0, const_cast<char*>(t.data()), nullptr};
    return v;
  }
  // Generic rows carry their value whatever their present mark says.
  void quoteTables(const char* value = "YES") { libGeneric[11].value = &optionValue(value); }
  void quoteColumns(const char* value = "YES") { dataSetGeneric[17].value = &optionValue(value); }

  const std::string& keep(const std::string& s) { return texts.emplace_back(s); }
  static std::string text(const SqlTextBuffer& b) { return b.text != nullptr ? std::string(b.text, b.length) : ""; }
  std::string diagState() const { return std::string(ctx.diag.sqlState, strnlen(ctx.diag.sqlState, 6)); }
  static std::vector<std::string> msgArgs() {
    std::vector<std::string> out;
    for (const auto& a : standin::lastMsgArgs()) out.push_back(a.text());
    return out;
  }

  MemoryPool* pool = nullptr;
  conntest::Library* lib = nullptr;
  ConnectionRecord fakeRecord{};
  OptionEntry libGeneric[40]{};
  OptionEntry dataSetRows[dsopt::kRowCount]{};
  OptionEntry dataSetGeneric[40]{};
  OptionSet dataSet{};
  StatementContext ctx{};
  FileRecord file{};
  StatementRecord input{};
  ColumnList list{};
  char message[kDiagMessageCapacity + 16]{};
  std::deque<OptionValue> values;
  std::deque<std::string> texts;
};

}  // namespace namestest
