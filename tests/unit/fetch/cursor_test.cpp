// The cursor: open with its re-prepare chain, block fetch one row a call
// across block ends, row statuses and warnings, end of data, the three ways
// a row reaches the host, wide text, and close.
#include <gmock/gmock.h>

#include "tests/unit/fetch/fixture.h"

using namespace fetchtest;
using ::testing::ElementsAre;

namespace {

// Drives a cursor through open (ipgeti), one row a call (ipget) and close (ipgett) against a
// scripted driver, and checks the return codes, the host's record and the number of driver calls.
// Replies are taken from the script in order, so each test loads them before the layout and the
// open use them. The open executes without fetching; the first row call fetches a block, and later
// calls walk through it until it is used up. Row position, cursor flag and block live in the
// statement and carry over from call to call, so the order of the calls matters within a test.
constexpr StatusCode kSupportCode = static_cast<StatusCode>(0x80777001);

class Cursor : public FetchTest {
 protected:
  // CHAR(10) at 0, DOUBLE at 16, TIMESTAMP at 24, VARCHAR(20) read as varying at 32.
  void readTable(int32_t readbuff, const std::string& text) {
    columns({{1, 10, 10, 10}, {8, 8, 15, 8}, {93, 8, 29, 16}, {12, 20, 20, 20}}, /*varying=*/true);
    blockFetch(readbuff);
    script("cliSetStmtAttr attribute=27 -> 0\n"
           "default cliBindCol -> 0\ncliSetStmtAttr attribute=25 -> 0\ncliSetStmtAttr attribute=26 -> 0\n"
           "cliSetStmtAttr attribute=5 -> 0\n" + text);
    // The rowset size, as the open sets it on the statement.
    ErrorRecord err{};
    ASSERT_EQ(cliSetStmtAttr(ctx.connection, stmt.hstmt, 27, reinterpret_cast<void*>(intptr_t{readbuff}), 0, &err), 0);
    ASSERT_EQ(layout(), 0);
  }
  // Counts the block fetches logged so far, which shows whether a row came from the block in hand
  // or from a new one.
  size_t fetches() const { return calls("cliExtendedFetch").size(); }
  // Compares all four fields with the row delivered last. The next row call overwrites the record,
  // so this has to run before it.
  void expectRow(const std::string& c, double d, double ts, const std::string& v) {
    EXPECT_EQ(text(0), padded(c, 10));
    EXPECT_EQ(number(1), d);
    EXPECT_EQ(number(2), ts);
    EXPECT_EQ(varying(3), v);
  }
};

// Rows listed ahead of a draining fetch are handed out by rowset size. With two rows a block that
// gives r1 and r2, the NULL row and r4, then r5 alone, and after that the end of data.
constexpr const char* kFiveRows =
    "cliExecute stmt=#1 -> 0\n"
    "row \"r1\" 1.5 \"2024-02-29 13:45:59.123456789\" \"one\"\n"
    "row \"r2\" -2 \"1999-12-31 23:59:59\" \"two\"\n"
    "row null null null null\n"
    "row \"r4\" 1e300 \"1960-01-01 00:00:00\" \"four\"\n"
    "row \"r5\" 0 \"2000-01-01 12:00:00.5\" \"five\"\n"
    "cliExtendedFetch stmt=#1 -> drain\n";

TEST_F(Cursor, RowsOneACallAcrossBlockEnds) {
  standin::setEngineTrace(true);
  readTable(2, kFiveRows);
  ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
  EXPECT_NE(stmt.flags & SR_CURSOROPEN, 0u);

  // Calls 1 and 2 share a block, as do 3 and 4, and the fifth needs a third fetch. That block
  // holds one row of two, but a short block is not taken for the end: the sixth call fetches a
  // fourth time and gets the end from the driver.
  const size_t fetchesAfter[] = {1, 1, 2, 2, 3};
  for (int call = 0; call < 5; ++call) {
    SCOPED_TRACE(call);
    ASSERT_EQ(ipget(&ctx), 0);
    EXPECT_EQ(fetches(), fetchesAfter[call]);
  }
  expectRow("r5", 0, timestamp(2000, 1, 1, 12, 0, 0, 500000000), "five");
  EXPECT_EQ(ipget(&ctx), X_WEOF);
  EXPECT_EQ(fetches(), 4u);
  EXPECT_THAT(tracesWith("X_WEOF"),
              ElementsAre("IMPALA:  Exit ipgete, rc = X_WEOF, table is CLASS, statement 3, connection 2"));
  EXPECT_THAT(tracesWith("Open cursor"), ElementsAre("IMPALA: Open cursor from statement 3 on connection 2"));
}

TEST_F(Cursor, EachRowCarriesItsOwnValues) {
  readTable(2, kFiveRows);
  ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
  ASSERT_EQ(ipget(&ctx), 0);
  expectRow("r1", 1.5, timestamp(2024, 2, 29, 13, 45, 59, 123456789), "one");
  ASSERT_EQ(ipget(&ctx), 0);
  expectRow("r2", -2, timestamp(1999, 12, 31, 23, 59, 59, 0), "two");
  ASSERT_EQ(ipget(&ctx), 0);   // NULLs: blanks, the missing value, an empty varying value
  EXPECT_EQ(text(0), padded("", 10));
  EXPECT_EQ(bits(1), kMissingValueBits);
  EXPECT_EQ(bits(2), kMissingValueBits);
  EXPECT_EQ(varying(3), "");
  // A NULL is a regular value here, so no field is flagged for it; the flag is for values that
  // were cut or could not be converted.
  for (const HostColumn& h : hosts) EXPECT_EQ(h.errorFlag, 0);
  ASSERT_EQ(ipget(&ctx), 0);
  expectRow("r4", 1e300, timestamp(1960, 1, 1, 0, 0, 0, 0), "four");
  // The varying field's slot refers to its place in the host's record, not to the fetch block.
  EXPECT_EQ(hosts[3].varyingSlot, hosts[3].valueAddress);
  ASSERT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(ipget(&ctx), X_WEOF);
}

TEST_F(Cursor, ValuesCutNullOrNotConvertible) {
  columns({{1, 10, 10, 10}, {8, 8, 15, 8}, {93, 8, 29, 16}, {91, 8, 10, 6}});
  hosts[2].dateTimeCategory = kKindDate;   // a TIMESTAMP read as a date
  hosts[3].dateTimeCategory = kKindTime;   // a DATE read as a time cannot be
  openBlocks(2, "cliExtendedFetch -> 0\n"
                "row \"abc\" null \"2020-05-06 07:08:09\" \"2020-05-06\"\n"
                "row \"abcdefghijkl\" 2 null null\n"
                "cliError stmt=#1 size=1024 -> 0 state=\"01004\" message=\"String data, right truncated\"\n");

  ASSERT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(text(0), "abc       " + std::string(1, '\0'));
  EXPECT_EQ(bits(1), kMissingValueBits);
  EXPECT_EQ(hosts[1].errorFlag, 0);
  EXPECT_EQ(number(2), date(2020, 5, 6));
  EXPECT_EQ(bits(3), kMissingValueBits);
  EXPECT_EQ(hosts[3].errorFlag, 1);
  EXPECT_EQ(hosts[0].errorFlag, 0);

  EXPECT_EQ(ipget(&ctx), IMP_DURING_READ);
  EXPECT_EQ(text(0), "abcdefghij" + std::string(1, '\0'));
  EXPECT_EQ(hosts[0].errorFlag, 1);
  EXPECT_EQ(diagState(ctx), "01004");
  ASSERT_EQ(standin::lastMsgArgs().size(), 1u);
  EXPECT_EQ(standin::lastMsgArgs()[0].text(), "String data, right truncated");
  EXPECT_TRUE(scriptDone());
}

TEST_F(Cursor, AnErrorRowIsBlankAndTheBlockGoesOn) {
  // Two blocks of three: a, b, c and then d, the error row, f. The error row falls where "b" stood
  // in the first block, so values left over from there would show up in the record.
  readTable(3, "cliExecute -> 0\n"
               "row \"a\" 1 null \"a\"\nrow \"b\" 2 null \"b\"\nrow \"c\" 3 null \"c\"\n"
               "row \"d\" 4 null \"d\"\nrow status=5\nrow \"f\" 6 null \"f\"\n"
               "cliExtendedFetch -> drain\n");
  ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(text(0), padded("d", 10));
  for (const HostColumn& h : hosts) EXPECT_EQ(h.errorFlag, 0);

  // Row 2 of the second block: nothing of row "b" left in its place.
  EXPECT_EQ(ipget(&ctx), IMP_DURING_READ);
  EXPECT_EQ(text(0), padded("", 10));
  EXPECT_EQ(bits(1), kMissingValueBits);
  EXPECT_EQ(varying(3), "");
  for (const HostColumn& h : hosts) EXPECT_EQ(h.errorFlag, 1);

  ASSERT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(text(0), padded("f", 10));
  EXPECT_EQ(number(1), 6);
  EXPECT_EQ(fetches(), 2u);
  EXPECT_EQ(ipget(&ctx), X_WEOF);
}

// Here the support call made for the error row fails too, and its code is returned in place of the
// usual one. The position has moved on all the same, so the following call delivers "c" from the
// block already fetched; otherwise the caller would meet the same row again.
TEST_F(Cursor, AFailingRowDoesNotTakeTheRestOfItsBlock) {
  readTable(3, "cliExecute -> 0\n"
               "cliExtendedFetch -> 0\nrow \"a\" 1 null \"a\"\nrow status=5\nrow \"c\" 3 null \"c\"\n");
  standin::failCall("fwRecordError ", kSupportCode);
  ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
  ASSERT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(ipget(&ctx), kSupportCode);
  ASSERT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(text(0), padded("c", 10));
  EXPECT_EQ(fetches(), 1u);
}

struct InfoCase {
  const char* variable;   // ZAV_IMPALA_EFTCH_INFO_ERROR, null when unset
  StatusCode first;
};

// A fetch that succeeds with information still delivers its three rows, and the warning code goes
// with the first row only. With the variable unset the code is IMP_DURING_READ and one WARNING
// line is traced; with "NO" it is IMP_DURING_READ_RE and nothing is traced.
TEST_F(Cursor, FetchWithInformationWarnsOnItsFirstRow) {
  for (const InfoCase c : {InfoCase{nullptr, IMP_DURING_READ}, InfoCase{"NO", IMP_DURING_READ_RE}}) {
    SCOPED_TRACE(c.variable ? c.variable : "unset");
    TearDown();
    SetUp();
    standin::setEngineTrace(true);
    standin::setEnv("ZAV_IMPALA_EFTCH_INFO_ERROR",
                    c.variable ? std::optional<std::string>(c.variable) : std::nullopt);
    readTable(3, "cliExecute -> 0\n"
                 "cliExtendedFetch -> 1 state=\"01S07\" message=\"fraction cut\"\n"
                 "row \"a\" 1 null \"a\"\nrow \"b\" 2 null \"b\"\nrow \"c\" 3 null \"c\"\n");
    ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
    EXPECT_EQ(ipget(&ctx), c.first);
    // The record is filled even though the call returned a warning code, so a caller may use this
    // row.
    EXPECT_EQ(text(0), padded("a", 10));
    EXPECT_EQ(standin::lastMsgArgs().at(0).text(), "fraction cut");
    EXPECT_EQ(tracesWith("WARNING").size(), c.variable ? 0u : 1u);
    EXPECT_EQ(ipget(&ctx), 0);
    EXPECT_EQ(ipget(&ctx), 0);
    EXPECT_EQ(text(0), padded("c", 10));
  }
}

// Information the driver ties to rows (their status SQL_ROW_SUCCESS_WITH_INFO)
// goes with those rows and no other, wherever they fall in the block: a cut
// value with its own warning, another row's information with the driver's
// diagnostic of it.
TEST_F(Cursor, InformationOfMarkedRowsGoesWithThoseRows) {
  columns({{1, 10, 10, 10}});
  openBlocks(4, "cliExtendedFetch -> 1 state=\"01004\" message=\"String data, right truncated\"\n"
                "row \"a\"\nrow status=6 \"abcdefghijkl\"\nrow status=6 \"c\"\nrow \"d\"\n"
                "cliError stmt=#1 size=1024 -> 0 state=\"01004\" message=\"String data, right truncated\"\n"
                "cliError stmt=#1 size=1024 -> 0 state=\"01S07\" message=\"fraction cut\"\n");
  const struct {
    const char* text;
    StatusCode rc;
    int32_t flag;
    const char* message;   // of the warning
  } rows[] = {{"a", 0, 0, nullptr},
              {"abcdefghij", IMP_DURING_READ, 1, "String data, right truncated"},
              {"c", IMP_DURING_READ, 0, "fraction cut"},
              {"d", 0, 0, nullptr}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    hosts[0].errorFlag = 0;
    EXPECT_EQ(ipget(&ctx), row.rc);
    EXPECT_EQ(text(0), padded(row.text, 10));
    EXPECT_EQ(hosts[0].errorFlag, row.flag);
    if (row.message != nullptr) {
      ASSERT_EQ(standin::lastMsgArgs().size(), 1u);
      EXPECT_EQ(standin::lastMsgArgs()[0].text(), row.message);
    }
  }
  EXPECT_TRUE(scriptDone());
}

// A varying value longer than its area warns on its own row, also when the
// driver marks no row: a fetch's information about cut values goes with the
// rows whose values were cut, not with the block's first.
TEST_F(Cursor, AVaryingValueCutToItsAreaWarnsOnItsOwnRow) {
  const std::string longer(30, 'v');
  columns({{12, 4, 4, 4}}, /*varying=*/true);   // an area of 23 bytes
  openBlocks(3, "cliExtendedFetch -> 1 state=\"01004\" message=\"String data, right truncated\"\n"
                "row \"a\"\nrow \"" + longer + "\"\nrow \"b\"\n"
                "cliError stmt=#1 size=1024 -> 0 state=\"01004\" message=\"String data, right truncated\"\n");
  const struct {
    std::string value;
    StatusCode rc;
    int32_t flag;
  } rows[] = {{"a", 0, 0}, {longer.substr(0, 23), IMP_DURING_READ, 1}, {"b", 0, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.value);
    hosts[0].errorFlag = 0;
    EXPECT_EQ(ipget(&ctx), row.rc);
    EXPECT_EQ(varying(0), row.value);
    EXPECT_EQ(hosts[0].errorFlag, row.flag);
  }
  EXPECT_EQ(standin::lastMsgArgs().at(0).text(), "String data, right truncated");
  EXPECT_TRUE(scriptDone());
}

TEST_F(Cursor, EndOfData) {
  // No rows: the open succeeds, the first row is the end.
  readTable(2, "cliExecute -> 0\ncliExtendedFetch -> 100\n");
  // The open does not look ahead, so an empty result shows up at the first row call and not here.
  ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
  EXPECT_EQ(ipget(&ctx), X_WEOF);

  // A row status of SQL_ROW_NOROW ends the data though rows follow it.
  TearDown();
  SetUp();
  readTable(3, "cliExecute -> 0\ncliExtendedFetch -> 0\n"
               "row \"a\" 1 null \"a\"\nrow status=3\nrow \"c\" 3 null \"c\"\n");
  ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
  ASSERT_EQ(ipget(&ctx), 0);
  // The block had room for a third row and the script supplies one, but the status of the second
  // ends the data, and no further block is asked for.
  EXPECT_EQ(ipget(&ctx), X_WEOF);
  EXPECT_EQ(fetches(), 1u);

  // The execute finds nothing.
  TearDown();
  SetUp();
  standin::setEngineTrace(true);
  readTable(2, "cliExecute -> 100\n");
  // When the execute itself reports no data the open fails with its own code and the cursor does
  // not count as open, unlike the empty result above, where the open succeeds.
  EXPECT_EQ(ipgeti(&ctx, nullptr), IMP_NO_DATA);
  EXPECT_EQ(ctx.diag.nativeError, 100);
  EXPECT_EQ(stmt.flags & SR_CURSOROPEN, 0u);
  EXPECT_THAT(tracesWith("Exit ipgeti"), ElementsAre("IMPALA:  Exit ipgeti, rc = IMP_NODATA"));
}

// The limit of 3 is below the block size of 5, so one block holds the whole result. The second
// fetch is the one that finds the end: reaching the limit does not spare the driver that call.
TEST_F(Cursor, ALimitedResultEndsAfterItsRows) {
  ctx.obsLimit = 3;
  readTable(5, "cliExecute -> 0\n"
               "row \"a\" 1 null \"a\"\nrow \"b\" 2 null \"b\"\nrow \"c\" 3 null \"c\"\n"
               "cliExtendedFetch -> drain\n");
  ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
  for (const char* expected : {"a", "b", "c"}) {
    ASSERT_EQ(ipget(&ctx), 0);
    EXPECT_EQ(text(0), padded(expected, 10));
  }
  EXPECT_EQ(ipget(&ctx), X_WEOF);
  EXPECT_EQ(fetches(), 2u);
}

TEST_F(Cursor, TheRowByAddressOrColumnByColumn) {
  constexpr const char* kRows = "cliExecute -> 0\ncliExtendedFetch -> 0\nrow \"ab\" 7 null \"xy\"\nrow \"cd\" 8 null \"z\"\n";
  // By address: the slot gets row 1 of the block, padded there; the record is untouched.
  void* slot = nullptr;
  ctx.rowAddressSlot = &slot;
  readTable(2, kRows);
  ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
  ASSERT_EQ(ipget(&ctx), 0);
  ASSERT_EQ(ipget(&ctx), 0);
  auto* row = static_cast<uint8_t*>(slot);
  // The second row starts one row width into the block. The slot points into the block itself, so
  // what it shows lasts no longer than the block's contents.
  EXPECT_EQ(row, stmt.rowBuffer + stmt.rowWidth);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(row), 11), padded("cd", 10));
  EXPECT_EQ(doubleAt(row + 16), 8);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(record.data()), 11), std::string(11, '\xEE'));

  // Column by column: the record's bytes between fields keep what the host had.
  TearDown();
  SetUp();
  ctx.requestFlags = kReadsBuffersDirectly;
  readTable(2, kRows);
  ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
  ASSERT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(text(0), padded("ab", 10));
  EXPECT_EQ(number(1), 7);
  EXPECT_EQ(varying(3), "xy");
  // CHAR(10) and its terminator fill bytes 0 to 10 and the DOUBLE starts at 16, so byte 11 is a
  // gap no column owns. It tells the two copying ways apart: copying by column leaves the filler
  // there, copying the whole image overwrites it.
  EXPECT_EQ(record[11], 0xEE);

  // As one image: those bytes come from the block.
  TearDown();
  SetUp();
  readTable(2, kRows);
  ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
  ASSERT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(text(0), padded("ab", 10));
  EXPECT_NE(record[11], 0xEE);
  // The copy stops at the end of the image, so the driver's areas and indicators behind it do not
  // reach the record.
  EXPECT_EQ(record[stmt.hostImageEnd], 0xEE);
}

