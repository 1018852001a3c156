// The support module's routine slots in the EngineControlBlock: one typed
// signature per slot and one wrapper with the routine's given name.
//
// Call form: every wrapper takes the control block first, because that is
// where the slot lives (`fwTextAppend(ecb, text, length, buffer)` calls
// ecb->fwTextAppend(text, length, buffer)). The block is handed on to the
// routine only where the routine itself takes it, and then in the routine's
// own argument position (`fwChildCreate(ecb, &child, pool, record)` calls
// ecb->fwChildCreate(&child, ecb, pool, record)).
//
// The wrappers are templates only so that this header can come before the
// block's definition, which holds these signatures; they deduce the block type.
// A slot the support module may leave empty (`fwConnDescription`) is tested by
// its caller before the wrapper is used.
#pragma once
#include "frame/hostrecords.h"

// Declarations are enough here, as the signatures and wrappers pass these types by pointer. In a
// wrapper, `ecb->` depends on the template parameter, so the slot is looked up when the wrapper is
// first used; by then the block's full definition must have been included.
struct EngineControlBlock;
struct StatementContext;
struct HostColumn;
// The option parser's request and the option holder are defined in frame/optionrecords.h, which a
// caller needs in order to fill in or read their fields.
struct OptionParseRequest;
struct OptionSet;
struct FileRecord;
struct StatementRecord;

// The support module's entry, which fills its slots and data of the block.
using ModuleEntryFn = StatusCode(EngineControlBlock* ecb, int32_t argument);

// ---- text buffers ----------------------------------------------------------
using FwTextInitFn = StatusCode(MemoryPool* pool, SqlTextBuffer* buffer, int32_t capacity);      // 1656
using FwTextAppendFn = StatusCode(const char* text, int64_t length, SqlTextBuffer* buffer);      // 1664
using FwTextDropFn = StatusCode(SqlTextBuffer* buffer, int32_t n);                               // 1672
using FwTextResetFn = StatusCode(SqlTextBuffer* buffer);                                         // 1688
using FwTextFreeFn = StatusCode(SqlTextBuffer* buffer);                                          // 1696

// ---- life ------------------------------------------------------------------
using FwPostInitFn = StatusCode(EngineControlBlock* ecb);                                        // 1824
using FwInitSizesFn = StatusCode(EngineControlBlock* ecb, int32_t size, int32_t count);         // 1856
using FwTerminateFn = StatusCode(EngineControlBlock* ecb);                                       // 2064

// ---- options ---------------------------------------------------------------
using FwParseOptionsFn = StatusCode(OptionParseRequest* request);                               // 1704
using FwParseSqlFunctionsFn = StatusCode(void* request, void* member);                          // 2152

// ---- errors ----------------------------------------------------------------
using FwReportCloseFn = StatusCode(EngineControlBlock* ecb, void* session, DiagnosticArea* area,
                                   StatusCode status);                                           // 1712
using FwRecordErrorFn = StatusCode(EngineControlBlock* ecb, DiagnosticArea* area);              // 1848
using FwAdjustFailureFn = StatusCode(StatementContext* ctx, StatusCode* code);                  // 1968

// ---- child contexts --------------------------------------------------------
using FwChildDescribeFn = StatusCode(StatementContext* child, int32_t code);                    // 1728
using FwChildStepFn = StatusCode(StatementContext* child);                  // 1768, 1808, 1816, 1952
using FwChildCreateFn = StatusCode(StatementContext** child, EngineControlBlock* ecb, MemoryPool* pool,
                                   StatementRecord* input);                                      // 1944

// ---- prompt ----------------------------------------------------------------
using FwDialogCallbackFn = StatusCode(...);
using FwDialogRunFn = StatusCode(MemoryPool* pool, FwDialogCallbackFn* callback, void* title, void* fields,
                                 int32_t count);                                                 // 1984
using FwDialogStoreFn = StatusCode(void* fields, int32_t index, OptionSet* libopts, int32_t row,
                                   EngineControlBlock* ecb, StatusCode previous);               // 1992
using FwDialogPrefillFn = StatusCode(void* fields, int32_t index, OptionSet* libopts, int32_t row,
                                     MemoryPool* pool);                                          // 2000

// ---- function lists --------------------------------------------------------
using FwLoadFunctionListFn = StatusCode(void* libraryRef, void* member, MemoryPool* pool, void** list);  // 2128
using FwFillFunctionRowsFn = StatusCode(void* list);                                            // 2136

