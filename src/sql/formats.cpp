// Host column formats. After the describe of an existing table, ipcolfmt lays
// out the host's record: for every column its kind of host value, format and
// informat, offset and length in the record and type code. The user's
// per-column date formats are applied last, each checked against the host's
// format catalog.
#include "sql/formats.h"

#include <cstring>

#include "frame/statusnames.h"
#include "frame/filerecord.h"
#include "frame/controlblock.h"
#include "frame/privateblock.h"
#include "frame/xdbislots.h"
#include "util/helpers.h"

namespace {

// The largest int16_t value, so a width held to it can be cast into the column's 16-bit fields
// without wrapping.
constexpr int32_t kMaxFormatWidth = 32767;
// Doubled for the hex width this gives 32766, which still fits under kMaxFormatWidth.
constexpr int32_t kUnsizedBinaryLength = 16383;
// Negative so that an explicit maximum of 0 still counts as a limit; the tests on it are all
// maxLong >= 0.
constexpr int32_t kNoMaximum = -1;
constexpr int32_t kNamePairSize = 16;        // format name, then informat name, 8 bytes each
constexpr int32_t kShortNameSize = 8;
constexpr int32_t kLongNameBlock = 64;       // informat name at 0, format name at 32
constexpr uint32_t kWantsVarying = 0x2;      // StatementContext request word
constexpr uint8_t kVaryingMark = 4;
constexpr int32_t kFormatMessageSet = 204;
constexpr int32_t kFormatWordMessage = 5;    // the word "format" for the check messages
constexpr int32_t kBadSpecMessage = 7;

// Generic option rows (the host's tables beside the engine's).
constexpr int kDataSetMaxLong = 20;
constexpr int kLibnameMaxLong = 18;
constexpr int kDataSetDateFormats = 13;

// kVarying doubles as the type code of varying character columns, so a column can carry type code
// 6 while its kind stays kCharacter.
enum Kind : uint8_t { kNumber = 1, kCharacter = 2, kVarying = 6 };

// One row maps an SQL type code to the column fields that follow from the type alone. A type
// without a row is taken as binary or character.
struct TypeRow {
  int16_t sqlType;
  uint8_t kind;
  uint8_t typeCode;
  int16_t numericMark;
  const char* format;   // nullptr: none
  int16_t width;        // -1: the NUMERIC rule
  int16_t decimals;
};

// Number, date and time types; binary and character types follow their own rules.
constexpr TypeRow kTypeRows[] = {
    {93, kNumber, 18, 0, "DATETIME", 29, 9}, {92, kNumber, 16, 0, "TIME", 8, 0},
    {91, kNumber, 15, 0, "DATE", 9, 0},      {8, kNumber, 22, 16, nullptr, 0, 0},
    {7, kNumber, 23, 16, nullptr, 0, 0},     {6, kNumber, 1, 16, nullptr, 0, 0},
    {5, kNumber, 25, 16, nullptr, 6, 0},     {4, kNumber, 5, 16, nullptr, 11, 0},
    {2, kNumber, 4, 16, nullptr, -1, 0},     {3, kNumber, 4, 16, nullptr, -1, 0},
    {-5, kNumber, 26, 16, nullptr, 20, 0},   {-6, kNumber, 24, 16, nullptr, 4, 0},
    {-7, kNumber, 0, 0, nullptr, 1, 0},
};

// A null result is meaningful: layOutColumn uses it twice, first to pick the format rule and later
// to pick the storage rule, and the two must agree.
const TypeRow* numberType(int16_t sqlType) {
  for (const TypeRow& row : kTypeRows)
    if (row.sqlType == sqlType) return &row;
  return nullptr;
}

bool isBinary(int16_t t) { return t == -2 || t == -3 || t == -4; }
bool isDateTime(int16_t t) { return t == 91 || t == 92 || t == 93; }
// The ODBC wide character codes: -8 fixed, -9 varying, -10 long varying.
bool isWide(int16_t t) { return t >= -10 && t <= -8; }
// 12 and -1 are the ODBC varying and long varying character types, -9 and -10 their wide
// counterparts.
bool isVaryingType(int16_t t) { return t == 12 || t == -1 || t == -9 || t == -10; }
bool ucs2ToSession(const EngineControlBlock* ecb) {
  return ecb != nullptr && ecb->privateBlock != nullptr && ecb->privateBlock->ucs2ToSession != nullptr;
}

int64_t clampWidth(int64_t w) { return w > kMaxFormatWidth ? kMaxFormatWidth : (w < 0 ? 0 : w); }
int16_t valueLength(int64_t n) { return static_cast<int16_t>(clampWidth(n)); }

struct WidthDecimals {
  int32_t width;
  int32_t decimals;
};

// Width and decimals for precision p and scale s, or {0, 0} when the width would pass 32.
// Precision 10 with scale 2 gives {12, 2}. Where the scale reaches the precision, the scale sets
// the width: precision 2 with scale 5 gives {8, 5}.
WidthDecimals numericRule(int64_t p, int64_t s) {
  if (p == 0) return {0, 0};
  if (p <= s) {
    if (s + 3 > 32 || s > 32) return {0, 0};
    return {static_cast<int32_t>(s + 3), static_cast<int32_t>(s)};
  }
  if (s <= 0) {
    // A negative scale adds trailing zeros to the digits: precision 5 with scale -2 needs 5 + 2 +
    // 1 = 8.
    const int64_t w = p - s + 1;   // p + abs(s) + 1
    return w > 32 ? WidthDecimals{0, 0} : WidthDecimals{static_cast<int32_t>(w), 0};
  }
  // Precision 30 is the last that fits here, with width 32; 31 falls back to {0, 0}.
  if (p + 2 > 32 || s > 32) return {0, 0};
  return {static_cast<int32_t>(p + 2), static_cast<int32_t>(s)};
}

// Currency width: the NUMERIC width with room for the thousands separators.
int32_t dollarWidth(WidthDecimals n) {
  // For {21, 4} the spare is 14, which makes 4 separators, and the four decimals shrink to two: 21
  // + 4 - 4 + 2 = 23. For {0, 0} the result is 0, so a number without a width stays without one.
  const int32_t spare = n.width - n.decimals - 3;
  const int32_t separators = (spare > 0 ? spare : 0) / 3;
  return n.width + separators - (n.decimals > 2 ? n.decimals : 2) + 2;
}


// Callers read row->value only after this holds, since a row can exist without being set or
// without a value.
bool given(const OptionEntry* row) { return row != nullptr && row->present != 0 && row->value != nullptr; }

// The data set option wins over the library option, which is consulted only when the former is not
// given. The number itself travels in the length field of the value's first slot.
int64_t maxLongLength(const StatementContext* ctx) {
  const OptionEntry* row = genericOptionRow(ctx->dataSetOptions, kDataSetMaxLong);
  if (!given(row)) row = genericOptionRow(ctx->connection ? ctx->connection->libnameOptions : nullptr, kLibnameMaxLong);
  return given(row) ? row->value->slot[0].length : kNoMaximum;
}

EngineControlBlock* engineOf(const StatementContext* ctx) {
  return ctx->connection != nullptr ? ctx->connection->ecb : nullptr;
}

// Names live in buffers ipcolfmt or applydatefmts own; the record's fields are const.
char* writable(const char* p) { return const_cast<char*>(p); }

// Copies without a terminator or a bounds check. The slots ipcolfmt hands out are 8 bytes, which
// DATETIME fills exactly; a longer name would run into the informat slot beside it.
void setFormatName(HostColumn& c, const char* name, int16_t length) {
  std::memcpy(writable(c.formatName), name, static_cast<size_t>(length));
  c.formatNameLength = length;
}

// The high bit marks the code, the set starts at bit 11 and the number fills the bits below, so it
// must stay under 2048. Set 578 with number 42 gives 0x8012102A, the value of kNotDateTimeFormat.
constexpr StatusCode hostMessage(int32_t set, int32_t number) {
  return static_cast<StatusCode>(0x80000000u | static_cast<uint32_t>(set) << 11 | static_cast<uint32_t>(number));
}

// Lays out one column; the running offsets move past it.
StatusCode layOutColumn(StatementContext* ctx, EngineControlBlock* ecb, HostColumn& c, char* names,
                        int64_t maxLong, int64_t& offset, int64_t& area) {
  // The caller has already skipped columns without a description, so this dereference needs no
  // test.
  ColumnDescription& d = *c.description;
  // Blanks must go in before any name is copied, because the names are shorter than their slots
  // and carry no terminator.
  std::memset(names, ' ', kNamePairSize);
  c.formatName = names;
  c.informatName = names + kShortNameSize;
  c.formatWidth = c.formatDecimals = c.informatWidth = c.informatDecimals = 0;
  c.formatNameLength = c.informatNameLength = 0;
  c.recordLength = 0;
  c.nameLength = c.labelLength = 0;
  c.numericMark = 0;
  c.typeCode = 0;
  c.kind = 0;

  const int16_t type = d.sqlType;
  WidthDecimals numeric{0, 0};
  int64_t length = d.length;
  if (const TypeRow* row = numberType(type)) {
    c.kind = row->kind;
    c.typeCode = row->typeCode;
    c.numericMark = row->numericMark;
    if (row->width < 0) {
      // For these types the bound column size is the precision. The result is kept in numeric
      // because the currency rule further down needs it again.
      numeric = numericRule(static_cast<int32_t>(d.binding.columnSize), d.scale);
      c.formatWidth = static_cast<int16_t>(numeric.width);
      c.formatDecimals = static_cast<int16_t>(numeric.decimals);
    } else {
      c.formatWidth = row->width;
      c.formatDecimals = row->decimals;
    }
    if (row->format != nullptr) {
      setFormatName(c, row->format, static_cast<int16_t>(std::strlen(row->format)));
      // Called only once name, width and decimals are all set, since it receives the whole column.
      // A failure ends the layout of the table.
      if (StatusCode rc = fwColumnFormat(ecb, &c)) return rc;
    }
  } else if (isBinary(type)) {
    c.kind = kCharacter;
    c.typeCode = type == -2 ? 8 : (type == -3 ? 9 : 47);
    c.flags |= kColumnBinary;
    // A length of 0 means the size is unknown. For type -4 with a maximum of 1000 the length
    // becomes 16383, then 1000, and the $HEX width 2000.
    if (length == 0) length = kUnsizedBinaryLength;
    if (type == -4 && maxLong >= 0 && maxLong < length) length = maxLong;
    if (length < 0) length = 0;
    d.length = static_cast<int32_t>(length);
    // Two hex digits show one byte. The clamp matters from 16384 bytes on, where the doubled
    // length no longer fits the 16-bit field.
    c.formatWidth = static_cast<int16_t>(clampWidth(2 * length));
    setFormatName(c, "$HEX", 4);
  } else {
    c.typeCode = isVaryingType(type) ? kVarying : kCharacter;
    // The host must ask for varying values through its request word; without that bit the same
    // column is laid out as fixed character.
    c.kind = c.typeCode == kVarying && (ctx->requestWord & kWantsVarying) ? kVarying : kCharacter;
    setFormatName(c, "$", 1);
    // Width and length are cut separately because the width is already clamped. A long text of
    // 100000 under a maximum of 40000 keeps width 32767 but gets length 40000.
    int64_t width = clampWidth(length);
    if ((type == -1 || type == -10) && maxLong >= 0) {
      if (length > maxLong) length = maxLong;
      if (width > maxLong) width = maxLong;
      d.length = static_cast<int32_t>(length);
    }
    if (length < 0) length = 0;
    c.formatWidth = static_cast<int16_t>(width);
  }

  // Currency columns replace the format chosen above. Only types 2 and 3 have a numeric width to
  // derive from; other number types get width 0.
  if (c.kind == kNumber && d.binding.fixedPrecScale != 0) {
    setFormatName(c, "DOLLAR", 6);
    c.formatDecimals = 2;
    c.formatWidth = static_cast<int16_t>(type == 2 || type == 3 ? dollarWidth(numeric) : 0);
  }

  // The informat mirrors the final format, so this copy has to follow the currency override.
  std::memcpy(writable(c.informatName), c.formatName, static_cast<size_t>(c.formatNameLength));
  c.informatNameLength = c.formatNameLength;
  c.informatWidth = c.formatWidth;
  c.informatDecimals = c.formatDecimals;
  c.nameLength = c.labelLength = static_cast<int16_t>(d.name.length);
  c.recordOffset = static_cast<int32_t>(offset);

  // Every field keeps at least one byte of slack past its value for the NUL
  // the fetch writes after character and binary values.
  if (numberType(type) != nullptr) {
    c.recordLength = 8;
    c.valueLength = 8;
    offset += 8;
  } else if (isBinary(type)) {
    c.recordLength = static_cast<int32_t>(length);
    c.valueLength = valueLength(length);
    c.maxChars = static_cast<int32_t>(length);
    // Adds at least one byte and rounds up to a multiple of 8: a length of 7 takes 8 bytes, a
    // length of 8 takes 16.
    offset += (length + 8) & ~int64_t{7};
  } else if (c.kind == kVarying) {
    // A varying column takes 16 bytes in the record, with its length field in the second 8, while
    // its text goes to a separate area. At offset 24 and area 0, a length of 100 puts the length
    // field at 32 and moves the offsets to 40 and 101.
    c.recordLength = 8;
    c.valueLength = valueLength(length);
    c.maxChars = static_cast<int32_t>(d.binding.columnSize > INT32_MAX ? INT32_MAX : d.binding.columnSize);
    c.varyingLengthOffset = static_cast<int32_t>(offset + 8);
    c.varyingMark = kVaryingMark;
    c.varyingBufferSize = static_cast<int32_t>(length);
    c.packOffset = static_cast<int32_t>(area);
    area += length + 1;
    offset += 16;
  } else {
    // Fixed character storage follows the clamped format width, not the described length. Wide
    // text that is converted to the session encoding reserves one byte more, so width 7 takes 16
    // bytes instead of 8.
    const int64_t width = c.formatWidth;
    c.recordLength = static_cast<int32_t>(width);
    c.valueLength = static_cast<int16_t>(width);
    offset += (width + (isWide(type) && ucs2ToSession(ecb) ? 9 : 8)) & ~int64_t{7};
  }
  // The running totals are 64-bit, so a sum beyond the 32-bit fields is caught here before the
  // next column stores it.
  if (offset > INT32_MAX || area > INT32_MAX) return X_ENOMEM;   // no record of that size can be had
  return 0;
}

}  // namespace

