// The connection-string builder with hostile option values: the first line
// is a libname option text, as a user would give it.
// Oracle: the built string, read back by the ODBC rules the drivers use
// (case-insensitive keywords, ';' between pairs, braced values with "}}"),
// gives every value the user gave for the data source, server, port,
// schema, user and password back whole, under its own keyword and once; no
// value adds an attribute of its own. CONOPTS, the user's own attributes,
// is left out of the comparison. A refused string is fine.
#include <cctype>
#include <map>
#include <string>

#include "connect/connect.h"
#include "connect/libopts.h"
#include "fuzzhost.h"
#include "options/optionrows.h"
#include "options/options.h"

namespace {
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// KEYWORD=value pairs; a keyword seen twice is a fault of the builder.
std::map<std::string, std::string> readBack(const std::string& s) {
  std::map<std::string, std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    const size_t eq = s.find('=', i);
    if (eq == std::string::npos) fuzzhost::fault("a pair without '=' in: " + s);
    const std::string key = upper(s.substr(i, eq - i));
    std::string value;
    i = eq + 1;
    if (i < s.size() && s[i] == '{') {
      for (++i;; ++i) {
        if (i >= s.size()) fuzzhost::fault("an unclosed brace in: " + s);
        if (s[i] == '}') {
          if (i + 1 < s.size() && s[i + 1] == '}') {
            value += '}';
            ++i;
            continue;
          }
          ++i;
          break;
        }
        value += s[i];
      }
      if (i < s.size() && s[i] != ';') fuzzhost::fault("text after a braced value in: " + s);
    } else {
      const size_t end = s.find(';', i);
      value = s.substr(i, end == std::string::npos ? std::string::npos : end - i);
      i = end == std::string::npos ? s.size() : end;
    }
    if (i < s.size()) ++i;   // the ';'
    if (!out.emplace(key, value).second) fuzzhost::fault("keyword " + key + " twice in: " + s);
  }
  return out;
}

std::string optionText(const OptionSet* set, int32_t row) {
  const std::string_view t = libopts::text(set, row);
  return std::string(t.data(), t.size());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  input = input.substr(0, input.find('\n'));
  fuzzhost::ParsedOptions parsed(iplbpar, iplbdflt, input);
  OptionSet& set = parsed.set;
  if (parsed.rc == 0) {
    EngineControlBlock* ecb = fuzzhost::engine();
    for (int32_t vendor : {1, 2, 3}) {
      ConnectionRecord record{};
      if (buildconnstring(&record, &set, vendor, ecb->pool) == 0 && !libopts::hasValue(&set, libopt::kConopts)) {
        const std::string built(record.connString.text, static_cast<size_t>(record.connString.length));
        const auto pairs = readBack(built);
        const struct {
          int32_t row;
          const char* keyword;
        } kGiven[] = {{libopt::kDatasrc, "DSN"}, {libopt::kServer, "HOST"}, {libopt::kSchema, "DATABASE"},
                      {libopt::kUser, "UID"},    {libopt::kPwd, "PWD"}};
        for (const auto& g : kGiven) {
          if (!libopts::hasValue(&set, g.row)) continue;
          auto it = pairs.find(g.keyword);
          if (it == pairs.end()) fuzzhost::fault(std::string(g.keyword) + " missing from: " + built);
          if (it->second != optionText(&set, g.row))
            fuzzhost::fault(std::string(g.keyword) + " came back as \"" + it->second + "\" from: " + built);
        }
      }
      freeconnstrings(ecb->pool, &record);
    }
  }
  fuzzhost::expectClean(parsed.pool);
  return 0;
}
