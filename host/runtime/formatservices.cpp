// The host's format services: the format parser (ttParseFormat, 40:244), the
// format lookup (svcFormatLookup, 39:27) over a small catalog holding the
// formats the engine names, upper-casing in place (coreUpcase, 0:331), numeric
// system options (coreNumOption, 0:267), and the host's own message sets 204
// and 578 for coreMsgText (0:95), svcMsgCopy (39:74), svcPutMsg (39:70) and
// svcReportStatus (39:130).
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>

#include "frame/hostcalls.h"
#include "host/runtime/dates.h"
#include "host/runtime/formatservices.h"
#include "host/runtime/messages.h"
#include "host/runtime/state.h"

namespace standin {
namespace {

// A format's place in the table plus 1 is the handle svcFormatLookup gives out: F is 1, DOLLAR is
// 2. Inserting a row shifts the handles of the rows after it.
struct CatalogFormat {
  const char* name;
  FormatInformation info;
};

// min, max and default width; min, max and default decimals; flags.
const CatalogFormat kFormats[] = {
    {"F", {1, 32, 12, 0, 31, 0, 0, {}}},          {"DOLLAR", {1, 32, 6, 0, 31, 0, 0, {}}},
    {"$", {1, 32767, 8, 0, 0, 0, 0, {}}},          {"$F", {1, 32767, 8, 0, 0, 0, 0, {}}},
    {"$CHAR", {1, 32767, 8, 0, 0, 0, 0, {}}},      {"$HEX", {1, 32767, 4, 0, 0, 0, 0, {}}},
    {"DATE", {5, 11, 7, 0, 0, 0, 0, {}}},          {"TIME", {2, 20, 8, 0, 19, 0, kDecimalsMayReachWidth, {}}},
    {"DATETIME", {7, 40, 16, 0, 39, 0, kDecimalsMayReachWidth, {}}},
    {"DATEAMPM", {7, 40, 19, 0, 39, 0, kDecimalsMayReachWidth, {}}},
    {"TIMEAMPM", {2, 20, 11, 0, 19, 0, kDecimalsMayReachWidth, {}}},
    {"TOD", {2, 20, 8, 0, 19, 0, kDecimalsMayReachWidth, {}}},
    {"YYMMDD", {2, 10, 8, 0, 0, 0, 0, {}}},        {"MMDDYY", {2, 10, 8, 0, 0, 0, 0, {}}},
    {"DDMMYY", {2, 10, 8, 0, 0, 0, 0, {}}},        {"E8601DA", {10, 10, 10, 0, 0, 0, 0, {}}},
    {"E8601DT", {16, 26, 19, 0, 6, 0, kDecimalsMayReachWidth, {}}},
    {"WEEKDATE", {3, 37, 29, 0, 0, 0, 0, {}}},     {"WORDDATE", {3, 32, 18, 0, 0, 0, 0, {}}},
    {"MONYY", {5, 7, 5, 0, 0, 0, 0, {}}},          {"YEAR", {2, 4, 4, 0, 0, 0, 0, {}}},
    {"JULIAN", {5, 7, 5, 0, 0, 0, 0, {}}},         {"PDJULG", {4, 4, 4, 0, 0, 0, 0, {}}},
    {"PDJULI", {4, 4, 4, 0, 0, 0, 0, {}}},         {"COMMA", {1, 32, 6, 0, 31, 0, 0, {}}},
    {"NLDATMZONE", {16, 40, 26, 0, 0, 0, 0, {}}},
};

struct HostText {
  int32_t set;
  int32_t number;
  const char* text;   // printf directives: the arguments svcPutMsg receives
};
const HostText kHostTexts[] = {
    {204, 2, "The width specified for the %s %.*s is invalid."},
    {204, 3, "The decimal specification for the %s %.*s is invalid."},
    {204, 4, "The decimal specification for the %s %.*s must be less than the width."},
    {204, 5, "format"},
    {204, 7, "Invalid format specification %.*s."},
    {578, 42, "The format is not a valid date or time format."},
    {578, 44, "The connection dialog was cancelled."},
    {578, 60, "Enter the user ID"},
    {578, 61, "Password:"},
    {578, 62, "Enter the password"},
    {578, 149, "The column %.*s named in DBZAVTYPE= is not in the table; the option is ignored for it."},
};

// A static inside a function exists from its first use, so setNumOption does not depend on the
// order in which source files are initialised.
std::map<std::string, double>& numOptions() {
  static std::map<std::string, double> options;
  return options;
}

// Null tells coreMsgText and svcMsgCopy to turn to the general message source instead.
const char* hostText(int32_t set, int32_t number) {
  for (const HostText& t : kHostTexts)
    if (t.set == set && t.number == number) return t.text;
  return nullptr;
}

// The name is a field of fixed size without a terminating zero; all blanks give an empty string.
std::string trimmed(const char* name, int32_t size) {
  std::string s(name, static_cast<size_t>(size));
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Splits a format into name, width and decimals, and answers 0 for a well-formed one and 1
// otherwise. DOLLAR12.2 gives DOLLAR, 12 and 2; $HEX8. gives $HEX, 8 and -1. The name is not
// checked against the catalog, which is left to svcFormatLookup.
int32_t ttParseFormatImpl(const HostToken* spec, char* name, int16_t* width, int16_t* decimals) {
  logCall("ttParseFormat " + (spec && spec->text ? std::string(spec->text, static_cast<size_t>(spec->length)) : ""));
  // The outputs are set before the first test, so a refused text leaves a blank name and -1 for
  // both numbers. -1 also marks a part that was left out.
  std::memset(name, ' ', kFormatNameSize);
  *width = *decimals = -1;
  if (spec == nullptr || spec->kind != kTokenFormatText || spec->text == nullptr || spec->length <= 0) return 1;
  std::string text(spec->text, static_cast<size_t>(spec->length));
  while (!text.empty() && text.back() == ' ') text.pop_back();
  // The dot is required, as it tells a format from a plain name. The first one splits the text,
  // and a second one fails the digit test on the tail, as in F8.2.1.
  const size_t dot = text.find('.');
  if (dot == std::string::npos) return 1;
  std::string head = text.substr(0, dot), tail = text.substr(dot + 1);
  // Walks back from the dot over digits, so only those at the end count as the width: E8601DT19.
  // gives E8601DT and 19.
  size_t digits = head.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(head[digits - 1]))) --digits;
  const std::string label = head.substr(0, digits), w = head.substr(digits);
  // Five digits at most also keep stoi within the range of an int, so it cannot throw.
  if (label.size() > static_cast<size_t>(kFormatNameSize) || w.size() > 5 || tail.size() > 5) return 1;
  // A dollar sign is allowed in first place alone. An empty label passes: 12.2 leaves the name
  // blank, which svcFormatLookup then takes as F.
  for (size_t i = 0; i < label.size(); ++i) {
    // isalnum is undefined for negative values, which a plain char can hold for bytes above 127.
    const unsigned char c = static_cast<unsigned char>(label[i]);
    if (!(std::isalnum(c) || c == '_' || (c == '$' && i == 0))) return 1;
  }
  for (char c : tail)
    if (!std::isdigit(static_cast<unsigned char>(c))) return 1;
  if (!w.empty()) *width = static_cast<int16_t>(std::stoi(w));
  if (!tail.empty()) *decimals = static_cast<int16_t>(std::stoi(tail));
  // Copies just the label, so the rest of the field keeps its blanks and there is no terminating
  // zero.
  std::memcpy(name, label.data(), label.size());
  return 0;
}

int32_t svcFormatLookupImpl(void* session, const char* name, int32_t size, int32_t kind, FormatInformation* info,
                            int32_t* handle) {
  std::string wanted = trimmed(name, size);
  // Uses the name as given, before a blank one becomes F, so a failure must be set for that
  // spelling.
  if (auto failure = enter("svcFormatLookup " + wanted + " " + static_cast<char>(kind))) return *failure;
  // Here the handle is the one svcFormatNumber understands and not a place in the catalog. With an
  // info record to fill, YYMMDD takes the normal way through the table below.
  if (wanted == "YYMMDD" && kind == 'F' && info == nullptr) {  // the literal hooks' date format
    *handle = kFormatYymmdd;
    return 0;
  }
  if (wanted.empty()) wanted = "F";   // w.d alone names the plain numeric format
  for (size_t i = 0; i < sizeof kFormats / sizeof kFormats[0]; ++i) {
    // Case does not matter: datetime finds DATETIME. The whole name must match, so DATE does not
    // stop at DATETIME or the other way round.
    if (strcasecmp(kFormats[i].name, wanted.c_str()) != 0) continue;
    // A caller that passes no record gets the handle alone.
    if (info != nullptr) *info = kFormats[i].info;
    *handle = static_cast<int32_t>(i + 1);
    return 0;
  }
  // The caller's record and handle are left untouched.
  return kFormatUnknown;
}

// The name must match the one given to setNumOption exactly, case and blanks included. For an
// option not set, value is not written.
int32_t coreNumOptionImpl(const char* name, int32_t length, int32_t, int32_t, int32_t, double* value, int32_t) {
  const std::string key(name, static_cast<size_t>(length));
  if (auto failure = enter("coreNumOption " + key)) return *failure;
  auto it = numOptions().find(key);
  if (it == numOptions().end()) return kFailed;
  *value = it->second;
  return 0;
}

std::string messageName(int32_t set, int32_t number) { return std::to_string(set) + ":" + std::to_string(number); }

int32_t coreMsgTextImpl(int32_t set, int32_t number, const char** text, int32_t* length) {
  // On an injected failure the outputs are cleared too, so the caller is not left with an old
  // text.
  if (auto failure = enter("coreMsgText " + messageName(set, number))) {
    *text = nullptr;
    *length = 0;
    return *failure;
  }
  // The host's own texts come first, so they hide any text of the same set and number in the
  // general source. The pointer leads to a constant and needs no freeing.
  if (const char* own = hostText(set, number)) {
    *text = own;
    *length = static_cast<int32_t>(std::strlen(own));
    return 0;
  }
  return msgText(set, number, text, length);
}

// A failure a test injects is the length answered, after the copy: the
// caller must not trust it past its room.
int32_t svcMsgCopyImpl(char* buffer, int32_t room, int32_t set, int32_t number) {
  const std::optional<int32_t> answer = enter("svcMsgCopy " + messageName(set, number));
  int32_t length = 0;
  if (const char* own = hostText(set, number)) {
    if (buffer != nullptr && room > 0) {
      // One byte is kept for the terminating zero. "Enter the user ID" has 17 characters; with
      // room for 10 it is cut to the 9 of "Enter the", and 9 is the length answered.
      length = static_cast<int32_t>(std::min<size_t>(std::strlen(own), static_cast<size_t>(room - 1)));
      std::memcpy(buffer, own, static_cast<size_t>(length));
      buffer[length] = '\0';
    }
  } else {
    length = msgCopy(buffer, room, set, number);
  }
  return answer ? *answer : length;
}

int32_t svcPutMsgImpl(StatusCode message, ...) {
  // The low 11 bits are the number and the next 11 the set: 417794 is 204 * 2048 + 2, so set 204,
  // number 2. The mask drops the bits above, and the unsigned cast keeps the sign out of the
  // shift.
  const int32_t set = (static_cast<uint32_t>(message) >> 11) & 0x7FF, number = message & 0x7FF;
  std::string entry = "svcPutMsg " + std::to_string(set) + ":" + std::to_string(number);
  // The further arguments are read for the host's own texts alone, because their directives are
  // known here. Other messages are logged by set and number.
  if (const char* own = hostText(set, number)) {
    char line[1024];
    va_list args;
    va_start(args, message);
    // A longer line is cut at 1023 characters.
    std::vsnprintf(line, sizeof line, own, args);
    va_end(args);
    entry += std::string(" ") + line;
  }
  // Comes after the text is built, so a failure is matched against the filled-in message and not
  // just its number.
  if (auto failure = enter(entry)) return *failure;
  return 0;
}

int32_t svcReportStatusImpl(void*, StatusCode status) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(status));
  logCall(std::string("svcReportStatus ") + hex);
  shownStatus(status);
  return 0;
}

