// Fetch buffers: the FetchBlock layout, rows per block, the binding calls of
// block and single-row fetch, catalog shapes, and the failures.
#include <gmock/gmock.h>

#include "tests/unit/fetch/fixture.h"

using namespace fetchtest;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// Pairs one set of columns with the bind calls it must produce. The same calls are expected for
// block and single-row fetch, since the mode changes where a column is bound but not its type or
// length.
class Buffers : public FetchTest {
 protected:
  // CHAR(20), DOUBLE, TIMESTAMP, VARCHAR(30) read as varying, BINARY(6), DATE;
  // ipcolfmt places them at 0, 24, 32, 40, 56 and 64.
  void mixedColumns() {
    columns({{1, 20, 20, 20}, {8, 8, 15, 8}, {93, 8, 29, 16}, {12, 30, 30, 30}, {-2, 6, 6, 6}, {91, 8, 10, 6}},
            /*varying=*/true);
  }
  // CHAR and BINARY are bound one byte longer than their data, 21 for 20 and 7 for 6. That extra
  // byte is part of the room each takes in the row, which is why the DOUBLE after the CHAR starts
  // at 24.
  static constexpr const char* kMixBinds =
      "cliBindCol stmt=#1 column=1 ctype=1 length=21 -> 0\n"
      "cliBindCol stmt=#1 column=2 ctype=8 length=8 -> 0\n"
      "cliBindCol stmt=#1 column=3 ctype=93 length=16 -> 0\n"
      "cliBindCol stmt=#1 column=4 ctype=1 length=128 -> 0\n"
      "cliBindCol stmt=#1 column=5 ctype=-2 length=7 -> 0\n"
      "cliBindCol stmt=#1 column=6 ctype=91 length=8 -> 0\n";
};

struct ReadbuffCase {
  int32_t readbuff;   // 0: not given, guessed
  int32_t rows;
};

TEST_F(Buffers, BlockLayoutAndBindingsAtEachReadbuff) {
  for (const ReadbuffCase c : {ReadbuffCase{0, 1024000 / 272}, ReadbuffCase{5, 5}, ReadbuffCase{1, 1}}) {
    SCOPED_TRACE(c.readbuff);
    // A fresh fixture for each case. The framework has already run SetUp once and will run
    // TearDown after the body, so calling them in this order keeps the pairs balanced.
    TearDown();
    SetUp();
    standin::setEngineTrace(true);
    mixedColumns();
    blockFetch(c.readbuff);
    // The row count is sent to the driver here just for a guess: 1024000 / 272 gives 3764. With
    // READBUFF given, the script has no such line and an extra call would not match.
    std::string text = c.readbuff == 0
                           ? "cliSetStmtAttr stmt=#1 attribute=27 value=" + std::to_string(c.rows) + " -> 0\n"
                           : "";
    // Attribute 25 is the row status array with two bytes per row, so 5 rows give a length of 10.
    // Attribute 5 carries the row width, by which the driver steps from one row to the next.
    const std::string bindings = kMixBinds + std::string("cliSetStmtAttr stmt=#1 attribute=25 length=") +
                                 std::to_string(2 * c.rows) + " -> 0\n"
                                 "cliSetStmtAttr stmt=#1 attribute=26 -> 0\n"
                                 "cliSetStmtAttr stmt=#1 attribute=5 value=272 -> 0\n";
    // The second set is for the same columns laid out again, below.
    script(text + bindings + bindings);
    ASSERT_EQ(layout(), 0);

    // Image to 72 (the DATE at 64 ends it), areas for TIMESTAMP, VARCHAR and DATE, six cells.
    EXPECT_EQ(stmt.hostImageEnd, 72);
    // Each area starts where the one before ends: 72 + 16 for the TIMESTAMP is 88, 88 + 128 for
    // the VARCHAR is 216, and 216 + 8 for the DATE is 224. The six indicator cells of 8 bytes then
    // bring the row to 272.
    EXPECT_EQ(descriptions[2].binding.extraOffset, 72);
    EXPECT_EQ(descriptions[3].binding.extraOffset, 88);
    EXPECT_EQ(descriptions[5].binding.extraOffset, 216);
    EXPECT_EQ(stmt.indicatorOffset, 224);
    EXPECT_EQ(stmt.rowWidth, 272);
    EXPECT_EQ(stmt.statusRows, c.rows);
    EXPECT_EQ(stmt.rowBufferSize, 272 * c.rows);
    EXPECT_EQ(file.rowsPerBlock, c.rows);
    EXPECT_EQ(stmt.currentRow, 0);

    // Columns the host can take as delivered are bound at their place in the image, 0, 24 and 56.
    // The other three are bound in their areas and need a conversion step before their image place
    // is filled.
    const int32_t expectedData[] = {0, 24, 72, 88, 56, 216};
    for (int i = 0; i < 6; ++i) {
      EXPECT_EQ(static_cast<uint8_t*>(results[i].data) - stmt.rowBuffer, expectedData[i]) << i;
      EXPECT_EQ(reinterpret_cast<uint8_t*>(results[i].blockIndicator) - stmt.rowBuffer, 224 + 8 * i) << i;
      EXPECT_EQ(hosts[i].valueAddress, record.data() + hosts[i].recordOffset);
    }
    EXPECT_EQ(descriptions[1].sqlType, 8);
    EXPECT_EQ(descriptions[1].length, 8);
    EXPECT_EQ(tracesWith("Autoguess").size(), c.readbuff == 0 ? 1u : 0u);
    EXPECT_THAT(tracesWith("SQL_BIND_TYPE"), ElementsAre("IMPALA:  ipgbfie, Set statement's SQL_BIND_TYPE to 272"));

    // The same host columns again: the block stands as it is, bound again
    // with its attributes (the statement may have been prepared anew), no guess.
    uint8_t* block = stmt.rowBuffer;
    EXPECT_EQ(layout(), 0);
    EXPECT_EQ(stmt.rowBuffer, block);
    EXPECT_EQ(stmt.statusRows, c.rows);
    EXPECT_TRUE(scriptDone());
  }
}

