// Impala types and the exact moves of values between SQLite and application
// buffers. Doubles never pass through text; DECIMAL and TIMESTAMP are kept as
// exact text (nine fraction digits), so every value comes back bit for bit.
#include <charconv>
#include <cmath>
#include <cstring>

#include "driver.h"

namespace impala {

// Touches ASCII letters alone, whatever the locale, so the bytes of multi-byte UTF-8 characters
// pass through unchanged. The parameter is a copy, and the caller's string stays as it was.
std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Throws and does not return; the prefix, state HY000 and native code are fixed here so that
// callers supply the bare message.
void analysisError(const std::string& text) { throw DriverError{"HY000", "AnalysisException: " + text, 500051}; }
// Throws with native code 0. Code after a call relies on control not coming back: conversions
// below use the checked value without an else.
void fail(const std::string& state, const std::string& text) { throw DriverError{state, text, 0}; }

// Appends to the records already there and returns SQL_ERROR, so a caller can record a failure and
// return its code in one statement.
SQLRETURN Diagnostics::add(const std::string& state, const std::string& message, int32_t native, SQLLEN row) {
  records.push_back({state, native, "[Impala stand-in] " + message, row});
  return SQL_ERROR;
}

// Impala's types with their ODBC description; aliases map onto the first word.
struct TypeRow {
  // Lower-case name and lookup key; it must match ImpalaType::word exactly, since comparisons are
  // case-sensitive.
  const char* word;
  SQLSMALLINT sqlType;
  // Zero in the decimal, varchar and char rows, whose size depends on the precision; ImpalaType
  // answers for those before it looks here.
  SQLULEN size;
  SQLSMALLINT digits;
  SQLLEN octets;
  // Also decides how values convert: isInteger() tests this string, so boolean takes the integer
  // path in storeAs.
  const char* affinity;
};
// The order matters: row() falls back to index 7, which must stay the string entry. Insert new
// types after it or change that index too.
constexpr TypeRow kTypes[] = {
    {"tinyint", SQL_TINYINT, 3, 0, 1, "INTEGER"},
    {"smallint", SQL_SMALLINT, 5, 0, 2, "INTEGER"},
    {"int", SQL_INTEGER, 10, 0, 4, "INTEGER"},
    {"bigint", SQL_BIGINT, 19, 0, 8, "INTEGER"},
    {"float", SQL_REAL, 7, 0, 4, "REAL"},
    {"double", SQL_DOUBLE, 15, 0, 8, "REAL"},
    {"decimal", SQL_DECIMAL, 0, 0, 0, "TEXT"},
    {"string", SQL_VARCHAR, 32767, 0, 32767, "TEXT"},
    {"varchar", SQL_VARCHAR, 0, 0, 0, "TEXT"},
    {"char", SQL_CHAR, 0, 0, 0, "TEXT"},
    {"boolean", SQL_BIT, 1, 0, 1, "INTEGER"},
    {"timestamp", SQL_TYPE_TIMESTAMP, 29, 9, 16, "TEXT"},
    {"date", SQL_TYPE_DATE, 10, 0, 6, "TEXT"},
    {"binary", SQL_VARBINARY, 32767, 0, 32767, "BLOB"},
};
// Linear search by canonical word. Aliases are not resolved here; parseTypeText has replaced them
// by the time it builds a type.
static const TypeRow& row(const std::string& word) {
  // The first letter first: this runs for every value converted.
  for (const TypeRow& r : kTypes)
    if (word[0] == r.word[0] && word == r.word) return r;
  // An unknown or empty word is described as string instead of failing, which is why parseTypeText
  // does its own search to reject unknown names.
  return kTypes[7];
}

// Gives the canonical spelling, which parseTypeText reads back to the same type, for example
// "decimal(10,2)" or "varchar(20)".
std::string ImpalaType::text() const {
  if (word == "decimal") return "decimal(" + std::to_string(precision) + "," + std::to_string(scale) + ")";
  if (word == "varchar" || word == "char") return word + "(" + std::to_string(precision) + ")";
  return word;
}
SQLSMALLINT ImpalaType::sqlType() const { return row(word).sqlType; }
// For these three types the precision field holds the size: total digits for decimal, declared
// length for varchar and char.
SQLULEN ImpalaType::columnSize() const {
  if (word == "decimal" || word == "varchar" || word == "char") return SQLULEN(precision);
  return row(word).size;
}
SQLSMALLINT ImpalaType::digits() const { return word == "decimal" ? SQLSMALLINT(scale) : row(word).digits; }
SQLLEN ImpalaType::octetLength() const {
  // Two more than the digits, for the sign and the decimal point: decimal(10,2) gives 12.
  if (word == "decimal") return precision + 2;
  if (word == "varchar" || word == "char") return precision;
  return row(word).octets;
}
// Widths in characters, sign included: a tinyint needs 4 for "-128", a bigint 20 for
// "-9223372036854775808", a double 24 for its longest shortest-form text. Types not listed are as
// wide as their column size.
SQLLEN ImpalaType::displaySize() const {
  if (word == "decimal") return precision + 2;
  if (word == "float") return 14;
  if (word == "double") return 24;
  if (word == "bigint") return 20;
  if (word == "int") return 11;
  if (word == "smallint") return 6;
  if (word == "tinyint") return 4;
  return SQLLEN(columnSize());
}
const char* ImpalaType::affinity() const { return row(word).affinity; }
// True for boolean as well, which is stored as 0 or 1.
bool ImpalaType::isInteger() const { return std::strcmp(affinity(), "INTEGER") == 0; }
bool ImpalaType::isFloating() const { return word == "float" || word == "double"; }

// Parses a type as Impala's grammar has it: "DECIMAL(10, 2)", "varchar(20)", "INTEGER".
std::optional<ImpalaType> parseTypeText(const std::string& text) {
  // Blanks go first, so "DECIMAL(10, 2)" is parsed as "decimal(10,2)" and the number parser below
  // need not skip spaces.
  std::string t;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') t += c;
  t = lower(t);
  // Without a parenthesis find() gives npos and the whole text is the word, leaving args empty.
  std::string word = t.substr(0, t.find('('));
  std::string args = word.size() < t.size() ? t.substr(word.size()) : "";
  static const std::map<std::string, std::string> aliases = {{"integer", "int"}, {"real", "double"}, {"dec", "decimal"}};
  if (auto a = aliases.find(word); a != aliases.end()) word = a->second;
  // Searches the table directly because row() would turn an unknown name into string.
  bool known = false;
  for (const TypeRow& r : kTypes) known = known || word == r.word;
  if (!known) return std::nullopt;
  ImpalaType type{word};
  std::vector<int32_t> numbers;
  if (!args.empty()) {
    // A lone "(" fails here as well, so args has at least two characters when the parentheses are
    // cut off below.
    if (args.front() != '(' || args.back() != ')') return std::nullopt;
    std::string inner = args.substr(1, args.size() - 2);
    size_t at = 0;
    // The test is <= so that an empty last part is still visited: "()" and "(10,)" reach the empty
    // check and are refused instead of passing as fewer numbers.
    while (at <= inner.size()) {
      size_t comma = inner.find(',', at);
      std::string part = inner.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
      int32_t n = 0;
      auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), n);
      // The end pointer must reach the end of the part; otherwise "10x" would be taken as 10. A
      // number too large for int32_t is refused through ec.
      if (part.empty() || ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
      numbers.push_back(n);
      if (comma == std::string::npos) break;
      at = comma + 1;
    }
  }
  if (word == "decimal") {
    if (numbers.size() > 2) return std::nullopt;
    // A bare "decimal" becomes decimal(9,0), and a single number is the precision with scale 0.
    // The limits checked next keep the scale within the precision, which decimalText relies on.
    type.precision = numbers.empty() ? 9 : numbers[0];
    type.scale = numbers.size() == 2 ? numbers[1] : 0;
    if (type.precision < 1 || type.precision > 38 || type.scale < 0 || type.scale > type.precision) return std::nullopt;
  } else if (word == "varchar" || word == "char") {
    // The length is mandatory: "varchar" alone is refused, as are two numbers.
    if (numbers.size() != 1) return std::nullopt;
    type.precision = numbers[0];
    if (type.precision < 1 || type.precision > (word == "char" ? 255 : 65535)) return std::nullopt;
  } else if (!numbers.empty()) {
    // The remaining types take no arguments, so "int(11)" is refused.
    return std::nullopt;
  }
  return type;
}

