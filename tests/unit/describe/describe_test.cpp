// The describe of an existing table through the `script` backend: names,
// DBZAVTYPE overrides, lengths and NOT NULL marks from the described
// bindings, and the partition keys read from scripted DESCRIBE FORMATTED
// rows, with the exact statement text and the close and unbind on every exit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "fixtures/odbcenv.h"
#include "frame/cli.h"
#include "frame/connrecord.h"
#include "frame/controlblock.h"
#include "frame/filerecord.h"
#include "frame/hostcalls.h"
#include "frame/routines.h"
#include "frame/statusnames.h"
#include "host/cli/clicontrol.h"
#include "host/runtime/standin.h"
#include "options/optionrows.h"

extern "C" const ImageInformationBlock* qel_main(HostRoutineTable* table, uint64_t);

namespace {
using ::testing::ElementsAre;

// The module is loaded on the first call and shared by the tests after it, so whatever a test
// changes in it, such as the chosen backend, outlasts that test. The check stands outside the
// static initialiser, so a failed load is reported at each later call as well, not just at the
// first.
ZavimplaModule& cli() {
  static ZavimplaModule m;
  static bool opened = m.open(fixtures::moduleDir());
  EXPECT_TRUE(opened) << "libZAVIMPLA.so";
  return m;
}

// A described column as a case writes it. With name and type alone the column is nullable, because
// nullable defaults to 1 and the NOT NULL mark is expected for 0.
struct Col {
  std::string name;
  int16_t type;
  int64_t size = 0;
  int16_t digits = 0;
  int16_t nullable = 1;
  int64_t octets = 0;
};

constexpr uint32_t kUpdateMode = 0x8;
// These lines serve as both the scripted answers and the expected calls. The statement is #3
// because script() makes the environment, the connection and the statement in that order, and
// number=7 is the statementNumber that SetUp puts in the context.
const std::string kDescribe = "cliExecDirect stmt=#3 text=\"DESCRIBE FORMATTED `sales`.`orders`\" -> 0\n";
// A bound length of 256 leaves room for 255 characters and the terminator, which is the limit
// CutOrUntotalledKeysReadAsDelivered works with.
const std::string kBind = "cliBindCol stmt=#3 column=1 ctype=1 length=256 -> 0\n";
const std::string kUnbind = "cliBindCol stmt=#3 column=1 ctype=1 length=0 -> 0\n";
const std::string kClose = "cliFreeStmt stmt=#3 option=0 number=7 -> 0\n";

// Fetch lines that deliver these first-column values one by one (a null
// pointer is NULL), then, unless the scan stops earlier, SQL_NO_DATA.
std::string fetches(std::initializer_list<const char*> rows, bool end = true, const char* flags = "") {
  std::string s;
  for (const char* r : rows) {
    // The flags go between the word row and the value, so they need their own trailing blank, as
    // in "nototal ". They apply to every row of the call, so a test that wants one flagged row
    // joins two calls.
    s += "cliFetch stmt=#3 -> 0\nrow " + std::string(flags);
    s += r != nullptr ? "\"" + std::string(r) + "\"\n" : "null\n";
  }
  if (end) s += "cliFetch stmt=#3 -> 100\n";
  return s;
}
// Takes names of up to 20 characters. With a longer one the unsigned subtraction would wrap round
// to a huge length.
std::string padded(const std::string& name) { return name + std::string(20 - name.size(), ' '); }

// Builds by hand the chain of records that ipdesc walks. A test fills it with columns(), options
// and flags, then calls script() and ipdesc, and reads the result from descriptions, hosts and
// bound. The vectors and texts belong to the fixture, and the records hold bare pointers into
// them, so they must stay in place until ipdesc has returned.
class Describe : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::reset();
    image = qel_main(standin::table(), 0);
    int32_t status = 0;
    CreationRecord creation{nullptr, nullptr, nullptr, &status};
    // Creating the first module is what yields the control block. The assertion stops SetUp on
    // failure because the connection below is given that pointer.
    ASSERT_EQ(image->modules[0]->create(nullptr, &creation), 0);
    ecb = creation.ecb;
    ASSERT_EQ(cli().selectBackend("script"), 0);

    pool = standin::createPool();
    // This is the quote character that appears around both name parts in kDescribe.
    std::strcpy(record.identifierQuote, "`");
    connection.record = &record;
    connection.pool = pool;
    connection.ecb = ecb;
    connection.libnameOptions = &libname;
    connection.connectionNumber = 3;
    libname.table = libRows;
    libname.genericTable = libGeneric;
    dataSet.table = dsRows;
    dataSet.genericTable = dsGeneric;
    // The library schema goes in the LIBNAME rows and the data set rows stay empty, so a table is
    // qualified with sales unless a test adds a schema to dsRows.
    option(libRows[libopt::kSchema], {{"sales"}});
    option(libGeneric[11], {{"YES"}});   // table names quoted