// The width is the length plus one byte, rounded up to 8, plus one indicator cell of 8. For 90
// that is 96 + 8 = 104, and for 1100000 it is 1100008 + 8, because the extra byte pushes an even
// multiple of 8 to the next one.
struct GuessCase {
  int32_t length;   // one CHAR column at offset 0
  int32_t width;
  int32_t rows;
};

TEST_F(Buffers, GuessAimsAtAMegabyteAndNoMoreThan32767Rows) {
  // Width 24 would allow 42666 rows and is held to 32767. The row of 1100016 bytes is larger than
  // the whole target, where the division gives 0 and one row must still be used.
  for (const GuessCase c : {GuessCase{90, 104, 1024000 / 104}, GuessCase{10, 24, 32767},
                            GuessCase{1100000, 1100016, 1}}) {
    SCOPED_TRACE(c.length);
    TearDown();
    SetUp();
    descriptions.assign(1, ColumnDescription{});
    descriptions[0].sqlType = 1;
    hosts.assign(1, HostColumn{});
    hosts[0].description = &descriptions[0];
    hosts[0].kind = 2;
    hosts[0].recordLength = c.length;
    link();
    blockFetch(0);
    script("cliSetStmtAttr stmt=#1 attribute=27 value=" + std::to_string(c.rows) + " -> 0\n"
           "default cliBindCol -> 0\ndefault cliSetStmtAttr -> 0\n");
    ASSERT_EQ(layout(), 0);
    EXPECT_EQ(stmt.rowWidth, c.width);
    EXPECT_EQ(stmt.statusRows, c.rows);
  }
}

TEST_F(Buffers, RefusedGuessFallsBackToOneRow) {
  standin::setEngineTrace(true);
  mixedColumns();
  blockFetch(0);
  // The first request for the array size is refused and every other call succeeds by default. The
  // layout must carry on with one row and return 0, so a driver without row arrays costs speed but
  // not the query.
  script("cliSetStmtAttr stmt=#1 attribute=27 -> -1 state=\"HYC00\" message=\"no arrays\"\n"
         "default cliBindCol -> 0\ndefault cliSetStmtAttr -> 0\n");
  ASSERT_EQ(layout(), 0);
  EXPECT_EQ(stmt.statusRows, 1);
  EXPECT_EQ(file.rowsPerBlock, 1);
  EXPECT_THAT(tracesWith("SQL_ATTR_ROW_ARRAY_SIZE"),
              ElementsAre("IMPALA: Unable to set SQL_ATTR_ROW_ARRAY_SIZE value: 3764"));
  EXPECT_THAT(tracesWith("Autoguess"), ElementsAre("IMPALA:  Autoguess READBUFF = 1"));
}

