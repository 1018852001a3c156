// The stand-in support module's own declarations: its constants and the
// routines other files of the module provide.
#pragma once
#include "frame/xdbislots.h"

namespace xdbi {
constexpr int32_t kTextCapacity = 1024;   // initial capacity of new SqlTextBuffers
// A support routine this stand-in does not provide.
constexpr StatusCode kUnsupported = static_cast<StatusCode>(0x8000080B);
// An append past the room of a fixed buffer, or a growth the pool refused.
constexpr StatusCode kTextNoRoom = static_cast<StatusCode>(0x80000803);

StatusCode fwTextInit(MemoryPool* pool, SqlTextBuffer* buffer, int32_t capacity);
StatusCode fwTextAppend(const char* text, int64_t length, SqlTextBuffer* buffer);
StatusCode fwTextDrop(SqlTextBuffer* buffer, int32_t n);
StatusCode fwTextReset(SqlTextBuffer* buffer);
StatusCode fwPassThrough(SqlTextBuffer* buffer, const char* text, int64_t length);
StatusCode fwTextFree(SqlTextBuffer* buffer);
StatusCode fwColumnFormat(HostColumn* column);
StatusCode fwFormatNumber(StatementContext* ctx, int32_t mode, double value, int32_t room, int32_t digits, char* text,
                          int32_t* length);

// fwRecordError, the SQL_FUNCTIONS parse, function lists and the connection table.
void installConnectionSupport(EngineControlBlock* ecb);
// fwTranscodeColumn, over the engine's transcoder objects.
void installTranscodeColumn(EngineControlBlock* ecb);
// Empty values, failure adjustment and the child contexts of the insert.
void installInsertSupport(EngineControlBlock* ecb);
// The connection dialog: fwDialogPrefill, fwDialogRun, fwDialogStore.
void installDialogSupport(EngineControlBlock* ecb);
// fwDescribeType4, fwDescribeTitle and fwConnDescription.
void installDescriptionSupport(EngineControlBlock* ecb);
// fwAppendCreateText, over the stand-in host's creation texts.
void installCreateTexts(EngineControlBlock* ecb);
// fwReportClose.
void installCloseReport(EngineControlBlock* ecb);
}  // namespace xdbi