TEST_F(Cursor, OpenFailuresAndKeyedOpens) {
  standin::setEngineTrace(true);
  readTable(2, "cliExecute -> -1 state=\"42000\" message=\"syntax\"\n");
  EXPECT_EQ(ipgeti(&ctx, nullptr), IMP_CLI_OPEN_CURSOR);
  EXPECT_EQ(standin::lastMsgArgs().at(0).text(), "syntax");
  EXPECT_EQ(diagState(ctx), "42000");
  EXPECT_THAT(tracesWith("Exit ipgeti"), ElementsAre("IMPALA:  Exit ipgeti, rc = IMP_OPENERR"));

  // A keyed open goes to the keyed lookup, not to the execute.
  IndexRequest request{};
  request.pendingLookups = 1;
  // The execute count stays at 1, the failed open above, which shows that the keyed request was
  // turned away before any execute.
  EXPECT_EQ(ipgeti(&ctx, &request), X_ENOSUP);
  EXPECT_EQ(calls("cliExecute").size(), 1u);
  EXPECT_EQ(stmt.flags & SR_CURSOROPEN, 0u);

  // Nothing to execute: success without a call.
  stmt.sqlText.length = 0;
  EXPECT_EQ(ipgeti(&ctx, nullptr), 0);
  EXPECT_EQ(calls("cliExecute").size(), 1u);
}