class WideBuffers : public WideFetchTest {};

TEST_F(WideBuffers, WideColumnsGetUcs2Areas) {
  // Ten characters and a terminator make 22 bytes of UCS-2, bound as 24. The integer column is
  // bound as an 8-byte double, so the image ends 8 bytes after its offset although the driver
  // describes it with 4 octets.
  columns({{-9, 10, 10, 30}, {4, 8, 10, 4}});
  blockFetch(2);
  script("cliBindCol stmt=#1 column=1 ctype=-8 length=24 -> 0\n"
         "cliBindCol stmt=#1 column=2 ctype=8 length=8 -> 0\n"
         "default cliSetStmtAttr -> 0\n");
  ASSERT_EQ(layout(), 0);
  EXPECT_TRUE(scriptDone());
  // 10 characters of UCS-2 and a terminator, in the area after the image.
  EXPECT_EQ(stmt.hostImageEnd, hosts[1].recordOffset + 8);
  EXPECT_EQ(static_cast<uint8_t*>(results[0].data) - stmt.rowBuffer, (stmt.hostImageEnd + 7) / 8 * 8);
  EXPECT_EQ(results[0].bufferLength, 24);
}

TEST_F(WideBuffers, WideVaryingColumnsGetAnAreaForTheSessionText) {
  // WVARCHAR of 5 characters read as varying, host buffer 30 bytes: 64 bytes
  // of UCS-2 bound, then 24 for the value in UTF-8.
  for (const bool block : {true, false}) {
    SCOPED_TRACE(block);
    TearDown();
    SetUp();
    columns({{-9, 30, 5, 30}, {4, 8, 10, 4}}, /*varying=*/true);
    if (block) blockFetch(2);
    script("cliBindCol stmt=#1 column=1 ctype=-8 length=64 -> 0\n"
           "cliBindCol stmt=#1 column=2 ctype=8 length=8 -> 0\n"
           "default cliSetStmtAttr -> 0\n");
    ASSERT_EQ(layout(), 0);
    EXPECT_TRUE(scriptDone());
    EXPECT_EQ(results[0].bufferLength, 64);
    const int64_t area = static_cast<uint8_t*>(results[0].data) - stmt.rowBuffer;
    // In a block the area follows the image, rounded up to a multiple of 8, and the indicators
    // come after both parts, 64 + 24 bytes on. For a single row the image is the host's record
    // itself, so the area starts the row buffer and the buffer is 88 bytes.
    if (block) {
      EXPECT_EQ(area, (stmt.hostImageEnd + 7) / 8 * 8);
      EXPECT_EQ(stmt.indicatorOffset, area + 64 + 24);
    } else {
      EXPECT_EQ(area, 0);
      EXPECT_EQ(stmt.rowBufferSize, 64 + 24);
    }
  }
}

TEST_F(Buffers, SingleRowBindsIntoTheRecordAndAreasIntoTheRowBuffer) {
  mixedColumns();
  script(kMixBinds);
  ASSERT_EQ(layout(), 0);
  EXPECT_TRUE(scriptDone());
  // Just the TIMESTAMP, VARCHAR and DATE areas are allocated, 152 bytes in all, starting at 0, 16
  // and 144. The other columns go straight into the record, so their data pointer equals the
  // host's value address.
  EXPECT_EQ(stmt.rowBufferSize, 16 + 128 + 8);
  EXPECT_EQ(results[0].data, hosts[0].valueAddress);
  EXPECT_EQ(results[1].data, hosts[1].valueAddress);
  EXPECT_EQ(results[4].data, hosts[4].valueAddress);
  EXPECT_EQ(static_cast<uint8_t*>(results[2].data) - stmt.rowBuffer, 0);
  EXPECT_EQ(static_cast<uint8_t*>(results[3].data) - stmt.rowBuffer, 16);
  EXPECT_EQ(static_cast<uint8_t*>(results[5].data) - stmt.rowBuffer, 144);
  EXPECT_EQ(text(0), std::string(20, ' ') + '\xEE');   // blank-filled, the byte after untouched
  EXPECT_EQ(results[4].bufferLength, 7);                // kept for binary too
}

struct KindCase {
  uint32_t kind;
  bool blockFetchStays;
};

