// fwReportClose (control-block slot 1712): the host's report of a failure met
// while a table closes. The stand-in records the status it was handed, in
// hexadecimal ("fwReportClose 0x8000080b"), and answers 0.
#include <cstdio>
#include <string>
#include <type_traits>

#include "frame/controlblock.h"
#include "host/runtime/standin.h"
#include "host/xdbi/xdbi.h"

namespace xdbi {
namespace {
StatusCode fwReportCloseImpl(EngineControlBlock*, void*, DiagnosticArea*, StatusCode status) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08x", static_cast<uint32_t>(status));
  if (auto failure = standin::enter(std::string("fwReportClose ") + code)) return *failure;
  return 0;
}
static_assert(std::is_same_v<decltype(fwReportCloseImpl), FwReportCloseFn>);
}  // namespace

void installCloseReport(EngineControlBlock* ecb) { ecb->fwReportClose = &fwReportCloseImpl; }
}  // namespace xdbi
