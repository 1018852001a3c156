// The stand-in host's option service: describes the engine's option rows in
// the host's own record, and feeds option texts to the engine's parse routines.
#include "host/runtime/optionservice.h"

#include <cstring>
#include <string>

#include "host/runtime/standin.h"

namespace {

// Copies option rows into the host's fixed-size description records and drives an option parser
// over a whole text. The engine reaches the first through the service table; tests can make a
// chosen describe call fail through the two variables here. The parse loop calls the engine's
// routine until the text is used up, the routine fails, or it stops making progress.
int g_failCall = 0;
StatusCode g_failStatus = 0;

// Needs 33 bytes at out: up to 32 characters, longer names being cut, plus the NUL. A null name
// leaves out untouched.
void copyName(char* out, const char* name) {
  if (!name) return;
  std::strncpy(out, name, 32);
  out[32] = '\0';
}

StatusCode describe(const OptionEntry* table, int32_t rows, void* buffer, MemoryPool*) {
  // Fires once: set to 2, the first call lowers it to 1 and runs normally, the second reaches 0
  // and fails, and later calls run normally again.
  if (g_failCall > 0 && --g_failCall == 0) return g_failStatus;
  if (!table || !buffer || rows < 0) return static_cast<StatusCode>(0x80003817);
  auto* out = static_cast<StandinOptionDescription*>(buffer);
  for (int32_t r = 0; r < rows; ++r) {
    const OptionEntry& row = table[r];
    StandinOptionDescription& d = out[r];
    // Clearing first leaves unused name and keyword places as empty strings.
    std::memset(&d, 0, sizeof d);
    for (int n = 0; n < row.nameCount && n < kOptMaxNames; ++n) copyName(d.names[n], row.names[n]);
    d.kind = row.kind;
    d.valueClass = row.valueClass;
    d.help[0] = row.helpCategory;
    d.help[1] = row.helpShort;
    d.help[2] = row.helpLong;
    d.keywordCount = row.keywordCount;
    for (int k = 0; k < row.keywordCount && k < kOptMaxKeywords; ++k) copyName(d.keywords[k], row.keywords[k]);
    d.credential = (row.marks & kOptCredential) ? 1 : 0;
  }
  return 0;
}

}  // namespace

// One static table serves all callers, so the returned pointer stays valid; entries not set here
// are null.
OptionServiceTable* standinOptionService() {
  static OptionServiceTable table{};
  table.optDescribe = describe;
  return &table;
}

// A call of 1 fails the very next describe; 0 turns the failure off.
void standinFailDescribe(int call, StatusCode rc) {
  g_failCall = call;
  g_failStatus = rc;
}

StatusCode standinParseOptionText(OptionParseRoutine* routine, OptionSet* set, EngineControlBlock* ecb,
                                  std::string_view text, OptionParseStatus* status) {
  OptionParseRequest q{};
  // The request points at this local, so the pointer is good only until this function returns.
  uint32_t dataSetWord = 1;
  q.text = text.data();
  q.textLength = static_cast<int32_t>(text.size());
  q.pool = set ? set->pool : nullptr;
  q.status = status;
  q.dataSetWord = &dataSetWord;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  for (;;) {
    // Looks past blanks only to see whether anything is left; the routine's own position is not
    // moved. Empty or blank text therefore succeeds without a call.
    size_t at = static_cast<size_t>(q.position);
    while (at < text.size() && blank(text[at])) ++at;
    if (at >= text.size()) return 0;
    int32_t before = q.position;
    if (StatusCode rc = routine(&q, set, ecb)) return rc;
    // Without this check, a routine that succeeds but does not advance would loop forever. For
    // "colour=red" the word reported is "colour".
    if (q.position <= before) {   // the parser took nothing
      // The word it stopped at, never a value: a value may be a password.
      size_t end = at;
      while (end < text.size() && !blank(text[end]) && text[end] != '=') ++end;
      standin::setHostMsgArgs({std::string(text.substr(at, end - at))});
      return static_cast<StatusCode>(0x80003815);
    }
  }
}
