// The script of the `script` backend in parsed form (see clicontrol.h for the
// text it is read from).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zavimpla {

// A value in its canonical printed form, which is also how calls are logged
// and compared: "text" quoted with escapes, integers, null, #N handles, ptr.
struct ScriptValue {
  enum Kind { text, number, null, handle, pointer } kind = null;
  std::string raw;    // the text itself, the digits, or the handle number
  std::string canon;  // as printed
};
ScriptValue textValue(std::string raw);
ScriptValue numberValue(int64_t n);
ScriptValue nullValue();
ScriptValue handleValue(int n);
ScriptValue pointerValue();

struct ScriptMatcher {
  std::string key;
  ScriptValue value;
  bool contains = false;  // key~=value
};
struct ScriptColumn {
  std::string name;
  int64_t type = 0, size = 0, digits = 0, nullable = 1, octets = 0;
};
struct ScriptRow {
  uint16_t status = 0;
  bool noTotal = false;   // a value cut by its buffer reports SQL_NO_TOTAL
  std::vector<std::optional<std::string>> values;  // nullopt is NULL
};
struct ScriptAnswer {
  std::string key;
  ScriptValue value;
};
struct ScriptLine {
  int line = 0;
  std::string source;
  bool optional = false;
  bool isDefault = false;
  std::string routine;
  std::vector<ScriptMatcher> matchers;
  int32_t result = 0;
  bool drain = false;
  std::vector<ScriptAnswer> answers;
  std::vector<ScriptColumn> columns;
  std::vector<ScriptRow> rows;

  const ScriptValue* answer(const std::string& key) const;
};

// Parses a whole script; on a fault returns false with "line N: reason".
bool parseScript(const std::string& text, std::vector<ScriptLine>& lines, std::string& error);

}  // namespace zavimpla