// Timestamps as text: "YYYY-MM-DD HH:MM:SS" and, when there is a fraction, nine digits.
std::string formatTimestamp(const SQL_TIMESTAMP_STRUCT& ts) {
  char out[40];
  // Fields that would not fit their fixed width go through snprintf, which can widen them. The
  // hand-written path below would silently drop their leading digits.
  if (ts.year < 0 || ts.year > 9999 || ts.month > 99 || ts.day > 99 || ts.hour > 99 || ts.minute > 99 ||
      ts.second > 99 || ts.fraction > 999999999) {
    int n = snprintf(out, sizeof out, "%04d-%02u-%02u %02u:%02u:%02u", int(ts.year), unsigned(ts.month),
                     unsigned(ts.day), unsigned(ts.hour), unsigned(ts.minute), unsigned(ts.second));
    if (ts.fraction) snprintf(out + n, sizeof out - n, ".%09u", unsigned(ts.fraction));
    return out;
  }
  // The usual case by hand: every timestamp stored or copied passes here.
  auto digits = [](char* at, unsigned value, int width) {
    // Fills from the right, so short values get leading zeros: 7 in width 2 becomes "07".
    for (int i = width - 1; i >= 0; --i, value /= 10) at[i] = char('0' + value % 10);
  };
  digits(out, unsigned(ts.year), 4), out[4] = '-', digits(out + 5, ts.month, 2), out[7] = '-';
  digits(out + 8, ts.day, 2), out[10] = ' ', digits(out + 11, ts.hour, 2), out[13] = ':';
  digits(out + 14, ts.minute, 2), out[16] = ':', digits(out + 17, ts.second, 2);
  // Date and time fill positions 0 to 18. A fraction adds a point and nine digits, 29 characters
  // in all; a zero fraction is left out entirely.
  size_t n = 19;
  if (ts.fraction) out[19] = '.', digits(out + 20, ts.fraction, 9), n = 29;
  return std::string(out, n);
}

