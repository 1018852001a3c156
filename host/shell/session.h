// The host's records of a zavhost session, shared by the request files.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "frame/controlblock.h"
#include "frame/hostrecords.h"
#include "frame/inforecords.h"
#include "frame/optionrecords.h"

namespace tablehost {
class Statement;
}

namespace zavhost {

constexpr int32_t kPromptRow = 10;   // the host's generic libname row of PROMPT=
constexpr int32_t kQuoteTablesRow = 11;   // generic libname row: quote table, schema and scratch names
constexpr int32_t kQuoteColumnsRow = 17;  // generic data set row: quote column names

// An assigned library: the host's records of it.
struct Library {
  std::string libref;
  MemoryPool* pool = nullptr;
  OptionSet options{};
  OptionEntry generic[40]{};   // the host's generic rows, room for every row the engine reads; PROMPT= and the table quoting are set
  OptionValue promptValue{};
  char promptWord[4] = "YES";
  ConnectionContext context{};
  HostLibrary host{};                      // what the engine information reads
  LibraryRequest request{};
  char message[kDiagMessageCapacity + 16] = {};
};

struct Session {
  std::vector<std::unique_ptr<Library>> libraries;
  std::string moduleDir;
  void* engineModule = nullptr;
  const ImageInformationBlock* image = nullptr;
  EngineControlBlock* ecb = nullptr;
  size_t tracesShown = 0;
  // The host's own quoting switches (`quote tables|columns on|off`).
  bool quoteTables = false;
  bool quoteColumns = false;
  std::string encoding;   // the session's, by its name in the encoding request
};

using Args = std::vector<std::string>;
// Each answers true when the request succeeded.
using RequestFn = bool(Session&, const Args&);

// The assigned library named libref, or null.
Library* findLibrary(Session& s, const std::string& libref);

// Status code as the user sees it: 0 or 0xXXXXXXXX.
std::string hexCode(StatusCode rc);
// The message a status names, in the session's language, with the arguments
// handed over for it ("ERROR:" or "WARNING:"), which are then used up.
void showMessage(StatusCode rc);
void showMessageText(StatusCode rc, const std::string& text);
// That message and the driver's text the library's failure left.
void showFailure(const Library* lib, StatusCode rc);
// The host's generic rows of a library and of a statement, as the session's
// switches set them.
void applyLibraryRows(const Session& s, Library& lib);
void applyDataSetRows(const Session& s, tablehost::Statement& st);
// A counted text, or "(none)".
std::string shown(const CountedText& t);

}  // namespace zavhost
