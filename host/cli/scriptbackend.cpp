// The `script` backend: every call is recorded with its arguments and
// answered from the loaded script (see clicontrol.h). Handles are tokens of
// this backend, never dereferenced; what a statement has bound is kept so
// fetches can fill the caller's buffers and executes can log the parameters.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/cli/backend.h"
#include "host/cli/clicontrol.h"
#include "host/cli/script.h"

using namespace zavimpla;

namespace {

// One argument of a call. Matchers look at value, while the log and the error texts use shown, so
// a secret can be matched without being printed.
struct Arg {
  std::string key;
  ScriptValue value;
  std::string shown;  // as logged; differs only where a secret is masked
};

// A buffer the caller has bound to a column or parameter. Only the addresses are kept; they are
// used when a fetch or an execute comes, so the caller's memory must still be valid then.
struct Bound {
  int16_t cType = 0;
  char* data = nullptr;
  int64_t length = 0;
  int64_t* indicator = nullptr;
};

// State of one statement handle, created by AllocStmt. columns and params are keyed by the number
// the caller gave. The pointers for counts and statuses come from SetStmtAttr and belong to the
// caller. resultSet and next hold the rows still to be fetched, put there by an execute, a catalog
// call or a drain line.
struct Statement {
  std::map<uint16_t, Bound> columns, params;
  int64_t arraySize = 1, rowBindType = 0;
  int64_t* rowsFetchedAttr = nullptr;
  uint16_t* rowStatusAttr = nullptr;
  int64_t paramsetSize = 1, paramBindType = 0;
  uint16_t* paramOperation = nullptr;
  uint16_t* paramStatus = nullptr;
  int64_t* paramsProcessed = nullptr;
  std::vector<ScriptRow> resultSet;
  size_t next = 0;
};

constexpr uintptr_t kHandleBase = 0x5a0000;

// The state of the backend, guarded by lock, which a Call holds for its whole life. lines are
// answered in order, with cursor at the next one due; defaults can answer at any point when the
// line due does not fit. drainStarted tells that the drain line at the cursor has already answered
// a fetch.
struct Engine {
  std::mutex lock;
  std::vector<ScriptLine> lines, defaults;
  size_t cursor = 0;
  bool drainStarted = false;
  int calls = 0, handles = 0;
  std::vector<std::string> log, errors;
  std::map<void*, Statement> stmts;
  std::string logText, errorText;  // kept for the pointers handed out

  // logText and errorText are left alone, so text pointers handed out earlier survive a new load.
  // handles starts at 0 again, so the next script sees #1 for its first handle, and a handle kept
  // from before can then stand for a new one.
  void reset() {
    lines.clear(), defaults.clear(), log.clear(), errors.clear(), stmts.clear();
    cursor = 0, drainStarted = false, calls = 0, handles = 0;
  }
  // Handles are numbered from 1 and spaced 16 apart: the first is 0x5a0010, the third 0x5a0030.
  // Scripts and logs show the number as #N, so they do not depend on addresses.
  void* newHandle() { return reinterpret_cast<void*>(kHandleBase + 16 * uintptr_t(++handles)); }
  int handleNumber(void* h) const {
    uintptr_t v = reinterpret_cast<uintptr_t>(h);
    // Only a value newHandle could have given counts. After three handles 0x5a0030 yields 3, while
    // 0x5a0028 is not a multiple of 16 above the base and 0x5a0040 was not given out yet, so both
    // yield 0. A freed handle keeps its number.
    if (v <= kHandleBase || (v - kHandleBase) % 16) return 0;
    uintptr_t n = (v - kHandleBase) / 16;
    return n <= uintptr_t(handles) ? int(n) : 0;
  }
};

Engine& engine() {
  static Engine e;
  return e;
}

// Masks the value of PWD= and PASSWORD= in a connection string.
std::string maskSecrets(const std::string& s) {
  // Works item by item between semicolons and copies the rest unchanged, including a trailing
  // semicolon. The key is compared in upper case without leading spaces, and the mask has the same
  // length whatever the value's. "DSN=a;PWD={x;y};UID=b" comes out as "DSN=a;PWD=XXXXXXX;UID=b".
  std::string out;
  size_t i = 0;
  while (i < s.size()) {
    size_t end = s.find(';', i);
    if (end == std::string::npos) end = s.size();
    std::string item = s.substr(i, end - i);
    size_t eq = item.find('=');
    std::string key = item.substr(0, eq);
    for (auto& c : key) c = char(std::toupper(static_cast<unsigned char>(c)));
    size_t k = key.find_first_not_of(' ');
    key = k == std::string::npos ? "" : key.substr(k);
    if (eq != std::string::npos && (key == "PWD" || key == "PASSWORD")) {
      item = item.substr(0, eq + 1) + "XXXXXXX";
      // The first split may have ended at a semicolon inside the braces. end is moved to the
      // semicolon after the closing brace, or the rest of the value would be copied as an item of
      // its own. Without a closing brace the whole rest of the string is left out.
      if (s.compare(i + eq + 1, 1, "{") == 0) {  // a braced value may hold ';'
        size_t close = s.find('}', i + eq + 1);
        end = close == std::string::npos ? s.size() : s.find(';', close);
        if (end == std::string::npos) end = s.size();
      }
    }
    out += item;
    if (end < s.size()) out += ';';
    i = end + 1;
  }
  return out;
}

// SQL quoting: a quote inside the text is doubled, so it's is shown as 'it''s'.
std::string quoteSql(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string utf16ToUtf8(const char16_t* p, size_t units) {
  std::string out;
  for (size_t i = 0; i < units; ++i) {
    uint32_t c = p[i];
    // A high surrogate takes the next unit along: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600, written as the four bytes F0 9F 98 80. One that is the last unit is encoded by
    // itself.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < units) c = 0x10000 + ((c - 0xD800) << 10) + (p[++i] - 0xDC00);
    if (c < 0x80) out += char(c);
    else if (c < 0x800) out += char(0xC0 | c >> 6), out += char(0x80 | (c & 0x3F));
    else if (c < 0x10000) out += char(0xE0 | c >> 12), out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
    else out += char(0xF0 | c >> 18), out += char(0x80 | (c >> 12 & 0x3F)), out += char(0x80 | (c >> 6 & 0x3F)), out += char(0x80 | (c & 0x3F));
  }
  return out;
}

std::u16string utf8ToUtf16(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    unsigned char b = s[i];
    uint32_t c = b;
    // The lead byte tells how many bytes follow, and the mask 0x3F >> extra keeps its payload
    // bits: 1F, 0F or 07. For C3 A9 this gives 3, then 3 << 6 | 0x29 = 0xE9. A sequence cut off by
    // the end of the text uses the bytes there are.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (extra) c = b & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < s.size(); ++k) c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += 1 + extra;
    if (c >= 0x10000) out += char16_t(0xD800 + ((c - 0x10000) >> 10)), out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    else out += char16_t(c);
  }
  return out;
}

// One bound parameter value as the log shows it.
std::string formatParam(const Bound& b, const char* data, const int64_t* ind) {
  if (ind && *ind == SQL_NULL_DATA) return "null";
  if (!data) return "null";
  auto bytes = [&](size_t dflt) { return ind && *ind >= 0 ? size_t(*ind) : dflt; };
  char buf[64];
  switch (b.cType) {
    // A length of 0 or more in the indicator counts bytes. With no indicator, or a negative one
    // such as SQL_NTS, the text must end in NUL.
    case SQL_C_CHAR: return quoteSql(ind && *ind >= 0 ? std::string(data, size_t(*ind)) : std::string(data));
    case SQL_C_WCHAR: {
      auto p = reinterpret_cast<const char16_t*>(data);
      size_t units = 0;
      if (ind && *ind >= 0) units = size_t(*ind) / 2;
      else while (p[units]) ++units;
      return quoteSql(utf16ToUtf8(p, units));
    }
    case SQL_C_BINARY: {
      std::string out = "x'";
      for (size_t i = 0, n = bytes(size_t(b.length)); i < n; ++i)
        std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(data[i])), out += buf;
      return out + "'";
    }
    // Values are copied out with memcpy, since a row of a row-wise bound array need not be aligned
    // for the type. 17 digits for a double and 9 for a float are enough to read the same value
    // back.
    case SQL_C_DOUBLE: { double d; std::memcpy(&d, data, 8); std::snprintf(buf, sizeof buf, "%.17g", d); return buf; }
    case SQL_C_FLOAT: { float f; std::memcpy(&f, data, 4); std::snprintf(buf, sizeof buf, "%.9g", f); return buf; }
    case SQL_C_SBIGINT: { int64_t v; std::memcpy(&v, data, 8); return std::to_string(v); }
    case SQL_C_UBIGINT: { uint64_t v; std::memcpy(&v, data, 8); return std::to_string(v); }
    case SQL_C_LONG: case SQL_C_SLONG: { int32_t v; std::memcpy(&v, data, 4); return std::to_string(v); }
    case SQL_C_ULONG: { uint32_t v; std::memcpy(&v, data, 4); return std::to_string(v); }
    case SQL_C_SHORT: case SQL_C_SSHORT: { int16_t v; std::memcpy(&v, data, 2); return std::to_string(v); }
    case SQL_C_USHORT: { uint16_t v; std::memcpy(&v, data, 2); return std::to_string(v); }
    case SQL_C_TINYINT: case SQL_C_STINYINT: return std::to_string(int(static_cast<signed char>(data[0])));
    case SQL_C_UTINYINT: case SQL_C_BIT: return std::to_string(int(static_cast<unsigned char>(data[0])));
    case SQL_C_TYPE_DATE: case SQL_C_DATE: {
      SQL_DATE_STRUCT d; std::memcpy(&d, data, sizeof d);
      std::snprintf(buf, sizeof buf, "'%04d-%02u-%02u'", d.year, d.month, d.day); return buf;
    }
    case SQL_C_TYPE_TIME: case SQL_C_TIME: {
      SQL_TIME_STRUCT t; std::memcpy(&t, data, sizeof t);
      std::snprintf(buf, sizeof buf, "'%02u:%02u:%02u'", t.hour, t.minute, t.second); return buf;
    }
    case SQL_C_TYPE_TIMESTAMP: case SQL_C_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT t; std::memcpy(&t, data, sizeof t);
      int n = std::snprintf(buf, sizeof buf, "'%04d-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day, t.hour,
                            t.minute, t.second);
      // fraction is in nanoseconds, so it needs nine digits with leading zeros: 5000000 prints as
      // .005000000. A zero fraction prints nothing.
      if (t.fraction) std::snprintf(buf + n, sizeof buf - n, ".%09u", unsigned(t.fraction));
      return std::string(buf) + "'";
    }
    default: return "?ctype" + std::to_string(b.cType);
  }
}

