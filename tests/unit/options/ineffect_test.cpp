// Information request 138: the keywords the user gave, in the host's fixed
// order, each cut to 32 characters.
#include <cstring>
#include <string>
#include <vector>

#include "options/options.h"
#include "options/optionrows.h"
#include "options/optionstatus.h"
#include "unit/options/fakehost.h"

namespace {

// Checks which option names ipyoeinf reports as given by the user, and in what order. The fixture
// builds both real tables and adds made-up generic tables whose names encode level and row, so an
// answer such as DSROW19 shows where it came from. Tests set givenByUser on rows, make the call
// and read the output record. That record starts out filled with a known byte, so a call that
// should write nothing can be told from one that wrote zeros.
struct GenericTable {
  std::vector<OptionEntry> rows;
  std::vector<std::string> names;
  GenericTable(const char* prefix, int count) : rows(count), names(count) {
    for (int r = 0; r < count; ++r) {
      // Each row keeps a pointer into its string, so the string is assigned before c_str() is
      // taken and the vector is never resized afterwards.
      names[r] = prefix + std::to_string(r);
      rows[r].nameCount = 1;
      rows[r].names[0] = names[r].c_str();
    }
  }
};

class OptionsInEffectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(iplbotab(&lib.set), 0);
    ASSERT_EQ(ipdsotab(&ds.set), 0);
    // Generic rows feed most of the answer; SCHEMA is the exception, and the tests flag it in the
    // set's own table.
    lib.set.genericTable = libGeneric.rows.data();
    ds.set.genericTable = dsGeneric.rows.data();
    std::memset(&out, 0xAB, sizeof out);
  }
  std::vector<std::string> answer() {
    std::vector<std::string> names;
    // Names are read by their stored length, since a name cut to 32 characters need not have a
    // terminator.
    for (int i = 0; i < out.count; ++i) names.emplace_back(out.entries[i].name, out.entries[i].nameLength);
    return names;
  }
  // Compares the whole record byte by byte with a fresh 0xAB fill, so even a count set to zero
  // would be noticed.
  bool untouched() {
    OptionsInEffect fresh;
    std::memset(&fresh, 0xAB, sizeof fresh);
    return std::memcmp(&fresh, &out, sizeof out) == 0;
  }
  fakehost::Host host;
  fakehost::Level lib, ds;
  GenericTable libGeneric{"LIBROW", 40}, dsGeneric{"DSROW", 40};
  fakehost::Requests requests{&lib.set, &ds.set};
  OptionsInEffect out;
};

TEST_F(OptionsInEffectTest, NothingGivenWritesNothing) {
  // Success does not mean the record was filled: with nothing given, even count keeps its old
  // bytes, so a caller has to initialize it.
  EXPECT_EQ(ipyoeinf(requests.info, 138, &out), 0);
  EXPECT_TRUE(untouched());
}

TEST_F(OptionsInEffectTest, FixedOrderNotRowOrder) {
  for (int r : {0, 2, 30}) libGeneric.rows[r].givenByUser = 1;
  for (int r : {4, 19}) dsGeneric.rows[r].givenByUser = 1;
  libGeneric.rows[3].givenByUser = 1;  // not on the list
  ds.set.table[dsopt::kSchema].givenByUser = 1;
  EXPECT_EQ(ipyoeinf(requests.info, 138, &out), 0);
  // The levels interleave: DSROW19 comes before LIBROW0, and LIBROW3 is dropped although it was
  // given.
  EXPECT_EQ(answer(), (std::vector<std::string>{"LIBROW2", "LIBROW30", "DSROW19", "LIBROW0", "DSROW4", "SCHEMA"}));
}

