// Column and table references the host's SQL generator asks for, byte for
// byte: the select list, result-column name records, ORDER BY items with
// Impala's null ordering, columns found by host name, the table of a request
// as text or as name fields, and the start of a CREATE request. Names go
// through the quoting rules; hostile ones are refused.
#include <gmock/gmock.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "frame/connrecord.h"
#include "frame/controlblock.h"
#include "frame/hostcalls.h"
#include "frame/sqlgen.h"
#include "frame/statusnames.h"
#include "options/optionrows.h"
#include "tests/unit/frame/fixture.h"

namespace {
using ::testing::ElementsAre;

// Returned when a column number lies outside the list, and also when the column has no
// description.
constexpr StatusCode kOutOfRange = static_cast<StatusCode>(0x80121032);
// Positions in the generic option tables, which the fixture supplies as libGeneric and dsGeneric.
// They have to agree with the rows the engine reads, or switching quoting on and off in these
// tests has no effect.
constexpr int kQuoteTables = 11;    // libname generic row
constexpr int kQuoteColumns = 17;   // data set generic row

// Builds by hand the records the engine's reference routines read: a connection with its LIBNAME
// options, a statement with its columns and data set options, and the generator context, node and
// object that lead to them. The records point at fixture members, so a test changes an option row
// or a column list and the next engine call sees it. Generated text collects in out, which reset()
// empties between cases.
class References : public HostTest {
 protected:
  // The order matters: the base class sets up the host, create() then yields the control block,
  // and the text buffer comes last because it needs both that block and the pool.
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(create(-1), 0);
    ecb = record.ecb;
    pool = standin::createPool();
    std::strcpy(connRecord.identifierQuote, "`");
    connection.record = &connRecord;
    connection.ecb = ecb;
    connection.pool = pool;
    connection.libnameOptions = &libname;
    connection.connectionNumber = 2;
    libname.table = libRows;
    libname.genericTable = libGeneric;
    dataSet.table = dsRows;
    dataSet.genericTable = dsGeneric;
    // Both quoting rows get an explicit value, so each test starts with bare names until it asks
    // for quotes.
    quoteTables(false);
    quoteColumns(false);
    ctx.connection = &connection;
    ctx.pool = pool;
    ctx.columns = &main.list;
    ctx.dataSetOptions = &dataSet;
    gen.statement = &ctx;
    gen.ecb = ecb;
    node.gen = &gen;
    // The object reaches the connection through a pointer to a pointer, so the slot has to be a
    // member that lives as long as the object.
    connectionSlot = &connection;
    object.connection = &connectionSlot;
    ASSERT_EQ(fwTextInit(ecb, pool, &out, 16), 0);
  }
  // Takes things down in reverse. The text buffer goes first, while its pool and the control block
  // still exist, and the control block is destroyed before the base class cleans up.
  void TearDown() override {
    fwTextFree(ecb, &out);
    svcPoolDestroy(pool);
    ecb->ipdestroy(ecb);
    HostTest::TearDown();
  }

  // A column list over DBMS names, with host names beside them when given.
  struct Columns {
    ColumnList list{};
    std::vector<HostColumn> hosts;
    // A deque keeps its elements in place when it grows at the end. The host columns point at
    // these descriptions, and the descriptions point at the characters in names, so a vector that
    // moved its elements would leave those pointers dangling.
    std::deque<ColumnDescription> descriptions;
    std::deque<std::string> names;
  };
  // Rebuilds the list from scratch, so host name lengths set earlier are lost and hostNames() has
  // to come after it. A null entry gives a column whose description exists but has no name. An
  // empty selection becomes a null pointer, which the engine reads as all columns in order.
  void columns(Columns& c, std::initializer_list<const char*> dbms, std::vector<int32_t> selection = {}) {
    c.hosts.assign(dbms.size(), HostColumn{});
    c.descriptions.clear();
    c.names.clear();
    size_t i = 0;
    for (const char* name : dbms) {
      ColumnDescription& d = c.descriptions.emplace_back();
      if (name != nullptr) {
        std::string& t = c.names.emplace_back(name);
        // The name is borrowed from the string: capacity 0 and a null pool mark it as not taken
        // from a pool.
        d.name = CountedText{static_cast<int32_t>(t.size()), 0, t.data(), nullptr};
      }
      c.hosts[i++].description = &d;
    }
    c.list.columns = c.hosts.data();
    c.list.columnCount = c.list.entryCount = static_cast<int32_t>(dbms.size());
    // Selections are kept for the whole test, since the list only points at the numbers. Building
    // alt therefore leaves the selection of main valid.
    selections.push_back(std::move(selection));
    c.list.selection = selections.back().empty() ? nullptr : selections.back().data();
  }
  // Packs the names into one string without separators, so a name is found by its offset and its
  // length. CUSTNO, ODATE and LONGCOL get offsets 0, 6 and 11.
  void hostNames(Columns& c, std::initializer_list<const char*> names) {
    hostText.clear();
    offsets.clear();
    size_t i = 0;
    for (const char* n : names) {
      offsets.push_back(static_cast<int32_t>(hostText.size()));
      c.hosts[i++].nameLength = static_cast<int16_t>(std::strlen(n));
      hostText += n;
    }
    // Taken after the loop, because appending may move the string's and the vector's storage.
    ctx.hostNameBase = hostText.data();
    ctx.hostNameOffsets = offsets.data();
  }

