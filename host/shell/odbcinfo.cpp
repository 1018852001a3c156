// The `odbcinfo` request: reaches a data source through the call-level
// interface the engine's creation bound (group 547) and prints the driver's
// name and version, so the demo shows the driver manager answering before the
// engine's own connection routines take over.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>

#include "frame/cli.h"
#include "frame/hostrecords.h"
#include "host/runtime/standin.h"
#include "host/shell/requests.h"

namespace {
// Looks the routine up in the host's table on every call and gives null when the group is absent.
// The cast is unchecked, so Fn must match the routine in that slot.
template <typename Fn>
Fn* slot547(int slot) {
  void** group = standin::table()->groups[kCliGroup];
  return group != nullptr ? reinterpret_cast<Fn*>(group[slot]) : nullptr;
}

// The record points into this same object's message and length, so a Diagnostic must stay where it
// is between reset() and text().
struct Diagnostic {
  char message[kDiagMessageCapacity] = {};
  int32_t length = 0;
  ErrorRecord record{};
  // Evaluated inside each call's argument list, so every call starts with an emptied record wired
  // to the buffers again.
  ErrorRecord* reset() {
    record = ErrorRecord{};
    record.message = message;
    record.messageLength = &length;
    return &record;
  }
  std::string text() const { return std::string(record.sqlState, 5) + " " + std::string(message, length); }
};
}  // namespace

bool zavhost::odbcinfo(Session&, const Args& args) {
  if (args.empty()) {
    std::cout << "odbcinfo: give a connection string, such as DSN=demo\n";
    return false;
  }
  std::string connString;
  // The request line was split at blanks, so the pieces are joined again with one blank each; a
  // run of blanks inside a value comes out as one.
  for (const auto& a : args) connString += (connString.empty() ? "" : " ") + a;
  auto* allocEnv = slot547<CliAllocEnvFn>(2);
  const auto loaded = standin::loadedModules();
  // A filled slot is not enough: ZAVIMPLA must also be among the loaded modules.
  if (allocEnv == nullptr || std::find(loaded.begin(), loaded.end(), "ZAVIMPLA") == loaded.end()) {
    std::cout << "odbcinfo: the call-level interface is not bound; create an engine first\n";
    return false;
  }
  Diagnostic d;
  CliHandle env = nullptr, conn = nullptr;
  alignas(8) uint8_t context[256] = {};  // the library's ConnectionContext, as the host would own it
  auto* cctx = reinterpret_cast<ConnectionContext*>(context);
  // The && stops at the first failure, so no connection is allocated without an environment, and d
  // still holds the failed call's diagnostic for the message below.
  bool ok = clisucceeded(allocEnv(&env, d.reset())) && clisucceeded(slot547<CliAllocConnectFn>(6)(env, &conn, d.reset()));
  int16_t outLength = 0;
  char out[1024];
  if (ok) ok = clisucceeded(slot547<CliDriverConnectFn>(8)(cctx, env, conn, connString.c_str(), out, sizeof out,
                                                            &outLength, 0, d.reset()));
  if (!ok) {
    std::cout << "odbcinfo: connect failed: " << d.text() << "\n";
  } else {
    // One item that cannot be read fails the request, but the remaining items are still asked for
    // and printed.
    for (auto [type, label] : {std::pair<uint16_t, const char*>{6, "driver name   "}, {7, "driver version"},
                               {17, "DBMS name     "}, {18, "DBMS version  "}}) {
      char buffer[256] = {};
      int16_t length = 0;
      if (clisucceeded(slot547<CliGetInfoFn>(21)(cctx, type, buffer, sizeof buffer, &length, d.reset()))) {
        // The reported length is capped at the buffer's size: 300 would print 256 characters.
        std::cout << "  " << label << " " << std::string(buffer, std::min<int>(length, sizeof buffer)) << "\n";
      } else {
        std::cout << "  " << label << " (" << d.text() << ")\n";
        ok = false;
      }
    }
    // Reached only after a successful connect; its result does not change the request's answer.
    slot547<CliDisconnectFn>(9)(conn, d.reset());
  }
  slot547<CliFreeEnvFn>(3)(env, d.reset());
  std::cout << "odbcinfo: " << (ok ? "connected and disconnected" : "failed") << "\n";
  return ok;
}
