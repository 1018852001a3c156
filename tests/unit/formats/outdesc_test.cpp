// Output column descriptions from host formats and options, and the value
// buffer sizes ipbufsize answers.
#include <gmock/gmock.h>

#include "frame/statusnames.h"
#include "options/optionrows.h"
#include "sql/outdesc.h"
#include "tests/unit/formats/fixture.h"

namespace {
using ::testing::ElementsAre;

// A host column: kind, format class, width, decimals, date/time category.
struct HostCol {
  const char* name;
  uint8_t kind;
  int32_t formatClass = 0;
  int16_t width = 0, decimals = 0;
  int32_t category = 0;
  // These two give the size of a character column: recordLength for fixed text, and maxChars for
  // varying text, whose record part is only the 8-byte pointer slot.
  int32_t recordLength = 0, maxChars = 0;
  // Leaving the label null gives a label length of 0, and the column name is then used even when
  // labels are asked for.
  const char* label = nullptr;
};

class OutputDescription : public StatementTest {
 protected:
  // The columns start without a description, since ipodesc is what creates and attaches them.
  // Names and labels are borrowed, so the texts must live until the checks are done.
  void columns(std::initializer_list<HostCol> cols) {
    hosts.assign(cols.size(), HostColumn{});
    size_t i = 0;
    for (const HostCol& c : cols) {
      HostColumn& h = hosts[i++];
      h.name = c.name;
      h.nameLength = static_cast<int16_t>(std::strlen(c.name));
      h.label = c.label;
      h.labelLength = static_cast<int16_t>(c.label ? std::strlen(c.label) : 0);
      h.kind = c.kind;
      h.formatClass = c.formatClass;
      h.formatWidth = c.width;
      h.formatDecimals = c.decimals;
      h.dateTimeCategory = c.category;
      h.recordLength = c.recordLength;
      h.maxChars = c.maxChars;
    }
    list.columns = hosts.data();
    list.columnCount = list.entryCount = static_cast<int32_t>(cols.size());
  }
  // Usable only after ipodesc has attached the descriptions; before that the pointer followed here
  // is null.
  const ColumnDescription& described(size_t i) { return *hosts[i].description; }
  std::string describedName(size_t i) { return std::string(described(i).name.text, described(i).name.length); }
};

TEST_F(OutputDescription, NumberTypesFollowTheFormat) {
  // For format class 4 without decimals the width picks the type: 2 gives TINYINT, 4 SMALLINT, 5
  // INTEGER, 12 BIGINT and 20 NUMERIC. With decimals the point is taken off the width, so 10.2
  // becomes NUMERIC with length 9 and scale 2. No width, or format class 0, means DOUBLE. A date
  // or time category is decided first and gives a timestamp of length 29.
  struct {
    HostCol col;
    int16_t type;   // with formats honoured
    int32_t length, scale;
  } cases[] = {
      {{"a", 1, 4, 10, 2}, 2, 9, 2},   {{"b", 1, 4, 4, 0}, 5, 4, 0},    {{"c", 1, 4, 5, 0}, 4, 5, 0},
      {{"d", 1, 4, 12, 0}, -5, 12, 0}, {{"e", 1, 4, 20, 0}, 2, 20, 0},  {{"f", 1, 4, 2, 0}, -6, 2, 0},
      {{"g", 1, 0, 8, 2}, 8, 0, 0},    {{"h", 1, 4, 0, 0}, 8, 0, 0},    {{"i", 1, 4, 19, 0, 3}, 93, 29, 0},
      {{"j", 1, 0, 9, 0, 1}, 93, 29, 0},
  };
  for (double ignore : {0.0, 1.0}) {
    SCOPED_TRACE(ignore);
    standin::setNumOption("DBFMTIGNORE", ignore);
    for (const auto& t : cases) {
      SCOPED_TRACE(t.col.name);
      columns({t.col});
      ASSERT_EQ(ipodesc(&ctx), 0);
      // Ignoring formats turns the number types into DOUBLE but leaves timestamps alone. Length
      // and scale are still derived from the format in both passes, so their expected values do
      // not change.
      const int16_t expected = ignore != 0 && t.type != 93 ? 8 : t.type;
      EXPECT_EQ(described(0).sqlType, expected);
      EXPECT_EQ(described(0).length, t.length);
      EXPECT_EQ(described(0).scale, t.scale);
      EXPECT_EQ(described(0).binding.nullable, 1);
      EXPECT_EQ(described(0).binding.fixedPrecScale, 1);
    }
  }
}

// The option read fails with an error code, yet ipodesc succeeds and honours the format: width 5
// without decimals still gives INTEGER.
TEST_F(OutputDescription, AnUnreadableFormatOptionCountsAsNotGiven) {
  standin::failCall("coreNumOption DBFMTIGNORE", static_cast<int32_t>(0x80FF0002));
  columns({{"a", 1, 4, 5, 0}});
  ASSERT_EQ(ipodesc(&ctx), 0);
  EXPECT_EQ(described(0).sqlType, 4);
}

// The client size is divided by the client's bytes a character, multiplied by the server's and
// rounded up: 100 * 1 / 3 gives 34, 100 * 4 / 1 gives 400 and 100 * 3 / 2 gives 150. A client
// maximum of 0 means the session's own bytes a character are used.
TEST_F(OutputDescription, CharacterLengthsAreInServerBytes) {
  struct {
    const char* what;
    int32_t dbMax, clientMax, bytesPerChar;
    bool wide;
    int32_t expected;
  } cases[] = {{"3 client bytes a character, 1 on the server", 1, 3, 1, false, 34},
               {"client bytes from the session", 4, 0, 1, false, 400},
               {"session of 2 bytes a character", 3, 0, 2, true, 150}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    connRecord.dbMaxBytes = t.dbMax;
    connRecord.clientMaxBytes = t.clientMax;
    // Only the transcoder towards UCS-2 counts for output. When it is there the columns become
    // type -9 instead of 12, with the same length.
    transcoders(false, t.wide, t.bytesPerChar);
    // All three describe 100 bytes but state it in different places: the record length, the
    // maximum length and the format width. The 8 in the last two would give a wrong result if it
    // were taken for the size.
    columns({{"fixed", 2, 0, 0, 0, 0, 100}, {"varying", 6, 0, 0, 0, 0, 8, 100}, {"formatted", 2, 4, 100, 0, 0, 8}});
    ASSERT_EQ(ipodesc(&ctx), 0);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(described(i).length, t.expected) << i;
      EXPECT_EQ(described(i).sqlType, t.wide ? -9 : 12);
    }
  }
}

