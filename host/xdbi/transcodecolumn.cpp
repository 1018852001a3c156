// The stand-in's fwTranscodeColumn (control-block slot 2264): one column
// value through a transcoder of the engine, source and destination allowed to
// be the same buffer. A failure injected for "fwTranscodeColumn <row>" is
// answered as given; the call is not logged (it comes for every value).
#include <cstring>
#include <string>
#include <vector>

#include "frame/controlblock.h"
#include "frame/kernelservice.h"
#include "host/runtime/standin.h"
#include "host/xdbi/xdbi.h"

namespace xdbi {
namespace {

StatusCode fwTranscodeColumnImpl(StatementContext*, HostColumn*, int32_t row, void* transcoder, const char* source,
                                 int64_t sourceLength, char* dest, int64_t capacity, int64_t* outLength) {
  if (outLength) *outLength = 0;
  // Called for every value of a row: no entry text unless a test injects.
  if (standin::injecting())
    if (auto failure = standin::injected("fwTranscodeColumn " + std::to_string(row))) return *failure;
  auto* t = static_cast<Transcoder*>(transcoder);
  if (t == nullptr || source == nullptr || dest == nullptr || sourceLength < 0 || capacity < 0) return kUnsupported;
  // Overlapping source and destination: the source is copied first, into a
  // buffer of the thread kept for the next value.
  const char* from = source;
  if (source < dest + capacity && dest < source + sourceLength) {
    thread_local std::vector<char> copy;
    if (copy.size() < static_cast<size_t>(sourceLength)) copy.resize(static_cast<size_t>(sourceLength));
    std::memcpy(copy.data(), source, static_cast<size_t>(sourceLength));
    from = copy.data();
  }
  int64_t produced = 0;
  const int32_t rc = t->xcConvert(t, from, sourceLength, dest, capacity, &produced, 0);
  if (outLength) *outLength = produced;
  return rc;
}
static_assert(std::is_same_v<decltype(fwTranscodeColumnImpl), FwTranscodeColumnFn>);

}  // namespace

void installTranscodeColumn(EngineControlBlock* ecb) { ecb->fwTranscodeColumn = &fwTranscodeColumnImpl; }

}  // namespace xdbi
