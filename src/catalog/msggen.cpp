// Build step: turns messages.txt, the one source of the engine's messages,
// into the five catalog tables and the engine's StatusCode header, so the
// engine, the catalogs and the texts cannot drift. It refuses any text the
// host could not show faithfully: bad UTF-8, control characters, outer blanks,
// empty texts, unknown directives, and translations whose directives differ
// from the English ones.
//
// usage: msggen <messages.txt> <generated-dir>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "frame/msgdirectives.h"

namespace {

constexpr int kSet = 1027;
const char* const kLanguages[] = {"en", "ja", "ko", "zt", "zh"};
constexpr int kLanguageCount = 5;

struct Kind {
  const char* token;
  uint32_t bits;
};
// Kind byte in bits 31-24; bit 23 marks the two read codes.
const Kind kKinds[] = {{"E", 0x80000000u}, {"W", 0x10000000u}, {"N", 0x14000000u},
                       {"RW", 0x10800000u}, {"RE", 0x90800000u}};

struct Row {
  int line = 0;
  int number = 0;
  std::string name;
  std::vector<std::string> kinds;
  std::string text[kLanguageCount];  // empty translation: carries English
};

std::vector<std::string> errors;

void fail(int line, const std::string& what) {
  errors.push_back("messages.txt:" + std::to_string(line) + ": " + what);
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

// Strict UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF) and
// no C0, DEL or C1 control character.
bool checkCharacters(const std::string& t, std::string& why) {
  const auto* p = reinterpret_cast<const unsigned char*>(t.data());
  size_t n = t.size();
  for (size_t i = 0; i < n;) {
    unsigned c = p[i];
    uint32_t cp;
    size_t len;
    if (c < 0x80) { cp = c; len = 1; }
    else if (c >= 0xC2 && c <= 0xDF) { cp = c & 0x1F; len = 2; }
    else if (c >= 0xE0 && c <= 0xEF) { cp = c & 0x0F; len = 3; }
    else if (c >= 0xF0 && c <= 0xF4) { cp = c & 0x07; len = 4; }
    else { why = "invalid UTF-8 at byte " + std::to_string(i); return false; }
    if (i + len > n) { why = "truncated UTF-8 at byte " + std::to_string(i); return false; }
    for (size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) { why = "invalid UTF-8 at byte " + std::to_string(i); return false; }
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF)) {
      why = "invalid UTF-8 at byte " + std::to_string(i);
      return false;
    }
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) {
      why = "control character at byte " + std::to_string(i);
      return false;
    }
    i += len;
  }
  return true;
}

// The argument directives of a text with their positions resolved, in text
// order, plus the count of each argument-free directive that must survive
// translation.
struct Signature {
  std::vector<std::string> arguments;  // e.g. "1:s", "2:31b", "1-2:@*s"
  int newlines = 0;
  int markers = 0;
  int prefix = 0;                       // N of a leading %Nz, 0 none
  bool anyPositional = false;
  bool anySequential = false;
};

std::string conversionName(const Directive& d) {
  switch (d.kind) {
    case DirectiveKind::Text: return "s";
    case DirectiveKind::TextMax: return "." + std::to_string(d.width) + "s";
    case DirectiveKind::Field: return std::to_string(d.width) + "b";
    case DirectiveKind::LengthText: return "@*s";
    case DirectiveKind::Long: return "@ld";
    default: return "?";
  }
}