// Reads exactly count digits at a position, refusing to run past the end. The result is meaningful
// only when it returns true. Callers ask for at most nine digits, so an unsigned cannot overflow.
static bool digitsAt(const std::string& s, size_t at, size_t count, unsigned& out) {
  if (at + count > s.size()) return false;
  out = 0;
  for (size_t k = at; k < at + count; ++k) {
    if (s[k] < '0' || s[k] > '9') return false;
    out = out * 10 + unsigned(s[k] - '0');
  }
  return true;
}

// Accepts "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS" and a fraction of up to nine digits.
bool parseTimestamp(const std::string& text, SQL_TIMESTAMP_STRUCT& ts) {
  // Cleared first, so a refused text leaves zeros behind and a plain date gets midnight.
  ts = {};
  unsigned y, mo, d, h = 0, mi = 0, se = 0, frac = 0;
  // The length test comes before text[4] and text[7] are read; the order of these conditions keeps
  // the indexing in bounds.
  if (!digitsAt(text, 0, 4, y) || text.size() < 10 || text[4] != '-' || !digitsAt(text, 5, 2, mo) ||
      text[7] != '-' || !digitsAt(text, 8, 2, d))
    return false;
  if (text.size() > 10) {
    if ((text[10] != ' ' && text[10] != 'T') || !digitsAt(text, 11, 2, h) || text.size() < 19 || text[13] != ':' ||
        !digitsAt(text, 14, 2, mi) || text[16] != ':' || !digitsAt(text, 17, 2, se))
      return false;
    if (text.size() > 19) {
      // The size is above 19 here, so the subtraction cannot wrap. A trailing point without digits
      // gives 0 and is refused.
      size_t count = text.size() - 20;
      if (text[19] != '.' || count == 0 || count > 9 || !digitsAt(text, 20, count, frac)) return false;
      // Scales the fraction to nanoseconds: ".5" reads as 5 and is multiplied by ten eight times,
      // giving 500000000.
      for (size_t k = count; k < 9; ++k) frac *= 10;
    }
  }
  if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 59) return false;
  ts.year = SQLSMALLINT(y);
  ts.month = SQLUSMALLINT(mo);
  ts.day = SQLUSMALLINT(d);
  ts.hour = SQLUSMALLINT(h);
  ts.minute = SQLUSMALLINT(mi);
  ts.second = SQLUSMALLINT(se);
  ts.fraction = frac;
  return true;
}

// to_chars without a precision writes the shortest text that reads back to the same double, which
// fits the buffer easily. NaN and the infinities are spelled here, in forms that strtod in
// numberOf reads back.
static std::string realText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  char out[40];
  auto [end, ec] = std::to_chars(out, out + sizeof out, d);
  return std::string(out, end);
}

