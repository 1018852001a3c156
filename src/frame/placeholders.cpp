// Routines of the vector that are not built yet: each traces its entry when
// the engine trace is on and answers X_ENOSUP. A line goes when its routine
// lands in its own file. ipinit and ipterm are stand-ins that only make and
// free the EnginePrivateBlock, so engines can be created and destroyed.
#include "frame/hostcalls.h"
#include "frame/privateblock.h"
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
PLACEHOLDER(ipdathook)
PLACEHOLDER(iptimhook)
PLACEHOLDER(ipdtmhook)
PLACEHOLDER(ipcolref)
PLACEHOLDER(ipcoltyp)
PLACEHOLDER(iptrimc)
PLACEHOLDER(ipnohdl)
PLACEHOLDER(ipnocnv)
PLACEHOLDER(ipintvhook)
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
PLACEHOLDER(ipodesc)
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
PLACEHOLDER(ipcolfmt)
PLACEHOLDER(ipcollst)
PLACEHOLDER(ipnoupd)
PLACEHOLDER(ipalcol)
PLACEHOLDER(ipprep)
PLACEHOLDER(ipfcnam)
PLACEHOLDER(ipfmdat)
PLACEHOLDER(ipfmtim)
PLACEHOLDER(ipfmdtm)
PLACEHOLDER(ipclnam)
PLACEHOLDER(ipdjqtb)
PLACEHOLDER(ipexist)
PLACEHOLDER(ipfwdsqlend)
PLACEHOLDER(ipfwdctlend)
PLACEHOLDER(ipgtkey)
PLACEHOLDER(ipbufsize)
PLACEHOLDER(iprnmm)
PLACEHOLDER(ipcrtop)
PLACEHOLDER(ipfmnone)
PLACEHOLDER(ipfmint)

StatusCode ipinit(EngineControlBlock* ecb) {
  void* block = ecb->pool->mpAlloc(ecb->pool, sizeof(EnginePrivateBlock), kPrivateBlockFlags);
  if (block == nullptr) return kNoMemory;
  ecb->privateBlock = static_cast<EnginePrivateBlock*>(block);
  return 0;
}

StatusCode ipterm(EngineControlBlock* ecb) {
  EnginePrivateBlock* block = ecb->privateBlock;
  if (block == nullptr) return 0;
  if (block->cliModule != nullptr) coreUnloadModule(block->cliModule, 0);
  ecb->pool->mpFree(ecb->pool, block, sizeof(EnginePrivateBlock), 0);
  ecb->privateBlock = nullptr;
  return 0;
}