  // Marks the row as given and points it at a new value. The value and its text stay in deques, so
  // rows filled earlier keep valid pointers, and a second call for the same row simply replaces
  // what it points at.
  void give(OptionEntry& row, const std::string& value) {
    std::string& t = texts.emplace_back(value);
    OptionValue& v = values.emplace_back();
    v.slot[0] = CountedText{static_cast<int32_t>(t.size()), 0, t.data(), nullptr};
    row.present = 1;
    row.value = &v;
  }
  void quoteTables(bool on) { give(libGeneric[kQuoteTables], on ? "YES" : "NO"); }
  // Off is written as Y to show that the abbreviation does not turn quoting on, and on is written
  // in lower case to show that letter case does not matter.
  void quoteColumns(bool on) { give(dsGeneric[kQuoteColumns], on ? "yes" : "Y"); }

  // Goes by the recorded length, so it does not depend on a terminator.
  std::string written() const { return std::string(out.text, static_cast<size_t>(out.length)); }
  std::string reset() {
    fwTextReset(ecb, &out);
    return "";
  }

  EngineControlBlock* ecb = nullptr;
  MemoryPool* pool = nullptr;
  ConnectionRecord connRecord{};
  ConnectionContext connection{};
  ConnectionContext* connectionSlot = nullptr;
  OptionEntry libRows[libopt::kRowCount]{};
  OptionEntry libGeneric[32]{};
  OptionEntry dsRows[dsopt::kRowCount]{};
  OptionEntry dsGeneric[32]{};
  OptionSet libname{};
  OptionSet dataSet{};
  StatementContext ctx{};
  SqlGenContext gen{};
  SqlGenNode node{};
  SqlGenObject object{};
  Columns main, alt;
  std::deque<std::vector<int32_t>> selections;
  std::string hostText;
  std::vector<int32_t> offsets;
  std::deque<OptionValue> values;
  std::deque<std::string> texts;
  SqlTextBuffer out{};
};

TEST_F(References, SelectList) {
  const struct {
    bool quoted;
    int32_t count;
    std::string text;
  } cases[] = {
      {false, 3, " total, id, Name "},
      {true, 3, " `total`, `id`, `Name` "},
      {true, 1, " `total` "},
      {false, 0, " "},
  };
  // The selection holds zero-based positions in output order: 2, 0, 1 lists total, id, Name. With
  // a count of 1 only its first entry is used, which gives total.
  columns(main, {"id", "Name", "total"}, {2, 0, 1});
  for (const auto& c : cases) {
    quoteColumns(c.quoted);
    reset();
    ASSERT_EQ(ipcollst(&ctx, c.count, &out), 0) << c.text;
    EXPECT_EQ(written(), c.text);
  }
  columns(alt, {"x", "y"});   // the alternate list wins, all columns without a selection
  ctx.altColumns = &alt.list;
  quoteColumns(true);
  reset();
  ASSERT_EQ(ipcollst(&ctx, 2, &out), 0);
  EXPECT_EQ(written(), " `x`, `y` ");
}

