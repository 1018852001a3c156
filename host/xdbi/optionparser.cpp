// The stand-in support module's option parser. Each call takes the next
// `NAME=value` of the request's text (value bare up to a blank, or quoted
// with ' or " where a doubled quote stands for itself), finds the row by any
// of its names regardless of case, and stores the value the way the engine
// reads it: integers in slot 0's length word, texts as NUL-terminated copies
// from the request's pool in slot 0 and, as the DBMS copy, in slot 1.
// Keyword lists are left to the engine's own checks.
#include "host/xdbi/optionparser.h"

#include "host/runtime/standin.h"

#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool sameName(std::string_view a, const char* b) {
  if (!b || std::strlen(b) != a.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

int32_t findRow(const OptionParseRequest* q, std::string_view name) {
  for (int32_t r = 0; r < q->rowCount; ++r) {
    const OptionEntry& row = q->table[r];
    for (int n = 0; n < row.nameCount && n < kOptMaxNames; ++n)
      if (sameName(name, row.names[n])) return r;
  }
  return -1;
}

struct Cursor {
  std::string_view text;
  size_t pos;
  void skipBlanks() {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
  }
  bool atEnd() const { return pos >= text.size(); }
};

std::string_view readName(Cursor& c) {
  size_t start = c.pos;
  while (!c.atEnd() && c.text[c.pos] != '=' && !isBlank(c.text[c.pos])) ++c.pos;
  return c.text.substr(start, c.pos - start);
}

// A quoted value may hold blanks; false when the closing quote is missing.
bool readValue(Cursor& c, std::string& out) {
  if (c.atEnd()) return false;
  char quote = c.text[c.pos];
  if (quote != '\'' && quote != '"') {
    size_t start = c.pos;
    while (!c.atEnd() && !isBlank(c.text[c.pos])) ++c.pos;
    out.assign(c.text.substr(start, c.pos - start));
    return true;
  }
  ++c.pos;
  while (!c.atEnd()) {
    char ch = c.text[c.pos++];
    if (ch != quote) {
      out.push_back(ch);
    } else if (!c.atEnd() && c.text[c.pos] == quote) {
      out.push_back(quote);
      ++c.pos;
    } else {
      return true;
    }
  }
  return false;
}

bool copyText(CountedText& slot, MemoryPool* pool, const std::string& text) {
  auto* buffer = static_cast<char*>(pool->mpAlloc(pool, static_cast<int64_t>(text.size()) + 1, 0));
  if (!buffer) return false;
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  slot.text = buffer;
  slot.length = static_cast<int32_t>(text.size());
  slot.capacity = static_cast<int32_t>(text.size()) + 1;
  slot.pool = pool;
  return true;
}

StatusCode storeValue(OptionEntry& row, OptionValue& v, MemoryPool* pool, const std::string& text) {
  switch (row.valueClass) {
    case kOptClassYesNo:
      if (!sameName(text, "YES") && !sameName(text, "NO")) return kParseBadValue;
      break;
    case kOptClassInteger:
    case kOptClassCount: {
      int32_t n = 0;
      const char* first = text.data();
      const char* last = first + text.size();
      if (first != last && *first == '+') ++first;
      auto [end, ec] = std::from_chars(first, last, n);
      if (ec != std::errc() || end != last || first == last) return kParseBadValue;
      v.slot[0] = CountedText{n, 0, nullptr, nullptr};
      return 0;
    }
    default:
      break;
  }
  if (!copyText(v.slot[0], pool, text) || !copyText(v.slot[1], pool, text)) return kParseNoMemory;
  return 0;
}

StatusCode parseNext(OptionParseRequest* q, std::string_view& name) {
  Cursor c{std::string_view(q->text ? q->text : "", q->text ? static_cast<size_t>(q->textLength) : 0),
           static_cast<size_t>(q->position)};
  c.skipBlanks();
  if (c.atEnd()) return kParseNothingLeft;

  name = readName(c);
  int32_t r = findRow(q, name);
  if (r < 0) return kParseUnknownOption;
  c.skipBlanks();
  if (c.atEnd() || c.text[c.pos] != '=') return kParseBadValue;
  ++c.pos;
  c.skipBlanks();
  std::string text;
  if (!readValue(c, text) || text.empty()) return kParseBadValue;

  OptionEntry& row = q->table[r];
  OptionValue* v = row.value;
  if (!v) {
    v = static_cast<OptionValue*>(q->pool->mpAlloc(q->pool, sizeof(OptionValue), 0));
    if (!v) return kParseNoMemory;
    std::memset(v, 0, sizeof *v);
  }
  if (StatusCode rc = storeValue(row, *v, q->pool, text)) return rc;
  row.value = v;
  row.present = 1;
  row.givenByUser = 1;
  q->rowIndex = r;
  c.skipBlanks();
  q->position = static_cast<int32_t>(c.pos);
  return 0;
}

}  // namespace

extern "C" StatusCode fwParseOptions(OptionParseRequest* q) {
  if (!q || !q->table || !q->pool || q->position < 0) return kParseBadValue;
  std::string_view name;
  const StatusCode rc = parseNext(q, name);
  // The option at fault, by its name only: a value may be a password. A bad
  // value also gives the level first, as the engine's own checks do; the
  // data set parse is the one that zeroes the host's data set word.
  if (rc == kParseBadValue) {
    const int32_t level = q->dataSetWord != nullptr && *q->dataSetWord == 0 ? 22 : 11;
    standin::setHostMsgArgs({std::string(reinterpret_cast<const char*>(&level), sizeof level), std::string(name)});
  } else if (rc == kParseUnknownOption || rc == kParseNothingLeft) {
    standin::setHostMsgArgs({std::string(name)});
  }
  return rc;
}