// Entries without a description are passed over, and *index is written only on a match.
StatusCode findcolumn(StatementContext* ctx, const CountedText* name, int32_t* index) {
  const ColumnList* list = ctx->columns;
  const int32_t count = list != nullptr ? list->columnCount : 0;
  for (int32_t i = 0; i < count; ++i) {
    const ColumnDescription* d = list->columns[i].description;
    if (d != nullptr && foldeq(d->name.text, d->name.length, name->text, name->length)) {
      *index = i;
      return 0;
    }
  }
  coreMsgArgs(1, name->text, name->length + 1);
  return IMP_COLUMN_NOT_FOUND;
}

StatusCode ipcolfmt(StatementContext* ctx) {
  ColumnList* list = ctx->columns;
  EngineControlBlock* ecb = engineOf(ctx);
  const int64_t maxLong = maxLongLength(ctx);
  const int32_t count = list != nullptr ? list->entryCount : 0;
  if (count <= 0) return 0;
  // One block serves all entries, 16 bytes each, so three columns need 48. The columns keep
  // pointers into it, so it must live as long as they are used.
  auto* names = static_cast<char*>(poolalloc(ctx->pool, int64_t{kNamePairSize} * count, 0));
  if (names == nullptr) return X_ENOMEM;
  int64_t offset = 0, area = 0;
  for (int32_t i = 0; i < count; ++i) {
    HostColumn& c = list->columns[i];
    // Such an entry takes no room in the record; its name slot simply stays unused.
    if (c.description == nullptr) continue;
    if (StatusCode rc = layOutColumn(ctx, ecb, c, names + int64_t{kNamePairSize} * i, maxLong, offset, area))
      return rc;
  }
  // Runs after the loop because the formats are matched by column name and overwrite the finished
  // layout.
  const OptionEntry* dates = genericOptionRow(ctx->dataSetOptions, kDataSetDateFormats);
  if (dates != nullptr && dates->present != 0 &&
      ctx->file != nullptr && ctx->file->slots[kInputSlot] != nullptr &&
      ctx->file->slots[kInputSlot]->sqlText.length > 0)
    return applydatefmts(ctx);
  return 0;
}

