// Catalog loading and the message formatter: the host turns a StatusCode of
// set 1027 into text by asking the catalog module of the session's language
// for the message and filling its directives with the recorded arguments.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "frame/msgdirectives.h"
#include "host/runtime/messages.h"
#include "host/runtime/state.h"

namespace standin {
namespace {

// Turns status codes into readable text in the session's language. A status is split into set and
// number, the text is looked up in a lazily loaded catalog module or among the host's own
// messages, and a Renderer fills its directives from the argument list. Catalogs, language and
// collected problems are shared under one lock, which the public functions take for short
// stretches and never while calling one another. Loaded catalogs stay in the map until the exit
// handler ends them.
struct LoadedCatalog {
  void* handle = nullptr;
  CatalogObject* object = nullptr;
};

// Guards the three variables below. It is not recursive, so a function holding it must not call
// findMessage, sessionLanguage or the others that take it.
std::mutex g_lock;
// The transparent comparator lets find take a string_view without building a string. Map nodes do
// not move, so a pointer to an entry survives later insertions.
std::map<std::string, LoadedCatalog, std::less<>> g_catalogs;  // kept until the process exits
std::string g_language = "en";
std::vector<std::string> g_problems;

constexpr std::string_view kLanguages[] = {"en", "ja", "ko", "zt", "zh"};

// At exit each catalog ends its object (catterm frees the object's pool)
// and is unloaded, so nothing a catalog made outlives the process's end.
void closeCatalogs() {
  std::lock_guard<std::mutex> hold(g_lock);
  for (auto& [language, c] : g_catalogs) {
    // The object must end before dlclose, since catterm is code inside the module being unloaded.
    c.object->catterm(c.object);
    dlclose(c.handle);
  }
  g_catalogs.clear();
}

// Caller holds g_lock.
LoadedCatalog* loadCatalog(std::string_view language, std::string* error) {
  auto it = g_catalogs.find(language);
  if (it != g_catalogs.end()) return &it->second;
  bool known = false;
  for (std::string_view l : kLanguages) known = known || l == language;
  // Checked before the path is built, so only a listed language ever reaches dlopen.
  if (!known) {
    if (error != nullptr) *error = "no catalog for language '" + std::string(language) + "'";
    return nullptr;
  }
  // The name serves twice: for "en" the file is liblumcaten.so and the entry symbol is lumcaten.
  std::string name = "lumcat" + std::string(language);
  std::string path = detail::moduleFolder() + "/lib" + name + ".so";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    if (error != nullptr) *error = dlerror();
    return nullptr;
  }
  auto* extver = reinterpret_cast<ZqExtVerFn*>(dlsym(handle, "zqextver"));
  auto* entry = reinterpret_cast<CatalogEntryFn*>(dlsym(handle, name.c_str()));
  if (extver == nullptr || entry == nullptr) {
    if (error != nullptr) *error = path + " lacks zqextver or " + name;
    // Nothing in the module has been called yet, so it can be closed here, unlike after extver has
    // received the table.
    dlclose(handle);
    return nullptr;
  }
  uint64_t major = 0, minor = 0;
  // Must come before entry, so that the module already has the host's table when it makes its
  // object.
  extver(catalogExtensionTable(), &major, &minor);
  CatalogObject* object = entry(nullptr);
  if (object == nullptr) {
    if (error != nullptr) *error = name + " made no catalog object";
    return nullptr;  // stays loaded: it may hold the table we registered
  }
  // Registered after the tracked pools came to be, so it runs before they go.
  static const bool closedAtExit = std::atexit(closeCatalogs) == 0;
  (void)closedAtExit;
  // Entered only once everything has succeeded; a failed attempt leaves no entry, and the next
  // lookup tries again.
  LoadedCatalog& c = g_catalogs[std::string(language)];
  c.handle = handle;
  c.object = object;
  return &c;
}

// Cuts s to at most n bytes without splitting a UTF-8 character.
std::string_view cutBytes(std::string_view s, size_t n) {
  // Also keeps s[n] below in range. For "aé" (61 C3 A9) cut to 2 bytes, s[2] is a continuation
  // byte, so n drops to 1 and "a" remains.
  if (n >= s.size()) return s;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// The first n characters of s.
std::string_view firstChars(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t chars = 0; i < s.size(); ++i) {
    // Counts only bytes that start a character and stops at the start of character n + 1, so the
    // last one kept has all its bytes. With n = 1, "éa" gives the two bytes of "é".
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && chars++ == n) break;
  }
  return s.substr(0, i);
}

// Holds the state of one rendering: the arguments, which of them were asked for, and the output.
// It only views the arguments, so their bytes must outlive it, and run moves the result out, so
// each object renders once.
class Renderer {
 public:
  explicit Renderer(std::span<const MessageArg> args) : args_(args), used_(args.size(), false) {}

