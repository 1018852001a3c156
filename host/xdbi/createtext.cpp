// fwAppendCreateText: the host's text for one place of a CREATE TABLE
// statement, as the stand-in host keeps it.
#include <string>
#include <type_traits>

#include "frame/controlblock.h"
#include "host/runtime/standin.h"
#include "host/xdbi/xdbi.h"

namespace xdbi {
namespace {
StatusCode fwAppendCreateTextImpl(StatementContext*, SqlTextBuffer* buffer, int32_t place) {
  if (auto failure = standin::enter("fwAppendCreateText " + std::to_string(place))) return *failure;
  const std::string text = standin::createText(place);
  return text.empty() ? 0 : fwTextAppend(text.data(), static_cast<int64_t>(text.size()), buffer);
}
static_assert(std::is_same_v<decltype(fwAppendCreateTextImpl), FwAppendCreateTextFn>);
}  // namespace

void installCreateTexts(EngineControlBlock* ecb) { ecb->fwAppendCreateText = &fwAppendCreateTextImpl; }
}  // namespace xdbi
