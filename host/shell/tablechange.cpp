// The requests of zavhost that change tables or run a statement: `rename
// LIBREF OLD NEW` (iprnmm), `drop LIBREF TABLE` (ipdelm), `exists LIBREF
// TABLE` (ipexist) and `exec LIBREF SQL...` (ipexec, the SQL sent as written).
#include <iostream>
#include <string>

#include "host/runtime/tablehost.h"
#include "host/shell/requests.h"

namespace zavhost {
namespace {

// The library named first, or a line saying why there is none.
Library* libraryOf(Session& s, const Args& args, size_t minArgs, const std::string& request, const char* usage) {
  if (args.size() < minArgs) {
    std::cout << request << ": " << usage << "\n";
    return nullptr;
  }
  Library* lib = findLibrary(s, args[0]);
  if (lib == nullptr) std::cout << request << ": " << args[0] << " is not assigned\n";
  return lib;
}

bool report(const std::string& title, const tablehost::Statement& st, StatusCode rc) {
  std::cout << title << ": " << hexCode(rc) << "\n";
  if (rc != 0) showStatementFailure(st, rc);
  return !tablehost::failed(rc);
}

}  // namespace

bool renameTable(Session& s, const Args& args) {
  Library* lib = libraryOf(s, args, 3, "rename", "give the library, the table and its new name");
  if (lib == nullptr) return false;
  tablehost::Statement st(lib->context);
  applyDataSetRows(s, st);
  st.table(args[1]);
  return report("rename " + args[0] + " " + args[1] + " " + args[2], st, st.rename(args[2]));
}

bool dropTable(Session& s, const Args& args) {
  Library* lib = libraryOf(s, args, 2, "drop", "give the library and the table");
  if (lib == nullptr) return false;
  tablehost::Statement st(lib->context);
  applyDataSetRows(s, st);
  st.table(args[1]);
  return report("drop " + args[0] + " " + args[1], st, st.drop());
}

bool tableExists(Session& s, const Args& args) {
  Library* lib = libraryOf(s, args, 2, "exists", "give the library and the table");
  if (lib == nullptr) return false;
  tablehost::Statement st(lib->context);
  applyDataSetRows(s, st);
  st.table(args[1]);
  const StatusCode rc = st.exists();
  const std::string title = "exists " + args[0] + " " + args[1];
  if (rc == 0 || rc == tablehost::kNoSuchTable) {
    std::cout << title << ": " << (rc == 0 ? "yes" : "no") << "\n";
    return true;
  }
  return report(title, st, rc);
}

bool execSql(Session& s, const Args& args) {
  Library* lib = libraryOf(s, args, 2, "exec", "give the library and the SQL");
  if (lib == nullptr) return false;
  std::string sql;
  for (size_t i = 1; i < args.size(); ++i) sql += (i > 1 ? " " : "") + args[i];
  tablehost::Statement st(lib->context);
  applyDataSetRows(s, st);
  return report("exec " + args[0], st, st.execute(sql));
}

}  // namespace zavhost
