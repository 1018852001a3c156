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

class Redescribe : public inserttest::InsertTest {
 protected:
  void SetUp() override {
    InsertTest::SetUp();
    ecb->ipfwdctlsql = reinterpret_cast<VectorRoutine*>(&forwarded);
    insertbuff(1);
    // The partition column comes first on the host, last on the server.
    columns({{"p", 2, 12, 100, 100, 0, 1, 1}, {"n", 1, 8}, {"s", 2, 12, 100, 100}, {"c", 2, 1, 4, 4}});
    file.flags |= FR_REDESCRIBE;
    standin::setDescribedColumns({{"n", -5, 8, 19, 0, 8}, {"s", 12, 40, 40, 0, 40}, {"c", 12, 4, 4, 0, 4},
                                  {"p", 12, 100, 100, 0, 100}});
    script("default cliAllocStmt -> 0\ndefault cliPrepare -> 0\ndefault cliBindParameter -> 0\n"
           "default cliExecute -> 0\ndefault cliFreeStmt -> 0\n");
    put(0, "p"), put(1, 7.0), put(2, "s"), put(3, "c");
  }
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
