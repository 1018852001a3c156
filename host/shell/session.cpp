// Helpers every request file of zavhost shares.
#include "host/shell/session.h"

#include <cstdio>
#include <iostream>

#include "host/runtime/messages.h"
#include "host/runtime/tablehost.h"
#include "host/runtime/standin.h"

namespace zavhost {

Library* findLibrary(Session& s, const std::string& libref) {
  for (const auto& lib : s.libraries)
    if (lib->libref == libref) return lib.get();
  return nullptr;
}

// Shows the message a failure names, in the session's language, filled with
// the arguments the engine handed over before it returned.
void showMessage(StatusCode rc) {
  const auto recorded = standin::lastMsgArgs();
  std::vector<standin::MessageArg> args;
  for (const auto& a : recorded) args.push_back({a.bytes.data(), a.length});
  const standin::RenderedMessage m = standin::formatStatus(rc, args);
  if (!m.text.empty()) std::cout << "  ERROR: " << m.text << "\n";
}

std::string hexCode(StatusCode rc) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(rc));
  return rc == 0 ? "0" : code;
}

void showFailure(const Library* lib) {
  std::string shown;
  for (const auto& arg : standin::lastMsgArgs()) shown += (shown.empty() ? "" : ", ") + arg.text();
  if (!shown.empty()) std::cout << "  message arguments: " << shown << "\n";
  if (lib != nullptr && lib->context.diag.messageLength > 0)
    std::cout << "  driver: " << std::string(lib->message, static_cast<size_t>(lib->context.diag.messageLength)) << "\n";
}

namespace {
char g_yes[4] = "YES";
OptionValue g_yesValue{{CountedText{3, 4, g_yes, nullptr}}, nullptr};
}  // namespace

void applyLibraryRows(const Session& s, Library& lib) {
  lib.generic[kQuoteTablesRow].value = s.quoteTables ? &g_yesValue : nullptr;
  lib.generic[kQuoteTablesRow].present = s.quoteTables ? 1 : 0;
}

void applyDataSetRows(const Session& s, tablehost::Statement& st) {
  st.genericOption(kQuoteColumnsRow, s.quoteColumns ? std::vector<tablehost::Statement::GenericItem>{{"YES"}}
                                                    : std::vector<tablehost::Statement::GenericItem>{});
}

std::string shown(const CountedText& t) {
  return t.text != nullptr && t.length > 0 ? std::string(t.text, static_cast<size_t>(t.length)) : "(none)";
}

}  // namespace zavhost