    ctx.file = &file;
    ctx.connection = &connection;
    ctx.columns = &list;
    ctx.pool = pool;
    ctx.dataSetOptions = &dataSet;
    ctx.statementNumber = 7;
    ctx.diag.message = message;
    setTable("orders");
    file.slots[kInputSlot] = &input;
    input.bindings = &bindings;
  }
  void TearDown() override {
    // The pool and the control block go before the leak check, since they would otherwise be
    // counted as leaks themselves. The script errors are read while the script backend is still
    // selected, and the shared module is then put back to odbc for whichever test follows.
    svcPoolDestroy(pool);
    ecb->ipdestroy(ecb);
    EXPECT_EQ(standin::problems(), std::vector<std::string>{});
    EXPECT_EQ(standin::unexpected(), std::vector<std::string>{});
    EXPECT_EQ(standin::leaks(), std::vector<std::string>{});
    EXPECT_EQ(std::string(cli().scriptErrors()), "");
    cli().selectBackend("odbc");
  }

  // A script starts afresh: the statement handle (#3) is made again under it.
  void script(const std::string& text) {
    // The three allocation answers are put in front of the text and used up by the calls below, so
    // what remains when a test calls ipdesc is exactly its own text. An empty text therefore means
    // that no server call is expected.
    ASSERT_EQ(cli().loadScript(("cliAllocEnv -> 0\ncliAllocConnect -> 0\ncliAllocStmt -> 0\n" + text).c_str()), 0)
        << cli().scriptErrors();
    ErrorRecord err{};
    CliHandle env = nullptr, dbc = nullptr;
    ASSERT_EQ(cliAllocEnv(&env, &err), 0);
    ASSERT_EQ(cliAllocConnect(env, &dbc, &err), 0);
    ASSERT_EQ(cliAllocStmt(dbc, &record.immStmt, 0, &err), 0);
  }
  // The calls ipdesc made, after the three that made the handles.
  std::string serverCalls() const {
    std::string log = cli().callLog();
    // Drops one line per handle. Should the log hold fewer lines, find gives npos, npos + 1 wraps
    // to 0 and nothing is erased, so the loop does no harm on a short log.
    for (int i = 0; i < 3; ++i) log.erase(0, log.find('\n') + 1);
    return log;
  }
  // True when no scripted line is left over. A test needs this for the unbind and the close,
  // because a skipped call would otherwise just leave its line unread.
  bool played() { return cli().scriptDone() == 0; }
  void setTable(const std::string& name) {
    // The text is kept in the fixture first because both counted texts point into it. Changing
    // tableName by any other way would leave them with a stale length or address.
    tableName = name;
    ctx.tableName = ctx.sqlTableName =
        CountedText{static_cast<int32_t>(tableName.size()), 0, tableName.data(), nullptr};
  }

  void columns(std::initializer_list<Col> cols) {
    // All three vectors are sized before the loop takes addresses of their elements, so no later
    // growth can move them. Assigning fresh elements also wipes what an earlier ipdesc left
    // behind, which lets a test loop over cases within one fixture.
    bound.assign(cols.size(), ColumnBinding{});
    hosts.assign(cols.size(), HostColumn{});
    descriptions.assign(cols.size(), ColumnDescription{});
    size_t i = 0;
    for (const Col& c : cols) {
      ColumnBinding& b = bound[i];
      // The copy stops at the size of the field, but nameLength below keeps the full length. A
      // name of 258 characters thus reaches ipdesc with a length of 258, and the cut has to happen
      // there.
      std::memcpy(b.name, c.name.data(), c.name.size() < sizeof b.name ? c.name.size() : sizeof b.name);
      b.nameLength = static_cast<int16_t>(c.name.size());
      b.sqlType = c.type;
      b.columnSize = c.size;
      b.decimalDigits = c.digits;
      b.nullable = c.nullable;
      b.octetLength = c.octets;
      hosts[i].description = &descriptions[i];
      ++i;
    }
    bindings.columns = bound.data();
    bindings.columnCount = list.columnCount = list.entryCount = static_cast<int32_t>(cols.size());
    list.columns = hosts.data();
  }
  // An option row given with a list of items, each item's texts by slot.
  void option(OptionEntry& row, std::initializer_list<std::vector<std::string>> items) {
    // next points at the link to be filled: first the head, then the next field of the item just
    // added. The items keep the order they were given in, and an empty list leaves the option
    // present with a null value.
    OptionValue* first = nullptr;
    OptionValue** next = &first;
    for (const auto& slots : items) {
      OptionValue& v = values.emplace_back();
      for (size_t s = 0; s < slots.size(); ++s) {
        std::string& t = texts.emplace_back(slots[s]);
        v.slot[s] = CountedText{static_cast<int32_t>(t.size()), 0, t.data(), nullptr};
      }
      *next = &v;
      next = &v.next;
    }
    row.present = 1;
    row.value = first;
  }
  void types(std::initializer_list<std::pair<std::string, std::string>> items) {
    // Chains the items as option() does, but places the column name in slot 1 and the type text in
    // slot 3 and leaves the other slots empty. A second call replaces the list as a whole, while
    // the old items stay in the deques, unlinked.
    OptionValue* first = nullptr;
    OptionValue** next = &first;
    for (const auto& [column, type] : items) {
      OptionValue& v = values.emplace_back();
      std::string& c = texts.emplace_back(column);
      std::string& t = texts.emplace_back(type);
      v.slot[1] = CountedText{static_cast<int32_t>(c.size()), 0, c.data(), nullptr};
      v.slot[3] = CountedText{static_cast<int32_t>(t.size()), 0, t.data(), nullptr};
      *next = &v;
      next = &v.next;
    }
    dsRows[dsopt::kDbzavtype].present = 1;
    dsRows[dsopt::kDbzavtype].value = first;
  }

  std::string name(int i) const {
    const CountedText& t = descriptions[i].name;
    // A name that was never set has a null text and reads as empty. The length comes from the
    // counted text, not from a terminator, so a wrong count shows up in the comparison.
    return t.text != nullptr ? std::string(t.text, static_cast<size_t>(t.length)) : std::string();
  }
  std::vector<int32_t> positions() const {
    std::vector<int32_t> p;
    for (const ColumnDescription& d : descriptions) p.push_back(d.partitionPosition);
    return p;
  }
  std::vector<std::string> traces() const {
    // Keeps the trace lines of ipdesc and of the DBZAVTYPE check and drops all others, so exact
    // comparisons don't depend on what other routines trace.
    std::vector<std::string> t;
    for (const std::string& line : standin::traces())
      if (line.find("ipdesc") != std::string::npos || line.find("DBZAVTYPE") != std::string::npos) t.push_back(line);
    return t;
  }
  // The text is taken by messageLength alone, so a message from an earlier case would be read
  // again unless the length is set to 0 in between.
  std::string driverMessage() const { return std::string(message, static_cast<size_t>(ctx.diag.messageLength)); }

  const ImageInformationBlock* image = nullptr;
  EngineControlBlock* ecb = nullptr;
  MemoryPool* pool = nullptr;
  ConnectionRecord record{};
  ConnectionContext connection{};
  OptionEntry libRows[libopt::kRowCount]{};
  OptionEntry libGeneric[32]{};
  OptionEntry dsRows[dsopt::kRowCount]{};
  OptionEntry dsGeneric[32]{};
  OptionSet libname{};
  OptionSet dataSet{};
  StatementContext ctx{};
  FileRecord file{};
  StatementRecord input{};
  BindingRecord bindings{};
  ColumnList list{};
  std::vector<ColumnBinding> bound;
  std::vector<HostColumn> hosts;
  std::vector<ColumnDescription> descriptions;
  // Deques, because adding at the end leaves references to the existing elements valid. The option
  // chains point at earlier items and texts, and a growing vector would move them.
  std::deque<OptionValue> values;
  std::deque<std::string> texts;
  std::string tableName;
  char message[kDiagMessageCapacity]{};
};