TEST_F(Buffers, CatalogResultsAreReadOneRowAtATime) {
  // The layout itself clears FR_BLOCKFETCH for the first three kinds, even though the test has
  // asked for blocks of 4. Key lists keep the flag.
  for (const KindCase c : {KindCase{SR_TABLELIST, false}, KindCase{SR_INDEXQUERY, false},
                           KindCase{SR_DBMSINFO, false}, KindCase{SR_PRIMARYKEYS, true},
                           KindCase{SR_FOREIGNKEYS, true}}) {
    SCOPED_TRACE(c.kind);
    TearDown();
    SetUp();
    columns({{12, 10, 10, 10}});
    blockFetch(4);
    stmt.flags = c.kind;
    script("default cliBindCol -> 0\ndefault cliSetStmtAttr -> 0\n");
    ASSERT_EQ(layout(), 0);
    EXPECT_EQ((file.flags & FR_BLOCKFETCH) != 0, c.blockFetchStays);
  }
}

TEST_F(Buffers, StatisticsShapesSkipDriverColumns) {
  // Unique index: engine columns 7 and 8 bind driver columns 8 and 9.
  columns({{12, 8}, {12, 8}, {12, 8}, {5, 8}, {12, 8}, {12, 8}, {5, 8}, {12, 8}});
  stmt.flags = SR_INDEXQUERY | SR_STATISTICS | SR_UNIQUEINDEX;
  script("default cliBindCol -> 0\n");
  ASSERT_EQ(layout(), 0);
  std::vector<std::string> bound;
  for (const std::string& line : calls("cliBindCol")) {
    // Cuts the token from column= up to the next blank out of each logged call, so that the
    // comparison covers the column numbers and their order and nothing else.
    const size_t at = line.find("column=");
    bound.push_back(line.substr(at, line.find(' ', at) - at));
  }
  EXPECT_THAT(bound, ElementsAre("column=1", "column=2", "column=3", "column=4", "column=5", "column=6", "column=8",
                                 "column=9"));

  // Row count: engine column 4 binds CARDINALITY; TYPE goes to the spare bytes of the row buffer.
  TearDown();
  SetUp();
  columns({{12, 16, 16, 16}, {12, 16, 16, 16}, {12, 16, 16, 16}, {4, 8, 10, 4}});
  stmt.flags = SR_ROWCOUNT;
  // Column 7 is bound last, after the engine's own four columns, as a 2-byte value. None of those
  // four needs an area, so the 8 bytes of the row buffer are there for this value alone.
  script("cliBindCol stmt=#1 column=1 ctype=1 length=17 -> 0\n"
         "cliBindCol stmt=#1 column=2 ctype=1 length=17 -> 0\n"
         "cliBindCol stmt=#1 column=3 ctype=1 length=17 -> 0\n"
         "cliBindCol stmt=#1 column=11 ctype=8 length=8 -> 0\n"
         "cliBindCol stmt=#1 column=7 ctype=5 length=2 -> 0\n");
  ASSERT_EQ(layout(), 0);
  EXPECT_TRUE(scriptDone());
  EXPECT_EQ(stmt.rowBufferSize, 8);
}

class DummyBuffers : public FetchTest {
 protected:
  std::string libnameText() const override { return "DUMMY_CONNECT=YES"; }
};

TEST_F(DummyBuffers, LaidOutWithoutDriverCalls) {
  columns({{1, 10, 10, 10}, {8, 8, 15, 8}});
  blockFetch(0);
  // An empty script, since no driver call is expected. The block is still sized and allocated: the
  // CHAR takes 16, the DOUBLE 8 and the two cells 16, which makes 40 bytes a row and 25600 rows.
  script("");
  ASSERT_EQ(layout(), 0);
  EXPECT_EQ(stmt.statusRows, 1024000 / 40);
  EXPECT_NE(stmt.rowBuffer, nullptr);
  EXPECT_EQ(ipgeti(&ctx, nullptr), 0);
  EXPECT_EQ(calls("cli").size(), 1u);   // only the fixture's statement
}

