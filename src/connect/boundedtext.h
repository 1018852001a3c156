// A text built piece by piece in a fixed buffer through the host's formatted
// print. Every piece is clamped to the room left, whatever the print reports,
// so the write position never passes the buffer and the text stays ended.
#pragma once
#include <string_view>

#include "frame/hostcalls.h"

// Part of a text; a start or length past its end is cut to it. (Unlike
// substr it cannot throw, and the engine has no exceptions.)
inline std::string_view slice(std::string_view text, size_t start, size_t length = std::string_view::npos) {
  if (start > text.size()) start = text.size();
  if (length > text.size() - start) length = text.size() - start;
  return {text.data() + start, length};
}

struct BoundedText {
  char* buffer;
  int32_t room;      // bytes of the buffer, the NUL included
  int32_t used = 0;

  BoundedText(char* out, int32_t size) : buffer(out), room(size > 0 ? size : 0) {
    if (room > 0) buffer[0] = '\0';
  }
  char* end() const { return buffer + used; }
  int32_t left() const { return room - used; }

  // Accounts for characters another routine wrote at end() with left() as its room.
  int32_t advance(int32_t written) {
    if (written < 0) written = 0;
    if (written > left() - 1) written = left() > 0 ? left() - 1 : 0;
    used += written;
    if (room > 0) buffer[used] = '\0';
    return written;
  }
  template <typename... A>
  int32_t print(const char* format, A... args) {
    if (left() <= 1) return 0;
    return advance(svcSnprintfCtx(nullptr, end(), left(), format, args...));
  }
  // A counted text, exactly its bytes.
  int32_t counted(std::string_view text) {
    return text.empty() ? 0 : print("%*s", static_cast<int32_t>(text.size()), text.data());
  }
  // A connection-string attribute value: one holding ';', '{' or '}' goes in
  // braces with every '}' doubled, so it cannot end early or start another
  // attribute.
  int32_t attribute(std::string_view value) {
    if (value.find_first_of(";{}") == std::string_view::npos) return counted(value);
    int32_t n = print("{");
    for (size_t close; (close = value.find('}')) != std::string_view::npos; value.remove_prefix(close + 1))
      n += counted(slice(value, 0, close)) + print("}}");
    return n + counted(value) + print("}");
  }
  // "KEY=" value ";"
  int32_t pair(const char* key, std::string_view value) { return print("%s=", key) + attribute(value) + print(";"); }
};

// Overwrites a buffer that held a secret, in a way the compiler keeps.
inline void wipe(void* p, int64_t n) {
  if (p == nullptr || n <= 0) return;
  volatile char* v = static_cast<volatile char*>(p);
  for (int64_t i = 0; i < n; ++i) v[i] = 0;
}