// The slots start at the running length rounded up to a multiple of 8, so 13 becomes 16. Each
// varying column takes 4 bytes, at 16 and 20, and the end is 24. The numeric and fixed columns
// between and after them take no slot.
TEST_F(OutputDescription, VaryingColumnsGetLengthSlotsInTheRowLayout) {
  RowLayout layout{13};
  ctx.rowLayout = &layout;
  columns({{"a", 6, 0, 0, 0, 0, 8, 10}, {"n", 1}, {"b", 6, 0, 0, 0, 0, 8, 10}, {"c", 2, 0, 0, 0, 0, 10}});
  ASSERT_EQ(ipodesc(&ctx), 0);
  EXPECT_EQ(hosts[0].varyingLengthOffset, 16);
  EXPECT_EQ(hosts[2].varyingLengthOffset, 20);
  EXPECT_EQ(hosts[0].varyingMark, 4);
  EXPECT_EQ(hosts[3].varyingMark, 0);
  EXPECT_EQ(layout.runningLength, 24);
}

TEST_F(OutputDescription, NamesComeFromLabelsWhenAsked) {
  const std::string longName(300, 'x');
  for (bool labels : {false, true}) {
    SCOPED_TRACE(labels);
    // Row 3 is read by its value, with the yes or no in the first slot. The presence mark is not
    // set here and the labels are still used.
    dataSetRows[3].value = items({{labels ? "yes" : "no"}});
    columns({{"odate", 1, 0, 0, 0, 3, 0, 0, "Order Date"}, {"plain", 1}, {longName.c_str(), 1}});
    ASSERT_EQ(ipodesc(&ctx), 0);
    EXPECT_EQ(describedName(0), labels ? "Order Date" : "odate");
    EXPECT_EQ(describedName(1), "plain");
    EXPECT_EQ(describedName(2), longName.substr(0, 256));
    // The name is cut to 256 characters and a NUL follows, so the buffer needs 257 bytes.
    EXPECT_EQ(described(2).name.text[256], '\0');
  }
  EXPECT_EQ(outputNamed() & 1, 1u);
}