TEST_F(References, SelectListGivesNamelessColumnsABuffer) {
  // The first column has no name, so nothing stands before the comma in the expected text. The
  // call also changes the description: it now has an empty buffer from the statement's pool.
  columns(main, {nullptr, "b"});
  ASSERT_EQ(ipcollst(&ctx, 2, &out), 0);
  EXPECT_EQ(written(), " , b ");
  const CountedText& name = main.descriptions[0].name;
  ASSERT_NE(name.text, nullptr);
  EXPECT_EQ(name.length, 0);
  EXPECT_EQ(name.capacity, 257);
  EXPECT_EQ(name.pool, pool);

  // The list is built again because the first call gave the nameless column a buffer. Without a
  // new description there would be no allocation left to fail.
  columns(main, {nullptr});
  reset();
  standin::failAllocation(1);
  EXPECT_EQ(ipcollst(&ctx, 1, &out), X_ENOMEM);
}

// Quotes make a semicolon acceptable, but a backtick or a backslash is refused even between them.
// Bare names may hold letters beyond ASCII, yet no blank, semicolon or parenthesis.
TEST_F(References, HostileColumnNamesAreRefused) {
  const struct {
    const char* name;
    bool quoted;
    std::string text;   // empty: refused
  } cases[] = {
      {"amount", false, "amount"},       {"amount", true, "`amount`"},  {"Select", true, "`Select`"},
      {"a;b", true, "`a;b`"},            {"名前", false, "名前"},       {"a;b", false, ""},
      {"x) OR (1=1", false, ""},         {"a`b", true, ""},             {"a b", false, ""},
      {"a\\", true, ""},                 {"a\\", false, ""},            {"a\\b", true, ""},
  };
  for (const auto& c : cases) {
    columns(main, {"id", c.name});
    quoteColumns(c.quoted);
    reset();
    const StatusCode rc = ipclnam(&ctx, 2, &out, 0);
    if (c.text.empty()) {
      EXPECT_EQ(rc, IMP_BAD_FUNCTION_REQUEST) << c.name;
      // Checked before ipcollst runs, since that call writes to the same buffer.
      EXPECT_EQ(written(), "") << c.name;
      EXPECT_EQ(ipcollst(&ctx, 2, &out), IMP_BAD_FUNCTION_REQUEST) << c.name;
    } else {
      EXPECT_EQ(rc, 0) << c.name;
      EXPECT_EQ(written(), c.text) << c.name;
    }
  }
}

// ipcolref writes to the generator's text, which is why gen.text is set here, and it counts
// columns from 1. The blank in front goes out before the name is judged, so a refused name leaves
// that single blank behind.
TEST_F(References, ColumnReferenceHookQuotesOrRefuses) {
  gen.text = &out;
  columns(main, {"id", "Amount", "a;b"});
  const struct {
    int32_t column;
    bool quoted;
    StatusCode rc;
    std::string text;
  } cases[] = {
      {2, true, 0, " `Amount`"}, {2, false, 0, " Amount"}, {3, true, 0, " `a;b`"},
      {3, false, IMP_BAD_FUNCTION_REQUEST, " "},
  };
  for (const auto& c : cases) {
    quoteColumns(c.quoted);
    reset();
    SqlValue value{};
    value.columnNumber = c.column;
    EXPECT_EQ(ipcolref(&value, nullptr, &gen), c.rc) << c.text;
    EXPECT_EQ(written(), c.text);
  }
}

TEST_F(References, ResultColumnNameRecord) {
  columns(main, {"id", "amount"});
  // The odd starting values show which fields the call filled in.
  CountedText name{-1, -1, nullptr, nullptr};
  ASSERT_EQ(ipgcnam(&main.list, 2, &name), 0);
  // The record is copied, not the characters: the caller gets a pointer to the column's own text.
  EXPECT_EQ(name.text, main.descriptions[1].name.text);
  EXPECT_EQ(name.length, 6);
  EXPECT_EQ(name.capacity, main.descriptions[1].name.capacity);
  // With two columns, numbers 1 and 2 are valid. Zero, one past the end and a negative number are
  // refused, the record stays as it was, and the message carries the number as its four raw bytes.
  for (int32_t n : {0, 3, -1}) {
    CountedText untouched{-1, -1, nullptr, nullptr};
    EXPECT_EQ(ipgcnam(&main.list, n, &untouched), kOutOfRange) << n;
    EXPECT_EQ(untouched.length, -1);
    EXPECT_THAT(standin::lastMsgArgs(),
                ElementsAre(standin::MsgArg{std::string(reinterpret_cast<const char*>(&n), 4), 4}));
  }
}