// Writes one script value into a bound column; false when the C type is not
// one this backend converts or the text does not fit it.
bool fillBound(const Bound& b, char* data, int64_t* ind, const std::optional<std::string>& v) {
  // nullopt is SQL NULL, which can only be told through the indicator. A column bound without one
  // cannot take it, and fillRow records that as a script error.
  if (!v) {
    if (!ind) return false;
    *ind = SQL_NULL_DATA;
    return true;
  }
  const std::string& s = *v;
  int64_t size = 0;
  auto put = [&](const void* p, size_t n) {
    if (data) std::memcpy(data, p, n);
    size = int64_t(n);
  };
  switch (b.cType) {
    case SQL_C_CHAR: {
      // One byte is kept for the NUL, while size stays the full length, so the caller can see the
      // cut: "hello" into 4 bytes stores "hel" and reports 5.
      size_t room = b.length > 0 ? size_t(b.length) - 1 : 0;
      size_t n = s.size() < room ? s.size() : room;
      if (data && b.length > 0) std::memcpy(data, s.data(), n), data[n] = '\0';
      size = int64_t(s.size());
      break;
    }
    case SQL_C_WCHAR: {
      std::u16string w = utf8ToUtf16(s);
      // Length and indicator count bytes, the text counts units of two. A 6-byte buffer has room
      // for 2 units and the NUL, so "abc" stores "ab" and reports 6.
      size_t room = b.length >= 2 ? size_t(b.length) / 2 - 1 : 0;
      size_t n = w.size() < room ? w.size() : room;
      if (data && b.length >= 2) {
        std::memcpy(data, w.data(), 2 * n);
        std::memset(data + 2 * n, 0, 2);
      }
      size = int64_t(2 * w.size());
      break;
    }
    case SQL_C_BINARY: {
      size_t n = b.length > 0 && size_t(b.length) < s.size() ? size_t(b.length) : s.size();
      if (data) std::memcpy(data, s.data(), n);
      size = int64_t(s.size());
      break;
    }
    case SQL_C_DOUBLE: { double d = std::strtod(s.c_str(), nullptr); put(&d, 8); break; }
    case SQL_C_FLOAT: { float f = std::strtof(s.c_str(), nullptr); put(&f, 4); break; }
    case SQL_C_SBIGINT: case SQL_C_UBIGINT: { int64_t x = std::strtoll(s.c_str(), nullptr, 10); put(&x, 8); break; }
    // Signed and unsigned targets share a case because only the bits are stored: "4294967295" is
    // narrowed to -1, whose four bytes read back as 4294967295 through an unsigned buffer. The
    // cases of 2 and 1 bytes below work alike.
    case SQL_C_LONG: case SQL_C_SLONG: case SQL_C_ULONG: {
      int32_t x = int32_t(std::strtoll(s.c_str(), nullptr, 10)); put(&x, 4); break;
    }
    case SQL_C_SHORT: case SQL_C_SSHORT: case SQL_C_USHORT: {
      int16_t x = int16_t(std::strtol(s.c_str(), nullptr, 10)); put(&x, 2); break;
    }
    case SQL_C_TINYINT: case SQL_C_STINYINT: case SQL_C_UTINYINT: case SQL_C_BIT: {
      int8_t x = int8_t(std::strtol(s.c_str(), nullptr, 10)); put(&x, 1); break;
    }
    case SQL_C_TYPE_DATE: case SQL_C_DATE: {
      int y, m, d;
      if (std::sscanf(s.c_str(), "%d-%d-%d", &y, &m, &d) != 3) return false;
      SQL_DATE_STRUCT x{SQLSMALLINT(y), SQLUSMALLINT(m), SQLUSMALLINT(d)};
      put(&x, sizeof x);
      break;
    }
    case SQL_C_TYPE_TIME: case SQL_C_TIME: {
      int h, mi, se;
      if (std::sscanf(s.c_str(), "%d:%d:%d", &h, &mi, &se) != 3) return false;
      SQL_TIME_STRUCT x{SQLUSMALLINT(h), SQLUSMALLINT(mi), SQLUSMALLINT(se)};
      put(&x, sizeof x);
      break;
    }
    case SQL_C_TYPE_TIMESTAMP: case SQL_C_TIMESTAMP: {
      int y, m, d, h = 0, mi = 0, se = 0;
      char frac[16] = {};
      if (std::sscanf(s.c_str(), "%d-%d-%d %d:%d:%d.%9[0-9]", &y, &m, &d, &h, &mi, &se, frac) < 3) return false;
      // Padding on the right turns the digits into nanoseconds: "25" becomes "250000000", a
      // quarter of a second. With no fraction this is nine zeros.
      std::string f = std::string(frac) + std::string(9 - std::strlen(frac), '0');
      SQL_TIMESTAMP_STRUCT x{SQLSMALLINT(y), SQLUSMALLINT(m), SQLUSMALLINT(d), SQLUSMALLINT(h), SQLUSMALLINT(mi),
                             SQLUSMALLINT(se), SQLUINTEGER(std::strtoul(f.c_str(), nullptr, 10))};
      put(&x, sizeof x);
      break;
    }
    default:
      return false;
  }
  if (ind) *ind = size;
  return true;
}