TEST_F(OptionsInEffectTest, WholeWalk) {
  // Nine libname rows, nine data set rows and SCHEMA give 19 entries. Row numbers such as 19 and
  // 17 occur in both levels and are reported separately.
  for (int r : {2, 5, 30, 20, 8, 9, 17, 0, 19}) libGeneric.rows[r].givenByUser = 1;
  for (int r : {19, 14, 17, 8, 6, 7, 9, 5, 4}) dsGeneric.rows[r].givenByUser = 1;
  ds.set.table[dsopt::kSchema].givenByUser = 1;
  EXPECT_EQ(ipyoeinf(requests.info, 138, &out), 0);
  EXPECT_EQ(answer(), (std::vector<std::string>{"LIBROW2", "LIBROW5", "LIBROW30", "LIBROW20", "DSROW19",
                                                "LIBROW8", "LIBROW9", "LIBROW17", "DSROW14", "LIBROW0",
                                                "DSROW17", "LIBROW19", "DSROW8", "DSROW6", "DSROW7", "DSROW9",
                                                "DSROW5", "DSROW4", "SCHEMA"}));
}

struct SchemaCase {
  bool libname, dataSet;
};

TEST_F(OptionsInEffectTest, SchemaOnceFromEitherLevel) {
  for (const SchemaCase& c : {SchemaCase{true, true}, SchemaCase{true, false}, SchemaCase{false, true}}) {
    lib.set.table[libopt::kSchema].givenByUser = c.libname;
    ds.set.table[dsopt::kSchema].givenByUser = c.dataSet;
    libGeneric.rows[2].givenByUser = 1;
    // The record is not refilled between cases, so an exact answer also shows that each call
    // starts its list anew instead of appending.
    EXPECT_EQ(ipyoeinf(requests.info, 138, &out), 0);
    EXPECT_EQ(answer(), (std::vector<std::string>{"LIBROW2", "SCHEMA"}));
  }
}

TEST_F(OptionsInEffectTest, LongNamesCutTo32) {
  // Forty characters long; the cut at 32 leaves A_VERY_LONG_OPTION_NAME_OF_FORTY.
  const char* longName = "A_VERY_LONG_OPTION_NAME_OF_FORTY_CHARS__";
  libGeneric.rows[5].names[0] = longName;
  libGeneric.rows[5].givenByUser = 1;
  EXPECT_EQ(ipyoeinf(requests.info, 138, &out), 0);
  ASSERT_EQ(out.count, 1);
  EXPECT_EQ(out.entries[0].nameLength, 32);
  EXPECT_EQ(std::string(out.entries[0].name, 32), std::string(longName, 32));
  // The next entry's bytes are not written.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(&out.entries[1])[0], 0xAB);
}

// A null data set level, a libname level without a generic table and a null request are each
// passed over with status 0, whereas the describe routines refuse missing levels.
TEST_F(OptionsInEffectTest, MissingLevelsAreSkipped) {
  libGeneric.rows[2].givenByUser = 1;
  dsGeneric.rows[4].givenByUser = 1;
  fakehost::Requests noDataSet{&lib.set, nullptr};
  EXPECT_EQ(ipyoeinf(noDataSet.info, 138, &out), 0);
  EXPECT_EQ(answer(), (std::vector<std::string>{"LIBROW2"}));
  lib.set.genericTable = nullptr;
  // The previous call filled the record, so it is reset before checking that nothing is written.
  std::memset(&out, 0xAB, sizeof out);
  EXPECT_EQ(ipyoeinf(noDataSet.info, 138, &out), 0);
  EXPECT_TRUE(untouched());
  EXPECT_EQ(ipyoeinf(nullptr, 138, &out), 0);
  EXPECT_TRUE(untouched());
}

TEST_F(OptionsInEffectTest, OtherRequestsNotSupported) {
  // Gives the routine something to report, so an untouched record is due to the request number and
  // not to an empty list.
  libGeneric.rows[2].givenByUser = 1;
  EXPECT_EQ(ipyoeinf(requests.info, 137, &out), kStatusNotSupported);
  EXPECT_TRUE(untouched());
  // The exit line is written only with tracing on, and a new Host starts with it off.
  EXPECT_TRUE(fakehost::g_traces.empty());
  host.setTrace(true);
  EXPECT_EQ(ipyoeinf(requests.info, 7, &out), kStatusNotSupported);
  ASSERT_EQ(fakehost::g_traces.size(), 1u);
  EXPECT_EQ(fakehost::g_traces[0], "IMPALA: Exit ipyoeinf, rc = X_ENOSUP, what = 7");
}

}  // namespace
