// Keyed access through the script backend: the key condition text, the key
// binding, and lookups with plain, NULL, blank and TIMESTAMP keys.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "frame/privateblock.h"
#include "host/runtime/dates.h"
#include "unit/catalogquery/statementfixture.h"

namespace {

// A key column of the host record and its description.
struct KeyColumn {
  const char* name;
  uint8_t kind;        // 1 numeric, 2 character
  int16_t sqlType;     // as described
  int32_t length;      // host length
  int16_t width;       // format width
  bool nullable;
  int64_t columnSize = 0;
  int32_t category = 0;
};

// A test calls keys(), then statement() if it needs lookups, then ipdxset, which turns the member
// list into the condition text and the key bindings. ipdxgti then takes the key bytes from values
// and executes. keys() has to come first because open() sets the lib and record that the rest
// uses.
class Keyed : public CatalogQuery {
 protected:
  // The arrays hold three entries, so a list may name at most three keys. The members keep the
  // name pointers after the list is gone, which works because the tests pass string literals.
  void keys(std::initializer_list<KeyColumn> list, bool nullBranch = false) {
    open("SERVER=h");
    std::memcpy(record->identifierQuote, "`", 2);
    int i = 0;
    for (const KeyColumn& k : list) {
      ColumnDescription& d = descriptions[i];
      d.binding.sqlType = k.sqlType;
      d.binding.nullable = k.nullable ? 1 : 0;
      d.binding.columnSize = k.columnSize;
      d.binding.octetLength = k.sqlType == 93 ? 16 : 6;
      HostColumn& c = columns[i];
      c.description = &d;
      c.kind = k.kind;
      c.recordLength = k.length;
      c.formatWidth = k.width;
      c.dateTimeCategory = k.category;
      members[i].columnName = CountedText{static_cast<int32_t>(std::strlen(k.name)), 0, const_cast<char*>(k.name), nullptr};
      members[i].column = &c;
      if (i > 0) members[i - 1].next = &members[i];
      ++i;
    }
    index.keyCount = i;
    index.firstKey = &members[0];
    request.index = &index;
    request.keyValues = values;
    ASSERT_EQ(fwTextInit(ecb, lib->pool, &request.keyCondition, 64), 0);
    // Entry 21, the last of generic, is filled only for the test that expects an IS NULL branch.
    // It points to a member, not a local, so it stays valid after keys() returns.
    if (nullBranch) {
      yes = CountedText{3, 4, const_cast<char*>("yes"), nullptr};
      generic[21].present = 1;
      generic[21].value = &yesValue;
      yesValue.slot[0] = yes;
    }
    dataSet.genericTable = generic;
    ctx.dataSetOptions = &dataSet;
  }
  void TearDown() override {
    // The condition text came from the library's pool, so it is freed before the base class does
    // its own teardown. lib is still null if open() never ran.
    if (lib != nullptr) fwTextFree(ecb, &request.keyCondition);
    input.hstmt = nullptr;
    CatalogQuery::TearDown();
  }
  std::string condition() const { return std::string(request.keyCondition.text, request.keyCondition.length); }
  void put(int offset, double v) { std::memcpy(values + offset, &v, sizeof v); }
  void put(int offset, const char* text, int length) { std::memcpy(values + offset, text, static_cast<size_t>(length)); }
  // The statement (#3) the lookups run on, as ipprep would have made it.
  void statement(const std::string& lookups) {
    // One script has to hold both the handle calls and the lookups. The environment takes #1 and
    // the connection #2, so the statement allocated below is the #3 that the lookup lines name.
    connectionHandles("cliAllocStmt conn=#2 -> 0\n" + lookups);
    ErrorRecord err{};
    ASSERT_EQ(cliAllocStmt(record->connection, &input.hstmt, 0, &err), 0);
  }