TEST_F(References, OrderByItems) {
  // Flag 0x02 puts nulls first, and 0x04 gives descending order with nulls last. With both set,
  // 0x02 wins and DESC is dropped. Without flags the name stands alone, with no blank after it.
  const struct {
    uint32_t flags;
    bool quoted;
    std::string text;
  } cases[] = {
      {0x02, true, "`amount` NULLS FIRST "},  {0x04, true, "`amount` DESC NULLS LAST "},
      {0x06, true, "`amount` NULLS FIRST "},  {0x00, false, "amount"},
      {0x04, false, "amount DESC NULLS LAST "},
  };
  columns(main, {"id", "amount"});
  for (const auto& c : cases) {
    quoteColumns(c.quoted);
    reset();
    ASSERT_EQ(ipclnam(&ctx, 2, &out, c.flags), 0) << c.flags;
    EXPECT_EQ(written(), c.text);
  }
  // The alternate list only with flag 0x01, and the bound is that list's.
  columns(alt, {"x", "y", "z"});
  ctx.altColumns = &alt.list;
  quoteColumns(false);
  reset();
  ASSERT_EQ(ipclnam(&ctx, 3, &out, 0x03), 0);
  EXPECT_EQ(written(), "z NULLS FIRST ");
  reset();
  // Flag 0x01 is missing, so column 1 is id from the main list although the alternate list is
  // still attached.
  ASSERT_EQ(ipclnam(&ctx, 1, &out, 0x02), 0);
  EXPECT_EQ(written(), "id NULLS FIRST ");
  // Number 3 fails with flag 0x02 because the main list has two columns, and number 4 fails with
  // 0x03 because the alternate list has three.
  for (const auto& [n, flags] : std::vector<std::pair<int32_t, uint32_t>>{{3, 0x02}, {0, 0x02}, {4, 0x03}}) {
    reset();
    EXPECT_EQ(ipclnam(&ctx, n, &out, flags), kOutOfRange) << n;
    EXPECT_EQ(written(), "") << n;
  }
}

// A column the host left without a description is refused as ipgcnam
// refuses it, by all three routines that read a column's description.
TEST_F(References, ColumnWithoutADescription) {
  columns(main, {"id", "amount"});
  // The count stays 2, so the number is in range and the refusal comes from the missing
  // description alone.
  main.hosts[1].description = nullptr;
  const int32_t two = 2;
  const auto numberTwo = ElementsAre(standin::MsgArg{std::string(reinterpret_cast<const char*>(&two), 4), 4});
  CountedText name{};
  EXPECT_EQ(ipgcnam(&main.list, 2, &name), kOutOfRange);
  EXPECT_THAT(standin::lastMsgArgs(), numberTwo);
  reset();
  EXPECT_EQ(ipclnam(&ctx, 2, &out, 0x02), kOutOfRange);
  EXPECT_THAT(standin::lastMsgArgs(), numberTwo);
  // Has to precede the ipcollst call, which shares the buffer.
  EXPECT_EQ(written(), "");
  EXPECT_EQ(ipcollst(&ctx, 2, &out), kOutOfRange);
  EXPECT_THAT(standin::lastMsgArgs(), numberTwo);
}