// ---- descriptions ----------------------------------------------------------
using FwDescribeType4Fn = StatusCode(void* out, void* libraryRequest, EngineControlBlock* ecb); // 2160
using FwDescribeTitleFn = StatusCode(EngineControlBlock* ecb, const char* title, void* out);    // 2224
using FwConnDescriptionFn = StatusCode(EngineControlBlock* ecb, OptionSet* libopts, int32_t zero, char* work,
                                       int32_t room, int32_t* length);                           // 4976

// ---- values ----------------------------------------------------------------
using FwColumnFormatFn = StatusCode(HostColumn* column);                                        // 1648
using FwEmptyValueFn = StatusCode(StatementContext* ctx, int64_t columnSize, int32_t length, int32_t encodingClass,
                                  int32_t* outLength);                                           // 2232, 2240
using FwFormatNumberFn = StatusCode(StatementContext* ctx, int32_t mode, double value, int32_t room, int32_t digits,
                                    char* text, int32_t* length);                                // 2248
using FwTranscodeColumnFn = StatusCode(StatementContext* ctx, HostColumn* column, int32_t row, void* transcoder,
                                       const char* source, int64_t sourceLength, char* dest, int64_t capacity,
                                       int64_t* outLength);                                      // 2264

// ---- SQL -------------------------------------------------------------------
using FwPassThroughFn = StatusCode(SqlTextBuffer* buffer, const char* text, int64_t length);    // 1680
using FwCtlSqlFn = StatusCode(EngineControlBlock* ecb, SqlTextBuffer* buffer, StatementContext* ctx,
                              FileRecord* file);                                                 // 1776
using FwSqlFn = StatusCode(StatementContext* ctx, SqlTextBuffer* buffer, void* p, int64_t n);   // 1784
using FwCtlEndFn = StatusCode(StatementContext* ctx, void* p, void* q, EngineControlBlock* ecb);// 2040
using FwSqlEndFn = StatusCode(StatementContext* ctx, void* p, void* q, SqlTextBuffer* buffer);  // 2048
using FwAppendCreateTextFn = StatusCode(StatementContext* ctx, SqlTextBuffer* buffer, int32_t place);  // 2192

