// Requests of zavhost that live in their own files. Each answers true when
// the request succeeded; main.cpp's request table names them.
#pragma once
#include <cstdint>
#include <string>

#include "host/shell/session.h"

namespace zavhost {
bool odbcinfo(Session& s, const Args& args);
// The library's engine information and connection description (info.cpp).
bool info(Session& s, const Args& args);

// The connection dialog (dialog.cpp): `dialog` queues the reply to the next
// one from a script; without one the terminal answers when standard input is one.
void installDialog();
bool dialog(Session& s, const Args& args);
// 2-byte text as UTF-8, and a connection text with its PWD value masked.
std::string utf8(const char16_t* text, int32_t length);
std::string maskPassword(std::string text);
}  // namespace zavhost
