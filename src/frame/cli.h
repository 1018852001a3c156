// The host's call-level interface, routine group 547 (module ZAVIMPLA): one
// typed signature per slot and one wrapper per routine. Each slot forwards to
// the ODBC function its name gives; results are ODBC return codes (0 and 1
// success, 100 no data, anything else a failure described in the ErrorRecord).
// Handles are the interface's own and opaque to the engine.
#pragma once
#include "frame/binding.h"
#include "frame/module.h"

// Gives the engine typed calls into the host's ODBC layer: a wrapper looks up its slot through
// cliSlot, passes its arguments on unchanged and returns the routine's code as it came. Handles
// are made in order, environment, connection, then statement, and are given up in reverse. A
// statement is prepared and executed, run directly or filled by a catalog function, and its rows
// are then described, bound and fetched the same way. Nothing is remembered between calls, so
// keeping the order is up to the caller, who tests results with clisucceeded and handles 100
// separately, since that test counts it as not successful.
struct StatementContext;
// A forward declaration is enough for both contexts, because the wrappers only hand the pointers
// on and never look inside.
struct ConnectionContext;

// cliSlot passes this to hostSlot for every lookup, so all the wrappers move together with this
// one number.
constexpr int kCliGroup = 547;
constexpr int32_t kCliGroupVersion = 11;
// One more than the highest slot called below, 42 in cliRowCount; a routine added at slot 43 would
// raise this to 44. Slots 0, 1, 7, 20 and 33 to 36 have no signature here.
constexpr int kCliSlotCount = 43;  // slots 0..42; unlisted slots are null

using CliHandle = void*;

// A call-level-interface result that counts as success: success, or success
// with information.
inline bool clisucceeded(int32_t rc) { return rc == 0 || rc == 1; }

// ---- environment and connection ---------------------------------------------
using CliAllocEnvFn = int32_t(CliHandle* env, ErrorRecord* err);                                     // 2
using CliFreeEnvFn = int32_t(CliHandle env, ErrorRecord* err);                                       // 3
using CliAllocStmtFn = int32_t(CliHandle conn, CliHandle* stmt, int32_t stmtNumber, ErrorRecord* err);  // 4
// option 0 SQL_CLOSE, 1 SQL_DROP
using CliFreeStmtFn = int32_t(ConnectionContext* cctx, CliHandle stmt, int32_t option, int32_t stmtNumber,
                              ErrorRecord* err);                                                     // 5
using CliAllocConnectFn = int32_t(CliHandle env, CliHandle* conn, ErrorRecord* err);                 // 6
// prompt 0 SQL_DRIVER_NOPROMPT; result 100 means the user cancelled
using CliDriverConnectFn = int32_t(ConnectionContext* cctx, CliHandle env, CliHandle conn, const char* connString,
                                   char* out, int16_t outSize, int16_t* outLength, int32_t prompt,
                                   ErrorRecord* err);                                                // 8
using CliDisconnectFn = int32_t(CliHandle conn, ErrorRecord* err);                                   // 9

// ---- statements -------------------------------------------------------------
using CliPrepareFn = int32_t(StatementContext* ctx, CliHandle stmt, const char* text, int32_t length,
                             ErrorRecord* err);                                                      // 10
using CliNumResultColsFn = int32_t(CliHandle stmt, int16_t* count, ErrorRecord* err);                // 11
// Describes columns 1..record->columnCount into record->columns.
using CliDescribeColsFn = int32_t(ConnectionContext* cctx, CliHandle stmt, BindingRecord* record,
                                  ErrorRecord* err);                                                 // 12
using CliBindColFn = int32_t(CliHandle stmt, uint16_t column, int16_t cType, void* buffer, int64_t length,
                             int64_t* indicator, ErrorRecord* err);                                  // 13
// ioType 1 SQL_PARAM_INPUT
using CliBindParameterFn = int32_t(CliHandle stmt, uint16_t number, int16_t ioType, int16_t cType, int16_t sqlType,
                                   uint64_t size, int16_t digits, void* value, int64_t length, int64_t* indicator,
                                   ErrorRecord* err);                                                // 14
using CliExecuteFn = int32_t(StatementContext* ctx, CliHandle stmt, ErrorRecord* err);               // 15
using CliExecDirectFn = int32_t(StatementContext* ctx, CliHandle stmt, const char* text, int32_t length,
                                ErrorRecord* err);                                                   // 16
