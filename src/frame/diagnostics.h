// How every routine reports a failed call-level-interface call: the driver's
// native error and SQLSTATE go into the host's DiagnosticArea (its kind
// then says so), the support module records the error and may answer with
// a code of its own; otherwise the driver's message becomes the argument of
// the routine's own status.
#pragma once
#include "frame/hostrecords.h"

struct EngineControlBlock;

constexpr int32_t kDriverDiagnostic = 5;   // DiagnosticArea kind of a copied driver diagnostic

// An ErrorRecord whose message lands in the area's buffer.
ErrorRecord diagerrorrecord(DiagnosticArea& diag);
// Copies the driver's native error and SQLSTATE into the area.
void copydriverdiag(DiagnosticArea& diag, const ErrorRecord& err);
// Copies, then has the support module record it: its code when it gives
// one, else `own` with the driver's message as its argument.
StatusCode reportdriverfailure(EngineControlBlock* ecb, DiagnosticArea& diag, const ErrorRecord& err, StatusCode own);

// Message 12 ("Internal error accessing %s engine GCB.") with the engine's
// name as its argument: a record the routine needs is missing.
StatusCode engineblockaccess();
