// The engine's routines that the routine vector and value hooks hold, and the
// creation routines of the frame. A routine still to be built is declared
// with open arguments; its own file gives the real declaration when it lands.
#pragma once
#include "frame/controlblock.h"
#include "connect/connect.h"
#include "frame/sqlgen.h"
#include "options/options.h"
#include "sql/formats.h"
#include "sql/funcmap.h"
#include "sql/outdesc.h"

StatusCode ipcreate(void* unused, CreationRecord* record);
StatusCode ipdestroy(EngineControlBlock* ecb);
StatusCode ipinit(EngineControlBlock* ecb);
StatusCode ipterm(EngineControlBlock* ecb);
StatusCode ipnoop(...);

// Called by ipinit only: the SQL word cache, and the interrupt listener's
// start (0, kNoMemory, or -1 when it cannot run) and stop.
StatusCode transcodesqlwords(EngineControlBlock* ecb);
StatusCode startintrlistener(EngineControlBlock* ecb);
void stopintrlistener(EngineControlBlock* ecb);

// Stores the 83 engine routines into the block's vector and hook slots.
void storevector(EngineControlBlock* ecb);

// SQL value hooks (sql/hooks.cpp): the generator's value, an argument the
// engine ignores, the generator's context.
StatusCode ipdathook(SqlValue* value, void* ignored, SqlGenContext* gen);
StatusCode iptimhook(SqlValue* value, void* ignored, SqlGenContext* gen);
StatusCode ipdtmhook(SqlValue* value, void* ignored, SqlGenContext* gen);
StatusCode ipcolref(SqlValue* value, void* ignored, SqlGenContext* gen);
StatusCode ipintvhook(SqlValue* value, void* ignored, SqlGenContext* gen);
int32_t ipcoltyp(SqlValue* value, SqlGenContext* gen);   // the type class, also stored in the value
StatusCode iptrimc(SqlValue* value);                      // always kHostDefault
StatusCode ipnohdl();
StatusCode ipnocnv();

// Constant formatters of the routine vector (sql/literals.cpp).
StatusCode ipfmdat(SqlGenObject* host, double value, ConstantText* out);
StatusCode ipfmtim(SqlGenObject* host, double value, ConstantText* out);
StatusCode ipfmdtm(SqlGenObject* host, double value, ConstantText* out);
StatusCode ipfmnone(SqlGenObject* host, double value, ConstantText* out);
StatusCode ipfmint(SqlGenObject* host, double value, ConstantText* out);

// Appends one identifier, quoted by the engine's rules (sql/names.cpp). Until
// that file lands a weak stand-in in placeholders.cpp answers X_ENOSUP.
StatusCode appendident(ConnectionContext* conn, OptionSet* libopts, OptionSet* dsopts, const char* name,
                       int32_t namelen, uint32_t flags, SqlTextBuffer* out);

// Not built yet (each answers X_ENOSUP from placeholders.cpp).
StatusCode ipconinf(...);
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
StatusCode ipclnam(...);
StatusCode ipdjqtb(...);
StatusCode ipexist(...);
StatusCode ipfwdsqlend(...);
StatusCode ipfwdctlend(...);
StatusCode ipgtkey(...);
StatusCode iprnmm(...);
StatusCode ipcrtop(...);
