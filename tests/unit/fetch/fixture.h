// Fetch tests' fixture: a created engine over the `script` backend, one
// library with its ConnectionRecord, and one open table made by hand (its
// FileRecord, input statement, result binding and host columns), so the
// buffer, cursor and row routines run as after open, prepare and describe.
// Columns are laid out by the host-format routine, as for an existing table.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frame/cli.h"
#include "frame/filerecord.h"
#include "frame/routines.h"
#include "frame/statusnames.h"
#include "sql/formats.h"
#include "transfer/datetime.h"
#include "unit/connect/library.h"

namespace fetchtest {

// A described column: SQL type, length, column size, octet length.
struct Col {
  int16_t type;
  int32_t length = 0;
  int64_t size = 0;
  int64_t octets = 0;
};

inline uint64_t bitsOf(const void* p) {
  uint64_t b;
  std::memcpy(&b, p, sizeof b);
  return b;
}
inline double doubleAt(const void* p) {
  double d;
  std::memcpy(&d, p, sizeof d);
  return d;
}

class FetchTest : public ::testing::Test {
 protected:
  // What the host looks like before the engine is created.
  virtual void host() { standin::setSession(true, standin::kLatin1, false); }
  virtual std::string libnameText() const { return ""; }

  void SetUp() override {
    ctx = StatementContext{};
    file = FileRecord{};
    stmt = StatementRecord{};
    bindings = BindingRecord{};
    list = ColumnList{};
    connection = ConnectionRecord{};
    descriptions.clear(), hosts.clear(), results.clear(), record.clear();
    base = nullptr;
    std::memset(libnameGeneric, 0, sizeof libnameGeneric);
    standin::reset();
    host();
    image = qel_main(standin::table(), 0);
    int32_t status = 0;
    CreationRecord creation{nullptr, nullptr, nullptr, &status};
    ASSERT_EQ(image->modules[0]->create(nullptr, &creation), 0);
    ecb = creation.ecb;
    ASSERT_EQ(conntest::cli().selectBackend("script"), 0);
    pool = standin::createPool();
    library = std::make_unique<conntest::Library>(ecb, libnameText(), 2);
    ASSERT_EQ(library->parsed, 0);
    library->context.record = &connection;
    library->options.genericTable = libnameGeneric;   // room for every generic row the layout reads
    ctx.connection = &library->context;
    ctx.pool = pool;
    ctx.columns = &list;
    ctx.file = &file;
    ctx.openMode = kOpenInput;
    ctx.statementNumber = 3;
    ctx.tableName = CountedText{5, 6, tableText, nullptr};
    ctx.diag.message = message;
    file.slots[kInputSlot] = &stmt;
    stmt.sqlText.text = sqlText;
    stmt.sqlText.length = static_cast<int32_t>(std::strlen(sqlText));
    stmt.sqlText.capacity = sizeof sqlText;   // a fixed buffer: room for an appended limit
    stmt.bindings = &bindings;
    connection.serverVersion = 4.1;
  }
  void TearDown() override {
    ctx.requestFlags = 0;
    ipfbuf(&ctx);
    svcPoolDestroy(pool);
    library.reset();
    ecb->ipdestroy(ecb);
    EXPECT_EQ(standin::problems(), std::vector<std::string>{});
    EXPECT_EQ(standin::unexpected(), std::vector<std::string>{});
    EXPECT_EQ(standin::leaks(), std::vector<std::string>{});
    EXPECT_EQ(std::string(conntest::cli().scriptErrors()), "");
    conntest::cli().selectBackend("odbc");
  }

  // Block fetch with `rows` a block; 0 asks for the guess.
  void blockFetch(int32_t rows) {
    file.flags = FR_BLOCKFETCH | (rows == 0 ? FR_AUTOGUESS : 0);
    file.rowsPerBlock = rows;
  }

  // Host columns over described columns, laid out by ipcolfmt; character
  // types of varying kind when `varying`.
  void columns(std::initializer_list<Col> cols, bool varying = false) {
    const size_t n = cols.size();
    descriptions.assign(n, ColumnDescription{});
    hosts.assign(n, HostColumn{});
    results.assign(n, ColumnBinding{});
    size_t i = 0;
    for (const Col& c : cols) {
      ColumnDescription& d = descriptions[i];
      names.push_back("C" + std::to_string(i + 1));
      d.name = CountedText{static_cast<int32_t>(names.back().size()), 0, names.back().data(), nullptr};
      d.sqlType = c.type;
      d.length = c.length;
      d.binding.columnSize = c.size;
      d.binding.octetLength = c.octets;
      hosts[i].description = &d;
      ++i;
    }
    if (varying) ctx.requestWord |= 0x2;
    link();
    ASSERT_EQ(ipcolfmt(&ctx), 0);
    for (HostColumn& h : hosts) {
      const int16_t t = h.description->sqlType;
      h.dateTimeCategory = t == 91 ? 1 : t == 92 ? 2 : t == 93 ? 3 : 0;
    }
  }
  // Links descriptions and bindings after hosts and descriptions are filled.
  void link() {
    list.columns = hosts.data();
    list.columnCount = list.entryCount = static_cast<int32_t>(hosts.size());
    results.resize(hosts.size());
    bindings.columnCount = list.entryCount;
    bindings.columns = results.data();
  }