// DECIMAL text with exactly the type's scale, rounded half away from zero;
// a value with more integer digits than the type holds is refused.
static std::string decimalText(const std::string& in, const ImpalaType& type) {
  // Works on a copy so that error messages can quote the input as it came.
  std::string s = in;
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.erase(0, 1);
  size_t dot = s.find('.');
  std::string whole = s.substr(0, dot), frac = dot == std::string::npos ? "" : s.substr(dot + 1);
  // One side of the point may be empty, so ".5" and "5." pass. An exponent such as "1e5", a second
  // sign or a second point is refused.
  if ((whole.empty() && frac.empty()) || whole.find_first_not_of("0123456789") != std::string::npos ||
      frac.find_first_not_of("0123456789") != std::string::npos)
    fail("22018", "invalid DECIMAL value: " + in);
  // Must be decided before the resize below drops the digit it looks at. The first dropped digit
  // settles it, and since the sign is held apart, halves move away from zero.
  bool roundUp = frac.size() > size_t(type.scale) && frac[type.scale] >= '5';
  frac.resize(type.scale, '0');
  // Joining both parts lets a carry run across the point. With scale 2, "9.995" gives "999", the
  // nines turn to "000", a 1 goes in front, and "1000" is split again as "10.00".
  std::string digits = whole + frac;
  if (roundUp) {
    size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
    if (k == 0) digits.insert(0, "1"); else digits[k - 1]++;
  }
  // Finds nothing when all digits are zero; the sign is then dropped, so "-0.001" at scale 2
  // becomes "0.00", not "-0.00".
  size_t first = digits.find_first_not_of('0');
  std::string intPart = digits.substr(0, digits.size() - type.scale);
  // For an integer part of zeros the search gives npos, and min() turns that into erasing the
  // whole part; "0" is put back below.
  intPart.erase(0, std::min(intPart.find_first_not_of('0'), intPart.size()));
  // Checked after rounding, because a carry can add a digit: "99.995" for decimal(4,2) becomes
  // 100.00 and is refused.
  if (int32_t(intPart.size()) > type.precision - type.scale) fail("22003", "DECIMAL value out of range: " + in);
  std::string out = (negative && first != std::string::npos ? "-" : "") + (intPart.empty() ? "0" : intPart);
  if (type.scale) out += "." + digits.substr(digits.size() - type.scale);
  return out;
}

std::string valueText(const Value& v, const ImpalaType& type) {
  switch (v.kind) {
    case Kind::Int: return std::to_string(v.i);
    case Kind::Real: return realText(v.d);
    default: return v.s;
  }
}

// Numeric reading of a value, or nothing for NULL, blobs and text that is not entirely a number.
// The words true and false count as 1 and 0 in any letter case.
static std::optional<double> numberOf(const Value& v) {
  if (v.kind == Kind::Int) return double(v.i);
  if (v.kind == Kind::Real) return v.d;
  if (v.kind != Kind::Text) return std::nullopt;
  std::string t = lower(v.s);
  if (t == "true") return 1.0;
  if (t == "false") return 0.0;
  char* end = nullptr;
  double d = strtod(v.s.c_str(), &end);
  // strtod stops at the first character it cannot use, so anything left over means no number.
  // Empty text needs its own test, since it leaves nothing over.
  if (v.s.empty() || *end) return std::nullopt;
  return d;
}

