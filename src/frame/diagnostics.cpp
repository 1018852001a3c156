// The one report of a failed call-level-interface call (see diagnostics.h).
#include "frame/diagnostics.h"

#include <cstring>

#include "frame/controlblock.h"
#include "frame/hostcalls.h"
#include "frame/statusnames.h"
#include "frame/xdbislots.h"

ErrorRecord diagerrorrecord(DiagnosticArea& diag) {
  ErrorRecord err{};
  // Both pointers borrow from diag, so it must outlive the record, and copydriverdiag has no
  // message to copy.
  err.message = diag.message;
  err.messageLength = &diag.messageLength;
  return err;
}

void copydriverdiag(DiagnosticArea& diag, const ErrorRecord& err) {
  diag.nativeError = err.nativeError;
  std::memcpy(diag.sqlState, err.sqlState, sizeof diag.sqlState);
  // Ends the state even when the copied bytes hold no NUL.
  diag.sqlState[sizeof diag.sqlState - 1] = '\0';
  diag.kind = kDriverDiagnostic;
}

StatusCode reportdriverfailure(EngineControlBlock* ecb, DiagnosticArea& diag, const ErrorRecord& err, StatusCode own) {
  copydriverdiag(diag, err);
  // Needs the copied fields in place; a nonzero answer replaces own and skips the message
  // arguments.
  if (StatusCode rc = fwRecordError(ecb, &diag)) return rc;
  coreMsgArgs(1, diag.argText, diag.argLength);
  return own;
}

StatusCode engineblockaccess() {
  static constexpr char kEngine[] = "IMPALA";
  coreMsgArgs(1, kEngine, static_cast<int32_t>(sizeof kEngine));   // the NUL counted, as the host expects
  return IMP_GCB_ACCESS;
}
