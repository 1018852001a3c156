// The host record layout ipcolfmt gives described columns, the user's date
// formats applied over it, and the checks of format names.
#include <gmock/gmock.h>

#include "frame/statusnames.h"
#include "sql/formats.h"
#include "tests/unit/formats/fixture.h"

namespace {
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class ColumnFormats : public StatementTest {};

// One column together with what ipcolfmt should write for it. The format and informat are expected
// to agree, so one name, width and decimals serve for both.
struct LayoutCase {
  const char* what;
  Col col;
  bool money;
  uint8_t kind, typeCode;
  int16_t numericMark;
  const char* format;
  int16_t width, decimals;
  int32_t recordLength;
  int32_t advance;   // where the next column starts
};

// The column under test comes first and a double follows it. The offset of that second column
// shows how much room the first one took, including padding that recordLength does not count.
TEST_F(ColumnFormats, EachTypeGetsItsFormatAndPlaceInTheRecord) {
  // Numeric widths add room to the precision: 10 digits give 11 without decimals and 12 with scale
  // 2, while precision 5 with scale 5 gives 8. Character and binary data take one byte more than
  // their length and are then rounded up to a multiple of 8: 10 becomes 11 and then 16, 8 becomes
  // 9 and then 16, and 20000 becomes 20008. A $HEX width is two digits a byte, so 5 bytes give 10,
  // and it stops at 32767.
  const LayoutCase cases[] = {
      {"timestamp", {"c", 93}, false, 1, 18, 0, "DATETIME", 29, 9, 8, 8},
      {"time", {"c", 92}, false, 1, 16, 0, "TIME", 8, 0, 8, 8},
      {"date", {"c", 91}, false, 1, 15, 0, "DATE", 9, 0, 8, 8},
      {"double", {"c", 8}, false, 1, 22, 16, "", 0, 0, 8, 8},
      {"smallint", {"c", 5}, false, 1, 25, 16, "", 6, 0, 8, 8},
      {"integer", {"c", 4}, false, 1, 5, 16, "", 11, 0, 8, 8},
      {"bigint", {"c", -5}, false, 1, 26, 16, "", 20, 0, 8, 8},
      {"tinyint", {"c", -6}, false, 1, 24, 16, "", 4, 0, 8, 8},
      {"bit", {"c", -7}, false, 1, 0, 0, "", 1, 0, 8, 8},
      {"numeric(10,2)", {"c", 2, 0, 10, 2}, false, 1, 4, 16, "", 12, 2, 8, 8},
      {"numeric(5,5)", {"c", 2, 0, 5, 5}, false, 1, 4, 16, "", 8, 5, 8, 8},
      {"decimal(10,0)", {"c", 3, 0, 10, 0}, false, 1, 4, 16, "", 11, 0, 8, 8},
      {"numeric(31,2) is too wide", {"c", 2, 0, 31, 2}, false, 1, 4, 16, "", 0, 0, 8, 8},
      {"numeric(0,0)", {"c", 2, 0, 0, 0}, false, 1, 4, 16, "", 0, 0, 8, 8},
      {"currency numeric(10,2)", {"c", 2, 0, 10, 2}, true, 1, 4, 16, "DOLLAR", 14, 2, 8, 8},
      {"currency integer", {"c", 4}, true, 1, 5, 16, "DOLLAR", 0, 2, 8, 8},
      {"varchar(40000)", {"c", 12, 40000}, false, 2, 6, 0, "$", 32767, 0, 32767, 32768},
      {"char(10)", {"c", 1, 10}, false, 2, 2, 0, "$", 10, 0, 10, 16},
      {"char(8) keeps a byte for the NUL", {"c", 1, 8}, false, 2, 2, 0, "$", 8, 0, 8, 16},
      {"unsized varbinary", {"c", -3, 0}, false, 2, 9, 0, "$HEX", 32766, 0, 16383, 16384},
      {"binary(5)", {"c", -2, 5}, false, 2, 8, 0, "$HEX", 10, 0, 5, 8},
      {"longvarbinary(20000) keeps its length", {"c", -4, 20000}, false, 2, 47, 0, "$HEX", 32767, 0, 20000, 20008},
  };
  for (const LayoutCase& t : cases) {
    SCOPED_TRACE(t.what);
    describe({t.col, {"next", 8}});
    // The money mark has to follow describe, which replaces the descriptions with fresh ones. It
    // turns the same numeric(10,2) from an unnamed format of width 12 into DOLLAR14.2.
    descriptions[0].binding.fixedPrecScale = t.money ? 1 : 0;
    ASSERT_EQ(ipcolfmt(&ctx), 0);
    const HostColumn& c = hosts[0];
    EXPECT_EQ(c.kind, t.kind);
    EXPECT_EQ(c.typeCode, t.typeCode);
    EXPECT_EQ(c.numericMark, t.numericMark);
    EXPECT_EQ(name(c.formatName, c.formatNameLength), t.format);
    // The name field is filled with blanks up to eight characters. For "$" that means seven blanks
    // after it, and for DATETIME the expected remainder is empty.
    EXPECT_EQ(std::string(c.formatName, 8).substr(std::strlen(t.format)), std::string(8 - std::strlen(t.format), ' '));
    EXPECT_EQ(name(c.informatName, c.informatNameLength), t.format);
    EXPECT_EQ(c.formatWidth, t.width);
    EXPECT_EQ(c.formatDecimals, t.decimals);
    EXPECT_EQ(c.informatWidth, t.width);
    EXPECT_EQ(c.informatDecimals, t.decimals);
    EXPECT_EQ(c.recordOffset, 0);
    EXPECT_EQ(c.recordLength, t.recordLength);
    EXPECT_EQ(c.nameLength, 1);
    // The column is described with a name alone, so a label length of 1 shows that the label falls
    // back to the name.
    EXPECT_EQ(c.labelLength, 1);
    // Types -2, -3 and -4 are the binary ones. The flag must stay off for the others, character
    // columns included.
    EXPECT_EQ((c.flags & kColumnBinary) != 0, t.col.type <= -2 && t.col.type >= -4);
    EXPECT_EQ(hosts[1].recordOffset, t.advance);
  }
}

// The columns alternate between types that need a registered format and types that do not. The two
// expected calls come in column order, with nothing logged for the integer and the VARCHAR.
TEST_F(ColumnFormats, OnlyDateAndTimeColumnsAreRegisteredAtOnce) {
  describe({{"a", 91}, {"b", 4}, {"c", 93}, {"d", 12, 5}});
  // The call log already holds the creation of the engine, so its current size marks where this
  // test's own calls begin.
  const size_t from = standin::calls().size();
  ASSERT_EQ(ipcolfmt(&ctx), 0);
  EXPECT_THAT(callsSince(from, "fwColumnFormat"), ElementsAre("fwColumnFormat DATE9.0", "fwColumnFormat DATETIME29.9"));
}

// A varying column takes an 8-byte pointer slot and a 4-byte length, rounded up to a multiple of
// 8. v sits at 0 with its length at 8, which ends at 12, so w starts at 16 with its length at 24
// and n starts at 32. The values themselves are packed elsewhere: v needs 100 bytes plus one,
// which puts the pack offset of w at 101.
TEST_F(ColumnFormats, VaryingValuesTakeAPointerSlotAndALength) {
  ctx.requestWord = 0x2;
  describe({{"v", 12, 100, 100}, {"w", 12, 30, 30}, {"n", 8}});
  ASSERT_EQ(ipcolfmt(&ctx), 0);
  const HostColumn& v = hosts[0];
  EXPECT_EQ(v.kind, 6);
  EXPECT_EQ(v.recordLength, 8);
  EXPECT_EQ(v.valueLength, 100);
  EXPECT_EQ(v.maxChars, 100);
  EXPECT_EQ(v.varyingLengthOffset, 8);
  EXPECT_EQ(v.varyingMark, 4);
  EXPECT_EQ(v.varyingBufferSize, 100);
  EXPECT_EQ(v.packOffset, 0);
  EXPECT_EQ(hosts[1].recordOffset, 16);
  EXPECT_EQ(hosts[1].varyingLengthOffset, 24);
  EXPECT_EQ(hosts[1].packOffset, 101);
  EXPECT_EQ(hosts[2].recordOffset, 32);
  // Without the request the same column is fixed character.
  ctx.requestWord = 0;
  // The columns are not described again, so this run meets the results of the previous one and
  // must replace the kind and the pointer-sized record length.
  ASSERT_EQ(ipcolfmt(&ctx), 0);
  EXPECT_EQ(hosts[0].kind, 2);
  EXPECT_EQ(hosts[0].recordLength, 100);
}

// Seven characters and one extra byte make 8, so the next column starts at 8. With transcoding a
// second extra byte makes 9, which rounds up to 16. Length 7 was chosen because the one byte shows
// up as a whole step of 8.
TEST_F(ColumnFormats, WideColumnsKeepAByteMoreWhenTheyAreTranscoded) {
  for (bool transcoded : {false, true}) {
    SCOPED_TRACE(transcoded);
    transcoders(transcoded, transcoded);
    describe({{"w", -9, 7}, {"next", 8}});
    ASSERT_EQ(ipcolfmt(&ctx), 0);
    EXPECT_EQ(hosts[1].recordOffset, transcoded ? 16 : 8);
  }
}

// The data set row wins over the libname row when both are given, as the second case does. Only
// the long types -1 and -4 are cut; the VARCHAR of the same length keeps its 100000.
TEST_F(ColumnFormats, LongValuesAreCutToTheMaximumOption) {
  struct {
    const char* what;
    bool dataSetRow, libnameRow;
    int32_t expectedText, expectedBinary;
  } cases[] = {{"no maximum", false, false, 100000, 100000},
               {"data set maximum", true, true, 2000, 2000},
               {"libname maximum", false, true, 500, 500}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.what);
    // describe does not touch the option rows, so a row left by the previous case would still
    // count here unless it is cleared.
    dataSetRows[20] = OptionEntry{};
    libnameRows[18] = OptionEntry{};
    if (t.dataSetRow) give(dataSetRows[20], number(2000));
    if (t.libnameRow) give(libnameRows[18], number(500));
    describe({{"t", -1, 100000}, {"b", -4, 100000}, {"v", 12, 100000}});
    ASSERT_EQ(ipcolfmt(&ctx), 0);
    EXPECT_EQ(descriptions[0].length, t.expectedText);
    // The format width has its own ceiling of 32767. Without a maximum the description keeps
    // 100000 while the width stops at that ceiling.
    EXPECT_EQ(hosts[0].formatWidth, t.expectedText > 32767 ? 32767 : t.expectedText);
    EXPECT_EQ(descriptions[1].length, t.expectedBinary);
    // The record length of a long binary follows the cut length and is not held to 32767, unlike
    // that of the VARCHAR(40000) in the layout cases.
    EXPECT_EQ(hosts[1].recordLength, t.expectedBinary);
    EXPECT_EQ(descriptions[2].length, 100000) << "VARCHAR is not a long type";
  }
}

