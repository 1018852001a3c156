// The host's message directives, as the catalog texts of set 1027 use them.
// One scanner serves the build step that checks the texts and the stand-in's
// formatter, so what the build accepts is exactly what the host renders.
//
//   %s  %.Ns  %Nb  %@*s  %@ld      sequential: consume the next argument(s)
//   %#Ns  %#N,<conv>  %@#N*#Ms     positional: argument N (1-based), same conversions
//   %n line break, %w word-break point, %1 marker, %Nz class prefix (start of text)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

enum class DirectiveKind : uint8_t {
  Text,        // %s: one text
  TextMax,     // %.Ns: one text, at most N characters
  Field,       // %Nb: one text in a field of N
  LengthText,  // %@*s: a length, then a text
  Long,        // %@ld: one integer
  Newline,     // %n
  WordBreak,   // %w
  Marker,      // %1
  Prefix,      // %Nz
  Invalid,
};

struct Directive {
  DirectiveKind kind = DirectiveKind::Invalid;
  bool positional = false;
  int32_t width = 0;     // N of %.Ns, %Nb and %Nz
  int32_t arg = 0;       // positional: argument number (the length's for LengthText)
  int32_t textArg = 0;   // positional LengthText: the text's argument number
  size_t begin = 0;      // byte range of the directive in the text
  size_t end = 0;
};

constexpr bool consumesArguments(DirectiveKind k) {
  return k == DirectiveKind::Text || k == DirectiveKind::TextMax || k == DirectiveKind::Field ||
         k == DirectiveKind::LengthText || k == DirectiveKind::Long;
}
constexpr int32_t argumentsConsumed(DirectiveKind k) {
  return k == DirectiveKind::LengthText ? 2 : consumesArguments(k) ? 1 : 0;
}

namespace msgdirective_detail {
constexpr bool digit(char c) { return c >= '0' && c <= '9'; }
// Reads a decimal number of at most four digits at p; 0 digits -> false.
constexpr bool number(std::string_view t, size_t& p, int32_t& out) {
  size_t start = p;
  int32_t v = 0;
  while (p < t.size() && digit(t[p]) && p - start < 4) v = v * 10 + (t[p++] - '0');
  out = v;
  return p > start && !(p < t.size() && digit(t[p]));
}
// A conversion after "%" or after "%#N,": s, .Ns, Nb, @ld. Sets kind and width.
constexpr bool conversion(std::string_view t, size_t& p, Directive& d) {
  if (p >= t.size()) return false;
  if (t[p] == 's') { ++p; d.kind = DirectiveKind::Text; return true; }
  if (t[p] == '.') {
    ++p;
    if (!number(t, p, d.width) || p >= t.size() || t[p] != 's' || d.width == 0) return false;
    ++p; d.kind = DirectiveKind::TextMax; return true;
  }
  if (t.substr(p, 3) == "@ld") { p += 3; d.kind = DirectiveKind::Long; return true; }
  if (digit(t[p])) {
    if (!number(t, p, d.width) || p >= t.size() || t[p] != 'b' || d.width == 0) return false;
    ++p; d.kind = DirectiveKind::Field; return true;
  }
  return false;
}
}  // namespace msgdirective_detail

// Finds the next directive at or after pos. Returns false when the text holds
// no further '%'. A '%' that starts no known directive comes back as Invalid
// covering just the '%', so callers can refuse it or show it as it stands.
constexpr bool nextDirective(std::string_view t, size_t& pos, Directive& d) {
  using namespace msgdirective_detail;
  size_t at = t.find('%', pos);
  if (at == std::string_view::npos) { pos = t.size(); return false; }
  d = Directive{};
  d.begin = at;
  size_t p = at + 1;
  bool ok = false;
  if (p < t.size()) {
    char c = t[p];
    if (c == 'n' || c == 'w') {
      d.kind = c == 'n' ? DirectiveKind::Newline : DirectiveKind::WordBreak; ++p; ok = true;
    } else if (c == '#') {
      ++p;
      d.positional = true;
      if (number(t, p, d.arg) && d.arg > 0 && p < t.size()) {
        if (t[p] == 's') { ++p; d.kind = DirectiveKind::Text; ok = true; }
        else if (t[p] == ',') { ++p; ok = conversion(t, p, d) && d.kind != DirectiveKind::Text; }
      }
    } else if (c == '@' && t.substr(p, 3) == "@*s") {
      p += 3; d.kind = DirectiveKind::LengthText; ok = true;
    } else if (c == '@' && t.substr(p, 2) == "@#") {
      p += 2;
      d.positional = true;
      d.kind = DirectiveKind::LengthText;
      ok = number(t, p, d.arg) && d.arg > 0 && t.substr(p, 2) == "*#" && (p += 2, true) &&
           number(t, p, d.textArg) && d.textArg > 0 && p < t.size() && t[p] == 's' && (++p, true);
    } else if (c == '1' && !(p + 1 < t.size() && (digit(t[p + 1]) || t[p + 1] == 'z' || t[p + 1] == 'b'))) {
      d.kind = DirectiveKind::Marker; ++p; ok = true;
    } else if (digit(c)) {
      size_t q = p;
      int32_t w = 0;
      if (number(t, q, w) && q < t.size() && t[q] == 'z' && w > 0) {
        d.kind = DirectiveKind::Prefix; d.width = w; p = q + 1; ok = true;
      } else {
        ok = conversion(t, p, d);
      }
    } else {
      ok = conversion(t, p, d);
    }
  }
  if (!ok) { d = Directive{}; d.begin = at; p = at + 1; }
  d.end = p;
  pos = p;
  return true;
}