  // Joins several problems with "; " so that one rendering can report them all.
  void problem(const std::string& what) {
    if (!out_.problem.empty()) out_.problem += "; ";
    out_.problem += what;
  }

  // Argument n (1-based), or null after reporting that it is missing.
  const MessageArg* arg(int32_t n, const Directive& d) {
    if (n < 1 || static_cast<size_t>(n) > args_.size()) {
      problem("directive at byte " + std::to_string(d.begin) + " wants argument " + std::to_string(n) + " of " +
              std::to_string(args_.size()));
      return nullptr;
    }
    // Marked as soon as it is asked for, even if its type then proves wrong, so a bad argument is
    // not also reported as unused.
    used_[n - 1] = true;
    return &args_[n - 1];
  }

  // A null argument was already reported by arg, so it yields an empty text without a second
  // problem. Null data is accepted with length 0.
  std::string_view text(const MessageArg* a, int32_t n) {
    if (a == nullptr) return {};
    if (a->length < 0 || (a->data == nullptr && a->length > 0)) {
      problem("argument " + std::to_string(n) + " is not a text");
      return {};
    }
    std::string_view s(static_cast<const char*>(a->data), static_cast<size_t>(a->length));
    size_t nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
  }

  bool integer(const MessageArg* a, int32_t n, int64_t& v) {
    if (a == nullptr) return false;
    if (a->data == nullptr || (a->length != 2 && a->length != 4 && a->length != 8)) {
      problem("argument " + std::to_string(n) + " of length " + std::to_string(a->length) + " is not an integer");
      return false;
    }
    // memcpy because the recorded bytes need not be aligned. The signed types extend the sign: two
    // bytes FF FF become -1.
    if (a->length == 2) { int16_t x; std::memcpy(&x, a->data, 2); v = x; }
    else if (a->length == 4) { int32_t x; std::memcpy(&x, a->data, 4); v = x; }
    else { std::memcpy(&v, a->data, 8); }
    return true;
  }

  RenderedMessage run(std::string_view t) {
    // pos is the scanner's place, copied the end of the last directive handled; the text between
    // two directives is copied from there unchanged.
    size_t pos = 0, copied = 0;
    int32_t next = 1;
    Directive d;
    while (nextDirective(t, pos, d)) {
      out_.text.append(t.substr(copied, d.begin - copied));
      copied = d.end;
      // A positional directive names its arguments itself and leaves the running count alone.
      // Otherwise the count supplies them: with next at 1, a LengthText takes its length from
      // argument 1 and its text from argument 2.
      int32_t first = d.positional ? d.arg : next;
      int32_t second = d.positional ? d.textArg : next + 1;
      if (!d.positional) next += argumentsConsumed(d.kind);
      switch (d.kind) {
        case DirectiveKind::Text: out_.text.append(text(arg(first, d), first)); break;
        case DirectiveKind::TextMax:
          // The width counts characters here, but bytes in Field below.
          out_.text.append(firstChars(text(arg(first, d), first), static_cast<size_t>(d.width)));
          break;
        case DirectiveKind::Field: {
          // A fixed-width host name: at most the field, without its padding.
          std::string_view s = cutBytes(text(arg(first, d), first), static_cast<size_t>(d.width));
          while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
          out_.text.append(s);
          break;
        }
        case DirectiveKind::LengthText: {
          int64_t len = 0;
          bool have = integer(arg(first, d), first, len);
          // Fetched even when the length is unusable, so that the text argument still counts as
          // used.
          std::string_view s = text(arg(second, d), second);
          if (have && len < 0) problem("argument " + std::to_string(first) + " is a negative length");
          // A length beyond the text's end gives the whole text; zero gives nothing and is no
          // problem.
          if (have && len > 0) out_.text.append(cutBytes(s, static_cast<size_t>(len)));
          break;
        }
        case DirectiveKind::Long: {
          int64_t v = 0;
          if (integer(arg(first, d), first, v)) out_.text.append(std::to_string(v));
          break;
        }
        case DirectiveKind::Newline: out_.text.push_back('\n'); break;
        case DirectiveKind::WordBreak:  // a place to break a line; nothing to show
        case DirectiveKind::Marker: break;
        case DirectiveKind::Prefix:
          if (d.begin != 0) problem("%z directive not at the start");
          break;
        case DirectiveKind::Invalid:
          problem("unknown directive at byte " + std::to_string(d.begin));
          out_.text.push_back('%');
          break;
      }
    }
    out_.text.append(t.substr(copied));
    for (size_t i = 0; i < used_.size(); ++i)
      if (!used_[i]) problem("argument " + std::to_string(i + 1) + " is not used");
    // A member is not moved implicitly on return, hence the std::move.
    return std::move(out_);
  }

