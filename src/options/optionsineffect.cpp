// Information request 138: the keywords of the options the user gave, in the
// host's fixed order, mostly from the host's generic rows and last the SCHEMA
// of either level.
#include <cstring>

#include "options/options.h"
#include "options/optionrows.h"
#include "options/optionstatus.h"
#include "options/slots.h"

namespace {

// Answers one information request with the options the user gave, written as length and name pairs
// into a record the caller supplies. ipyoeinf finds the library and data set option sets behind
// the request, then follows kWalk from top to bottom; stepRow turns each step into a row of the
// right table, and a row the user did not give is passed over. The output order is therefore that
// of kWalk, not that of the tables.
enum class Level : uint8_t { kLibname, kDataSet };
enum class Table : uint8_t { kGeneric, kEngine };
struct Step {
  Level level;
  Table table;
  int32_t row;
};

constexpr Step kWalk[] = {
    {Level::kLibname, Table::kGeneric, 2},  {Level::kLibname, Table::kGeneric, 5},
    {Level::kLibname, Table::kGeneric, 30}, {Level::kLibname, Table::kGeneric, 20},
    {Level::kDataSet, Table::kGeneric, 19}, {Level::kLibname, Table::kGeneric, 8},
    {Level::kLibname, Table::kGeneric, 9},  {Level::kLibname, Table::kGeneric, 17},
    {Level::kDataSet, Table::kGeneric, 14}, {Level::kLibname, Table::kGeneric, 0},
    {Level::kDataSet, Table::kGeneric, 17}, {Level::kLibname, Table::kGeneric, 19},
    {Level::kDataSet, Table::kGeneric, 8},  {Level::kDataSet, Table::kGeneric, 6},
    {Level::kDataSet, Table::kGeneric, 7},  {Level::kDataSet, Table::kGeneric, 9},
    {Level::kDataSet, Table::kGeneric, 5},  {Level::kDataSet, Table::kGeneric, 4},
    {Level::kLibname, Table::kEngine, libopt::kSchema},
    {Level::kDataSet, Table::kEngine, dsopt::kSchema},
};
// The loop in ipyoeinf writes at most one entry per step and tests no bound of its own, so this
// equality is what keeps count inside entries.
static_assert(std::size(kWalk) == kOptInEffectMaxEntries);

// A missing option set or table gives null, which the caller skips like an option not given. A
// request with no data set options therefore still lists the library's.
const OptionEntry* stepRow(const Step& s, const OptionSet* lib, const OptionSet* ds) {
  const OptionSet* set = s.level == Level::kLibname ? lib : ds;
  if (!set) return nullptr;
  const OptionEntry* table = s.table == Table::kGeneric ? set->genericTable : set->table;
  return table ? &table[s.row] : nullptr;
}

}  // namespace

StatusCode ipyoeinf(void* request, int32_t what, void* result) {
  if (what != kOptionsInEffectRequest) {
    if (engineTraceOn()) coreTrace("IMPALA: Exit ipyoeinf, rc = X_ENOSUP, what = %d", what);
    return kStatusNotSupported;
  }
  if (!result) return engineblockaccess();
  auto* out = static_cast<OptionsInEffect*>(result);
  const OptionSet* lib = optslots::informationLibnameOptions(request);
  const OptionSet* ds = optslots::informationDataSetOptions(request);

  uint16_t count = 0;
  for (const Step& s : kWalk) {
    const OptionEntry* row = stepRow(s, lib, ds);
    if (!row || !row->givenByUser || !row->names[0]) continue;
    size_t length = strnlen(row->names[0], kOptInEffectNameMax);
    OptionInEffectEntry& e = out->entries[count++];
    e.nameLength = static_cast<uint16_t>(length);
    std::memcpy(e.name, row->names[0], length);
    out->count = count;
    // SCHEMA given for the library stands for both levels.
    if (s.table == Table::kEngine && s.level == Level::kLibname) break;
  }
  return 0;
}
