// The read requests of zavhost: `read`, `query`, `tables` and `catalog` run
// the engine's read road through the host's table layer and print the rows
// as CSV, a header line of column names first. NULL is an empty field; a
// field with a comma, a quote or a line break is quoted.
#include <iostream>
#include <string>

#include "host/runtime/tablehost.h"
#include "host/shell/requests.h"

namespace zavhost {
namespace {

std::string csvField(std::string_view v) {
  if (v.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(v);
  std::string out = "\"";
  for (char c : v) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

std::string joined(const Args& args, size_t from) {
  std::string text;
  for (size_t i = from; i < args.size(); ++i) text += (i > from ? " " : "") + args[i];
  return text;
}


// Starts the read, prints its rows and says how it went.
template <typename Fn>
bool printRows(Session& s, const Args& args, const std::string& title, size_t minArgs, const char* usage, Fn start) {
  if (args.size() < minArgs) {
    std::cout << title << ": " << usage << "\n";
    return false;
  }
  Library* lib = findLibrary(s, args[0]);
  if (lib == nullptr) {
    std::cout << title << ": " << args[0] << " is not assigned\n";
    return false;
  }
  tablehost::Reader r(lib->context);
  StatusCode rc = start(r);
  if (rc != 0) {
    std::cout << title << ": " << hexCode(rc) << "\n";
    showStatementFailure(r, rc);
    return false;
  }
  std::string header;
  for (const auto& c : r.columns()) header += (header.empty() ? "" : ",") + csvField(c.name);
  std::cout << header << "\n";
  rc = tablehost::readAll(r, [](const tablehost::Reader& reader) {
    std::string line;
    for (size_t i = 0; i < reader.columns().size(); ++i) {
      const tablehost::Cell c = reader.cell(i);
      const tablehost::Kind kind = reader.columns()[i].kind;
      if (i > 0) line += ",";
      line += kind == tablehost::Kind::Character ? csvField(c.text) : c.null ? "" : tablehost::valueText(kind, c.number);
    }
    std::cout << line << "\n";
  });
  std::cout << title << ": " << hexCode(rc) << " (" << r.rows() << (r.rows() == 1 ? " row" : " rows") << ")\n";
  if (rc != 0) showStatementFailure(r, rc);
  return !tablehost::failed(rc);
}

}  // namespace

void showStatementFailure(const tablehost::Statement& st, StatusCode rc) {
  const tablehost::Failure f = st.failure(rc);
  if (rc == tablehost::kNoSuchTable) std::cout << "  the table does not exist\n";
  if (!f.message.empty()) std::cout << "  ERROR: " << f.message << "\n";
  if (!f.driver.empty()) std::cout << "  driver: " << (f.sqlState.empty() ? "" : f.sqlState + " ") << f.driver << "\n";
}

bool readTable(Session& s, const Args& args) {
  const std::string title = "read" + (args.size() > 1 ? " " + args[0] + " " + args[1] : std::string());
  return printRows(s, args, title, 2, "give the library, the table and its data set options",
                   [&](tablehost::Reader& r) { return r.table(args[1], {joined(args, 2)}); });
}

bool queryTable(Session& s, const Args& args) {
  const std::string title = "query" + (args.empty() ? std::string() : " " + args[0]);
  return printRows(s, args, title, 2, "give the library and the SQL",
                   [&](tablehost::Reader& r) { return r.query(joined(args, 1)); });
}

bool listTables(Session& s, const Args& args) {
  const std::string title = "tables" + (args.empty() ? std::string() : " " + args[0]);
  return printRows(s, args, title, 1, "give the library",
                   [&](tablehost::Reader& r) { return r.tableList(); });
}

bool catalogQuery(Session& s, const Args& args) {
  const std::string title = "catalog" + (args.empty() ? std::string() : " " + args[0]);
  return printRows(s, args, title, 2, "give the library and an IMPALA:: catalog call, such as IMPALA::SQLTables(...)",
                   [&](tablehost::Reader& r) { return r.passThrough(joined(args, 1)); });
}

}  // namespace zavhost
