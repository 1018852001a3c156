// Catalog queries through the script backend: the argument grammar of
// "IMPALA::" texts, the table list, the index query, index members and the
// key queries, each with the calls the driver receives and the statement
// left behind.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "frame/cli.h"
#include "frame/filerecord.h"
#include "frame/statusnames.h"
#include "util/helpers.h"
#include "frame/xdbislots.h"
#include "sql/catalogquery.h"
#include "unit/catalogquery/statementfixture.h"

namespace {

// Length 0 prints as NULL, so an empty quoted argument and a missing one look the same in the
// expectations.
std::string arg(const CatalogArgs& a, int i) { return a.length[i] == 0 ? "NULL" : std::string(a.text[i], a.length[i]); }

struct GrammarCase {
  const char* text;
  const char* slots[kCatalogArgSlots];
};
const std::string k64(64, 'x');
// Built from k64, which must stay defined above it: globals in one source file are initialised in
// order. The first argument has 64 characters and the second 65.
const std::string kText64 = "IMPALA::SQLTables('" + k64 + "', '" + k64 + "y')";

TEST(CatalogArgs, SlotsOfTexts) {
  // An argument without quotes still uses up its slot: after cat the schema lands in slot 1.
  // Either quote may enclose a text, and the other kind is then an ordinary character. A text
  // whose quote is never closed fills no slot, and a seventh argument is dropped.
  const GrammarCase cases[] = {
      {"impala::sqltables('', 'default', '%', 'TABLE,VIEW')", {"NULL", "default", "%", "TABLE,VIEW", "NULL", "NULL"}},
      {"IMPALA::SQLColumns(cat, 'sch')", {"NULL", "sch", "NULL", "NULL", "NULL", "NULL"}},
      {"IMPALA::SQLColumns(\"a'b\", 'c\"d' , \"e,f\")", {"a'b", "c\"d", "e,f", "NULL", "NULL", "NULL"}},
      // A doubled quote is no escape: it ends the argument.
      {"IMPALA::SQLTables('it''s', 'x')", {"it", "x", "NULL", "NULL", "NULL", "NULL"}},
      {"IMPALA::SQLTables('open", {"NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}},
      {"IMPALA::SQLForeignKeys('a','b','c','d','e','f','g')", {"a", "b", "c", "d", "e", "f"}},
      {"IMPALA::", {"NULL", "NULL", "NULL", "NULL", "NULL", "NULL"}},
  };
  for (const GrammarCase& c : cases) {
    CatalogArgs a;
    parsecatalogargs(c.text, static_cast<int32_t>(std::strlen(c.text)), &a);
    for (int i = 0; i < kCatalogArgSlots; ++i) EXPECT_EQ(arg(a, i), c.slots[i]) << c.text << " slot " << i;
  }
  CatalogArgs a;
  parsecatalogargs(kText64.data(), static_cast<int32_t>(kText64.size()), &a);
  EXPECT_EQ(arg(a, 0), k64);      // 64 characters pass
  EXPECT_EQ(arg(a, 1), "NULL");   // 65 do not
}

// The underscore in sales_2024 is a wildcard in ODBC name patterns, so unescaped it would also
// match a schema such as salesX2024. The escape put before it is the driver's answer to cliGetInfo
// type 14.
TEST_F(CatalogQuery, TableListEscapesTheSchemaName) {
  open("SERVER=h SCHEMA=sales_2024");
  connectionHandles(
      "cliAllocStmt conn=#2 number=3 -> 0\n"
      "cliGetInfo type=14 -> 0 info=\"\\\\\"\n"
      "cliTables stmt=#3 catalog=null schema=\"sales\\\\_2024\" table=null types=null -> 0\n");
  EXPECT_EQ(ipqmem(&ctx), 0);
  EXPECT_NE(input.hstmt, nullptr);
  EXPECT_EQ(input.flags & SR_TABLELIST, SR_TABLELIST);
  // The escape is asked once per connection.
  input.hstmt = nullptr;
  // With the handle cleared, the second call makes a new statement. This script has no cliGetInfo,
  // so the escape must come from what the connection kept.
  script("cliAllocStmt -> 0\ncliTables schema=\"sales\\\\_2024\" -> 0\n");
  EXPECT_EQ(ipqmem(&ctx), 0);
}

TEST_F(CatalogQuery, TableListWithoutAnEscapeOrASchema) {
  open("SERVER=h SCHEMA=a%b");
  // An empty escape means the driver offers none, and the name goes out as it stands, with its
  // '%'.
  connectionHandles("cliAllocStmt -> 0\ncliGetInfo type=14 -> 0 info=\"\"\ncliTables schema=\"a%b\" -> 0\n");
  EXPECT_EQ(ipqmem(&ctx), 0);
  conntest::Library& other = library("SERVER=h");
  // Swaps the options under the same connection. Without SCHEMA the driver gets null, not an empty
  // name.
  lib->context.libnameOptions = other.lib();
  input.hstmt = nullptr;
  script("cliAllocStmt -> 0\ncliTables schema=null -> 0\n");
  EXPECT_EQ(ipqmem(&ctx), 0);
}

TEST_F(CatalogQuery, FailedTableListDropsTheStatementAndKeepsTheMark) {
  open("SERVER=h");
  // The failed statement is freed and the handle cleared, but SR_TABLELIST stays set. The index
  // query behaves differently and leaves its flag clear on failure.
  connectionHandles(
      "cliAllocStmt -> 0\n"
      "cliTables -> -1 native=7 state=HY000 message=\"no catalog\"\n"
      "cliFreeStmt stmt=#3 option=1 number=3 -> 0\n");
  EXPECT_EQ(ipqmem(&ctx), IMP_TABLE_LIST);
  EXPECT_EQ(input.hstmt, nullptr);
  EXPECT_EQ(input.flags & SR_TABLELIST, SR_TABLELIST);
  // The native error and the state come from the failing cliTables, and the later cliFreeStmt must
  // not replace them.
  EXPECT_EQ(ctx.diag.nativeError, 7);
  EXPECT_STREQ(ctx.diag.sqlState, "HY000");
  EXPECT_EQ(ctx.diag.kind, 5);
}

TEST_F(CatalogQuery, IndexQueryTracesTheSchemaAndAsksForEveryIndex) {
  open("SERVER=h SCHEMA=s1");
  standin::setEngineTrace(true);
  connectionHandles("cliAllocStmt -> 0\ncliStatistics stmt=#3 catalog=null schema=\"s1\" table=\"t1\" unique=1 accuracy=0 -> 0\n");
  // Traces pile up across calls, so the position is noted first and the check reads the first one
  // added by ipqidx.
  const size_t from = standin::traces().size();
  CountedText table{2, 3, const_cast<char*>("t1"), nullptr};
  EXPECT_EQ(ipqidx(&ctx, &table), 0);
  EXPECT_EQ(input.flags & SR_INDEXQUERY, SR_INDEXQUERY);
  ASSERT_GT(standin::traces().size(), from);
  EXPECT_EQ(standin::traces()[from], "IMPALA:  Inside ipqidx, schema is s1");
}

TEST_F(CatalogQuery, FailedIndexQueryKeepsTheDriverMessage) {
  open("SERVER=h");
  standin::setEngineTrace(true);
  // Freeing the statement fails as well, with its own message. The first one must survive, since
  // it tells why the query failed.
  connectionHandles(
      "cliAllocStmt -> 0\n"
      "cliStatistics schema=null -> -1 state=HYC00 message=\"not supported\"\n"
      "cliFreeStmt stmt=#3 option=1 -> -1 message=\"other\"\n");
  const size_t from = standin::traces().size();
  CountedText table{1, 2, const_cast<char*>("t"), nullptr};
  EXPECT_EQ(ipqidx(&ctx, &table), IMP_STATISTICS);
  // Without a schema the trace prints the word NULL and does not read a null pointer.
  EXPECT_EQ(standin::traces()[from], "IMPALA:  Inside ipqidx, schema is NULL");
  EXPECT_EQ(diagnostic(), "not supported");
  EXPECT_EQ(input.hstmt, nullptr);
  // Unlike SR_TABLELIST after a failed table list, this flag must not remain set.
  EXPECT_EQ(input.flags & SR_INDEXQUERY, 0u);
}

// Supplies a table with the two columns "name" and "id". The list points into arrays of the
// fixture, so the pointers stay valid for the whole test.
class IndexMembers : public CatalogQuery {
 protected:
  void SetUp() override {
    CatalogQuery::SetUp();
    open("SERVER=h");
    // Finding a member works on names already in memory, so the script lists no driver calls.
    script("");
    for (int i = 0; i < 2; ++i) {
      descriptions[i].name = CountedText{static_cast<int32_t>(std::strlen(names[i])), 0, const_cast<char*>(names[i]), nullptr};
      columns[i].description = &descriptions[i];
    }
    list.columnCount = 2;
    list.columns = columns;
  }
  const char* names[2] = {"name", "id"};
  ColumnDescription descriptions[2]{};
  HostColumn columns[2]{};
  ColumnList list{};
  IndexMember member{};
};

TEST_F(IndexMembers, GivenNamesFindTheTablesSpelling) {
  // The 4 given characters end in two blanks. They are cut off, which leaves "pk" with a capacity
  // of 3, one more than its length.
  CountedText index{4, 0, const_cast<char*>("pk  "), nullptr};
  // The match ignores case, and the member takes the table's own spelling "id" together with a
  // pointer to that column.
  CountedText column{2, 0, const_cast<char*>("ID"), nullptr};
  EXPECT_EQ(ipfmidx(&ctx, &member, &index, &column, &list), 0);
  EXPECT_EQ(conntest::text(member.indexName), "pk");
  EXPECT_EQ(member.indexName.capacity, 3);
  EXPECT_EQ(conntest::text(member.columnName), "id");
  EXPECT_EQ(member.column, &columns[1]);
  CountedText missing{4, 0, const_cast<char*>("none"), nullptr};
  // A column that is not in the list is an error, even though the index name is good.
  EXPECT_EQ(ipfmidx(&ctx, &member, &index, &missing, &list), static_cast<StatusCode>(0x80121047));
}

TEST_F(IndexMembers, NamesOfTheCurrentStatisticsRow) {
  ColumnBinding bound[13]{};
  BindingRecord result{};
  // Thirteen columns is the width of an ODBC statistics result. Counted from 0, the index name is
  // at 5 and the column name at 8.
  result.columnCount = 13;
  result.columns = bound;
  input.bindings = &result;
  char index[8] = "ix";
  char column[8] = "NAME   ";
  bound[5].data = index;
  bound[5].indicator = -1;   // a NULL index name is empty, never a negative copy
  bound[5].bufferLength = 8;
  bound[8].data = column;
  // The 7 bytes are "NAME" and three blanks. They are trimmed and matched without regard to case,
  // giving "name".
  bound[8].indicator = 7;
  bound[8].bufferLength = 8;
  // Null for both names tells ipfmidx to take them from the current row in input.bindings.
  EXPECT_EQ(ipfmidx(&ctx, &member, nullptr, nullptr, &list), 0);
  EXPECT_EQ(conntest::text(member.indexName), "");
  EXPECT_EQ(conntest::text(member.columnName), "name");
  EXPECT_EQ(member.column, &columns[0]);
}

TEST_F(CatalogQuery, KeyQueryTextsRunAsPassThrough) {
  open("SERVER=h");
  connectionHandles(
      "cliAllocStmt conn=#2 number=3 -> 0\n"
      "default cliSetStmtAttr -> 0\n"
      "cliPrimaryKeys stmt=#3 catalog=null schema=\"db1\" table=\"t1\" -> 0\n");
  const char* values[] = {"", "db1", "t1"};
  // The first value has length 0. It is written as an empty pair of quotes, which the argument
  // parser reads as no value, so the driver receives catalog=null.
  const int32_t lengths[] = {0, 3, 2};
  // Set beforehand so that the check further down can see ipgtkey clear it.
  file.flags = FR_BLOCKFETCH;
  EXPECT_EQ(ipgtkey(&ctx, 1, 3, values, lengths), 0);
  // The punctuation is taken from the control block and not written out here, so the expected text
  // follows whatever the engine is set up with.
  const std::string quote(ecb->valueQuoteText, ecb->valueQuoteLength);
  const std::string sep(ecb->separatorText, ecb->separatorLength);
  EXPECT_EQ(std::string(file.sqlText.text, file.sqlText.length),
            "IMPALA::SQLPrimaryKeys" + std::string(ecb->openParenText, ecb->openParenLength) + quote + quote + sep +
                quote + "db1" + quote + sep + quote + "t1" + quote +
                std::string(ecb->closeParenText, ecb->closeParenLength));
  EXPECT_EQ(file.flags & FR_BLOCKFETCH, 0u);
  // Compares all the flags, not one bit, so a mark left by another kind of query would fail as
  // well.
  EXPECT_EQ(input.flags, SR_PRIMARYKEYS);
  EXPECT_NE(input.hstmt, nullptr);
  // 5 is not a key query that ipgtkey knows; it is refused with an error code and the script needs
  // no further call.
  EXPECT_EQ(ipgtkey(&ctx, 5, 3, values, lengths), IMP_BAD_SELECT);
  // A value holding the quote would shift the arguments after it.
  const std::string hostile = "t" + quote + ",'x";
  const char* bad[] = {hostile.c_str()};
  const int32_t badLength[] = {static_cast<int32_t>(hostile.size())};
  EXPECT_EQ(ipgtkey(&ctx, 1, 1, bad, badLength), IMP_BAD_FUNCTION_REQUEST);
  input.hstmt = nullptr;
}

// Pass-through texts: the function the driver receives, or the refusal.
struct PassThroughCase {
  const char* name;
  const char* text;
  const char* calls;   // the script after the statement is made
  StatusCode rc;
  bool dropped;        // the statement is gone afterwards
  // The first argument expected in the error message; null means it is not checked.
  const char* argument;
};
// Bad arguments to SQLSpecialColumns are found before the driver is called, and the statement
// stays. An unknown function, an answer of 33 and a driver error each free it. 33 is reported like
// an unknown function, as IMP_BAD_SELECT, while -1 becomes IMP_CLI_QUERY and keeps the driver's
// message. In the good case the keywords best, session and nullable turn into 1, 2 and 1, and
// empty texts into null.
const PassThroughCase kPassThrough[] = {
    {"Tables", "impala::sqltables('', 'default', '%', 'TABLE,VIEW')",
     "cliTables stmt=#3 catalog=null schema=\"default\" table=\"%\" types=\"TABLE,VIEW\" -> 0\n", 0, false, nullptr},
    {"ColumnsUnquotedIsNull", "IMPALA::SQLColumns(cat, 'sch')",
     "cliColumns stmt=#3 catalog=null schema=\"sch\" table=null column=null -> 0\n", 0, false, nullptr},
    {"SpecialColumns", "IMPALA::SQLSpecialColumns('best', '', '', 'T', 'session', 'nullable')",
     "cliSpecialColumns stmt=#3 catalog=null schema=null table=\"T\" identifier=1 scope=2 nullable=1 -> 0\n", 0,
     false, nullptr},
    {"SpecialColumnsMissingSlot", "IMPALA::SQLSpecialColumns('best', '', '', 'T', 'session')", "",
     IMP_BAD_SPECIAL_COLUMNS, false, "\""},
    {"SpecialColumnsBadKeyword", "IMPALA::SQLSpecialColumns('rowid', '', '', 'T', 'session', 'nullable')", "",
     IMP_BAD_SPECIAL_COLUMNS, false, "rowid"},
    {"TypeInfo", "IMPALA::SQLGetTypeInfo", "cliGetTypeInfo stmt=#3 type=0 -> 0\n", 0, false, nullptr},
    {"UnknownFunction", "IMPALA::SQLNothing('a')", "cliFreeStmt stmt=#3 option=1 number=3 -> 0\n", IMP_BAD_SELECT,
     true, nullptr},
    {"InterfaceCannot", "IMPALA::SQLProcedures('a')", "cliProcedures -> 33\ncliFreeStmt stmt=#3 option=1 -> 0\n",
     IMP_BAD_SELECT, true, nullptr},
    {"DriverFails", "IMPALA::SQLTablePrivileges('a', 'b', 'c')",
     "cliTablePrivileges -> -1 state=HYC00 message=\"optional feature\"\ncliFreeStmt stmt=#3 option=1 -> 0\n",
     IMP_CLI_QUERY, true, "optional feature"},
};

// CatalogQuery is a plain fixture shared with the TEST_F cases, so the parameter is added through
// WithParamInterface.
class PassThrough : public CatalogQuery, public ::testing::WithParamInterface<PassThroughCase> {};

TEST_P(PassThrough, CallsTheDriverOrRefuses) {
  const PassThroughCase& c = GetParam();
  open("SERVER=h");
  // The default line answers the attribute calls, so each case lists only the calls that matter to
  // it.
  connectionHandles(std::string("cliAllocStmt conn=#2 number=3 -> 0\ndefault cliSetStmtAttr -> 0\n") + c.calls);
  EXPECT_EQ(ipptprep(&ctx, c.text, static_cast<int32_t>(std::strlen(c.text))), c.rc);
  EXPECT_EQ(input.hstmt == nullptr, c.dropped);
  if (c.argument != nullptr) {
    // Stops here if no message arguments were recorded, because the next line reads the first one.
    ASSERT_FALSE(standin::lastMsgArgs().empty());
    EXPECT_EQ(standin::lastMsgArgs()[0].text(), c.argument);
  }
  input.hstmt = nullptr;
}
// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Texts, PassThrough, ::testing::ValuesIn(kPassThrough),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CatalogQuery, DbmsInfoAndPlainTextsMakeNoCatalogCall) {
  open("SERVER=h");
  // Two ipptprep calls follow but only one cliAllocStmt is scripted, so the second has to use the
  // statement already in input.hstmt.
  connectionHandles("cliAllocStmt -> 0\ndefault cliSetStmtAttr -> 0\n");
  const char info[] = "IMPALA::SQLDBMSInfo";
  // sizeof counts the closing NUL, hence the minus 1.
  EXPECT_EQ(ipptprep(&ctx, info, sizeof info - 1), 0);
  EXPECT_EQ(input.flags & SR_DBMSINFO, SR_DBMSINFO);
  const char plain[] = "select 1";
  EXPECT_EQ(ipptprep(&ctx, plain, sizeof plain - 1), 0);
  // A text without the prefix is kept as the statement's SQL and starts no catalog function.
  EXPECT_EQ(std::string(input.sqlText.text, input.sqlText.length), "select 1");
  input.hstmt = nullptr;
}

// A failed catalog call that the support module answers with 1 counts as
// success: the result stays on the statement.
TEST_F(CatalogQuery, SupportModuleAnswerOfOneIsSuccess) {
  open("SERVER=h");
  connectionHandles("cliAllocStmt conn=#2 number=3 -> 0\ndefault cliSetStmtAttr -> 0\n"
                    "cliPrimaryKeys -> -1 state=01S02 message=\"changed\"\n");
  standin::failCall("fwRecordError 01S02", 1);
  const char text[] = "IMPALA::SQLPrimaryKeys('', 'db1', 't1')";
  EXPECT_EQ(ipptprep(&ctx, text, sizeof text - 1), 0);
  EXPECT_NE(input.hstmt, nullptr);
  EXPECT_EQ(ctx.diag.kind, 5);
  input.hstmt = nullptr;
}

// What the four forwarders handed the support module, in the order of its
// parameters: statement context, text buffer, file, the caller's two
// arguments and the count.
struct Forwarded {
  std::vector<const void*> pointers;
  int64_t count = 0;
};
Forwarded g_forwarded;
constexpr StatusCode kForwardedAnswer = 0x10FF0042;
StatusCode ctlSql(EngineControlBlock* ecb, SqlTextBuffer* buffer, StatementContext* ctx, FileRecord* file) {
  g_forwarded = {{ecb, buffer, ctx, file}, 0};
  return kForwardedAnswer;
}
StatusCode sql(StatementContext* ctx, SqlTextBuffer* buffer, void* p, int64_t n) {
  g_forwarded = {{ctx, buffer, p}, n};
  return kForwardedAnswer;
}
StatusCode sqlEnd(StatementContext* ctx, void* p, void* q, SqlTextBuffer* buffer) {
  g_forwarded = {{ctx, p, q, buffer}, 0};
  return kForwardedAnswer;
}
StatusCode ctlEnd(StatementContext* ctx, void* p, void* q, EngineControlBlock* ecb) {
  g_forwarded = {{ctx, p, q, ecb}, 0};
  return kForwardedAnswer;
}

TEST_F(CatalogQuery, ForwardersPassTheirArgumentsInOrder) {
  open("SERVER=h");
  const auto savedCtlSql = ecb->fwCtlSql;
  const auto savedSql = ecb->fwSql;
  const auto savedSqlEnd = ecb->fwSqlEnd;
  const auto savedCtlEnd = ecb->fwCtlEnd;
  ecb->fwCtlSql = &ctlSql;
  ecb->fwSql = &sql;
  ecb->fwSqlEnd = &sqlEnd;
  ecb->fwCtlEnd = &ctlEnd;
  int first = 0, second = 0;
  void* p = &first;
  void* q = &second;
  const void* buffer = &input.sqlText;
  const struct {
    const char* routine;
    std::function<StatusCode()> call;
    std::vector<const void*> pointers;
    int64_t count;
  } cases[] = {
      {"ipfwdctlsql", [&] { return ipfwdctlsql(&ctx); }, {ecb, buffer, &ctx, &file}, 0},
      {"ipfwdsql", [&] { return ipfwdsql(&ctx, p, 70000); }, {&ctx, buffer, p}, 70000},
      {"ipfwdsql negative", [&] { return ipfwdsql(&ctx, p, -2); }, {&ctx, buffer, p}, -2},
      {"ipfwdsqlend", [&] { return ipfwdsqlend(&ctx, p, q); }, {&ctx, p, q, buffer}, 0},
      {"ipfwdctlend", [&] { return ipfwdctlend(&ctx, p, q); }, {&ctx, p, q, ecb}, 0},
  };
  for (const auto& c : cases) {
    g_forwarded = {};
    EXPECT_EQ(c.call(), kForwardedAnswer) << c.routine;
    EXPECT_EQ(g_forwarded.pointers, c.pointers) << c.routine;
    EXPECT_EQ(g_forwarded.count, c.count) << c.routine;
  }
  ecb->fwCtlSql = savedCtlSql;
  ecb->fwSql = savedSql;
  ecb->fwSqlEnd = savedSqlEnd;
  ecb->fwCtlEnd = savedCtlEnd;
}

TEST_F(CatalogQuery, FailedStatementIsNeverSuccess) {
  open("SERVER=h");
  connectionHandles("cliAllocStmt -> -1 state=HY001 message=\"no memory\"\n");
  standin::failCall("fwRecordError HY001", 1);   // the support module calls it a warning
  const char text[] = "IMPALA::SQLTables()";
  // The allocation gave no statement, so the code must be an error even when recording it yields
  // only a warning; a caller that went on would use a null handle.
  EXPECT_EQ(ipptprep(&ctx, text, sizeof text - 1), IMP_CLI_ALLOC_STMT);
  EXPECT_EQ(input.hstmt, nullptr);
}

}  // namespace
