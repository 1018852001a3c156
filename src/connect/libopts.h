// Reading the library's option rows the way connect needs them: a row has a
// value when its value-present mark is set, was given when the user wrote it;
// its value is the first text of the OptionValue, its DBMS text the second.
#pragma once
#include <string_view>

#include "frame/optionrecords.h"
#include "options/optionrows.h"
#include "util/helpers.h"

namespace libopts {

inline const OptionEntry* row(const OptionSet* set, int32_t r) {
  if (set == nullptr || set->table == nullptr || r < 0 || r >= libopt::kRowCount) return nullptr;
  return &set->table[r];
}
inline bool hasValue(const OptionSet* set, int32_t r) {
  const OptionEntry* e = row(set, r);
  return e != nullptr && e->present != 0 && e->value != nullptr;
}
inline bool given(const OptionSet* set, int32_t r) {
  const OptionEntry* e = row(set, r);
  return e != nullptr && e->givenByUser != 0 && e->value != nullptr;
}
// The text of slot 0 (as written) or 1 (DBMS copy); empty when there is none.
inline std::string_view text(const OptionSet* set, int32_t r, int slot = 0) {
  const OptionEntry* e = row(set, r);
  if (e == nullptr || e->value == nullptr) return {};
  const CountedText& t = e->value->slot[slot];
  if (t.text == nullptr || t.length <= 0) return {};
  return {t.text, static_cast<size_t>(t.length)};
}
inline std::string_view dbmsText(const OptionSet* set, int32_t r) { return text(set, r, 1); }
// An integer option keeps its number in the length word of slot 0.
inline int32_t number(const OptionSet* set, int32_t r) {
  const OptionEntry* e = row(set, r);
  return e != nullptr && e->value != nullptr ? e->value->slot[0].length : 0;
}
inline bool foldeq(std::string_view a, std::string_view b) {
  return ::foldeq(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size())) != 0;
}
// The row has a value and it equals word under foldeq.
inline bool valueIs(const OptionSet* set, int32_t r, std::string_view word) {
  return hasValue(set, r) && foldeq(text(set, r), word);
}

}  // namespace libopts
