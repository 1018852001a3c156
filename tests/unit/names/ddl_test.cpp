// Table DDL through the script backend: the exact CREATE TABLE text for host
// columns described by ipodesc and for each column type, the partition
// checks, DROP with and without PURGE and the view retry, RENAME, and what a
// failed statement leaves in the DiagnosticArea.
#include "sql/outdesc.h"
#include "unit/names/fixture.h"

namespace {
using namestest::exec;
using namestest::Statement;

// A host column as ipodesc reads it.
struct HostCol {
  const char* name;
  uint8_t kind;               // 1 numeric, 2 character, 6 varying
  int32_t formatClass = 0;    // 4: numeric format with width and decimals
  int16_t width = 0, decimals = 0;
  int32_t category = 0;       // 1 date
  int32_t recordLength = 0, maxChars = 0;
};

// Tests fill the columns with hostColumns() when ipodesc is to derive the description, or with
// described() when ipoload is called alone. Both point list at the vectors below, so a second call
// replaces the columns of the first.
class Ddl : public Statement {
 protected:
  void hostColumns(std::initializer_list<HostCol> cols) {
    // Sizing the vector before the loop also resets each column to zeros, so nothing from an
    // earlier call shows through.
    hosts.assign(cols.size(), HostColumn{});
    size_t i = 0;
    for (const HostCol& c : cols) {
      HostColumn& h = hosts[i++];
      h.name = c.name;
      h.nameLength = static_cast<int16_t>(std::strlen(c.name));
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
  // Columns described by hand: name, SQL type, length, scale, partition position.
  struct Described {
    // The text is referred to, not copied, so it must outlive the ipoload call; the tests pass
    // literals.
    const char* name;
    int16_t type;
    int32_t length = 0, scale = 0, partition = 0;
    uint8_t kind = 1;
    int32_t maxChars = 0;
    // Takes the place of the type text derived from sqlType: integer with a userType of STRING is
    // created as STRING. Null leaves the description's text empty.
    const char* userType = nullptr;
  };
  void described(std::initializer_list<Described> cols) {
    // Both vectors get their final size before the loop stores &descriptions[i] in the host
    // column; growing them inside it would leave those pointers dangling.
    hosts.assign(cols.size(), HostColumn{});
    descriptions.assign(cols.size(), ColumnDescription{});
    size_t i = 0;
    for (const Described& c : cols) {
      ColumnDescription& d = descriptions[i];
      d.name = CountedText{static_cast<int32_t>(std::strlen(c.name)), 0, const_cast<char*>(c.name), nullptr};
      d.sqlType = c.type;
      d.length = c.length;
      d.scale = c.scale;
      d.partitionPosition = c.partition;
      // Every described column is nullable, and no text expected from described() carries NOT
      // NULL.
      d.binding.nullable = 1;
      if (c.userType != nullptr)
        d.userType = CountedText{static_cast<int32_t>(std::strlen(c.userType)), 0, const_cast<char*>(c.userType), nullptr};
      hosts[i].description = &d;
      hosts[i].kind = c.kind;
      hosts[i].maxChars = c.maxChars;
      ++i;
    }
    list.columns = hosts.data();
    list.columnCount = list.entryCount = static_cast<int32_t>(cols.size());
  }
  // An option row's list of items, each with its column name in slot 1 and a value in slot 2.
  OptionValue* items(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    OptionValue* first = nullptr;
    // Points at the link to fill next: first the head, then the next field of the last item, so
    // the first item needs no special case.
    OptionValue** next = &first;
    for (const auto& [column, value] : pairs) {
      OptionValue& v = optionValue("");
      const std::string& c = keep(column);
      const std::string& t = keep(value);
      v.slot[1] = CountedText{static_cast<int32_t>(c.size()), 0, const_cast<char*>(c.data()), nullptr};
      v.slot[2] = v.slot[3] = CountedText{static_cast<int32_t>(t.size()), 0, const_cast<char*>(t.data()), nullptr};
      *next = &v;
      next = &v.next;
    }
    return first;
  }
  // The name is counted and must fit shortName. Longer names go through longName, as in the test
  // of long names.
  static MemberName member(const std::string& name) {
    MemberName m{};
    m.shortLength = static_cast<int16_t>(name.size());
    std::memcpy(m.shortName, name.data(), name.size());
    return m;
  }

  // list.columns points into this vector, and each host column may point into descriptions, so
  // neither may be resized outside the two helpers.
  std::vector<HostColumn> hosts;
  std::vector<ColumnDescription> descriptions;
};

TEST_F(Ddl, CreateFromHostColumns) {
  // The partition columns p and q leave their places among the others and move to the PARTITIONED
  // BY clause; the remaining columns keep the host's order.
  const char* created = "CREATE TABLE t (a integer,b VARCHAR(10),c STRING,d decimal(9,2),e decimal(20),"
                        "f TIMESTAMP,g double,n integer NOT NULL) PARTITIONED BY (p integer,q VARCHAR(8) NOT NULL)";
  connected("", exec(created));
  // With one byte per character, q's recordLength of 8 comes out as VARCHAR(8).
  block()->maxBytesPerChar = 1;
  open();
  // A numeric column's type follows from its format. Width 5 without decimals gives integer, width
  // 20 gives decimal(20), and width 10 with 2 decimals gives decimal(9,2), one digit fewer because
  // the decimal point takes a place in the width. Without a format, g becomes double.
  hostColumns({{"a", 1, 4, 5},
               {"b", 6, 0, 0, 0, 0, 0, 10},
               {"p", 1, 4, 5},
               {"c", 2, 0, 0, 0, 0, 8},
               {"d", 1, 4, 10, 2},
               {"q", 2, 0, 0, 0, 0, 8},
               {"e", 1, 4, 20},
               {"f", 1, 0, 9, 0, 1},
               {"g", 1},
               {"n", 1, 4, 5}});
  dataSetGeneric[4].present = 1;
  // A type given by column name wins over the derived one: c would otherwise be a VARCHAR like q,
  // which has the same host description.
  dataSetGeneric[4].value = items({{"c", "STRING"}});
  // The columns the nullability list marks NO, partition columns too.
  dataSetGeneric[5].present = 1;
  // The lower-case no for q counts like NO, while YES for a adds nothing to its text.
  dataSetGeneric[5].value = items({{"n", "NO"}, {"q", "no"}, {"a", "YES"}});
  // give() marks the row present but clears its value, so the list has to be assigned after it.
  give(dataSetRows[dsopt::kPartitionedBy], nullptr);
  dataSetRows[dsopt::kPartitionedBy].value = items({{"p", ""}, {"q", ""}});
  // ipodesc has to run first: it builds the descriptions and the partition count that ipoload
  // turns into the statement.
  ASSERT_EQ(ipodesc(&ctx), 0);
  ASSERT_EQ(input.partitionCount, 2);
  EXPECT_EQ(ipoload(&ctx), 0);
  EXPECT_EQ(file.flags & FR_CREATED, FR_CREATED);
  EXPECT_EQ(text(file.sqlText), created);
}

TEST_F(Ddl, TypeTexts) {
  struct {
    Described column;
    const char* type;
    // Copied to varcharCapable before the case runs. Where it is false, the character types 1 and
    // -8 become string and their length of 5 is dropped.
    bool varchar = true;
  } cases[] = {
      {{"x", 93}, "TIMESTAMP"},
      {{"x", 92}, "TIMESTAMP"},
      {{"x", 91}, "DATE"},
      {{"x", 8}, "double"},
      {{"x", 6}, "float"},
      {{"x", 5}, "smallint"},
      {{"x", 4}, "integer"},
      {{"x", -5}, "bigint"},
      {{"x", -6}, "tinyint"},
      {{"x", -7}, "boolean"},
      {{"x", 2, 9, 2}, "decimal(9,2)"},
      {{"x", 3, 20, 0}, "decimal(20)"},
      {{"x", 2, 0, 3}, "decimal"},
      {{"x", 12, 8, 0, 0, 2}, "VARCHAR(8)"},
      {{"x", -9, 8, 0, 0, 6, 10}, "VARCHAR(30)"},
      {{"x", 1, 5}, "string", false},
      {{"x", -8, 5}, "string", false},
      {{"x", 4, 0, 0, 0, 1, 0, "STRING"}, "STRING"},
      {{"x", -4}, ""},
  };
  // The script is handed over once, at connect time, so all expected statements are gathered
  // first. The loop that runs the cases must follow the same order.
  std::string middle;
  for (const auto& c : cases) middle += exec(std::string("CREATE TABLE t (x ") + c.type + ")");
  connected("", middle);
  open();
  file.outputNamed = 1;
  // The VARCHAR(30) case comes from this: a varying host column of 10 characters at 3 bytes each.
  // The VARCHAR(8) case has host kind 2 and takes its described length.
  lib->record()->dbMaxBytes = 3;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    lib->record()->varcharCapable = c.varchar ? 1 : 0;
    described({c.column});
    // All cases share one FileRecord, so each call must begin its SQL text afresh; a rest of the
    // previous statement would not match the script.
    EXPECT_EQ(ipoload(&ctx), 0);
  }
}

TEST_F(Ddl, CreationTextsAndAlwaysQuotedNames) {
  // The column is quoted although quoteColumns() is not called, because outputNamed stays 0. Table
  // and schema are quoted through the libname row.
  connected("", exec("/* first */ CREATE EXTERNAL TABLE `s`.`t` /* name */ (`a b` integer) STORED AS PARQUET"));
  open();
  // Each flag names one place in the statement: before CREATE, before TABLE, after the table name
  // and at the end. The texts bring their own separating blanks.
  standin::setCreateText(0x8000, "/* first */ ");
  standin::setCreateText(0x2000, "EXTERNAL ");
  standin::setCreateText(0x4000, " /* name */");
  standin::setCreateText(0x10000, " STORED AS PARQUET");
  quoteTables();
  give(dataSetRows[dsopt::kSchema], "s");
  described({{"a b", 4}});
  EXPECT_EQ(ipoload(&ctx), 0) << "names that do not come from the output description are always quoted";
}

TEST_F(Ddl, FailedCreate) {
  // exec() also expects the statement to be closed after the failure, not just after a success.
  connected("", exec("CREATE TABLE t (a integer)", "-1 state=42000 native=55 message=\"AnalysisException: no\""));
  open();
  file.outputNamed = 1;
  described({{"a", 4}});
  EXPECT_EQ(ipoload(&ctx), IMP_CLI_EXECUTE);
  EXPECT_EQ(file.flags & FR_CREATED, 0u);
  EXPECT_EQ(ctx.diag.nativeError, 55) << "the server's native error, not the ODBC result";
  EXPECT_EQ(diagState(), "42000");
  EXPECT_EQ(ctx.diag.kind, 5);
  // The message argument is the server's text alone, without the state or the native error.
  EXPECT_EQ(msgArgs(), std::vector<std::string>{"AnalysisException: no"});
}

TEST_F(Ddl, CreateWithAWarningMarksTheTableCreated) {
  connected("", exec("CREATE TABLE t (a integer)", "1 state=01000 message=\"note\""));
  open();
  file.outputNamed = 1;
  // With this set, an ODBC result of 1, success with information, comes back as a nonzero status.
  // FR_CREATED is therefore what tells whether the table exists, not the return code.
  lib->context.withInfoAsWarning = 1;
  described({{"a", 4}});
  EXPECT_EQ(ipoload(&ctx), IMP_DURING_EXECUTE);
  EXPECT_EQ(file.flags & FR_CREATED, FR_CREATED);
}

TEST_F(Ddl, RefusedBeforeAnySqlIsSent) {
  struct {
    const char* what;
    std::initializer_list<Described> columns;
    // Copied to partitionCount, since no ipodesc runs here. Positions must fill 1 to this count
    // exactly once each. With a count of 2, p and q both at 1 clash, p alone at 1 leaves 2 empty,
    // and p at 3 lies outside. At least one column must also remain that is not a partition.
    int32_t partitions;
    StatusCode result;
  } cases[] = {
      {"quote in a column name", {{"a`b", 4}}, 0, IMP_BAD_FUNCTION_REQUEST},
      {"backslash ending a column name", {{"a\\", 4}}, 0, IMP_BAD_FUNCTION_REQUEST},
      {"backslash inside a column name", {{"a\\b", 4}}, 0, IMP_BAD_FUNCTION_REQUEST},
      {"position named twice", {{"a", 4}, {"p", 4, 0, 0, 1}, {"q", 4, 0, 0, 1}}, 2, IMP_PARTITIONED_BY},
      {"position left empty", {{"a", 4}, {"p", 4, 0, 0, 1}}, 2, IMP_PARTITIONED_BY},
      {"position past the count", {{"a", 4}, {"p", 4, 0, 0, 3}}, 2, IMP_PARTITIONED_BY},
      {"every column a partition", {{"p", 4, 0, 0, 1}}, 1, IMP_PARTITIONED_BY},
  };
  // Nothing is scripted between connect and disconnect, so no case may reach the server.
  connected("", "");
  open();
  // Counted after open(), whose text buffer stays allocated, so that a difference can come only
  // from ipoload. A refused call must give back all it took from both pools.
  const int64_t engineBlocks = standin::liveBlocks(ecb->pool);
  const int64_t statementBlocks = standin::liveBlocks(pool);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    input.partitionCount = c.partitions;
    described(c.columns);
    EXPECT_EQ(ipoload(&ctx), c.result);
    EXPECT_EQ(standin::liveBlocks(ecb->pool), engineBlocks);
    EXPECT_EQ(standin::liveBlocks(pool), statementBlocks);
  }
}

TEST_F(Ddl, ColumnNamesTheHostCannotTranscode) {
  constexpr int32_t kCannot = static_cast<int32_t>(0x80FF0009);
  struct {
    bool multibyte;
    int32_t code;
    StatusCode result;
  } cases[] = {
      {false, kCannot, kHostTranscodeFailed},
      {true, kCannot, 0},   // kept as it is
      {true, X_ENOMEM, kHostTranscodeFailed},
  };
  // One statement is enough for three calls, because just the second case gets as far as the
  // server.
  connected("", exec("CREATE TABLE t (caf\xe9 integer)"));
  open();
  file.outputNamed = 1;
  described({{"caf\xe9", 4}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.multibyte);
    // The session and the failure are set anew in each round, since both differ between the cases.
    standin::setSession(true, standin::kLatin1, c.multibyte);
    standin::failTranscode("caf\xe9", c.code);
    EXPECT_EQ(ipoload(&ctx), c.result);
  }
}

// A host name longer than a column name may be reaches CREATE TABLE cut
// where a character ends, never with the first byte of a character alone.
TEST_F(Ddl, LongMultibyteNameCutBetweenCharacters) {
  // Byte 256 of the full name is C3, the first half of a two-byte character. A cut after 256 bytes
  // would leave it alone, so the whole character must go and 255 letters remain.
  const std::string kept(255, 'a');
  connected("", exec("CREATE TABLE t (" + kept + " integer)"));
  standin::setSession(true, standin::kUtf8, true);
  open();
  const std::string name = kept + "\xC3\xA9t\xC3\xA9";
  hostColumns({{name.c_str(), 1, 4, 5}});
  ASSERT_EQ(ipodesc(&ctx), 0);
  EXPECT_EQ(ipoload(&ctx), 0);
  EXPECT_EQ(text(file.sqlText), "CREATE TABLE t (" + kept + " integer)");
}

TEST_F(Ddl, NoRoomForTheColumnOrder) {
  connected("", "");
  open();
  input.partitionCount = 1;
  described({{"a", 4}, {"p", 4, 0, 0, 1}});
  // Fails the first, second and third allocation in turn. Each must end in X_ENOMEM before any SQL
  // goes out, as the script holds none.
  for (int nth : {1, 2, 3}) {
    SCOPED_TRACE(nth);
    standin::failAllocation(nth);
    EXPECT_EQ(ipoload(&ctx), X_ENOMEM);
  }
  // Switches the failure off before TearDown disconnects and frees the pool.
  standin::failAllocation(0);
}

struct DropCase {
  const char* dbms;
  const char* sql;
};
class Drop : public Ddl, public ::testing::WithParamInterface<DropCase> {};

TEST_P(Drop, PurgeByServerVersion) {
  // The version reaches ipdelm through the scripted cliGetInfo answer at connect time. PURGE is
  // added from 2.3.0 on, so 2.2.0 is the last case without it.
  connected("", exec(GetParam().sql), GetParam().dbms);
  open();
  EXPECT_EQ(ipdelm(&ctx), 0);
}
INSTANTIATE_TEST_SUITE_P(Versions, Drop,
                         ::testing::Values(DropCase{"2.2.0", "DROP  TABLE t"}, DropCase{"2.3.0", "DROP  TABLE t PURGE"},
                                           DropCase{"3.1.0", "DROP  TABLE t PURGE"}));

// This refusal makes ipdelm try again with DROP VIEW. An error of another kind, such as 42S02 for
// a missing table, is reported at once.
const std::string kViewRefusal = "-1 state=HY000 native=500051 message=\"AnalysisException: DROP TABLE not allowed on a view: default.t\"";

TEST_F(Ddl, DropOfAViewIsRetriedAsDropView) {
  // The retry text is the first one with VIEW and a blank over the five letters of TABLE, and with
  // PURGE cut off. That explains the two blanks before t and the one after it.
  connected("", exec("DROP  TABLE t PURGE", kViewRefusal) + "cliExecDirect stmt=#3 text=\"DROP  VIEW  t \" -> 0\n");
  open();
  EXPECT_EQ(ipdelm(&ctx), 0);
}

TEST_F(Ddl, FailedViewRetryKeepsTheFirstResult) {
  connected("", exec("DROP  TABLE t", kViewRefusal) +
                    "cliExecDirect stmt=#3 text=\"DROP  VIEW  t\" -> -1 state=42000 native=1 message=\"other\"\n",
            "2.2.0");
  open();
  EXPECT_EQ(ipdelm(&ctx), IMP_CLI_EXECUTE);
  // The diagnostics stay those of the DROP TABLE; the retry's native error 1 and state 42000 must
  // not replace them.
  EXPECT_EQ(ctx.diag.nativeError, 500051);
  EXPECT_EQ(diagState(), "HY000");
}

TEST_F(Ddl, DropOfAMissingTable) {
  connected("", exec("DROP  TABLE t PURGE", "-1 state=42S02 native=7 message=\"AnalysisException: Table does not exist\""));
  open();
  EXPECT_EQ(ipdelm(&ctx), IMP_CLI_EXECUTE);
  EXPECT_EQ(ctx.diag.nativeError, 7);
  EXPECT_EQ(diagState(), "42S02");
  EXPECT_EQ(ctx.diag.kind, 5);
}

TEST_F(Ddl, RenameWithSchemaAndQuotes) {
  connected("", exec("ALTER TABLE s.old RENAME TO s.new") + exec("ALTER TABLE `s`.`new` RENAME TO `s`.`newer`"));
  open();
  give(dataSetRows[dsopt::kSchema], "s");
  MemberName from = member("old"), to = member("new");
  // The request holds pointers, so assigning new values to from and to later changes what the next
  // iprnmm call sees.
  RenameRequest request{&from, &to};
  EXPECT_EQ(iprnmm(&ctx, &request), 0);
  EXPECT_EQ(conntest::text(ctx.tableName), "new");
  EXPECT_EQ(conntest::text(ctx.sqlTableName), "new");
  // The new name is stored with a terminating NUL as well as its length, here right after the
  // three letters of new.
  EXPECT_EQ(ctx.tableName.text[3], '\0');
  quoteTables();
  from = member("new"), to = member("newer");
  standin::setEngineTrace(true);
  // The trace count before the call is the index of its first trace, whatever was traced earlier.
  const size_t before = standin::traces().size();
  EXPECT_EQ(iprnmm(&ctx, &request), 0);
  const auto traces = standin::traces();
  EXPECT_EQ(traces.at(before), "IMPALA: Enter iprnmm, old name=new, new name=newer");
  EXPECT_EQ(traces.back(), "IMPALA:  Exit iprnmm, rc = 0x00000000");
}

TEST_F(Ddl, RenameTakesLongNamesWhenTheHostWorksWithThem) {
  connected("", exec("ALTER TABLE old RENAME TO a_rather_long_table_name") + exec("ALTER TABLE old RENAME TO new"));
  open();
  HostNameRecord host{kLongNames};
  lib->context.nameRecord = &host;
  MemberName from = member("old"), to = member("new");
  const std::string longName = "a_rather_long_table_name";
  to.longName = longName.data();
  to.longLength = static_cast<int16_t>(longName.size());
  // The long name is used when both this mark and the host's kLongNames flag are set; clearing the
  // host's flag below brings back the short name.
  to.flags = kLongNameGiven;
  RenameRequest request{&from, &to};
  EXPECT_EQ(iprnmm(&ctx, &request), 0);
  host.flags = 0;
  EXPECT_EQ(iprnmm(&ctx, &request), 0) << "without the host's long names the short ones count";
}

TEST_F(Ddl, FailedOrRefusedRenameLeavesTheNewName) {
  connected("", exec("ALTER TABLE old RENAME TO new", "-1 state=42000 native=9 message=\"exists\""));
  open();
  MemberName from = member("old"), to = member("new");
  RenameRequest request{&from, &to};
  EXPECT_EQ(iprnmm(&ctx, &request), IMP_CLI_EXECUTE);
  EXPECT_EQ(ctx.diag.nativeError, 9);
  // The context takes the new name even when the server rejects the rename or the name is refused,
  // so tableName is no proof that the rename took place.
  EXPECT_EQ(conntest::text(ctx.tableName), "new");
  to = member("x; DROP TABLE y");
  EXPECT_EQ(iprnmm(&ctx, &request), IMP_BAD_FUNCTION_REQUEST);
  EXPECT_EQ(conntest::text(ctx.tableName), "x; DROP TABLE y");
}

}  // namespace

