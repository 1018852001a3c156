// The FunctionMap: rows, room and header bytes for every SQL_FUNCTIONS mode,
// and ipipfnc's texts, room check and refusals.
#include "frame/statusnames.h"
#include "sql/funcmap.h"
#include "unit/connect/library.h"

namespace {

// Builds function maps from the SQL_FUNCTIONS option and checks their layout, then uses the
// default map to write function calls as SQL text. build() parses the option, lets buildfuncmap()
// attach the map to the library's context and leaves the status in rc, so a test checks rc before
// it uses the returned pointer. Ipipfnc adds a link and a request that lead ipipfnc() to the same
// context. It picks rows by index, so the row numbers checked in the first tests matter there as
// well.
class FuncMap : public conntest::Engine {
 protected:
  const FunctionMap* build(conntest::Library& lib) {
    FunctionMapChoice choice = parsesqlfunctions(&lib.context);
    rc = buildfuncmap(&lib.context, choice.mode, choice.libraryRef, choice.member);
    return lib.context.functionMap;
  }
  // Goes by the stored length and not by a closing zero, so a wrong length shows up as a wrong
  // name.
  static std::string name(const FunctionMapRow& r) { return std::string(r.name, r.nameLength); }
  static std::string sql(const FunctionMapRow& r) { return std::string(r.text, r.textLength); }
  // The size the map was allocated with (flags 6), from the pool's log.
  static int64_t mapAllocation(size_t from) {
    const auto all = standin::allocations();
    // Starts at the caller's mark, so maps of earlier libraries in the same test are not found.
    // The flags tell the map from other allocations, and -1 means that none was made.
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].flags == kFunctionMapAllocFlags) return all[i].size;
    return -1;
  }
  // Frees the maps before the engine's own teardown. The loop also reaches libraries whose build
  // failed and left no map.
  void TearDown() override {
    for (auto& lib : libraries) freefuncmap(&lib->context);
    conntest::Engine::TearDown();
  }
  // Starts as a failure, so a test that checks it without a build does not pass.
  StatusCode rc = -1;
};

// Lower-case names show the folding to upper case. The last row alone sets its class, to 2, to
// show that the value reaches the map.
const std::vector<standin::FunctionListRow> kTen = {
    {"f0", "G0"}, {"f1", "G1"}, {"f2", "G2"}, {"f3", "G3"}, {"f4", "G4"},
    {"f5", "G5"}, {"f6", "G6"}, {"f7", "G7"}, {"f8", "G8"}, {"f9", "G9", 2}};

// Every row the SQL generator may push down: host name, Impala text, class
// (4 scalar, 2 aggregate, 5 without arguments) and the build form of ipipfnc
// (0 for a plain row).
struct Row {
  const char* name;
  const char* text;
  int64_t cls;
  int32_t form;
};
const Row kBuiltinRows[] = {
    {"ABS", "ABS", 4, 0},
    {"ARCOS", "ACOS", 4, 0},
    {"ARSIN", "ASIN", 4, 0},
    {"ATAN", "ATAN", 4, 0},
    {"CEIL", "CEIL", 4, 0},
    {"COS", "COS", 4, 0},
    {"EXP", "EXP", 4, 0},
    {"FLOOR", "FLOOR", 4, 0},
    {"LOG", "LN", 4, 0},
    {"LOG10", "LOG10", 4, 0},
    {"LOG2", "LOG2", 4, 0},
    {"SIGN", "SIGN", 4, 0},
    {"SIN", "SIN", 4, 0},
    {"SQRT", "SQRT", 4, 0},
    {"TAN", "TAN", 4, 0},
    {"MOD", "PMOD", 4, 0},
    {"DTEXTDAY", "DAYOFMONTH", 4, 0},
    {"DTEXTMONTH", "MONTH", 4, 0},
    {"DTEXTYEAR", "YEAR", 4, 0},
    {"DTEXTWEEKDAY", "DAYOFWEEK", 4, 0},
    {"YEAR", "YEAR", 4, 0},
    {"MONTH", "MONTH", 4, 0},
    {"DAY", "DAYOFMONTH", 4, 0},
    {"HOUR", "HOUR", 4, 0},
    {"MINUTE", "MINUTE", 4, 0},
    {"SECOND", "SECOND", 4, 0},
    {"WEEKDAY", "DAYOFWEEK", 4, 0},
    {"QTR", "{fn QUARTER", 4, 69},
    {"LOWCASE", "LOWER", 4, 0},
    {"UPCASE", "UPPER", 4, 0},
    {"TRIMN", "RTRIM", 4, 0},
    {"STRIP", "TRIM", 4, 0},
    {"LEFT", "LTRIM", 4, 0},
    {"SUBSTR", "SUBSTR", 4, 0},
    {"TRANWRD", "REGEXP_REPLACE", 4, 0},
    {"LENGTH", "LENGTH", 4, 0},
    {"INDEX", "LOCATE", 4, 17},
    {"REPEAT", "REPEAT", 4, 8},
    {"COALESCE", "COALESCE", 4, 0},
    {"LENGTHC", "CHARACTER_LENGTH", 4, 0},
    {"LEFT", "TRIM(LEADING FROM ", 4, 3},
    {"STD", "STDDEV", 2, 0},
    {"VAR", "VARIANCE", 2, 0},
    {"CAT", "CONCAT", 4, 0},
};
const Row kAllRows[] = {
    {"DATE", "{fn CURDATE()}", 5, 0},
    {"TODAY", "{fn CURDATE()}", 5, 0},
    {"TIME", "{fn CURTIME()}", 5, 0},
    {"DATEPART", "TO_DATE", 4, 0},
    {"DATETIME", "NOW()", 5, 0},
    {"COMPRESS", "REGEXP_REPLACE", 4, 0},
};