  // The host's record for the layout, with a run of guard bytes after it.
  void* makeRecord(uint8_t fill = 0xEE) {
    int64_t size = 0;
    for (const HostColumn& h : hosts) {
      const int64_t end = h.recordOffset + (h.kind == 6 ? 16 : h.recordLength + 8);
      if (end > size) size = end;
    }
    record.assign(static_cast<size_t>(size) + 16, fill);
    base = record.data();
    return base;
  }
  StatusCode layout() {
    if (record.empty()) makeRecord();
    return ipgbuf(&ctx, &base, nullptr);
  }

  // Blocks of `rows` over the columns laid out, and the cursor open on the
  // script's rows: `text` follows the execute.
  void openBlocks(int32_t rows, const std::string& text) {
    blockFetch(rows);
    script("default cliBindCol -> 0\ndefault cliSetStmtAttr -> 0\ncliExecute -> 0\n" + text);
    ErrorRecord err{};
    ASSERT_EQ(cliSetStmtAttr(ctx.connection, stmt.hstmt, 27, reinterpret_cast<void*>(intptr_t{rows}), 0, &err), 0);
    ASSERT_EQ(layout(), 0);
    ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
  }

  // The script, after a first line that allocates the statement (#1).
  void script(const std::string& text) {
    ASSERT_EQ(conntest::cli().loadScript(("cliAllocStmt -> 0\n" + text).c_str()), 0)
        << conntest::cli().scriptErrors();
    ErrorRecord err{};
    ASSERT_EQ(cliAllocStmt(nullptr, &stmt.hstmt, 3, &err), 0);
  }
  bool scriptDone() const { return conntest::cli().scriptDone() == 0; }
  // Calls the backend received whose lines start with `prefix`.
  static std::vector<std::string> calls(const std::string& prefix) {
    std::vector<std::string> out;
    std::istringstream in(conntest::cli().callLog());
    for (std::string line; std::getline(in, line);)
      if (line.rfind(prefix, 0) == 0) out.push_back(line);
    return out;
  }
  static std::vector<std::string> tracesWith(const std::string& part) {
    std::vector<std::string> out;
    for (const std::string& t : standin::traces())
      if (t.find(part) != std::string::npos) out.push_back(t);
    return out;
  }

  // A host value: text with the byte after the field, a double's bits, a varying value.
  std::string text(int i) const {
    const HostColumn& h = hosts[i];
    return std::string(static_cast<const char*>(h.valueAddress), static_cast<size_t>(h.recordLength) + 1);
  }
  uint64_t bits(int i) const { return bitsOf(hosts[i].valueAddress); }
  double number(int i) const { return doubleAt(hosts[i].valueAddress); }
  std::string varying(int i) const {
    const char* p;
    int32_t n;
    std::memcpy(&p, hosts[i].valueAddress, sizeof p);
    std::memcpy(&n, static_cast<const char*>(hosts[i].valueAddress) + 8, sizeof n);
    return std::string(p, static_cast<size_t>(n));
  }
  static std::string padded(std::string s, size_t width) {
    s.resize(width, ' ');
    return s + '\0';
  }
  static double timestamp(int y, int mo, int d, int h, int mi, int s, uint32_t ns, int32_t kind = kKindDateTime) {
    const OdbcTimestamp ts{static_cast<int16_t>(y), static_cast<uint16_t>(mo), static_cast<uint16_t>(d),
                           static_cast<uint16_t>(h), static_cast<uint16_t>(mi), static_cast<uint16_t>(s), ns};
    double v = 0;
    EXPECT_EQ(tsstructtoval(&ts, &v, kind), 0);
    return v;
  }
  static double date(int y, int mo, int d) {
    const OdbcDate dt{static_cast<int16_t>(y), static_cast<uint16_t>(mo), static_cast<uint16_t>(d)};
    double v = 0;
    EXPECT_EQ(datestructtoval(&dt, &v, kKindDate), 0);
    return v;
  }
  static std::string diagState(const StatementContext& c) {
    return std::string(c.diag.sqlState, strnlen(c.diag.sqlState, sizeof c.diag.sqlState));
  }

  const ImageInformationBlock* image = nullptr;
  EngineControlBlock* ecb = nullptr;
  MemoryPool* pool = nullptr;
  std::unique_ptr<conntest::Library> library;
  ConnectionRecord connection{};
  StatementContext ctx{};
  FileRecord file{};
  StatementRecord stmt{};
  BindingRecord bindings{};
  ColumnList list{};
  std::vector<ColumnDescription> descriptions;
  std::vector<HostColumn> hosts;
  std::vector<ColumnBinding> results;
  std::deque<std::string> names;
  std::vector<uint8_t> record;
  void* base = nullptr;
  OptionEntry libnameGeneric[40]{};
  char message[kDiagMessageCapacity + 16]{};
  char tableText[6] = "CLASS";
  char sqlText[64] = "SELECT * FROM CLASS";
};

// The same engine in a session of the host's wide encoding (UTF-8), whose
// driver text arrives as UCS-2 or, narrow, in Latin-1.
inline void wideHost() {
  standin::setSession(true, standin::kUtf8, true);
  uint32_t extra = standin::kLatin1;
  std::memcpy(standin::extraEncodingRecord() + 20, &extra, sizeof extra);
}
class WideFetchTest : public FetchTest {
 protected:
  void host() override { wideHost(); }
};

}  // namespace fetchtest
