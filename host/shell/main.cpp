// zavhost: loads the engine as the host does and runs a user's requests.
//
//   zavhost [--modules DIR] [script]
//
// DIR holds libtarnwick.so and the host modules (default: $TARNWICK_MODULE_DIR,
// else ../modules beside this program). Requests come one a line from the
// script, or from standard input without one; blank lines are skipped and
// '#' starts a comment to the end of the line. A request is a word followed
// by its arguments, separated by blanks:
//
//   language L      show messages in language L (en, ja, ko, zt, zh)
//   encoding E      the session's encoding for engines created from now on:
//                   utf-8, latin1 or cp932 (default: the user's locale's);
//                   CSV files are read, and values printed, in it
//   load            dlopen libtarnwick.so, call qel_main with the stand-in
//                   host's table and print the load records
//   create [nocli]  create an engine through the ModuleDescriptor's entry and
//                   print the CreationRecord; nocli creates it without the
//                   call-level-interface module (status word -1)
//   destroy         destroy the engine through its vector slot 64; libraries
//                   still assigned are cleared first
//   assign LIBREF OPTIONS...
//                   parse the libname options through the engine's vector
//                   slots, connect (ipconnect) and print what the engine read
//                   from the driver; PROMPT=YES among the options is the
//                   host's own and has the engine show the connection dialog
//   dialog cancel | dialog [DATASRC=D] [USER=U] [PWD=P]
//                   the reply to the next connection dialog; without one the
//                   dialog asks at the terminal (the password without echo)
//   info LIBREF     print the library's engine information (iplibinf) and
//                   its connection description (ipconinf), password masked
//   clear LIBREF    disconnect the library (ipdisconnect) and free it
//   odbcinfo CONN   connect through the bound call-level interface with the
//                   connection string CONN (e.g. DSN=demo) and print the
//                   driver's and the DBMS's name and version
//   read LIBREF TABLE [DSOPTIONS]   print a table's rows as CSV
//   query LIBREF SQL...             print the rows of a query as CSV
//   tables LIBREF                   print the library's table list
//   catalog LIBREF IMPALA::SQLTables(...)   print a pass-through catalog result
//   lookup LIBREF TABLE COLUMN=VALUE...
//                   print the rows whose key columns hold the values (an
//                   empty value is NULL; a datetime is written 2021-03-04T05:06:07)
//   describe LIBREF SQL...          print a query's result columns: name,
//                   SQL type and length
//   create LIBREF TABLE FILE.csv [DSOPTIONS]
//                   create a table from a CSV file whose header names the
//                   columns as name:type (num, num(w.d), char(n), varchar(n),
//                   date, time, datetime) and write its rows
//   append LIBREF TABLE FILE.csv [DSOPTIONS]   append a CSV file's rows
//   rename LIBREF OLD NEW, drop LIBREF TABLE, exists LIBREF TABLE
//   exec LIBREF SQL...              run a statement as written
//   quote tables on|off             the host's switch that has the engine quote
//                   table, schema and scratch names (libname generic row 11)
//   quote columns on|off            and column names (data set generic row 17)
//
// Each request prints what the host's user would see, then the trace lines
// it caused; a failure's message is in the session's language. An engine
// still alive after the last request is destroyed. The exit status is 1 when
// a request failed, was not understood, or the host saw a call it does not
// serve, a misuse of its services, a message whose arguments do not fit its
// text, or a pool, kernel object or file object left behind at the end.
//
// STANDIN_FAULT=KIND:K (alloc, cli or service; see host/runtime/standin.h)
// fails the K-th call of that kind; each request is then framed by
// "> LINE request" and "< LINE ok|failed", the request that met the fault is
// named by "fault: ... in line LINE", and the last line gives the calls counted.
#include <dlfcn.h>
#include <langinfo.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frame/connrecord.h"
#include "frame/controlblock.h"
#include "frame/hostcalls.h"
#include "host/runtime/optionservice.h"
#include "host/runtime/messages.h"
#include "host/runtime/standin.h"
#include "host/shell/requests.h"
#include "host/shell/session.h"

using namespace zavhost;

