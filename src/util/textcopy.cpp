// Copying into host fields and C strings: a negative destination length is a
// C string of room ~length followed by a NUL, anything else a field whose
// unused tail becomes blanks. Copies are moves, so source and destination may
// overlap.
#include <cstdarg>
#include <cstring>

#include "frame/hostcalls.h"
#include "frame/module.h"
#include "frame/privateblock.h"
#include "util/helpers.h"

namespace {

struct Destination {
  int32_t room;
  bool cString;
};

inline Destination destinationOf(int32_t dstlen) {
  return dstlen < 0 ? Destination{~dstlen, true} : Destination{dstlen, false};
}

// Closes a destination after `used` bytes: a NUL for a C string, blanks for a field.
inline void finish(char* dst, Destination d, int32_t used) {
  if (d.cString)
    dst[used] = '\0';
  else
    std::memset(dst + used, ' ', static_cast<size_t>(d.room - used));
}

}  // namespace

int32_t copyfield(const char* src, int32_t srclen, char* dst, int32_t dstlen) {
  if (dst == nullptr) return 0;
  const Destination d = destinationOf(dstlen);
  int32_t n = 0;
  if (src != nullptr && srclen > 0) {
    n = srclen < d.room ? srclen : d.room;
    std::memmove(dst, src, static_cast<size_t>(n));
  }
  finish(dst, d, n);
  return n;
}

void padcopy(const char* src, int32_t srclen, char* dst, int32_t dstlen) {
  if (dst == nullptr || dstlen <= 0) return;
  int32_t n = 0;
  if (src != nullptr && srclen > 0) {
    n = srclen < dstlen ? srclen : dstlen;
    std::memmove(dst, src, static_cast<size_t>(n));
  }
  std::memset(dst + n, ' ', static_cast<size_t>(dstlen - n));
}

int32_t stripchars(char* text, int32_t textlen, const char* set, int32_t setlen) {
  const bool cString = textlen < 0;
  if (text == nullptr) return 0;
  if (cString) {
    const int64_t measured = cstrlen(text);
    textlen = measured > INT32_MAX ? INT32_MAX : static_cast<int32_t>(measured);
  }
  if (textlen == 0) return 0;
  if (setlen < 0) {
    const int64_t measured = cstrlen(set);  // a NULL set measures 0
    setlen = measured > INT32_MAX ? INT32_MAX : static_cast<int32_t>(measured);
  }
  if (set == nullptr) setlen = 0;

  bool strip[256] = {};
  for (int32_t i = 0; i < setlen; ++i) strip[static_cast<uint8_t>(set[i])] = true;
  int32_t kept = 0;
  for (int32_t i = 0; i < textlen; ++i)
    if (!strip[static_cast<uint8_t>(text[i])]) text[kept++] = text[i];
  finish(text, Destination{textlen, cString}, kept);
  return kept;
}

int32_t joinfields(char* dst, int32_t dstlen, int32_t sep, int32_t n, ...) {
  if (dst == nullptr) return 0;
  const Destination d = destinationOf(dstlen);
  int32_t used = 0;
  va_list pieces;
  va_start(pieces, n);
  for (int32_t i = 0; i < n && used < d.room; ++i) {
    const char* piece = va_arg(pieces, const char*);
    const int32_t length = va_arg(pieces, int32_t);
    if (piece != nullptr && length > 0) {
      const int32_t take = length < d.room - used ? length : d.room - used;
      std::memmove(dst + used, piece, static_cast<size_t>(take));
      used += take;
    }
    if (sep >= 0 && i + 1 < n && used < d.room) dst[used++] = static_cast<char>(sep);
  }
  va_end(pieces);
  finish(dst, d, used);
  return used;
}

int32_t charcut(const char* text, int32_t length, int32_t room) {
  if (text == nullptr || length <= 0 || room <= 0) return 0;
  if (length <= room) return length;
  if (!isMultibyteSession() || room > kNameCutRoom) return room;
  constexpr int32_t kLongestCharacter = 4;   // bytes of one character in the widest encoding
  const EncodingRecord* encodings = encodingRecord();
  const int32_t session = encodings != nullptr ? encodings->session : 0;
  char scratch[kLongestCharacter * kNameCutRoom];   // UCS-2 of every byte, surrogates included
  for (int32_t n = room; n > 0 && n > room - kLongestCharacter; --n) {
    int32_t produced = static_cast<int32_t>(sizeof scratch);
    int32_t status = 0;
    if (coreTranscode(text, n, session, scratch, &produced, kUcs2Encoding, &status) == 0) return n;
  }
  return room;
}
