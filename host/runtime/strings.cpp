// The string service object coreStringService (0:413) hands out; its
// strTrimLen counts a text without its trailing blanks.
#include <cstring>
#include <type_traits>

#include "frame/hostcalls.h"
#include "host/runtime/state.h"

namespace standin {
namespace {

int32_t strTrimLenImpl(StringService*, const char* text, int32_t length) {
  if (text == nullptr || length <= 0) return 0;
  int32_t n = length;
  // Eight blanks at a time first: a host field is often mostly padding.
  constexpr uint64_t kBlanks = 0x2020202020202020ULL;
  for (uint64_t word; n >= 8; n -= 8) {
    std::memcpy(&word, text + n - 8, sizeof word);
    if (word != kBlanks) break;
  }
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

StringService g_service{{}, &strTrimLenImpl};

StringService* coreStringServiceImpl() { return &g_service; }

static_assert(std::is_same_v<decltype(strTrimLenImpl), StrTrimLenFn>);
static_assert(std::is_same_v<decltype(coreStringServiceImpl), CoreStringServiceFn>);

ServiceGroup stringServices([] { setSlot(0, 413, reinterpret_cast<void*>(&coreStringServiceImpl)); });
}  // namespace
}  // namespace standin