namespace {
using QelMainFn = const ImageInformationBlock*(HostRoutineTable*, uint64_t);

std::string field(const char* text, size_t width) { return std::string(text, strnlen(text, width)); }

bool language(Session&, const Args& args) {
  static const char* const kLanguages[] = {"en", "ja", "ko", "zt", "zh"};
  for (const char* l : kLanguages) {
    if (args.size() == 1 && args[0] == l) {
      standin::setSessionLanguage(l);
      std::cout << "language: " << l << "\n";
      return true;
    }
  }
  std::cout << "language: give one of en, ja, ko, zt, zh\n";
  return false;
}

struct SessionEncoding {
  const char* name;
  int32_t id;
  bool multibyte;
};
constexpr SessionEncoding kEncodings[] = {
    {"utf-8", standin::kUtf8, true}, {"latin1", standin::kLatin1, false}, {"cp932", standin::kCp932, true}};

void useEncoding(Session& s, const SessionEncoding& e) {
  standin::setSession(true, e.id, e.multibyte);
  s.encoding = e.name;
}

// The session's encoding from the locale's character set; the C locale's
// ASCII is a part of UTF-8 and makes no choice of its own.
void encodingFromLocale(Session& s) {
  std::setlocale(LC_ALL, "");
  std::string codeset = nl_langinfo(CODESET);
  for (char& c : codeset) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const std::pair<const char*, size_t> kCodesets[] = {
      {"UTF-8", 0}, {"UTF8", 0}, {"ANSI_X3.4-1968", 0}, {"ISO-8859-1", 1}, {"ISO8859-1", 1},
      {"SHIFT_JIS", 2}, {"SJIS", 2}, {"CP932", 2}, {"WINDOWS-31J", 2}};
  size_t chosen = 0;
  bool known = false;
  for (const auto& [name, index] : kCodesets)
    if (codeset == name) chosen = index, known = true;
  if (!known) std::cerr << "zavhost: the locale's character set " << codeset << " is none the host has; the session is UTF-8\n";
  // The terminal's characters are read and classified as UTF-8 when the locale says nothing.
  if (codeset == "ANSI_X3.4-1968") std::setlocale(LC_ALL, "C.UTF-8");
  useEncoding(s, kEncodings[chosen]);
}

bool encoding(Session& s, const Args& args) {
  if (s.ecb != nullptr) {
    std::cout << "encoding: an engine exists and keeps the session's encoding; destroy it first\n";
    return false;
  }
  for (const SessionEncoding& e : kEncodings) {
    if (args.size() == 1 && args[0] == e.name) {
      useEncoding(s, e);
      std::cout << "encoding: " << e.name << "\n";
      return true;
    }
  }
  std::cout << "encoding: give one of utf-8, latin1, cp932\n";
  return false;
}

bool load(Session& s, const Args&) {
  if (s.engineModule != nullptr) {
    std::cout << "load: the engine is already loaded\n";
    return false;
  }
  const std::string path = s.moduleDir + "/libtarnwick.so";
  s.engineModule = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (s.engineModule == nullptr) {
    std::cout << "load: " << dlerror() << "\n";
    return false;
  }
  auto qelMain = reinterpret_cast<QelMainFn*>(dlsym(s.engineModule, "qel_main"));
  if (qelMain == nullptr) {
    std::cout << "load: libtarnwick.so has no qel_main\n";
    return false;
  }
  const ImageInformationBlock* image = qelMain(standin::table(), 0);
  s.image = image;
  char magic[16];
  std::snprintf(magic, sizeof magic, "0x%08X", image->magic);
  std::cout << "load: libtarnwick.so\n"
            << "  marker    " << field(image->marker, sizeof image->marker) << "\n"
            << "  magic     " << magic << "\n"
            << "  format    " << image->format << "\n"
            << "  version   " << field(image->version, sizeof image->version) << "\n"
            << "  release   " << field(image->release, sizeof image->release) << "\n"
            << "  built     " << field(image->buildDate, sizeof image->buildDate) << "\n"
            << "  notice    " << (image->notice != nullptr ? image->notice : "") << "\n"
            << "  level     " << field(image->level, sizeof image->level) << "\n";
  for (const ModuleDescriptor* const* m = image->list; m != nullptr && *m != nullptr; ++m) {
    const ModuleDescriptor& d = **m;
    std::cout << "  module    " << field(d.name, sizeof d.name) << " (" << d.size1 << ", " << d.size2 << ")"
              << " words " << d.words[0] << " " << d.words[1] << " " << d.words[2] << " " << d.words[3] << "\n";
  }
  return true;
}

bool create(Session& s, const Args& args) {
  if (args.size() >= 3) return createTable(s, args);   // create LIBREF TABLE FILE.csv
  if (s.image == nullptr || s.image->modules[0] == nullptr) {
    std::cout << "create: load the engine first\n";
    return false;
  }
  if (s.ecb != nullptr) {
    std::cout << "create: an engine exists; destroy it first\n";
    return false;
  }
  const bool withoutCli = args.size() == 1 && args[0] == "nocli";
  if (!args.empty() && !withoutCli) {
    std::cout << "create: unknown argument '" << args[0] << "' (nocli is the only one)\n";
    return false;
  }
  int32_t status = withoutCli ? -1 : 0;
  CreationRecord record{nullptr, nullptr, nullptr, &status};
  const StatusCode rc = s.image->modules[0]->create(nullptr, &record);
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(rc));
  std::cout << "create" << (withoutCli ? " nocli" : "") << ": " << (rc == 0 ? "0" : code) << "\n";
  if (rc != 0) {
    // 1016, the creation's own answer for no memory, is no status but a failure too.
    std::cout << "  ERROR: " << standin::statusText(rc) << "\n";
    return false;
  }
  s.ecb = record.ecb;
  const bool handleRight = static_cast<uint8_t*>(record.handle) == reinterpret_cast<uint8_t*>(s.ecb) + kEngineHandleOffset;
  std::cout << "  engine handle      " << (handleRight ? "control block + 48" : "WRONG") << "\n"
            << "  capability block   " << (record.capabilities == s.ecb->capabilities ? "given" : "WRONG") << "\n"
            << "  status word        " << status << "\n"
            << "  session encoding   " << s.encoding << "\n"
            << "  modules loaded     ";
  for (const auto& name : standin::loadedModules()) std::cout << name << " ";
  std::cout << "\n";
  return true;
}