// One call being served: built up with its arguments, then matched.
class Call {
 public:
  // Takes the engine's lock and keeps it until the Call is destroyed, so script lines, statements
  // and the cursor stay put while a slot works, and the pointer from match remains valid. The
  // mutex is not recursive: a slot may have one Call at a time and must not enter an exported
  // zavimpla_ function meanwhile. guard_ is declared first, hence locked first and released last.
  Call(const char* routine) : guard_(engine().lock), e_(engine()), routine_(routine) {}

  // A pointer this backend did not hand out is logged as the text "foreign handle" and not as an
  // address, which could differ from run to run.
  Call& handle(const char* key, void* h) {
    int n = e_.handleNumber(h);
    ScriptValue v = h == nullptr ? nullValue() : n ? handleValue(n) : textValue("foreign handle");
    return add(key, v);
  }
  Call& text(const char* key, const char* s, int64_t length) {
    if (!s) return add(key, nullValue());
    return add(key, textValue(length < 0 ? std::string(s) : std::string(s, size_t(length))));
  }
  Call& number(const char* key, int64_t n) { return add(key, numberValue(n)); }
  // Without shown the log gets the canonical form. The order of adding is the order in the log;
  // matchers go by key and do not depend on it.
  Call& add(const char* key, ScriptValue v, std::string shown = "") {
    args_.push_back({key, v, shown.empty() ? v.canon : shown});
    return *this;
  }
  // An attribute value: a pointer, a number or a text, as the attribute has it.
  Call& attribute(int32_t attribute, void* value, int32_t length, bool pointerAttribute) {
    if (pointerAttribute) return add("value", pointerValue());
    // For these lengths the number itself sits in the pointer, so value must not be read as an
    // address. Length 0 is taken as a number too.
    if (length == SQL_IS_INTEGER || length == SQL_IS_UINTEGER || length == 0 || !value)
      return number("value", int64_t(reinterpret_cast<intptr_t>(value)));
    return text("value", static_cast<const char*>(value), length == SQL_NTS ? -1 : length);
  }

  // Logs the call and finds the script line that answers it; null (with the
  // error recorded and put into err) when the call does not fit.
  const ScriptLine* match(ErrorRecord* err) {
    // The call is counted and logged before it is matched, so a call that fits nothing shows up in
    // the log as well. Then come, in this order, the script line due, the defaults, and last the
    // two kinds of error.
    ++e_.calls;
    e_.log.push_back(describe());
    // Optional lines that do not fit are stepped over in i only, so they are still due when a
    // default answers the call.
    size_t i = e_.cursor;
    while (i < e_.lines.size() && e_.lines[i].optional && !fits(e_.lines[i])) ++i;
    if (i < e_.lines.size() && fits(e_.lines[i])) {
      const ScriptLine& s = e_.lines[i];
      // An ordinary line is used up by one call. A drain line stays under the cursor so the
      // following fetches meet it again; Fetch and ExtendedFetch move past it when the rows run
      // out. drainStarted is cleared when optional lines were skipped to reach it.
      if (!s.drain) e_.cursor = i + 1;
      else if (e_.cursor != i) e_.cursor = i, e_.drainStarted = false;
      return &s;
    }
    for (auto& d : e_.defaults)
      if (fits(d)) return &d;
    // The right routine with wrong arguments uses the line up, so one mismatch gives one error and
    // the calls after it are compared with the lines after it. A call of another routine, handled
    // below, leaves the cursor where it was.
    if (i < e_.lines.size() && e_.lines[i].routine == routine_) {
      std::string why;
      fits(e_.lines[i], &why);
      e_.cursor = i + 1;
      return fail(err, "call " + std::to_string(e_.calls) + " (" + e_.log.back() + "): script line " +
                           std::to_string(e_.lines[i].line) + " wants " + why);
    }
    std::string next = e_.cursor < e_.lines.size()
                           ? "script line " + std::to_string(e_.lines[e_.cursor].line) + " expects " +
                                 e_.lines[e_.cursor].source
                           : "the script has ended";
    return fail(err, "unexpected call " + std::to_string(e_.calls) + " (" + e_.log.back() + "); " + next);
  }

  // The scripted result, with the ErrorRecord filled for every result but 0.
  int32_t answer(const ScriptLine& s, int32_t result, ErrorRecord* err) {
    // cliError is the exception: its successful result carries the diagnostic, so the record is
    // filled for 0 also. Missing answers fall back to native code 0, an empty message and a
    // general state chosen by the result.
    if (result != kSuccess || routine_ == "cliError") {
      const ScriptValue* state = s.answer("state");
      const ScriptValue* native = s.answer("native");
      const ScriptValue* message = s.answer("message");
      std::string dflt = result == kSuccessWithInfo ? "01000" : result == kNoData ? "02000" : "HY000";
      setError(err, native ? int32_t(std::strtol(native->raw.c_str(), nullptr, 10)) : 0,
               state ? state->raw : dflt, message ? message->raw : "");
    }
    return result;
  }

  void scriptError(const std::string& text) { e_.errors.push_back(text); }
  Engine& state() { return e_; }