bool scan(const std::string& t, Signature& sig, std::string& why) {
  std::string_view v(t);
  size_t pos = 0;
  Directive d;
  int next = 1;
  while (nextDirective(v, pos, d)) {
    switch (d.kind) {
      case DirectiveKind::Invalid:
        why = "unknown directive at byte " + std::to_string(d.begin);
        return false;
      case DirectiveKind::Newline: ++sig.newlines; break;
      case DirectiveKind::WordBreak: break;
      case DirectiveKind::Marker: ++sig.markers; break;
      case DirectiveKind::Prefix:
        if (d.begin != 0) { why = "%z directive not at the start"; return false; }
        sig.prefix = d.width;
        break;
      default: {
        std::string place;
        if (d.positional) {
          sig.anyPositional = true;
          place = std::to_string(d.arg);
          if (d.kind == DirectiveKind::LengthText) place += "-" + std::to_string(d.textArg);
        } else {
          sig.anySequential = true;
          place = std::to_string(next);
          if (d.kind == DirectiveKind::LengthText) place += "-" + std::to_string(next + 1);
          next += argumentsConsumed(d.kind);
        }
        sig.arguments.push_back(place + ":" + conversionName(d));
      }
    }
  }
  if (sig.anyPositional && sig.anySequential) {
    why = "positional and sequential directives mixed";
    return false;
  }
  return true;
}

// English with every argument directive in positional form, for the
// non-English modules that carry the English text of a multi-argument message.
std::string positional(const std::string& t) {
  std::string out;
  std::string_view v(t);
  size_t pos = 0, copied = 0;
  Directive d;
  int next = 1;
  while (nextDirective(v, pos, d)) {
    if (!consumesArguments(d.kind)) continue;
    out.append(t, copied, d.begin - copied);
    copied = d.end;
    std::string n = std::to_string(next);
    if (d.kind == DirectiveKind::LengthText) out += "%@#" + n + "*#" + std::to_string(next + 1) + "s";
    else if (d.kind == DirectiveKind::Text) out += "%#" + n + "s";
    else out += "%#" + n + "," + conversionName(d);
    next += argumentsConsumed(d.kind);
  }
  out.append(t, copied, std::string::npos);
  return out;
}

bool checkText(const Row& row, int lang, const std::string& t, Signature& sig) {
  std::string where = std::string(kLanguages[lang]) + " text of " + std::to_string(row.number) + ": ";
  std::string why;
  if (t.empty()) { fail(row.line, where + "empty"); return false; }
  if (t.front() == ' ' || t.back() == ' ') { fail(row.line, where + "leading or trailing blank"); return false; }
  if (!checkCharacters(t, why) || !scan(t, sig, why)) { fail(row.line, where + why); return false; }
  return true;
}

void checkRow(Row& row) {
  Signature en;
  if (!checkText(row, 0, row.text[0], en)) return;
  if (en.anyPositional) fail(row.line, "English text of " + std::to_string(row.number) + " uses positional directives");
  bool multi = en.arguments.size() > 1;
  for (int lang = 1; lang < kLanguageCount; ++lang) {
    if (row.text[lang].empty()) {
      row.text[lang] = multi ? positional(row.text[0]) : row.text[0];
      continue;
    }
    Signature tr;
    if (!checkText(row, lang, row.text[lang], tr)) continue;
    std::string where = std::string(kLanguages[lang]) + " text of " + std::to_string(row.number) + ": ";
    if (tr.arguments != en.arguments) fail(row.line, where + "directives differ from the English text");
    if (tr.newlines != en.newlines || tr.markers != en.markers || tr.prefix != en.prefix)
      fail(row.line, where + "line breaks, markers or prefix differ from the English text");
    if (multi && !tr.anyPositional) fail(row.line, where + "several arguments without positional directives");
  }
}

