// The stand-in host's side of messages: the catalog extension table and its
// tracked pools, loading of the catalog modules by language, lookup by set and
// number, and the formatter that fills a text's directives with the arguments
// the engine recorded.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/catalogext.h"

namespace standin {

// ---- catalog extension table (catalogext.cpp) ------------------------------
// The table handed to every catalog module. Its pools track themselves so a
// test can see that catterm and failed creations leave nothing alive.
CatalogExtensionTable* catalogExtensionTable();
int32_t liveCatalogPools();
int32_t liveCatalogBlocks();
// Makes the nth pool creation (or block allocation) from now fail; 0 clears.
void failCatalogPoolCreate(int32_t nth);
void failCatalogAlloc(int32_t nth);

// ---- catalogs (msgformat.cpp) -----------------------------------------------
// Languages: "en", "ja", "ko", "zt", "zh" (module liblumcat<language>.so).
// Loads the module on first use and keeps it loaded, so returned texts stay
// valid. NULL and *status 0x803FC0DD when the message does not exist, NULL and
// a host-side status when the module cannot be loaded (error text in *error).
const char* findMessage(std::string_view language, int32_t set, int32_t number, StatusCode* status = nullptr,
                        std::string* error = nullptr);

// The session's language for the two host services below; "en" by default.
void setSessionLanguage(std::string_view language);
std::string sessionLanguage();

// svcMsgCopy (host 39:74): copies the text of set/number into buffer, never
// more than room - 1 bytes and never half a character, ends it with NUL and
// returns its length (0 for an unknown message).
int32_t msgCopy(char* buffer, int32_t room, int32_t set, int32_t number);
// coreMsgText (host 0:95): the text in place and its length; 0, or the
// catalog's status with NULL and 0.
int32_t msgText(int32_t set, int32_t number, const char** text, int32_t* length);

// ---- formatter ----------------------------------------------------------------
// One recorded argument as coreMsgArgs received it: a text (its length may
// count the NUL; the text ends at its first NUL within the length) or an
// integer of 2, 4 or 8 bytes, read by that length.
struct MessageArg {
  const void* data;
  int32_t length;
};

struct RenderedMessage {
  std::string text;
  std::string problem;  // empty when directives and arguments agree
  bool ok() const { return problem.empty(); }
};

// Fills every directive of a catalog text. Any disagreement between the
// directives and the arguments (missing, unused or wrongly sized arguments,
// unknown directives) is reported in problem; the text is still rendered as
// far as it goes.
RenderedMessage renderMessage(std::string_view text, std::span<const MessageArg> args);

// Looks the code's set and number up in the session's language and renders
// it. Problems are also kept for tests: messageProblems() hands them over and
// clears the list.
RenderedMessage formatStatus(StatusCode code, std::span<const MessageArg> args);
std::vector<std::string> messageProblems();

// The message of a status as the user reads it: in the session's language,
// filled with the arguments recorded for it (lastMsgArgs); a status with no
// text says so in the session's language.
std::string statusText(StatusCode code);
// A status shown to the user while the engine goes on (a failed connect
// before the dialog asks again): rendered as statusText does, and the
// arguments recorded for it are used up with it.
std::string shownStatus(StatusCode code);

// ---- the host's own messages (hostmessages.cpp) ------------------------------
constexpr int32_t kEngineMessageSet = 1027;
constexpr int32_t kNoMessageSet = 2040, kNoMessageNumber = 221;   // "no text for status %s"
// The host's text of one of its own statuses in a language (English for a
// language it lacks); NULL for a status it has no text for.
const char* findHostMessage(std::string_view language, int32_t set, int32_t number);

}  // namespace standin