using CliFetchFn = int32_t(StatementContext* ctx, CliHandle stmt, ErrorRecord* err);                 // 17
// orientation 1 SQL_FETCH_NEXT; fills the bound block, the rows fetched and
// one status per row of the row array size set on the statement.
using CliExtendedFetchFn = int32_t(StatementContext* ctx, CliHandle stmt, uint16_t orientation, int64_t offset,
                                   int64_t* rowsFetched, uint16_t* rowStatus, ErrorRecord* err);    // 18
// direction 2 SQL_FETCH_FIRST, 1 SQL_FETCH_NEXT
using CliDataSourcesFn = int32_t(CliHandle env, uint16_t direction, char* name, int16_t nameSize,
                                 int16_t* nameLength, char* description, int16_t descriptionSize,
                                 int16_t* descriptionLength, ErrorRecord* err);                     // 19
// The connection is the one cliDriverConnect tied to the context.
using CliGetInfoFn = int32_t(ConnectionContext* cctx, uint16_t infoType, void* buffer, int16_t size,
                             int16_t* length, ErrorRecord* err);                                     // 21
using CliGetTypeInfoFn = int32_t(CliHandle stmt, int16_t dataType, ErrorRecord* err);                // 22

// ---- catalog functions: texts with int16 lengths (null text, length 0 = none)
using CliTablesFn = int32_t(StatementContext* ctx, CliHandle stmt, const char* catalog, int16_t catalogLength,
                            const char* schema, int16_t schemaLength, const char* table, int16_t tableLength,
                            const char* tableTypes, int16_t tableTypesLength, ErrorRecord* err);    // 23
using CliTablePrivilegesFn = int32_t(StatementContext* ctx, CliHandle stmt, const char* catalog,
                                     int16_t catalogLength, const char* schema, int16_t schemaLength,
                                     const char* table, int16_t tableLength, ErrorRecord* err);      // 24
using CliSpecialColumnsFn = int32_t(StatementContext* ctx, CliHandle stmt, uint16_t identifierType,
                                    const char* catalog, int16_t catalogLength, const char* schema,
                                    int16_t schemaLength, const char* table, int16_t tableLength, uint16_t scope,
                                    uint16_t nullable, ErrorRecord* err);                            // 25
using CliColumnsFn = int32_t(StatementContext* ctx, CliHandle stmt, const char* catalog, int16_t catalogLength,
                             const char* schema, int16_t schemaLength, const char* table, int16_t tableLength,
                             const char* column, int16_t columnLength, ErrorRecord* err);            // 26
using CliColumnPrivilegesFn = CliColumnsFn;                                                          // 27
using CliProceduresFn = int32_t(StatementContext* ctx, CliHandle stmt, const char* catalog, int16_t catalogLength,
                                const char* schema, int16_t schemaLength, const char* procedure,
                                int16_t procedureLength, ErrorRecord* err);                          // 28
using CliProcedureColumnsFn = int32_t(StatementContext* ctx, CliHandle stmt, const char* catalog,
                                      int16_t catalogLength, const char* schema, int16_t schemaLength,
                                      const char* procedure, int16_t procedureLength, const char* column,
                                      int16_t columnLength, ErrorRecord* err);                       // 29
using CliPrimaryKeysFn = CliTablePrivilegesFn;                                                       // 30
using CliForeignKeysFn = int32_t(StatementContext* ctx, CliHandle stmt, const char* pkCatalog,
                                 int16_t pkCatalogLength, const char* pkSchema, int16_t pkSchemaLength,
                                 const char* pkTable, int16_t pkTableLength, const char* fkCatalog,
                                 int16_t fkCatalogLength, const char* fkSchema, int16_t fkSchemaLength,
                                 const char* fkTable, int16_t fkTableLength, ErrorRecord* err);      // 31
// unique 0 SQL_INDEX_UNIQUE, 1 SQL_INDEX_ALL; accuracy 0 SQL_QUICK, 1 SQL_ENSURE
using CliStatisticsFn = int32_t(StatementContext* ctx, CliHandle stmt, const char* catalog, int16_t catalogLength,
                                const char* schema, int16_t schemaLength, const char* table, int16_t tableLength,
                                uint16_t unique, uint16_t accuracy, ErrorRecord* err);               // 32

// ---- attributes, cancel, diagnostics ----------------------------------------
// length -6 SQL_IS_INTEGER (value carries the number), else the text length
using CliSetConnectAttrFn = int32_t(CliHandle conn, int32_t attribute, void* value, int32_t length,
                                    ErrorRecord* err);                                               // 37
using CliSetStmtAttrFn = int32_t(ConnectionContext* cctx, CliHandle stmt, int32_t attribute, void* value,
                                 int32_t length, ErrorRecord* err);                                  // 38