// The old statement is dropped before a new one is allocated. When the allocation fails the handle
// is left null, so nothing can use the dropped statement, and the prepare-again mark stays set so
// that a later open still knows the work is due.
TEST_F(Cursor, PrepareAgainDropsTheStatementFirst) {
  readTable(2, "cliFreeStmt stmt=#1 option=1 number=3 -> 0\n?cliAllocStmt -> -1 message=\"no connection\"\n");
  connection.prepareState = kPrepareAgain | kPrepared;
  const StatusCode rc = ipgeti(&ctx, nullptr);
  EXPECT_NE(rc, 0);   // the prepare has no connection to allocate on
  EXPECT_EQ(stmt.hstmt, nullptr);
  EXPECT_NE(connection.prepareState & kPrepareAgain, 0u);   // still to do
  EXPECT_TRUE(scriptDone());
}

// The full chain: statement #1 is dropped, #2 is allocated and prepared with the row limit written
// into its text, the columns are bound to it, and it is executed. Bindings belong to a statement,
// so the four made on #1 do not serve #2. The mark is cleared once the chain has succeeded.
TEST_F(Cursor, PrepareAgainRebuildsTheStatementWithItsLimit) {
  ctx.obsLimit = 3;
  readTable(5, "cliFreeStmt stmt=#1 option=1 number=3 -> 0\n"
               "cliAllocStmt -> 0\ndefault cliSetStmtAttr -> 0\ndefault cliFreeStmt option=0 -> 0\n"
               "cliPrepare stmt=#2 text=\"SELECT * FROM CLASS LIMIT 3\" -> 0\n"
               "cliExecute stmt=#2 -> 0\n"
               "row \"a\" 1 null \"a\"\nrow \"b\" 2 null \"b\"\nrow \"c\" 3 null \"c\"\n"
               "cliExtendedFetch stmt=#2 -> drain\n");
  connection.prepareState = kPrepareAgain;
  ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
  EXPECT_EQ(connection.prepareState, 0u);
  EXPECT_EQ(calls("cliBindCol stmt=#2").size(), 4u);   // bound again on the new statement
  for (const char* expected : {"a", "b", "c"}) {
    ASSERT_EQ(ipget(&ctx), 0);
    EXPECT_EQ(text(0), padded(expected, 10));
  }
  EXPECT_EQ(ipget(&ctx), X_WEOF);
}