TEST_F(References, ColumnFoundByName) {
  // 42 characters long, so its first 32 form a shorter name that can still match.
  const std::string longName = "a_column_name_well_beyond_thirty_two_bytes";
  columns(main, {"cust_id", "order_date", longName.c_str()});
  // Called after columns(), which would otherwise reset the name lengths stored here.
  hostNames(main, {"CUSTNO", "ODATE", "LONGCOL"});
  quoteColumns(true);
  // Host names match in any letter case and with trailing blanks. The DBMS name is tried next, on
  // at most 32 characters: the first 32 of the long name find it and the full name is written,
  // while all 42 find nothing. This is not a general prefix match, as cust does not find cust_id.
  const struct {
    std::string name;
    std::string text;   // empty: not found
  } cases[] = {
      {"custno", "`cust_id`"},  {"OdAtE", "`order_date`"},  {"ODATE   ", "`order_date`"},
      {"Order_Date", "`order_date`"},   // by its DBMS name when no host name matches
      {longName.substr(0, 32), "`" + longName + "`"},
      {longName, ""},                   // past 32 characters the DBMS name is not compared
      {"cust", ""},
  };
  for (const auto& c : cases) {
    ConstantText text;
    // A known fill makes a write visible in the cases where nothing should be found.
    std::memset(&text, '#', sizeof text);
    const StatusCode rc = ipfcnam(&node, c.name.data(), static_cast<uint32_t>(c.name.size()), &text);
    if (c.text.empty()) {
      EXPECT_EQ(rc, 8) << c.name;
      EXPECT_EQ(text.text[0], '#') << "nothing written for " << c.name;
    } else {
      ASSERT_EQ(rc, 0) << c.name;
      EXPECT_EQ(std::string(text.text, static_cast<size_t>(text.length)), c.text) << c.name;
    }
  }
  ConstantText text{};
  // An attached list without columns still replaces the main one, so custno is not found although
  // main has it.
  Columns none;
  columns(none, {});
  ctx.altColumns = &none.list;
  EXPECT_EQ(ipfcnam(&node, "custno", 6, &text), 8);
}

// Adds the request record that ipdjqtb and ipcrtop fill in. A test sets the flags, options and
// node it needs, calls the routine, then reads back the text or name fields and the mark on each
// option.
class Requests : public References {
 protected:
  void SetUp() override {
    References::SetUp();
    std::memset(&request, 0, sizeof request);
    // No real text has this length, so a test can tell that the engine left the text alone.
    request.length = -1;
  }
  // Replaces the request's options, with their accepted marks back at zero. The request points
  // into the vector, so the vector must not be resized without setting the pointer and the count
  // again.
  void options(std::initializer_list<std::pair<const char*, const char*>> list) {
    requestOptions.assign(list.size(), RequestOption{});
    size_t i = 0;
    for (const auto& [keyword, value] : list) {
      std::strcpy(requestOptions[i].keyword, keyword);
      std::strcpy(requestOptions[i].value, value);
      ++i;
    }
    request.options = requestOptions.data();
    request.optionCount = static_cast<int32_t>(list.size());
  }
  std::vector<int32_t> accepted() const {
    std::vector<int32_t> marks;
    for (const RequestOption& o : requestOptions) marks.push_back(o.accepted);
    return marks;
  }
  // Use this only after the engine has set the length. The -1 from SetUp would turn into a huge
  // size.
  std::string text() const { return std::string(request.text, static_cast<size_t>(request.length)); }
  StatusCode table(const std::string& name) {
    return ipdjqtb(&object, name.data(), static_cast<int32_t>(name.size()), &request);
  }

  SqlRequest request;
  std::vector<RequestOption> requestOptions;
};

TEST_F(Requests, TableTextWithoutANode) {
  standin::setEngineTrace(true);
  give(libRows[libopt::kSchema], "sales");
  quoteTables(true);
  // Without a node the schema comes from the request's own options. Keywords match in any letter
  // case and with trailing blanks, and the last one wins: hist replaces first and also beats sales
  // from the library. Both SCHEMA options are marked accepted, READBUFF is not.
  options({{"SCHEMA", "first"}, {"READBUFF", "10"}, {"schema  ", "hist"}});
  ASSERT_EQ(table("orders"), 0);
  EXPECT_EQ(text(), "`hist`.`orders`");
  EXPECT_EQ(accepted(), (std::vector<int32_t>{1, 0, 1}));
  EXPECT_THAT(standin::traces(), ElementsAre("IMPALA:  Enter ipdjqtb, connection 2", "IMPALA:  Exit ipdjqtb, rc = 0"));

  quoteTables(false);
  options({{"SCHEMA", ""}});   // an empty value falls back to the library's
  ASSERT_EQ(table("orders"), 0);
  EXPECT_EQ(text(), "sales.orders");
  EXPECT_EQ(accepted(), std::vector<int32_t>{1});

  libRows[libopt::kSchema].present = 0;   // the library's value, present or not
  options({});
  ASSERT_EQ(table("orders"), 0);
  EXPECT_EQ(text(), "sales.orders");

  // Clearing the whole row removes the value pointer too, and only then does the table name stand
  // alone.
  libRows[libopt::kSchema] = OptionEntry{};
  ASSERT_EQ(table("orders"), 0);
  EXPECT_EQ(text(), "orders");
}

