// Bulk-load tests' fixture: an engine on the stand-in host with a library
// connected through the `script` backend, an HDFS folder of its own, and a
// bulk-load output open as ipopen and ipins leave it: the FileRecord, the
// insert statement's BindingRecord with its columns, and the record image.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <variant>

#include "bulkload/bulkload.h"
#include "frame/statuscodes.h"
#include "unit/connect/library.h"

namespace bulktest {

// One column of the target table and its place in the record image.
struct Column {
  std::string name;
  int16_t sqlType;
  int32_t length = 8;        // the description's length; also the record length of a character column
  int16_t nullable = 1;
  int32_t category = 0;      // date/time category of the host column
  int32_t scale = 0;
  int16_t dbmsType = 0;      // the DBMS type override
  int16_t serverType = 0;    // the binding's DBMS SQL type (-7: a server BOOLEAN)
  int32_t partition = 0;
};

inline bool numericType(int16_t t) { return (t >= -7 && t <= -5) || (t >= 2 && t <= 8) || t == 91 || t == 92 || t == 93; }

const std::string kConnectScript =
    "cliAllocEnv -> 0\n"
    "cliAllocConnect env=#1 -> 0\n"
    "cliSetConnectAttr conn=#2 attribute=110 value=2 length=-6 -> 0\n"
    "cliDriverConnect env=#1 conn=#2 -> 0\n"
    "cliAllocStmt conn=#2 number=-1 -> 0\n"
    "cliGetInfo type=18 size=128 -> 0 info=\"3.4.0\"\n"
    "cliGetInfo type=6 size=128 -> 0 info=\"libimpala.so\"\n"
    "cliGetInfo type=7 size=128 -> 0 info=\"02.06.0011\"\n"
    "cliGetInfo type=29 size=5 -> 0 info=\"`\"\n";
const std::string kDisconnectScript =
    "cliFreeStmt stmt=#3 option=1 number=0 -> 0\ncliDisconnect conn=#2 -> 0\ncliFreeEnv env=#1 -> 0\n";

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A value of a record image: a number, a missing number, or a text.
using Cell = std::variant<std::monostate, double, std::string>;

class BulkLoad : public conntest::Engine {
 protected:
  void SetUp() override {
    conntest::Engine::SetUp();
    char dir[] = "/tmp/bulkhdfs-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    hdfs = dir;
    mkdir((hdfs + "/tmp").c_str(), 0777);
    setenv("HDFS_STANDIN_DIR", hdfs.c_str(), 1);
    standin::setClock(2086560000.0 + 0.25);   // 2026-02-13 00:00:00.25
  }
  void TearDown() override {
    if (pool != nullptr) svcPoolDestroy(pool);
    conntest::Engine::TearDown();
    std::filesystem::remove_all(hdfs);
  }

  // Connects a library; the script is the connect, then `body`, then the disconnect.
  conntest::Library& connect(const std::string& options, const std::string& body) {
    conntest::Library& lib = library(options);
    if (std::string(backend()) == "script") script(kConnectScript + body + kDisconnectScript);
    EXPECT_EQ(ipconnect(&lib.context), 0) << conntest::cli().scriptErrors();
    return lib;
  }
  void disconnect(conntest::Library& lib) { EXPECT_EQ(ipdisconnect(&lib.context), 0); }

