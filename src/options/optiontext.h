// Option-check conveniences over the shared string helpers.
#pragma once
#include <cstdint>
#include <string_view>

#include "util/helpers.h"

namespace opttext {

inline bool foldeq(const char* a, int32_t alen, const char* b, int32_t blen) {
  return ::foldeq(a, alen, b, blen) != 0;
}
inline bool foldeq(const char* a, int32_t alen, std::string_view word) {
  return ::foldeq(a, alen, word.data(), static_cast<int32_t>(word.size())) != 0;
}
// The first `word.size()` bytes of a text equal the word, case-insensitively.
inline bool foldprefix(const char* a, int32_t alen, std::string_view word) {
  auto n = static_cast<int32_t>(word.size());
  return alen >= n && foldeq(a, n, word);
}
inline int32_t findstr(const char* hay, int32_t haylen, std::string_view needle) {
  return ::findstr(hay, haylen, needle.data(), static_cast<int32_t>(needle.size()));
}
// Removes every blank from a field in place, blank-pads the freed tail and
// returns the new length.
inline int32_t stripblanks(char* text, int32_t length) { return stripchars(text, length, " ", 1); }

}  // namespace opttext