// A name longer than its 256 bytes is cut where a character ends, so no
// part of a character reaches the server; a single-byte session cuts bytes.
TEST_F(OutputDescription, LongNamesAreCutBetweenCharacters) {
  const std::string a255(255, 'a'), a254(254, 'a'), a256(256, 'a');
  const struct {
    const char* what;
    bool multibyte;
    std::string name, described;
    int32_t encoding = standin::kUtf8;
  } cases[] = {
      {"two-byte character across the end", true, a255 + "\xC3\xA9" "b", a255},
      {"double-byte session", true, a255 + "\x82\xA0", a255, standin::kCp932},
      {"three-byte character across the end", true, a254 + "\xE6\x97\xA5" "b", a254},
      {"character ending at the end", true, a254 + "\xC3\xA9" "b", a254 + "\xC3\xA9"},
      {"plain bytes", true, a256 + "b", a256},
      {"single-byte session", false, a255 + "\xC3\xA9", a255 + "\xC3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    standin::setSession(true, c.multibyte ? c.encoding : standin::kLatin1, c.multibyte);
    columns({{c.name.c_str(), 1}});
    ASSERT_EQ(ipodesc(&ctx), 0);
    EXPECT_EQ(describedName(0), c.described);
    EXPECT_EQ(described(0).name.text[c.described.size()], '\0');
  }
}

// The items are worked through in order and a later one overrides an earlier one. _ALL_ first and
// C second leaves C nullable, while the reverse order makes all three columns not nullable. Only
// the exact word NO, in either case, takes nullability away.
TEST_F(OutputDescription, NullabilityListWithAll) {
  struct {
    const char* what;
    std::initializer_list<std::vector<std::string>> list;
    int16_t a, b, c;
  } cases[] = {{"all, then one column", {{"", "_ALL_", "NO"}, {"", "C", "YES"}}, 0, 0, 1},
               {"one column, then all", {{"", "c", "YES"}, {"", "_all_", "no"}}, 0, 0, 0},
               {"anything but NO is nullable", {{"", "a", "NOPE"}, {"", "b", "N"}}, 1, 1, 1}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    give(dataSetRows[5], items(t.list));
    columns({{"a", 1}, {"b", 1}, {"c", 1}});
    ASSERT_EQ(ipodesc(&ctx), 0);
    EXPECT_EQ(described(0).binding.nullable, t.a);
    EXPECT_EQ(described(1).binding.nullable, t.b);
    EXPECT_EQ(described(2).binding.nullable, t.c);
  }
}

TEST_F(OutputDescription, TypeTextsAndPartitions) {
  give(dataSetRows[4], items({{"", "b", "", "STRING"}}));
  // Partition positions follow this list and not the column order: b is named first and gets 1, a
  // gets 2, and c, which is not named, stays 0.
  give(dataSetEngineRows[dsopt::kPartitionedBy], items({{"", "b"}, {"", "A"}}));
  columns({{"a", 1}, {"b", 2, 0, 0, 0, 0, 10}, {"c", 1}});
  ASSERT_EQ(ipodesc(&ctx), 0);
  EXPECT_EQ(std::string(described(1).userType.text, described(1).userType.length), "STRING");
  EXPECT_EQ(described(0).userType.text, nullptr);
  EXPECT_EQ(described(1).partitionPosition, 1);
  EXPECT_EQ(described(0).partitionPosition, 2);
  EXPECT_EQ(described(2).partitionPosition, 0);
  EXPECT_EQ(partitionCount(), 2);
  EXPECT_EQ(fileFlags() & FR_REDESCRIBE, FR_REDESCRIBE);
}

// The row is present but has no items. Its presence alone is enough to set the flag.
TEST_F(OutputDescription, EmptyTypeTextListStillAsksForARedescribe) {
  give(dataSetRows[4], nullptr);
  columns({{"a", 1}});
  ASSERT_EQ(ipodesc(&ctx), 0);
  EXPECT_EQ(fileFlags() & FR_REDESCRIBE, FR_REDESCRIBE);
}

// A name that matches no column ends the call with the name in the message. Partition columns must
// also be distinct, compared without regard to case, and at least one column has to remain outside
// the partitioning.
TEST_F(OutputDescription, OptionsNamingMissingOrRepeatedColumnsFail) {
  struct {
    const char* what;
    int row;   // generic row, or -1 for PARTITIONED_BY
    std::initializer_list<std::vector<std::string>> list;
    StatusCode expected;
  } cases[] = {
      {"nullability", 5, {{"", "a", "NO"}, {"", "zz", "NO"}}, IMP_COLUMN_NOT_FOUND},
      {"type text", 4, {{"", "zz", "", "INT"}}, IMP_COLUMN_NOT_FOUND},
      {"partition", -1, {{"", "zz"}}, IMP_COLUMN_NOT_FOUND},
      {"partition named twice", -1, {{"", "a"}, {"", "A"}}, IMP_PARTITIONED_BY},
      {"every column a partition", -1, {{"", "a"}, {"", "b"}}, IMP_PARTITIONED_BY},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    // The rows persist between cases, so an earlier faulty list would fail the call before the one
    // being tested is reached.
    for (OptionEntry& row : dataSetRows) row = OptionEntry{};
    dataSetEngineRows[dsopt::kPartitionedBy] = OptionEntry{};
    give(t.row < 0 ? dataSetEngineRows[dsopt::kPartitionedBy] : dataSetRows[t.row], items(t.list));
    // The count lives in the statement record, which columns() does not reset, so a case that got
    // as far as counting would affect the next one.
    input()->partitionCount = 0;
    columns({{"a", 1}, {"b", 1}});
    EXPECT_EQ(ipodesc(&ctx), t.expected);
    if (t.expected == IMP_COLUMN_NOT_FOUND) {
      EXPECT_THAT(standin::lastMsgArgs(), ElementsAre(standin::MsgArg{std::string("zz\0", 3), 3}));
    }
  }
  // The list that made this column not nullable belonged to the first case. With its row cleared,
  // the default of nullable is back.
  EXPECT_EQ(described(0).binding.nullable, 1);
}

// The running length must stay usable after a failure. When the first allocation fails no slot has
// been placed and it stays at 2. When the second name fails, the slot of v is already there: 2
// rounds up to 8, the slot ends at 12, and rounding gives 16.
TEST_F(OutputDescription, NoRoomForDescriptionsOrNames) {
  RowLayout layout{2};
  ctx.rowLayout = &layout;
  columns({{"v", 6, 0, 0, 0, 0, 8, 10}, {"w", 1}});
  standin::failAllocation(1);
  EXPECT_EQ(ipodesc(&ctx), X_ENOMEM);
  EXPECT_EQ(layout.runningLength, 2);
  standin::failAllocation(3);   // the second name
  EXPECT_EQ(ipodesc(&ctx), X_ENOMEM);
  EXPECT_EQ(layout.runningLength, 16) << "the slot placed before the failure is rounded";
}

TEST_F(OutputDescription, BufferSizes) {
  columns({{"w", 2}, {"h", 26}});
  ASSERT_EQ(ipodesc(&ctx), 0);
  hosts[0].recordLength = 20;
  hosts[1].varyingMark = 3;
  hosts[1].recordLength = 17;
  int32_t size = -1;
  EXPECT_EQ(ipbufsize(&ctx, &hosts[1], &size), 0);
  EXPECT_EQ(size, 8 + 24);
  EXPECT_EQ(ipbufsize(&ctx, &hosts[0], &size), 0x80B) << "VARCHAR without the wide binding";
  transcoders(true, true);
  hosts[0].description->sqlType = -9;
  EXPECT_EQ(ipbufsize(&ctx, &hosts[0], &size), 0);
  EXPECT_EQ(size, 24);
  hosts[0].recordLength = INT32_MAX - 2;
  EXPECT_EQ(ipbufsize(&ctx, &hosts[0], &size), X_ENOMEM);
}

}  // namespace