using CliCancelFn = int32_t(CliHandle stmt, ErrorRecord* err);                                       // 39
// The first diagnostic of the most specific handle given, into the ErrorRecord.
using CliErrorFn = int32_t(CliHandle env, CliHandle conn, CliHandle stmt, int16_t messageSize,
                           ErrorRecord* err);                                                        // 40
// The interface's interrupt listener routine (it takes the InterruptListener), or null.
using CliListenerEntryFn = void*();                                                                  // 41
using CliRowCountFn = int32_t(CliHandle stmt, int64_t* count, ErrorRecord* err);                     // 42

// ---- wrappers -----------------------------------------------------------------
// Every slot of the interface, with its type; the wrappers reach each slot
// through it.
using CliSlots = HostSlotTable<
    HostSlotEntry<kCliGroup, 2, CliAllocEnvFn>, HostSlotEntry<kCliGroup, 3, CliFreeEnvFn>,
    HostSlotEntry<kCliGroup, 4, CliAllocStmtFn>, HostSlotEntry<kCliGroup, 5, CliFreeStmtFn>,
    HostSlotEntry<kCliGroup, 6, CliAllocConnectFn>, HostSlotEntry<kCliGroup, 8, CliDriverConnectFn>,
    HostSlotEntry<kCliGroup, 9, CliDisconnectFn>, HostSlotEntry<kCliGroup, 10, CliPrepareFn>,
    HostSlotEntry<kCliGroup, 11, CliNumResultColsFn>, HostSlotEntry<kCliGroup, 12, CliDescribeColsFn>,
    HostSlotEntry<kCliGroup, 13, CliBindColFn>, HostSlotEntry<kCliGroup, 14, CliBindParameterFn>,
    HostSlotEntry<kCliGroup, 15, CliExecuteFn>, HostSlotEntry<kCliGroup, 16, CliExecDirectFn>,
    HostSlotEntry<kCliGroup, 17, CliFetchFn>, HostSlotEntry<kCliGroup, 18, CliExtendedFetchFn>,
    HostSlotEntry<kCliGroup, 19, CliDataSourcesFn>, HostSlotEntry<kCliGroup, 21, CliGetInfoFn>,
    HostSlotEntry<kCliGroup, 22, CliGetTypeInfoFn>, HostSlotEntry<kCliGroup, 23, CliTablesFn>,
    HostSlotEntry<kCliGroup, 24, CliTablePrivilegesFn>, HostSlotEntry<kCliGroup, 25, CliSpecialColumnsFn>,
    HostSlotEntry<kCliGroup, 26, CliColumnsFn>, HostSlotEntry<kCliGroup, 27, CliColumnPrivilegesFn>,
    HostSlotEntry<kCliGroup, 28, CliProceduresFn>, HostSlotEntry<kCliGroup, 29, CliProcedureColumnsFn>,
    HostSlotEntry<kCliGroup, 30, CliPrimaryKeysFn>, HostSlotEntry<kCliGroup, 31, CliForeignKeysFn>,
    HostSlotEntry<kCliGroup, 32, CliStatisticsFn>, HostSlotEntry<kCliGroup, 37, CliSetConnectAttrFn>,
    HostSlotEntry<kCliGroup, 38, CliSetStmtAttrFn>, HostSlotEntry<kCliGroup, 39, CliCancelFn>,
    HostSlotEntry<kCliGroup, 40, CliErrorFn>, HostSlotEntry<kCliGroup, 41, CliListenerEntryFn>,
    HostSlotEntry<kCliGroup, 42, CliRowCountFn>>;

template <int S>
inline typename HostSlotTypeOf<kCliGroup, S, CliSlots>::type* cliRoutine() {
  return hostSlot<typename HostSlotTypeOf<kCliGroup, S, CliSlots>::type>(kCliGroup, S);
}