// Prepared again while the cursor is open, whichever way the host takes the
// rows: the block may stay for a host that reads it in place, but the new
// statement is bound into it and told its rowset size, row status array,
// rows-fetched count and row width, so its rows are the ones delivered.
TEST_F(Cursor, PrepareAgainWithTheCursorOpenBindsTheNewStatement) {
  enum class Delivery { kImage, kEachColumn, kInPlace };
  for (const Delivery delivery : {Delivery::kImage, Delivery::kEachColumn, Delivery::kInPlace}) {
    SCOPED_TRACE(static_cast<int>(delivery));
    TearDown();
    SetUp();
    void* slot = nullptr;
    if (delivery == Delivery::kEachColumn) ctx.requestFlags = kReadsBuffersDirectly;
    if (delivery == Delivery::kInPlace) ctx.rowAddressSlot = &slot;
    readTable(2, "cliExecute stmt=#1 -> 0\ncliExtendedFetch stmt=#1 -> 0\nrow \"a\" 1 null \"a\"\nrow \"b\" 2 null \"b\"\n"
                 "cliFreeStmt stmt=#1 option=1 number=3 -> 0\ncliAllocStmt -> 0\n"
                 "default cliSetStmtAttr -> 0\ndefault cliFreeStmt option=0 -> 0\ncliPrepare stmt=#2 -> 0\n"
                 "cliExecute stmt=#2 -> 0\nrow \"c\" 3 null \"c\"\ncliExtendedFetch stmt=#2 -> drain\n");
    auto first = [&] {
      const char* at = delivery == Delivery::kInPlace ? static_cast<const char*>(slot) + hosts[0].recordOffset
                                                      : static_cast<const char*>(hosts[0].valueAddress);
      return std::string(at, 11);
    };
    ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
    ASSERT_EQ(ipget(&ctx), 0);
    EXPECT_EQ(first(), padded("a", 10));

    connection.prepareState = kPrepareAgain;
    ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
    EXPECT_EQ(calls("cliBindCol stmt=#2").size(), 4u);
    for (const char* attribute : {"attribute=27 value=2", "attribute=25", "attribute=26", "attribute=5 value="})
      EXPECT_EQ(calls(std::string("cliSetStmtAttr stmt=#2 ") + attribute).size(), 1u) << attribute;
    ASSERT_EQ(ipget(&ctx), 0);
    EXPECT_EQ(first(), padded("c", 10));
    EXPECT_EQ(ipget(&ctx), X_WEOF);
    EXPECT_TRUE(scriptDone());
  }
}

