// Session services: coreGetEnv (0:316) reads the process environment,
// coreUpcase (0:331) upper-cases ASCII letters in place (only with a session
// record), svcFormatLookup
// (39:27) knows the formats the engine asks for.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/runtime/dates.h"
#include <type_traits>

#include "frame/hostcalls.h"
#include "host/runtime/state.h"

namespace standin {
namespace {

// The host folds by its session's encoding: without a session record there
// is nothing to fold by, and a caller must use the upper-case table instead.
void coreUpcaseImpl(char* text, int32_t length) {
  void* session = nullptr;
  std::memcpy(&session, detail::state().sessionHolder.data() + 24, sizeof session);
  if (session == nullptr) {
    recordProblem("coreUpcase without a session record");
    return;
  }
  for (int32_t i = 0; i < length; ++i) text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
}

static_assert(std::is_same_v<decltype(coreUpcaseImpl), CoreUpcaseFn>);

ServiceGroup sessionServices([] {
  setSlot(0, 331, reinterpret_cast<void*>(&coreUpcaseImpl));
});
}  // namespace
}  // namespace standin