// A backslash in a table or schema name, written bare or between quotes:
// the existence probe, DROP and RENAME refuse it and send nothing.
TEST_F(Ddl, BackslashNamesReachNoServer) {
  connected("", "");
  open();
  const struct {
    const char* schema;
    const char* table;
  } names[] = {{"", "t\\"}, {"", "a\\b"}, {"s\\", "t"}, {"a\\b", "t"}};
  // Quoting makes no difference to a backslash, so every name is tried both ways.
  for (const char* quoting : {"NO", "YES"}) {
    quoteTables(quoting);
    for (const auto& n : names) {
      SCOPED_TRACE(std::string(quoting) + " " + n.schema + "." + n.table);
      give(dataSetRows[dsopt::kSchema], n.schema);
      // Has to be repeated in each round, because iprnmm puts its new name into the context, and
      // the probe and DROP read the table name from there.
      table(n.table);
      EXPECT_EQ(ipexist(&ctx), IMP_BAD_FUNCTION_REQUEST);
      EXPECT_EQ(ipdelm(&ctx), IMP_BAD_FUNCTION_REQUEST);
      MemberName from = member(n.table), to = member("fine");
      RenameRequest request{&from, &to};
      EXPECT_EQ(iprnmm(&ctx, &request), IMP_BAD_FUNCTION_REQUEST);
      // The bad name now stands on the other side, so that both the old and the new name are seen
      // to be checked.
      from = member("fine"), to = member(n.table);
      EXPECT_EQ(iprnmm(&ctx, &request), IMP_BAD_FUNCTION_REQUEST);
    }
  }
}