TEST_F(ColumnFormats, NoRoomForTheNamesIsReported) {
  describe({{"a", 4}});
  // The count starts from this call, so the allocations made while the engine was created do not
  // matter and the first one inside ipcolfmt fails.
  standin::failAllocation(1);
  EXPECT_EQ(ipcolfmt(&ctx), X_ENOMEM);
}

// ---- the user's date formats ------------------------------------------------

class DateFormats : public StatementTest {
 protected:
  void SetUp() override {
    StatementTest::SetUp();
    // ipcolfmt applies the user's formats only when the statement has a text, so a non-zero length
    // is needed before run can have an effect.
    setSqlText(20);
    // The tests refer to these columns by position: hosts[0] is the date d, hosts[1] the character
    // column c and hosts[2] the timestamp t.
    describe({{"d", 91}, {"c", 12, 10}, {"t", 93}});
  }
  // Row 13 carries the user's date formats. In each item the second text names the column and the
  // fourth gives the format. ipcolfmt first lays out the columns with their default formats and
  // then applies the items, so each run starts again from the defaults.
  StatusCode run(std::initializer_list<std::vector<std::string>> list) {
    give(dataSetRows[13], items(list));
    return ipcolfmt(&ctx);
  }
};

TEST_F(DateFormats, AValidFormatReplacesFormatAndInformat) {
  const size_t from = standin::calls().size();
  // Column names match without regard to case, and the format name is stored in upper case.
  // "e8601dt23.3" splits into the name E8601DT, width 23 and 3 decimals, and "yymmdd." has no
  // width and stores 0.
  ASSERT_EQ(run({{"", "T", "", "e8601dt23.3"}, {"", "c", "", "date9."}, {"", "d", "", "yymmdd."}}), 0);
  const HostColumn& t = hosts[2];
  EXPECT_EQ(name(t.formatName, t.formatNameLength), "E8601DT");
  EXPECT_EQ(name(t.informatName, t.informatNameLength), "E8601DT");
  EXPECT_EQ(t.formatWidth, 23);
  EXPECT_EQ(t.formatDecimals, 3);
  EXPECT_EQ(t.informatWidth, 23);
  EXPECT_EQ(name(hosts[0].formatName, hosts[0].formatNameLength), "YYMMDD");
  EXPECT_EQ(hosts[0].formatWidth, 0) << "no width given";
  EXPECT_EQ(name(hosts[1].formatName, hosts[1].formatNameLength), "$") << "character column passed over";
  // The first two registrations belong to the default layout, in column order. The replacements
  // follow in the order of the list, which is why E8601DT comes before YYMMDD although t is the
  // last column.
  EXPECT_THAT(callsSince(from, "fwColumnFormat"),
              ElementsAre("fwColumnFormat DATE9.0", "fwColumnFormat DATETIME29.9", "fwColumnFormat E8601DT23.3",
                          "fwColumnFormat YYMMDD0.0"));
}