void freeLibrary(Library& lib) {
  reinterpret_cast<SvcPoolDestroyFn*>(standin::slot(39, 35))(lib.pool);
}

using ParseFn = StatusCode(OptionParseRequest*, OptionSet*, EngineControlBlock*);

// The passwords of a library's options: PWD's value, and those inside the
// connection options the engine hands the driver as they are.
void registerPassword(const OptionSet& options) {
  for (int32_t r = 0; options.table != nullptr && r < options.rowCount; ++r) {
    const OptionEntry& e = options.table[r];
    if (e.present == 0 || e.value == nullptr || e.value->slot[0].text == nullptr || e.value->slot[0].length <= 0 ||
        e.names[0] == nullptr)
      continue;
    const std::string value(e.value->slot[0].text, static_cast<size_t>(e.value->slot[0].length));
    if ((e.marks & kOptCredential) != 0 && std::strcmp(e.names[0], "PWD") == 0) standin::setSecret(value);
    if (std::strcmp(e.names[0], "CONOPTS") == 0)
      for (const std::string& secret : passwordsIn(value)) standin::setSecret(secret);
  }
}
using DefaultsFn = StatusCode(OptionSet*);
using ConnectFn = StatusCode(ConnectionContext*);

bool assign(Session& s, const Args& args) {
  if (s.ecb == nullptr) {
    std::cout << "assign: create an engine first\n";
    return false;
  }
  if (args.empty()) {
    std::cout << "assign: name the library\n";
    return false;
  }
  for (const auto& lib : s.libraries)
    if (lib->libref == args[0]) {
      std::cout << "assign: " << args[0] << " is assigned already\n";
      return false;
    }
  std::string text;
  bool prompt = false;
  for (size_t i = 1; i < args.size(); ++i) {
    std::string word = args[i];
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (word == "PROMPT=YES") {
      prompt = true;
      continue;
    }
    text += (text.empty() ? "" : " ") + args[i];
  }
  auto lib = std::make_unique<Library>();
  lib->libref = args[0];
  lib->pool = standin::createPool();
  lib->options.pool = lib->pool;
  // The first free number of the support module's connection table.
  int32_t number = 0;
  for (bool taken = true; taken; ) {
    taken = false;
    for (const auto& other : s.libraries) taken = taken || other->context.connectionNumber == number;
    if (taken) ++number;
  }
  lib->context = ConnectionContext{};
  lib->context.pool = lib->pool;
  lib->context.ecb = s.ecb;
  lib->context.libnameOptions = &lib->options;
  lib->context.connectionNumber = number;
  lib->context.diag.message = lib->message;
  std::memset(lib->host.name, ' ', sizeof lib->host.name);
  for (size_t i = 0; i < lib->libref.size() && i < sizeof lib->host.name; ++i)
    lib->host.name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(lib->libref[i])));
  lib->host.libnameOptions = &lib->options;
  lib->host.connection = &lib->context;
  lib->request.library = &lib->host;
  OptionParseStatus status{};
  StatusCode rc = standinParseOptionText(reinterpret_cast<ParseFn*>(s.ecb->iplbpar), &lib->options, s.ecb, text, &status);
  // The host keeps the password from every trace and message: the value as
  // the engine took it, under any of the option's names, quotes taken off.
  if (rc == 0) registerPassword(lib->options);
  if (rc == 0) rc = reinterpret_cast<DefaultsFn*>(s.ecb->iplbdflt)(&lib->options);
  lib->options.genericTable = lib->generic;
  applyLibraryRows(s, *lib);
  if (prompt) {
    lib->promptValue.slot[0] = CountedText{3, 4, lib->promptWord, nullptr};
    lib->generic[kPromptRow].value = &lib->promptValue;
    lib->generic[kPromptRow].present = 1;
  }
  if (rc == 0) rc = reinterpret_cast<ConnectFn*>(s.ecb->ipconnect)(&lib->context);
  std::cout << "assign " << lib->libref << ": " << hexCode(rc) << "\n";
  if (rc != 0) {
    showFailure(lib.get(), rc);
    freeLibrary(*lib);
    return false;
  }
  ++s.ecb->openConnections;
  const ConnectionRecord& r = *lib->context.record;
  char version[32];
  std::cout << "  connection     " << number << "\n";
  std::snprintf(version, sizeof version, "%g", r.serverVersion);
  std::cout << "  server version " << shown(r.serverVersionText) << " (" << version << ")\n";
  std::snprintf(version, sizeof version, "%g", r.driverVersion);
  std::cout << "  driver         " << shown(r.driverName) << "\n"
            << "  driver version " << shown(r.driverVersionText) << " (" << version << ")\n"
            << "  schema         " << shown(r.schema) << "\n"
            << "  quote          " << r.identifierQuote << "\n";
  s.libraries.push_back(std::move(lib));
  return true;
}