  // The open: data set options, then the FileRecord and the insert columns.
  void open(conntest::Library& lib, const std::string& dsOptions, std::vector<Column> cols, const char* table = "t") {
    pool = standin::createPool();
    dsSet = OptionSet{};
    std::fill(std::begin(dsGeneric), std::end(dsGeneric), OptionEntry{});
    ctx = StatementContext{};
    file = FileRecord{};
    insert = input = StatementRecord{};
    bindings = BindingRecord{};
    dsSet.pool = pool;
    dsSet.genericTable = dsGeneric;
    OptionParseStatus status{};
    ASSERT_EQ(standinParseOptionText(ipdspar, &dsSet, ecb, dsOptions, &status), 0) << dsOptions;
    ASSERT_EQ(ipdsdflt(&dsSet), 0);
    columns = std::move(cols);
    ctx.connection = &lib.context;
    ctx.pool = pool;
    ctx.openMode = kOpenOutput;
    ctx.statementNumber = 1;
    ctx.dataSetOptions = &dsSet;
    ctx.diag.message = message;
    if (table != nullptr) {
      tableName = table;
      ctx.tableName = CountedText{int32_t(tableName.size()), 0, tableName.data(), nullptr};
      ctx.sqlTableName = ctx.tableName;
    }
    file.flags = FR_BULKLOAD;
    fwTextInit(ecb, pool, &file.sqlText, 0);
    fwTextInit(ecb, pool, &file.bulkText, 0);
    ctx.file = &file;
    descriptions.assign(columns.size(), ColumnDescription{});
    hostColumns.assign(columns.size(), HostColumn{});
    pointers.clear();
    int32_t offset = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
      const Column& c = columns[i];
      ColumnDescription& d = descriptions[i];
      d.name = CountedText{int32_t(c.name.size()), 0, columns[i].name.data(), nullptr};
      d.sqlType = c.sqlType;
      d.dbmsSqlType = c.dbmsType;
      d.length = c.length;
      d.scale = c.scale;
      d.binding.nullable = c.nullable;
      d.binding.sqlType = c.serverType != 0 ? c.serverType : c.sqlType;
      d.partitionPosition = c.partition;
      HostColumn& h = hostColumns[i];
      h.description = &d;
      h.recordOffset = offset;
      const bool number = numericType(c.sqlType) && c.serverType != -7;
      h.kind = number ? 1 : 2;
      h.recordLength = number ? 8 : c.length;
      h.dateTimeCategory = c.category;
      offset += (h.recordLength + 7) / 8 * 8;
      if (c.partition != 0) ++input.partitionCount;
      pointers.push_back(&h);
    }
    width = offset;
    bindings.columnCount = int32_t(columns.size());
    bindings.hostColumns = pointers.data();
    insert.bindings = &bindings;
    file.slots[kInsertSlot] = &insert;
    file.slots[kInputSlot] = &input;
  }

  // A record image: numbers for numeric columns (nullopt = missing), text
  // blank-padded for character ones.
  std::string record(const std::vector<Cell>& cells) const {
    std::string image(size_t(width), ' ');
    for (size_t i = 0; i < cells.size(); ++i) {
      const HostColumn& h = hostColumns[i];
      if (h.kind == 1) {
        double v;
        uint64_t missing = 0xFFFFD10000000000ULL;
        if (const double* d = std::get_if<double>(&cells[i])) v = *d; else std::memcpy(&v, &missing, 8);
        std::memcpy(image.data() + h.recordOffset, &v, 8);
      } else if (const std::string* s = std::get_if<std::string>(&cells[i])) {
        std::memcpy(image.data() + h.recordOffset, s->data(), std::min(s->size(), size_t(h.recordLength)));
      }
    }
    return image;
  }

  BulkLoadState* state() const { return file.bulkState; }
  std::string dataFile() const { return readFile(hdfs + std::string(state()->dataPath, size_t(state()->dataPathLen))); }
  std::string sqlText() const { return std::string(file.sqlText.text ? file.sqlText.text : "", size_t(file.sqlText.length)); }
  std::string bulkText() const { return std::string(file.bulkText.text ? file.bulkText.text : "", size_t(file.bulkText.length)); }
  std::vector<std::string> hdfsFiles() const {
    std::vector<std::string> out;
    for (auto& e : std::filesystem::recursive_directory_iterator(hdfs))
      if (e.is_regular_file()) out.push_back(e.path().string().substr(hdfs.size()));
    std::sort(out.begin(), out.end());
    return out;
  }
  // The client configuration document the engine wrote, by the hostbag's cfg line.
  std::string configDocument() const {
    for (const std::string& line : standin::hostbagLines())
      if (line.rfind("cfg=", 0) == 0 && line.size() > 4 && line[4] != '\'')
        if (auto path = standin::filerefLocalPath(line.substr(4))) return readFile(*path);
    return "";
  }

  std::string hdfs;
  MemoryPool* pool = nullptr;
  OptionSet dsSet{};
  OptionEntry dsGeneric[20]{};
  StatementContext ctx{};
  FileRecord file{};
  StatementRecord insert{}, input{};
  BindingRecord bindings{};
  std::vector<Column> columns;
  std::vector<ColumnDescription> descriptions;
  std::vector<HostColumn> hostColumns;
  std::vector<void*> pointers;
  int32_t width = 0;
  std::string tableName;
  char message[kDiagMessageCapacity + 16]{};
};

}  // namespace bulktest
