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
}  // namespace

#define WEAK __attribute__((weak))

WEAK StatusCode ipdesc(StatementContext*) { return enter("ipdesc"); }
WEAK StatusCode ipgbuf(StatementContext*, void**, void*) { return enter("ipgbuf"); }
WEAK StatusCode ipbind(StatementContext*) { return enter("ipbind"); }
WEAK StatusCode ipfbuf(StatementContext*) { return enter("ipfbuf"); }
WEAK StatusCode ipgeti(StatementContext*, IndexRequest*) { return enter("ipgeti"); }
WEAK StatusCode ipget(StatementContext*) { return enter("ipget"); }
WEAK StatusCode ipgett(StatementContext*) { return enter("ipgett"); }
WEAK StatusCode ipcollst(StatementContext*, int32_t, SqlTextBuffer*) { return enter("ipcollst"); }
WEAK StatusCode ipgcnam(const ColumnList*, int32_t, CountedText*) { return enter("ipgcnam"); }
WEAK StatusCode ipclnam(StatementContext*, int32_t, SqlTextBuffer*, uint32_t) { return enter("ipclnam"); }
WEAK StatusCode ipfcnam(void*, const char*, uint32_t, ConstantText*) { return enter("ipfcnam"); }
WEAK StatusCode ipdjqtb(SqlGenObject*, const char*, int32_t, SqlRequest*) { return enter("ipdjqtb"); }
WEAK StatusCode ipcrtop(void*, SqlRequest*) { return enter("ipcrtop"); }