 private:
  std::unique_lock<std::mutex> guard_;
  Engine& e_;
  std::string routine_;
  std::vector<Arg> args_;

  std::string describe() const {
    std::string out = routine_;
    for (auto& a : args_) out += " " + a.key + "=" + a.shown;
    return out;
  }
  // Every matcher must find an argument of its key; arguments without a matcher are not looked at.
  // If a key was added twice, the last one counts. why, when given, explains the first matcher
  // that failed.
  bool fits(const ScriptLine& s, std::string* why = nullptr) const {
    if (s.routine != routine_) return false;
    for (auto& m : s.matchers) {
      const Arg* a = nullptr;
      for (auto& x : args_)
        if (x.key == m.key) a = &x;
      // ~= searches the raw text, while = compares canonical forms, in which the text "5" has
      // quotes and the number 5 has none, so the two differ.
      bool ok = a && (m.contains ? a->value.raw.find(m.value.raw) != std::string::npos : a->value.canon == m.value.canon);
      if (!ok) {
        if (why) *why = m.key + (m.contains ? "~=" : "=") + m.value.canon + ", the call has " +
                        (a ? a->shown : std::string("no such argument"));
        return false;
      }
    }
    return true;
  }
  const ScriptLine* fail(ErrorRecord* err, const std::string& text) {
    e_.errors.push_back(text);
    setError(err, 0, "HY000", "[ZAVIMPLA script] " + text);
    return nullptr;
  }
};

Statement* statementOf(Engine& e, void* stmt) {
  auto it = e.stmts.find(stmt);
  return it == e.stmts.end() ? nullptr : &it->second;
}

// Rows given after a call that is not a fetch become the statement's result set.
void keepRows(Engine& e, const ScriptLine& s, void* stmt) {
  // The rows are copied, and fetching starts at the first. A line without rows leaves the result
  // set as it was.
  if (Statement* st = statementOf(e, stmt); st && !s.rows.empty()) st->resultSet = s.rows, st->next = 0;
}

// Writes row r of a block from a script row into every bound column.
void fillRow(Call& c, Statement& st, int64_t r, const ScriptRow& row) {
  // Too few values is a fault of the script and is recorded, but the values there are still
  // delivered. Error and no-row entries need not carry data, so they are exempt.
  if (row.values.size() < st.columns.size() && !st.columns.empty() && row.status != SQL_ROW_ERROR &&
      row.status != SQL_ROW_NOROW)
    c.scriptError("a row has " + std::to_string(row.values.size()) + " values for " +
                  std::to_string(st.columns.size()) + " bound columns");
  for (auto& [column, b] : st.columns) {
    // Column 0 is the bookmark column, for which a script row has no value; values[0] belongs to
    // column 1.
    if (column == 0 || column > row.values.size()) continue;
    // With column-wise binding each column is an array of its own that advances by b.length: in
    // row 2 a length of 20 gives offset 40, and the indicator moves 2 entries. With row-wise
    // binding data and indicator lie in one structure and both move by its size: 32 gives 64 bytes
    // for each. sendParams addresses parameters in the same way.
    int64_t step = st.rowBindType > 0 ? st.rowBindType : b.length;
    char* data = b.data ? b.data + r * step : nullptr;
    int64_t* ind = b.indicator == nullptr ? nullptr
                   : st.rowBindType > 0
                       ? reinterpret_cast<int64_t*>(reinterpret_cast<char*>(b.indicator) + r * st.rowBindType)
                       : b.indicator + r;
    if (!fillBound(b, data, ind, row.values[column - 1]))
      c.scriptError("column " + std::to_string(column) + ": cannot deliver " +
                    (row.values[column - 1] ? "\"" + *row.values[column - 1] + "\"" : std::string("NULL")) +
                    " as C type " + std::to_string(b.cType));
  }
}

// Catalog functions share one shape: statement, then named texts.
int32_t catalogCall(const char* routine, void* stmt, std::initializer_list<std::pair<const char*, std::pair<const char*, int16_t>>> texts,
                    std::initializer_list<std::pair<const char*, int64_t>> numbers, ErrorRecord* err) {
  // The texts are logged before the numbers, whatever their place in the routine's signature;
  // matching goes by key, so this shows only in the log. Rows on the script line become the
  // statement's result set, to be read by later fetches.
  Call c(routine);
  c.handle("stmt", stmt);
  for (auto& [key, t] : texts) c.text(key, t.first, t.first && t.second == SQL_NTS ? -1 : t.second);
  for (auto& [key, n] : numbers) c.number(key, n);
  const ScriptLine* s = c.match(err);
  if (!s) return kFailure;
  keepRows(c.state(), *s, stmt);
  return c.answer(*s, s->result, err);
}

// Answers a call that needs nothing beyond its result.
int32_t plain(Call& c, ErrorRecord* err) {
  const ScriptLine* s = c.match(err);
  return s ? c.answer(*s, s->result, err) : kFailure;
}

// Copies an answer text into a caller's buffer, cut to its size.
void putText(const ScriptValue* v, void* buffer, int64_t size, int16_t* length) {
  // A missing answer counts as an empty text. length gets the full size even if the copy was cut,
  // as ODBC does: "hello" into 4 bytes gives "hel" and 5. It stops at 32767, the most an int16_t
  // holds.
  std::string s = v ? v->raw : "";
  if (buffer && size > 0) {
    size_t n = s.size() < size_t(size) - 1 ? s.size() : size_t(size) - 1;
    std::memcpy(buffer, s.data(), n);
    static_cast<char*>(buffer)[n] = '\0';
  }
  if (length) *length = int16_t(s.size() < 32767 ? s.size() : 32767);
}

bool isPointerAttribute(int32_t a) {
  switch (a) {
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR: case SQL_ATTR_PARAM_OPERATION_PTR: case SQL_ATTR_PARAM_STATUS_PTR:
    case SQL_ATTR_PARAMS_PROCESSED_PTR: case SQL_ATTR_ROW_BIND_OFFSET_PTR: case SQL_ATTR_ROW_STATUS_PTR:
    case SQL_ATTR_ROWS_FETCHED_PTR: case SQL_ATTR_ROW_OPERATION_PTR:
      return true;
    default:
      return false;
  }
}

// The bound parameters of every row an execute sends, as one text; marks the
// caller's status array and processed count as a driver would.
std::string sendParams(Statement& st, bool failed) {
  std::string out;
  // Rows are joined by ';' and values by ','. With two parameters and three rows, the second
  // marked SQL_PARAM_IGNORE, the text looks like 1,'a';3,'c', the statuses are success, unused,
  // success, and processed is 2.
  int64_t rows = st.paramsetSize > 0 ? st.paramsetSize : 1, processed = 0;
  for (int64_t r = 0; r < rows; ++r) {
    if (st.paramOperation && st.paramOperation[r] == SQL_PARAM_IGNORE) {
      if (st.paramStatus) st.paramStatus[r] = SQL_PARAM_UNUSED;
      continue;
    }
    if (!out.empty()) out += ";";
    bool first = true;
    for (auto& [n, b] : st.params) {
      int64_t step = st.paramBindType > 0 ? st.paramBindType : b.length;
      const char* data = b.data ? b.data + r * step : nullptr;
      const int64_t* ind = b.indicator == nullptr ? nullptr
                           : st.paramBindType > 0
                               ? reinterpret_cast<const int64_t*>(reinterpret_cast<char*>(b.indicator) + r * st.paramBindType)
                               : b.indicator + r;
      out += (first ? "" : ",") + formatParam(b, data, ind);
      first = false;
    }
    if (st.paramStatus) st.paramStatus[r] = failed ? SQL_PARAM_ERROR : SQL_PARAM_SUCCESS;
    ++processed;
  }
  if (st.paramsProcessed) *st.paramsProcessed = processed;
  return out;
}

}  // namespace