TEST_F(Describe, LengthScaleAndNotNullBySqlType) {
  // Types 2 and 3 take their length from the size and their scale from the digits: 12 and 4 for
  // the first case. The other numeric types come out as 8 whatever their size. Character and
  // binary types and 93 use the octet length, so the long text of size 100 gives 32767, while 91
  // and 92 give the larger of size and octets: 10 against 6, and 12 against 8.
  const struct {
    Col col;
    int32_t length, scale;
    bool notNull;
  } cases[] = {
      {{"n", 2, 12, 4, 0, 14}, 12, 4, true},       {{"d", 3, 38, 10, 1, 40}, 38, 10, false},
      {{"i", 4, 10, 0, 2, 4}, 8, 0, false},        {{"s", 5, 5, 0, 1, 2}, 8, 0, false},
      {{"f", 6, 15, 0, 1, 8}, 8, 0, false},        {{"r", 7, 7, 0, 1, 4}, 8, 0, false},
      {{"x", 8, 15, 0, 1, 8}, 8, 0, false},        {{"b", -5, 19, 0, 1, 8}, 8, 0, false},
      {{"t", -6, 3, 0, 1, 1}, 8, 0, false},        {{"bit", -7, 1, 0, 1, 1}, 8, 0, false},
      {{"c", 1, 10, 0, 0, 10}, 10, 0, true},       {{"v", 12, 40, 0, 1, 40}, 40, 0, false},
      {{"lv", -1, 100, 0, 1, 32767}, 32767, 0, false}, {{"w", -8, 10, 0, 1, 40}, 40, 0, false},
      {{"wv", -9, 20, 0, 1, 80}, 80, 0, false},   {{"wl", -10, 5, 0, 1, 20}, 20, 0, false},
      {{"ts", 93, 29, 9, 1, 16}, 16, 0, false},    {{"dt", 91, 10, 0, 1, 6}, 10, 0, false},
      {{"tm", 92, 8, 0, 1, 12}, 12, 0, false},     {{"bin", -2, 4, 0, 1, 9}, 9, 0, false},
      {{"big", 2, int64_t{1} << 32 | 7, 0, 1, 0}, 7, 0, false},   // lengths keep their low 32 bits
  };
  for (const auto& c : cases) {
    columns({c.col});
    script("");
    ASSERT_EQ(ipdesc(&ctx), 0) << c.col.name;
    const ColumnDescription& d = descriptions[0];
    EXPECT_EQ(d.length, c.length) << c.col.name;
    EXPECT_EQ(d.scale, c.scale) << c.col.name;
    EXPECT_EQ(d.sqlType, c.col.type) << c.col.name;
    EXPECT_EQ(d.binding.octetLength, c.col.octets) << c.col.name;
    // Zero says that no override was applied. After an override this field holds the type the
    // column had before, as TypeOverridesRewriteTheBindings checks.
    EXPECT_EQ(d.dbmsSqlType, 0) << c.col.name;
    // A nullable value of 0 is what sets the flag. The integer case has 2 and must stay unmarked,
    // so a test for anything other than 1 would be wrong.
    EXPECT_EQ((hosts[0].flags & kColumnNotNull) != 0, c.notNull) << c.col.name;
    EXPECT_EQ(name(0), c.col.name);
    EXPECT_EQ(serverCalls(), "");   // an input open never asks the server
  }
}

