// Local copies of the string helpers the option routines use (case-folding
// equality, substring search, blank removal), to be replaced by the shared
// string helpers when they land.
#pragma once
#include <cstdint>
#include <string_view>

#include "frame/hostcalls.h"
#include "options/slots.h"

namespace opttext {

// Case-insensitive equality of equal lengths; the host folds in a multibyte session.
inline bool foldeq(const char* a, int32_t alen, const char* b, int32_t blen) {
  if (alen != blen) return false;
  if (optslots::multibyteSession()) return mbEqualFold(a, alen, b, blen) != 0;
  const uint8_t* up = g_hostTable->upperCase;
  for (int32_t i = 0; i < alen; ++i) {
    uint8_t x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
    if (up[x] != up[y]) return false;
  }
  return true;
}
inline bool foldeq(const char* a, int32_t alen, std::string_view word) {
  return foldeq(a, alen, word.data(), static_cast<int32_t>(word.size()));
}
// The first `word.size()` bytes of a text equal the word, case-insensitively.
inline bool foldprefix(const char* a, int32_t alen, std::string_view word) {
  auto n = static_cast<int32_t>(word.size());
  return alen >= n && foldeq(a, n, word);
}

// Index of the first occurrence of the needle, exact bytes; -1 when absent.
inline int32_t findstr(const char* hay, int32_t haylen, std::string_view needle) {
  auto n = static_cast<int32_t>(needle.size());
  if (n == 0) return 0;
  if (haylen <= 0 || n > haylen) return -1;
  for (int32_t i = 0; i + n <= haylen; ++i)
    if (std::string_view(hay + i, n) == needle) return i;
  return -1;
}

// Removes every blank from a field in place, blank-pads the freed tail and
// returns the new length.
inline int32_t stripblanks(char* text, int32_t length) {
  int32_t out = 0;
  for (int32_t i = 0; i < length; ++i)
    if (text[i] != ' ') text[out++] = text[i];
  for (int32_t i = out; i < length; ++i) text[i] = ' ';
  return out;
}

}  // namespace opttext