// ---- wrappers, in slot order -----------------------------------------------
template <class B> inline StatusCode fwColumnFormat(B* ecb, HostColumn* column) { return ecb->fwColumnFormat(column); }
// The capacity is 32 bits wide, while the lengths given to fwTextAppend are 64 bits wide.
template <class B> inline StatusCode fwTextInit(B* ecb, MemoryPool* pool, SqlTextBuffer* buffer, int32_t capacity) {
  return ecb->fwTextInit(pool, buffer, capacity);
}
// The buffer comes last. Nothing here measures the text, so the caller supplies its length. SQL
// hooks and formatters return a failed append to the generator unchanged, so the status must be
// kept and not replaced by one of their own codes.
template <class B> inline StatusCode fwTextAppend(B* ecb, const char* text, int64_t length, SqlTextBuffer* buffer) {
  return ecb->fwTextAppend(text, length, buffer);
}
// The buffer comes before the count here, the reverse of fwTextAppend.
template <class B> inline StatusCode fwTextDrop(B* ecb, SqlTextBuffer* buffer, int32_t n) {
  return ecb->fwTextDrop(buffer, n);
}
// Takes the same three things as fwTextAppend but with the buffer first. The pointer types differ,
// so arguments in the other wrapper's order do not compile.
template <class B> inline StatusCode fwPassThrough(B* ecb, SqlTextBuffer* buffer, const char* text, int64_t length) {
  return ecb->fwPassThrough(buffer, text, length);
}
// Shares its signature with fwTextFree, so the compiler accepts either one in place of the other.
template <class B> inline StatusCode fwTextReset(B* ecb, SqlTextBuffer* buffer) { return ecb->fwTextReset(buffer); }
template <class B> inline StatusCode fwTextFree(B* ecb, SqlTextBuffer* buffer) { return ecb->fwTextFree(buffer); }
// The request carries data both ways. Its pool, rowCount and table must be set before the call,
// and rowIndex is read afterwards to find the row just parsed. To reject a value, the engine ORs
// kOptParseRejected into the flags of the request's status record.
template <class B> inline StatusCode fwParseOptions(B* ecb, OptionParseRequest* request) {
  return ecb->fwParseOptions(request);
}
// The status goes in by value, so the caller's own copy stays as it was; the returned status is a
// separate result.
template <class B> inline StatusCode fwReportClose(B* ecb, void* session, DiagnosticArea* area, StatusCode status) {
  return ecb->fwReportClose(ecb, session, area, status);
}
template <class B> inline StatusCode fwChildDescribe(B* ecb, StatementContext* child, int32_t code) {
  return ecb->fwChildDescribe(child, code);
}
// The release, open, close and destroy slots (1768, 1808, 1816 and 1952) share the type
// FwChildStepFn. A mix-up between them compiles, so the slot's name is the one thing that tells
// them apart.
template <class B> inline StatusCode fwChildRelease(B* ecb, StatementContext* child) { return ecb->fwChildRelease(child); }
// The block is the first argument, and the buffer comes before the statement. fwSql has these two
// the other way round and does not pass the block.
template <class B> inline StatusCode fwCtlSql(B* ecb, SqlTextBuffer* buffer, StatementContext* ctx, FileRecord* file) {
  return ecb->fwCtlSql(ecb, buffer, ctx, file);
}
// The count is 64 bits wide; a 32-bit count, such as the one ipfwdsql receives, is widened with
// its sign. As p is untyped, the compiler cannot check that it matches n.
template <class B> inline StatusCode fwSql(B* ecb, StatementContext* ctx, SqlTextBuffer* buffer, void* p, int64_t n) {
  return ecb->fwSql(ctx, buffer, p, n);
}
template <class B> inline StatusCode fwChildOpen(B* ecb, StatementContext* child) { return ecb->fwChildOpen(child); }
template <class B> inline StatusCode fwChildClose(B* ecb, StatementContext* child) { return ecb->fwChildClose(child); }
template <class B> inline StatusCode fwPostInit(B* ecb) { return ecb->fwPostInit(ecb); }
template <class B> inline StatusCode fwRecordError(B* ecb, DiagnosticArea* area) { return ecb->fwRecordError(ecb, area); }
// Both numbers are int32_t, so swapping size and count compiles without a warning.
template <class B> inline StatusCode fwInitSizes(B* ecb, int32_t size, int32_t count) {
  return ecb->fwInitSizes(ecb, size, count);
}
// Takes the address of the caller's pointer, because the new context comes back through it and the
// return value is the status. Check the status before using the child.
template <class B>
inline StatusCode fwChildCreate(B* ecb, StatementContext** child, MemoryPool* pool, StatementRecord* input) {
  // The block goes second, between the address of the result and the pool.
  return ecb->fwChildCreate(child, ecb, pool, input);
}
// Takes the pointer by value, so the caller's variable is not cleared and must not be used as a
// live child afterwards.
template <class B> inline StatusCode fwChildDestroy(B* ecb, StatementContext* child) { return ecb->fwChildDestroy(child); }
// The code is passed by address, so the routine can change it in place. The caller then holds two
// results, the adjusted code and the status returned here, and must not confuse them.
template <class B> inline StatusCode fwAdjustFailure(B* ecb, StatementContext* ctx, StatusCode* code) {
  return ecb->fwAdjustFailure(ctx, code);
}
// The callback type has open arguments, as ipnoop has, so a callback with a fixed parameter list
// does not convert to it without a cast. Both title and fields are void*, so swapping them
// compiles. The field array is untyped too, and count is the one thing here that gives its extent.
template <class B>
inline StatusCode fwDialogRun(B* ecb, MemoryPool* pool, FwDialogCallbackFn* callback, void* title, void* fields,
                              int32_t count) {
  return ecb->fwDialogRun(pool, callback, title, fields, count);
}
// The field index and the option row are separate numbers of the same type, so exchanging them
// compiles. The previous status goes in by value; a caller that carries a status from field to
// field has to pass on the returned one itself.
template <class B>
inline StatusCode fwDialogStore(B* ecb, void* fields, int32_t index, OptionSet* libopts, int32_t row,
                                StatusCode previous) {
  // The block sits between the row and the previous status: index 2 and row 5 become (fields, 2,
  // libopts, 5, ecb, previous).
  return ecb->fwDialogStore(fields, index, libopts, row, ecb, previous);
}
// Starts with the same four arguments as fwDialogStore but ends with a pool, and the block is not
// handed on.
template <class B>
inline StatusCode fwDialogPrefill(B* ecb, void* fields, int32_t index, OptionSet* libopts, int32_t row,
                                  MemoryPool* pool) {
  return ecb->fwDialogPrefill(fields, index, libopts, row, pool);
}
// The block goes last here, while fwCtlSql has it first.
template <class B> inline StatusCode fwCtlEnd(B* ecb, StatementContext* ctx, void* p, void* q) {
  return ecb->fwCtlEnd(ctx, p, q, ecb);
}
// The buffer takes the last place, where fwCtlEnd passes the block. Both p and q are untyped, so
// their order is not checked.
template <class B> inline StatusCode fwSqlEnd(B* ecb, StatementContext* ctx, void* p, void* q, SqlTextBuffer* buffer) {
  return ecb->fwSqlEnd(ctx, p, q, buffer);
}
// The slot is read from the block before the call, and the wrapper does not touch the block once
// the routine returns.
template <class B> inline StatusCode fwTerminate(B* ecb) { return ecb->fwTerminate(ecb); }
// The list comes back through a void**, so pass the address of a void* variable and check the
// status before using it.
template <class B>
inline StatusCode fwLoadFunctionList(B* ecb, void* libraryRef, void* member, MemoryPool* pool, void** list) {
  return ecb->fwLoadFunctionList(libraryRef, member, pool, list);
}
// Takes the list itself, not its address. A void** converts silently to void*, so passing the
// `&list` used with fwLoadFunctionList would compile and hand over the wrong pointer.
template <class B> inline StatusCode fwFillFunctionRows(B* ecb, void* list) { return ecb->fwFillFunctionRows(list); }
// Both arguments are void*, so the compiler does not notice when they are swapped.
template <class B> inline StatusCode fwParseSqlFunctions(B* ecb, void* request, void* member) {
  return ecb->fwParseSqlFunctions(request, member);
}
// The output comes before the library request, and both are void*, so their order has to be kept
// by hand. The block goes last.
template <class B> inline StatusCode fwDescribeType4(B* ecb, void* out, void* libraryRequest) {
  return ecb->fwDescribeType4(out, libraryRequest, ecb);
}
template <class B> inline StatusCode fwAppendCreateText(B* ecb, StatementContext* ctx, SqlTextBuffer* buffer,
                                                        int32_t place) {
  return ecb->fwAppendCreateText(ctx, buffer, place);
}
// Here the block comes first and the output last, the reverse of fwDescribeType4.
template <class B> inline StatusCode fwDescribeTitle(B* ecb, const char* title, void* out) {
  return ecb->fwDescribeTitle(ecb, title, out);
}
// The column size is 64 bits wide, but the length and the returned length are 32 bits wide, so a
// 64-bit length would be narrowed on the way in.
template <class B>
inline StatusCode fwEmptyValue(B* ecb, StatementContext* ctx, int64_t columnSize, int32_t length,
                               int32_t encodingClass, int32_t* outLength) {
  return ecb->fwEmptyValue(ctx, columnSize, length, encodingClass, outLength);
}
// Uses the same signature as fwEmptyValue for a different slot (2240 after 2232). The third
// argument is a maximum number of characters here, so the two wrappers are not interchangeable
// although either call compiles.
template <class B>
inline StatusCode fwEmptyValueVarying(B* ecb, StatementContext* ctx, int64_t columnSize, int32_t maxChars,
                                      int32_t encodingClass, int32_t* outLength) {
  return ecb->fwEmptyValueVarying(ctx, columnSize, maxChars, encodingClass, outLength);
}
// An integer passed as the value becomes a double, which holds whole numbers exactly up to 2^53; a
// larger 64-bit integer can change before it is formatted. The text pointer carries no size, so
// room has to match the memory behind it.
template <class B>
inline StatusCode fwFormatNumber(B* ecb, StatementContext* ctx, int32_t mode, double value, int32_t room,
                                 int32_t digits, char* text, int32_t* length) {
  return ecb->fwFormatNumber(ctx, mode, value, room, digits, text, length);
}
// The source length and the destination capacity are separate because transcoding can change the
// byte count: an e with an acute accent takes one byte in Latin-1 and two in UTF-8. The output
// length is an int64_t, unlike the one in fwFormatNumber, so an int32_t variable cannot receive
// it.
template <class B>
inline StatusCode fwTranscodeColumn(B* ecb, StatementContext* ctx, HostColumn* column, int32_t row, void* transcoder,
                                    const char* source, int64_t sourceLength, char* dest, int64_t capacity,
                                    int64_t* outLength) {
  return ecb->fwTranscodeColumn(ctx, column, row, transcoder, source, sourceLength, dest, capacity, outLength);
}
template <class B>
inline StatusCode fwConnDescription(B* ecb, OptionSet* libopts, int32_t zero, char* work, int32_t room,
                                    int32_t* length) {
  // With an empty slot this would call through a null pointer, which is undefined. The argument
  // named zero is passed on as given, so the caller supplies the 0 itself.
  return ecb->fwConnDescription(ecb, libopts, zero, work, room, length);
}
