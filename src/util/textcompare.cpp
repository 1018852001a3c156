// Comparison of counted texts: case-folded (foldcmp, foldeq), raw with a
// caller's pad byte (padcmp) and raw with blank padding and 64-bit lengths
// (blankcmpraw, used on wide columns, so it skips equal stretches 8 bytes at a
// time). All of them treat the shorter text as padded to the longer one.
#include <cstring>

#include "frame/hostcalls.h"
#include "util/helpers.h"

namespace {

constexpr uint64_t kEightBlanks = 0x2020202020202020ull;

inline uint64_t load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);  // texts need not be aligned
  return v;
}

// The byte loop every comparison ends in: positions before `from` are known
// equal; past the end of a text its byte counts as `pad`.
template <typename Len, typename Map>
Len paddedCompare(const char* a, Len alen, const char* b, Len blen, uint8_t pad, Map map, Len from) {
  const Len longest = alen > blen ? alen : blen;
  for (Len i = from; i < longest; ++i) {
    const uint8_t x = i < alen ? map(static_cast<uint8_t>(a[i])) : pad;
    const uint8_t y = i < blen ? map(static_cast<uint8_t>(b[i])) : pad;
    if (x != y) return x < y ? -(i + 1) : i + 1;
  }
  return 0;
}

constexpr auto kRaw = [](uint8_t c) { return c; };

}  // namespace

bool isMultibyteSession() {
  const auto* holder = reinterpret_cast<const SessionHolder*>(g_hostTable->sessionHolder);
  return holder != nullptr && holder->session != nullptr && holder->session->multibyte != 0;
}

void upcaseinplace(char* text, int32_t length) {
  if (text == nullptr || length <= 0) return;
  const auto* holder = reinterpret_cast<const SessionHolder*>(g_hostTable->sessionHolder);
  if (holder != nullptr && holder->session != nullptr) {
    coreUpcase(text, length);
    return;
  }
  const uint8_t* upper = g_hostTable->upperCase;
  for (int32_t i = 0; i < length; ++i) text[i] = static_cast<char>(upper[static_cast<uint8_t>(text[i])]);
}

int32_t foldcmp(const char* a, int32_t alen, const char* b, int32_t blen, int32_t reserved) {
  if (isMultibyteSession()) return mbComparePadded(a, alen, b, blen, reserved);
  if (alen < 0 || a == nullptr) alen = 0;
  if (blen < 0 || b == nullptr) blen = 0;
  const uint8_t* upper = g_hostTable->upperCase;
  return paddedCompare<int32_t>(a, alen, b, blen, ' ', [upper](uint8_t c) { return upper[c]; }, 0);
}

int32_t foldeq(const char* a, int32_t alen, const char* b, int32_t blen) {
  if (alen != blen) return 0;
  if (isMultibyteSession()) return mbEqualFold(a, alen, b, blen);
  if (alen <= 0) return 1;
  if (a == nullptr || b == nullptr) return a == b;
  const uint8_t* upper = g_hostTable->upperCase;
  for (int32_t i = 0; i < alen; ++i)
    if (upper[static_cast<uint8_t>(a[i])] != upper[static_cast<uint8_t>(b[i])]) return 0;
  return 1;
}

int32_t padcmp(const char* a, int32_t alen, const char* b, int32_t blen, int32_t pad) {
  if (alen < 0 || a == nullptr) alen = 0;
  if (blen < 0 || b == nullptr) blen = 0;
  return paddedCompare<int32_t>(a, alen, b, blen, static_cast<uint8_t>(pad), kRaw, 0);
}

int64_t blankcmpraw(const char* a, int64_t alen, const char* b, int64_t blen) {
  if (alen < 0 || a == nullptr) alen = 0;
  if (blen < 0 || b == nullptr) blen = 0;
  const int64_t common = alen < blen ? alen : blen;
  int64_t k = 0;
  while (k + 8 <= common && load8(a + k) == load8(b + k)) k += 8;
  if (k + 8 > common) {
    // No differing word in the common part: settle its last bytes, then skip
    // blank words of the longer text's tail.
    for (; k < common; ++k)
      if (a[k] != b[k]) return static_cast<uint8_t>(a[k]) < static_cast<uint8_t>(b[k]) ? -(k + 1) : k + 1;
    const char* tail = alen > blen ? a : b;
    const int64_t longest = alen > blen ? alen : blen;
    while (k + 8 <= longest && load8(tail + k) == kEightBlanks) k += 8;
  }
  return paddedCompare<int64_t>(a, alen, b, blen, ' ', kRaw, k);
}