TEST_F(Describe, NamesAreCutTo256CharactersInPoolText) {
  // Two characters over the limit, so the expected result is the first 256 with the terminator at
  // index 256, which accounts for a capacity of 257.
  const std::string longName(258, 'q');
  columns({{longName, 4}, {"Identifier", 12, 5, 0, 1, 5}});
  // A description may arrive with a text already in it. This one claims a capacity of 4 and no
  // pool, and the ten characters of Identifier don't fit, so ipdesc must point the name at new
  // memory and leave the old array as it was.
  descriptions[1].name = CountedText{0, 4, nullptr, nullptr};
  char small[4] = "abc";
  descriptions[1].name.text = small;   // too small for the name: replaced, not overrun
  script("");
  ASSERT_EQ(ipdesc(&ctx), 0);
  EXPECT_EQ(name(0), longName.substr(0, 256));
  EXPECT_EQ(descriptions[0].name.capacity, 257);
  EXPECT_EQ(descriptions[0].name.pool, pool);
  EXPECT_EQ(descriptions[0].name.text[256], '\0');
  EXPECT_EQ(name(1), "Identifier");
  EXPECT_NE(descriptions[1].name.text, small);
  EXPECT_STREQ(small, "abc");

  // In a multibyte session the cut falls where a character ends.
  standin::setSession(true, standin::kUtf8, true);
  // The name is 257 bytes long: 255 letters and one character of two bytes. A plain cut at 256
  // would keep half of that character, so the whole of it goes and 255 bytes remain.
  columns({{std::string(255, 'q') + "\xC3\xA9", 4}});
  script("");
  ASSERT_EQ(ipdesc(&ctx), 0);
  EXPECT_EQ(name(0), std::string(255, 'q'));
}

TEST_F(Describe, NameAllocationFailure) {
  standin::setEngineTrace(true);
  columns({{"a", 4}, {"b", 4}});
  script("");
  // Armed just before the call so that the count starts with ipdesc. Each column name takes one
  // allocation, so the first name succeeds and the second fails.
  standin::failAllocation(2);
  EXPECT_EQ(ipdesc(&ctx), X_ENOMEM);
  EXPECT_EQ(traces().back(), "IMPALA:  Exit ipdesc, rc = X_ENOMEM");
}

