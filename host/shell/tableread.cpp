// The read requests of zavhost: `read`, `query`, `tables`, `catalog` and
// `lookup` run the engine's read road through the host's table layer and
// print the rows as CSV, a header line of column names first. NULL is an
// empty field; a field with a comma, a quote or a line break is quoted. Only
// rows the engine delivered are printed and counted: a failed fetch ends the
// read without one. A value the engine flagged is noted after its row, and
// one it left undelivered shows as #FLAGGED. `describe` prints a query's
// result columns the same way.
#include <iostream>
#include <string>
#include <vector>

#include "host/runtime/standin.h"
#include "host/runtime/tablehost.h"
#include "host/shell/requests.h"

namespace zavhost {
namespace {

// What a value the engine flagged as missing shows in place of the empty field of a NULL.
constexpr const char* kFlaggedField = "#FLAGGED";

void appendCsvField(std::string& out, std::string_view v) {
  if (v.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(v);
    return;
  }
  out += '"';
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string csvField(std::string_view v) {
  std::string out;
  appendCsvField(out, v);
  return out;
}

// Words are joined with one space between them. When from is at or past the end the result is
// empty text, which is what `read` with just a library and a table passes as its options.
std::string joined(const Args& args, size_t from) {
  std::string text;
  for (size_t i = from; i < args.size(); ++i) text += (i > from ? " " : "") + args[i];
  return text;
}

// A value the engine flagged without delivering it (a datetime it could not
// convert, a row the driver could not deliver): no NULL, so no empty field.
bool undelivered(const tablehost::Column& c, const tablehost::Cell& cell) {
  return cell.cut && (c.kind == tablehost::Kind::Character ? cell.text.empty() : cell.null);
}

// Why the engine flagged a value, as the user reads it. A value left
// undelivered in a row that came with a warning is the driver's failure (the
// warning tells it); one in a clean row could not be converted.
std::string flagReason(const tablehost::Column& c, const tablehost::Cell& cell, StatusCode row) {
  static const char* const kKinds[] = {"number", "", "date", "time", "datetime"};
  if (undelivered(c, cell) && row != 0) return "the driver could not deliver the value; not NULL";
  if (c.kind != tablehost::Kind::Character)
    return cell.null ? std::string("no ") + kKinds[static_cast<int>(c.kind)] + " the host can hold; not NULL"
                     : "flagged by the engine";
  if (cell.text.empty()) return "no value delivered; not NULL";
  if (c.varying) return "the driver gave no length; " + std::to_string(cell.text.size()) + " bytes shown";
  return "cut to the column's " + std::to_string(c.length) + " bytes";
}

// The value's field appended to the line, with no allocation of its own.
void appendField(std::string& line, const tablehost::Column& c, const tablehost::Cell& cell) {
  if (undelivered(c, cell)) {
    line += kFlaggedField;
  } else if (c.kind == tablehost::Kind::Character) {
    appendCsvField(line, cell.text);
  } else if (!cell.null) {
    char text[tablehost::kValueTextRoom];
    line.append(text, tablehost::valueText(c.kind, cell.number, 6, text));
  }
}

// Prints the rows of a started read and says how it went: the rows, the
// values the engine flagged (each with its reason after its row), the first
// warning a row came with, or the failure that ended the read (its row is
// not printed).
bool printRows(tablehost::Reader& r, const std::string& title) {
  std::string header;
  for (const auto& c : r.columns()) header += (header.empty() ? "" : ",") + csvField(c.name);
  std::cout << header << "\n";
  // The lines go out a block at a time from one kept buffer, so a row
  // neither allocates nor takes the stream's lock.
  std::string out, notes;
  constexpr size_t kBlock = 1 << 16;
  const StatusCode rc = tablehost::readAll(r, [&](const tablehost::Reader& reader) {
    if (out.size() >= kBlock) {
      std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
      out.clear();
    }
    notes.clear();
    const std::vector<tablehost::Column>& columns = reader.columns();
    for (size_t i = 0; i < columns.size(); ++i) {
      const tablehost::Cell cell = reader.cell(i);
      if (i > 0) out += ',';
      appendField(out, columns[i], cell);
      if (cell.cut)
        notes += "  flagged: row " + std::to_string(reader.rows()) + ", " + columns[i].name + ": " +
                 flagReason(columns[i], cell, reader.rowStatus()) + "\n";
    }
    out += '\n';
    out += notes;
  });
  std::cout.write(out.data(), static_cast<std::streamsize>(out.size()));
  const tablehost::Failure& warning = r.warning();
  const StatusCode shownRc = rc != 0 ? rc : warning.rc;
  std::cout << title << ": " << hexCode(shownRc) << " (" << r.rows() << (r.rows() == 1 ? " row" : " rows");
  if (r.flagged() > 0) std::cout << ", " << r.flagged() << (r.flagged() == 1 ? " value" : " values") << " flagged";
  std::cout << ")\n";
  if (rc != 0) showStatementFailure(r, rc);
  else if (warning.rc != 0) showFailure(warning);
  return !tablehost::failed(rc);
}

// The library a request names, or null after saying why.
Library* requestLibrary(Session& s, const Args& args, const std::string& title, size_t minArgs, const char* usage) {
  // The count is tested before args[0] is touched. The callers' later uses of args[1] and beyond
  // rest on this check too, so minArgs must cover every word they index.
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

// ODBC type codes: 12 gives "VARCHAR (12)", while a code not in the table, such as 99, gives just
// "99".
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

void showFailure(const tablehost::Failure& f) {
  if (f.rc == tablehost::kNoSuchTable) std::cout << "  the table does not exist\n";
  showMessageText(f.rc, f.message);
  if (!f.driver.empty()) std::cout << "  driver: " << (f.sqlState.empty() ? "" : f.sqlState + " ") << f.driver << "\n";
}

void showStatementFailure(const tablehost::Statement& st, StatusCode rc) {
  showFailure(st.failure(rc));
  standin::clearMsgArgs();
}

bool readTable(Session& s, const Args& args) {
  // The title is built before the argument count is checked, so it has to test the size itself
  // before using args[0] and args[1].
  const std::string title = "read" + (args.size() > 1 ? " " + args[0] + " " + args[1] : std::string());
  return printRows(s, args, title, 2, "give the library, the table and its data set options",
                   [&](tablehost::Reader& r) { return r.table(args[1], {joined(args, 2)}); });
}

bool queryTable(Session& s, const Args& args) {
  const std::string title = "query" + (args.empty() ? std::string() : " " + args[0]);
  // The SQL is every word after the library: `query LIB select 1` sends "select 1".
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
