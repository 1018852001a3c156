// Signed 32-bit integers as decimal text: with the support module's digit
// record (its own minus sign, fill and digit characters) for SQL texts, or in
// plain ASCII. Digits are built in a local buffer; at most 11 characters.
#include <cstring>

#include "util/helpers.h"

namespace {

constexpr int32_t kMaxDigits = 10;  // 2147483648 has ten

// Writes the magnitude's digit values, least significant last, into the end
// of buf[kMaxDigits]; returns how many. The smallest value keeps its full
// magnitude because it is taken as unsigned.
int32_t digitValues(int32_t value, uint8_t (&buf)[kMaxDigits]) {
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  int32_t count = 0;
  do {
    buf[kMaxDigits - 1 - count++] = static_cast<uint8_t>(magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  return count;
}

}  // namespace

StatusCode inttotext(int32_t value, char* out, int32_t* lenio, const char* digits) {
  if (out == nullptr || lenio == nullptr || digits == nullptr) return kNumberDoesNotFit;
  uint8_t buf[kMaxDigits];
  const int32_t count = digitValues(value, buf);
  const int32_t length = count + (value < 0 ? 1 : 0);
  if (length > *lenio) {
    if (*lenio > 0) std::memset(out, digits[2], static_cast<size_t>(*lenio));
    return kNumberDoesNotFit;
  }
  char* p = out;
  if (value < 0) *p++ = digits[1];
  for (int32_t i = kMaxDigits - count; i < kMaxDigits; ++i) *p++ = digits[3 + buf[i]];
  *lenio = length;
  return 0;
}

int32_t itoa10(int32_t value, char* out) {
  uint8_t buf[kMaxDigits];
  const int32_t count = digitValues(value, buf);
  char* p = out;
  if (value < 0) *p++ = '-';
  for (int32_t i = kMaxDigits - count; i < kMaxDigits; ++i) *p++ = static_cast<char>('0' + buf[i]);
  return static_cast<int32_t>(p - out);
}