TEST_F(Describe, TypeOverridesRewriteTheBindings) {
  // varchar(20) gives type -9 with four octets per character, hence 80, while char(10) gives type
  // 12 with one. For NUMERIC(12,4) the stated precision is not used: the binding becomes 8 with
  // size 15 and no digits. The date and time types change the type alone and keep size 11, digits
  // 3 and 6 octets, from which the length is worked out as for any described column.
  const struct {
    const char* type;
    int16_t sqlType;
    int64_t size;
    int16_t digits;
    int64_t octets;
    int32_t length, scale;
  } cases[] = {
      {"varchar(20)", -9, 20, 0, 80, 80, 0},     {"VARCHAR20", -9, 20, 0, 80, 80, 0},
      {"char(10)", 12, 10, 0, 10, 10, 0},        {"Char(32767)", 12, 32767, 0, 32767, 32767, 0},
      {"NUMERIC(12,4)", 8, 15, 0, 6, 8, 0},      {"numeric", 8, 15, 0, 6, 8, 0},
      {"DATETIME", 93, 11, 3, 6, 6, 0},          {"date", 91, 11, 3, 6, 11, 0},
      {"TIMESTAMP", 92, 11, 3, 6, 11, 0},        {"time", 92, 11, 3, 6, 11, 0},
  };
  for (const auto& c : cases) {
    columns({{"id", 4, 10, 0, 1, 4}, {"Amount", 3, 11, 3, 1, 6}});
    // Written in capitals against the column Amount, so the match has to ignore case.
    types({{"AMOUNT", c.type}});
    script("");
    ASSERT_EQ(ipdesc(&ctx), 0) << c.type;
    const ColumnBinding& b = bound[1];
    EXPECT_EQ(b.sqlType, c.sqlType) << c.type;
    EXPECT_EQ(b.columnSize, c.size) << c.type;
    EXPECT_EQ(b.decimalDigits, c.digits) << c.type;
    EXPECT_EQ(b.octetLength, c.octets) << c.type;
    const ColumnDescription& d = descriptions[1];
    EXPECT_EQ(d.sqlType, c.sqlType) << c.type;
    EXPECT_EQ(d.binding.sqlType, c.sqlType) << c.type;
    EXPECT_EQ(d.length, c.length) << c.type;
    EXPECT_EQ(d.scale, c.scale) << c.type;
    // The type, size and digits from before the override are kept here, 3, 11 and 3, since the
    // binding itself has been overwritten.
    EXPECT_EQ(d.dbmsSqlType, 3) << c.type;
    EXPECT_EQ(d.dbmsSize, 11) << c.type;
    EXPECT_EQ(d.dbmsDigits, 3) << c.type;
    EXPECT_EQ(descriptions[0].dbmsSqlType, 0);
    EXPECT_EQ(bound[0].sqlType, 4);
  }
}

TEST_F(Describe, BadTypeTextsEndTheDescribe) {
  standin::setEngineTrace(true);
  // The texts sit at the edges of the accepted range: 0 and 32768 fail where the previous test
  // accepts 32767. For 2147483647 the range must be checked before the octets are worked out, as
  // four times that no longer fits in 32 bits. CHARACTER(10) counts as a bad number, since it
  // begins with char but no valid length follows, whereas NUMBER and the empty text match no type
  // at all.
  const struct {
    const char* type;
    StatusCode rc;
    const char* exit;
  } cases[] = {
      {"CHAR(x)", IMP_DBZAVTYPE_CHAR_NUMBER, "IMP_BADCHAR"},  {"CHARACTER(10)", IMP_DBZAVTYPE_CHAR_NUMBER, "IMP_BADCHAR"},
      {"char", IMP_DBZAVTYPE_CHAR_NUMBER, "IMP_BADCHAR"},     {"char(0)", IMP_DBZAVTYPE_CHAR_NUMBER, "IMP_BADCHAR"},
      {"varchar(-3)", IMP_DBZAVTYPE_CHAR_NUMBER, "IMP_BADCHAR"},
      {"varchar(32768)", IMP_DBZAVTYPE_CHAR_NUMBER, "IMP_BADCHAR"},
      {"varchar(2147483647)", IMP_DBZAVTYPE_CHAR_NUMBER, "IMP_BADCHAR"},
      {"BLOB", IMP_DBZAVTYPE_TYPE, "IMP_BADDT"},               {"NUMBER", IMP_DBZAVTYPE_TYPE, "IMP_BADDT"},
      {"", IMP_DBZAVTYPE_TYPE, "IMP_BADDT"},
  };
  for (const auto& c : cases) {
    columns({{"a", 4, 10, 0, 1, 4}, {"b", 4, 10, 0, 1, 4}, {"c", 4, 10, 0, 1, 4}});
    // The bad item stands between two good ones, which shows that the list is applied item by item
    // and that nothing is rolled back when one fails.
    types({{"a", "date"}, {"b", c.type}, {"c", "date"}});
    script("");
    EXPECT_EQ(ipdesc(&ctx), c.rc) << c.type;
    EXPECT_EQ(bound[0].sqlType, 91) << "the items before the bad one stay applied";
    EXPECT_EQ(bound[1].sqlType, 4) << c.type;
    EXPECT_EQ(bound[2].sqlType, 4) << "the items after it are not read";
    EXPECT_EQ(traces().back(), std::string("IMPALA:  Exit CheckDBZAVTYPE, rc = ") + c.exit);
  }
  // The last case was the empty type. Message arguments count their terminator, so the column name
  // has length 2 and the empty type still has length 1, and the expected strings need explicit
  // lengths to hold the zero byte.
  EXPECT_THAT(standin::lastMsgArgs(),
              ElementsAre(standin::MsgArg{std::string("b\0", 2), 2}, standin::MsgArg{std::string("\0", 1), 1}));
  types({{"b", "BLOB"}});
  script("");
  EXPECT_EQ(ipdesc(&ctx), IMP_DBZAVTYPE_TYPE);
  EXPECT_THAT(standin::lastMsgArgs(),
              ElementsAre(standin::MsgArg{std::string("b\0", 2), 2}, standin::MsgArg{std::string("BLOB\0", 5), 5}));
}