TEST_F(Cursor, CloseResetsTheBlockOrReportsTheDriver) {
  readTable(2, kFiveRows);
  ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
  ASSERT_EQ(ipget(&ctx), 0);
  stmt.flags |= SR_TABLELIST;
  connection.prepareState = kPrepared | kPrepareAgain;

  ASSERT_EQ(conntest::cli().loadScript("cliFreeStmt option=0 number=3 -> -1 state=\"HY010\" message=\"busy\"\n"
                                       "cliFreeStmt option=0 number=3 -> 0\n"),
            0);
  // A refused close leaves the cursor open and the position at row 1, so the close can be tried
  // again. The prepare state is cleared even so, as it does not depend on the driver's answer.
  EXPECT_EQ(ipgett(&ctx), IMP_CLI_CLOSE_CURSOR);
  EXPECT_EQ(standin::lastMsgArgs().at(0).text(), "busy");
  EXPECT_NE(stmt.flags & SR_CURSOROPEN, 0u);
  EXPECT_EQ(stmt.currentRow, 1);
  EXPECT_EQ(connection.prepareState, 0u);

  // The second try succeeds and resets what belonged to this result: the cursor and table list
  // flags, the position and the count of rows fetched. The next open then starts with an empty
  // block.
  EXPECT_EQ(ipgett(&ctx), 0);
  EXPECT_EQ(stmt.flags & (SR_CURSOROPEN | SR_TABLELIST), 0u);
  EXPECT_EQ(stmt.currentRow, 0);
  EXPECT_EQ(stmt.rowsFetched, 0);

  // Without a statement there is nothing to close.
  stmt.hstmt = nullptr;
  EXPECT_EQ(ipgett(&ctx), 0);
}

