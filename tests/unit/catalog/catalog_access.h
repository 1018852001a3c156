// Direct access to the five catalog modules, as a host loads them, plus the
// message numbers and translation lists the catalogs must carry.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "frame/catalogext.h"
#include "host/runtime/messages.h"

namespace catalogtest {

inline const char* const kLanguages[] = {"en", "ja", "ko", "zt", "zh"};

struct CatalogModule {
  std::string language;
  void* handle = nullptr;
  ZqExtEntFn* zqextent = nullptr;
  ZqExtVerFn* zqextver = nullptr;
  CatalogEntryFn* entry = nullptr;
  ZqVerCn1Fn* zqvercn1 = nullptr;
};

inline std::string moduleDir() {
  const char* d = std::getenv("TARNWICK_MODULE_DIR");
  return d != nullptr ? d : ".";
}

// Opens the module and registers the stand-in's extension table with it.
inline CatalogModule openModule(const std::string& language) {
  CatalogModule m;
  m.language = language;
  std::string name = "lumcat" + language;
  m.handle = dlopen((moduleDir() + "/lib" + name + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
  if (m.handle == nullptr) {
    ADD_FAILURE() << dlerror();
    return m;
  }
  m.zqextent = reinterpret_cast<ZqExtEntFn*>(dlsym(m.handle, "zqextent"));
  m.zqextver = reinterpret_cast<ZqExtVerFn*>(dlsym(m.handle, "zqextver"));
  m.entry = reinterpret_cast<CatalogEntryFn*>(dlsym(m.handle, name.c_str()));
  m.zqvercn1 = reinterpret_cast<ZqVerCn1Fn*>(dlsym(m.handle, "zqvercn1"));
  EXPECT_TRUE(m.zqextent && m.zqextver && m.entry && m.zqvercn1) << name;
  if (m.zqextent != nullptr) m.zqextent(standin::catalogExtensionTable());
  return m;
}

// Numbers of set 1027: 1-94, 98-103, 150-158, 200-242.
inline bool present(int64_t n) {
  return (n >= 1 && n <= 94) || (n >= 98 && n <= 103) || (n >= 150 && n <= 158) || (n >= 200 && n <= 242);
}
inline std::set<int> allNumbers() {
  std::set<int> s;
  for (int n = 0; n < 300; ++n)
    if (present(n)) s.insert(n);
  return s;
}

// The group-name rows of the twelve option descriptions: 207, 210, ..., 240.
inline bool groupRow(int n) { return n >= 207 && n <= 240 && (n - 207) % 3 == 0; }

inline std::set<int> rangeSet(std::initializer_list<std::pair<int, int>> ranges) {
  std::set<int> s;
  for (auto [a, b] : ranges)
    for (int n = a; n <= b; ++n) s.insert(n);
  return s;
}

// The numbers each non-English module translates.
inline std::set<int> translated(const std::string& language) {
  std::set<int> s;
  if (language == "ja" || language == "zh") {
    for (int n : allNumbers())
      if (!groupRow(n) && !(language == "zh" && n == 14)) s.insert(n);
  } else if (language == "ko") {
    s = rangeSet({{1, 9}, {11, 11}, {14, 14}, {79, 79}, {82, 82}, {155, 158}});
  } else if (language == "zt") {
    s = rangeSet({{1, 1}, {3, 9}, {11, 11}, {13, 13}, {16, 22}, {24, 24}, {31, 37}, {42, 42}, {45, 45},
                  {48, 53}, {66, 67}, {80, 81}, {89, 93}, {98, 99}, {152, 152}, {155, 158}, {200, 206}});
    for (int n = 208; n <= 242; ++n)
      if (!groupRow(n)) s.insert(n);
  }
  return s;
}

// English texts as the message table gives them (number TAB text).
inline std::map<int, std::string> englishFixture() {
  std::map<int, std::string> out;
  const char* src = std::getenv("TARNWICK_SOURCE_DIR");
  std::ifstream in(std::string(src != nullptr ? src : ".") + "/tests/fixtures/messages_en.txt", std::ios::binary);
  EXPECT_TRUE(in.good()) << "messages_en.txt fixture not found";
  std::string line;
  while (std::getline(in, line)) {
    size_t tab = line.find('\t');
    if (tab != std::string::npos) out[std::stoi(line.substr(0, tab))] = line.substr(tab + 1);
  }
  return out;
}

// The messages with several argument directives: their English directives and
// the positional forms every non-English module uses, in order.
struct PositionalForm {
  int number;
  std::vector<std::pair<std::string, std::string>> directives;  // English -> positional
};
inline const std::vector<PositionalForm>& positionalForms() {
  static const std::vector<PositionalForm> forms = [] {
    std::vector<PositionalForm> f = {
        {1, {{"%s", "%#1s"}, {"%31b", "%#2,31b"}, {"%.31s", "%#3,.31s"}}},
        {26, {{"%@*s", "%@#1*#2s"}, {"%s", "%#3s"}}},
        {28, {{"%s", "%#1s"}, {"%s", "%#2s"}}},
        {45, {{"%8b", "%#1,8b"}, {"%.31s", "%#2,.31s"}}},
    };
    for (int n : {24, 55, 72}) f.push_back({n, {{"%s", "%#1s"}, {"%s", "%#2s"}}});
    for (int n : {155, 156, 157, 158}) f.push_back({n, {{"%@*s", "%@#1*#2s"}, {"%@*s", "%@#3*#4s"}}});
    return f;
  }();
  return forms;
}

}  // namespace catalogtest
