// A created engine (with the support module) and one statement over a table
// of host columns: the context, its connection, option levels with generic
// rows, the file and input statement records, and the statement's pool.
#pragma once
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "frame/connrecord.h"
#include "frame/hostcalls.h"
#include "host/runtime/formatservices.h"
#include "frame/filerecord.h"
#include "frame/privateblock.h"
#include "tests/unit/frame/fixture.h"

// A described column: name, SQL type, length, precision, scale.
struct Col {
  const char* name;
  // The SQL type codes follow ODBC numbering: 93, 92 and 91 are timestamp, time and date, 12 is
  // VARCHAR, and the negative codes cover the long, binary, wide, bigint, tinyint and bit types.
  int16_t type;
  int32_t length = 0;
  int64_t precision = 0;
  int32_t scale = 0;
};

class StatementTest : public HostTest {
 protected:
  // The base set-up has to run before create, and create before ecb is copied out of the record.
  // Passing -1 makes an engine without the call-level interface, so ZAVXDBI is the one module
  // these tests load. The remaining lines only link members of this object to each other, so the
  // addresses hold for as long as the test object does.
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(create(-1), 0);
    ecb = record.ecb;
    pool = standin::createPool();
    connection.ecb = ecb;
    connection.record = &connRecord;
    connection.libnameOptions = &libname;
    connRecord.dbMaxBytes = 1;
    libname.genericTable = libnameRows;
    dataSet.genericTable = dataSetRows;
    dataSet.table = dataSetEngineRows;
    ctx.connection = &connection;
    ctx.pool = pool;
    ctx.columns = &list;
    ctx.dataSetOptions = &dataSet;
    ctx.file = reinterpret_cast<FileRecord*>(fileBytes);
    // The first eight bytes of the file record take the address of the statement record. This is
    // how code that is handed only ctx reaches the input statement which setSqlText and
    // partitionCount work on.
    std::memcpy(fileBytes, &inputPointer, sizeof inputPointer);
  }
  void TearDown() override {
    // The engine's own private block must be back in place before ipdestroy, because termination
    // works on that block. The bytes that transcoders() installs are a member array with nothing
    // behind them to release.
    if (privateSwapped) ecb->privateBlock = savedPrivate;
    svcPoolDestroy(pool);
    ecb->ipdestroy(ecb);
    HostTest::TearDown();
  }

  // Each call throws away the earlier columns and starts from zeroed records, so settings made
  // directly on hosts or descriptions must come after it. Both vectors get their full size before
  // an address is taken; growing them later would leave the description pointers and list.columns
  // dangling.
  void describe(std::initializer_list<Col> cols) {
    hosts.assign(cols.size(), HostColumn{});
    descriptions.assign(cols.size(), ColumnDescription{});
    size_t i = 0;
    for (const Col& c : cols) {
      ColumnDescription& d = descriptions[i];
      // The text is borrowed rather than copied, so the name passed in must outlive the column.
      // String literals do.
      d.name = CountedText{static_cast<int32_t>(std::strlen(c.name)), 0, const_cast<char*>(c.name), nullptr};
      d.sqlType = c.type;
      d.length = c.length;
      d.binding.columnSize = c.precision;
      d.scale = c.scale;
      hosts[i].description = &d;
      ++i;
    }
    list.columns = hosts.data();
    list.columnCount = list.entryCount = static_cast<int32_t>(cols.size());
  }

  // An option row's value list: each item's texts by slot.
  OptionValue* items(std::initializer_list<std::vector<std::string>> list) {
    OptionValue* first = nullptr;
    // next points at the link to fill: first for the head of the chain, then the next member of
    // the latest item. Items therefore keep the order they are written in, and an empty list
    // returns null.
    OptionValue** next = &first;
    for (const auto& slots : list) {
      OptionValue& v = values.emplace_back();
      // An item has four slots. Shorter lists leave the remaining slots zeroed, and texts past the
      // fourth are dropped.
      for (size_t s = 0; s < slots.size() && s < 4; ++s) {
        const std::string& t = texts.emplace_back(slots[s]);
        v.slot[s] = CountedText{static_cast<int32_t>(t.size()), 0, const_cast<char*>(t.data()), nullptr};
      }
      *next = &v;
      next = &v.next;
    }
    return first;
  }
  // A null value is allowed and gives a row that is present but has no items, which differs from a
  // row that was not given.
  static void give(OptionEntry& row, OptionValue* value) {
    row.present = 1;
    row.value = value;
  }
  // A number-valued row keeps its number in the length word of slot 0.
  OptionValue* number(int32_t n) {
    OptionValue& v = values.emplace_back();
    v.slot[0].length = n;
    return &v;
  }

  void setSqlText(int32_t length) {
    input()->sqlText.length = length;
  }
  int32_t partitionCount() { return input()->partitionCount; }
  StatementRecord* input() { return reinterpret_cast<StatementRecord*>(statementBytes); }
  uint32_t fileFlags() { return ctx.file->flags; }
  uint32_t outputNamed() { return ctx.file->outputNamed; }

  // Puts a private block with the given transcoders in place.
  void transcoders(bool ucs2ToSession, bool sessionToUcs2, int32_t bytesPerChar = 1) {
    // Only the first swap saves the engine's pointer. Saving again on a second call would store
    // the address of privateBytes and lose the real block.
    if (!privateSwapped) savedPrivate = ecb->privateBlock;
    privateSwapped = true;
    std::memset(privateBytes, 0, sizeof privateBytes);
    // Any non-null address will do to show that a transcoder exists. It points at the zeroed block
    // itself and not at a working transcoder, so tests may use it only where the pointer is tested
    // and no text is converted.
    void* mark = privateBytes;
    if (ucs2ToSession) std::memcpy(privateBytes + offsetof(EnginePrivateBlock, ucs2ToSession), &mark, sizeof mark);
    if (sessionToUcs2) std::memcpy(privateBytes + offsetof(EnginePrivateBlock, sessionToUcs2), &mark, sizeof mark);
    std::memcpy(privateBytes + offsetof(EnginePrivateBlock, maxBytesPerChar), &bytesPerChar, sizeof bytesPerChar);
    ecb->privateBlock = reinterpret_cast<EnginePrivateBlock*>(privateBytes);
  }

  // Host names come with a length and may be blank-padded, so the length decides where the text
  // ends. A null pointer or a length of zero or less reads as an empty string.
  static std::string name(const char* p, int16_t n) { return p && n > 0 ? std::string(p, n) : std::string(); }

  EngineControlBlock* ecb = nullptr;
  EnginePrivateBlock* savedPrivate = nullptr;
  bool privateSwapped = false;
  MemoryPool* pool = nullptr;
  ConnectionRecord connRecord{};
  ConnectionContext connection{};
  OptionEntry libnameRows[32]{};
  OptionEntry dataSetRows[32]{};
  OptionEntry dataSetEngineRows[18]{};
  OptionSet libname{};
  OptionSet dataSet{};
  StatementContext ctx{};
  ColumnList list{};
  std::vector<HostColumn> hosts;
  std::vector<ColumnDescription> descriptions;
  // Deques keep existing elements where they are when more are appended. The next links and the
  // slot texts point into these two containers, so a vector would break them as it grew.
  std::deque<OptionValue> values;
  std::deque<std::string> texts;
  // The record is viewed through a cast, so the bytes need the alignment of its widest members,
  // and zero filling makes unset fields read as zero or null.
  alignas(8) uint8_t statementBytes[256]{};
  StatementRecord* inputPointer = reinterpret_cast<StatementRecord*>(statementBytes);
  alignas(8) uint8_t fileBytes[256]{};
  alignas(8) uint8_t privateBytes[sizeof(EnginePrivateBlock)]{};
};