// The map's rows from `first` on hold these rows exactly, every byte beyond
// the texts and fields zero.
template <size_t N>
void expectRows(const FunctionMap& map, int32_t first, const Row (&rows)[N]) {
  for (size_t i = 0; i < N; ++i) {
    const Row& e = rows[i];
    const FunctionMapRow& r = map.rows[first + static_cast<int32_t>(i)];
    const std::string where = std::to_string(first + i + 1) + " " + e.name;
    EXPECT_EQ(std::string(r.name, r.nameLength), e.name) << where;
    EXPECT_EQ(std::string(r.text, r.textLength), e.text) << where;
    EXPECT_EQ(r.functionClass, e.cls) << where;
    EXPECT_EQ(r.form, e.form) << where;
    EXPECT_EQ(r.built, e.form != 0 ? 1 : 0) << where;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&r);
    for (int32_t at = r.nameLength; at < 32; ++at) EXPECT_EQ(bytes[at], 0) << where << " name byte " << at;
    for (int32_t at = 36 + r.textLength; at < 88; ++at) EXPECT_EQ(bytes[at], 0) << where << " text byte " << at;
    for (int32_t at : {92, 93, 94, 95}) EXPECT_EQ(bytes[at], 0) << where << " byte " << at;
    for (int32_t at = 112; at < 144; ++at) EXPECT_EQ(bytes[at], 0) << where << " byte " << at;
  }
}

TEST_F(FuncMap, DefaultHasTheBuiltinRowsAndHeader) {
  auto& lib = library("SERVER=h");
  const size_t from = standin::allocations().size();
  const FunctionMap* map = build(lib);
  ASSERT_EQ(rc, 0);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(mapAllocation(from), 50 * 144 + 248);
  EXPECT_EQ(map->rowCount, 44);
  const auto* bytes = reinterpret_cast<const uint8_t*>(map);
  EXPECT_EQ(map->rows, reinterpret_cast<const FunctionMapRow*>(bytes + 104));
  EXPECT_EQ(map->flags, 0x20000u);
  EXPECT_EQ(map->capabilities, 0x4081828000ull);
  EXPECT_EQ(map->limit, 255);
  for (int offset = 16; offset < 84; ++offset) EXPECT_EQ(bytes[offset], 0) << offset;
  expectRows(*map, 0, kBuiltinRows);
}

TEST_F(FuncMap, AllAddsSixRows) {
  auto& lib = library("SERVER=h SQL_FUNCTIONS=ALL");
  const size_t from = standin::allocations().size();
  const FunctionMap* map = build(lib);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(mapAllocation(from), 50 * 144 + 248);
  ASSERT_EQ(map->rowCount, 50);
  expectRows(*map, 0, kBuiltinRows);
  expectRows(*map, 44, kAllRows);
}