// NLDATMZONE has ten characters and does not fit the eight-character name field that the default
// formats use.
TEST_F(DateFormats, ANameLongerThanEightGetsItsOwnBuffer) {
  const int64_t before = standin::liveBlocks(pool);
  ASSERT_EQ(run({{"", "t", "", "nldatmzone30."}}), 0);
  EXPECT_EQ(name(hosts[2].formatName, hosts[2].formatNameLength), "NLDATMZONE");
  EXPECT_EQ(name(hosts[2].informatName, hosts[2].informatNameLength), "NLDATMZONE");
  // One block holds both copies, the informat name at its start and the format name 32 bytes
  // further on. That is why only one extra live block is counted below.
  EXPECT_EQ(hosts[2].formatName, hosts[2].informatName + 32);
  EXPECT_EQ(standin::liveBlocks(pool), before + 2);   // the names of ipcolfmt, then this one
}

// A refused format returns an error and leaves the default DATE9. in place. Formats that exist but
// are not date or time formats, such as $char10. and dollar8.2, are refused without a message; an
// unknown name, a missing period or an excessive width also logs one.
TEST_F(DateFormats, FormatsThatAreNotDateOrTimeAreRefused) {
  struct {
    const char* spec;
    const char* message;   // the host message issued at once, or ""
  } cases[] = {
      {"$char10.", ""},
      {"dollar8.2", ""},
      {"nosuch9.", "svcReportStatus 0x80CC0001"},
      {"date", "svcPutMsg 204:7 Invalid format specification date."},
      {"date40.", "svcPutMsg 204:2 The width specified for the format date "},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.spec);
    const size_t from = standin::calls().size();
    EXPECT_EQ(run({{"", "d", "", t.spec}}), kNotDateTimeFormat);
    EXPECT_EQ(name(hosts[0].formatName, hosts[0].formatNameLength), "DATE");
    EXPECT_EQ(hosts[0].informatWidth, 9);
    std::vector<std::string> messages;
    // Looking up a format is logged with the same prefix as the message services, so those calls
    // are filtered out before the messages are counted.
    for (const std::string& c : callsSince(from))
      if (c.rfind("svc", 0) == 0 && c.rfind("svcFormatLookup", 0) != 0) messages.push_back(c);
    if (*t.message == '\0') {
      EXPECT_THAT(messages, ElementsAre());
    } else {
      ASSERT_EQ(messages.size(), 1u);
      EXPECT_THAT(messages[0], HasSubstr(t.message));
    }
  }
}

