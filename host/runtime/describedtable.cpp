// The columns the stand-in support module's child describe hands back.
#include "host/runtime/standin.h"

namespace standin {
namespace {
std::vector<DescribedColumn>& described() {
  static std::vector<DescribedColumn> columns;
  return columns;
}
ServiceGroup describedTable([] { described().clear(); });
}  // namespace

void setDescribedColumns(std::vector<DescribedColumn> columns) { described() = std::move(columns); }
const std::vector<DescribedColumn>& describedColumns() { return described(); }
}  // namespace standin
