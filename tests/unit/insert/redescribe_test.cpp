// The re-describe before the first row: the server's types, sizes and
// lengths reach the parameters, partition columns are paired with the last
// described columns, and a failed step keeps the request for the next row.
#include <gmock/gmock.h>

#include "tests/unit/insert/fixture.h"

namespace {
using inserttest::Col;
using ::testing::HasSubstr;
using ::testing::Not;

StatusCode forwarded(StatementContext*) { return 0; }

// The server's answer to the child's describe: each column's engine SQL type,
// length, and binding size, digits and octet length, in the table's order.
struct Described {
  int16_t type;
  int32_t length;
  int64_t size;
  int16_t digits;
  int64_t octets;
};
const std::vector<Described> kServerColumns = {{-5, 8, 19, 0, 8}, {12, 40, 40, 0, 40}, {12, 4, 4, 0, 4}, {12, 100, 100, 0, 100}};

// A child that lists kServerColumns, in place of the support module's open
// and describe on a real connection.
struct ScriptedChild {
  FileRecord file{};
  std::vector<HostColumn> columns;
  std::vector<ColumnDescription> descriptions;
};
ScriptedChild* g_child = nullptr;

StatusCode scriptedOpen(StatementContext* child) {
  if (auto failure = standin::enter("fwChildOpen")) return *failure;
  child->file = &g_child->file;
  return 0;
}
StatusCode scriptedDescribe(StatementContext* child, int32_t code) {
  if (auto failure = standin::enter("fwChildDescribe " + std::to_string(code))) return *failure;
  g_child->columns.assign(kServerColumns.size(), HostColumn{});
  g_child->descriptions.assign(kServerColumns.size(), ColumnDescription{});
  for (size_t i = 0; i < kServerColumns.size(); ++i) {
    const Described& from = kServerColumns[i];
    HostColumn& c = g_child->columns[i];
    ColumnDescription& d = g_child->descriptions[i];
    c.kind = from.type == 12 ? 2 : 1;
    c.recordLength = from.length;
    c.description = &d;
    d.sqlType = from.type;
    d.length = from.length;
    d.binding.columnSize = from.size;
    d.binding.decimalDigits = from.digits;
    d.binding.octetLength = from.octets;
  }
  child->columns->columns = g_child->columns.data();
  child->columns->columnCount = child->columns->entryCount = static_cast<int32_t>(kServerColumns.size());
  return 0;
}
StatusCode scriptedClose(StatementContext* child) {
  if (auto failure = standin::enter("fwChildClose")) return *failure;
  child->file = nullptr;
  return 0;
}

class Redescribe : public inserttest::InsertTest {
 protected:
  void SetUp() override {
    InsertTest::SetUp();
    ecb->ipfwdctlsql = reinterpret_cast<VectorRoutine*>(&forwarded);
    insertbuff(1);
    // The partition column comes first on the host, last on the server.
    columns({{"p", 2, 12, 100, 100, 0, 1, 1}, {"n", 1, 8}, {"s", 2, 12, 100, 100}, {"c", 2, 1, 4, 4}});
    file.flags |= FR_REDESCRIBE;
    g_child = &child;
    ecb->fwChildOpen = &scriptedOpen;
    ecb->fwChildDescribe = &scriptedDescribe;
    ecb->fwChildClose = &scriptedClose;
    script("default cliAllocStmt -> 0\ndefault cliPrepare -> 0\ndefault cliBindParameter -> 0\n"
           "default cliExecute -> 0\ndefault cliFreeStmt -> 0\n");
    put(0, "p"), put(1, 7.0), put(2, "s"), put(3, "c");
  }
  ScriptedChild child;
  static std::string bind(int number, int ctype, int sqltype, int size) {
    return "cliBindParameter stmt=#3 number=" + std::to_string(number) + " io=1 ctype=" + std::to_string(ctype) +
           " sqltype=" + std::to_string(sqltype) + " size=" + std::to_string(size) + " digits=0 length=0\n";
  }
};

TEST_F(Redescribe, TheServersTypesAreBound) {
  give(dataSetGeneric[8], "yes");
  ASSERT_EQ(insert(), 0);
  EXPECT_EQ(file.flags & FR_REDESCRIBE, 0u);
  EXPECT_EQ(descriptions[1].dbmsSqlType, -5);
  EXPECT_EQ(descriptions[1].dbmsSize, 19);
  EXPECT_EQ(descriptions[3].dbmsSqlType, 12);   // character against character: the type only
  EXPECT_EQ(descriptions[3].dbmsSize, 0);
  const std::string log = callLog();
  EXPECT_THAT(log, HasSubstr(bind(1, 8, -5, 19) + bind(2, 1, 12, 40) + bind(3, 1, 12, 4) + bind(4, 1, 12, 100)));
  EXPECT_THAT(standin::calls(), testing::IsSupersetOf({"fwChildCreate", "fwChildOpen", "fwChildDescribe 11",
                                                       "fwChildRelease", "fwChildClose", "fwChildDestroy"}));
}

TEST_F(Redescribe, TheServersShorterLengthOnlyWhenAsked) {
  ASSERT_EQ(insert(), 0);
  EXPECT_EQ(descriptions[2].length, 100);
  EXPECT_THAT(callLog(), HasSubstr(bind(2, 1, 12, 100)));
}

TEST_F(Redescribe, AFailedDescribeKeepsTheRequestForTheNextRow) {
  standin::failCall("fwChildDescribe 11", static_cast<int32_t>(0x80FF0002));
  EXPECT_EQ(insert(), static_cast<StatusCode>(0x80FF0002));
  EXPECT_NE(ctx.requestFlags & kInsertFailed, 0u);
  EXPECT_NE(file.flags & FR_REDESCRIBE, 0u);
  EXPECT_EQ(statement(), nullptr);
  EXPECT_THAT(standin::calls(), testing::Contains("fwChildDestroy"));
  EXPECT_EQ(standin::liveBlocks(pool), 0);
  EXPECT_THAT(callLog(), Not(HasSubstr("cliPrepare")));
}

}  // namespace