// Items are applied one by one with no roll-back. The time format before the unknown name stays on
// t, and the yymmdd8. after it is never reached, so d keeps DATE.
TEST_F(DateFormats, AnUnknownColumnStopsAfterTheEarlierItems) {
  EXPECT_EQ(run({{"", "t", "", "time8."}, {"", "nosuch", "", "date9."}, {"", "d", "", "yymmdd8."}}),
            IMP_COLUMN_NOT_FOUND);
  // The message argument counts its terminating NUL, so the six letters of nosuch are passed with
  // length 7.
  EXPECT_THAT(standin::lastMsgArgs(), ElementsAre(standin::MsgArg{std::string("nosuch\0", 7), 7}));
  EXPECT_EQ(name(hosts[2].formatName, hosts[2].formatNameLength), "TIME");
  EXPECT_EQ(name(hosts[0].formatName, hosts[0].formatNameLength), "DATE");
}

TEST_F(DateFormats, NothingIsAppliedWithoutAStatementText) {
  setSqlText(0);
  ASSERT_EQ(run({{"", "d", "", "yymmdd8."}}), 0);
  EXPECT_EQ(name(hosts[0].formatName, hosts[0].formatNameLength), "DATE");
}

// ---- format checks ---------------------------------------------------------

class FormatCheck : public StatementTest {};

