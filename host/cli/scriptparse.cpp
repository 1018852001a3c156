// Reading the text form of a script into ScriptLines.
#include <cstdlib>
#include <cstring>
#include <set>
#include <sstream>

#include "host/cli/script.h"

namespace zavimpla {

namespace {

// Turns the text of a script into call lines and builds the values they hold. parseScript cuts
// each line into tokens, skips blank and # lines, hands a call to parseCall, and gives column and
// row lines to the call before them. Below that, splitKey parts a key from its value and
// parseValue decides the value's kind, while quote writes text back in the escaped form that
// parseValue reads. Helpers report failure by returning false with a reason, to which parseScript
// adds the line number. A script is taken whole or not at all, since any failure empties the
// result.
std::string quote(const std::string& raw) {
  std::string out = "\"";
  // Bytes are read as unsigned, so those from 0x80 up do not compare below 0x20 and pass through
  // unescaped; byte 1 becomes \x01.
  for (unsigned char c : raw) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

// parseCall refuses a routine that is not listed here, so a newly supported routine has to be
// added before scripts can name it.
const std::set<std::string> kRoutines = {
    "cliAllocEnv", "cliFreeEnv", "cliAllocStmt", "cliFreeStmt", "cliAllocConnect", "cliDriverConnect",
    "cliDisconnect", "cliPrepare", "cliNumResultCols", "cliDescribeCols", "cliBindCol", "cliBindParameter",
    "cliExecute", "cliExecDirect", "cliFetch", "cliExtendedFetch", "cliDataSources", "cliGetInfo",
    "cliGetTypeInfo", "cliTables", "cliTablePrivileges", "cliSpecialColumns", "cliColumns",
    "cliColumnPrivileges", "cliProcedures", "cliProcedureColumns", "cliPrimaryKeys", "cliForeignKeys",
    "cliStatistics", "cliSetConnectAttr", "cliSetStmtAttr", "cliCancel", "cliError", "cliListenerEntry",
    "cliRowCount"};
// The keys allowed after the result of a call. Matcher keys before the arrow are not checked
// against a list.
const std::set<std::string> kAnswers = {"native", "state", "message", "count", "info", "name", "description", "out", "status"};

// Splits a line into tokens at blanks outside quotes; quotes stay in.
bool tokenize(const std::string& line, std::vector<std::string>& tokens, std::string& error) {
  std::string cur;
  bool inQuote = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (inQuote) {
      cur += c;
      // The character after a backslash is taken along unseen, so \" inside a quoted part does not
      // end it.
      if (c == '\\' && i + 1 < line.size()) {
        cur += line[++i];
      } else if (c == '"') {
        inQuote = false;
      }
    } else if (c == ' ' || c == '\t' || c == '\r') {
      // A carriage return counts as a blank, so lines ending in CR LF give the same tokens as
      // lines ending in LF.
      if (!cur.empty()) tokens.push_back(cur), cur.clear();
    } else {
      // A quote may open in the middle of a token: message="a b" stays one token although it holds
      // a blank.
      if (c == '"') inQuote = true;
      cur += c;
    }
  }
  if (inQuote) {
    error = "unterminated quote";
    return false;
  }
  if (!cur.empty()) tokens.push_back(cur);
  return true;
}

// The kinds are tried in a fixed order: quoted text, null, ptr, #handle, number, and last a bare
// word. Quoting therefore forces text: "null" is four letters, null is the null value, and "12" is
// text where 12 is a number.
bool parseValue(const std::string& token, ScriptValue& v, std::string& error) {
  if (!token.empty() && token[0] == '"') {
    if (token.size() < 2 || token.back() != '"') {
      error = "bad quoted value " + token;
      return false;
    }
    std::string raw;
    // Both bounds leave out the enclosing quotes, so "" gives an empty text, unlike a missing
    // value, which is an error further down.
    for (size_t i = 1; i + 1 < token.size(); ++i) {
      char c = token[i];
      if (c != '\\') {
        raw += c;
        continue;
      }
      char e = token[++i];
      if (e == 'n') raw += '\n';
      else if (e == 't') raw += '\t';
      else if (e == 'x' && i + 2 < token.size()) raw += char(std::strtol(token.substr(i + 1, 2).c_str(), nullptr, 16)), i += 2;
      else raw += e;
    }
    v = textValue(raw);
    return true;
  }
  if (token == "null") {
    v = nullValue();
    return true;
  }
  if (token == "ptr") {
    v = pointerValue();
    return true;
  }
  char* end = nullptr;
  if (token.size() > 1 && token[0] == '#') {
    long n = std::strtol(token.c_str() + 1, &end, 10);
    // Only digits up to the end make a handle. #7 is handle 7, while #7a falls through and ends as
    // plain text.
    if (*end == '\0') {
      v = handleValue(int(n));
      return true;
    }
  }
  if (!token.empty()) {
    long long n = std::strtoll(token.c_str(), &end, 10);
    if (*end == '\0') {
      // numberValue builds its last member from the parsed number, so for 01004 that member is
      // 1004 while raw is replaced by the written form.
      v = numberValue(n);
      v.raw = token;  // as written: an SQLSTATE such as 01004 keeps its zero
      return true;
    }
  }
  if (token.empty()) {
    error = "empty value";
    return false;
  }
  v = textValue(token);  // a bare word is text
  return true;
}

// Splits at the first equals sign, so the value may hold more of them. key~=value sets contains
// and drops the tilde from the key. A quote before the sign means the token is quoted text, not a
// pair, and an empty key is refused.
bool splitKey(const std::string& token, std::string& key, bool& contains, std::string& value) {
  size_t eq = token.find('=');
  size_t q = token.find('"');
  if (eq == std::string::npos || eq == 0 || (q != std::string::npos && q < eq)) return false;
  contains = token[eq - 1] == '~';
  key = token.substr(0, contains ? eq - 1 : eq);
  value = token.substr(eq + 1);
  return !key.empty();
}

bool parseInt(const ScriptValue& v, int64_t& out) {
  if (v.kind != ScriptValue::number) return false;
  out = std::strtoll(v.raw.c_str(), nullptr, 10);
  return true;
}

// Reads [default] [?]routine, matchers, an arrow, a result and answers, in that order. It needs at
// least one token, which parseScript ensures by skipping blank lines.
bool parseCall(const std::vector<std::string>& t, ScriptLine& s, std::string& error) {
  size_t i = 0;
  if (t[i] == "default") s.isDefault = true, ++i;
  std::string routine = i < t.size() ? t[i++] : "";
  if (!routine.empty() && routine[0] == '?') s.optional = true, routine.erase(0, 1);
  if (!kRoutines.count(routine)) {
    error = "unknown routine " + routine;
    return false;
  }
  s.routine = routine;
  for (; i < t.size() && t[i] != "->"; ++i) {
    ScriptMatcher m;
    std::string value;
    if (!splitKey(t[i], m.key, m.contains, value)) {
      error = "expected key=value, got " + t[i];
      return false;
    }
    if (!parseValue(value, m.value, error)) return false;
    s.matchers.push_back(m);
  }
  // This covers both a line without an arrow and one that ends with it, so the read of the result
  // below stays inside the tokens.
  if (i + 1 >= t.size()) {
    error = "missing '-> result'";
    return false;
  }
  const std::string& result = t[++i];
  if (result == "drain") {
    if (routine != "cliFetch" && routine != "cliExtendedFetch") {
      error = "drain is for cliFetch and cliExtendedFetch";
      return false;
    }
    s.drain = true;
  } else {
    char* end = nullptr;
    s.result = int32_t(std::strtol(result.c_str(), &end, 10));
    if (result.empty() || *end != '\0') {
      error = "bad result " + result;
      return false;
    }
  }
  for (++i; i < t.size(); ++i) {
    ScriptAnswer a;
    std::string value;
    bool contains = false;
    // Answers are set, not compared, so the ~= form is refused here though matchers accept it.
    if (!splitKey(t[i], a.key, contains, value) || contains || !kAnswers.count(a.key)) {
      error = "unknown answer " + t[i];
      return false;
    }
    if (!parseValue(value, a.value, error)) return false;
    s.answers.push_back(a);
  }
  return true;
}

bool parseColumn(const std::vector<std::string>& t, ScriptColumn& c, std::string& error) {
  for (size_t i = 1; i < t.size(); ++i) {
    std::string key, value;
    bool contains = false;
    ScriptValue v;
    if (!splitKey(t[i], key, contains, value) || !parseValue(value, v, error)) {
      // parseValue leaves its own reason, splitKey leaves none; the general message fills in only
      // for the latter.
      if (error.empty()) error = "bad column field " + t[i];
      return false;
    }
    int64_t* field = key == "type" ? &c.type : key == "size" ? &c.size : key == "digits" ? &c.digits
                   : key == "nullable" ? &c.nullable : key == "octets" ? &c.octets : nullptr;
    // A name must be text, so a column called 12 or null has to be written in quotes.
    if (key == "name" && v.kind == ScriptValue::text) {
      c.name = v.raw;
    } else if (!field || !parseInt(v, *field)) {
      error = "bad column field " + t[i];
      return false;
    }
  }
  return true;
}

bool parseRow(const std::vector<std::string>& t, ScriptRow& r, std::string& error) {
  for (size_t i = 1; i < t.size(); ++i) {
    // Only the first field can be the status; the same text further along is read as an ordinary
    // value. The 7 is the length of "status=".
    if (i == 1 && t[i].rfind("status=", 0) == 0) {
      r.status = uint16_t(std::strtol(t[i].c_str() + 7, nullptr, 10));
      continue;
    }
    ScriptValue v;
    if (!parseValue(t[i], v, error)) return false;
    // An unquoted null becomes an absent value; other kinds store raw, so a number keeps its
    // leading zeros.
    if (v.kind == ScriptValue::null) r.values.emplace_back(std::nullopt);
    else r.values.emplace_back(v.raw);
  }
  return true;
}

}  // namespace

ScriptValue textValue(std::string raw) {
  // The quoted form is made before raw is moved from; afterwards raw would no longer hold the
  // text.
  std::string c = quote(raw);
  return {ScriptValue::text, std::move(raw), std::move(c)};
}
ScriptValue numberValue(int64_t n) { return {ScriptValue::number, std::to_string(n), std::to_string(n)}; }
ScriptValue nullValue() { return {ScriptValue::null, "", "null"}; }
ScriptValue handleValue(int n) { return {ScriptValue::handle, std::to_string(n), "#" + std::to_string(n)}; }
ScriptValue pointerValue() { return {ScriptValue::pointer, "", "ptr"}; }

// The first answer with the key wins if it was written twice. The pointer leads into this line's
// own answers and is null when the key is absent.
const ScriptValue* ScriptLine::answer(const std::string& key) const {
  for (auto& a : answers)
    if (a.key == key) return &a.value;
  return nullptr;
}

bool parseScript(const std::string& text, std::vector<ScriptLine>& lines, std::string& error) {
  lines.clear();
  std::istringstream in(text);
  std::string line;
  // Blank and comment lines count too, so the number in an error matches the text as an editor
  // shows it.
  for (int number = 1; std::getline(in, line); ++number) {
    std::vector<std::string> t;
    std::string why;
    bool ok = tokenize(line, t, why);
    if (ok && (t.empty() || t[0][0] == '#')) continue;
    if (ok && (t[0] == "column" || t[0] == "row")) {
      // Columns and rows belong to the latest call, so one must exist, and a default line cannot
      // carry them.
      if (lines.empty() || lines.back().isDefault) {
        why = t[0] + " line without a call before it";
        ok = false;
      } else if (t[0] == "column") {
        lines.back().columns.emplace_back();
        ok = parseColumn(t, lines.back().columns.back(), why);
      } else {
        lines.back().rows.emplace_back();
        ok = parseRow(t, lines.back().rows.back(), why);
        // The row is already added when this is checked, so the second row of a cliFetch without
        // drain is the one refused.
        if (ok && lines.back().routine == "cliFetch" && !lines.back().drain && lines.back().rows.size() > 1) {
          why = "cliFetch returns one row";
          ok = false;
        }
      }
    } else if (ok) {
      ScriptLine s;
      s.line = number;
      s.source = line.substr(line.find_first_not_of(" \t"));
      ok = parseCall(t, s, why);
      if (ok) lines.push_back(std::move(s));
    }
    if (!ok) {
      error = "line " + std::to_string(number) + ": " + why;
      lines.clear();
      return false;
    }
  }
  return true;
}

}  // namespace zavimpla
