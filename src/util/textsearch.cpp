// Searching and measuring counted texts: a byte or a text inside a text, a
// text made of one byte, and lengths without trailing blanks or pad bytes.
// blanklen sits in the per-row insert paths, so it steps over blank words.
#include <cstring>

#include "util/helpers.h"

int32_t allchar(int32_t c, const char* text, int32_t n) {
  if (n <= 0) return 1;
  if (text == nullptr) return 0;
  const uint8_t want = static_cast<uint8_t>(c);
  for (int32_t i = 0; i < n; ++i)
    if (static_cast<uint8_t>(text[i]) != want) return 0;
  return 1;
}

int32_t findbyte(const char* p, int32_t n, int32_t c) {
  if (p == nullptr || n <= 0) return -1;
  const uint8_t want = static_cast<uint8_t>(c);
  for (int32_t i = 0; i < n; ++i)
    if (static_cast<uint8_t>(p[i]) == want) return i;
  return -1;
}

int32_t findstr(const char* hay, int32_t haylen, const char* needle, int32_t needlelen) {
  if (needlelen < 0) {
    if (needle == nullptr) return 0;
    const int64_t measured = cstrlen(needle);
    if (measured > INT32_MAX) return -1;
    needlelen = static_cast<int32_t>(measured);
  }
  if (needlelen == 0) return 0;
  if (hay == nullptr || needle == nullptr || haylen <= 0 || needlelen > haylen) return -1;
  for (int32_t start = 0; start <= haylen - needlelen; ++start)
    if (std::memcmp(hay + start, needle, static_cast<size_t>(needlelen)) == 0) return start;
  return -1;
}

uint64_t blanklen(const char* text, uint64_t len) {
  if (text == nullptr) return 0;
  constexpr uint64_t kEightBlanks = 0x2020202020202020ull;
  while (len >= 8) {
    uint64_t word;
    std::memcpy(&word, text + len - 8, sizeof word);
    if (word != kEightBlanks) break;  // the last non-blank is within these 8
    len -= 8;
  }
  while (len > 0 && text[len - 1] == ' ') --len;
  return len;
}

int32_t trimlen(const char* text, int32_t len, int32_t c) {
  if (text == nullptr || len <= 0) return 0;
  const uint8_t pad = static_cast<uint8_t>(c);
  while (len > 0 && static_cast<uint8_t>(text[len - 1]) == pad) --len;
  return len;
}

int64_t cstrlen(const char* s) {
  if (s == nullptr) return 0;
  int64_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}
