// The data file the row writer makes: the field text of every type, NULLs by
// the null mode, blanks, the escapes that keep values inside their field and
// row, transcoded text and its truncation check, and rows that fail part-way.
#include "host/runtime/dates.h"
#include "unit/bulkload/fixture.h"

namespace {
using bulktest::BulkLoad;
using bulktest::Column;
using bulktest::Cell;

constexpr double kDay = 86400.0;

class Rows : public BulkLoad {
 protected:
  // The state impalaInit leaves: the hostbag, and the data file open.
  void openFile(conntest::Library& lib) {
    // The container comes first because the fileref is assigned with it as its options.
    ASSERT_EQ(CreateHostbag(&ctx), 0);
    auto* s = static_cast<BulkLoadState*>(pool->mpAlloc(pool, sizeof(BulkLoadState), 2));
    s->fieldSeparator = kFieldSeparator;
    // The state points into the fixture's own array, which is why path is a member and not a local
    // of this method.
    s->dataPath = path;
    s->dataPathLen = int32_t(std::strlen(path));
    ASSERT_EQ(svcFilerefAssign(s->dataFileref, sessionHandle(), "zavxbamv", s->dataPath, s->dataPathLen,
                               lib.record()->bulkLoadOptions), 0);
    FileOpenRequest request{kFileOpenMarker, 10, {}};
    ASSERT_EQ(svcFileOpen(&s->dataFile, s->dataFileref, sessionHandle(), &request), 0);
    // With the state and the open mark both in place, impalaWriteRow skips its set-up, and the
    // tests need no driver script for a CREATE.
    file.bulkState = s;
    file.flags |= FR_BULKFILE;
  }
  // Call it once, at the end of a test: it closes the file before reading it back, and frees the
  // buffers that impalaTerm is not called to free here.
  std::string closeFile() {
    EXPECT_EQ(svcFileClose(state()->dataFile), 0);
    // The row writer makes its buffers when it needs them, so either may still be null.
    if (state()->line) pool->mpFree(pool, state()->line, state()->lineCapacity, 0);
    if (state()->xcodeBuffer) pool->mpFree(pool, state()->xcodeBuffer, -1, 4);
    return dataFile();
  }
  StatusCode write(const std::vector<Cell>& cells) {
    const std::string image = record(cells);
    return impalaWriteRow(&ctx, image.data());
  }
  char path[32] = "/tmp/rows.dat";
};

struct FieldCase {
  const char* name;
  Column column;
  Cell cell;
  std::string field;   // the bytes before the separator
};

class Field : public Rows, public ::testing::WithParamInterface<FieldCase> {};

// Writes one row with one column, so the file is the expected field, the separator and the line
// feed. Even a single field gets its separator.
TEST_P(Field, Text) {
  const FieldCase& c = GetParam();
  auto& lib = connect("SERVER=h USER=u", "");
  open(lib, "", {c.column});
  openFile(lib);
  ASSERT_EQ(write({c.cell}), 0);
  EXPECT_EQ(file.bulkRows, 1);
  EXPECT_EQ(closeFile(), c.field + "\x01\n");
  disconnect(lib);
}

const double kDate = double(standin::daysFromCivil(2024, 3, 7));
INSTANTIATE_TEST_SUITE_P(
    Types, Field,
    ::testing::Values(
        FieldCase{"Integer", {"i", 4}, 5.0, "5"},
        FieldCase{"Smallint", {"s", 5}, -7.0, "-7"},
        FieldCase{"Tinyint", {"t", -6}, 12.0, "12"},
        FieldCase{"Bigint", {"b", -5}, 1234567890123.0, "1234567890123"},
        FieldCase{"Double", {"d", 8}, 0.1, "0.1"},
        FieldCase{"DoubleAllDigits", {"d", 8}, 1.0 / 3.0, "0.3333333333333333"},
        FieldCase{"Decimal", {"m", 3, 10, 1, 0, 2}, 12.5, "12.50"},
        FieldCase{"BooleanTrue", {"f", -7}, 1.0, "true"},
        FieldCase{"BooleanFalse", {"f", -7}, 0.0, "false"},
        FieldCase{"BooleanOther", {"f", -7}, 2.0, "\\N"},
        FieldCase{"Date", {"d", 91, 8, 1, 1}, kDate, "2024-03-07"},
        FieldCase{"Timestamp", {"ts", 93, 8, 1, 3}, kDate * kDay + 3723.5, "2024-03-07 01:02:03.500000000"},
        FieldCase{"MissingNumber", {"i", 4}, std::monostate{}, "\\N"},
        FieldCase{"MissingNotNullable", {"i", 4, 8, 0}, std::monostate{}, ""},
        FieldCase{"Text", {"c", 12, 8}, std::string("it's"), "it's"},
        FieldCase{"TrailingBlanksDropped", {"c", 1, 8}, std::string("ab  "), "ab"},
        FieldCase{"Blanks", {"c", 12, 8}, std::string("        "), "\\N"},
        FieldCase{"BlanksNotNullable", {"c", 12, 8, 0}, std::string("   "), ""},
        FieldCase{"Backslash", {"c", 12, 8}, std::string("a\\b"), "a\\\\b"},
        FieldCase{"LooksLikeNull", {"c", 12, 8}, std::string("\\N"), "\\\\N"},
        FieldCase{"Separator", {"c", 12, 8}, std::string("a\x01" "b"), "a\\\x01" "b"},
        FieldCase{"LineFeed", {"c", 12, 8}, std::string("a\nb"), "a\\\nb"},
        FieldCase{"CarriageReturn", {"c", 12, 8}, std::string("a\rb"), "a\\\rb"},
        FieldCase{"CarriageReturnLineFeed", {"c", 12, 8}, std::string("a\r\nb"), "a\\\r\\\nb"},
        FieldCase{"Latin1ToUtf8", {"c", 12, 8}, std::string("caf\xE9"), "caf\xC3\xA9"},
        FieldCase{"ServerBooleanTrue", {"c", 12, 8, 1, 0, 0, 0, -7}, std::string("True"), "true"},
        FieldCase{"ServerBooleanFalse", {"c", 12, 8, 1, 0, 0, 0, -7}, std::string("f"), "false"},
        FieldCase{"ServerBooleanOther", {"c", 12, 8, 1, 0, 0, 0, -7}, std::string("yes"), "\\N"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Rows, NullModes) {
  auto& lib = connect("SERVER=h USER=u", "");
  open(lib, "", {{"i", 4, 8, 0}, {"c", 12, 4, 1}});
  openFile(lib);
  // The mode overrides the column's own nullability: 1 writes \N even for the column that is not
  // nullable, and 2 writes empty fields even for the nullable one.
  file.nullMode = 1;
  ASSERT_EQ(write({std::monostate{}, std::string("")}), 0);
  file.nullMode = 2;
  ASSERT_EQ(write({std::monostate{}, std::string("")}), 0);
  EXPECT_EQ(closeFile(), "\\N\x01\\N\x01\n\x01\x01\n");
  disconnect(lib);
}

TEST_F(Rows, VaryingColumnReadsItsLength) {
  auto& lib = connect("SERVER=h USER=u", "");
  open(lib, "", {{"v", 12, 8}, {"n", 12, 8}});
  openFile(lib);
  // v holds a pointer and its length at a varying-length offset.
  hostColumns[0].kind = 6;
  // The buffer size caps the length stored in the record. The length says 9, but only the five
  // bytes a\bcd are taken, and they grow to six when the backslash is doubled.
  hostColumns[0].varyingBufferSize = 5;
  hostColumns[0].varyingLengthOffset = 8;
  // The pointer takes bytes 0 to 7 and the length starts at 8, so the second column moves to 16
  // and the record becomes 24 bytes wide.
  hostColumns[1].recordOffset = 16;
  width = 24;
  const char text[] = "a\\bcdefg  ";
  std::string image = record({std::monostate{}, std::monostate{}});
  const char* p = text;
  int32_t length = 9;
  // The record holds the address of the text, not its bytes, so the array must stay alive until
  // the row is written.
  std::memcpy(image.data(), &p, 8);
  std::memcpy(image.data() + 8, &length, 4);
  std::memcpy(image.data() + 16, "x       ", 8);
  ASSERT_EQ(impalaWriteRow(&ctx, image.data()), 0);
  EXPECT_EQ(closeFile(), "a\\\\bcd\x01x\x01\n");
  disconnect(lib);
}

// A row that fails in a later field leaves nothing of itself in the file.
TEST_F(Rows, FailedRowLeavesNothing) {
  auto& lib = connect("SERVER=h USER=u DB_MAX_BYTES=1 CLIENT_MAX_BYTES=1", "");
  open(lib, "", {{"i", 4}, {"c", 12, 4}});
  openFile(lib);
  ASSERT_EQ(write({1.0, std::string("abcd")}), 0);
  // Four characters at one byte each allow 4 bytes, but the accented letter takes two in UTF-8,
  // which makes 5. The integer field of this row was already converted, yet it must not reach the
  // file.
  EXPECT_EQ(write({2.0, std::string("abc\xE9")}), IMP_TRUNCATION);
  // The argument is a four-byte binary integer with the value 2, low byte first, not text.
  EXPECT_EQ(standin::lastMsgArgs(), (std::vector<standin::MsgArg>{{std::string("\x02\0\0\0", 4), 4}}));
  // Fails the formatting of the value 3 only; the status is passed on, and the row count stays at
  // the one good row.
  standin::failCall("fwFormatNumber 3", standin::kFailed);
  EXPECT_EQ(write({3.0, std::string("x")}), standin::kFailed);
  EXPECT_EQ(file.bulkRows, 1);
  EXPECT_EQ(closeFile(), "1\x01" "abcd\x01\n");
  disconnect(lib);
}

TEST_F(Rows, WiderServerBytesTakeTheLongerText) {
  // Two server bytes for a character double the room to 8, so the five bytes refused in the test
  // above now fit.
  auto& lib = connect("SERVER=h USER=u DB_MAX_BYTES=2 CLIENT_MAX_BYTES=1", "");
  open(lib, "", {{"c", 12, 4}});
  openFile(lib);
  ASSERT_EQ(write({std::string("abc\xE9")}), 0);
  EXPECT_EQ(closeFile(), "abc\xC3\xA9\x01\n");
  disconnect(lib);
}

TEST_F(Rows, WriteFailureIsReturned) {
  auto& lib = connect("SERVER=h USER=u", "");
  open(lib, "", {{"i", 4}});
  openFile(lib);
  // Here the row is converted without trouble and the write itself fails; the row is not counted.
  standin::failCall(std::string("fileWrite ") + path, standin::kFailed);
  EXPECT_EQ(write({1.0}), standin::kFailed);
  EXPECT_EQ(file.bulkRows, 0);
  // Part of the line may be in the file: close must not load it.
  EXPECT_NE(ctx.requestFlags & kInsertFailed, 0u);
  EXPECT_EQ(closeFile(), "");
  disconnect(lib);
}

// With no fields there are no separators either, but each row still leaves its line feed, so the
// file keeps the number of rows.
TEST_F(Rows, TableWithoutColumnsWritesLineFeeds) {
  auto& lib = connect("SERVER=h USER=u", "");
  open(lib, "", {});
  openFile(lib);
  ASSERT_EQ(write({}), 0);
  ASSERT_EQ(write({}), 0);
  EXPECT_EQ(closeFile(), "\n\n");
  disconnect(lib);
}

}  // namespace
