// The connection prompt. The dialog is not built yet: asking for it leaves
// the options as the user gave them, and a failed attempt after it is final
// rather than shown again.
#include "connect/connect.h"
#include "frame/hostcalls.h"

StatusCode ipprompt(ConnectionContext*) {
  if (engineTraceOn()) coreTrace("IMPALA:  Connection prompt not available; using the options as given.");
  return 0;
}

bool promptCanRetry() { return false; }