namespace scriptbackend {

int32_t AllocEnv(CliHandle* env, ErrorRecord* err) {
  Call c("cliAllocEnv");
  const ScriptLine* s = c.match(err);
  if (!s) return kFailure;
  // A handle number is spent only on a scripted success, so a failed allocation does not shift the
  // numbers of later handles. AllocConnect and AllocStmt keep to the same rule.
  if (env) *env = s->result == kSuccess || s->result == kSuccessWithInfo ? c.state().newHandle() : nullptr;
  return c.answer(*s, s->result, err);
}

int32_t FreeEnv(CliHandle env, ErrorRecord* err) {
  Call c("cliFreeEnv");
  c.handle("env", env);
  return plain(c, err);
}

int32_t AllocConnect(CliHandle env, CliHandle* conn, ErrorRecord* err) {
  Call c("cliAllocConnect");
  c.handle("env", env);
  const ScriptLine* s = c.match(err);
  if (!s) return kFailure;
  if (conn) *conn = s->result == kSuccess || s->result == kSuccessWithInfo ? c.state().newHandle() : nullptr;
  return c.answer(*s, s->result, err);
}

int32_t AllocStmt(CliHandle conn, CliHandle* stmt, int32_t stmtNumber, ErrorRecord* err) {
  Call c("cliAllocStmt");
  c.handle("conn", conn).number("number", stmtNumber);
  const ScriptLine* s = c.match(err);
  if (!s) return kFailure;
  if (stmt) {
    *stmt = nullptr;
    if (s->result == kSuccess || s->result == kSuccessWithInfo) {
      *stmt = c.state().newHandle();
      c.state().stmts[*stmt] = Statement{};
    }
  }
  return c.answer(*s, s->result, err);
}

int32_t FreeStmt(ConnectionContext*, CliHandle stmt, int32_t option, int32_t stmtNumber, ErrorRecord* err) {
  Call c("cliFreeStmt");
  c.handle("stmt", stmt).number("option", option).number("number", stmtNumber);
  const ScriptLine* s = c.match(err);
  if (!s) return kFailure;
  if (Statement* st = statementOf(c.state(), stmt)) {
    // SQL_DROP removes the state, so a later call with this handle still logs its number but finds
    // no bindings. The other options clear just their own part and leave attributes such as the
    // array size in place.
    if (option == SQL_DROP) c.state().stmts.erase(stmt);
    else if (option == SQL_CLOSE) st->resultSet.clear(), st->next = 0;
    else if (option == SQL_UNBIND) st->columns.clear();
    else if (option == SQL_RESET_PARAMS) st->params.clear();
  }
  return c.answer(*s, s->result, err);
}

int32_t DriverConnect(ConnectionContext*, CliHandle env, CliHandle conn, const char* connString, char* out,
                      int16_t outSize, int16_t* outLength, int32_t prompt, ErrorRecord* err) {
  Call c("cliDriverConnect");
  c.handle("env", env).handle("conn", conn);
  // The unmasked string goes into value, so a matcher can test the password, and the masked one
  // into shown. For a null string shown is empty, which makes add fall back to the canonical form
  // of null.
  ScriptValue v = connString ? textValue(connString) : nullValue();
  c.add("text", v, connString ? textValue(maskSecrets(connString)).canon : "");
  c.number("size", outSize).number("prompt", prompt);
  const ScriptLine* s = c.match(err);
  if (!s) return kFailure;
  putText(s->answer("out"), out, outSize, outLength);
  return c.answer(*s, s->result, err);
}

int32_t Disconnect(CliHandle conn, ErrorRecord* err) {
  Call c("cliDisconnect");
  c.handle("conn", conn);
  return plain(c, err);
}

int32_t Prepare(StatementContext*, CliHandle stmt, const char* text, int32_t length, ErrorRecord* err) {
  Call c("cliPrepare");
  c.handle("stmt", stmt).text("text", text, length);
  return plain(c, err);
}

int32_t NumResultCols(CliHandle stmt, int16_t* count, ErrorRecord* err) {
  Call c("cliNumResultCols");
  c.handle("stmt", stmt);
  const ScriptLine* s = c.match(err);
  if (!s) return kFailure;
  if (const ScriptValue* n = s->answer("count"); n && count) *count = int16_t(std::strtol(n->raw.c_str(), nullptr, 10));
  return c.answer(*s, s->result, err);
}

int32_t DescribeCols(ConnectionContext*, CliHandle stmt, BindingRecord* record, ErrorRecord* err) {
  Call c("cliDescribeCols");
  // -1 stands for a missing record. The check for it comes after match, so the call is logged and
  // uses its script line even then.
  c.handle("stmt", stmt).number("columns", record ? record->columnCount : -1);
  const ScriptLine* s = c.match(err);
  if (!s) return kFailure;
  if (!record || (record->columnCount > 0 && !record->columns)) {
    c.scriptError("cliDescribeCols without column bindings");
    setError(err, 0, "HY009", "[ZAVIMPLA script] no column bindings to describe into");
    return kFailure;
  }
  bool ok = s->result == kSuccess || s->result == kSuccessWithInfo;
  // Asking for more columns than the script describes is recorded, but the call keeps its scripted
  // result and the columns there are get filled.
  if (ok && size_t(record->columnCount) > s->columns.size())
    c.scriptError("script line " + std::to_string(s->line) + " describes " + std::to_string(s->columns.size()) +
                  " columns, the call asks for " + std::to_string(record->columnCount));
  for (size_t i = 0; ok && i < size_t(record->columnCount) && i < s->columns.size(); ++i) {
    const ScriptColumn& d = s->columns[i];
    ColumnBinding& b = record->columns[i];
    size_t n = d.name.size() < size_t(kColumnNameCapacity) ? d.name.size() : size_t(kColumnNameCapacity);
    std::memcpy(b.name, d.name.data(), n);
    b.nameLength = int16_t(n);
    b.sqlType = int16_t(d.type);
    b.columnSize = d.size;
    b.decimalDigits = int16_t(d.digits);
    b.nullable = int16_t(d.nullable);
    b.octetLength = d.octets;
  }
  return c.answer(*s, s->result, err);
}

int32_t BindCol(CliHandle stmt, uint16_t column, int16_t cType, void* buffer, int64_t length, int64_t* indicator,
                ErrorRecord* err) {
  Call c("cliBindCol");
  c.handle("stmt", stmt).number("column", column).number("ctype", cType).number("length", length);
  const ScriptLine* s = c.match(err);
  if (!s) return kFailure;
  if (Statement* st = statementOf(c.state(), stmt); st && (s->result == kSuccess || s->result == kSuccessWithInfo)) {
    // Only null for both unbinds; with an indicator alone the column stays bound and fetches
    // report just the length. Binding a column again replaces the old entry.
    if (buffer || indicator) st->columns[column] = Bound{cType, static_cast<char*>(buffer), length, indicator};
    else st->columns.erase(column);
  }
  return c.answer(*s, s->result, err);
}

int32_t BindParameter(CliHandle stmt, uint16_t number, int16_t ioType, int16_t cType, int16_t sqlType, uint64_t size,
                      int16_t digits, void* value, int64_t length, int64_t* indicator, ErrorRecord* err) {
  Call c("cliBindParameter");
  c.handle("stmt", stmt).number("number", number).number("io", ioType).number("ctype", cType);
  c.number("sqltype", sqlType).number("size", int64_t(size)).number("digits", digits).number("length", length);
  const ScriptLine* s = c.match(err);
  if (!s) return kFailure;
  if (Statement* st = statementOf(c.state(), stmt); st && (s->result == kSuccess || s->result == kSuccessWithInfo))
    st->params[number] = Bound{cType, static_cast<char*>(value), length, indicator};
  return c.answer(*s, s->result, err);
}

int32_t Execute(StatementContext*, CliHandle stmt, ErrorRecord* err) {
  Call c("cliExecute");
  c.handle("stmt", stmt);
  Statement* st = statementOf(c.state(), stmt);
  // The parameters are read before the answer is known; their status is set after.
  const int64_t rows = st && st->paramsetSize > 0 ? st->paramsetSize : 1;
  std::vector<uint16_t> before;
  // sendParams below overwrites the status array, because the parameter text must exist before the
  // call can be matched. The copy lets status="untouched" restore what the caller had there. The
  // array must have an entry for each row of the parameter set.
  if (st && st->paramStatus) before.assign(st->paramStatus, st->paramStatus + rows);
  // Marks the rows as successful for now. The text becomes the params argument, so a script line
  // can match on the values sent.
  std::string params = st && !st->params.empty() ? sendParams(*st, false) : "";
  if (!params.empty()) c.add("params", textValue(params));
  const ScriptLine* s = c.match(err);
  if (!s) return kFailure;
  // The call failed after all: the second pass is made only to turn the statuses to
  // SQL_PARAM_ERROR, and its text is dropped. Rows marked as ignored stay unused. SQL_NO_DATA does
  // not count as a failure here.
  if (st && !st->params.empty() && s->result != kSuccess && s->result != kSuccessWithInfo && s->result != kNoData)
    sendParams(*st, true);
  // status="0,6,5" writes the rows' status entries as given; status="untouched"
  // leaves the array as the caller filled it.
  if (const ScriptValue* status = s->answer("status"); status && st && st->paramStatus) {
    if (status->raw == "untouched") {
      std::copy(before.begin(), before.end(), st->paramStatus);
    } else {
      size_t at = 0;
      // For "0,6,5" the entries start at 0, 2 and 4; at then becomes 6, past the size of 5, and
      // the loop ends. Rows beyond the entries given keep the status they had, and surplus entries
      // are ignored.
      for (int64_t r = 0; r < rows && at <= status->raw.size(); ++r) {
        size_t end = status->raw.find(',', at);
        if (end == std::string::npos) end = status->raw.size();
        st->paramStatus[r] = uint16_t(std::strtoul(status->raw.substr(at, end - at).c_str(), nullptr, 10));
        at = end + 1;
      }
    }
  }
  keepRows(c.state(), *s, stmt);
  return c.answer(*s, s->result, err);
}

int32_t ExecDirect(StatementContext*, CliHandle stmt, const char* text, int32_t length, ErrorRecord* err) {
  Call c("cliExecDirect");
  c.handle("stmt", stmt).text("text", text, length);
  const ScriptLine* s = c.match(err);
  if (!s) return kFailure;
  keepRows(c.state(), *s, stmt);
  return c.answer(*s, s->result, err);
}

int32_t Fetch(StatementContext*, CliHandle stmt, ErrorRecord* err) {
  Call c("cliFetch");
  c.handle("stmt", stmt);
  const ScriptLine* s = c.match(err);
  if (!s) return kFailure;
  Engine& e = c.state();
  Statement* st = statementOf(e, stmt);
  // Without drain the line answers this one fetch with its own result and at most its first row;
  // the statement's result set is not touched.
  if (!s->drain) {
    if (st && !s->rows.empty()) fillRow(c, *st, 0, s->rows[0]);
    return c.answer(*s, s->result, err);
  }
  // The first fetch on a drain line loads the line's rows, if it has any; otherwise it goes on
  // with the rows the statement kept from an execute or a catalog call. Two rows give success,
  // success and then kNoData, and that last call moves the cursor on.
  if (!e.drainStarted && !s->rows.empty() && st) st->resultSet = s->rows, st->next = 0;
  e.drainStarted = true;
  if (!st || st->next >= st->resultSet.size()) {
    ++e.cursor, e.drainStarted = false;
    return c.answer(*s, kNoData, err);
  }
  fillRow(c, *st, 0, st->resultSet[st->next++]);
  return kSuccess;
}

int32_t ExtendedFetch(StatementContext*, CliHandle stmt, uint16_t orientation, int64_t offset, int64_t* rowsFetched,
                      uint16_t* rowStatus, ErrorRecord* err) {
  Call c("cliExtendedFetch");
  c.handle("stmt", stmt).number("orientation", orientation).number("offset", offset);
  if (rowsFetched) *rowsFetched = 0;
  const ScriptLine* s = c.match(err);
  if (!s) return kFailure;
  Engine& e = c.state();
  Statement* st = statementOf(e, stmt);
  if (!st) return c.answer(*s, s->result, err);
  std::vector<ScriptRow> block;
  int32_t result = s->result;
  if (!s->drain) {
    block = s->rows;
    // Surplus rows are reported here and cut by n below, since the caller's arrays are only known
    // to have room for arraySize rows.
    if (int64_t(block.size()) > st->arraySize)
      c.scriptError("script line " + std::to_string(s->line) + " gives " + std::to_string(block.size()) +
                    " rows for a row array of " + std::to_string(st->arraySize));
  } else {
    if (!e.drainStarted && !s->rows.empty()) st->resultSet = s->rows, st->next = 0;
    e.drainStarted = true;
    // Takes up to arraySize rows per call. Five rows with an array size of 2 give blocks of 2, 2
    // and 1, then kNoData, and only that last call moves the cursor on.
    while (int64_t(block.size()) < st->arraySize && st->next < st->resultSet.size())
      block.push_back(st->resultSet[st->next++]);
    result = block.empty() ? kNoData : kSuccess;
    if (block.empty()) ++e.cursor, e.drainStarted = false;
  }
  int64_t n = int64_t(block.size()) < st->arraySize ? int64_t(block.size()) : st->arraySize;
  for (int64_t r = 0; r < n; ++r) fillRow(c, *st, r, block[size_t(r)]);
  for (int64_t* p : {rowsFetched, st->rowsFetchedAttr})
    if (p) *p = n;
  // The whole status array is written, with SQL_ROW_NOROW behind the last row, so entries from a
  // fuller block do not linger.
  for (uint16_t* p : {rowStatus, st->rowStatusAttr})
    for (int64_t r = 0; p && r < st->arraySize; ++r) p[r] = r < n ? block[size_t(r)].status : uint16_t(SQL_ROW_NOROW);
  return c.answer(*s, result, err);
}

int32_t DataSources(CliHandle env, uint16_t direction, char* name, int16_t nameSize, int16_t* nameLength,
                    char* description, int16_t descriptionSize, int16_t* descriptionLength, ErrorRecord* err) {
  Call c("cliDataSources");
  c.handle("env", env).number("direction", direction);
  const ScriptLine* s = c.match(err);
  if (!s) return kFailure;
  if (s->result == kSuccess || s->result == kSuccessWithInfo) {
    putText(s->answer("name"), name, nameSize, nameLength);
    putText(s->answer("description"), description, descriptionSize, descriptionLength);
  }
  return c.answer(*s, s->result, err);
}

int32_t GetInfo(ConnectionContext*, uint16_t infoType, void* buffer, int16_t size, int16_t* length, ErrorRecord* err) {
  Call c("cliGetInfo");
  c.number("type", infoType).number("size", size);
  const ScriptLine* s = c.match(err);
  if (!s) return kFailure;
  if (s->result == kSuccess || s->result == kSuccessWithInfo) putText(s->answer("info"), buffer, size, length);
  return c.answer(*s, s->result, err);
}

int32_t GetTypeInfo(CliHandle stmt, int16_t dataType, ErrorRecord* err) {
  return catalogCall("cliGetTypeInfo", stmt, {}, {{"type", dataType}}, err);
}

int32_t Tables(StatementContext*, CliHandle stmt, const char* catalog, int16_t catalogLength, const char* schema,
               int16_t schemaLength, const char* table, int16_t tableLength, const char* tableTypes,
               int16_t tableTypesLength, ErrorRecord* err) {
  return catalogCall("cliTables", stmt,
                     {{"catalog", {catalog, catalogLength}}, {"schema", {schema, schemaLength}},
                      {"table", {table, tableLength}}, {"types", {tableTypes, tableTypesLength}}},
                     {}, err);
}

int32_t TablePrivileges(StatementContext*, CliHandle stmt, const char* catalog, int16_t catalogLength,
                        const char* schema, int16_t schemaLength, const char* table, int16_t tableLength,
                        ErrorRecord* err) {
  return catalogCall("cliTablePrivileges", stmt,
                     {{"catalog", {catalog, catalogLength}}, {"schema", {schema, schemaLength}},
                      {"table", {table, tableLength}}},
                     {}, err);
}

int32_t SpecialColumns(StatementContext*, CliHandle stmt, uint16_t identifierType, const char* catalog,
                       int16_t catalogLength, const char* schema, int16_t schemaLength, const char* table,
                       int16_t tableLength, uint16_t scope, uint16_t nullable, ErrorRecord* err) {
  return catalogCall("cliSpecialColumns", stmt,
                     {{"catalog", {catalog, catalogLength}}, {"schema", {schema, schemaLength}},
                      {"table", {table, tableLength}}},
                     {{"identifier", identifierType}, {"scope", scope}, {"nullable", nullable}}, err);
}

int32_t Columns(StatementContext*, CliHandle stmt, const char* catalog, int16_t catalogLength, const char* schema,
                int16_t schemaLength, const char* table, int16_t tableLength, const char* column,
                int16_t columnLength, ErrorRecord* err) {
  return catalogCall("cliColumns", stmt,
                     {{"catalog", {catalog, catalogLength}}, {"schema", {schema, schemaLength}},
                      {"table", {table, tableLength}}, {"column", {column, columnLength}}},
                     {}, err);
}

int32_t ColumnPrivileges(StatementContext*, CliHandle stmt, const char* catalog, int16_t catalogLength,
                         const char* schema, int16_t schemaLength, const char* table, int16_t tableLength,
                         const char* column, int16_t columnLength, ErrorRecord* err) {
  return catalogCall("cliColumnPrivileges", stmt,
                     {{"catalog", {catalog, catalogLength}}, {"schema", {schema, schemaLength}},
                      {"table", {table, tableLength}}, {"column", {column, columnLength}}},
                     {}, err);
}

int32_t Procedures(StatementContext*, CliHandle stmt, const char* catalog, int16_t catalogLength, const char* schema,
                   int16_t schemaLength, const char* procedure, int16_t procedureLength, ErrorRecord* err) {
  return catalogCall("cliProcedures", stmt,
                     {{"catalog", {catalog, catalogLength}}, {"schema", {schema, schemaLength}},
                      {"procedure", {procedure, procedureLength}}},
                     {}, err);
}

int32_t ProcedureColumns(StatementContext*, CliHandle stmt, const char* catalog, int16_t catalogLength,
                         const char* schema, int16_t schemaLength, const char* procedure, int16_t procedureLength,
                         const char* column, int16_t columnLength, ErrorRecord* err) {
  return catalogCall("cliProcedureColumns", stmt,
                     {{"catalog", {catalog, catalogLength}}, {"schema", {schema, schemaLength}},
                      {"procedure", {procedure, procedureLength}}, {"column", {column, columnLength}}},
                     {}, err);
}

int32_t PrimaryKeys(StatementContext*, CliHandle stmt, const char* catalog, int16_t catalogLength, const char* schema,
                    int16_t schemaLength, const char* table, int16_t tableLength, ErrorRecord* err) {
  return catalogCall("cliPrimaryKeys", stmt,
                     {{"catalog", {catalog, catalogLength}}, {"schema", {schema, schemaLength}},
                      {"table", {table, tableLength}}},
                     {}, err);
}

int32_t ForeignKeys(StatementContext*, CliHandle stmt, const char* pkCatalog, int16_t pkCatalogLength,
                    const char* pkSchema, int16_t pkSchemaLength, const char* pkTable, int16_t pkTableLength,
                    const char* fkCatalog, int16_t fkCatalogLength, const char* fkSchema, int16_t fkSchemaLength,
                    const char* fkTable, int16_t fkTableLength, ErrorRecord* err) {
  return catalogCall("cliForeignKeys", stmt,
                     {{"pkcatalog", {pkCatalog, pkCatalogLength}}, {"pkschema", {pkSchema, pkSchemaLength}},
                      {"pktable", {pkTable, pkTableLength}}, {"fkcatalog", {fkCatalog, fkCatalogLength}},
                      {"fkschema", {fkSchema, fkSchemaLength}}, {"fktable", {fkTable, fkTableLength}}},
                     {}, err);
}

int32_t Statistics(StatementContext*, CliHandle stmt, const char* catalog, int16_t catalogLength, const char* schema,
                   int16_t schemaLength, const char* table, int16_t tableLength, uint16_t unique, uint16_t accuracy,
                   ErrorRecord* err) {
  return catalogCall("cliStatistics", stmt,
                     {{"catalog", {catalog, catalogLength}}, {"schema", {schema, schemaLength}},
                      {"table", {table, tableLength}}},
                     {{"unique", unique}, {"accuracy", accuracy}}, err);
}

int32_t SetConnectAttr(CliHandle conn, int32_t attribute, void* value, int32_t length, ErrorRecord* err) {
  Call c("cliSetConnectAttr");
  c.handle("conn", conn).number("attribute", attribute).attribute(attribute, value, length, false);
  c.number("length", length);
  return plain(c, err);
}

int32_t SetStmtAttr(ConnectionContext*, CliHandle stmt, int32_t attribute, void* value, int32_t length,
                    ErrorRecord* err) {
  Call c("cliSetStmtAttr");
  c.handle("stmt", stmt).number("attribute", attribute).attribute(attribute, value, length, isPointerAttribute(attribute));
  c.number("length", length);
  const ScriptLine* s = c.match(err);
  if (!s) return kFailure;
  Statement* st = statementOf(c.state(), stmt);
  // An attribute takes effect only if the script let the call succeed. Fetches and executes read
  // these fields later.
  if (st && (s->result == kSuccess || s->result == kSuccessWithInfo)) {
    int64_t n = int64_t(reinterpret_cast<intptr_t>(value));
    switch (attribute) {
      // Both attributes share one field, so the one set last counts for ExtendedFetch. A size of 0
      // or less becomes 1.
      case SQL_ATTR_ROW_ARRAY_SIZE: case SQL_ROWSET_SIZE: st->arraySize = n > 0 ? n : 1; break;
      case SQL_ATTR_ROW_BIND_TYPE: st->rowBindType = n; break;
      case SQL_ATTR_ROWS_FETCHED_PTR: st->rowsFetchedAttr = static_cast<int64_t*>(value); break;
      case SQL_ATTR_ROW_STATUS_PTR: st->rowStatusAttr = static_cast<uint16_t*>(value); break;
      case SQL_ATTR_PARAM_BIND_TYPE: st->paramBindType = n; break;
      case SQL_ATTR_PARAMSET_SIZE: st->paramsetSize = n > 0 ? n : 1; break;
      case SQL_ATTR_PARAM_OPERATION_PTR: st->paramOperation = static_cast<uint16_t*>(value); break;
      case SQL_ATTR_PARAM_STATUS_PTR: st->paramStatus = static_cast<uint16_t*>(value); break;
      case SQL_ATTR_PARAMS_PROCESSED_PTR: st->paramsProcessed = static_cast<int64_t*>(value); break;
      default: break;
    }
  }
  return c.answer(*s, s->result, err);
}

int32_t Cancel(CliHandle stmt, ErrorRecord* err) {
  Call c("cliCancel");
  c.handle("stmt", stmt);
  return plain(c, err);
}

int32_t Error(CliHandle env, CliHandle conn, CliHandle stmt, int16_t messageSize, ErrorRecord* err) {
  Call c("cliError");
  // The most specific handle given is logged, under the key stmt even when it is a connection or
  // an environment. The diagnostic itself comes from the script line, through answer.
  c.handle("stmt", stmt ? stmt : conn ? conn : env).number("size", messageSize);
  return plain(c, err);
}

// Result 0 hands out the listener routine; any other result, or a call the
// script does not expect, none.
void* ListenerEntry() {
  Call c("cliListenerEntry");
  const ScriptLine* s = c.match(nullptr);
  return s != nullptr && s->result == 0 ? reinterpret_cast<void*>(&zavimpla::listen) : nullptr;
}

int32_t RowCount(CliHandle stmt, int64_t* count, ErrorRecord* err) {
  Call c("cliRowCount");
  c.handle("stmt", stmt);
  const ScriptLine* s = c.match(err);
  if (!s) return kFailure;
  if (const ScriptValue* n = s->answer("count"); n && count) *count = std::strtoll(n->raw.c_str(), nullptr, 10);
  return c.answer(*s, s->result, err);
}

}  // namespace scriptbackend

