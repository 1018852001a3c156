// Weak stand-ins for the routines still being built: each traces its entry
// when the engine trace is on and answers X_ENOSUP, except where the caller
// needs "nothing pending" (0) or "not handled here" (0x8000080B) until the
// real routine lands. The flush and the bulk-load finish answer 0 only while
// nothing is pending, so rows they cannot write never pass for written.
// A strong definition anywhere replaces its line here.
#include "frame/filerecord.h"
#include "frame/hostcalls.h"
#include "frame/routines.h"
#include "frame/statusnames.h"

namespace {
StatusCode enter(const char* name, StatusCode rc = X_ENOSUP) {
  if (engineTraceOn()) coreTrace("IMPALA:  Enter %s", name);
  return rc;
}
bool bulkFileOpen(const StatementContext* ctx) {
  return ctx != nullptr && ctx->file != nullptr && (ctx->file->flags & FR_BULKFILE) != 0;
}
}  // namespace

#define WEAK __attribute__((weak))

WEAK int32_t impalaInit(StatementContext*) { return enter("impalaInit"); }
WEAK StatusCode impalaWriteRow(StatementContext*, const char*) { return enter("impalaWriteRow", X_ENOSUP); }
WEAK StatusCode impalaTerm(StatementContext* ctx) { return enter("impalaTerm", bulkFileOpen(ctx) ? X_ENOSUP : 0); }
