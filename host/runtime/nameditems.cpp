// Named items of the session: svcFindNamed (39:167) answers whether an item of
// a kind and name is registered. The call-level interface owns what the items
// are; the stand-in keeps only their presence, which tests set.
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "frame/hostcalls.h"
#include "host/runtime/state.h"

namespace standin {
using detail::state;
namespace {

std::map<std::pair<int32_t, std::string>, int>& items() {
  static std::map<std::pair<int32_t, std::string>, int> registered;
  return registered;
}

int32_t svcFindNamedImpl(void* session, int32_t kind, const char* name, int32_t nameLength, void** item,
                         int32_t) {
  const std::string key = name != nullptr && nameLength > 0 ? std::string(name, static_cast<size_t>(nameLength)) : "";
  if (item != nullptr) *item = nullptr;
  if (auto failure = enter("svcFindNamed " + std::to_string(kind) + " " + key)) return *failure;
  std::lock_guard guard(state().lock);
  const bool nullAsked = session == nullptr && state().table.nullSessionMark != nullptr;
  if (session != state().sessionHandle.data() && !nullAsked) recordProblem("svcFindNamed with a foreign session handle");
  auto it = items().find({kind, key});
  if (it == items().end()) return kFailed;
  if (item != nullptr) *item = &it->second;
  return 0;
}

static_assert(std::is_same_v<decltype(svcFindNamedImpl), SvcFindNamedFn>);

ServiceGroup namedItemServices([] {
  {
    std::lock_guard guard(state().lock);
    items().clear();
  }
  setSlot(39, 167, reinterpret_cast<void*>(&svcFindNamedImpl));
});
}  // namespace

void setNamedItem(int32_t kind, const std::string& name, bool present) {
  std::lock_guard guard(state().lock);
  if (present)
    items()[{kind, name}] = 1;
  else
    items().erase({kind, name});
}

}  // namespace standin