// Replacing makes room for the ten listed rows alone. Appending adds them to the full room of 50,
// which gives 60, but places them right behind the 44 built-in rows, so the first one is row 44
// and the count is 54.
TEST_F(FuncMap, ExternalListReplacesOrAppends) {
  standin::setFunctionList("MYLIB.FUNCS", kTen);
  struct {
    const char* option;
    int64_t room;
    int32_t rows;
    int32_t firstExternal;
  } cases[] = {{"EXTERNAL_REPLACE=mylib.funcs", 10, 10, 0}, {"EXTERNAL_APPEND=mylib.funcs", 60, 54, 44}};
  for (const auto& c : cases) {
    // The option is in lower case and the list is registered in upper case, so it is found only if
    // the reference is folded.
    auto& lib = library(std::string("SERVER=h SQL_FUNCTIONS=") + c.option);
    const size_t from = standin::allocations().size();
    const FunctionMap* map = build(lib);
    ASSERT_EQ(rc, 0) << c.option;
    EXPECT_EQ(mapAllocation(from), c.room * 144 + 248) << c.option;
    ASSERT_EQ(map->rowCount, c.rows) << c.option;
    EXPECT_EQ(name(map->rows[c.firstExternal]), "F0") << c.option;
    EXPECT_EQ(sql(map->rows[c.rows - 1]), "G9") << c.option;
    EXPECT_EQ(map->rows[c.rows - 1].functionClass, 2) << c.option;
    // The built-in rows stay in front only when the list is appended.
    if (c.firstExternal > 0) {
      EXPECT_EQ(name(map->rows[0]), "ABS");
    }
    EXPECT_EQ(map->limit, 255);
  }
}

TEST_F(FuncMap, SupportModuleFailuresAreReturned) {
  standin::setFunctionList("MYLIB.FUNCS", kTen);
  auto& lib = library("SERVER=h SQL_FUNCTIONS=EXTERNAL_APPEND=mylib.funcs");
  standin::failCall("fwFillFunctionRows", static_cast<StatusCode>(0x80FF0077));
  build(lib);
  // The code comes back unchanged, not turned into a general error.
  EXPECT_EQ(rc, static_cast<StatusCode>(0x80FF0077));
  auto& missing = library("SERVER=h SQL_FUNCTIONS=EXTERNAL_REPLACE=no.such");
  EXPECT_EQ(build(missing), nullptr);
  EXPECT_EQ(rc, standin::kFailed);
  auto& noRoom = library("SERVER=h");
  // Set after library() has done its work, so that the failure strikes while the map is being
  // built.
  standin::failAllocation(1);
  EXPECT_EQ(build(noRoom), nullptr);
  EXPECT_EQ(rc, X_ENOMEM);
}

// ---- ipipfnc ----------------------------------------------------------------------

class Ipipfnc : public FuncMap {
 protected:
  // Builds the default map of 44 rows and connects request, link and context, the path on which
  // ipipfnc() reaches the map.
  void SetUp() override {
    FuncMap::SetUp();
    lib = &library("SERVER=h");
    build(*lib);
    link.connection = &lib->context;
    request.link = &link;
  }
  // Calls row `row` with the arguments into an output that already holds
  // `prefix` and has `capacity` bytes.
  StatusCode call(int32_t row, std::vector<std::string> args, int32_t capacity = 1024,
                  const std::string& prefix = "") {
    // Eight filler bytes follow the stated capacity, and filler also shows which bytes inside it
    // were left alone.
    out.assign(static_cast<size_t>(capacity) + 8, '#');
    std::memcpy(out.data(), prefix.data(), prefix.size());
    // A header of 24 bytes is followed directly by 24 bytes for each argument. The record starts
    // as zeros, so fields not set below are 0.
    record.assign(24 + 24 * args.size(), 0);
    auto* c = reinterpret_cast<FunctionCall*>(record.data());
    c->argumentCount = static_cast<int32_t>(args.size());
    c->row = row;
    c->out = out.data();
    c->outLength = static_cast<int32_t>(prefix.size());
    c->outCapacity = capacity;
    // The record keeps pointers into these strings, so they move into a member that outlives the
    // call. The count above has to be taken before the move.
    arguments = std::move(args);
    for (size_t k = 0; k < arguments.size(); ++k) {
      auto* a = reinterpret_cast<FunctionArgument*>(record.data() + 24 + 24 * k);
      a->text = arguments[k].data();
      a->length = static_cast<int32_t>(arguments[k].size());
    }
    return ipipfnc(&request, c);
  }
  // Reads up to the length that ipipfnc() left in the record, which includes the prefix.
  std::string written() const {
    const auto* c = reinterpret_cast<const FunctionCall*>(record.data());
    return std::string(out.data(), static_cast<size_t>(c->outLength));
  }
  conntest::Library* lib = nullptr;
  SqlGenerationLink link{};
  SqlGenerationRequest request{};
  std::vector<char> out;
  std::vector<uint8_t> record;
  std::vector<std::string> arguments;
};

