// The buffered insert's own routines and the pieces its three files share:
// the parameter-array set-up and execution (flush.cpp), the re-describe of
// the table before its first row (redescribe.cpp), and the row layout both
// the value move and the execution walk.
#pragma once
#include "frame/filerecord.h"

// ODBC results the insert tests.
constexpr int32_t kSqlSuccess = 0;
constexpr int32_t kSqlSuccessWithInfo = 1;
constexpr int32_t kSqlNoData = 100;
constexpr int32_t kSqlInvalidHandle = -2;   // below it, an engine or host status
constexpr int32_t kSqlNullData = -1;
// doins' answer when rows failed inside an execution.
constexpr int32_t kRowsFailed = -1;


// The table's order of columns, which the insert's parameters and the
// re-describe's pairing follow: the columns that are no partition column in
// the order they come, then the partition columns by position. A position
// outside 1..P, or one taken already, keeps its column where it came, so
// every column is placed once. scratch holds P null entries.
struct TableOrder {
  HostColumn** order;
  HostColumn** scratch;
  int32_t partitions;
  int32_t placed = 0;

  void add(HostColumn* c, int32_t position) {
    if (position >= 1 && position <= partitions && scratch[position - 1] == nullptr)
      scratch[position - 1] = c;
    else
      order[placed++] = c;
  }
  // Appends the partition columns; the number of columns placed.
  int32_t finish() {
    for (int32_t i = 0; i < partitions; ++i)
      if (scratch[i] != nullptr) order[placed++] = scratch[i];
    return placed;
  }
};

// SQL_ATTR_PARAM_STATUS_PTR values. No driver writes kStatusUnmarked, so a
// row still holding it after an execution was never reported on.
constexpr uint16_t kParamSuccess = 0;
constexpr uint16_t kParamSuccessWithInfo = 6;
constexpr uint16_t kStatusUnmarked = 0xFFFF;
constexpr uint16_t kParamProceed = 0;
constexpr uint16_t kParamIgnore = 1;

// The insert statement refuses further rows: the driver's parameter-set size
// could not be put back after a flush, so an execution could skip or repeat
// rows. Kept in the StatementRecord's flags.
constexpr uint32_t SR_INSERTSTOPPED = 0x10000;

// The insert statement of an open table, or null.
inline StatementRecord* insertstatement(const StatementContext* ctx) {
  return ctx != nullptr && ctx->file != nullptr ? ctx->file->slots[kInsertSlot] : nullptr;
}

// The driver's diagnostic into the context's area, recorded by the support
// module: its non-zero code, or `code` once the area's argument text has gone
// to the host as the message argument.
StatusCode reportinsertfailure(StatementContext* ctx, const ErrorRecord& err, StatusCode code);

// The length/indicator cell of column k for row r: inside the row's
// indicator area when rows are buffered, else the ColumnBinding's own field.
inline int64_t* insertcell(StatementRecord* sr, int32_t k, int32_t r) {
  BindingRecord* b = sr->bindings;
  if (b->rowsPerExecute > 1)
    return reinterpret_cast<int64_t*>(sr->rowBuffer + static_cast<int64_t>(r) * b->rowWidth + sr->indicatorOffset) + k;
  return &b->columns[k].indicator;
}

// Trace lines "IMPALA:  Enter <routine>, table is %s, statement %d, connection %d".
void traceinsertentry(const char* routine, const StatementContext* ctx);

// ---- parameter arrays and execution (flush.cpp) -----------------------------
int32_t setinsertbuff(StatementContext* ctx, int32_t rows, int32_t width);
int32_t doins(StatementContext* ctx, ErrorRecord* err);

// ---- re-describe before the first insert (redescribe.cpp) -------------------
StatusCode redescribeinsert(StatementContext* ctx);
