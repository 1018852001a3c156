// Inside the ZAVIMPLA module: the slot list, the two backends that implement
// every slot with the same signatures, and the ErrorRecord helper they share.
#pragma once
#include <string_view>

#include "frame/cli.h"

// slot number, routine name without the "cli" prefix
#define ZAVIMPLA_SLOTS(X)                                                                                     \
  X(2, AllocEnv) X(3, FreeEnv) X(4, AllocStmt) X(5, FreeStmt) X(6, AllocConnect) X(8, DriverConnect)          \
  X(9, Disconnect) X(10, Prepare) X(11, NumResultCols) X(12, DescribeCols) X(13, BindCol) X(14, BindParameter) \
  X(15, Execute) X(16, ExecDirect) X(17, Fetch) X(18, ExtendedFetch) X(19, DataSources) X(21, GetInfo)        \
  X(22, GetTypeInfo) X(23, Tables) X(24, TablePrivileges) X(25, SpecialColumns) X(26, Columns)               \
  X(27, ColumnPrivileges) X(28, Procedures) X(29, ProcedureColumns) X(30, PrimaryKeys) X(31, ForeignKeys)    \
  X(32, Statistics) X(37, SetConnectAttr) X(38, SetStmtAttr) X(39, Cancel) X(40, Error)                      \
  X(41, ListenerEntry) X(42, RowCount)

#define ZAVIMPLA_DECLARE(slot, name) Cli##name##Fn name;
namespace odbcbackend {
ZAVIMPLA_SLOTS(ZAVIMPLA_DECLARE)
}
namespace scriptbackend {
ZAVIMPLA_SLOTS(ZAVIMPLA_DECLARE)
}
#undef ZAVIMPLA_DECLARE

namespace zavimpla {
// ODBC return codes the module produces itself.
constexpr int32_t kSuccess = 0, kSuccessWithInfo = 1, kNoData = 100, kFailure = -1, kInvalidHandle = -2;

// Fills an ErrorRecord, if there is one: the message goes into the buffer it
// points to (when it points to one), cut to the DiagnosticArea's capacity and
// NUL-terminated, with the length written beside it.
void setError(ErrorRecord* err, int32_t nativeError, std::string_view sqlState, std::string_view message);

// The interrupt listener routine both backends hand out (listener.cpp).
int32_t listen(void* argument);
}  // namespace zavimpla
