// Routines of the vector that are not built yet: each traces its entry when
// the engine trace is on and answers X_ENOSUP. A line goes when its routine
// lands in its own file.
#include "frame/hostcalls.h"
#include "frame/routines.h"
#include "frame/statusnames.h"

namespace {
void traceEnter(const char* name) {
  if (engineTraceOn()) coreTrace("IMPALA:  Enter %s", name);
}
}  // namespace

#define PLACEHOLDER(name) \
  StatusCode name(...) {  \
    traceEnter(#name);    \
    return X_ENOSUP;      \
  }

PLACEHOLDER(ipconinf)
PLACEHOLDER(ipexec)
PLACEHOLDER(ipdesc)
PLACEHOLDER(ipgbuf)
PLACEHOLDER(ipgeti)
PLACEHOLDER(ipget)
PLACEHOLDER(ipgett)
PLACEHOLDER(ipfbuf)
PLACEHOLDER(ipoload)
PLACEHOLDER(ipins)
PLACEHOLDER(ipupd)
PLACEHOLDER(ipdel)
PLACEHOLDER(ipforc)
PLACEHOLDER(ipgcnam)
PLACEHOLDER(ipdxset)
PLACEHOLDER(ipdesctq)
PLACEHOLDER(ipopen)
PLACEHOLDER(ipclose)
PLACEHOLDER(ipqidx)
PLACEHOLDER(ipfmidx)
PLACEHOLDER(iptblname)
PLACEHOLDER(ipqmem)
PLACEHOLDER(ipfwdctlsql)
PLACEHOLDER(ipfwdsql)
PLACEHOLDER(ipptprep)
PLACEHOLDER(ipdesct)
PLACEHOLDER(iplibinf)
PLACEHOLDER(iplibfre)
PLACEHOLDER(ipdelm)
PLACEHOLDER(ipdescr)
PLACEHOLDER(ipcollst)
PLACEHOLDER(ipnoupd)
PLACEHOLDER(ipalcol)
PLACEHOLDER(ipprep)
PLACEHOLDER(ipfcnam)
PLACEHOLDER(ipclnam)
PLACEHOLDER(ipdjqtb)
PLACEHOLDER(ipexist)
PLACEHOLDER(ipfwdsqlend)
PLACEHOLDER(ipfwdctlend)
PLACEHOLDER(ipgtkey)
PLACEHOLDER(iprnmm)
PLACEHOLDER(ipcrtop)

// Weak, so the real appendident replaces it without touching this file.
__attribute__((weak)) StatusCode appendident(ConnectionContext*, OptionSet*, OptionSet*, const char*, int32_t,
                                             uint32_t, SqlTextBuffer*) {
  traceEnter("appendident");
  return X_ENOSUP;
}