TEST_F(Requests, TableTextWithANode) {
  // With a node the schema comes from the data set options and then the library's. The request's
  // SCHEMA option is not used, and its mark is still 0 at the end.
  request.node = &node;
  give(libRows[libopt::kSchema], "sales");
  options({{"SCHEMA", "ignored"}});
  const struct {
    const char* what;
    const char* dataSetSchema;   // null: not present
    std::string text;
  } cases[] = {
      {"data set schema", "hist", "hist.orders"},
      {"data set schema empty", "", "orders"},
      {"library schema", nullptr, "sales.orders"},
  };
  for (const auto& c : cases) {
    // An empty data set schema still counts as given and hides sales, so the row has to be cleared
    // for the last case, where the library's schema shows through.
    dsRows[dsopt::kSchema] = OptionEntry{};
    if (c.dataSetSchema != nullptr) give(dsRows[dsopt::kSchema], c.dataSetSchema);
    ASSERT_EQ(table("orders"), 0) << c.what;
    EXPECT_EQ(text(), c.text) << c.what;
  }
  EXPECT_EQ(accepted(), std::vector<int32_t>{0});
}

TEST_F(Requests, HostileTableNamesAreRefused) {
  give(libRows[libopt::kSchema], "sales");
  // The explicit length of 5 keeps the null inside the name; built from the bare literal, the
  // string would end at ord.
  for (const auto& [name, quoted] : std::vector<std::pair<std::string, bool>>{
           {"orders; DROP TABLE x", false}, {"ord`ers", true}, {std::string("ord\0x", 5), true},
           {"orders\\", true}, {"ord\\ers", true}, {"orders\\", false}}) {
    quoteTables(quoted);
    EXPECT_EQ(table(name), IMP_BAD_FUNCTION_REQUEST) << name;
    EXPECT_EQ(text().find(name), std::string::npos) << name;
  }
  // The table name is harmless here, so the refusal comes from the schema, and it comes before any
  // text is written.
  give(libRows[libopt::kSchema], "s;x");
  quoteTables(false);
  EXPECT_EQ(table("orders"), IMP_BAD_FUNCTION_REQUEST);
  EXPECT_EQ(text(), "");
}

// With this flag the names go into separate fields instead of the text. The engine adds the
// unquoted flag when table quoting is off.
TEST_F(Requests, NameFields) {
  request.flags = kRequestNameFields;
  give(libRows[libopt::kSchema], "sales");
  quoteTables(false);
  ASSERT_EQ(table("Orders"), 0);
  EXPECT_EQ(std::string(request.schema, static_cast<size_t>(request.schemaLength)), "sales");
  EXPECT_EQ(std::string(request.table, static_cast<size_t>(request.tableLength)), "Orders");
  EXPECT_EQ(request.flags, kRequestNameFields | kRequestNamesUnquoted);
  EXPECT_EQ(request.length, -1);   // the text is not touched

  // The previous call added the unquoted flag, so the flags are set again to show that a quoted
  // request does not get it.
  request.flags = kRequestNameFields;
  quoteTables(true);
  give(libRows[libopt::kSchema], "");   // no schema: the field is left as it is
  ASSERT_EQ(table("t"), 0);
  EXPECT_EQ(request.flags, kRequestNameFields);
  // Still the length of sales from the first call, while the table length is new.
  EXPECT_EQ(request.schemaLength, 5);
  EXPECT_EQ(request.tableLength, 1);
}

