// The host's formatting and text services the SQL literals rely on:
// svcFormatNumber (39:8) with the date and time formats of dates.h,
// svcSnprintf (39:79) and coreTranscode (0:333). Every encoding the stand-in
// knows is byte-compatible, so transcoding copies; a test fails one text with
// failCall("coreTranscode <text>", code).
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "frame/hostcalls.h"
#include "host/runtime/dates.h"
#include "host/runtime/standin.h"

namespace standin {

// Gives the handles that svcFormatNumber tells apart; 0 stands for a name it cannot format. The
// name must be in upper case and without blanks.
int32_t formatHandle(std::string_view name) {
  if (name == "YYMMDD") return kFormatYymmdd;
  if (name == "TIME") return kFormatTime;
  return 0;
}

namespace {
constexpr int32_t kNoRoom = static_cast<int32_t>(0x80000803);

// Right-aligns text in width characters; false when it does not fit.
bool place(const std::string& text, int32_t width, char* out) {
  // Tested before anything is written, so a text that does not fit leaves out as it was.
  if (width <= 0 || static_cast<int32_t>(text.size()) > width) return false;
  std::memset(out, ' ', static_cast<size_t>(width));
  // A "." in width 8 becomes seven blanks and the dot. No terminating zero is added: the field is
  // exactly width characters.
  std::memcpy(out + width - static_cast<int32_t>(text.size()), text.data(), text.size());
  return true;
}

bool formatDate(double value, int32_t width, std::string& text) {
  if (!std::isfinite(value) || (width != 10 && width != 8)) return false;
  const double day = std::floor(value);
  if (day < daysFromCivil(1, 1, 1) || day > daysFromCivil(9999, 12, 31)) return false;
  int64_t y, m, d;
  civilFromDays(static_cast<int64_t>(day), &y, &m, &d);
  char buffer[64];
  if (width == 10)
    std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld", static_cast<long long>(y), static_cast<long long>(m),
                  static_cast<long long>(d));
  else
    std::snprintf(buffer, sizeof buffer, "%02lld-%02lld-%02lld", static_cast<long long>(y % 100),
                  static_cast<long long>(m), static_cast<long long>(d));
  text = buffer;
  return true;
}

// Hours are neither padded nor wrapped at 24, so 90000 seconds give 25:00:00.
bool formatTime(double value, int32_t decimals, std::string& text) {
  if (!std::isfinite(value) || decimals < 0 || decimals > 9 || std::fabs(value) > 1e12) return false;
  int64_t scale = 1;
  for (int32_t i = 0; i < decimals; ++i) scale *= 10;
  // Rounds once, in the smallest unit shown, so that a carry reaches the minutes: 59.96 with one
  // decimal is 600 tenths, which gives 0:01:00.0 and not 0:00:60.0.
  const int64_t units = std::llround(std::fabs(value) * static_cast<double>(scale));
  const int64_t seconds = units / scale, fraction = units % scale;
  char buffer[64];
  // The sign is left out when the value rounds to zero: -0.01 with one decimal is 0:00:00.0.
  std::snprintf(buffer, sizeof buffer, "%s%lld:%02lld:%02lld", value < 0 && units != 0 ? "-" : "",
                static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                static_cast<long long>(seconds % 60));
  text = buffer;
  if (decimals > 0) {
    const std::string digits = std::to_string(fraction);
    // Restores the leading zeros that to_string drops: a fraction of 5 with three decimals becomes
    // .005.
    text += "." + std::string(static_cast<size_t>(decimals) - digits.size(), '0') + digits;
  }
  return true;
}

int32_t svcFormatNumberImpl(double value, int32_t width, int32_t decimals, int32_t format, char* out) {
  std::string text;
  // Comes first, so a missing value is written as a dot whatever the format, even one that is not
  // known.
  if (isMissing(value)) {
    text = ".";
  } else {
    // The date ignores decimals and takes its layout from width. The time takes decimals, and its
    // width is checked by place afterwards.
    const bool made = format == kFormatYymmdd ? formatDate(value, width, text)
                      : format == kFormatTime ? formatTime(value, decimals, text)
                                              : false;
    if (!made) return kFailed;
  }
  return place(text, width, out) ? 0 : kFailed;
}

// Answers the characters stored, unlike the C function, which answers the length the full text
// would have had. Twelve characters with room for 8 give 7. A formatting error gives 0.
int32_t svcSnprintfImpl(char* buffer, int32_t room, const char* format, ...) {
  if (buffer == nullptr || room <= 0) return 0;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, static_cast<size_t>(room), format, args);
  va_end(args);
  if (n < 0) return 0;
  return n < room ? n : room - 1;
}

// The host's numbers are IEEE doubles here; only a negative zero changes.
void coreNumNormalizeImpl(void* number, int32_t length) {
  if (number == nullptr || length != 8) return;
  double v;
  // Copied by memcpy because the number may not be aligned as a double.
  std::memcpy(&v, number, sizeof v);
  // Negative zero compares equal to 0.0, so both zeros come here and positive zero is stored.
  if (v == 0.0) {
    v = 0.0;
    std::memcpy(number, &v, sizeof v);
  }
}

// Checked here because the casts to void pointers below accept any function.
static_assert(std::is_same_v<decltype(svcFormatNumberImpl), SvcFormatNumberFn>);
static_assert(std::is_same_v<decltype(coreNumNormalizeImpl), CoreNumNormalizeFn>);
static_assert(std::is_same_v<decltype(svcSnprintfImpl), SvcSnprintfFn>);

ServiceGroup formattingServices([] {
  setSlot(39, 8, reinterpret_cast<void*>(&svcFormatNumberImpl));
  setSlot(39, 79, reinterpret_cast<void*>(&svcSnprintfImpl));
  setSlot(0, 321, reinterpret_cast<void*>(&coreNumNormalizeImpl));
});
}  // namespace
}  // namespace standin
