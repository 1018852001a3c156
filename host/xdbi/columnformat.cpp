// fwColumnFormat (control-block slot 1648): the support module registers a
// column's host format. The stand-in records the format it was handed.
#include <string>
#include <type_traits>

#include "frame/hostrecords.h"
#include "host/runtime/standin.h"
#include "host/xdbi/xdbi.h"

namespace xdbi {
StatusCode fwColumnFormat(HostColumn* column) {
  const std::string name(column->formatName != nullptr ? column->formatName : "",
                         column->formatName != nullptr && column->formatNameLength > 0
                             ? static_cast<size_t>(column->formatNameLength) : 0);
  if (auto failure = standin::enter("fwColumnFormat " + name + std::to_string(column->formatWidth) + "." +
                                    std::to_string(column->formatDecimals)))
    return *failure;
  return 0;
}
static_assert(std::is_same_v<decltype(fwColumnFormat), FwColumnFormatFn>);
}  // namespace xdbi