// Converts a value to the form in which a column of this type holds it, or throws with the
// SQLSTATE for the failure. NULL passes unchanged for every type.
Value storeAs(Value v, const ImpalaType& type) {
  if (v.kind == Kind::Null) return v;
  const std::string& w = type.word;
  if (type.isInteger()) {
    if (v.kind == Kind::Text) {
      int64_t n = 0;
      auto [end, ec] = std::from_chars(v.s.data(), v.s.data() + v.s.size(), n);
      // Whole-number text is read as an integer before any double is tried: "9007199254740993"
      // would otherwise come out as 9007199254740992. The second call then applies the range
      // check.
      if (ec == std::errc() && end == v.s.data() + v.s.size()) return storeAs(Value::ofInt(n), type);
    }
    if (v.kind != Kind::Int) {
      std::optional<double> d = numberOf(v);
      // The upper bound is 2^63 with >=, because INT64_MAX has no exact double. Casting anything
      // outside these bounds, or a NaN, to int64_t would be undefined.
      if (!d || !std::isfinite(*d) || *d >= 9223372036854775808.0 || *d < -9223372036854775808.0)
        fail("22018", "value not valid for " + type.text() + ": " + valueText(v, type));
      v = Value::ofInt(int64_t(std::trunc(*d)));
    }
    if (w == "boolean") return Value::ofInt(v.i != 0);
    int64_t limit = w == "tinyint" ? 127 : w == "smallint" ? 32767 : w == "int" ? 2147483647 : INT64_MAX;
    // The lower bound is one further from zero, as in tinyint's -128. Written as -limit - 1 it
    // also reaches INT64_MIN without overflow.
    if (v.i > limit || v.i < -limit - 1) fail("22003", "numeric value out of range for " + type.text());
    return v;
  }
  if (type.isFloating()) {
    std::optional<double> d = numberOf(v);
    if (!d) fail("22018", "value not valid for " + type.text() + ": " + v.s);
    // Rounds to single precision at once, so the stored value is the one a float can hold: 0.1
    // becomes about 0.100000001.
    return Value::ofReal(w == "float" ? double(float(*d)) : *d);
  }
  if (w == "decimal") {
    if (v.kind == Kind::Real) {
      if (!std::isfinite(v.d)) fail("22003", "DECIMAL value out of range");
      // Large enough for the biggest double: 309 integer digits, sign, point and up to 38
      // decimals.
      char out[400];
      // Printing already rounds to the scale, so decimalText has no extra digits to round here; it
      // checks the range and removes the sign from a zero.
      snprintf(out, sizeof out, "%.*f", type.scale, v.d);
      return Value::ofText(decimalText(out, type));
    }
    return Value::ofText(decimalText(valueText(v, type), type));
  }
  if (w == "timestamp" || w == "date") {
    SQL_TIMESTAMP_STRUCT ts;
    if (v.kind != Kind::Text || !parseTimestamp(v.s, ts)) fail("22007", "invalid " + w + " value: " + valueText(v, type));
    // Text with a time of day is accepted for a date, and the time is cut off.
    if (w == "date") return Value::ofText(formatTimestamp(ts).substr(0, 10));
    // Reformatting gives equal moments one spelling: "2024-01-02T03:04:05.5" is stored as
    // "2024-01-02 03:04:05.500000000".
    return Value::ofText(formatTimestamp(ts));
  }
  if (w == "binary") {
    if (v.kind == Kind::Text) v.kind = Kind::Blob;
    return v;
  }
  std::string s = valueText(v, type);
  // Lengths count bytes. Longer varchar text is cut without an error, while char is cut or padded
  // with blanks to its exact length: "ab" in char(4) gets two blanks.
  if (w == "varchar" && s.size() > size_t(type.precision)) s.resize(type.precision);
  if (w == "char") s.resize(type.precision, ' ');
  return Value::ofText(s);
}

