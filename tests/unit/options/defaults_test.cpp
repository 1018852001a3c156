// Defaults of both levels after a library assignment or table reference
// without options, and what the user gave surviving them.
#include <string>

#include "options/options.h"
#include "options/optionrows.h"
#include "options/optionstatus.h"
#include "unit/options/fakehost.h"

namespace {

using fakehost::text;

// Checks what iplbdflt and ipdsdflt leave in an option level when the user gave nothing, when a
// value was already there, and when memory runs out. Each test builds a fakehost::Host first, then
// a Level whose own pool backs the option set, runs the routine and reads the rows back. Libname
// rows are compared with the list below, while data set rows share one pattern: defaulted, not
// present.
struct LibDefault {
  int32_t row;
  bool defaulted;
  bool present;
  const char* value;  // nullptr: an integer
  // Capacity is not length plus one: "NO" has 5, "CLOUDERA" 12 and "FORWARD_ONLY" 14, so it has to
  // be listed for each text.
  int32_t number;     // the integer, or the text's capacity
};

// The two flags vary independently: kPort is both defaulted and present, kSchema is defaulted
// only, and kScratchDb is neither although it still gets a value record.
const LibDefault kLibnameDefaults[] = {
    {libopt::kReadbuff, true, true, nullptr, 0},
    {libopt::kSchema, true, false, "", 20},
    {libopt::kStringdates, true, false, "NO", 5},
    {libopt::kIgnoreReadOnlyColumns, true, false, "NO", 5},
    {libopt::kDummyConnect, true, false, "NO", 5},
    {libopt::kBulkload, true, false, "NO", 5},
    {libopt::kCursorType, true, false, "FORWARD_ONLY", 14},
    {libopt::kInsertbuff, true, false, nullptr, 1},
    {libopt::kPort, true, true, "21050", 6},
    {libopt::kBlPort, true, true, nullptr, 50070},
    {libopt::kDriverVendor, true, false, "CLOUDERA", 12},
    {libopt::kUnnamed16, false, false, nullptr, 0},
    {libopt::kScratchDb, false, false, nullptr, 0},
    {libopt::kUser, true, false, nullptr, 0},
    {libopt::kSqlFunctions, true, false, nullptr, 0},
};

TEST(OptionDefaults, LibnameWithoutOptions) {
  fakehost::Host host;
  fakehost::Level lib;
  ASSERT_EQ(iplbdflt(&lib.set), 0);
  ASSERT_EQ(lib.set.rowCount, 37);
  for (int r = 0; r < 37; ++r) {
    ASSERT_NE(lib.set.table[r].value, nullptr) << r;
    EXPECT_EQ(lib.set.table[r].value->next, nullptr) << r;
  }
  for (const LibDefault& d : kLibnameDefaults) {
    SCOPED_TRACE("row " + std::to_string(d.row));
    const OptionEntry& row = lib.set.table[d.row];
    const CountedText& v = row.value->slot[0];
    EXPECT_EQ(row.defaulted, d.defaulted ? 1 : 0);
    EXPECT_EQ(row.present, d.present ? 1 : 0);
    if (d.value) {
      ASSERT_NE(v.text, nullptr);
      EXPECT_EQ(text(v), d.value);
      EXPECT_EQ(v.capacity, d.number);
      EXPECT_EQ(v.text[v.length], '\0');
    } else {
      // A null text means the slot carries a number in its length field: kInsertbuff gives length
      // 1, kBlPort 50070.
      EXPECT_EQ(v.text, nullptr);
      EXPECT_EQ(v.length, d.number);
    }
  }
  // The DBMS copies the connect reads.
  EXPECT_EQ(text(lib.set.table[libopt::kCursorType].value->slot[1]), "FORWARD_ONLY");
  const OptionValue& port = *lib.set.table[libopt::kPort].value;
  EXPECT_EQ(text(port.slot[1]), "21050");
  EXPECT_EQ(port.slot[0].pool, lib.set.pool);
  EXPECT_EQ(port.slot[1].pool, lib.set.pool);
}

TEST(OptionDefaults, DataSetWithoutOptions) {
  fakehost::Host host;
  fakehost::Level ds;
  ASSERT_EQ(ipdsdflt(&ds.set), 0);
  ASSERT_EQ(ds.set.rowCount, 18);
  for (int r = 0; r < 18; ++r) {
    const OptionEntry& row = ds.set.table[r];
    ASSERT_NE(row.value, nullptr) << r;
    EXPECT_EQ(row.defaulted, 1) << r;
    EXPECT_EQ(row.present, 0) << r;
  }
  const OptionValue& cursor = *ds.set.table[dsopt::kCursorType].value;
  for (const CountedText& t : {cursor.slot[0], cursor.slot[1]}) {
    EXPECT_EQ(text(t), "FORWARD_ONLY");
    EXPECT_EQ(t.capacity, 14);
  }
  // Unlike the libname schema, which defaults to a non-null empty text of capacity 20, this one
  // has no text at all.
  EXPECT_EQ(ds.set.table[dsopt::kSchema].value->slot[0].text, nullptr);
}

TEST(OptionDefaults, GivenValuesAreKept) {
  fakehost::Host host;
  fakehost::Level lib;
  // The table is built first so that the port row exists and can be filled before the defaults
  // run.
  ASSERT_EQ(iplbotab(&lib.set), 0);
  OptionValue given{};
  given.slot[0].length = 9000;
  OptionEntry& port = lib.set.table[libopt::kPort];
  port.present = 1;
  port.value = &given;
  ASSERT_EQ(iplbdflt(&lib.set), 0);
  EXPECT_EQ(port.value, &given);
  // Without options this row ends up both present and defaulted; a given value must leave it
  // present only.
  EXPECT_EQ(port.defaulted, 0);
}

TEST(OptionDefaults, AllocationFailures) {
  fakehost::Host host;
  // Each allocation in turn: table, value records, texts.
  for (int n = 1; n <= 8; ++n) {
    // A fresh Level for each n restarts the countdown, and its pool's destructor frees whatever
    // the failed call had already allocated.
    fakehost::Level lib, ds;
    lib.pool.failAt = n;
    ds.pool.failAt = n;
    EXPECT_EQ(iplbdflt(&lib.set), kStatusNoMemory) << n;
    EXPECT_EQ(ipdsdflt(&ds.set), kStatusNoMemory) << n;
  }
  EXPECT_EQ(iplbdflt(nullptr), kStatusEngineBlockAccess);
  EXPECT_EQ(ipdsdflt(nullptr), kStatusEngineBlockAccess);
}

}  // namespace