// The parsed width and decimals are -1 when the text gives none, while the second pair holds the
// values to use instead: "date." yields -1 and -1 beside 7 and 0. A specification without a name
// gets F, or $F after a dollar sign. For f5.7 the decimals exceed the width, which is reported,
// yet the outputs are still filled in.
TEST_F(FormatCheck, ParsedValuesAndDefaults) {
  struct {
    const char* spec;
    StatusCode result;
    const char* name;
    int16_t width, decimals, widthd, decimalsd;
  } cases[] = {
      {"10.2", 0, "F", 10, 2, 10, 2},
      {"$.", 0, "$F", -1, -1, 8, 0},
      {"date.", 0, "date", -1, -1, 7, 0},
      {"datetime19.3", 0, "datetime", 19, 3, 19, 3},
      {"time8.8", 0, "time", 8, 8, 8, 8},   // decimals may reach the width
      {"f5.7", kFormatReported, "f", 5, 7, 5, 7},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.spec);
    // The token carries its own length, and the terminating NUL is not part of it.
    const HostToken spec{kTokenFormatText, static_cast<int32_t>(std::strlen(t.spec)), t.spec};
    char out[kFormatNameSize];
    int32_t handle = 0;
    int16_t w, d, wd, dd;
    EXPECT_EQ(ipchkfmt(&spec, out, &handle, &w, &d, kFormatKind, &wd, &dd), t.result);
    // The name comes back padded with blanks to the full size of the field and without a NUL, so
    // the whole buffer is compared.
    std::string padded(t.name);
    padded.resize(kFormatNameSize, ' ');
    EXPECT_EQ(std::string(out, kFormatNameSize), padded);
    EXPECT_EQ(w, t.width);
    EXPECT_EQ(d, t.decimals);
    EXPECT_EQ(wd, t.widthd);
    EXPECT_EQ(dd, t.decimalsd);
  }
}

// "5.7" has no name of its own. The message therefore shows the general form F(w.d), while the
// name handed back is still the padded F.
TEST_F(FormatCheck, ThePlainNumericFormatIsShownAsFwd) {
  const HostToken plain{kTokenFormatText, 3, "5.7"};
  char out[kFormatNameSize];
  int32_t handle;
  int16_t w, d, wd, dd;
  const size_t from = standin::calls().size();
  EXPECT_EQ(ipchkfmt(&plain, out, &handle, &w, &d, kFormatKind, &wd, &dd), kFormatReported);
  const auto messages = callsSince(from, "svcPutMsg");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_THAT(messages[0], HasSubstr("svcPutMsg 204:4 The decimal specification for the format F(w.d) "));
  EXPECT_EQ(std::string(out, 2), "F ") << "the name itself is not changed";
}

// Names are compared whole and without regard to case. PD and DATEX show that neither the
// beginning of a known name nor a known name with a letter added is enough, and an empty name
// answers 0.
TEST_F(FormatCheck, DateAndTimeNames) {
  struct {
    const char* name;
    int32_t expected;
  } cases[] = {{"PDJULG", 1}, {"pdjuli", 1}, {"PDJUL", 1}, {"DATE", 1},      {"datetime", 1}, {"TOD", 1},
               {"E8601DA", 1}, {"YYMMDDN", 1}, {"DOLLAR", 0}, {"$HEX", 0}, {"PD", 0},       {"DATEX", 0},
               {"F", 0},       {"", 0}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    EXPECT_EQ(ipisdtfmt(t.name, static_cast<int32_t>(std::strlen(t.name))), t.expected);
  }
  // The length of 10 includes six trailing blanks, as names in padded fields have, and they must
  // not spoil the match.
  EXPECT_EQ(ipisdtfmt("DATE      ", 10), 1) << "blank-padded names compare equal";
}

}  // namespace