  ColumnDescription descriptions[3]{};
  HostColumn columns[3]{};
  IndexMember members[3]{};
  IndexDescription index{};
  IndexRequest request{};
  OptionSet dataSet{};
  OptionEntry generic[22]{};
  OptionValue yesValue{};
  CountedText yes{};
  uint8_t values[64]{};
};

TEST_F(Keyed, TwoKeysJoinedByAnd) {
  keys({{"id", 1, 4, 8, 8, false}, {"code", 2, 12, 4, 4, false}});
  statement(
      "cliFreeStmt stmt=#3 option=0 number=0 -> 0\n"
      "cliBindParameter stmt=#3 number=1 io=1 ctype=8 sqltype=8 size=8 digits=0 length=0 -> 0\n"
      "cliBindParameter stmt=#3 number=2 io=1 ctype=1 sqltype=12 size=4 digits=0 length=0 -> 0\n"
      "cliExecute stmt=#3 -> 0\n");
  ASSERT_EQ(ipdxset(&ctx, &request), 0);
  EXPECT_EQ(condition(), "((((`id`= ? ))) AND(((`code`= ? ))))");
  ASSERT_NE(input.keyBindings, nullptr);
  EXPECT_EQ(input.keyBindings->columnCount, 2);
  EXPECT_EQ(std::string(input.keyBindings->columns[1].name, input.keyBindings->columns[1].nameLength), "HV1");
  EXPECT_EQ(input.keyBufferSize, 8 + 8);
  put(0, 42.0);
  put(8, "ab  ", 4);
  request.pendingLookups = 1;
  input.currentRow = 5;
  input.rowsFetched = 9;
  EXPECT_EQ(ipdxgti(&ctx, &request), 0);
  EXPECT_EQ(request.pendingLookups, 0);
  // An earlier lookup's rows are never delivered for this key.
  EXPECT_EQ(input.currentRow, 0);
  EXPECT_EQ(input.rowsFetched, 0);
  // The character key is sent without its trailing blanks: the four bytes "ab  " arrive as 'ab'.
  EXPECT_NE(callLog().find("params=\"42,'ab'\""), std::string::npos) << callLog();
}

TEST_F(Keyed, NullableKeyMatchesNullThroughItsOwnBranch) {
  keys({{"code", 2, 12, 4, 4, true}}, true);
  // Marker 1 is the key value; markers 2 and 3 both carry its indicator. For a NULL key they are
  // -1, so "? <>-1" shuts the first branch and "? =-1" opens the IS NULL one. A comparison with
  // NULL alone would match no row.
  const std::string binds =
      "cliBindParameter number=1 ctype=1 sqltype=12 -> 0\n"
      "cliBindParameter number=2 ctype=-25 sqltype=-5 size=19 digits=0 length=8 -> 0\n"
      "cliBindParameter number=3 ctype=-25 sqltype=-5 size=19 digits=0 length=8 -> 0\n";
  statement("cliFreeStmt -> 0\n" + binds + "cliExecute -> 0\ncliFreeStmt -> 0\n" + binds + "cliExecute -> 100\n");
  ASSERT_EQ(ipdxset(&ctx, &request), 0);
  EXPECT_EQ(condition(), "((((`code`= ? ) AND ( ? <>-1)) OR ((`code` IS NULL) AND ( ?  =-1))))");
  put(0, "    ", 4);   // blank, nullMode 0, nullable: looked up as NULL
  request.pendingLookups = 1;
  EXPECT_EQ(ipdxgti(&ctx, &request), 0);
  EXPECT_NE(callLog().find("params=\"null,-1,-1\""), std::string::npos) << callLog();
  put(0, "x   ", 4);
  request.pendingLookups = 1;
  EXPECT_EQ(ipdxgti(&ctx, &request), 0);   // nothing matches: still success
  // The 100 of the second execute, no data, shows up only here, so a caller can tell a missing key
  // from a found one.
  EXPECT_EQ(ctx.diag.nativeError, 100);
}

TEST_F(Keyed, BlankKeyOfAnInputOpenIsOneBlank) {
  keys({{"code", 2, 12, 4, 4, false}});
  // Script lines without arguments accept any, so this test rests on the logged value alone: the
  // key is not nullable and must not become null.
  statement("cliFreeStmt -> 0\ncliBindParameter -> 0\ncliExecute -> 0\n");
  ASSERT_EQ(ipdxset(&ctx, &request), 0);
  put(0, "    ", 4);
  request.pendingLookups = 1;
  EXPECT_EQ(ipdxgti(&ctx, &request), 0);
  EXPECT_NE(callLog().find("params=\"' '\""), std::string::npos) << callLog();
}

TEST_F(Keyed, TimestampKeyKeepsItsFraction) {
  keys({{"ts", 1, 93, 8, 26, false, 26, 3}});
  // The bind asks for size 29, not the described 26: "yyyy-mm-dd hh:mm:ss." is 20 characters and
  // nine fraction digits follow.
  statement(
      "cliFreeStmt -> 0\n"
      "cliBindParameter number=1 ctype=93 sqltype=93 size=29 digits=9 -> 0\n"
      "cliExecute -> 0\n");
  ASSERT_EQ(ipdxset(&ctx, &request), 0);
  EXPECT_EQ(input.keyBufferSize, 16);   // room for the whole structure
  put(0, 1.25);                          // 1960-01-01 00:00:01.25
  request.pendingLookups = 1;
  EXPECT_EQ(ipdxgti(&ctx, &request), 0);
  EXPECT_NE(callLog().find(".25"), std::string::npos) << callLog();
}

// A key of today in a column of nine digits goes with the microseconds the
// host's double carries, not with the noise beyond them.
TEST_F(Keyed, TimestampKeyOfTodayCarriesTheHostsDigits) {
  keys({{"ts", 1, 93, 8, 26, false, 29, 3}});
  statement(
      "cliFreeStmt -> 0\n"
      "cliBindParameter number=1 ctype=93 sqltype=93 size=29 digits=9 -> 0\n"
      "cliExecute -> 0\n");
  ASSERT_EQ(ipdxset(&ctx, &request), 0);
  put(0, static_cast<double>(standin::daysFromCivil(2021, 3, 4)) * 86400 + 5 * 3600 + 6 * 60 + 7.1);
  request.pendingLookups = 1;
  EXPECT_EQ(ipdxgti(&ctx, &request), 0);
  EXPECT_NE(callLog().find("2021-03-04 05:06:07.100000000"), std::string::npos) << callLog();
}

TEST_F(Keyed, FailedBindLeavesTheLookupPending) {
  keys({{"id", 1, 4, 8, 8, false}});
  // There is no cliExecute line, so executing after the failed bind would be an unexpected call.
  statement("cliFreeStmt -> 0\ncliBindParameter -> -1 state=HY004 message=\"bad type\"\n");
  ASSERT_EQ(ipdxset(&ctx, &request), 0);
  request.pendingLookups = 1;
  EXPECT_EQ(ipdxgti(&ctx, &request), IMP_BIND_PARAMETERS);
  EXPECT_EQ(request.pendingLookups, 1);
  EXPECT_EQ(diagnostic(), "bad type");
}

TEST_F(Keyed, HostileKeyNameIsRefused) {
  keys({{"a`b", 1, 4, 8, 8, false}});
  for (const char* name : {"a`b", "a\\", "a\\b"}) {
    members[0].columnName = CountedText{static_cast<int32_t>(std::strlen(name)), 0, const_cast<char*>(name), nullptr};
    EXPECT_EQ(ipdxset(&ctx, &request), IMP_BAD_FUNCTION_REQUEST) << name;
  }
  script("");
}

}  // namespace
