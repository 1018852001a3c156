// The host's own texts for the places of a CREATE TABLE statement, which the
// support module's fwAppendCreateText hands to the engine. None by default.
#include <map>

#include "host/runtime/state.h"

namespace standin {
namespace {
std::map<int32_t, std::string>& texts() {
  static std::map<int32_t, std::string> t;
  return t;
}
ServiceGroup createTexts([] {
  std::lock_guard guard(detail::state().lock);
  texts().clear();
});
}  // namespace

void setCreateText(int32_t place, const std::string& text) {
  std::lock_guard guard(detail::state().lock);
  texts()[place] = text;
}
std::string createText(int32_t place) {
  std::lock_guard guard(detail::state().lock);
  auto it = texts().find(place);
  return it == texts().end() ? std::string() : it->second;
}
}  // namespace standin