TEST_F(Ipipfnc, BuildsTheCallText) {
  // Row 36 swaps its arguments, row 37 adds 1 to the second, and row 27 also closes the brace its
  // text opens. The refused calls have already written the row's text and an opening parenthesis,
  // and that part stays in the output.
  const struct {
    int32_t row;
    std::vector<std::string> args;
    StatusCode rc;
    std::string text;
  } cases[] = {
      {36, {"x", "y"}, WHR_OK, "LOCATE(y,x)"},
      {37, {"x", "3"}, WHR_OK, "REPEAT(x,3+1)"},
      {27, {"d"}, WHR_OK, "{fn QUARTER(d)}"},
      {40, {"s"}, WHR_USYN, "TRIM(LEADING FROM ("},  // form 3 has no builder
      {37, {"x", "3", "z"}, WHR_USYN, "REPEAT("},
      {27, {}, WHR_USYN, "{fn QUARTER("},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.row, c.args), c.rc) << c.text;
    EXPECT_EQ(written(), c.text);
  }
}

TEST_F(Ipipfnc, TracesTheWrongArgumentCount) {
  standin::setEngineTrace(true);
  call(37, {"x", "3", "z"});
  const auto traces = standin::traces();
  // Stops the test here if nothing was traced, since back() on an empty vector is undefined.
  ASSERT_FALSE(traces.empty());
  EXPECT_EQ(traces.back(), "IMPALA:  Exit ipipfnc, rc = WHR_USYN: Incorrect number of arguments(3); expecting 2");
}

TEST_F(Ipipfnc, AppendsAfterWhatIsAlreadyWritten) {
  // The 7 characters of the prefix count as used: 593 of 600 bytes are left, and the call asks for
  // 6 + 512 + 2 = 520.
  EXPECT_EQ(call(36, {"a", "b"}, 600, "SELECT "), WHR_OK);
  EXPECT_EQ(written(), "SELECT LOCATE(b,a)");
}

TEST_F(Ipipfnc, RoomIsCheckedBeforeAnythingIsWritten) {
  // Needed: text 6 + 512 + arguments 2, against the room left.
  EXPECT_EQ(call(36, {"x", "y"}, 6 + 512 + 2), WHR_OK);
  // One byte less than the 520 needed is refused, although the finished text "LOCATE(y,x)" has
  // just 11 characters.
  EXPECT_EQ(call(36, {"x", "y"}, 6 + 512 + 1), WHR_ROOM);
  EXPECT_EQ(written(), "");
  // The capacity is 520 again, but the prefix leaves 518. The refusal must keep the prefix and
  // write nothing behind it.
  EXPECT_EQ(call(36, {"x", "y"}, 6 + 512 + 2, "AB"), WHR_ROOM) << "two bytes are taken already";
  EXPECT_EQ(written(), "AB");
  EXPECT_EQ(out[2], '#');
}

TEST_F(Ipipfnc, RefusesRowsOutsideTheMap) {
  // Rows run from 0 to 43, so 44 is the first index past the end, even though the block has room
  // for 50. The limit is the row count, not the room.
  EXPECT_EQ(call(44, {"x"}), WHR_USYN);
  EXPECT_EQ(call(-1, {"x"}), WHR_USYN);
  // Unlike a wrong argument count, a bad row is refused before any text is written.
  EXPECT_EQ(written(), "");
}

}  // namespace
