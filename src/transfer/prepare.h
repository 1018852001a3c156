// What prepare and describe of a table's result share: the open table's
// input statement with its connection, and the driver-failure report on the
// statement's DiagnosticArea.
#pragma once
#include "frame/connrecord.h"
#include "frame/controlblock.h"
#include "frame/filerecord.h"

// The input statement (slot 0) of an open table and what it runs on.
struct OpenInput {
  StatementRecord* statement;
  ConnectionRecord* record;
  EngineControlBlock* ecb;
};
// False when the context has no open table with an input statement on a
// live connection; then nothing may be touched.
bool openinput(StatementContext* ctx, OpenInput* out);

// The answer for a context with no open table to work on, as the open and
// close give it: the engine's internal-access error naming the engine.
StatusCode noopentable();

// The driver's native error and SQLSTATE into the context's area (kind 5),
// then the support module's report: its code, or 0 when it gives none.
StatusCode recordstmterror(StatementContext* ctx, EngineControlBlock* ecb, const ErrorRecord& err);


// The host's answer that a table does not exist during an existence probe.
constexpr int32_t kTableMissing = -12345;