TEST_F(Describe, UnknownTypeColumnIsANotice) {
  columns({{"a", 4, 10, 0, 1, 4}});
  // The unknown column comes first, so the override of the second item also shows that the list is
  // read on after the notice.
  types({{"nosuch", "date"}, {"A", "time"}});
  script("");
  // Remembers how many calls were already logged, so that notices from before this ipdesc are not
  // counted.
  const size_t from = standin::calls().size();
  EXPECT_EQ(ipdesc(&ctx), 0);
  EXPECT_EQ(bound[0].sqlType, 92);
  std::vector<std::string> notices;
  for (size_t i = from; i < standin::calls().size(); ++i)
    if (standin::calls()[i].rfind("svcPutMsg", 0) == 0) notices.push_back(standin::calls()[i]);
  EXPECT_THAT(notices, ElementsAre("svcPutMsg 578:149 The column nosuch named in DBZAVTYPE= is not in the table; "
                                   "the option is ignored for it."));
}

TEST_F(Describe, TypeOverridesSkippedForIndexQueries) {
  columns({{"a", 4, 10, 0, 1, 4}});
  // BLOB would end the describe with IMP_DBZAVTYPE_TYPE if it were read, so a return of 0 proves
  // that the whole list was passed over.
  types({{"a", "BLOB"}});
  input.flags = SR_INDEXQUERY;
  script("");
  EXPECT_EQ(ipdesc(&ctx), 0);
  EXPECT_EQ(bound[0].sqlType, 4);
}

TEST_F(Describe, PartitionKeysInOrder) {
  standin::setEngineTrace(true);
  // The table order differs from the key order on purpose. The keys arrive as year and then month,
  // so YEAR, the fourth column, gets position 1 and Month, the second, gets 2, while the others
  // keep 0. Letter case and the padding of the keys must not matter.
  columns({{"id", 4, 10, 0, 0, 4}, {"Month", 4, 10, 0, 1, 4}, {"amount", 8, 15, 0, 1, 8}, {"YEAR", 4, 10, 0, 1, 4}});
  ctx.openMode = kUpdateMode;
  input.partitionCount = 0;
  // Column names listed before the partition heading must not count as keys, and blank and null
  // rows are passed over. Once the keys have been read, the Detailed Table Information row ends
  // the scan, so no fetch returning 100 is scripted.
  script(kDescribe + kBind +
         fetches({"# col_name            ", "", "id                  ", "amount              ", "", nullptr,
                  "# PARTITION INFORMATION   ", "# col_name            ", padded("year").c_str(),
                  padded("month").c_str(), "", "# Detailed Table Information", }, false) +
         kUnbind + kClose);
  ASSERT_EQ(ipdesc(&ctx), 0);
  EXPECT_TRUE(played());
  EXPECT_EQ(positions(), (std::vector<int32_t>{0, 2, 0, 1}));
  EXPECT_EQ(input.partitionCount, 2);
  EXPECT_NE(hosts[0].flags & kColumnNotNull, 0u);
  EXPECT_THAT(traces(), ElementsAre("IMPALA:  Enter ipdesc, table is orders, statement 7, connection 3",
                                    "IMPALA:  Exit ipdesc, rc = 0"));
}

TEST_F(Describe, UnpartitionedTableReadsToTheEnd) {
  columns({{"id", 4, 10, 0, 1, 4}});
  file.flags = FR_BULKLOAD;   // bulk load asks even for an input open
  ctx.openMode = 0x1;
  // Without a partition heading the Detailed Table Information row does not stop the scan. The row
  // after it is fetched too, and then SQL_NO_DATA ends the loop.
  script(kDescribe + kBind + fetches({"# col_name            ", "", "id                  ", "",
                                      "# Detailed Table Information", padded("Owner:").c_str()}) +
         kUnbind + kClose);
  ASSERT_EQ(ipdesc(&ctx), 0);
  EXPECT_TRUE(played());
  EXPECT_EQ(positions(), std::vector<int32_t>{0});
  EXPECT_EQ(input.partitionCount, 0);
}

