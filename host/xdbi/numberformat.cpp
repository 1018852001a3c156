// fwFormatNumber (control-block slot 2248): a host number as the text the
// server reads for a column of the mode's type. Modes 8, 16, 64 and 128 are
// whole numbers (rounded half away from zero), 256 a decimal with `digits`
// places, 0 a floating number with `digits` significant digits, or more when
// that many would not read back as the same double. A test fails one value
// with standin::failCall("fwFormatNumber <text>", code).
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>

#include "host/runtime/standin.h"
#include "host/xdbi/xdbi.h"

namespace xdbi {
namespace {
// printf's %.0f, %.*f and %.*g, by to_chars, which writes the same text
// without a locale, a format string or a parse back; the bulk writer calls
// this for every number of every row.
char* written(std::to_chars_result r) { return r.ec == std::errc() ? r.ptr : nullptr; }

char* formatted(int32_t mode, double value, int32_t digits, char* out, char* end) {
  switch (mode) {
    case 8: case 16: case 64: case 128: {
      const double whole = std::round(value);
      if (std::fabs(whole) < 9.2e18) return written(std::to_chars(out, end, static_cast<int64_t>(whole)));
      return written(std::to_chars(out, end, whole, std::chars_format::fixed, 0));
    }
    case 256:
      return written(std::to_chars(out, end, value, std::chars_format::fixed, digits < 0 ? 0 : digits > 38 ? 38 : digits));
    case 0: {
      char* stop = written(std::to_chars(out, end, value, std::chars_format::general, digits > 0 ? digits : 16));
      double back = 0;
      if (stop != nullptr && std::from_chars(out, stop, back).ec == std::errc() && back == value) return stop;
      return written(std::to_chars(out, end, value, std::chars_format::general, 17));
    }
    default:
      return nullptr;
  }
}
}  // namespace

StatusCode fwFormatNumber(StatementContext*, int32_t mode, double value, int32_t room, int32_t digits, char* text,
                          int32_t* length) {
  if (text == nullptr || length == nullptr || room <= 0 || !std::isfinite(value)) return standin::kFailed;
  char out[400];
  char* end = formatted(mode, value, digits, out, out + sizeof out);
  if (end == nullptr) return standin::kFailed;
  if (end - out == 2 && out[0] == '-' && out[1] == '0') end = out + 1, out[0] = '0';
  if (standin::injecting())
    if (auto failure = standin::injected("fwFormatNumber " + std::string(out, end))) return *failure;
  const auto n = static_cast<int32_t>(end - out);
  if (n > room) return standin::kFailed;
  std::memcpy(text, out, static_cast<size_t>(n));
  *length = n;
  return 0;
}
static_assert(std::is_same_v<decltype(fwFormatNumber), FwFormatNumberFn>);
}  // namespace xdbi
