// Encodings and transcoding through iconv: the encoding service of the
// kernel service object (encCompatible, encInfo, encTranscoder), its
// transcoder objects (xcConvert, xcDestroy) and coreTranscode (0:333).
#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

#include "frame/hostcalls.h"
#include "host/runtime/state.h"

namespace standin {
// Converts text between a fixed set of encodings with iconv, either in one call or through
// transcoder objects that keep a descriptor open. Both ways meet in convert, which maps iconv's
// errors to the host's codes. Each transcoder is entered in a locked map when made and leaves it
// when destroyed; that map catches a bad destroy, feeds the list of live objects and lets the
// ServiceGroup function free what is left over.
std::vector<std::string> liveEventsAndThreads();   // events.cpp

namespace {
struct Encoding {
  int32_t id;
  const char* iconvName;
  uint32_t encodingClass;
  int8_t maxBytesPerChar;
};
constexpr Encoding kEncodings[] = {
    {kLatin1, "ISO-8859-1", 2, 1},
    {kUtf8, "UTF-8", 1, 4},
    {kUcs2, "UTF-16LE", 1, 2},
    {kCp932, "CP932", 3, 2},
};

const Encoding* find(int32_t id) {
  for (const Encoding& e : kEncodings)
    if (e.id == id) return &e;
  return nullptr;
}

// iconv_open wants the target first, the reverse of this function's order. An unknown id returns
// iconv_open's own failure value, so callers have one value to test.
iconv_t open(int32_t from, int32_t to) {
  const Encoding* f = find(from);
  const Encoding* t = find(to);
  if (f == nullptr || t == nullptr) return reinterpret_cast<iconv_t>(-1);
  return iconv_open(t->iconvName, f->iconvName);
}

// Converts all of the text or fails: kTranscodeTruncated when the room is too
// small, kTranscodeFailed for text the source encoding does not allow.
int32_t convert(iconv_t cd, const char* text, size_t length, char* out, size_t room, size_t* produced) {
  // Puts the descriptor back in its initial state; a transcoder uses it again and again, and a
  // conversion that failed halfway could otherwise affect the next.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(text);
  char* next = out;
  size_t left = room;
  // iconv lowers left as it writes, also when it stops early, so produced is right on failure too:
  // room 10 with 4 left means 6 bytes written.
  const size_t rc = iconv(cd, &in, &length, &next, &left);
  *produced = room - left;
  // E2BIG means the output is full. Other errors, including a character cut off at the end of the
  // input, count as failed.
  if (rc == static_cast<size_t>(-1)) return errno == E2BIG ? kTranscodeTruncated : kTranscodeFailed;
  return 0;
}

// The functions cast the Transcoder pointer straight back to this type, which works only while
// base stays at the start. The lock keeps two threads from using one descriptor at once.
struct StandinTranscoder {
  Transcoder base{};   // first: the engine sees only this
  iconv_t cd{};
  std::mutex lock;
};

struct Transcoders {
  std::mutex lock;
  std::map<void*, std::string> live;
};
Transcoders& transcoders() {
  static Transcoders t;
  return t;
}

void xcDestroyImpl(Transcoder* self) {
  auto* t = reinterpret_cast<StandinTranscoder*>(self);
  {
    std::lock_guard guard(transcoders().lock);
    // The pointer is looked up before anything behind it is read, so destroying the same object
    // twice ends here as a problem; of two threads doing so at once, only one goes on to delete.
    if (transcoders().live.erase(t) == 0) {
      recordProblem("xcDestroy of a transcoder not alive");
      return;
    }
  }
  iconv_close(t->cd);
  delete t;
}

int32_t xcConvertImpl(Transcoder* self, const char* text, int64_t length, char* out, int64_t room,
                      int64_t* outLength, int32_t) {
  auto* t = reinterpret_cast<StandinTranscoder*>(self);
  // Negative sizes would turn huge in the casts to size_t; this return leaves outLength untouched.
  if (length < 0 || room < 0) return kTranscodeFailed;
  std::lock_guard guard(t->lock);
  size_t produced = 0;
  const int32_t rc = convert(t->cd, text, static_cast<size_t>(length), out, static_cast<size_t>(room), &produced);
  // Set on failure as well, to the bytes written before the stop.
  if (outLength != nullptr) *outLength = static_cast<int64_t>(produced);
  return rc;
}

// Opening a descriptor is the test itself, so the answer depends on what iconv supports as well as
// on the table.
uint8_t encCompatibleImpl(EncodingService*, int32_t from, int32_t to, int32_t) {
  iconv_t cd = open(from, to);
  if (cd == reinterpret_cast<iconv_t>(-1)) return 0;
  iconv_close(cd);
  return 1;
}

int32_t encInfoImpl(EncodingService*, int32_t encoding, const EncodingInfo** info) {
  // Built once and not changed afterwards, so the pointers handed out stay valid without a lock.
  // An unknown id leaves info unwritten.
  static std::map<int32_t, EncodingInfo> records = [] {
    std::map<int32_t, EncodingInfo> all;
    for (const Encoding& e : kEncodings) {
      EncodingInfo r{};
      r.encodingClass = e.encodingClass;
      r.maxBytesPerChar = e.maxBytesPerChar;
      all[e.id] = r;
    }
    return all;
  }();
  auto it = records.find(encoding);
  if (it == records.end()) return kFailed;
  *info = &it->second;
  return 0;
}

Transcoder* encTranscoderImpl(EncodingService*, int32_t from, int32_t to, int32_t, int32_t) {
  const std::string name = "transcoder " + std::to_string(from) + "->" + std::to_string(to);
  // The failure code itself is dropped, since this function can only report null.
  if (auto failure = enter("encTranscoder " + std::to_string(from) + " " + std::to_string(to))) return nullptr;
  iconv_t cd = open(from, to);
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  auto* t = new StandinTranscoder;
  t->base.xcDestroy = &xcDestroyImpl;
  t->base.xcConvert = &xcConvertImpl;
  t->cd = cd;
  // Entered only once the object is complete, as other threads can find it from here on.
  std::lock_guard guard(transcoders().lock);
  transcoders().live[t] = name;
  return &t->base;
}

// roomAndLength carries the room in and the bytes produced out, the latter also when the
// conversion fails.
int32_t coreTranscodeImpl(const char* src, int32_t srcLength, int32_t srcEncoding, char* dst, int32_t* roomAndLength,
                          int32_t dstEncoding, int32_t* status) {
  // The source text becomes part of the call's name. With a null text or a negative length there
  // is nothing to name, so the step is skipped and the check further down rejects the call.
  if (src != nullptr && srcLength >= 0)
    if (auto failure = enter("coreTranscode " + std::string(src, size_t(srcLength)))) return *failure;
  {
    detail::State& s = detail::state();
    std::lock_guard guard(s.lock);
    // A failure arranged for exactly this source text is returned before the output arguments are
    // looked at, leaving them and status unwritten.
    auto it = src != nullptr && srcLength >= 0 ? s.transcodeFailures.find(std::string(src, size_t(srcLength)))
                                               : s.transcodeFailures.end();
    if (it != s.transcodeFailures.end()) return it->second;
  }
  if (src == nullptr || srcLength < 0 || dst == nullptr || roomAndLength == nullptr || *roomAndLength < 0)
    return kTranscodeFailed;
  iconv_t cd = open(srcEncoding, dstEncoding);
  if (cd == reinterpret_cast<iconv_t>(-1)) return kTranscodeFailed;
  size_t produced = 0;
  const int32_t rc = convert(cd, src, size_t(srcLength), dst, size_t(*roomAndLength), &produced);
  iconv_close(cd);
  *roomAndLength = static_cast<int32_t>(produced);
  // status is written only when a conversion was tried; the earlier returns leave it as it was.
  if (status != nullptr) *status = rc;
  return rc;
}

}  // namespace

bool isText(std::string_view text, int32_t encoding) {
  iconv_t cd = open(encoding, kUcs2);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  // Each byte gives at most one UTF-16 unit of two bytes, or two for a surrogate pair of four bytes.
  std::string out(2 * text.size() + 2, '\0');
  size_t produced = 0;
  const int32_t rc = convert(cd, text.data(), text.size(), out.data(), out.size(), &produced);
  iconv_close(cd);
  return rc == 0;
}

namespace {
static_assert(std::is_same_v<decltype(encCompatibleImpl), EncCompatibleFn>);
static_assert(std::is_same_v<decltype(encInfoImpl), EncInfoFn>);
static_assert(std::is_same_v<decltype(encTranscoderImpl), EncTranscoderFn>);
static_assert(std::is_same_v<decltype(xcConvertImpl), XcConvertFn>);
static_assert(std::is_same_v<decltype(xcDestroyImpl), XcDestroyFn>);
static_assert(std::is_same_v<decltype(coreTranscodeImpl), CoreTranscodeFn>);

EncodingService g_service = [] {
  EncodingService s{};
  s.encCompatible = &encCompatibleImpl;
  s.encInfo = &encInfoImpl;
  s.encTranscoder = &encTranscoderImpl;
  return s;
}();

ServiceGroup encodingServices([] {
  {
    std::lock_guard guard(transcoders().lock);
    // Transcoders still alive are closed and freed here, so a pointer kept from before this point
    // must not be used again.
    for (auto& [object, name] : transcoders().live) {
      auto* t = static_cast<StandinTranscoder*>(object);
      iconv_close(t->cd);
      delete t;
    }
    transcoders().live.clear();
  }
  kernelService()->encodings = &g_service;
  setSlot(0, 333, reinterpret_cast<void*>(&coreTranscodeImpl));
});
}  // namespace

std::vector<std::string> liveKernelObjects() {
  // Takes and releases the events lock before the transcoder lock is taken, so the two are not
  // held together.
  std::vector<std::string> names = liveEventsAndThreads();
  std::lock_guard guard(transcoders().lock);
  for (auto& [object, name] : transcoders().live) names.push_back(name);
  return names;
}

}  // namespace standin
