// A minimal host for the option routines: a routine table with the few slots
// they call (trace, message arguments, transcoding, folding), a counting pool
// that can fail its Nth allocation, and a control block whose parser slot
// holds the support module's parser loaded from libZAVXDBI.so.
#pragma once
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frame/module.h"
#include "frame/optionrecords.h"

namespace fakehost {

// Stands in for the host so that option routines can run inside a test process. Constructing a
// Host fills a routine table with the fakes below and publishes it through g_hostTable; the fakes
// record traces and message arguments in globals that the next Host clears. Level pairs an option
// set with a Pool that tracks live blocks, and Requests wires raw byte records together so that a
// routine can walk from a request to the levels.
struct Pool {
  // Has to stay the first member: alloc and release receive a MemoryPool pointer and cast it back
  // to Pool.
  MemoryPool base{alloc, release};
  std::map<void*, int64_t> live;
  int failAt = 0;  // the Nth allocation from now fails; 0 never
  int badFrees = 0;

  static void* alloc(MemoryPool* p, int64_t size, int32_t) {
    auto* self = reinterpret_cast<Pool*>(p);
    // With failAt = 2 the first call lowers it to 1 and succeeds, the second reaches 0 and fails,
    // and later calls succeed because 0 switches the countdown off.
    if (self->failAt > 0 && --self->failAt == 0) return nullptr;
    void* b = std::calloc(1, static_cast<size_t>(size));
    self->live[b] = size;
    return b;
  }
  static int32_t release(MemoryPool* p, void* block, int64_t size, int32_t) {
    auto* self = reinterpret_cast<Pool*>(p);
    auto it = self->live.find(block);
    // An unknown block or a wrong size is counted and the block is not freed; with a wrong size it
    // also stays in live.
    if (it == self->live.end() || it->second != size) {
      ++self->badFrees;
      return -1;
    }
    self->live.erase(it);
    std::free(block);
    return 0;
  }
  MemoryPool* pool() { return &base; }
  // Frees what the test left behind, so tests may drop tables and texts without releasing them.
  ~Pool() {
    for (auto& [b, s] : live) std::free(b);
  }
};

enum class Transcode { kCopy, kDouble, kFail, kNoMemory };

// The fakes are plain functions without a context argument, so they record into globals, which
// Host's constructor resets.
inline std::vector<std::string> g_traces;
inline std::vector<std::vector<std::string>> g_msgArgs;  // each call: its raw arguments
inline Transcode g_transcode = Transcode::kCopy;

inline int32_t trace(const char* format, ...) {
  char line[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  g_traces.emplace_back(line);
  return 0;
}
// The count is of pairs, each a pointer and an int32_t length, so a count of 2 reads four
// arguments. The texts need no terminator.
inline int32_t msgArgs(int32_t count, ...) {
  std::vector<std::string> args;
  va_list ap;
  va_start(ap, count);
  for (int32_t i = 0; i < count; ++i) {
    auto* p = va_arg(ap, const char*);
    int32_t n = va_arg(ap, int32_t);
    args.emplace_back(p, static_cast<size_t>(n));
  }
  va_end(ap);
  g_msgArgs.push_back(args);
  return 0;
}
// kDouble stands for an encoding that takes two bytes for every character.
inline int32_t transcode(const char* src, int32_t n, int32_t, char* dst, int32_t* room, int32_t, int32_t*) {
  if (g_transcode == Transcode::kFail) return static_cast<int32_t>(0x80003001);
  if (g_transcode == Transcode::kNoMemory) return static_cast<int32_t>(0x80000803);
  int32_t width = g_transcode == Transcode::kDouble ? 2 : 1;
  // room is the capacity on entry and the bytes written on return. Three characters under kDouble
  // need 6 bytes, so a room of 5 fails with dst and room unchanged.
  if (n * width > *room) return static_cast<int32_t>(0x80003002);
  for (int32_t i = 0; i < n; ++i)
    for (int32_t w = 0; w < width; ++w) dst[i * width + w] = src[i];
  *room = n * width;
  return 0;
}
// Lengths are compared first, so the case-insensitive compare stays within both texts. Non-zero
// means equal.
inline int32_t equalFold(const char* a, int32_t alen, const char* b, int32_t blen) {
  return alen == blen && strncasecmp(a, b, static_cast<size_t>(alen)) == 0;
}

// The static initializer loads the library once per process, so later changes to the environment
// variable have no effect. A failed load yields null, which hasParser reports.
inline void* parserRoutine() {
  static void* fn = [] {
    const char* dir = std::getenv("TARNWICK_MODULE_DIR");
    std::string path = std::string(dir ? dir : "build/plain/modules") + "/libZAVXDBI.so";
    void* h = dlopen(path.c_str(), RTLD_NOW);
    return h ? dlsym(h, "fwParseOptions") : nullptr;
  }();
  return fn;
}

// Use one Host at a time and do not copy it: its table points into its own arrays, and the
// destructor clears g_hostTable whichever Host set it.
class Host {
 public:
  Host() {
    // Slots not filled below stay null, so a host routine that the tested code starts to call
    // needs its own entry here.
    groups_.assign(kHostGroupCount, nullptr);
    group0_.assign(400, nullptr);
    group4_.assign(100, nullptr);
    group0_[3] = reinterpret_cast<void*>(trace);
    group0_[144] = reinterpret_cast<void*>(msgArgs);
    group0_[333] = reinterpret_cast<void*>(transcode);
    group4_[66] = reinterpret_cast<void*>(equalFold);
    groups_[0] = group0_.data();
    groups_[4] = group4_.data();
    for (int i = 0; i < 256; ++i) upper_[i] = static_cast<uint8_t>(std::toupper(i));
    table_.groups = groups_.data();
    table_.groupUsed = used_;
    table_.upperCase = upper_;
    table_.traceFlags = traceFlags_;
    table_.encodingRecord = encoding_;
    table_.sessionHolder = sessionHolder_;
    void* session = session_;
    // The holder's pointer at offset 24 leads to session_, whose byte 72 setMultibyte switches.
    std::memcpy(sessionHolder_ + 24, &session, sizeof session);
    void* parser = parserRoutine();
    std::memcpy(ecb_ + 1704, &parser, sizeof parser);
    int32_t dbms = 20;
    std::memcpy(ecb_ + 2756, &dbms, sizeof dbms);
    g_hostTable = &table_;
    g_traces.clear();
    g_msgArgs.clear();
    g_transcode = Transcode::kCopy;
  }
  ~Host() { g_hostTable = nullptr; }
  void setTrace(bool on) { traceFlags_[55] = on; }
  void setMultibyte(bool on) { session_[72] = on; }
  EngineControlBlock* ecb() { return reinterpret_cast<EngineControlBlock*>(ecb_); }
  bool hasParser() const { return parserRoutine() != nullptr; }

 private:
  HostRoutineTable table_{};
  std::vector<void**> groups_;
  std::vector<void*> group0_, group4_;
  uint8_t used_[kHostGroupCount]{};
  uint8_t upper_[256]{};
  uint8_t traceFlags_[64]{};
  uint8_t encoding_[64]{};
  alignas(8) uint8_t sessionHolder_[32]{};
  alignas(8) uint8_t session_[128]{};
  alignas(8) uint8_t ecb_[6376]{};   // an EngineControlBlock
};

// An option level with its own pool.
struct Level {
  Pool pool;
  OptionSet set{};
  // The set points at the pool inside this same object, so a copied Level would still allocate
  // from the original.
  Level() { set.pool = pool.pool(); }
};

// The host's request records that lead to the option levels: an
// information request (360 -> 184 -> StatementContext) and a library request
// (32 -> 40 -> libname OptionSet).
struct Requests {
  // With 8-byte pointers, the info and library records end right after the last pointer stored in
  // them: 360 + 8 = 368, 184 + 8 = 192, 32 + 8 = 40 and 40 + 8 = 48.
  alignas(8) uint8_t info[368]{};
  alignas(8) uint8_t infoInner[192]{};
  alignas(8) uint8_t stmt[832]{};
  alignas(8) uint8_t conn[240]{};
  alignas(8) uint8_t library[40]{};
  alignas(8) uint8_t libraryInner[48]{};
  // The data set level hangs directly off stmt, the libname level one step further through conn. A
  // null level is stored as a null pointer, which is how tests express a missing one.
  Requests(OptionSet* lib, OptionSet* ds) {
    put(info, 360, infoInner);
    put(infoInner, 184, stmt);
    put(stmt, 8, conn);
    put(stmt, 104, ds);
    put(conn, 24, lib);
    put(library, 32, libraryInner);
    put(libraryInner, 40, lib);
  }
  static void put(uint8_t* base, int offset, const void* p) { std::memcpy(base + offset, &p, sizeof p); }
};

// Null and empty texts both come back as an empty string; check the pointer where the difference
// matters.
inline std::string text(const CountedText& t) {
  return t.text ? std::string(t.text, static_cast<size_t>(t.length)) : std::string();
}

}  // namespace fakehost