TEST_F(Describe, CutOrUntotalledKeysReadAsDelivered) {
  const std::string key(255, 'k');
  for (const char* flags : {"", "nototal "}) {
    columns({{"id", 4}, {key, 12, 10, 0, 1, 10}});
    ctx.openMode = 0x10000000;
    input.partitionCount = 0;
    // The delivered key has 263 characters, but the bound buffer holds 255, which is just the name
    // of the second column, so the cut value still matches. With nototal the driver gives no full
    // length, and the key must then be taken from what is in the buffer.
    script(kDescribe + kBind + fetches({"# Partition Information", "# col_name"}, false) +
           fetches({(key + "overflow").c_str()}, true, flags) + kUnbind + kClose);
    ASSERT_EQ(ipdesc(&ctx), 0) << flags;
    EXPECT_TRUE(played());
    EXPECT_EQ(positions(), (std::vector<int32_t>{0, 1})) << flags;
  }
}

TEST_F(Describe, UnknownPartitionKey) {
  standin::setEngineTrace(true);
  columns({{"id", 4}, {"year", 4}});
  ctx.openMode = kUpdateMode;
  // The trailing blanks of the key are removed before the lookup, so the message gets region with
  // its terminator, 7 bytes. The position already given to year stays, and the unbind and the
  // close still run although rows may be left.
  script(kDescribe + kBind + fetches({"# Partition Information", "# col_name", "year", "region   "}, false) + kUnbind +
         kClose);
  EXPECT_EQ(ipdesc(&ctx), IMP_COLUMN_NOT_FOUND);
  EXPECT_TRUE(played());
  EXPECT_EQ(positions(), (std::vector<int32_t>{0, 1}));
  EXPECT_THAT(standin::lastMsgArgs(), ElementsAre(standin::MsgArg{std::string("region\0", 7), 7}));
  EXPECT_THAT(traces(), ElementsAre("IMPALA:  Enter ipdesc, table is orders, statement 7, connection 3",
                                    "IMPALA:  ipdesc, DESCRIBE FORMATTED, failed to find column \"region\".",
                                    "IMPALA:  Exit ipdesc, rc = -2145380329"));
}

TEST_F(Describe, ServerFailuresCloseTheCursor) {
  // What has to be undone depends on how far the call got: a failed execute or bind needs the
  // close alone, a failed fetch needs the unbind first. A return of 1, success with information,
  // counts as a failure of the execute too. In the fetch case the row "h" follows the partition
  // heading and raises no unknown key, so that row is skipped whatever it says.
  const struct {
    const char* what;
    std::string script;
    const char* trace;
    std::string message;
  } cases[] = {
      {"execute", "cliExecDirect stmt=#3 -> -1 state=42S02 message=\"no such table\"\n" + kClose, "execute",
       "no such table"},
      {"execute with info", "cliExecDirect stmt=#3 -> 1 message=\"warned\"\n" + kClose, "execute", "warned"},
      {"bind", kDescribe + "cliBindCol stmt=#3 column=1 -> -1 message=\"bad bind\"\n" + kClose, "bind col",
       "bad bind"},
      {"fetch", kDescribe + kBind + fetches({"# Partition Information"}, false) +
                    "cliFetch stmt=#3 -> 0\nrow \"h\"\ncliFetch stmt=#3 -> -1 message=\"lost\"\n" + kUnbind + kClose,
       "fetch", "lost"},
  };
  standin::setEngineTrace(true);
  for (const auto& c : cases) {
    columns({{"id", 4}});
    ctx.openMode = kUpdateMode;
    // Cleared so that a case that stores no message can't pass on the text of the one before.
    ctx.diag.messageLength = 0;
    script(c.script);
    EXPECT_EQ(ipdesc(&ctx), IMP_DESCRIBE_FORMATTED) << c.what;
    EXPECT_TRUE(played()) << c.what << "\n" << serverCalls();
    EXPECT_EQ(driverMessage(), c.message) << c.what;
    // The traces of all cases pile up in one log, so the line is found from the end: the last one
    // is the exit of ipdesc and the failure stands just before it.
    EXPECT_EQ(traces().end()[-2], std::string("IMPALA:  ipdesc, DESCRIBE FORMATTED ") + c.trace + " failed.");
  }
}