inline int32_t cliAllocEnv(CliHandle* env, ErrorRecord* err) { return cliRoutine<2>()(env, err); }
inline int32_t cliFreeEnv(CliHandle env, ErrorRecord* err) { return cliRoutine<3>()(env, err); }
inline int32_t cliAllocStmt(CliHandle conn, CliHandle* stmt, int32_t stmtNumber, ErrorRecord* err) {
  return cliRoutine<4>()(conn, stmt, stmtNumber, err);
}
inline int32_t cliFreeStmt(ConnectionContext* cctx, CliHandle stmt, int32_t option, int32_t stmtNumber,
                           ErrorRecord* err) {
  return cliRoutine<5>()(cctx, stmt, option, stmtNumber, err);
}
inline int32_t cliAllocConnect(CliHandle env, CliHandle* conn, ErrorRecord* err) {
  return cliRoutine<6>()(env, conn, err);
}
inline int32_t cliDriverConnect(ConnectionContext* cctx, CliHandle env, CliHandle conn, const char* connString,
                                char* out, int16_t outSize, int16_t* outLength, int32_t prompt, ErrorRecord* err) {
  return cliRoutine<8>()(cctx, env, conn, connString, out, outSize, outLength, prompt, err);
}
inline int32_t cliDisconnect(CliHandle conn, ErrorRecord* err) { return cliRoutine<9>()(conn, err); }
inline int32_t cliPrepare(StatementContext* ctx, CliHandle stmt, const char* text, int32_t length, ErrorRecord* err) {
  return cliRoutine<10>()(ctx, stmt, text, length, err);
}
inline int32_t cliNumResultCols(CliHandle stmt, int16_t* count, ErrorRecord* err) {
  return cliRoutine<11>()(stmt, count, err);
}
inline int32_t cliDescribeCols(ConnectionContext* cctx, CliHandle stmt, BindingRecord* record, ErrorRecord* err) {
  return cliRoutine<12>()(cctx, stmt, record, err);
}
inline int32_t cliBindCol(CliHandle stmt, uint16_t column, int16_t cType, void* buffer, int64_t length,
                          int64_t* indicator, ErrorRecord* err) {
  return cliRoutine<13>()(stmt, column, cType, buffer, length, indicator, err);
}
inline int32_t cliBindParameter(CliHandle stmt, uint16_t number, int16_t ioType, int16_t cType, int16_t sqlType,
                                uint64_t size, int16_t digits, void* value, int64_t length, int64_t* indicator,
                                ErrorRecord* err) {
  return cliRoutine<14>()(stmt, number, ioType, cType, sqlType, size, digits, value, length,
                                         indicator, err);
}
inline int32_t cliExecute(StatementContext* ctx, CliHandle stmt, ErrorRecord* err) {
  return cliRoutine<15>()(ctx, stmt, err);
}
inline int32_t cliExecDirect(StatementContext* ctx, CliHandle stmt, const char* text, int32_t length,
                             ErrorRecord* err) {
  return cliRoutine<16>()(ctx, stmt, text, length, err);
}
inline int32_t cliFetch(StatementContext* ctx, CliHandle stmt, ErrorRecord* err) {
  return cliRoutine<17>()(ctx, stmt, err);
}
inline int32_t cliExtendedFetch(StatementContext* ctx, CliHandle stmt, uint16_t orientation, int64_t offset,
                                int64_t* rowsFetched, uint16_t* rowStatus, ErrorRecord* err) {
  return cliRoutine<18>()(ctx, stmt, orientation, offset, rowsFetched, rowStatus, err);
}
inline int32_t cliDataSources(CliHandle env, uint16_t direction, char* name, int16_t nameSize, int16_t* nameLength,
                              char* description, int16_t descriptionSize, int16_t* descriptionLength,
                              ErrorRecord* err) {
  return cliRoutine<19>()(env, direction, name, nameSize, nameLength, description, descriptionSize,
                                       descriptionLength, err);
}
inline int32_t cliGetInfo(ConnectionContext* cctx, uint16_t infoType, void* buffer, int16_t size, int16_t* length,
                          ErrorRecord* err) {
  return cliRoutine<21>()(cctx, infoType, buffer, size, length, err);
}
inline int32_t cliGetTypeInfo(CliHandle stmt, int16_t dataType, ErrorRecord* err) {
  return cliRoutine<22>()(stmt, dataType, err);
}
inline int32_t cliTables(StatementContext* ctx, CliHandle stmt, const char* catalog, int16_t catalogLength,
                         const char* schema, int16_t schemaLength, const char* table, int16_t tableLength,
                         const char* tableTypes, int16_t tableTypesLength, ErrorRecord* err) {
  return cliRoutine<23>()(ctx, stmt, catalog, catalogLength, schema, schemaLength, table, tableLength,
                                  tableTypes, tableTypesLength, err);
}
inline int32_t cliTablePrivileges(StatementContext* ctx, CliHandle stmt, const char* catalog, int16_t catalogLength,
                                  const char* schema, int16_t schemaLength, const char* table, int16_t tableLength,
                                  ErrorRecord* err) {
  return cliRoutine<24>()(ctx, stmt, catalog, catalogLength, schema, schemaLength, table,
                                           tableLength, err);
}
inline int32_t cliSpecialColumns(StatementContext* ctx, CliHandle stmt, uint16_t identifierType, const char* catalog,
                                 int16_t catalogLength, const char* schema, int16_t schemaLength, const char* table,
                                 int16_t tableLength, uint16_t scope, uint16_t nullable, ErrorRecord* err) {
  return cliRoutine<25>()(ctx, stmt, identifierType, catalog, catalogLength, schema, schemaLength,
                                          table, tableLength, scope, nullable, err);
}
inline int32_t cliColumns(StatementContext* ctx, CliHandle stmt, const char* catalog, int16_t catalogLength,
                          const char* schema, int16_t schemaLength, const char* table, int16_t tableLength,
                          const char* column, int16_t columnLength, ErrorRecord* err) {
  return cliRoutine<26>()(ctx, stmt, catalog, catalogLength, schema, schemaLength, table, tableLength,
                                   column, columnLength, err);
}
inline int32_t cliColumnPrivileges(StatementContext* ctx, CliHandle stmt, const char* catalog, int16_t catalogLength,
                                   const char* schema, int16_t schemaLength, const char* table, int16_t tableLength,
                                   const char* column, int16_t columnLength, ErrorRecord* err) {
  return cliRoutine<27>()(ctx, stmt, catalog, catalogLength, schema, schemaLength, table,
                                            tableLength, column, columnLength, err);
}
inline int32_t cliProcedures(StatementContext* ctx, CliHandle stmt, const char* catalog, int16_t catalogLength,
                             const char* schema, int16_t schemaLength, const char* procedure, int16_t procedureLength,
                             ErrorRecord* err) {
  return cliRoutine<28>()(ctx, stmt, catalog, catalogLength, schema, schemaLength, procedure,
                                      procedureLength, err);
}
inline int32_t cliProcedureColumns(StatementContext* ctx, CliHandle stmt, const char* catalog, int16_t catalogLength,
                                   const char* schema, int16_t schemaLength, const char* procedure,
                                   int16_t procedureLength, const char* column, int16_t columnLength,
                                   ErrorRecord* err) {
  return cliRoutine<29>()(ctx, stmt, catalog, catalogLength, schema, schemaLength, procedure,
                                            procedureLength, column, columnLength, err);
}
inline int32_t cliPrimaryKeys(StatementContext* ctx, CliHandle stmt, const char* catalog, int16_t catalogLength,
                              const char* schema, int16_t schemaLength, const char* table, int16_t tableLength,
                              ErrorRecord* err) {
  return cliRoutine<30>()(ctx, stmt, catalog, catalogLength, schema, schemaLength, table, tableLength,
                                       err);
}
inline int32_t cliForeignKeys(StatementContext* ctx, CliHandle stmt, const char* pkCatalog, int16_t pkCatalogLength,
                              const char* pkSchema, int16_t pkSchemaLength, const char* pkTable, int16_t pkTableLength,
                              const char* fkCatalog, int16_t fkCatalogLength, const char* fkSchema,
                              int16_t fkSchemaLength, const char* fkTable, int16_t fkTableLength, ErrorRecord* err) {
  return cliRoutine<31>()(ctx, stmt, pkCatalog, pkCatalogLength, pkSchema, pkSchemaLength, pkTable,
                                       pkTableLength, fkCatalog, fkCatalogLength, fkSchema, fkSchemaLength, fkTable,
                                       fkTableLength, err);
}
inline int32_t cliStatistics(StatementContext* ctx, CliHandle stmt, const char* catalog, int16_t catalogLength,
                             const char* schema, int16_t schemaLength, const char* table, int16_t tableLength,
                             uint16_t unique, uint16_t accuracy, ErrorRecord* err) {
  return cliRoutine<32>()(ctx, stmt, catalog, catalogLength, schema, schemaLength, table, tableLength,
                                      unique, accuracy, err);
}
inline int32_t cliSetConnectAttr(CliHandle conn, int32_t attribute, void* value, int32_t length, ErrorRecord* err) {
  return cliRoutine<37>()(conn, attribute, value, length, err);
}
inline int32_t cliSetStmtAttr(ConnectionContext* cctx, CliHandle stmt, int32_t attribute, void* value, int32_t length,
                              ErrorRecord* err) {
  return cliRoutine<38>()(cctx, stmt, attribute, value, length, err);
}
inline int32_t cliCancel(CliHandle stmt, ErrorRecord* err) { return cliRoutine<39>()(stmt, err); }
inline int32_t cliError(CliHandle env, CliHandle conn, CliHandle stmt, int16_t messageSize, ErrorRecord* err) {
  return cliRoutine<40>()(env, conn, stmt, messageSize, err);
}
inline void* cliListenerEntry() { return cliRoutine<41>()(); }
inline int32_t cliRowCount(CliHandle stmt, int64_t* count, ErrorRecord* err) {
  return cliRoutine<42>()(stmt, count, err);
}
