// The read requests of zavhost: `read`, `query`, `tables`, `catalog` and
// `lookup` run the engine's read road through the host's table layer and
// print the rows as CSV, a header line of column names first. NULL is an
// empty field; a field with a comma, a quote or a line break is quoted.
// `describe` prints a query's result columns the same way.
#include <iostream>
#include <string>
#include <vector>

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


// Prints the rows of a started read and says how it went.
bool printRows(tablehost::Reader& r, const std::string& title) {
  std::string header;
  for (const auto& c : r.columns()) header += (header.empty() ? "" : ",") + csvField(c.name);
  std::cout << header << "\n";
  const StatusCode rc = tablehost::readAll(r, [](const tablehost::Reader& reader) {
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

// The library a request names, or null after saying why.
Library* requestLibrary(Session& s, const Args& args, const std::string& title, size_t minArgs, const char* usage) {
  if (args.size() < minArgs) {
    std::cout << title << ": " << usage << "\n";
    return nullptr;
  }
  Library* lib = findLibrary(s, args[0]);
  if (lib == nullptr) std::cout << title << ": " << args[0] << " is not assigned\n";
  return lib;
}

// Starts the read, prints its rows and says how it went.
template <typename Fn>
bool printRows(Session& s, const Args& args, const std::string& title, size_t minArgs, const char* usage, Fn start) {
  Library* lib = requestLibrary(s, args, title, minArgs, usage);
  if (lib == nullptr) return false;
  tablehost::Reader r(lib->context);
  applyDataSetRows(s, r);
  const StatusCode rc = start(r);
  if (rc != 0) {
    std::cout << title << ": " << hexCode(rc) << "\n";
    showStatementFailure(r, rc);
    return false;
  }
  return printRows(r, title);
}

std::string sqlTypeName(int16_t type) {
  static const std::pair<int16_t, const char*> kNames[] = {
      {-10, "WLONGVARCHAR"}, {-9, "WVARCHAR"}, {-8, "WCHAR"},  {-7, "BIT"},     {-6, "TINYINT"},  {-5, "BIGINT"},
      {-4, "LONGVARBINARY"}, {-3, "VARBINARY"}, {-2, "BINARY"}, {-1, "LONGVARCHAR"}, {1, "CHAR"},  {2, "NUMERIC"},
      {3, "DECIMAL"},        {4, "INTEGER"},    {5, "SMALLINT"}, {6, "FLOAT"},    {7, "REAL"},      {8, "DOUBLE"},
      {12, "VARCHAR"},       {91, "DATE"},      {92, "TIME"},    {93, "TIMESTAMP"}};
  for (const auto& [code, name] : kNames)
    if (code == type) return std::string(name) + " (" + std::to_string(type) + ")";
  return std::to_string(type);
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

bool lookupRows(Session& s, const Args& args) {
  const std::string title = "lookup" + (args.size() > 1 ? " " + args[0] + " " + args[1] : std::string());
  Library* lib = requestLibrary(s, args, title, 3, "give the library, the table and COLUMN=VALUE for each key column");
  if (lib == nullptr) return false;
  std::vector<std::string> keys, values;
  for (size_t i = 2; i < args.size(); ++i) {
    const size_t eq = args[i].find('=');
    if (eq == std::string::npos || eq == 0) {
      std::cout << title << ": give COLUMN=VALUE, not '" << args[i] << "'\n";
      return false;
    }
    keys.push_back(args[i].substr(0, eq));
    values.push_back(args[i].substr(eq + 1));
  }
  tablehost::Lookup look(lib->context);
  applyDataSetRows(s, look);
  StatusCode rc = look.start(args[1], keys);
  if (rc == 0) {
    for (size_t k = 0; k < keys.size(); ++k)
      if (!look.setKey(k, values[k])) {
        std::cout << title << ": '" << values[k] << "' is no value of column " << look.key(k).name << "\n";
        return false;
      }
    rc = look.find();
  }
  if (rc != 0) {
    std::cout << title << ": " << hexCode(rc) << "\n";
    if (rc == tablehost::kUnknownKeyColumn)
      std::cout << "  ERROR: a key column is not a column of " << args[1] << "\n";
    else
      showStatementFailure(look, rc);
    return false;
  }
  return printRows(look, title);
}

bool describeQuery(Session& s, const Args& args) {
  const std::string title = "describe" + (args.empty() ? std::string() : " " + args[0]);
  Library* lib = requestLibrary(s, args, title, 2, "give the library and the SQL");
  if (lib == nullptr) return false;
  tablehost::Reader r(lib->context);
  applyDataSetRows(s, r);
  StatusCode rc = r.describeQuery(joined(args, 1));
  if (rc == 0) {
    std::cout << "column,sql type,length\n";
    for (const auto& c : r.columns())
      std::cout << csvField(c.name) << "," << sqlTypeName(c.sqlType) << "," << c.describedLength << "\n";
    rc = r.finish();
  }
  std::cout << title << ": " << hexCode(rc);
  if (rc == 0) std::cout << " (" << r.columns().size() << (r.columns().size() == 1 ? " column" : " columns") << ")";
  std::cout << "\n";
  if (rc != 0) showStatementFailure(r, rc);
  return rc == 0;
}

}  // namespace zavhost
