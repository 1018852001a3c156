// Defaults for the options the user did not give: every such row gets a
// value record from the OptionSet's pool, and the rows with a default value
// get it, so later readers find a record behind every row.
#include <cstring>
#include <string_view>

#include "options/options.h"
#include "options/optionrows.h"
#include "options/optionstatus.h"

namespace {

struct TextDefault {
  std::string_view text;
  int32_t capacity;
};

// Fills one counted text with a default text in a fresh buffer of the pool.
StatusCode fillText(CountedText& slot, MemoryPool* pool, TextDefault d, bool recordPool) {
  auto* buffer = static_cast<char*>(pool->mpAlloc(pool, d.capacity, 0));
  if (!buffer) return kStatusNoMemory;
  std::memcpy(buffer, d.text.data(), d.text.size());
  buffer[d.text.size()] = '\0';
  slot.text = buffer;
  slot.length = static_cast<int32_t>(d.text.size());
  slot.capacity = d.capacity;
  if (recordPool) slot.pool = pool;
  return 0;
}

// Visits the rows not given and hangs a fresh value record on each; `apply`
// then sets the row's default.
template <typename Apply>
StatusCode applyDefaults(OptionSet* set, StatusCode (*build)(OptionSet*), int32_t valueFlags, Apply apply) {
  if (!set || !set->pool) return engineblockaccess();
  if (!set->table)
    if (StatusCode rc = build(set)) return rc;
  for (int32_t r = 0; r < set->rowCount; ++r) {
    OptionEntry& row = set->table[r];
    if (row.present) continue;
    auto* value = static_cast<OptionValue*>(set->pool->mpAlloc(set->pool, sizeof(OptionValue), valueFlags));
    if (!value) return kStatusNoMemory;
    std::memset(value, 0, sizeof *value);
    value->next = nullptr;
    row.value = value;
    if (StatusCode rc = apply(r, row, *value, set->pool)) return rc;
  }
  return 0;
}

constexpr TextDefault kNo{"NO", 5};
constexpr TextDefault kForwardOnly{"FORWARD_ONLY", 14};
constexpr TextDefault kPortText{"21050", 6};
constexpr TextDefault kVendor{"CLOUDERA", 12};
constexpr TextDefault kEmptySchema{"", 20};

// CURSOR_TYPE: the same text as parsed and in the DBMS copy.
StatusCode fillForwardOnly(OptionValue& v, MemoryPool* pool) {
  if (StatusCode rc = fillText(v.slot[0], pool, kForwardOnly, false)) return rc;
  return fillText(v.slot[1], pool, kForwardOnly, false);
}

}  // namespace

StatusCode iplbdflt(OptionSet* set) {
  return applyDefaults(set, iplbotab, 0, [](int32_t r, OptionEntry& row, OptionValue& v, MemoryPool* pool) {
    using namespace libopt;
    if (r == kUnnamed16 || r == kScratchDb) return StatusCode{0};
    row.defaulted = 1;
    row.present = 0;
    switch (r) {
      case kReadbuff:
        row.present = 1;
        v.slot[0].length = 0;
        return StatusCode{0};
      case kSchema:
        return fillText(v.slot[0], pool, kEmptySchema, false);
      case kStringdates:
      case kIgnoreReadOnlyColumns:
      case kDummyConnect:
      case kBulkload:
        return fillText(v.slot[0], pool, kNo, false);
      case kCursorType:
        return fillForwardOnly(v, pool);
      case kInsertbuff:
        v.slot[0].length = 1;
        return StatusCode{0};
      case kPort: {
        row.present = 1;
        // The connect reads the DBMS copy, so it gets the port as well.
        if (StatusCode rc = fillText(v.slot[0], pool, kPortText, true)) return rc;
        return fillText(v.slot[1], pool, kPortText, true);
      }
      case kBlPort:
        row.present = 1;
        v.slot[0].length = 50070;
        return StatusCode{0};
      case kDriverVendor:
        return fillText(v.slot[0], pool, kVendor, false);
      default:
        return StatusCode{0};
    }
  });
}

StatusCode ipdsdflt(OptionSet* set) {
  return applyDefaults(set, ipdsotab, 2, [](int32_t r, OptionEntry& row, OptionValue& v, MemoryPool* pool) {
    row.defaulted = 1;
    row.present = 0;
    return r == dsopt::kCursorType ? fillForwardOnly(v, pool) : StatusCode{0};
  });
}
