// The support module's description services (control-block slots 2160, 2224
// and 4976). The host's own description of a library is the list of the
// libname options its user gave, by keyword; values stay out of it, so no
// password can get in.
#include <cstring>
#include <string>
#include <type_traits>

#include "frame/controlblock.h"
#include "frame/optionrecords.h"
#include "host/runtime/standin.h"
#include "host/xdbi/xdbi.h"

namespace xdbi {
namespace {

StatusCode fwDescribeType4Impl(void* out, void* libraryRequest, EngineControlBlock*) {
  if (auto failure = standin::enter("fwDescribeType4")) return *failure;
  return out != nullptr && libraryRequest != nullptr ? 0 : kUnsupported;
}

StatusCode fwDescribeTitleImpl(EngineControlBlock*, const char* title, void* out) {
  if (auto failure = standin::enter(std::string("fwDescribeTitle ") + (title != nullptr ? title : ""))) return *failure;
  return out != nullptr ? 0 : kUnsupported;
}

StatusCode fwConnDescriptionImpl(EngineControlBlock*, OptionSet* libopts, int32_t zero, char* work, int32_t room,
                                 int32_t* length) {
  if (auto failure = standin::enter("fwConnDescription " + std::to_string(zero) + " " + std::to_string(room)))
    return *failure;
  if (work == nullptr || room <= 0 || length == nullptr) return kUnsupported;
  std::string text = "IMPALA OPTIONS";
  for (int32_t r = 0; libopts != nullptr && libopts->table != nullptr && r < libopts->rowCount; ++r) {
    const OptionEntry& e = libopts->table[r];
    if (e.givenByUser != 0 && e.names[0] != nullptr) text += std::string(" ") + e.names[0];
  }
  const size_t n = text.size() < static_cast<size_t>(room) ? text.size() : static_cast<size_t>(room);
  std::memcpy(work, text.data(), n);
  *length = static_cast<int32_t>(n);
  return 0;
}

static_assert(std::is_same_v<decltype(fwDescribeType4Impl), FwDescribeType4Fn>);
static_assert(std::is_same_v<decltype(fwDescribeTitleImpl), FwDescribeTitleFn>);
static_assert(std::is_same_v<decltype(fwConnDescriptionImpl), FwConnDescriptionFn>);
}  // namespace

void installDescriptionSupport(EngineControlBlock* ecb) {
  ecb->fwDescribeType4 = &fwDescribeType4Impl;
  ecb->fwDescribeTitle = &fwDescribeTitleImpl;
  ecb->fwConnDescription = &fwConnDescriptionImpl;
}

}  // namespace xdbi
