// Helpers every request file of zavhost shares.
#include "host/shell/session.h"

#include <cstdio>
#include <iostream>

#include "host/runtime/messages.h"
#include "host/runtime/tablehost.h"
#include "host/runtime/standin.h"

namespace zavhost {

// The comparison is case-sensitive, so the name must be spelled as it was in assign. The session
// keeps ownership, and the pointer holds until the library is cleared.
Library* findLibrary(Session& s, const std::string& libref) {
  for (const auto& lib : s.libraries)
    if (lib->libref == libref) return lib.get();
  return nullptr;
}

// The cast prints negative codes as their 32-bit pattern: -1 becomes 0xFFFFFFFF.
std::string hexCode(StatusCode rc) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(rc));
  return rc == 0 ? "0" : code;
}

// The sign alone picks the label: below zero is an error, above zero a warning.
void showMessageText(StatusCode rc, const std::string& text) {
  if (rc == 0 || text.empty()) return;
  std::cout << (rc < 0 ? "  ERROR: " : "  WARNING: ") << text << "\n";
}

// The message a status names, in the session's language, filled with the
// arguments handed over for it; once shown they are used up.
void showMessage(StatusCode rc) {
  if (rc == 0) return;
  showMessageText(rc, standin::statusText(rc));
  standin::clearMsgArgs();
}

void showFailure(const Library* lib, StatusCode rc) {
  showMessage(rc);
  // The driver's text is printed whenever its length is positive, even when rc is 0 and no message
  // was shown.
  if (lib != nullptr && lib->context.diag.messageLength > 0)
    std::cout << "  driver: " << std::string(lib->message, static_cast<size_t>(lib->context.diag.messageLength)) << "\n";
}

namespace {
// Static storage, because the libraries' generic rows keep the address of this one shared value.
char g_yes[4] = "YES";
OptionValue g_yesValue{{CountedText{3, 4, g_yes, nullptr}}, nullptr};
}  // namespace

// Run at assign and again for every assigned library when the switch changes, so value and present
// always change together.
void applyLibraryRows(const Session& s, Library& lib) {
  lib.generic[kQuoteTablesRow].value = s.quoteTables ? &g_yesValue : nullptr;
  lib.generic[kQuoteTablesRow].present = s.quoteTables ? 1 : 0;
}

void applyDataSetRows(const Session& s, tablehost::Statement& st) {
  st.genericOption(kQuoteColumnsRow, s.quoteColumns ? std::vector<tablehost::Statement::GenericItem>{{"YES"}}
                                                    : std::vector<tablehost::Statement::GenericItem>{});
}

// Null text and zero length both read as "(none)".
std::string shown(const CountedText& t) {
  return t.text != nullptr && t.length > 0 ? std::string(t.text, static_cast<size_t>(t.length)) : "(none)";
}

}  // namespace zavhost