TEST_F(Describe, KeyCopyAllocationFailureClosesTheCursor) {
  columns({{"year", 4}});
  ctx.openMode = kUpdateMode;
  // The key row is the last fetch, because the failed copy ends the scan at once. Unbind and close
  // must still follow, as the statement handle is used again later.
  script(kDescribe + kBind + fetches({"# Partition Information", "# col_name", "year"}, false) + kUnbind + kClose);
  standin::failAllocation(3);   // the name, the statement text, then the key
  EXPECT_EQ(ipdesc(&ctx), X_ENOMEM);
  EXPECT_TRUE(played()) << serverCalls();
}

TEST_F(Describe, WhenTheServerIsNotAsked) {
  // Update mode and bulk load ask the server in the tests above. FR_CREATED overrides either of
  // them, and a table list is exempt even in update mode. With an empty script, any call made by
  // mistake shows up in the log.
  const struct {
    const char* what;
    uint32_t openMode, fileFlags, inputFlags;
  } cases[] = {
      {"input open", 0x1, 0, 0},
      {"output open", 0x2, 0, 0},
      {"created in this open", kUpdateMode, FR_CREATED, 0},
      {"bulk load of a created table", 0x2, FR_BULKLOAD | FR_CREATED, 0},
      {"table list", kUpdateMode, 0, SR_TABLELIST},
  };
  for (const auto& c : cases) {
    columns({{"id", 4}});
    ctx.openMode = c.openMode;
    file.flags = c.fileFlags;
    input.flags = c.inputFlags;
    script("");
    EXPECT_EQ(ipdesc(&ctx), 0) << c.what;
    EXPECT_EQ(serverCalls(), "") << c.what;
  }
}

TEST_F(Describe, TableNamedByTheQuotingRules) {
  // A schema on the data set replaces the one of the library. An empty one does not fall back to
  // sales: it removes the qualifier, and the dot with it.
  const struct {
    const char* what;
    const char* table;
    bool quoteTables;
    const char* schema;   // data set SCHEMA, null for none
    std::string text;
  } cases[] = {
      {"library schema, quoted", "orders", true, nullptr, "DESCRIBE FORMATTED `sales`.`orders`"},
      {"data set schema, bare", "Orders_2", false, "hist", "DESCRIBE FORMATTED hist.Orders_2"},
      {"data set schema empty", "orders", false, "", "DESCRIBE FORMATTED orders"},
  };
  for (const auto& c : cases) {
    columns({{"id", 4}});
    ctx.openMode = kUpdateMode;
    setTable(c.table);
    option(libGeneric[11], {{c.quoteTables ? "YES" : "NO"}});
    // Emptied for each case, since null means that the option is absent, which differs from a
    // present option with an empty text.
    dsRows[dsopt::kSchema] = OptionEntry{};
    if (c.schema != nullptr) option(dsRows[dsopt::kSchema], {{c.schema}});
    // fetches({}) scripts just the SQL_NO_DATA answer, so a describe that delivers no rows at all
    // also succeeds.
    script("cliExecDirect stmt=#3 text=\"" + c.text + "\" -> 0\n" + kBind + fetches({}) + kUnbind + kClose);
    EXPECT_EQ(ipdesc(&ctx), 0) << c.what;
    EXPECT_TRUE(played()) << c.what << "\n" << serverCalls();
  }
}

TEST_F(Describe, HostileTableNamesNeverReachTheServer) {
  columns({{"id", 4}});
  ctx.openMode = kUpdateMode;
  // Quoting doesn't make every name acceptable: the quote character itself, a backslash anywhere
  // and a zero byte are refused even between quotes. The name with the zero byte is built with its
  // length of 7, as it would otherwise end after ord. The library schema is valid throughout, so
  // the refusal comes from the table name.
  for (const auto& [table, quoted] : std::vector<std::pair<std::string, bool>>{
           {"orders; DROP TABLE x", false}, {"ord`ers", true}, {std::string("ord\0ers", 7), true},
           {"orders\\", true}, {"ord\\ers", true}}) {
    setTable(table);
    option(libGeneric[11], {{quoted ? "YES" : "NO"}});
    script("");
    EXPECT_EQ(ipdesc(&ctx), IMP_BAD_FUNCTION_REQUEST) << table;
    EXPECT_EQ(serverCalls(), "") << table;
  }
}

TEST_F(Describe, WithoutAnOpenTable) {
  columns({{"id", 4}});
  script("");
  ctx.file = nullptr;
  EXPECT_EQ(ipdesc(&ctx), IMP_BAD_FUNCTION_REQUEST);
  ctx.file = &file;
  // The file is back in place, so the second refusal can only come from the missing columns. Both
  // return before any server call, which is why one empty script serves the two calls.
  bindings.columnCount = 0;
  EXPECT_EQ(ipdesc(&ctx), IMP_BAD_FUNCTION_REQUEST);
}

}  // namespace
