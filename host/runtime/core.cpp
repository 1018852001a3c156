// Group 0 services of trace and message arguments: coreTrace (0:3) formats
// into the trace list, coreMsgArgs (0:144) keeps the last argument list.
#include <cstdarg>
#include <cstdio>

#include "frame/hostcalls.h"
#include <type_traits>

#include "host/runtime/state.h"

namespace standin {
namespace {
using detail::state;

// Records traces and message arguments in the shared runtime state, where they can be looked at
// afterwards. Both functions write under that state's lock and pass the text through
// containsSecret, noting a problem on a match while still storing the text.
int32_t coreTraceImpl(const char* format, ...) {
  char line[4096];
  va_list args;
  va_start(args, format);
  // Text beyond 4095 characters is cut; formatting needs no shared state, so it is done before the
  // lock is taken.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  detail::State& s = state();
  std::lock_guard guard(s.lock);
  s.traces.emplace_back(line);
  if (s.traceEcho) std::fprintf(stderr, "%s\n", line);
  if (detail::containsSecret(line)) s.problems.push_back("password in trace line");
  return 0;
}

int32_t coreMsgArgsImpl(int32_t count, ...) {
  detail::State& s = state();
  std::lock_guard guard(s.lock);
  s.calls.push_back("coreMsgArgs " + std::to_string(count));
  // Each call replaces the previous list, even when count is 0.
  s.msgArgs.clear();
  va_list args;
  va_start(args, count);
  for (int32_t i = 0; i < count; ++i) {
    // count is the number of pairs, each a text followed by its length.
    const char* text = va_arg(args, const char*);
    const int32_t length = va_arg(args, int32_t);
    // A null text or a length below 1 stores empty bytes but keeps the length as passed, so a -1
    // stays visible.
    MsgArg arg{text != nullptr && length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string(), length};
    if (detail::containsSecret(arg.bytes)) s.problems.push_back("password in message argument");
    s.msgArgs.push_back(std::move(arg));
  }
  va_end(args);
  return 0;
}

static_assert(std::is_same_v<decltype(coreTraceImpl), CoreTraceFn>);
static_assert(std::is_same_v<decltype(coreMsgArgsImpl), CoreMsgArgsFn>);

ServiceGroup coreServices([] {
  setSlot(0, 3, reinterpret_cast<void*>(&coreTraceImpl));
  setSlot(0, 144, reinterpret_cast<void*>(&coreMsgArgsImpl));
});
}  // namespace
}  // namespace standin
