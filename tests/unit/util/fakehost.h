// A minimal host for the helpers: the upper-case table, a session record whose
// multibyte flag tests switch, recording multibyte comparison slots (4:65,
// 4:66), a kernel service object with a fixed clock and a recording pool.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/kernelservice.h"
#include "frame/module.h"
#include "util/helpers.h"

struct HostCall {
  std::string a, b;  // the texts handed over, as far as their lengths reach
  int32_t alen = 0, blen = 0, reserved = 0;
  int calls = 0;
};

struct FakeHost {
  HostRoutineTable table{};
  void** groups[kHostGroupCount] = {};
  uint8_t used[kHostGroupCount] = {};
  void* group4[67] = {};
  uint8_t upper[256];
  SessionRecord session{};
  SessionHolder holder{};
  KernelService service{};
  static inline HostCall compare, equal;
  static inline int32_t answer = 0;  // what the multibyte slots return

  FakeHost() {
    for (int i = 0; i < 256; ++i) upper[i] = static_cast<uint8_t>(i >= 'a' && i <= 'z' ? i - 32 : i);
    upper[0xE9] = 0xC9;  // one folding outside ASCII, so the table is what counts
    group4[65] = reinterpret_cast<void*>(&comparePadded);
    group4[66] = reinterpret_cast<void*>(&equalFold);
    groups[4] = group4;
    table.groups = groups;
    table.groupUsed = used;
    table.upperCase = upper;
    holder.session = &session;
    table.sessionHolder = reinterpret_cast<uint8_t*>(&holder);
    table.kernelService = &service;
  }
  void install() {
    compare = equal = HostCall{};
    session.multibyte = 0;
    g_hostTable = &table;
    g_kernelService = table.kernelService;
  }
  static std::string text(const char* p, int32_t n) { return p && n > 0 ? std::string(p, n) : std::string(); }
  static int32_t comparePadded(const char* a, int32_t alen, const char* b, int32_t blen, int32_t reserved) {
    compare = {text(a, alen), text(b, blen), alen, blen, reserved, compare.calls + 1};
    return answer;
  }
  static int32_t equalFold(const char* a, int32_t alen, const char* b, int32_t blen) {
    equal = {text(a, alen), text(b, blen), alen, blen, 0, equal.calls + 1};
    return answer;
  }
};

class UtilTest : public ::testing::Test {
 protected:
  void SetUp() override { host.install(); }
  FakeHost host;
};