 private:
  std::span<const MessageArg> args_;
  std::vector<bool> used_;
  RenderedMessage out_;
};

}  // namespace

// Holds the lock through both load and catfind, so two threads cannot load the same catalog at
// once.
const char* findMessage(std::string_view language, int32_t set, int32_t number, StatusCode* status,
                        std::string* error) {
  std::lock_guard<std::mutex> hold(g_lock);
  LoadedCatalog* c = loadCatalog(language, error);
  if (c == nullptr) {
    if (status != nullptr) *status = kCatalogNoObject;
    return nullptr;
  }
  const char* text = nullptr;
  StatusCode rc = c->object->catfind(c->object, &text, set, number);
  if (status != nullptr) *status = rc;
  return rc == 0 ? text : nullptr;
}

// The language is not checked here; an unknown one shows up as a failed lookup later.
void setSessionLanguage(std::string_view language) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_language = language;
}

std::string sessionLanguage() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_language;
}

// Without a buffer or room nothing is written, not even the NUL. With room 4, "abcdef" is stored
// as "abc" plus NUL and 3 is returned.
int32_t msgCopy(char* buffer, int32_t room, int32_t set, int32_t number) {
  if (buffer == nullptr || room <= 0) return 0;
  const char* text = findMessage(sessionLanguage(), set, number);
  std::string_view s = cutBytes(text != nullptr ? std::string_view(text) : std::string_view(),
                                static_cast<size_t>(room - 1));
  // An unknown message leaves a view with null data, which must not go to memcpy.
  if (!s.empty()) std::memcpy(buffer, s.data(), s.size());
  buffer[s.size()] = '\0';
  return static_cast<int32_t>(s.size());
}

// Both outputs are written on success and failure alike, so neither pointer may be null.
int32_t msgText(int32_t set, int32_t number, const char** text, int32_t* length) {
  StatusCode rc = 0;
  const char* t = findMessage(sessionLanguage(), set, number, &rc);
  *text = t;
  *length = t != nullptr ? static_cast<int32_t>(std::strlen(t)) : 0;
  return t != nullptr ? 0 : rc;
}

RenderedMessage renderMessage(std::string_view text, std::span<const MessageArg> args) {
  return Renderer(args).run(text);
}

RenderedMessage formatStatus(StatusCode code, std::span<const MessageArg> args) {
  uint32_t bits = static_cast<uint32_t>(code);
  // Bits 11 to 21 hold the set and bits 0 to 10 the number: 0x803FC0DD gives set 2040, number 221.
  int32_t set = static_cast<int32_t>((bits >> 11) & 0x7FF);
  int32_t number = static_cast<int32_t>(bits & 0x7FF);
  std::string language = sessionLanguage();
  std::string error;
  // The engine's messages come from its catalogs, the host's from its own texts.
  const char* text = set == kEngineMessageSet ? findMessage(language, set, number, nullptr, &error)
                                              : findHostMessage(language, set, number);
  RenderedMessage out;
  if (text == nullptr) {
    // The text stays empty here, which is how statusText notices that it needs its fallback.
    out.problem = "no message " + std::to_string(set) + "/" + std::to_string(number) + " in " + language +
                  (error.empty() ? "" : ": " + error);
  } else {
    out = renderMessage(text, args);
  }
  if (!out.ok()) {
    std::lock_guard<std::mutex> hold(g_lock);
    g_problems.push_back(out.problem);
  }
  return out;
}

std::string statusText(StatusCode code) {
  // Kept in a local for the whole call, because each MessageArg below only points at the bytes
  // inside it.
  const auto recorded = lastMsgArgs();
  std::vector<MessageArg> args;
  for (const auto& a : recorded) args.push_back({a.bytes.data(), a.length});
  std::string text = formatStatus(code, args).text;
  if (!text.empty()) return text;
  char shown[16];
  std::snprintf(shown, sizeof shown, "0x%08X", static_cast<uint32_t>(code));
  const char* none = findHostMessage(sessionLanguage(), kNoMessageSet, kNoMessageNumber);
  const MessageArg arg{shown, static_cast<int32_t>(std::strlen(shown))};
  // Calls the renderer directly, so a problem in the fallback text is not added to the kept list.
  return renderMessage(none, std::span<const MessageArg>(&arg, 1)).text;
}

std::string shownStatus(StatusCode code) {
  std::string text = statusText(code);
  // Only after rendering, since statusText reads these arguments.
  clearMsgArgs();
  return text;
}

std::vector<std::string> messageProblems() {
  std::lock_guard<std::mutex> hold(g_lock);
  std::vector<std::string> out;
  // The swap hands over and empties the list under one lock, so no problem is lost or returned
  // twice.
  out.swap(g_problems);
  return out;
}

}  // namespace standin
