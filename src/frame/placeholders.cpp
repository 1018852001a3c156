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

WEAK StatusCode ipgbuf(StatementContext*, void**, void*) { return enter("ipgbuf"); }
WEAK StatusCode ipbind(StatementContext*) { return enter("ipbind"); }
WEAK StatusCode ipfbuf(StatementContext*) { return enter("ipfbuf"); }
WEAK StatusCode ipgeti(StatementContext*, IndexRequest*) { return enter("ipgeti"); }
WEAK StatusCode ipget(StatementContext*) { return enter("ipget"); }
WEAK StatusCode ipgett(StatementContext*) { return enter("ipgett"); }
WEAK StatusCode ipdxset(StatementContext*, IndexRequest*) { return enter("ipdxset"); }
WEAK StatusCode ipdxgti(StatementContext*, IndexRequest*) { return enter("ipdxgti", X_ENOSUP); }
WEAK StatusCode ipptprep(StatementContext*, const char*, int32_t) { return enter("ipptprep"); }
WEAK StatusCode ipqmem(StatementContext*) { return enter("ipqmem"); }
WEAK StatusCode ipqidx(StatementContext*, const CountedText*) { return enter("ipqidx"); }
WEAK StatusCode ipfmidx(StatementContext*, IndexMember*, const CountedText*, const CountedText*, const ColumnList*) { return enter("ipfmidx"); }
WEAK StatusCode ipgtkey(StatementContext*, int32_t, int32_t, const char* const*, const int32_t*) { return enter("ipgtkey"); }
WEAK StatusCode ipfwdctlsql(StatementContext*) { return enter("ipfwdctlsql"); }
WEAK StatusCode ipfwdsql(StatementContext*, void*, int32_t) { return enter("ipfwdsql"); }
WEAK StatusCode ipfwdsqlend(StatementContext*, void*, void*) { return enter("ipfwdsqlend"); }
WEAK StatusCode ipfwdctlend(StatementContext*, void*, void*) { return enter("ipfwdctlend"); }
WEAK int32_t impalaInit(StatementContext*) { return enter("impalaInit"); }
WEAK StatusCode impalaWriteRow(StatementContext*, const char*) { return enter("impalaWriteRow", X_ENOSUP); }
WEAK StatusCode impalaTerm(StatementContext* ctx) { return enter("impalaTerm", bulkFileOpen(ctx) ? X_ENOSUP : 0); }
