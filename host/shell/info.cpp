// zavhost's `info` request: a library's engine information (iplibinf,
// iplibfre) and its connection description (ipconinf type 1), shown as the
// host's user sees them, the password masked.
#include <cstring>
#include <iostream>
#include <string>

#include "host/shell/requests.h"

namespace zavhost {
namespace {
using LibInfoFn = StatusCode(EngineControlBlock*, void*, LibInfoRecord**);
using LibFreeFn = StatusCode(EngineControlBlock*, LibInfoRecord*);
using ConInfoFn = StatusCode(EngineControlBlock*, void*, int32_t, void*);

// Takes the length from the record, so the text needs no terminating zero; null text or a length
// of zero or less gives an empty string.
std::string counted(const char* text, int32_t length) {
  return text != nullptr && length > 0 ? std::string(text, static_cast<size_t>(length)) : "";
}

}  // namespace

bool info(Session& s, const Args& args) {
  Library* lib = args.size() == 1 ? findLibrary(s, args[0]) : nullptr;
  if (lib == nullptr) {
    std::cout << "info: name one assigned library\n";
    return false;
  }
  // Starts null so that the test below can tell whether the engine handed over a record, whatever
  // its status.
  LibInfoRecord* record = nullptr;
  StatusCode rc = reinterpret_cast<LibInfoFn*>(s.ecb->iplibinf)(s.ecb, &lib->request, &record);
  std::cout << "info " << lib->libref << ": " << hexCode(rc) << "\n";
  // A failure here doesn't end the request: the description is still tried, and the final return
  // reports this status.
  if (rc != 0) showMessage(rc);
  if (record != nullptr) {
    std::cout << "  " << counted(record->title, record->titleLength) << "\n";
    // The item count comes from the engine, so it is also held to kLibInfoItemCount to stay inside
    // the array.
    for (int32_t i = 0; i < record->itemCount && i < kLibInfoItemCount; ++i) {
      const LibInfoItem& item = record->items[i];
      std::cout << "    " << counted(item.label, item.labelLength) << ": " << counted(item.value, item.valueLength)
                << "\n";
    }
    // The record goes back through the engine's own free routine, and only after its texts have
    // been printed.
    reinterpret_cast<LibFreeFn*>(s.ecb->iplibfre)(s.ecb, record);
  }
  ConnectionDescription description{};
  const StatusCode described = reinterpret_cast<ConInfoFn*>(s.ecb->ipconinf)(s.ecb, &lib->request, 1, &description);
  // Without a description there is nothing to print or give back to the pool, so the request fails
  // here.
  if (described != 0) {
    std::cout << "  description: " << hexCode(described) << "\n";
    showMessage(described);
    return false;
  }
  // The text is converted first because maskPassword searches bytes for "PWD="; both forms of the
  // connection string go through it before they reach the output.
  std::cout << "  description  " << maskPassword(utf8(description.full, description.fullLength)) << "\n"
            << "  inner        " << maskPassword(utf8(description.inner, description.innerLength)) << "\n"
            << "  host's part  " << counted(description.work, description.supportLength) << "\n";
  // The host's to free; it holds the password.
  std::memset(description.work, 0, kDescWorkSize);
  lib->options.pool->mpFree(lib->options.pool, description.work, kDescWorkSize, 0);
  // The description has succeeded by now, so the first call's status alone decides the result.
  return rc == 0;
}

}  // namespace zavhost
