// Host services the connect of a library calls: the environment (0:316), the
// connection hook (0:199), upper-casing (0:331), messages and statuses (39:70,
// 39:130), the formatted print (39:95), the user interface (41:10, 41:47,
// 478:7) and the store of external function lists the support module reads.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <type_traits>

#include "frame/hostcalls.h"
#include "host/runtime/messages.h"
#include "host/runtime/state.h"

namespace standin {
namespace {
using detail::state;

// Answers environment, connection hook, window, status and print calls from state that setters
// fill in beforehand. The setters and the service functions share one ConnectState; its
// environment and lists are reached under the lock of the wider runtime state, as it has no lock
// of its own. When the ServiceGroup function runs, it empties that state and then installs the
// functions in their slots, so anything set earlier is gone and has to be set again.
struct ConnectState {
  // An entry without a value hides the process variable of that name; only a name with no entry at
  // all falls through to getenv.
  std::map<std::string, std::optional<std::string>> env;
  bool window = false;
  std::map<std::string, std::vector<FunctionListRow>> lists;
};
ConnectState& cs() {
  static ConnectState s;
  return s;
}
// Only the address counts: the window calls return it and winPostStatus compares against it.
uint8_t g_window[16];

std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// An unset name gives kFailed and length 0, while a variable set to the empty text gives 0 and
// length 0, so the return code is what tells them apart.
int32_t coreGetEnvImpl(const char* name, int32_t nameLength, char* buffer, int32_t size, int32_t* length) {
  // The name is counted, not ended; a length of zero or less looks up the empty key.
  std::string key(name, nameLength > 0 ? static_cast<size_t>(nameLength) : 0);
  logCall("coreGetEnv " + key);
  // Holds a copy, so the text can still be read after the lock is released, even if setEnv
  // replaces the entry meanwhile.
  std::optional<std::string> value;
  {
    std::lock_guard guard(state().lock);
    auto it = cs().env.find(key);
    if (it != cs().env.end()) {
      value = it->second;
    } else if (const char* v = std::getenv(key.c_str())) {
      value = v;
    }
  }
  if (!value) {
    if (length) *length = 0;
    return kFailed;
  }
  // Like the host: as much as fits, no terminator promised, the whole length reported.
  const size_t n = value->size() < static_cast<size_t>(size > 0 ? size : 0) ? value->size() : static_cast<size_t>(size > 0 ? size : 0);
  // With the value "abcdef" and size 4 this copies "abcd" and reports 6; a length above size tells
  // the caller the text was cut.
  if (buffer && n > 0) std::memcpy(buffer, value->data(), n);
  if (length) *length = static_cast<int32_t>(value->size());
  return 0;
}

int32_t coreConnHookImpl(void* area) {
  logCall(std::string("coreConnHook") + (area ? "" : " null"));
  return 0;
}

void* uiActiveImpl() { return cs().window ? g_window : nullptr; }
void* uiCurrentImpl() { return cs().window ? g_window : nullptr; }
int32_t winPostStatusImpl(void* window, StatusCode status) {
  logCall(std::string("winPostStatus ") + (window == g_window ? "" : "(unknown window) ") + hex(static_cast<uint32_t>(status)));
  shownStatus(status);
  return 0;
}

// The host's print: printf's conversions, except that "%*s" takes a length
// and a text and writes exactly that many bytes of it (host texts are
// counted, not ended). Never writes past room - 1 and always ends the text
// when there is room; returns the characters written.
int32_t svcSnprintfCtxImpl(void*, char* out, int32_t room, const char* format, ...) {
  if (out == nullptr || room <= 0 || format == nullptr) return 0;
  // The whole text is built first and cut once at the end, so no conversion has to track the room
  // left.
  std::string text;
  va_list args;
  va_start(args, format);
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      text += *p;
      continue;
    }
    // start keeps the place of the percent sign, so an unknown conversion can be copied out as
    // written.
    const char* start = p++;
    if (*p == '%') {
      text += '%';
      continue;
    }
    // Matches only the bare form. With a flag or a precision, as in "%-*s", the star falls to the
    // general path below and is an ordinary width.
    if (p[0] == '*' && p[1] == 's') {
      const int n = va_arg(args, int);
      const char* s = va_arg(args, const char*);
      // Both arguments are taken before this test, so a null text or a count of zero writes
      // nothing yet leaves the next conversion reading the right argument.
      if (n > 0 && s != nullptr) text.append(s, static_cast<size_t>(n));
      ++p;
      continue;
    }
    // Rebuilds this one conversion as its own format for snprintf; stars stay in it and their
    // values are passed along as arguments.
    std::string spec(1, '%');
    bool starWidth = false, starPrecision = false;
    while (*p && std::strchr("-+ #0", *p)) spec += *p++;
    if (*p == '*') starWidth = true, spec += *p++;
    while (std::isdigit(static_cast<unsigned char>(*p))) spec += *p++;
    if (*p == '.') {
      spec += *p++;
      if (*p == '*') starPrecision = true, spec += *p++;
      while (std::isdigit(static_cast<unsigned char>(*p))) spec += *p++;
    }
    // Counts l and z, which need a long-sized argument. An h adds nothing, because a short reaches
    // a variadic function as int.
    int longs = 0;
    while (*p == 'l' || *p == 'z' || *p == 'h') longs += *p == 'h' ? 0 : 1, spec += *p++;
    const char conversion = *p;
    spec += conversion;
    // Width, then precision, then value is the order printf's callers pass them in; reading them
    // in another order would shift each later argument.
    int width = starWidth ? va_arg(args, int) : 0;
    int precision = starPrecision ? va_arg(args, int) : 0;
    // A formatted piece is cut at 511 characters.
    char piece[512];
    // The number of stars decides how many arguments snprintf needs, hence one call for each
    // combination.
    auto put = [&](auto value) {
      if (starWidth && starPrecision) std::snprintf(piece, sizeof piece, spec.c_str(), width, precision, value);
      else if (starWidth) std::snprintf(piece, sizeof piece, spec.c_str(), width, value);
      else if (starPrecision) std::snprintf(piece, sizeof piece, spec.c_str(), precision, value);
      else std::snprintf(piece, sizeof piece, spec.c_str(), value);
      text += piece;
    };
    switch (conversion) {
      case 'd': case 'i': longs ? put(va_arg(args, long)) : put(va_arg(args, int)); break;
      case 'u': case 'x': case 'X': longs ? put(va_arg(args, unsigned long)) : put(va_arg(args, unsigned)); break;
      case 'c': put(va_arg(args, int)); break;
      case 'f': case 'g': case 'e': put(va_arg(args, double)); break;
      case 'p': put(va_arg(args, void*)); break;
      case 's': {
        const char* s = va_arg(args, const char*);
        // A plain "%s" is appended directly and so escapes the limit of piece; one with a width,
        // flag or precision goes through it.
        if (!starWidth && !starPrecision && spec == "%s") text += s ? s : "(null)";
        else put(s ? s : "(null)");
        break;
      }
      default:
        recordProblem("svcSnprintfCtx: unknown conversion in \"" + std::string(format) + "\"");
        // At the end of the format p stands on the terminator, which is not copied; p then steps
        // back so that the loop's own increment lands on it again and the loop ends.
        text.append(start, p + (conversion ? 1 : 0));
        if (!conversion) --p;
    }
  }
  va_end(args);
  // With room 5 and the text "abcdef" this writes "abcd" and returns 4, not the 6 that snprintf
  // would report.
  const size_t n = text.size() < static_cast<size_t>(room - 1) ? text.size() : static_cast<size_t>(room - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
  return static_cast<int32_t>(n);
}

// setSlot takes a bare void*, so these checks are what ties each signature to the type its callers
// use.
static_assert(std::is_same_v<decltype(coreGetEnvImpl), CoreGetEnvFn>);
static_assert(std::is_same_v<decltype(coreConnHookImpl), CoreConnHookFn>);
static_assert(std::is_same_v<decltype(svcSnprintfCtxImpl), SvcSnprintfCtxFn>);
static_assert(std::is_same_v<decltype(uiActiveImpl), UiActiveFn>);
static_assert(std::is_same_v<decltype(uiCurrentImpl), UiCurrentFn>);
static_assert(std::is_same_v<decltype(winPostStatusImpl), WinPostStatusFn>);

ServiceGroup connectServices([] {
  {
    std::lock_guard guard(state().lock);
    cs().env.clear();
    cs().window = false;
    cs().lists.clear();
  }
  setSlot(0, 199, reinterpret_cast<void*>(&coreConnHookImpl));
  setSlot(0, 316, reinterpret_cast<void*>(&coreGetEnvImpl));
  setSlot(39, 95, reinterpret_cast<void*>(&svcSnprintfCtxImpl));
  setSlot(41, 10, reinterpret_cast<void*>(&uiActiveImpl));
  setSlot(41, 47, reinterpret_cast<void*>(&uiCurrentImpl));
  setSlot(478, 7, reinterpret_cast<void*>(&winPostStatusImpl));
});
}  // namespace

// Passing no value makes the name read as unset, even when the process environment has it.
void setEnv(const std::string& name, std::optional<std::string> value) {
  std::lock_guard guard(state().lock);
  cs().env[name] = std::move(value);
}
void setUiWindow(bool on) { cs().window = on; }

void setFunctionList(const std::string& name, std::vector<FunctionListRow> rows) {
  std::lock_guard guard(state().lock);
  cs().lists[name] = std::move(rows);
}
// The pointer leads into the map and outlives the lock. Adding other names does not move it, but
// setting the same name changes the rows behind it, and the reset above ends it.
const std::vector<FunctionListRow>* functionList(const std::string& name) {
  std::lock_guard guard(state().lock);
  auto it = cs().lists.find(name);
  return it == cs().lists.end() ? nullptr : &it->second;
}

}  // namespace standin