// Walks the option's linked values, with the column name in slot 1 and the format text in slot 3.
// An error stops the walk but keeps what earlier items changed; if a column is named twice, the
// later item wins.
StatusCode applydatefmts(StatementContext* ctx) {
  const OptionEntry* row = genericOptionRow(ctx->dataSetOptions, kDataSetDateFormats);
  if (row == nullptr) return 0;
  EngineControlBlock* ecb = engineOf(ctx);
  for (const OptionValue* item = row->value; item != nullptr; item = item->next) {
    int32_t index = 0;
    if (StatusCode rc = findcolumn(ctx, &item->slot[1], &index)) return rc;
    HostColumn& c = ctx->columns->columns[index];
    // A format given for a column of another type is ignored without being checked, whereas an
    // unknown column name is an error.
    if (!isDateTime(c.description->sqlType)) continue;

    // Parsed into locals: a refused format leaves the column as ipcolfmt made it.
    const HostToken spec{kTokenFormatText, item->slot[3].length, item->slot[3].text};
    char name[kFormatNameSize];
    int32_t handle = 0;
    int16_t width = -1, decimals = -1, widthd = 0, decimalsd = 0;
    if (ipchkfmt(&spec, name, &handle, &width, &decimals, kFormatKind, &widthd, &decimalsd) != 0)
      return kNotDateTimeFormat;
    const int32_t n = trimlen(name, kFormatNameSize, ' ');
    // A leading $ marks a character format, which can never suit a date or time value.
    if (n <= 0 || name[0] == '$' || !ipisdtfmt(name, n)) return kNotDateTimeFormat;

    // The name slots from ipcolfmt hold 8 bytes, so a name of 9 or more moves both names to a new
    // block, informat in the first half and format in the second.
    if (n > kShortNameSize) {
      auto* block = static_cast<char*>(poolalloc(ctx->pool, kLongNameBlock, 0));
      if (block == nullptr) return X_ENOMEM;
      c.informatName = block;
      c.formatName = block + kLongNameBlock / 2;
    }
    std::memcpy(writable(c.informatName), name, static_cast<size_t>(n));
    // Upper-casing comes before the copy into formatName, so both names end up in the same case.
    coreUpcase(writable(c.informatName), n);
    c.informatNameLength = static_cast<int16_t>(n);
    // The parser's -1 for an absent width becomes 0 in the column; the catalog defaults are not
    // used here.
    c.informatWidth = width == -1 ? 0 : width;
    c.informatDecimals = decimals == -1 ? 0 : decimals;

    std::memcpy(writable(c.formatName), c.informatName, static_cast<size_t>(n));
    c.formatNameLength = c.informatNameLength;
    c.formatWidth = c.informatWidth;
    c.formatDecimals = c.informatDecimals;
    if (StatusCode rc = fwColumnFormat(ecb, &c)) return rc;
  }
  return 0;
}