bool readRows(const char* path, std::vector<Row>& rows) {
  std::ifstream in(path, std::ios::binary);
  if (!in) { std::cerr << "msggen: cannot read " << path << "\n"; return false; }
  std::string line;
  int lineNo = 0;
  std::set<int> numbers;
  std::set<std::string> names;
  while (std::getline(in, line)) {
    ++lineNo;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = split(line, '\t');
    if (f.size() != 8) { fail(lineNo, "expected 8 TAB-separated fields, got " + std::to_string(f.size())); continue; }
    Row row;
    row.line = lineNo;
    try {
      size_t used = 0;
      row.number = std::stoi(f[0], &used);
      if (used != f[0].size()) throw std::invalid_argument(f[0]);
    } catch (const std::exception&) {
      fail(lineNo, "bad number '" + f[0] + "'");
      continue;
    }
    if (row.number < 1 || row.number > 2047) fail(lineNo, "number out of range");
    if (!rows.empty() && row.number <= rows.back().number) fail(lineNo, "numbers must ascend");
    if (!numbers.insert(row.number).second) fail(lineNo, "duplicate number");
    row.name = f[1];
    bool nameOk = !row.name.empty() && !(row.name[0] >= '0' && row.name[0] <= '9');
    for (char c : row.name) nameOk = nameOk && ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
    if (!nameOk) fail(lineNo, "bad symbolic name '" + row.name + "'");
    if (!names.insert(row.name).second) fail(lineNo, "duplicate name " + row.name);
    if (f[2] != "-") {
      for (const std::string& k : split(f[2], ' ')) {
        bool known = false;
        for (const Kind& kind : kKinds) known = known || k == kind.token;
        if (!known) fail(lineNo, "unknown kind '" + k + "'");
        row.kinds.push_back(k);
      }
    }
    for (int lang = 0; lang < kLanguageCount; ++lang) row.text[lang] = f[3 + lang];
    checkRow(row);
    rows.push_back(std::move(row));
  }
  return true;
}

// A C string literal: printable ASCII as it stands, every other byte octal,
// so the compiler's source character set plays no part.
std::string literal(const std::string& t) {
  std::string out = "\"";
  char buf[8];
  for (unsigned char c : t) {
    if (c == '"' || c == '\\' || c == '?') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

bool writeFile(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out);
}

std::string table(const std::vector<Row>& rows, int lang) {
  std::string out = "// Generated from src/catalog/messages.txt; do not edit.\n";
  for (const Row& row : rows)
    out += "{" + std::to_string(kSet) + ", " + std::to_string(row.number) + ", {0, 0, 0, 0}, " +
           literal(row.text[lang]) + "},\n";
  return out;
}

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08Xu", v);
  return buf;
}

std::string statusHeader(const std::vector<Row>& rows) {
  std::string out =
      "// Generated from src/catalog/messages.txt; do not edit.\n"
      "// The engine's StatusCodes of message set 1027: kind in bits 31-24, set in\n"
      "// bits 21-11, message number in bits 10-0.\n"
      "#pragma once\n#include \"frame/hostrecords.h\"\n\n"
      "constexpr int32_t kEngineMessageSetNumber = " + std::to_string(kSet) + ";\n\n";
  std::string numbers = "// Message numbers, for texts the engine fetches in their own right.\nnamespace msgnum {\n";
  for (const Row& row : rows) {
    std::vector<std::string> kinds = row.kinds.empty() ? std::vector<std::string>{"E"} : row.kinds;
    for (size_t i = 0; i < kinds.size(); ++i) {
      uint32_t bits = 0;
      for (const Kind& k : kKinds)
        if (kinds[i] == k.token) bits = k.bits;
      uint32_t code = bits | (static_cast<uint32_t>(kSet) << 11) | static_cast<uint32_t>(row.number);
      std::string name = i == 0 ? row.name : row.name + "_" + kinds[i];
      out += "constexpr StatusCode " + name + " = static_cast<StatusCode>(" + hex(code) + ");\n";
    }
    numbers += "constexpr int32_t " + row.name + " = " + std::to_string(row.number) + ";\n";
  }
  return out + "\n" + numbers + "}  // namespace msgnum\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: msggen <messages.txt> <generated-dir>\n";
    return 2;
  }
  std::vector<Row> rows;
  if (!readRows(argv[1], rows)) return 1;
  if (!errors.empty()) {
    for (const std::string& e : errors) std::cerr << e << "\n";
    return 1;
  }
  std::filesystem::path dir(argv[2]);
  bool ok = writeFile(dir / "frame" / "statuscodes.h", statusHeader(rows));
  for (int lang = 0; lang < kLanguageCount; ++lang)
    ok = writeFile(dir / "catalog" / ("messages_" + std::string(kLanguages[lang]) + ".inc"), table(rows, lang)) && ok;
  if (!ok) {
    std::cerr << "msggen: cannot write into " << dir << "\n";
    return 1;
  }
  return 0;
}
