// The engine's routines that the routine vector and value hooks hold, and the
// creation routines of the frame. A routine still to be built is declared
// with open arguments; its own file gives the real declaration when it lands.
#pragma once
#include "frame/controlblock.h"
#include "options/options.h"
#include "sql/formats.h"
#include "sql/outdesc.h"

StatusCode ipcreate(void* unused, CreationRecord* record);
StatusCode ipdestroy(EngineControlBlock* ecb);
StatusCode ipinit(EngineControlBlock* ecb);
StatusCode ipterm(EngineControlBlock* ecb);
StatusCode ipnoop(...);

// Stores the 83 engine routines into the block's vector and hook slots.
void storevector(EngineControlBlock* ecb);

// Not built yet (each answers X_ENOSUP from placeholders.cpp).
StatusCode ipconinf(...);
StatusCode ipdathook(...);
StatusCode iptimhook(...);
StatusCode ipdtmhook(...);
StatusCode ipcolref(...);
StatusCode ipcoltyp(...);
StatusCode iptrimc(...);
StatusCode ipnohdl(...);
StatusCode ipnocnv(...);
StatusCode ipintvhook(...);
StatusCode ipconnect(...);
StatusCode ipdisconnect(...);
StatusCode ipexec(...);
StatusCode ipdesc(...);
StatusCode ipgbuf(...);
StatusCode ipgeti(...);
StatusCode ipget(...);
StatusCode ipgett(...);
StatusCode ipfbuf(...);
StatusCode ipdsname(...);
StatusCode ipoload(...);
StatusCode ipins(...);
StatusCode ipupd(...);
StatusCode ipdel(...);
StatusCode ipforc(...);
StatusCode ipgcnam(...);
StatusCode ipdxset(...);
StatusCode ipdesctq(...);
StatusCode ipopen(...);
StatusCode ipclose(...);
StatusCode ipqidx(...);
StatusCode ipfmidx(...);
StatusCode iptblname(...);
StatusCode ipqmem(...);
StatusCode ipfwdctlsql(...);
StatusCode ipfwdsql(...);
StatusCode ipptprep(...);
StatusCode ipdesct(...);
StatusCode iplibinf(...);
StatusCode iplibfre(...);
StatusCode ipdelm(...);
StatusCode ipdescr(...);
StatusCode ipcollst(...);
StatusCode ipnoupd(...);
StatusCode ipalcol(...);
StatusCode ipprep(...);
StatusCode ipfcnam(...);
StatusCode ipfmdat(...);
StatusCode ipfmtim(...);
StatusCode ipfmdtm(...);
StatusCode ipconnmatch(...);
StatusCode ipclnam(...);
StatusCode ipdjqtb(...);
StatusCode ipexist(...);
StatusCode ipfwdsqlend(...);
StatusCode ipfwdctlend(...);
StatusCode ipipfnc(...);
StatusCode ipgtkey(...);
StatusCode iprnmm(...);
StatusCode ipcrtop(...);
StatusCode ipfmnone(...);
StatusCode ipfmint(...);