// C linkage keeps the names unmangled, and default visibility exports them even when the library
// is built with hidden symbols, so a program can look them up by name.
#define ZAVIMPLA_EXPORT extern "C" __attribute__((visibility("default")))

// Starts a fresh run: script, log, errors and statements of the last one go even if the new text
// does not parse. In that case nothing is loaded, since lines is local, and the recorded parse
// error makes zavimpla_script_done return 1. Null counts as an empty text.
ZAVIMPLA_EXPORT int32_t zavimpla_load_script(const char* text) {
  Engine& e = engine();
  std::lock_guard g(e.lock);
  e.reset();
  std::vector<ScriptLine> lines;
  std::string error;
  if (!parseScript(text ? text : "", lines, error)) {
    e.errors.push_back("script: " + error);
    return -1;
  }
  // Defaults are kept apart because they answer out of order and can answer more than once; the
  // other lines keep the order of the script, which the cursor depends on.
  for (auto& l : lines) (l.isDefault ? e.defaults : e.lines).push_back(std::move(l));
  return 0;
}

// One line per call, in call order. The text lives in the engine, so the pointer is good until the
// next zavimpla_call_log, and the caller does not free it.
ZAVIMPLA_EXPORT const char* zavimpla_call_log() {
  Engine& e = engine();
  std::lock_guard g(e.lock);
  e.logText.clear();
  for (auto& l : e.log) e.logText += l + "\n";
  return e.logText.c_str();
}

namespace {
// Recorded errors plus every expected call that never came.
std::vector<std::string> outstanding(const Engine& e) {
  // The caller holds the lock. Lines before the cursor are settled, so only those from it on can
  // be missing. A drain line that is not optional and whose rows were not fetched to the end
  // counts as not called, since the cursor still stands on it.
  std::vector<std::string> all = e.errors;
  for (size_t i = e.cursor; i < e.lines.size(); ++i)
    if (!e.lines[i].optional)
      all.push_back("script line " + std::to_string(e.lines[i].line) + " was not called: " + e.lines[i].source);
  return all;
}
}  // namespace

ZAVIMPLA_EXPORT int32_t zavimpla_script_done() {
  Engine& e = engine();
  std::lock_guard g(e.lock);
  return outstanding(e).empty() ? 0 : 1;
}

// Valid until the next call of this function. Nothing is removed by asking, and a line reported as
// not called can still disappear from the text when its call comes later.
ZAVIMPLA_EXPORT const char* zavimpla_script_errors() {
  Engine& e = engine();
  std::lock_guard g(e.lock);
  e.errorText.clear();
  for (auto& l : outstanding(e)) e.errorText += l + "\n";
  return e.errorText.c_str();
}