bool clearLibrary(Session& s, size_t index) {
  Library& lib = *s.libraries[index];
  const StatusCode rc = reinterpret_cast<ConnectFn*>(s.ecb->ipdisconnect)(&lib.context);
  --s.ecb->openConnections;
  std::cout << "clear " << lib.libref << ": " << hexCode(rc) << "\n";
  if (rc != 0) showFailure(&lib, rc);
  freeLibrary(lib);
  s.libraries.erase(s.libraries.begin() + static_cast<std::ptrdiff_t>(index));
  return rc == 0;
}

bool clear(Session& s, const Args& args) {
  if (args.size() != 1) {
    std::cout << "clear: name one library\n";
    return false;
  }
  for (size_t i = 0; i < s.libraries.size(); ++i)
    if (s.libraries[i]->libref == args[0]) return clearLibrary(s, i);
  std::cout << "clear: " << args[0] << " is not assigned\n";
  return false;
}

bool destroy(Session& s, const Args&) {
  if (s.ecb == nullptr) {
    std::cout << "destroy: no engine\n";
    return false;
  }
  bool ok = true;
  while (!s.libraries.empty()) ok = clearLibrary(s, s.libraries.size() - 1) && ok;
  const StatusCode rc = s.ecb->ipdestroy(s.ecb);
  s.ecb = nullptr;
  std::cout << "destroy: " << hexCode(rc) << "\n";
  showMessage(rc);
  return rc == 0 && ok;
}

// quote tables|columns on|off: the host's switches that ask the engine to
// quote table, schema and scratch names (every library) and column names
// (every statement).
bool quote(Session& s, const Args& args) {
  if (args.size() != 2 || (args[0] != "tables" && args[0] != "columns") || (args[1] != "on" && args[1] != "off")) {
    std::cout << "quote: say quote tables on|off or quote columns on|off\n";
    return false;
  }
  const bool on = args[1] == "on";
  if (args[0] == "tables") {
    s.quoteTables = on;
    for (const auto& lib : s.libraries) applyLibraryRows(s, *lib);
  } else {
    s.quoteColumns = on;
  }
  std::cout << "quote " << args[0] << ": " << args[1] << "\n";
  return true;
}

