// The Impala stand-in's SQL reader: its scanner's tokens, and a statement
// text into the plan the driver runs, against an empty database of its own.
// Oracle: no crash and no sanitizer report; the scanner's tokens start in
// the text, in order; the reader either gives a plan or refuses with the
// driver's own error (an SQLSTATE of five characters and a message); a
// query's plan has SQLite text, and its parameter count is never negative.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/impala/driver.h"
#include "host/impala/scanner.h"

using namespace impala;

namespace {
[[noreturn]] void fault(const std::string& what) {
  fprintf(stderr, "fuzz oracle: %s\n", what.c_str());
  std::abort();
}

Conn& connection() {
  static Conn* conn = [] {
    char folder[] = "/tmp/tarnwick-fuzz-sql-XXXXXX";
    if (mkdtemp(folder) == nullptr) fault("no folder");
    static const std::string kept = folder;
    std::atexit([] { std::filesystem::remove_all(kept); });
    auto* c = new Conn;
    c->dir = folder;
    c->current = "default";
    if (sqlite3_open(c->fileOf("default").c_str(), &c->db) != SQLITE_OK) fault("no database");
    return c;
  }();
  return *conn;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    size_t last = 0;
    for (const Token& token : tokenize(text)) {
      if (token.offset >= text.size() || token.offset < last) fault("a token outside the text or out of order");
      last = token.offset;
    }
  } catch (const DriverError& e) {
    if (e.state.size() != 5 || e.message.empty()) fault("a refusal without SQLSTATE or message: " + e.state);
  }
  try {
    const Plan plan = planStatement(connection(), text);
    if (plan.params < 0) fault("a negative parameter count");
    if (plan.form == Plan::Form::Query && plan.sqlite.empty()) fault("a query without SQLite text");
  } catch (const DriverError& e) {
    if (e.state.size() != 5 || e.message.empty()) fault("a refusal without SQLSTATE or message: " + e.state);
  }
  return 0;
}
