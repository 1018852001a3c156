// The bulk loader's own state and the helpers its three files share: the
// options it reads at either level, the host file writes, the temporary
// table's qualified name, and the routines of the HDFS module's options.
#pragma once
#include <string_view>

#include "frame/cli.h"
#include "frame/connrecord.h"
#include "frame/controlblock.h"
#include "frame/diagnostics.h"
#include "frame/filerecord.h"
#include "frame/hostcalls.h"
#include "frame/optionrecords.h"
#include "options/optionrows.h"

constexpr int32_t kTempNameSize = 79;      // 78 characters and a NUL
constexpr int32_t kHostbagTextMax = 255;   // longer option texts are refused, not cut
constexpr int32_t kHostbagLineSize = 2 * kHostbagTextMax + 32;   // every byte doubled, key and quotes
constexpr uint8_t kFieldSeparator = 0x01;

// One per bulk-load open, from the statement pool, linked from FileRecord.bulkState.
struct BulkLoadState {
  HostFile* dataFile;            // 0: null after a failed open
  char dataFileref[kFilerefSize];  // 8: no terminator
  char* tempName;                // 16: kTempNameSize bytes, NUL-terminated
  int32_t tempNameLen;           // 24
  uint8_t fieldSeparator;        // 28
  uint8_t reserved29[3];         // 29
  char* xcodeBuffer;             // 32: the writer's transcoding buffer, made on first need
  char* line;                    // 40: one row's line, built whole before it is written
  int64_t lineCapacity;          // 48
  char* dataPath;                // 56: the HDFS path of the data file, NUL-terminated
  int32_t dataPathLen;           // 64
  int32_t dataPathSize;          // 68: bytes of its block, 0 when it is BL_DATAFILE's text
};
static_assert(sizeof(BulkLoadState) == 72);
static_assert(offsetof(BulkLoadState, dataFileref) == 8);
static_assert(offsetof(BulkLoadState, tempName) == 16);
static_assert(offsetof(BulkLoadState, tempNameLen) == 24);
static_assert(offsetof(BulkLoadState, fieldSeparator) == 28);
static_assert(offsetof(BulkLoadState, xcodeBuffer) == 32);
static_assert(offsetof(BulkLoadState, line) == 40);
static_assert(offsetof(BulkLoadState, lineCapacity) == 48);
static_assert(offsetof(BulkLoadState, dataPath) == 56);
static_assert(offsetof(BulkLoadState, dataPathLen) == 64);
static_assert(offsetof(BulkLoadState, dataPathSize) == 68);

// ---- options: the data set row when given there, else the libname row ----------
namespace bulkopts {
inline const OptionEntry* entry(const OptionSet* set, int32_t row, int32_t rows) {
  if (set == nullptr || set->table == nullptr || row < 0 || row >= rows) return nullptr;
  return &set->table[row];
}
inline bool given(const OptionEntry* e) { return e != nullptr && e->givenByUser != 0 && e->value != nullptr; }
inline bool present(const OptionEntry* e) { return e != nullptr && e->present != 0 && e->value != nullptr; }
inline std::string_view textOf(const OptionEntry* e, int slot = 1) {
  if (e == nullptr || e->value == nullptr) return {};
  const CountedText& t = e->value->slot[slot];
  if (t.text == nullptr || t.length <= 0) return slot == 1 ? textOf(e, 0) : std::string_view{};
  return {t.text, static_cast<size_t>(t.length)};
}

// An option of both levels: the data set row, then the libname row.
struct Pick {
  const OptionEntry* dataSet;
  const OptionEntry* library;
  const OptionEntry* chosen() const { return bulkopts::given(dataSet) ? dataSet : bulkopts::given(library) ? library : nullptr; }
  bool given() const { return chosen() != nullptr; }
  std::string_view text() const { return textOf(chosen()); }
};
inline Pick pick(const StatementContext* ctx, int32_t dsRow, int32_t libRow) {
  return {entry(ctx->dataSetOptions, dsRow, dsopt::kRowCount),
          entry(ctx->connection->libnameOptions, libRow, libopt::kRowCount)};
}
}  // namespace bulkopts

// ---- host file writes: the routine table at byte 96, else the one at byte 40 -----
inline int32_t hostFileWrite(HostFile* file, const char* bytes, int64_t length) {
  if (file->routines != nullptr) return file->routines->fileWrite(file, bytes, length, 0);
  return file->altRoutines->fileWriteAlt(file->altHandle, bytes, length, 0);
}

inline ConnectionRecord* connRecord(const StatementContext* ctx) { return ctx->connection->record; }

// The scratch database, a "." when there is one, and the quoted temporary
// table name: how every statement of the load names the temporary table.
StatusCode appendtempname(StatementContext* ctx, const BulkLoadState* state, SqlTextBuffer* out);

// FR_BULKFILE set without an open data file: cleared, and message 152 says so.
StatusCode lostState(StatementContext* ctx);

// ---- HDFS module options and client configuration (hostbag.cpp) -------------
// One line of the option container into `line`: "key='value'" with each
// apostrophe doubled, or key=value unquoted; the length written.
int32_t hostbagLine(char line[kHostbagLineSize], std::string_view key, std::string_view value, bool quoted);
StatusCode CreateHostbag(StatementContext* ctx);
StatusCode CreateConfig(StatementContext* ctx, char name[9]);
bool ipbulkl(StatementContext* ctx);