struct Request {
  const char* name;
  RequestFn* run;
};
// One line per request; the request files declare theirs in requests.h.
constexpr Request kRequests[] = {
    {"load", load},
    {"language", language},
    {"encoding", encoding},
    {"create", create},
    {"assign", assign},
    {"clear", clear},
    {"info", info},
    {"dialog", dialog},
    {"destroy", destroy},
    {"odbcinfo", odbcinfo},
    {"read", readTable},
    {"query", queryTable},
    {"tables", listTables},
    {"catalog", catalogQuery},
    {"lookup", lookupRows},
    {"describe", describeQuery},
    {"append", appendTable},
    {"rename", renameTable},
    {"drop", dropTable},
    {"exists", tableExists},
    {"exec", execSql},
    {"quote", quote},
};

void showTraces(Session& s) {
  const auto lines = standin::traces();
  for (; s.tracesShown < lines.size(); ++s.tracesShown) std::cout << "  trace: " << lines[s.tracesShown] << "\n";
}

bool runLine(Session& s, const std::string& raw, int number) {
  const std::string line = raw.substr(0, raw.find('#'));
  std::istringstream words(line);
  std::string name;
  if (!(words >> name)) return true;
  Args args;
  for (std::string word; words >> word;) args.push_back(word);
  for (const Request& r : kRequests) {
    if (name == r.name) {
      // What an earlier request left never fills this one's messages.
      standin::clearMsgArgs();
      // With a fault injected each request is framed, so a sweep can tell
      // which request met the fault and what it showed.
      const bool framed = standin::faultInjectionOn();
      const bool firedBefore = framed && !standin::faultFired().empty();
      if (framed) std::cout << "> " << number << " " << line << "\n";
      const bool ok = r.run(s, args);
      showTraces(s);
      if (framed) std::cout << "< " << number << (ok ? " ok" : " failed") << "\n";
      if (framed && !firedBefore && !standin::faultFired().empty())
        std::cout << "fault: " << standin::faultFired() << " in line " << number << "\n";
      return ok;
    }
  }
  std::cout << "line " << number << ": unknown request '" << name << "'\n";
  return false;
}

std::string defaultModuleDir() {
  if (const char* env = std::getenv("TARNWICK_MODULE_DIR"); env != nullptr && *env != '\0') return env;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "modules";
  std::string path(self, static_cast<size_t>(n));
  path.erase(path.find_last_of('/'));
  return path + "/../modules";
}
}  // namespace

int main(int argc, char** argv) {
  Session s;
  s.moduleDir = defaultModuleDir();
  std::string script;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--modules" && i + 1 < argc) {
      s.moduleDir = argv[++i];
    } else if (arg.rfind("--", 0) == 0 || !script.empty()) {
      std::cerr << "usage: zavhost [--modules DIR] [script]\n";
      return 2;
    } else {
      script = arg;
    }
  }
  standin::reset();
  standin::setModuleDir(s.moduleDir);
  encodingFromLocale(s);
  installDialog();

  std::ifstream file;
  if (!script.empty()) {
    file.open(script);
    if (!file) {
      std::cerr << "zavhost: cannot read " << script << "\n";
      return 2;
    }
  }
  std::istream& in = script.empty() ? std::cin : file;
  bool ok = true;
  int number = 0;
  for (std::string line; std::getline(in, line);) ok = runLine(s, line, ++number) && ok;
  if (s.ecb != nullptr) {
    std::cout << "(end of requests) ";
    ok = destroy(s, {}) && ok;
  }
  // What the host saw go wrong outside the requests fails the run: a call it
  // does not serve, a misuse of its services, a message whose directives and
  // arguments disagree, and a pool, kernel object or file object left behind
  // (every one goes with the engine and the libraries; one left is a leak).
  const auto report = [&ok](const char* prefix, const auto& list) {
    for (const auto& what : list) {
      std::cout << prefix << what << "\n";
      ok = false;
    }
  };
  report("host: ", standin::unexpected());
  report("host: ", standin::problems());
  report("host: message: ", standin::messageProblems());
  report("host: left behind: ", standin::leaks());
  if (standin::faultInjectionOn())
    std::cout << "fault: counted " << standin::faultCounts() << (standin::faultFired().empty() ? ", none failed" : "") << "\n";
  // The engine module stays loaded to the end, as the host keeps it.
  return ok ? 0 : 1;
}
