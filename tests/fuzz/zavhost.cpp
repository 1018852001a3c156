// zavhost request scripts with CSV input: the input's lines up to one that
// reads "----" are the requests, the rest is the file in.csv beside them;
// zavhost runs them as a user's script on the demo's data sources (the Impala
// stand-in and SQLite through the driver manager) in a folder of its own.
// Oracle: no crash and no sanitizer report; zavhost ends with 0 or 1; the
// host saw no misuse of its services and no call it does not serve; no
// pool, kernel object or file object is left once zavhost is done. The
// host's password check counts unless the password can turn up by chance.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzzhost.h"

int zavhost_main(int argc, char** argv);

#ifdef TARNWICK_FUZZ_BUILD
// libFuzzer reads the coverage counters of every module it saw loaded; one
// that zavhost's host unloads would take them with it. Modules stay mapped.
extern "C" int dlclose(void*) { return 0; }
#endif

namespace {
// A password the host may find elsewhere by chance: under eight bytes ("de"
// in "default"), or written by the user anywhere but as the value of an
// assign's or a dialog's PWD= (in a query, say).
bool passwordByChance(const std::string& script) {
  std::string upper = script;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto lineStart = [&](size_t at) {
    const size_t newline = script.rfind('\n', at);
    return newline == std::string::npos ? 0 : newline + 1;
  };
  const auto given = [&](size_t at, size_t keyLength) {   // at: the value's first byte
    const size_t start = lineStart(at);
    return at >= keyLength && (upper.compare(start, 7, "ASSIGN ") == 0 || upper.compare(start, 7, "DIALOG ") == 0);
  };
  for (const char* key : {"PWD=", "PASSWORD="}) {
    const size_t keyLength = std::strlen(key);
    for (size_t at = upper.find(key); at != std::string::npos; at = upper.find(key, at + 1)) {
      const size_t from = at + keyLength;
      if (!given(from, keyLength)) continue;
      const size_t end = std::min(upper.find_first_of(" \t\r\n", from), upper.size());
      std::string value = script.substr(from, end - from);
      value = value.substr(0, value.find('\0'));   // what reaches the driver as text
      if (value.size() < 8) return true;
      for (size_t seen = script.find(value); seen != std::string::npos; seen = script.find(value, seen + 1)) {
        const bool assigned = ((seen >= 4 && upper.compare(seen - 4, 4, "PWD=") == 0) ||
                               (seen >= 9 && upper.compare(seen - 9, 9, "PASSWORD=") == 0)) &&
                              given(seen, 4);
        if (!assigned) return true;
      }
    }
  }
  return false;
}

std::string folder() {
  static const std::string dir = [] {
    char name[] = "/tmp/tarnwick-fuzz-zavhost-XXXXXX";
    if (mkdtemp(name) == nullptr) fuzzhost::fault("no folder");
    const std::string d = name;
    static const std::string kept = d;
    std::atexit([] { std::filesystem::remove_all(kept); });
    const char* env = std::getenv("TARNWICK_MODULE_DIR");
    const std::string modules = env != nullptr ? env : TARNWICK_MODULE_DIR;
    std::ofstream(d + "/odbcinst.ini") << "[SQLite3]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"
                                       << "[Cloudera ODBC Driver for Impala]\nDriver=" << modules
                                       << "/libimpalastandin.so\n";
    std::ofstream(d + "/odbc.ini") << "[demo]\nDriver=SQLite3\nDatabase=" << d << "/demo.db\n";
    for (const char* sub : {"/impala", "/hdfs", "/hdfs/tmp"}) mkdir((d + sub).c_str(), 0700);
    setenv("ODBCSYSINI", d.c_str(), 1);
    setenv("ODBCINI", (d + "/odbc.ini").c_str(), 1);
    setenv("IMPALA_STANDIN_DIR", (d + "/impala").c_str(), 1);
    setenv("HDFS_STANDIN_DIR", (d + "/hdfs").c_str(), 1);
    if (chdir(d.c_str()) != 0) fuzzhost::fault("no folder");
    // No terminal to answer a dialog: the dialog is cancelled.
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    close(null);
    return d;
  }();
  return dir;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string dir = folder();
  const size_t cut = input.find("\n----\n");
  std::ofstream(dir + "/in.zav", std::ios::binary) << input.substr(0, cut);
  std::ofstream(dir + "/in.csv", std::ios::binary) << (cut == std::string::npos ? "" : input.substr(cut + 6));
  const char* env = std::getenv("TARNWICK_MODULE_DIR");
  std::string modules = env != nullptr ? env : TARNWICK_MODULE_DIR, script = dir + "/in.zav";
  char program[] = "zavhost", option[] = "--modules";
  char* argv[] = {program, option, modules.data(), script.data(), nullptr};
  std::fflush(stdout);
  const int saved = dup(1), null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  const int rc = zavhost_main(4, argv);
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  close(null);
  if (rc != 0 && rc != 1) fuzzhost::fault("zavhost ended with " + std::to_string(rc));
  const bool chance = passwordByChance(input.substr(0, cut));
  for (const auto& what : standin::problems())
    if (!chance || what.rfind("password in ", 0) != 0) fuzzhost::fault("host problem: " + what);
  for (const auto& what : standin::unexpected()) fuzzhost::fault("host saw: " + what);
  for (const auto& what : standin::leaks()) fuzzhost::fault("left behind: " + what);
  return 0;
}