// A fetch that fails outright has no rows to deliver, so it gets its own code instead of the one
// for a bad row, together with the driver's text. The open before it had succeeded.
TEST_F(Cursor, AFailedBlockFetchIsReported) {
  readTable(2, "cliExecute -> 0\ncliExtendedFetch -> -1 state=\"08S01\" message=\"link down\"\n");
  ASSERT_EQ(ipgeti(&ctx, nullptr), 0);
  EXPECT_EQ(ipget(&ctx), IMP_CLI_EXTENDED_FETCH);
  EXPECT_EQ(standin::lastMsgArgs().at(0).text(), "link down");
  EXPECT_EQ(ctx.diag.kind, 5);
}

class WideCursor : public WideFetchTest {
 protected:
  // WVARCHAR(10) fetched as UCS-2, CHAR(8) fetched in the extra encoding (Latin-1).
  void readWide(const std::string& rows) { readWide({{-9, 10, 10, 30}, {1, 8, 8, 8}}, false, rows); }
  void readWide(std::initializer_list<Col> cols, bool varying, const std::string& rows) {
    columns(cols, varying);
    openBlocks(3, "cliExtendedFetch -> 0\n" + rows);
  }
};

TEST_F(WideCursor, TextIsTranscodedToTheSession) {
  // The literal is split before "b" because a hex escape takes in every hex digit that follows,
  // and b is one.
  readWide("row \"a\xC3\xB1" "b\" \"caf\xE9\"\nrow \"\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1\" \"x\"\n");
  ASSERT_EQ(ipget(&ctx), 0);
  // Padding counts bytes, not characters: the three characters take four bytes in UTF-8, so six
  // blanks follow to fill the ten.
  EXPECT_EQ(text(0), padded("a\xC3\xB1" "b", 10));
  EXPECT_EQ(text(1), padded("caf\xC3\xA9", 8));
  EXPECT_EQ(hosts[0].errorFlag, 0);
  // Six two-byte characters do not fit ten bytes: cut, and flagged.
  ASSERT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(text(0), padded("\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1\xC3\xB1", 10));
  EXPECT_EQ(hosts[0].errorFlag, 1);
}

