// Connect tests' fixture: a stand-in host with an engine created on it (the
// call-level interface behind the `script` backend unless a test picks odbc),
// and libraries made from a libname option text the way the host parses it.
// At the end the host must have seen no misuse, no unexpected call and no
// live pool, and the script must have been played to its end.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "connect/connect.h"
#include "fixtures/odbcenv.h"
#include "frame/controlblock.h"
#include "frame/hostcalls.h"
#include "frame/privateblock.h"
#include "frame/routines.h"
#include "host/cli/clicontrol.h"
#include "host/runtime/optionservice.h"
#include "host/runtime/standin.h"
#include "options/optionrows.h"
#include "options/options.h"

extern "C" const ImageInformationBlock* qel_main(HostRoutineTable* table, uint64_t);

namespace conntest {

inline ZavimplaModule& cli() {
  static ZavimplaModule m;
  static bool opened = m.open(fixtures::moduleDir());
  EXPECT_TRUE(opened) << "libZAVIMPLA.so";
  return m;
}

inline std::string text(const CountedText& t) {
  return t.text != nullptr ? std::string(t.text, static_cast<size_t>(t.length)) : std::string();
}

// One library: its pool, its libname options and its ConnectionContext.
struct Library {
  MemoryPool* pool;
  OptionSet options{};
  OptionEntry generic[40]{};   // room for every generic row the engine reads (up to 21)
  OptionValue genericValue{};
  char promptWord[4] = "YES";
  ConnectionContext context{};
  char message[kDiagMessageCapacity + 16]{};
  StatusCode parsed = 0;

  Library(EngineControlBlock* ecb, const std::string& optionText, int32_t number = 0) {
    pool = standin::createPool();
    options.pool = pool;
    OptionParseStatus status{};
    parsed = standinParseOptionText(iplbpar, &options, ecb, optionText, &status);
    if (parsed == 0) parsed = iplbdflt(&options);
    options.genericTable = generic;
    context.pool = pool;
    context.ecb = ecb;
    context.libnameOptions = &options;
    context.connectionNumber = number;
    context.diag.message = message;
  }
  ~Library() { svcPoolDestroy(pool); }
  // Generic libname row 10 = YES: the host asks for the prompt.
  void askPrompt() {
    genericValue.slot[0] = CountedText{3, 4, promptWord, nullptr};
    generic[10].value = &genericValue;
    generic[10].present = 1;
  }
  ConnectionRecord* record() const { return context.record; }
  OptionSet* lib() { return &options; }
};

class Engine : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::reset();
    image = qel_main(standin::table(), 0);
    int32_t status = 0;
    CreationRecord creation{nullptr, nullptr, nullptr, &status};
    ASSERT_EQ(image->modules[0]->create(nullptr, &creation), 0);
    ecb = creation.ecb;
    ASSERT_EQ(cli().selectBackend(backend()), 0);
  }
  void TearDown() override {
    libraries.clear();
    if (ecb != nullptr) ecb->ipdestroy(ecb);
    EXPECT_EQ(standin::problems(), std::vector<std::string>{});
    EXPECT_EQ(standin::unexpected(), std::vector<std::string>{});
    EXPECT_EQ(standin::leaks(), std::vector<std::string>{});
    if (std::string(backend()) == "script") {
      EXPECT_EQ(std::string(cli().scriptErrors()), "");
    }
    cli().selectBackend("odbc");
  }
  virtual const char* backend() const { return "script"; }

  Library& library(const std::string& optionText, int32_t number = 0) {
    libraries.push_back(std::make_unique<Library>(ecb, optionText, number));
    EXPECT_EQ(libraries.back()->parsed, 0) << optionText;
    return *libraries.back();
  }
  void script(const std::string& text) { ASSERT_EQ(cli().loadScript(text.c_str()), 0) << cli().scriptErrors(); }
  std::string callLog() const { return cli().callLog(); }
  EnginePrivateBlock* block() const { return ecb->privateBlock; }
  // Host calls since `from` whose entries start with `prefix`.
  static std::vector<std::string> hostCalls(size_t from, const std::string& prefix) {
    std::vector<std::string> all = standin::calls(), picked;
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].rfind(prefix, 0) == 0) picked.push_back(all[i]);
    return picked;
  }

  const ImageInformationBlock* image = nullptr;
  EngineControlBlock* ecb = nullptr;
  std::vector<std::unique_ptr<Library>> libraries;
};

}  // namespace conntest
