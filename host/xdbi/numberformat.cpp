// fwFormatNumber (control-block slot 2248): a host number as the text the
// server reads for a column of the mode's type. Modes 8, 16, 64 and 128 are
// whole numbers (rounded half away from zero), 256 a decimal with `digits`
// places, 0 a floating number with `digits` significant digits, or more when
// that many would not read back as the same double. A test fails one value
// with standin::failCall("fwFormatNumber <text>", code).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "host/runtime/standin.h"
#include "host/xdbi/xdbi.h"

namespace xdbi {
StatusCode fwFormatNumber(StatementContext*, int32_t mode, double value, int32_t room, int32_t digits, char* text,
                          int32_t* length) {
  if (text == nullptr || length == nullptr || room <= 0 || !std::isfinite(value)) return standin::kFailed;
  char out[400];
  switch (mode) {
    case 8: case 16: case 64: case 128:
      std::snprintf(out, sizeof out, "%.0f", std::round(value));
      break;
    case 256:
      std::snprintf(out, sizeof out, "%.*f", digits < 0 ? 0 : digits > 38 ? 38 : digits, value);
      break;
    case 0: {
      int32_t precision = digits > 0 ? digits : 16;
      std::snprintf(out, sizeof out, "%.*g", precision, value);
      if (std::strtod(out, nullptr) != value) std::snprintf(out, sizeof out, "%.17g", value);
      break;
    }
    default:
      return standin::kFailed;
  }
  if (std::string(out) == "-0") std::snprintf(out, sizeof out, "0");
  if (auto failure = standin::injected(std::string("fwFormatNumber ") + out)) return *failure;
  const int32_t n = static_cast<int32_t>(std::string(out).size());
  if (n > room) return standin::kFailed;
  std::memcpy(text, out, static_cast<size_t>(n));
  *length = n;
  return 0;
}
static_assert(std::is_same_v<decltype(fwFormatNumber), FwFormatNumberFn>);
}  // namespace xdbi