TEST_F(Buffers, FailuresReportTheDriverMessage) {
  struct FailCase {
    const char* script;
    StatusCode rc;
  };
  // The first case fails on the second column, before any attribute is set. The second gets
  // through the binds and attribute 25 and fails at 26, so the bind type must not be sent
  // afterwards.
  for (const FailCase c : {
           FailCase{"cliBindCol -> 0\ncliBindCol -> -1 state=\"07006\" message=\"no such type\"\n", IMP_CLI_BIND_COLUMN},
           FailCase{"default cliBindCol -> 0\ncliSetStmtAttr attribute=25 -> 0\n"
                    "cliSetStmtAttr attribute=26 -> -1 state=\"HY024\" message=\"no such type\"\n",
                    IMP_BIND_TYPE},
       }) {
    SCOPED_TRACE(c.script);
    TearDown();
    SetUp();
    columns({{1, 10, 10, 10}, {8, 8, 15, 8}});
    blockFetch(3);
    script(c.script);
    EXPECT_EQ(layout(), c.rc);
    EXPECT_TRUE(scriptDone());   // nothing bound or set after the failure
    ASSERT_EQ(standin::lastMsgArgs().size(), 1u);
    EXPECT_EQ(standin::lastMsgArgs()[0].text(), "no such type");
    EXPECT_EQ(ctx.diag.kind, 5);
  }
}

TEST_F(Buffers, FailedAllocationsGiveNoMemory) {
  for (int nth : {1, 2}) {   // the block, then the status array
    SCOPED_TRACE(nth);
    TearDown();
    SetUp();
    columns({{1, 10, 10, 10}});
    blockFetch(3);
    script("");
    // The record is made before the failure is armed, so that its own memory doesn't shift the
    // count. The script is empty because either failure must end the layout before the first bind.
    makeRecord();
    standin::failAllocation(nth);
    EXPECT_EQ(layout(), X_ENOMEM);
    // A later layout starts over instead of trusting a half-made block.
    script("default cliBindCol -> 0\ndefault cliSetStmtAttr -> 0\n");
    ASSERT_EQ(layout(), 0);
    EXPECT_NE(stmt.rowStatus, nullptr);
  }
}

TEST_F(Buffers, RelayoutKeepsValueAddressesAndNeedsThem) {
  columns({{1, 10, 10, 10}, {8, 8, 15, 8}});
  blockFetch(2);
  script("default cliBindCol -> 0\ndefault cliSetStmtAttr -> 0\n");
  ASSERT_EQ(layout(), 0);
  // Freeing the buffers must leave the host's value addresses alone. The layout after it gets no
  // record and has just these addresses to bind by, and without them it returns
  // IMP_BAD_FUNCTION_REQUEST.
  void* first = hosts[0].valueAddress;
  // The re-prepare: buffers freed, then laid out with no record.
  ASSERT_EQ(ipfbuf(&ctx), 0);
  EXPECT_EQ(stmt.rowBuffer, nullptr);
  EXPECT_EQ(stmt.statusRows, 0);
  ASSERT_EQ(ipgbuf(&ctx, nullptr, nullptr), 0);
  EXPECT_EQ(hosts[0].valueAddress, first);
  EXPECT_NE(stmt.rowBuffer, nullptr);

  // Columns whose addresses were never set cannot be laid out from nothing.
  ASSERT_EQ(ipfbuf(&ctx), 0);
  for (HostColumn& h : hosts) h.valueAddress = nullptr;
  EXPECT_EQ(ipgbuf(&ctx, nullptr, nullptr), IMP_BAD_FUNCTION_REQUEST);
}

TEST_F(Buffers, BuffersStayWhileTheHostReadsThemFromAnOpenCursor) {
  columns({{1, 10, 10, 10}});
  blockFetch(2);
  script("default cliBindCol -> 0\ndefault cliSetStmtAttr -> 0\n");
  ASSERT_EQ(layout(), 0);
  // The buffers are kept when both conditions hold: the cursor is open and the host reads from
  // them directly. ipfbuf still returns 0 then, so a caller can't tell from the status whether
  // memory was released. Clearing the cursor flag alone is enough for the next call to free them.
  stmt.flags |= SR_CURSOROPEN;
  ctx.requestFlags = kReadsBuffersDirectly;
  ASSERT_EQ(ipfbuf(&ctx), 0);
  EXPECT_NE(stmt.rowBuffer, nullptr);
  stmt.flags &= ~SR_CURSOROPEN;
  ASSERT_EQ(ipfbuf(&ctx), 0);
  EXPECT_EQ(stmt.rowBuffer, nullptr);
}

}  // namespace
