// What the files that put names into SQL and run statements share: the
// quoting flags of appendident, the answer of an existence test, calls
// through the routine vector, and a bounded copy of a name for trace lines.
#pragma once
#include <cstring>
#include <string_view>

#include "frame/controlblock.h"
#include "frame/routines.h"

namespace names {

// Quoting flags of appendident; they combine.
constexpr uint32_t kTable = 0x01;
constexpr uint32_t kColumn = 0x02;
constexpr uint32_t kAlways = 0x04;
constexpr uint32_t kSchema = 0x08;
constexpr uint32_t kScratch = 0x10;   // an empty name stands for the scratch database

// ipexist's answer for a table that does not exist; not a StatusCode.
constexpr int32_t kNoSuchTable = -12345;

// 0 when the name may go into SQL as appendident would write it with these
// flags (quoted or bare by the options), else the refusal appendident gives.
StatusCode checkident(const ConnectionContext* conn, const OptionSet* libopts, const OptionSet* dsopts,
                      std::string_view name, uint32_t flags);

// The engine's own callers take the vector slots the host calls, so that a
// routine the host replaced there is the one that runs.
inline StatusCode vectorTableName(StatementContext* ctx, SqlTextBuffer* out) {
  return reinterpret_cast<decltype(&iptblname)>(ctx->connection->ecb->iptblname)(ctx, out);
}
inline StatusCode vectorExec(StatementContext* ctx, char* text) {
  return reinterpret_cast<decltype(&ipexec)>(ctx->connection->ecb->ipexec)(ctx, text);
}

// A counted text as a NUL-terminated one for "%s" in a trace line, cut at
// 256 bytes.
struct TraceText {
  char text[257];
  explicit TraceText(const CountedText& t) : TraceText(t.text, t.length) {}
  TraceText(const char* from, int32_t length) {
    const int32_t n = from == nullptr || length < 0 ? 0 : (length < 256 ? length : 256);
    if (n > 0) std::memcpy(text, from, static_cast<size_t>(n));
    text[n] = '\0';
  }
};


}  // namespace names