// More characters than the UCS-2 area holds: the driver cut the value, and
// its row warns, though the fetch marked no row.
TEST_F(WideCursor, AValueTheDriverCutWarnsOnItsOwnRow) {
  readWide("row \"a\" \"a\"\nrow \"" + std::string(20, 'n') + "\" \"b\"\n"
           "cliError stmt=#1 size=1024 -> 0 state=\"01004\" message=\"String data, right truncated\"\n");
  ASSERT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(ipget(&ctx), IMP_DURING_READ);
  EXPECT_EQ(text(0), padded(std::string(10, 'n'), 10));
  EXPECT_EQ(hosts[0].errorFlag, 1);
  EXPECT_TRUE(scriptDone());
}

// The failure is met at the second row. It costs that row alone: the call returns the transcoding
// code, the position moves on, and "c" comes from the same block, as the single fetch shows.
TEST_F(WideCursor, ARowThatCannotBeTranscodedIsSkipped) {
  standin::failCall("fwTranscodeColumn 2", kTranscodeFailed);
  readWide("row \"a\" \"a\"\nrow \"b\" \"b\"\nrow \"c\" \"c\"\n");
  ASSERT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(ipget(&ctx), IMP_UCS2_TRANSCODE);
  ASSERT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(text(0), padded("c", 10));
  EXPECT_EQ(calls("cliExtendedFetch").size(), 1u);
}

