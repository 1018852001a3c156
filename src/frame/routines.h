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

// Appends one identifier, quoted by the engine's rules, or refuses a name
// that could change the statement (sql/names.cpp).
StatusCode appendident(ConnectionContext* conn, OptionSet* libopts, OptionSet* dsopts, const char* name,
                       int32_t namelen, uint32_t flags, SqlTextBuffer* out);

// ---- The routines of each subsystem, by the folder that holds them.

// Engine information (connect/).
struct LibInfoRecord;
StatusCode ipconinf(EngineControlBlock* ecb, void* libraryRequest, int32_t type, void* out);
StatusCode iplibinf(EngineControlBlock* ecb, void* libraryRequest, LibInfoRecord** info);
StatusCode iplibfre(EngineControlBlock* ecb, LibInfoRecord* info);

// Open and close (transfer/openclose.cpp).
StatusCode ipopen(StatementContext* ctx);
StatusCode ipclose(StatementContext* ctx);
StatusCode ipnoupd(StatementContext* ctx);
StatusCode setconloc(StatementContext* ctx);
StatusCode setstop(StatementContext* ctx);

// Names, existence and direct execution (sql/names.cpp, sql/exec.cpp).
StatusCode iptblname(StatementContext* ctx, SqlTextBuffer* out);
StatusCode ipexist(StatementContext* ctx);   // 0, -12345 (no such table) or a status
StatusCode ipexec(StatementContext* ctx, char* text);

// Prepare and describe (transfer/prepare.cpp).
StatusCode ipprep(StatementContext* ctx);
StatusCode ipdescr(StatementContext* ctx);
StatusCode ipudesc(StatementContext* ctx);
StatusCode ipalcol(StatementContext* ctx);
StatusCode ipdesctq(StatementContext* ctx);
StatusCode ipdesct(StatementContext* ctx);

// Describe of an existing table (sql/describe.cpp).
StatusCode ipdesc(StatementContext* ctx);

// Fetch buffers, cursor and row fetch (transfer/).
StatusCode ipgbuf(StatementContext* ctx, void** record, void* ignored);
StatusCode ipbind(StatementContext* ctx);
StatusCode ipfbuf(StatementContext* ctx);
StatusCode ipgeti(StatementContext* ctx, IndexRequest* request);
StatusCode ipget(StatementContext* ctx);
StatusCode ipgett(StatementContext* ctx);

// Keyed access (transfer/keyed.cpp).
StatusCode ipdxset(StatementContext* ctx, IndexRequest* request);
StatusCode ipdxgti(StatementContext* ctx, IndexRequest* request);

// Catalog queries (sql/catalogquery.cpp).
StatusCode ipptprep(StatementContext* ctx, const char* text, int32_t length);
StatusCode ipqmem(StatementContext* ctx);
StatusCode ipqidx(StatementContext* ctx, const CountedText* table);
StatusCode ipfmidx(StatementContext* ctx, IndexMember* out, const CountedText* indexName, const CountedText* columnName,
                   const ColumnList* columns);
StatusCode ipgtkey(StatementContext* ctx, int32_t kind, int32_t count, const char* const values[],
                   const int32_t lengths[]);
StatusCode ipfwdctlsql(StatementContext* ctx);
StatusCode ipfwdsql(StatementContext* ctx, void* p, int32_t n);
StatusCode ipfwdsqlend(StatementContext* ctx, void* p, void* q);
StatusCode ipfwdctlend(StatementContext* ctx, void* p, void* q);

// Column and table references in generated SQL (sql/references.cpp).
struct SqlRequest;
StatusCode ipcollst(StatementContext* ctx, int32_t count, SqlTextBuffer* out);
StatusCode ipgcnam(const ColumnList* list, int32_t n, CountedText* name);
StatusCode ipclnam(StatementContext* ctx, int32_t n, SqlTextBuffer* out, uint32_t flags);
StatusCode ipfcnam(void* node, const char* name, uint32_t namelen, ConstantText* out);
StatusCode ipdjqtb(SqlGenObject* object, const char* table, int32_t tablelen, SqlRequest* request);
StatusCode ipcrtop(void* ignored, SqlRequest* request);

// Table DDL (sql/ddl.cpp).
struct RenameRequest;
StatusCode ipoload(StatementContext* ctx);
StatusCode ipdelm(StatementContext* ctx);
StatusCode iprnmm(StatementContext* ctx, RenameRequest* names);

// Buffered insert and flush (transfer/insert.cpp).
StatusCode ipins(StatementContext* ctx, char* record);
StatusCode ipupd(StatementContext* ctx);
StatusCode ipdel(StatementContext* ctx);
StatusCode ipforc(StatementContext* ctx);
StatusCode flushinsbuf(StatementContext* ctx);   // 0 when nothing is pending

// Bulk load (bulkload/).
int32_t impalaInit(StatementContext* ctx);
StatusCode impalaWriteRow(StatementContext* ctx, const char* record);
StatusCode impalaTerm(StatementContext* ctx);    // 0 when no data file is open
