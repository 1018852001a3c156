// Case-blind comparisons of texts in a multibyte session (group 4: 65 the
// blank-padded comparison, 66 equality), which the engine's foldcmp and
// foldeq hand over when the session is multibyte. ASCII letters fold; every
// other character compares by its bytes, and in the double-byte encoding the
// second byte of a character never folds, though it may look like a letter.
#include <cstring>
#include <string>
#include <type_traits>

#include "frame/hostcalls.h"
#include "host/runtime/state.h"

namespace standin {
namespace {

bool leadByte(uint8_t c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

std::string folded(const char* text, int32_t length) {
  std::string out;
  if (text == nullptr || length <= 0) return out;
  int32_t encoding;
  std::memcpy(&encoding, sessionRecord() + 76, sizeof encoding);
  const bool doubleByte = encoding == kCp932;
  out.reserve(static_cast<size_t>(length));
  for (int32_t i = 0; i < length; ++i) {
    const auto c = static_cast<uint8_t>(text[i]);
    if (doubleByte && leadByte(c) && i + 1 < length) {
      out += static_cast<char>(c);
      out += text[++i];
    } else {
      out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
  }
  return out;
}

// As the single-byte comparison: the 1-based position of the first
// difference, negative when a is the smaller; a longer text's tail counts
// against blanks.
int32_t mbComparePaddedImpl(const char* a, int32_t alen, const char* b, int32_t blen, int32_t) {
  const std::string x = folded(a, alen), y = folded(b, blen);
  const size_t common = x.size() < y.size() ? x.size() : y.size();
  for (size_t i = 0; i < common; ++i)
    if (x[i] != y[i]) {
      const auto p = static_cast<int32_t>(i + 1);
      return static_cast<uint8_t>(x[i]) < static_cast<uint8_t>(y[i]) ? -p : p;
    }
  const std::string& longer = x.size() > y.size() ? x : y;
  const int32_t sign = x.size() > y.size() ? 1 : -1;
  for (size_t i = common; i < longer.size(); ++i)
    if (longer[i] != ' ') {
      const auto p = static_cast<int32_t>(i + 1);
      return static_cast<uint8_t>(longer[i]) > ' ' ? sign * p : -sign * p;
    }
  return 0;
}

int32_t mbEqualFoldImpl(const char* a, int32_t alen, const char* b, int32_t blen) {
  if (alen != blen) return 0;
  return folded(a, alen) == folded(b, blen) ? 1 : 0;
}

static_assert(std::is_same_v<decltype(mbComparePaddedImpl), MbComparePaddedFn>);
static_assert(std::is_same_v<decltype(mbEqualFoldImpl), MbEqualFoldFn>);

ServiceGroup multibyteComparisons([] {
  setSlot(4, 65, reinterpret_cast<void*>(&mbComparePaddedImpl));
  setSlot(4, 66, reinterpret_cast<void*>(&mbEqualFoldImpl));
});
}  // namespace
}  // namespace standin