// A WVARCHAR of 5 characters read as varying: the driver's UCS-2 area holds
// 31 units, the value in UTF-8 gets 24 bytes (four a character).
constexpr std::initializer_list<Col> kWideVarying = {{-9, 30, 5, 30}, {1, 8, 8, 8}};
const std::string kNihon = "\xE6\x97\xA5";   // three bytes in UTF-8

TEST_F(WideCursor, VaryingValuesArriveInTheSessionEncoding) {
  std::string nine;
  for (int i = 0; i < 9; ++i) nine += kNihon;
  readWide(kWideVarying, true,
           "row \"a\xC3\xB1" "b" + kNihon + "\" \"caf\xE9\"\nrow null \"x\"\nrow \"" + nine + "\" \"y\"\n");
  ASSERT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(varying(0), "a\xC3\xB1" "b" + kNihon);
  EXPECT_EQ(text(1), padded("caf\xC3\xA9", 8));
  EXPECT_EQ(hosts[0].errorFlag, 0);
  EXPECT_EQ(hosts[0].varyingSlot, hosts[0].valueAddress);
  // The next row overwrites the 16-byte descriptor in the record, so it is saved here and put back
  // later to reach the first row's text again.
  std::string descriptor(static_cast<const char*>(hosts[0].valueAddress), 16);

  ASSERT_EQ(ipget(&ctx), 0);   // NULL: an empty value
  EXPECT_EQ(varying(0), "");
  EXPECT_EQ(hosts[0].errorFlag, 0);

  // Nine characters of three bytes do not fit 24: eight whole ones, flagged.
  ASSERT_EQ(ipget(&ctx), 0);
  // Nine characters need 27 bytes. The cut falls between characters, which 24 allows exactly:
  // eight of three bytes.
  EXPECT_EQ(varying(0), nine.substr(0, 24));
  EXPECT_EQ(hosts[0].errorFlag, 1);

  // Each row keeps its own text in the block: the first row's is still there.
  std::memcpy(hosts[0].valueAddress, descriptor.data(), descriptor.size());
  EXPECT_EQ(varying(0), "a\xC3\xB1" "b" + kNihon);
  const char* at;
  // The descriptor begins with the address of the text. It has to lie between the image and the
  // indicators of the block's first row, not in a buffer shared by the rows, or a later row would
  // overwrite it.
  std::memcpy(&at, descriptor.data(), sizeof at);
  EXPECT_GE(reinterpret_cast<const uint8_t*>(at), stmt.rowBuffer + stmt.hostImageEnd);
  EXPECT_LT(reinterpret_cast<const uint8_t*>(at), stmt.rowBuffer + stmt.indicatorOffset);
}

TEST_F(WideCursor, VaryingValuesCutByTheDriverOrNotTranscodable) {
  // More units than the UCS-2 area holds, and the driver's SQL_NO_TOTAL: both
  // the 31 units that arrived, cut to the 24 bytes and flagged; the value the
  // driver cut warns with its diagnostic.
  const std::string many(40, 'n');
  readWide(kWideVarying, true,
           "row \"" + many + "\" \"a\"\nrow nototal \"" + many + "\" \"b\"\n"
           "cliError stmt=#1 size=1024 -> 0 state=\"01004\" message=\"String data, right truncated\"\n");
  for (const StatusCode expected : {IMP_DURING_READ, StatusCode{0}}) {
    SCOPED_TRACE(expected);
    ASSERT_EQ(ipget(&ctx), expected);
    EXPECT_EQ(varying(0), many.substr(0, 24));
    EXPECT_EQ(hosts[0].errorFlag, 1);
    hosts[0].errorFlag = 0;
  }

  TearDown();
  SetUp();
  standin::failCall("fwTranscodeColumn 1", kTranscodeFailed);
  readWide(kWideVarying, true, "row \"a\" \"a\"\nrow \"b\" \"b\"\n");
  EXPECT_EQ(ipget(&ctx), IMP_UCS2_TRANSCODE);
  ASSERT_EQ(ipget(&ctx), 0);
  EXPECT_EQ(varying(0), "b");
}

}  // namespace