// UTF-8 <-> UTF-16 for the wide C type.
static void toUtf16(const std::string& s, std::u16string& out) {
  out.clear();
  for (size_t k = 0; k < s.size();) {
    unsigned char c = s[k];
    uint32_t cp = c;
    size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    // Keeps the payload bits of the lead byte: five for a two-byte sequence, four for three bytes,
    // three for four.
    if (n > 1) cp = c & (0x3F >> (n - 1));
    // The size test stops a sequence cut off at the end of the string from reading beyond it.
    for (size_t j = 1; j < n && k + j < s.size(); ++j) cp = (cp << 6) | (s[k + j] & 0x3F);
    k += n;
    if (cp >= 0x10000) {
      // Code points above 0xFFFF become a surrogate pair: U+1F600 leaves 0xF600, whose upper ten
      // bits give 0xD83D and lower ten 0xDE00.
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
  }
}
static std::string fromUtf16(const char16_t* p, size_t n) {
  std::string out;
  for (size_t k = 0; k < n; ++k) {
    uint32_t cp = p[k];
    // Joins a surrogate pair into one code point, consuming the second unit through ++k, so it
    // takes four UTF-8 bytes and not two separate sequences.
    if (cp >= 0xD800 && cp < 0xDC00 && k + 1 < n) cp = 0x10000 + ((cp - 0xD800) << 10) + (p[++k] - 0xDC00);
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// The C type used when the application binds SQL_C_DEFAULT. Decimal falls to the default case and
// moves as characters, which keeps its digits exact.
static SQLSMALLINT defaultCType(const ImpalaType& t) {
  switch (t.sqlType()) {
    case SQL_TINYINT: return SQL_C_STINYINT;
    case SQL_SMALLINT: return SQL_C_SSHORT;
    case SQL_INTEGER: return SQL_C_SLONG;
    case SQL_BIGINT: return SQL_C_SBIGINT;
    case SQL_REAL: return SQL_C_FLOAT;
    case SQL_DOUBLE: return SQL_C_DOUBLE;
    case SQL_BIT: return SQL_C_BIT;
    case SQL_TYPE_TIMESTAMP: return SQL_C_TYPE_TIMESTAMP;
    case SQL_TYPE_DATE: return SQL_C_TYPE_DATE;
    case SQL_VARBINARY: return SQL_C_BINARY;
    default: return SQL_C_CHAR;
  }
}

// Zero means that the type has no fixed size here, as with character and binary data, or is not
// known.
size_t cTypeSize(SQLSMALLINT c) {
  switch (c) {
    case SQL_C_DOUBLE: case SQL_C_SBIGINT: case SQL_C_UBIGINT: return 8;
    case SQL_C_FLOAT: case SQL_C_SLONG: case SQL_C_LONG: case SQL_C_ULONG: return 4;
    case SQL_C_SSHORT: case SQL_C_SHORT: case SQL_C_USHORT: return 2;
    case SQL_C_STINYINT: case SQL_C_TINYINT: case SQL_C_UTINYINT: case SQL_C_BIT: return 1;
    case SQL_C_TYPE_TIMESTAMP: case SQL_C_TIMESTAMP: return sizeof(SQL_TIMESTAMP_STRUCT);
    case SQL_C_TYPE_DATE: case SQL_C_DATE: return sizeof(SQL_DATE_STRUCT);
    case SQL_C_TYPE_TIME: case SQL_C_TIME: return sizeof(SQL_TIME_STRUCT);
    default: return 0;
  }
}

// Copies bytes because an application buffer need not be aligned for T. It writes sizeof(T) bytes,
// so the casts at the call sites decide how much of the buffer is touched.
template <typename T>
static void put(SQLPOINTER data, T v) { std::memcpy(data, &v, sizeof v); }

// Delivers one value into an application buffer. A non-null offset carries progress between calls
// for the same value, so it must start at 0 for each new value; a null offset means a single
// delivery.
SQLRETURN valueToC(const Value& v, const ImpalaType& type, const Binding& b, SQLPOINTER data, SQLLEN* indicator,
                   SQLLEN* offset, TextScratch& scratch) {
  if (v.kind == Kind::Null) {
    if (!indicator) fail("22002", "indicator variable required but not supplied");
    *indicator = SQL_NULL_DATA;
    return SQL_SUCCESS;
  }
  SQLSMALLINT c = b.cType == SQL_C_DEFAULT ? defaultCType(type) : b.cType;
  auto setLength = [&](SQLLEN n) { if (indicator) *indicator = n; };
  // Character and binary data move in pieces when the buffer is short.
  if (c == SQL_C_CHAR || c == SQL_C_WCHAR || c == SQL_C_BINARY) {
    // The scratch strings are reused from call to call, so their capacity is kept and most values
    // need no new allocation.
    std::string& bytes = scratch.bytes;
    std::u16string& wide = scratch.wide;
    if (v.kind == Kind::Blob || (c == SQL_C_BINARY && v.kind == Kind::Text))
      bytes.assign(v.s);
    else
      bytes = valueText(v, type);
    size_t unit = 1, terminator = c == SQL_C_BINARY ? 0 : 1;
    if (c == SQL_C_WCHAR) {
      toUtf16(bytes, wide);
      // From here on the UTF-16 text is handled as bytes, so lengths and the offset mean bytes for
      // every type.
      bytes.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
      unit = 2;
    }
    size_t from = offset ? size_t(*offset) : 0;
    // An empty value also has nothing left at offset 0, but its first call must still report
    // length 0 and write the terminator; hence the test for from > 0.
    if (offset && from > 0 && from >= bytes.size()) return SQL_NO_DATA;
    size_t left = bytes.size() - from;
    // Reports what remained before this piece, not what is copied. Ten characters read through a
    // five-byte buffer report 10, 6 and 2 while 4, 4 and 2 are moved, and a fourth call gets
    // SQL_NO_DATA.
    setLength(SQLLEN(left));
    // Without a buffer this is a length query; the offset stays put, so the data can still be
    // fetched.
    if (!data) return SQL_SUCCESS;
    size_t room = b.bufferLength > 0 ? size_t(b.bufferLength) : 0;
    // Reserves the terminator and rounds down to whole units: a seven-byte wide buffer takes four
    // bytes of text. The comparison keeps the unsigned subtraction from wrapping.
    size_t fits = room >= terminator * unit ? (room - terminator * unit) / unit * unit : 0;
    size_t n = std::min(left, fits);
    std::memcpy(data, bytes.data() + from, n);
    if (terminator && room >= unit) std::memset(static_cast<char*>(data) + n, 0, unit);
    if (offset) *offset = SQLLEN(from + n);
    if (n < left) return SQL_SUCCESS_WITH_INFO;
    return SQL_SUCCESS;
  }
  // Fixed-size values are delivered whole, so the offset serves merely as a flag that the value
  // has been taken.
  if (offset && *offset > 0) return SQL_NO_DATA;
  if (offset) *offset = 1;
  if (c == SQL_C_TYPE_TIMESTAMP || c == SQL_C_TIMESTAMP || c == SQL_C_TYPE_DATE || c == SQL_C_DATE ||
      c == SQL_C_TYPE_TIME || c == SQL_C_TIME) {
    SQL_TIMESTAMP_STRUCT ts;
    if (v.kind != Kind::Text || !parseTimestamp(v.s, ts)) fail("22018", "value is not a date or time: " + valueText(v, type));
    if (c == SQL_C_TYPE_DATE || c == SQL_C_DATE) {
      put(data, SQL_DATE_STRUCT{ts.year, ts.month, ts.day});
      setLength(sizeof(SQL_DATE_STRUCT));
    } else if (c == SQL_C_TYPE_TIME || c == SQL_C_TIME) {
      // The date and the fraction are dropped; a value holding just a date gives 00:00:00.
      put(data, SQL_TIME_STRUCT{ts.hour, ts.minute, ts.second});
      setLength(sizeof(SQL_TIME_STRUCT));
    } else {
      put(data, ts);
      setLength(sizeof(SQL_TIMESTAMP_STRUCT));
    }
    return SQL_SUCCESS;
  }
  std::optional<double> d = numberOf(v);
  if (!d) fail("22018", "value is not a number: " + valueText(v, type));
  // Integer targets take integers exactly, never through a double.
  int64_t n = v.kind == Kind::Int ? v.i : int64_t(std::trunc(*d));
  // Text holding a whole number replaces the truncated double, so large values stay exact. "12.7"
  // is not consumed fully and keeps the truncated 12.
  if (v.kind == Kind::Text) {
    int64_t exact = 0;
    auto [end, ec] = std::from_chars(v.s.data(), v.s.data() + v.s.size(), exact);
    if (ec == std::errc() && end == v.s.data() + v.s.size()) n = exact;
  }
  // Runs before put in each case below, so a value out of range throws without touching the
  // buffer.
  auto range = [&](int64_t lo, int64_t hi) {
    if (n < lo || n > hi) fail("22003", "numeric value out of range");
  };
  switch (c) {
    case SQL_C_DOUBLE: put(data, v.kind == Kind::Int ? double(v.i) : *d); setLength(8); break;
    case SQL_C_FLOAT: put(data, float(*d)); setLength(4); break;
    case SQL_C_SBIGINT: put(data, int64_t(n)); setLength(8); break;
    case SQL_C_UBIGINT: range(0, INT64_MAX); put(data, uint64_t(n)); setLength(8); break;
    case SQL_C_SLONG: case SQL_C_LONG: range(INT32_MIN, INT32_MAX); put(data, int32_t(n)); setLength(4); break;
    case SQL_C_ULONG: range(0, UINT32_MAX); put(data, uint32_t(n)); setLength(4); break;
    case SQL_C_SSHORT: case SQL_C_SHORT: range(INT16_MIN, INT16_MAX); put(data, int16_t(n)); setLength(2); break;
    case SQL_C_USHORT: range(0, UINT16_MAX); put(data, uint16_t(n)); setLength(2); break;
    case SQL_C_STINYINT: case SQL_C_TINYINT: range(-128, 127); put(data, int8_t(n)); setLength(1); break;
    case SQL_C_UTINYINT: range(0, 255); put(data, uint8_t(n)); setLength(1); break;
    case SQL_C_BIT: range(0, 1); put(data, uint8_t(n)); setLength(1); break;
    default: fail("HYC00", "C type " + std::to_string(c) + " is not supported");
  }
  return SQL_SUCCESS;
}

// Reads one bound parameter into a Value and, when the target type is known, converts it by the
// same storeAs rules. A missing indicator means null-terminated data.
Value paramToValue(const Binding& b, SQLPOINTER data, SQLLEN* indicator, const std::optional<ImpalaType>& target) {
  SQLLEN len = indicator ? *indicator : SQL_NTS;
  // A null pointer counts as NULL unless the length is explicitly 0.
  if (len == SQL_NULL_DATA || (!data && len != 0)) return Value{};
  SQLSMALLINT c = b.cType;
  if (c == SQL_C_DEFAULT) c = b.sqlType == SQL_DOUBLE ? SQL_C_DOUBLE : SQL_C_CHAR;
  Value v;
  switch (c) {
    case SQL_C_CHAR: {
      const char* p = static_cast<const char*>(data);
      // A given length is used as it stands, so embedded NUL characters are kept; a negative one
      // means reading up to the terminator.
      v = Value::ofText(len == SQL_NTS || len < 0 ? std::string(p) : std::string(p, size_t(len)));
      break;
    }
    case SQL_C_WCHAR: {
      const char16_t* p = static_cast<const char16_t*>(data);
      size_t n = 0;
      if (len == SQL_NTS || len < 0) while (p[n]) ++n;
      else n = size_t(len) / 2;
      v = Value::ofText(fromUtf16(p, n));
      break;
    }
    case SQL_C_BINARY: {
      v.kind = Kind::Blob;
      v.s.assign(static_cast<const char*>(data), len < 0 ? 0 : size_t(len));
      break;
    }
    case SQL_C_DOUBLE: { double d; std::memcpy(&d, data, 8); v = Value::ofReal(d); break; }
    case SQL_C_FLOAT: { float f; std::memcpy(&f, data, 4); v = Value::ofReal(f); break; }
    case SQL_C_SBIGINT: case SQL_C_UBIGINT: { int64_t n; std::memcpy(&n, data, 8); v = Value::ofInt(n); break; }
    case SQL_C_SLONG: case SQL_C_LONG: { int32_t n; std::memcpy(&n, data, 4); v = Value::ofInt(n); break; }
    // Read as unsigned before widening, so 4000000000 stays positive.
    case SQL_C_ULONG: { uint32_t n; std::memcpy(&n, data, 4); v = Value::ofInt(n); break; }
    case SQL_C_SSHORT: case SQL_C_SHORT: { int16_t n; std::memcpy(&n, data, 2); v = Value::ofInt(n); break; }
    case SQL_C_USHORT: { uint16_t n; std::memcpy(&n, data, 2); v = Value::ofInt(n); break; }
    case SQL_C_STINYINT: case SQL_C_TINYINT: v = Value::ofInt(*static_cast<const int8_t*>(data)); break;
    case SQL_C_UTINYINT: case SQL_C_BIT: v = Value::ofInt(*static_cast<const uint8_t*>(data)); break;
    case SQL_C_TYPE_TIMESTAMP: case SQL_C_TIMESTAMP: {
      SQL_TIMESTAMP_STRUCT ts;
      std::memcpy(&ts, data, sizeof ts);
      // Checked before formatting, since a larger fraction would need more than nine digits.
      if (ts.fraction > 999999999) fail("22008", "timestamp fraction out of range");
      v = Value::ofText(formatTimestamp(ts));
      if (target && target->word == "date") v.s.resize(10);
      break;
    }
    case SQL_C_TYPE_DATE: case SQL_C_DATE: {
      SQL_DATE_STRUCT d;
      std::memcpy(&d, data, sizeof d);
      SQL_TIMESTAMP_STRUCT ts{d.year, d.month, d.day, 0, 0, 0, 0};
      v = Value::ofText(formatTimestamp(ts).substr(0, 10));
      break;
    }
    case SQL_C_TYPE_TIME: case SQL_C_TIME:
      // fail throws, so control does not run into the default case.
      fail("HY000", "AnalysisException: Impala has no TIME type");
    default:
      fail("HYC00", "C type " + std::to_string(c) + " is not supported for parameters");
  }
  return target ? storeAs(v, *target) : v;
}

}  // namespace impala