// Parses the text, looks the name up and checks width and decimals against the catalog limits.
// Returns 0 when accepted; a failed parse, lookup or limit check issues a message and gives
// kFormatReported. widthd and decimalsd are filled even then.
StatusCode ipchkfmt(const HostToken* spec, char name[kFormatNameSize], int32_t* handle, int16_t* width,
                    int16_t* decimals, int32_t kind, int16_t* widthd, int16_t* decimalsd) {
  *width = *decimals = -1;
  // Zeroed so that the defaults read as 0 when parsing fails and no lookup takes place.
  FormatInformation info{};
  void* session = sessionHandle();
  int32_t lookupStatus = 0;
  int32_t rc = ttParseFormat(spec, name, width, decimals);
  if (rc == 0) {
    // A lone $ without a width is looked up as $F.
    if (name[0] == '$' && allchar(' ', name + 1, kFormatNameSize - 1) && *width == -1) name[1] = 'F';
    lookupStatus = svcFormatLookup(session, name, kFormatNameSize, kind, &info, handle);
    const int16_t w = *width, d = *decimals;
    // The first failing test decides the code. An absent or zero width or decimals skips its range
    // test, and the catalog default passes even outside the range. Decimals must stay below a
    // given width, so 5.5 is refused unless the format's flag permits it.
    if (lookupStatus < 0)
      rc = 1;
    else if (w > 0 && w != info.defaultWidth && (w < info.minWidth || w > info.maxWidth))
      rc = 2;
    else if (d > 0 && d != info.defaultDecimals && (d < info.minDecimals || d > info.maxDecimals))
      rc = 3;
    else if (w >= 0 && d >= w && (info.flags & kDecimalsMayReachWidth) == 0)
      rc = 4;
    // Has to wait until after the lookup, which is made with the blank name; only the caller and
    // the message see F.
    if (allchar(' ', name, kFormatNameSize)) name[0] = 'F';

    if (rc == 1) {
      svcReportStatus(session, lookupStatus);
      rc = kFormatReported;
    }
  } else if (rc == 1) {
    svcPutMsg(hostMessage(kFormatMessageSet, kBadSpecMessage), spec->length, spec->text);
    rc = kFormatReported;
  }
  // Codes 2 to 4 from the limit checks double as message numbers in the set.
  if (rc >= 2 && rc != kFormatReported) {
    const char* word = "";
    int32_t wordLength = 0;
    if (coreMsgText(kFormatMessageSet, kFormatWordMessage, &word, &wordLength) != 0 || word == nullptr) word = "";
    // The plain numeric format reads better as F(w.d) in the message.
    char shown[kFormatNameSize];
    // The message text is edited in a copy, because name goes back to the caller.
    std::memcpy(shown, name, kFormatNameSize);
    if (name[0] == 'F' && allchar(' ', name + 1, kFormatNameSize - 1)) std::memcpy(shown + 1, "(w.d)", 5);
    svcPutMsg(hostMessage(kFormatMessageSet, rc), word, kFormatNameSize, shown);
    rc = kFormatReported;
  }
  *widthd = *width == -1 ? info.defaultWidth : *width;
  *decimalsd = *decimals == -1 ? info.defaultDecimals : *decimals;
  return rc;
}

// Returns 1 for a date, time or datetime name. Only the first five characters are held against
// PDJUL, so PDJULG passes without a catalog search.
int32_t ipisdtfmt(const char* name, int32_t len) {
  if (name == nullptr || len <= 0) return 0;
  if (foldcmp(name, len < 5 ? len : 5, "PDJUL", 5, 0) == 0) return 1;
  const HostFormatTable table = hostFormatTable();
  for (int32_t i = 0; i < table.count; ++i) {
    const HostFormatRow& row = table.rows[i];
    // A match in another category does not end the search, since the catalog can list one name
    // both as a format and as an informat.
    if (foldcmp(row.name, static_cast<int32_t>(cstrlen(row.name)), name, len, 0) != 0) continue;
    const int32_t clen = static_cast<int32_t>(cstrlen(row.category));
    if (foldcmp(row.category, clen, "date", 4, 0) == 0 || foldcmp(row.category, clen, "datetime", 8, 0) == 0 ||
        foldcmp(row.category, clen, "time", 4, 0) == 0)
      return 1;
  }
  return 0;
}
