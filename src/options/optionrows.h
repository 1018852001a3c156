// Row numbers of the engine's libname and data set option tables. Every other
// routine reads options by these rows, so they never change.
#pragma once
#include <cstdint>

namespace libopt {
enum Row : int32_t {
  kUser = 0,
  kPwd = 1,
  kDatasrc = 2,
  kReadbuff = 3,
  kSchema = 4,
  kStringdates = 5,
  kDatabase = 6,
  kConopts = 7,
  kQueryTimeout = 8,
  kTrace = 9,
  kTracefile = 10,
  kUpdateMultRows = 11,
  kDeleteMultRows = 12,
  kQuoteChar = 13,
  kCursorType = 14,
  kLoginTimeout = 15,
  kUnnamed16 = 16,
  kDbMaxBytes = 17,
  kClientMaxBytes = 18,
  kIgnoreReadOnlyColumns = 19,
  kInsertbuff = 20,
  kDummyConnect = 21,
  kSqlFunctions = 22,
  kServer = 23,
  kPort = 24,
  kUseDatadirect = 25,
  kBlPort = 26,
  kBulkload = 27,
  kHdfsPrincipal = 28,
  kBlHost = 29,
  kImpalaPrincipal = 30,
  kConfig = 31,
  kEnvvar = 32,
  kPicklist = 33,
  kDriverVendor = 34,
  kHdfsTempdir = 35,
  kScratchDb = 36,
};
constexpr int32_t kRowCount = 37;
}  // namespace libopt

namespace dsopt {
enum Row : int32_t {
  kSchema = 0,
  kDbcols = 1,
  kQueryTimeout = 2,
  kReadbuff = 3,
  kInsertbuff = 4,
  kCursorType = 5,
  kPartitionedBy = 6,
  kDbzavtype = 7,
  kBlPort = 8,
  kBulkload = 9,
  kBlDatafile = 10,
  kBlDeleteDatafile = 11,
  kHdfsPrincipal = 12,
  kBlHost = 13,
  kConfig = 14,
  kEnvvar = 15,
  kPicklist = 16,
  kScratchDb = 17,
};
constexpr int32_t kRowCount = 18;
}  // namespace dsopt