// The host writes the name fields into SQL itself: bare when the engine sets
// the unquoted flag, else between the quotes. Either way the engine refuses
// what it would refuse to write, and leaves the fields alone.
TEST_F(Requests, NameFieldsTheEngineWouldNotWrite) {
  const struct {
    const char* schema;
    std::string table;
    bool quoted;
    StatusCode rc;
  } cases[] = {
      {"sales", "my orders", true, 0},
      {"sales", "my orders", false, IMP_BAD_FUNCTION_REQUEST},
      {"sales", "orders;x", false, IMP_BAD_FUNCTION_REQUEST},
      {"sales", "t\\", false, IMP_BAD_FUNCTION_REQUEST},
      {"sales", "t\\", true, IMP_BAD_FUNCTION_REQUEST},
      {"sales", "a\\b", true, IMP_BAD_FUNCTION_REQUEST},
      {"sales", "a`b", true, IMP_BAD_FUNCTION_REQUEST},
      {"s\\", "t", true, IMP_BAD_FUNCTION_REQUEST},
      {"s x", "t", false, IMP_BAD_FUNCTION_REQUEST},
      {"s x", "t", true, 0},
  };
  for (const auto& c : cases) {
    // Accepted cases write to the flags and fields, so each case starts from the same state.
    request.flags = kRequestNameFields;
    std::memset(request.schema, '#', sizeof request.schema);
    std::memset(request.table, '#', sizeof request.table);
    give(libRows[libopt::kSchema], c.schema);
    quoteTables(c.quoted);
    EXPECT_EQ(table(c.table), c.rc) << c.schema << " " << c.table << " " << c.quoted;
    if (c.rc != 0) {
      // Both fields are checked whichever name was at fault. A good schema is not stored when the
      // table is refused, nor a good table when the schema is.
      EXPECT_EQ(request.table[0], '#') << c.table;
      EXPECT_EQ(request.schema[0], '#') << c.schema;
      EXPECT_EQ(request.flags, kRequestNameFields) << c.table;
    }
  }
}

TEST_F(Requests, NamesTooLongForTheirFields) {
  request.flags = kRequestNameFields;
  // The longest names that fit are 131 characters for the schema and 128 for the table. One more
  // in either is refused, not cut short.
  const struct {
    std::string schema, table;
    StatusCode rc;
  } cases[] = {
      {std::string(131, 's'), std::string(128, 't'), 0},
      {std::string(200, 's'), "t", IMP_BAD_FUNCTION_REQUEST},
      {std::string(132, 's'), "t", IMP_BAD_FUNCTION_REQUEST},
      {"s", std::string(129, 't'), IMP_BAD_FUNCTION_REQUEST},
  };
  for (const auto& c : cases) {
    std::memset(request.schema, '#', sizeof request.schema + sizeof request.schemaLength + sizeof request.table +
                                         sizeof request.tableLength);
    give(libRows[libopt::kSchema], c.schema);
    EXPECT_EQ(table(c.table), c.rc) << c.schema.size() << " " << c.table.size();
    if (c.rc == 0) {
      EXPECT_EQ(request.schemaLength, 131);
      EXPECT_EQ(request.tableLength, 128);
    } else {
      EXPECT_EQ(request.table[0], '#') << "nothing written";
      EXPECT_EQ(request.schema[0], '#') << "nothing written";
    }
  }
}

TEST_F(Requests, CreateRequestStart) {
  request.flags = kRequestCreate;
  // Keywords match in any letter case, so bulkload is accepted, but here a trailing blank does
  // matter: "READBUFF " is not, although ipdjqtb takes "schema  ". An empty value is not accepted
  // either, nor are ROWSETSIZE and DBCREATE_TABLE_OPTS.
  options({{"READBUFF", "10"}, {"READBUFF", ""}, {"ROWSETSIZE", "5"}, {"bulkload", "yes"},
           {"BL_DELETE_DATAFILE", "NO"}, {"ROWSET", "3"}, {"ROWSET_SIZE", "4"}, {"READBUFF ", "1"},
           {"DBCREATE_TABLE_OPTS", "x"}});
  ASSERT_EQ(ipcrtop(nullptr, &request), 0);
  EXPECT_EQ(text(), "CREATE");
  EXPECT_EQ(request.length, 6);
  EXPECT_EQ(accepted(), (std::vector<int32_t>{1, 0, 0, 1, 1, 1, 1, 0, 0}));

  // Without the create flag the routine sets the length to 0 and does no more: the old characters
  // stay in place and READBUFF, accepted above, goes unmarked.
  request.flags = 0;
  std::memcpy(request.text, "keep", 4);
  options({{"READBUFF", "10"}});
  ASSERT_EQ(ipcrtop(nullptr, &request), 0);
  EXPECT_EQ(request.length, 0);
  EXPECT_EQ(std::string(request.text, 4), "keep");
  EXPECT_EQ(accepted(), std::vector<int32_t>{0});
}

}  // namespace