// As the slots hold void pointers, these checks are what ties each function to the type its
// callers use.
static_assert(std::is_same_v<decltype(ttParseFormatImpl), TtParseFormatFn>);
static_assert(std::is_same_v<decltype(svcFormatLookupImpl), SvcFormatLookupFn>);
static_assert(std::is_same_v<decltype(coreNumOptionImpl), CoreNumOptionFn>);
static_assert(std::is_same_v<decltype(coreMsgTextImpl), CoreMsgTextFn>);
static_assert(std::is_same_v<decltype(svcPutMsgImpl), SvcPutMsgFn>);
static_assert(std::is_same_v<decltype(svcMsgCopyImpl), SvcMsgCopyFn>);
static_assert(std::is_same_v<decltype(svcReportStatusImpl), SvcReportStatusFn>);

ServiceGroup formatServices([] {
  // Options from an earlier setup are dropped here, so a test has to call setNumOption after this
  // has run.
  numOptions().clear();
  setSlot(0, 95, reinterpret_cast<void*>(&coreMsgTextImpl));
  setSlot(0, 267, reinterpret_cast<void*>(&coreNumOptionImpl));
  setSlot(39, 27, reinterpret_cast<void*>(&svcFormatLookupImpl));
  setSlot(39, 70, reinterpret_cast<void*>(&svcPutMsgImpl));
  setSlot(39, 74, reinterpret_cast<void*>(&svcMsgCopyImpl));
  setSlot(39, 130, reinterpret_cast<void*>(&svcReportStatusImpl));
  setSlot(40, 244, reinterpret_cast<void*>(&ttParseFormatImpl));
});
}  // namespace

// A later value for the same name replaces the earlier one.
void setNumOption(const std::string& name, double value) { numOptions()[name] = value; }

}  // namespace standin
