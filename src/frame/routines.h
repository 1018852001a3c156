// The engine's routines that the routine vector and value hooks hold, and the
// creation routines of the frame. A routine still to be built is declared
// with open arguments; its own file gives the real declaration when it lands.
#pragma once
#include "frame/controlblock.h"
#include "connect/connect.h"
#include "options/options.h"
#include "sql/funcmap.h"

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
StatusCode ipexec(...);
StatusCode ipdesc(...);
StatusCode ipgbuf(...);
StatusCode ipgeti(...);
StatusCode ipget(...);
StatusCode ipgett(...);
StatusCode ipfbuf(...);
StatusCode ipoload(...);
StatusCode ipins(...);
StatusCode ipupd(...);
StatusCode ipdel(...);
StatusCode ipforc(...);
StatusCode ipgcnam(...);
StatusCode ipodesc(...);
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
StatusCode ipcolfmt(...);
StatusCode ipcollst(...);
StatusCode ipnoupd(...);
StatusCode ipalcol(...);
StatusCode ipprep(...);
StatusCode ipfcnam(...);
StatusCode ipfmdat(...);
StatusCode ipfmtim(...);
StatusCode ipfmdtm(...);
StatusCode ipclnam(...);
StatusCode ipdjqtb(...);
StatusCode ipexist(...);
StatusCode ipfwdsqlend(...);
StatusCode ipfwdctlend(...);
StatusCode ipgtkey(...);
StatusCode ipbufsize(...);
StatusCode iprnmm(...);
StatusCode ipcrtop(...);
StatusCode ipfmnone(...);
StatusCode ipfmint(...);
