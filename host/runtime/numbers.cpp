// The host's number parser coreParseInt (0:320): a decimal integer at the
// start of a text, after optional blanks and a sign. What may follow it is
// the host's choice; this one takes blanks and one closing parenthesis, the
// way a length in a type text such as CHAR(10) ends, and refuses the rest.
#include <cstdint>
#include <string>
#include <type_traits>

#include "frame/hostcalls.h"
#include "host/runtime/state.h"

namespace standin {
namespace {

int32_t coreParseIntImpl(const char* text, int32_t length, int32_t, int32_t* count, int32_t* value) {
  const std::string seen = text != nullptr && length > 0 ? std::string(text, static_cast<size_t>(length)) : "";
  if (auto failure = enter("coreParseInt " + seen)) return *failure;
  int32_t i = 0;
  const int32_t n = static_cast<int32_t>(seen.size());
  while (i < n && seen[i] == ' ') ++i;
  const bool negative = i < n && seen[i] == '-';
  if (i < n && (seen[i] == '-' || seen[i] == '+')) ++i;
  const int32_t digitsFrom = i;
  int64_t number = 0;
  while (i < n && seen[i] >= '0' && seen[i] <= '9') {
    number = number * 10 + (seen[i] - '0');
    if (number > INT32_MAX + int64_t{1}) return kFailed;
    ++i;
  }
  if (i == digitsFrom) return kFailed;
  if (negative) number = -number;
  if (number > INT32_MAX || number < INT32_MIN) return kFailed;
  const int32_t end = i;
  while (i < n && seen[i] == ' ') ++i;
  if (i < n && seen[i] == ')') ++i;
  while (i < n && seen[i] == ' ') ++i;
  if (i != n) return kFailed;
  if (count != nullptr) *count = end;
  if (value != nullptr) *value = static_cast<int32_t>(number);
  return 0;
}

static_assert(std::is_same_v<decltype(coreParseIntImpl), CoreParseIntFn>);

ServiceGroup numberServices([] { setSlot(0, 320, reinterpret_cast<void*>(&coreParseIntImpl)); });
}  // namespace
}  // namespace standin
