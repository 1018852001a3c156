// Requests of zavhost that live in their own files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

bool odbcinfo(const std::vector<std::string>& args);

// The connection dialog (dialog.cpp): `dialog` queues the reply to the next
// one from a script; without one the terminal answers when standard input is one.
void installDialog();
bool dialog(const std::vector<std::string>& args);
// 2-byte text as UTF-8, and a connection text with its PWD value masked.
std::string utf8(const char16_t* text, int32_t length);
std::string maskPassword(std::string text);
