// The host's read and write roads through the engine's routine vector: the
// records a host keeps for one statement, the order of the calls, and the
// host's view of the values in its record. See tablehost.h.
#include "host/runtime/tablehost.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frame/filerecord.h"
#include "frame/routines.h"
#include "frame/xdbislots.h"
#include "host/runtime/dates.h"
#include "host/runtime/messages.h"
#include "host/runtime/optionservice.h"
#include "host/runtime/standin.h"

namespace tablehost {
namespace {

// A vector routine as the engine declares it.
template <auto& Routine>
auto* vec(VectorRoutine* slot) {
  // The cast restores the signature the engine declares for the named routine, so the compiler
  // checks the arguments of each call. The slot passed in has to be the one that holds this
  // routine.
  return reinterpret_cast<std::remove_reference_t<decltype(Routine)>*>(slot);
}

constexpr uint8_t kNumberKind = 1, kCharKind = 2, kVaryingKind = 6;
constexpr uint32_t kVaryingWanted = 0x2;
constexpr int kSecondsPerDay = 86400;

// Numbers start at 1 and are handed out atomically, so statements made on different threads never
// share one until the counter wraps.
std::atomic<int32_t> g_statementNumber{1};

void destroyPool(MemoryPool* pool) {
  using DestroyFn = int32_t(MemoryPool*);
  // Goes through the host table rather than calling a function directly, so it uses whatever
  // routine is installed in slot 39:35 at that moment.
  reinterpret_cast<DestroyFn*>(standin::slot(39, 35))(pool);
}

// Copies nothing: the result points into s, which must stay alive and unchanged for as long as the
// result is used.
CountedText counted(const std::string& s) {
  const auto n = static_cast<int32_t>(s.size());
  return CountedText{n, n, const_cast<char*>(s.data()), nullptr};
}

std::string_view trimmed(std::string_view t) {
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  return t;
}

// Whole unsigned digits of exactly `n` characters at t[at].
bool digits(std::string_view t, size_t at, size_t n, int64_t* out) {
  // Callers ask for at most nine digits, so v can't overflow. The result is stored only after
  // every character has passed.
  if (at + n > t.size()) return false;
  int64_t v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
  }
  *out = v;
  return true;
}

bool parseDate(std::string_view t, double* out) {
  int64_t y, m, d;
  if (t.size() != 10 || t[4] != '-' || t[7] != '-' || !digits(t, 0, 4, &y) || !digits(t, 5, 2, &m) ||
      !digits(t, 8, 2, &d) || m < 1 || m > 12 || d < 1 || d > 31)
    return false;
  // The checks above allow day 31 in any month. Converting to a day number and back shows whether
  // the date exists, because one that doesn't comes back as a different date.
  const int64_t days = standin::daysFromCivil(y, m, d);
  int64_t yy, mm, dd;
  standin::civilFromDays(days, &yy, &mm, &dd);
  if (yy != y || mm != m || dd != d) return false;   // 2021-02-30
  *out = static_cast<double>(days);
  return true;
}

// hh:mm:ss with an optional fraction of up to nine digits.
bool parseTime(std::string_view t, double* out) {
  int64_t h, m, s;
  if (t.size() < 8 || t[2] != ':' || t[5] != ':' || !digits(t, 0, 2, &h) || !digits(t, 3, 2, &m) ||
      !digits(t, 6, 2, &s) || h > 23 || m > 59 || s > 59)
    return false;
  double fraction = 0;
  if (t.size() > 8) {
    // The 9 covers hh:mm:ss and the point. For "12:30:15.25" n is 2 and f is 25, which gives 45015
    // + 0.25 seconds; "12:30:15." has n = 0 and is refused.
    const size_t n = t.size() - 9;
    int64_t f;
    if (t[8] != '.' || n < 1 || n > 9 || !digits(t, 9, n, &f)) return false;
    fraction = static_cast<double>(f) / std::pow(10.0, static_cast<double>(n));
  }
  *out = static_cast<double>(h * 3600 + m * 60 + s) + fraction;
  return true;
}

// Texts of values written into a buffer of kValueTextRoom bytes, with no
// allocation: zavhost prints every value of every row through them.

// Shortest scientific digits ("-1.25e+02") written out in plain notation ("-125").
char* plainNumber(std::string_view scientific, char* out) {
  const size_t e = scientific.find('e');
  char digits[32];
  size_t count = 0;
  for (char c : scientific.substr(0, e)) {
    if (c == '-') *out++ = c;
    else if (c != '.' && count < sizeof digits) digits[count++] = c;
  }
  int exponent = 0;
  std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+' ? 1 : 0), scientific.data() + scientific.size(),
                  exponent);
  // The point goes after digit exponent + 1.
  const int point = exponent + 1;
  if (point <= 0) {
    *out++ = '0';
    *out++ = '.';
    std::memset(out, '0', static_cast<size_t>(-point));
    out += -point;
    std::memcpy(out, digits, count);
    return out + count;
  }
  const auto whole = static_cast<size_t>(point);
  if (whole >= count) {
    std::memcpy(out, digits, count);
    std::memset(out + count, '0', whole - count);
    return out + whole;
  }
  std::memcpy(out, digits, whole);
  out[whole] = '.';
  std::memcpy(out + whole + 1, digits + whole, count - whole);
  return out + count + 1;
}

char* twoDigits(char* out, long long n) {
  out[0] = static_cast<char>('0' + n / 10 % 10);
  out[1] = static_cast<char>('0' + n % 10);
  return out + 2;
}

char* dateText(int64_t days, char* out) {
  int64_t y, m, d;
  standin::civilFromDays(days, &y, &m, &d);
  if (y < 0 || y > 9999)
    return out + std::snprintf(out, kValueTextRoom, "%04lld-%02lld-%02lld", static_cast<long long>(y),
                               static_cast<long long>(m), static_cast<long long>(d));
  out = twoDigits(twoDigits(out, y / 100), y % 100);
  *out++ = '-';
  out = twoDigits(out, m);
  *out++ = '-';
  return twoDigits(out, d);
}

// Seconds of a day with their fraction rounded to `places` digits; trailing
// zeros of the fraction are dropped. *carry is set when rounding reached the
// next day.
char* timeText(double seconds, int places, bool* carry, char* out) {
  double whole = std::floor(seconds);
  static constexpr double kScales[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
  const double scale = places >= 0 && places <= 9 ? kScales[places] : std::pow(10.0, places);
  long long units = std::llround((seconds - whole) * scale);
  if (units >= static_cast<long long>(scale)) units = 0, whole += 1;
  long long s = static_cast<long long>(whole);
  *carry = s >= kSecondsPerDay;
  if (*carry) s -= kSecondsPerDay;
  if (s >= 0 && s < kSecondsPerDay) {
    out = twoDigits(out, s / 3600);
    *out++ = ':';
    out = twoDigits(out, s / 60 % 60);
    *out++ = ':';
    out = twoDigits(out, s % 60);
  } else {
    out += std::snprintf(out, kValueTextRoom / 2, "%02lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  }
  if (units > 0 && places > 0) {
    char fraction[16];
    int n = places < 15 ? places : 15;
    for (int i = n - 1; i >= 0; --i, units /= 10) fraction[i] = static_cast<char>('0' + units % 10);
    while (n > 0 && fraction[n - 1] == '0') --n;
    *out++ = '.';
    std::memcpy(out, fraction, static_cast<size_t>(n));
    out += n;
  }
  return out;
}

// Relies on dateTimeCategory, so the category has to be set before this runs; a date column with
// category 0 would pass for a plain number.
Kind kindOf(const HostColumn& h) {
  if (h.kind != kNumberKind) return Kind::Character;
  switch (h.dateTimeCategory) {
    case 1: return Kind::Date;
    case 2: return Kind::Time;
    case 3: return Kind::DateTime;
    default: return Kind::Number;
  }
}

// The host's date/time category of a column by its format name.
int32_t categoryOf(const HostColumn& h) {
  if (h.kind != kNumberKind || h.formatName == nullptr) return 0;
  // Trailing blanks don't count, and a negative length is taken as 0 before the cast to size_t.
  // The match is exact, so any other format name leaves the column a plain number.
  const std::string_view name = trimmed(std::string_view(h.formatName, static_cast<size_t>(std::max<int16_t>(h.formatNameLength, 0))));
  if (name == "DATE") return 1;
  if (name == "TIME") return 2;
  if (name == "DATETIME") return 3;
  return 0;
}

std::string formatText(const HostColumn& h) {
  // Name "DATETIME" with width 19 and 2 decimals gives "DATETIME19.2"; width 8 without a name
  // gives "8.".
  std::string name;
  if (h.formatName != nullptr && h.formatNameLength > 0)
    name = std::string(trimmed(std::string_view(h.formatName, static_cast<size_t>(h.formatNameLength))));
  if (h.formatWidth > 0) name += std::to_string(h.formatWidth) + ".";
  if (h.formatDecimals > 0) name += std::to_string(h.formatDecimals);
  return name;
}

// The engine's described name wins over the host's own. Writer::create counts on this when it
// clears h.name after the layout is adopted.
std::string columnName(const HostColumn& h) {
  if (h.description != nullptr && h.description->name.text != nullptr && h.description->name.length > 0)
    return std::string(h.description->name.text, static_cast<size_t>(h.description->name.length));
  if (h.name != nullptr) return std::string(h.name, static_cast<size_t>(std::max<int16_t>(h.nameLength, 0)));
  return {};
}

}  // namespace

// ---- values -------------------------------------------------------------------

double missing() { return standin::missingValue(); }
bool isMissing(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // Tests for an exponent with all bits set and ignores the sign, so every NaN counts as missing,
  // and both infinities do too.
  return ((bits >> 48) & 0x7FF0) == 0x7FF0;
}

bool parseValue(Kind kind, std::string_view t, double* out) {
  switch (kind) {
    case Kind::Date:
      return parseDate(t, out);
    case Kind::Time:
      return parseTime(t, out);
    case Kind::DateTime: {
      double day, time;
      if (t.size() == 10 && parseDate(t, &day)) {   // a date alone is its midnight
        *out = day * kSecondsPerDay;
        return true;
      }
      if (t.size() < 19 || (t[10] != ' ' && t[10] != 'T') || !parseDate(t.substr(0, 10), &day) ||
          !parseTime(t.substr(11), &time))
        return false;
      // Far from 1960 the double may not hold the fraction apart from the
      // next midnight: the value stays on its own date, at the last instant
      // of it a double holds.
      const double midnight = (day + 1) * kSecondsPerDay;
      *out = day * kSecondsPerDay + time;
      while (*out >= midnight) *out = std::nextafter(*out, -HUGE_VAL);
      return true;
    }
    case Kind::Number: {
      const auto r = std::from_chars(t.data(), t.data() + t.size(), *out);
      return r.ec == std::errc() && r.ptr == t.data() + t.size() && !isMissing(*out);
    }
    case Kind::Character:
      return false;
  }
  return false;
}

char* valueText(Kind kind, double v, int places, char* out) {
  if (isMissing(v)) return out;
  bool carry = false;
  switch (kind) {
    case Kind::Date:
      return dateText(static_cast<int64_t>(std::floor(v)), out);
    case Kind::Time:
      return timeText(v, places, &carry, out);
    case Kind::DateTime: {
      const double days = std::floor(v / kSecondsPerDay);
      char time[kValueTextRoom / 2];
      const char* end = timeText(v - days * kSecondsPerDay, places, &carry, time);
      out = dateText(static_cast<int64_t>(days) + (carry ? 1 : 0), out);
      *out++ = ' ';
      std::memcpy(out, time, static_cast<size_t>(end - time));
      return out + (end - time);
    }
    case Kind::Number: {
      // The shortest digits that read back as the same double, in plain
      // notation (100000, 0.000001) unless the number is so large or small
      // that plain digits would run on (1e+21, 1e-07).
      const double magnitude = std::fabs(v);
      // A whole number (a key, a count) is its digits; zero keeps its sign below.
      if (magnitude >= 1 && magnitude < 1e15 && v == static_cast<double>(static_cast<int64_t>(v)))
        return std::to_chars(out, out + kValueTextRoom, static_cast<int64_t>(v)).ptr;
      char text[kValueTextRoom];
      const auto r = std::to_chars(text, text + sizeof text, v, std::chars_format::scientific);
      const auto n = static_cast<size_t>(r.ptr - text);
      if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
        std::memcpy(out, text, n);
        return out + n;
      }
      return plainNumber(std::string_view(text, n), out);
    }
    case Kind::Character:
      return out;
  }
  return out;
}

std::string valueText(Kind kind, double v, int places) {
  char text[kValueTextRoom];
  return std::string(text, valueText(kind, v, places, text));
}

std::string Failure::text() const {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(rc));
  std::string out = rc == kNoSuchTable ? std::string("the table does not exist") : std::string(code);
  if (!message.empty()) out += " " + message;
  // A state is shown only together with driver text, so a failure with an empty driver message
  // ends after the engine's message.
  if (!driver.empty()) out += " (driver: " + (sqlState.empty() ? "" : sqlState + " ") + driver + ")";
  return out;
}

// ---- statements ----------------------------------------------------------------

Statement::Statement(ConnectionContext& library)
    : lib_(&library), ecb_(library.ecb), pool_(standin::createPool()) {
  // From here on ctx_ holds the addresses of this object's own members, such as list_ and
  // message_. The object must therefore stay where it is while the engine uses the context.
  ctx_.connection = lib_;
  ctx_.pool = pool_;
  ctx_.columns = &list_;
  ctx_.statementNumber = g_statementNumber++;
  ctx_.diag.message = message_;
  dataSet_.pool = pool_;
  dataSet_.genericTable = dataSetGeneric_;
}

Statement::~Statement() {
  // Closing comes before the pool is destroyed, because the context still refers to that pool.
  close();
  destroyPool(pool_);
}

// dataSetOptions is set only when both the parse and the defaults succeed. The other operations
// take a null pointer as the sign that options are still to be made, and call this with an empty
// text.
StatusCode Statement::options(std::string_view text) {
  OptionParseStatus status{};
  StatusCode rc = standinParseOptionText(vec<ipdspar>(ecb_->ipdspar), &dataSet_, ecb_, text, &status);
  if (rc == 0) rc = vec<ipdsdflt>(ecb_->ipdsdflt)(&dataSet_);
  if (rc == 0) ctx_.dataSetOptions = &dataSet_;
  return rc;
}

void Statement::table(std::string_view name) {
  // The name is copied first because the counted texts point into tableName_ and not into the
  // caller's text.
  tableName_ = name;
  ctx_.tableName = ctx_.sqlTableName = counted(tableName_);
}

void Statement::genericOption(int32_t row, const std::vector<GenericItem>& items) {
  OptionEntry& entry = dataSetGeneric_[row];
  OptionValue** link = &entry.value;
  *link = nullptr;
  for (const GenericItem& item : items) {
    const GenericItem& kept = genericTexts_.emplace_back(item);
    OptionValue& v = genericValues_.emplace_back();
    for (size_t k = 0; k < kept.size(); ++k) v.slot[k] = counted(kept[k]);
    *link = &v;
    link = &v.next;
  }
  entry.present = items.empty() ? 0 : 1;
}

StatusCode Statement::open(uint32_t mode) {
  if (ctx_.dataSetOptions == nullptr)
    if (StatusCode rc = options({})) return rc;
  ctx_.openMode = mode;
  return vec<ipopen>(ecb_->ipopen)(&ctx_);
}

StatusCode Statement::close() {
  // Without an open file the answer is 0, so destructors can call this after an open that failed
  // or was never tried.
  if (ctx_.file == nullptr) return 0;
  return vec<ipclose>(ecb_->ipclose)(&ctx_);
}

StatusCode Statement::exists() {
  if (ctx_.dataSetOptions == nullptr)
    if (StatusCode rc = options({})) return rc;
  return vec<ipexist>(ecb_->ipexist)(&ctx_);
}

StatusCode Statement::drop() {
  if (ctx_.dataSetOptions == nullptr)
    if (StatusCode rc = options({})) return rc;
  return vec<ipdelm>(ecb_->ipdelm)(&ctx_);
}

StatusCode Statement::execute(std::string_view sql) {
  if (ctx_.dataSetOptions == nullptr)
    if (StatusCode rc = options({})) return rc;
  std::string text(sql);   // ipexec may blank enclosing double quotes in place
  return vec<ipexec>(ecb_->ipexec)(&ctx_, text.data());
}

StatusCode Statement::rename(std::string_view to) {
  if (ctx_.dataSetOptions == nullptr)
    if (StatusCode rc = options({})) return rc;
  // Names too long for the short form go as long names.
  auto member = [](std::string_view name, MemberName* m) {
    *m = MemberName{};
    // A short name is given in both forms; for a long one shortLength stays 0. longName is not
    // copied, so tableName_ and renamed_ must stay unchanged until iprnmm returns.
    if (name.size() <= static_cast<size_t>(kShortNameRoom)) {
      m->shortLength = static_cast<int16_t>(name.size());
      std::memcpy(m->shortName, name.data(), name.size());
    }
    m->longLength = static_cast<int16_t>(name.size());
    m->longName = name.data();
    m->flags = kLongNameGiven;
  };
  renamed_ = to;
  MemberName from, into;
  member(tableName_, &from);
  member(renamed_, &into);
  HostNameRecord longNames{kLongNames};
  HostNameRecord* kept = lib_->nameRecord;
  // longNames is a local, so the connection's own record has to be put back on every path once the
  // call is done, failed or not.
  lib_->nameRecord = &longNames;
  RenameRequest request{&from, &into};
  const StatusCode rc = vec<iprnmm>(ecb_->iprnmm)(&ctx_, &request);
  lib_->nameRecord = kept;
  // Only a successful rename changes the name this statement goes by; after a failure it still
  // means the old table.
  if (rc == 0) table(renamed_);
  return rc;
}

Failure Statement::failure(StatusCode rc) const {
  Failure f;
  f.rc = rc;
  if (rc != kNoSuchTable) f.message = standin::statusText(rc);
  const int32_t n = std::min(std::max(ctx_.diag.messageLength, 0), kDiagMessageCapacity);
  f.driver = std::string(message_, static_cast<size_t>(n));
  if (!f.driver.empty()) f.sqlState = std::string(ctx_.diag.sqlState, strnlen(ctx_.diag.sqlState, 5));
  return f;
}

std::string Statement::sqlText() const {
  if (ctx_.file == nullptr || ctx_.file->slots[kInputSlot] == nullptr) return {};
  const SqlTextBuffer& t = ctx_.file->slots[kInputSlot]->sqlText;
  return t.text != nullptr ? std::string(t.text, static_cast<size_t>(t.length)) : std::string();
}

// Replaces the text of the input slot, and with withTable lets iptblname add the table name after
// it. The statement must be open, because file and slot are used unchecked.
StatusCode Statement::writeSql(std::string_view text, bool withTable) {
  SqlTextBuffer* out = &ctx_.file->slots[kInputSlot]->sqlText;
  if (StatusCode rc = fwTextReset(ecb_, out)) return rc;
  if (StatusCode rc = fwTextAppend(ecb_, text.data(), static_cast<int64_t>(text.size()), out)) return rc;
  return withTable ? vec<iptblname>(ecb_->iptblname)(&ctx_, out) : 0;
}

// Each step builds on the one before: the described entry count sizes hosts_, and the engine then
// fills those columns with offsets, lengths and formats. Warnings don't stop it, and success is
// always reported as 0.
StatusCode Statement::describe(bool varying) {
  if (StatusCode rc = vec<ipprep>(ecb_->ipprep)(&ctx_); failed(rc)) return rc;
  if (StatusCode rc = vec<ipdescr>(ecb_->ipdescr)(&ctx_); failed(rc)) return rc;
  // The host's record of the result: one HostColumn a described column.
  hosts_.assign(static_cast<size_t>(std::max(list_.entryCount, 0)), HostColumn{});
  // The list refers to the elements of hosts_, so resizing that vector later would leave the
  // engine with stale addresses.
  list_.columns = hosts_.data();
  if (varying) ctx_.requestWord |= kVaryingWanted;
  if (StatusCode rc = vec<ipalcol>(ecb_->ipalcol)(&ctx_); failed(rc)) return rc;
  if (StatusCode rc = vec<ipdesc>(ecb_->ipdesc)(&ctx_); failed(rc)) return rc;
  if (StatusCode rc = vec<ipcolfmt>(ecb_->ipcolfmt)(&ctx_); failed(rc)) return rc;
  // The record holds every field with the byte after it, and the pointer and
  // length of a varying value.
  size_t size = 8;
  for (HostColumn& h : hosts_) {
    // The format name is known only now, after ipcolfmt; adoptLayout needs the category to tell
    // dates and times from plain numbers.
    h.dateTimeCategory = categoryOf(h);
    const size_t end = static_cast<size_t>(h.recordOffset) +
                       (h.kind == kVaryingKind ? 16 : static_cast<size_t>(h.recordLength) + 1);
    // A number at offset 0 ends at 9, and a 5-character field at offset 8 ends at 14. The size is
    // then 14, rounded up to 16 below.
    size = std::max(size, end);
  }
  adoptLayout((size + 7) & ~size_t{7});
  return 0;
}

// Gives record_ new, zeroed storage, so it must run before the buffer's address goes to the
// engine. columns_ follows the order of hosts_, and one index serves both.
void Statement::adoptLayout(size_t recordSize) {
  record_.assign(recordSize, 0);
  columns_.clear();
  for (const HostColumn& h : hosts_) {
    Column c;
    c.name = columnName(h);
    c.kind = kindOf(h);
    c.varying = h.kind == kVaryingKind;
    c.sqlType = h.description != nullptr ? h.description->sqlType : 0;
    // A varying column's recordLength doesn't tell how long its text can be, as create() sets it
    // to 8, so the maximum number of characters is reported instead.
    c.length = h.kind == kVaryingKind ? h.maxChars : h.recordLength;
    c.offset = h.recordOffset;
    c.format = formatText(h);
    c.describedLength = h.description != nullptr ? h.description->length : 0;
    columns_.push_back(std::move(c));
  }
}

// ---- reads -------------------------------------------------------------------------

Reader::~Reader() { finish(); }

void Reader::deliver(Delivery d) {
  ctx_.requestFlags &= ~kReadsBuffersDirectly;
  ctx_.rowAddressSlot = nullptr;
  if (d == Delivery::EachColumn) ctx_.requestFlags |= kReadsBuffersDirectly;
  if (d == Delivery::RowAddress) ctx_.rowAddressSlot = &rowAddress_;
}

StatusCode Reader::start(const ReadOptions& o, const Source& source) {
  if (StatusCode rc = options(o.dataSetOptions)) return rc;
  deliver(o.delivery);
  if (StatusCode rc = open(kOpenInput); failed(rc)) return rc;
  if (StatusCode rc = source(); failed(rc)) return rc;
  if (StatusCode rc = describe(o.varying)) return rc;
  void* base = record_.data();
  if (StatusCode rc = vec<ipgbuf>(ecb_->ipgbuf)(&ctx_, &base, nullptr); failed(rc)) return rc;
  const StatusCode rc = vec<ipgeti>(ecb_->ipgeti)(&ctx_, nullptr);
  if (failed(rc)) return rc;
  cursorOpen_ = true;
  ended_ = rc == IMP_NO_DATA;   // the execute found no row
  return 0;
}

StatusCode Reader::table(std::string_view name, const ReadOptions& o) {
  Statement::table(name);
  return start(o, [&] { return writeSql("SELECT * FROM ", true); });
}

StatusCode Reader::query(std::string_view sql, const ReadOptions& o) {
  return start(o, [&] { return writeSql(sql, false); });
}

StatusCode Reader::passThrough(std::string_view text, const ReadOptions& o) {
  return start(o, [&] { return vec<ipptprep>(ecb_->ipptprep)(&ctx_, text.data(), static_cast<int32_t>(text.size())); });
}

StatusCode Reader::tableList(const ReadOptions& o) {
  return start(o, [&] { return vec<ipqmem>(ecb_->ipqmem)(&ctx_); });
}

// Stops after the description and opens no cursor, so columns can be examined but next() answers
// kEndOfData.
StatusCode Reader::describeQuery(std::string_view sql, const ReadOptions& o) {
  if (StatusCode rc = options(o.dataSetOptions)) return rc;
  if (StatusCode rc = open(kOpenInput); failed(rc)) return rc;
  if (StatusCode rc = writeSql(sql, false)) return rc;
  if (StatusCode rc = describe(o.varying)) return rc;
  return vec<ipdesctq>(ecb_->ipdesctq)(&ctx_);
}

StatusCode Reader::next() {
  if (ended_ || !cursorOpen_) return kEndOfData;
  for (HostColumn& h : hosts_) h.errorFlag = 0;
  const StatusCode rc = vec<ipget>(ecb_->ipget)(&ctx_);
  // A failed fetch left whatever the buffers held: no row of the result.
  if (rc == kEndOfData || failed(rc)) {
    ended_ = true;
    return rc;
  }
  ++rows_;
  rowStatus_ = rc;
  for (const HostColumn& h : hosts_) flagged_ += h.errorFlag != 0 ? 1 : 0;
  if (rc != 0 && warning_.rc == 0) warning_ = failure(rc);
  return rc;
}

Cell Reader::cell(size_t i) const {
  const HostColumn& h = hosts_[i];
  // A row left in the engine's block is read there; single-row reads never leave one.
  const auto* at = rowAddress_ != nullptr      ? static_cast<const uint8_t*>(rowAddress_) + h.recordOffset
                   : h.valueAddress != nullptr ? static_cast<const uint8_t*>(h.valueAddress)
                                               : record_.data() + h.recordOffset;
  Cell c;
  c.cut = h.errorFlag != 0;
  if (h.kind == kNumberKind) {
    std::memcpy(&c.number, at, sizeof c.number);
    c.null = isMissing(c.number);
  } else if (h.kind == kVaryingKind) {
    const char* text;
    int32_t length;
    std::memcpy(&text, at, sizeof text);
    std::memcpy(&length, at + 8, sizeof length);
    c.text = c.field = text != nullptr && length > 0 ? std::string_view(text, static_cast<size_t>(length))
                                                     : std::string_view();
  } else {
    c.field = std::string_view(reinterpret_cast<const char*>(at), static_cast<size_t>(h.recordLength));
    c.text = trimmed(c.field);
  }
  return c;
}

StatusCode Reader::finish() {
  StatusCode result = 0;
  if (cursorOpen_) {
    // Cleared before the call, so a second finish(), such as the destructor's, doesn't end the
    // cursor again. Later steps run even when an earlier one fails, and the first failure is the
    // one returned.
    cursorOpen_ = false;
    result = vec<ipgett>(ecb_->ipgett)(&ctx_);
  }
  if (ctx_.file != nullptr) {
    const StatusCode freed = vec<ipfbuf>(ecb_->ipfbuf)(&ctx_);
    if (result == 0) result = freed;
  }
  const StatusCode closed = close();
  return result != 0 ? result : closed;
}

StatusCode readAll(Reader& r, const std::function<void(const Reader&)>& row) {
  StatusCode result = 0;
  for (;;) {
    const StatusCode rc = r.next();
    if (rc == kEndOfData) break;
    if (failed(rc)) {
      result = rc;
      break;
    }
    row(r);
  }
  const StatusCode closed = r.finish();
  return result != 0 ? result : closed;
}

// ---- keyed reads ---------------------------------------------------------------------

Lookup::~Lookup() {
  finish();
  // The condition was set up with pool_, so it is freed here, before the base destructor destroys
  // that pool.
  if (conditionMade_) fwTextFree(ecb_, &request_.keyCondition);
}

StatusCode Lookup::start(std::string_view name, const std::vector<std::string>& keys, const LookupOptions& o) {
  if (StatusCode rc = options(o.dataSetOptions)) return rc;
  deliver(o.delivery);
  if (o.matchNullKeys) {
    // The host's data set row that asks for the branch matching NULL keys.
    static constexpr char kYes[] = "YES";
    yes_.slot[0] = CountedText{3, 4, const_cast<char*>(kYes), nullptr};
    dataSetGeneric_[21].value = &yes_;
    dataSetGeneric_[21].present = 1;
  }
  Statement::table(name);
  if (StatusCode rc = open(kOpenInput); failed(rc)) return rc;
  // The key columns are matched against the table's described columns.
  if (StatusCode rc = writeSql("SELECT * FROM ", true)) return rc;
  if (StatusCode rc = describe(false)) return rc;

  members_.assign(keys.size(), IndexMember{});
  keyColumns_.clear();
  keyOffsets_.clear();
  size_t valueBytes = 0;
  static constexpr char kIndexName[] = "KEY";
  const CountedText indexName{3, 4, const_cast<char*>(kIndexName), nullptr};
  for (size_t i = 0; i < keys.size(); ++i) {
    const CountedText column = counted(keys[i]);
    if (StatusCode rc = vec<ipfmidx>(ecb_->ipfmidx)(&ctx_, &members_[i], &indexName, &column, &list_)) return rc;
    if (i > 0) members_[i - 1].next = &members_[i];
    keyColumns_.push_back(static_cast<size_t>(members_[i].column - hosts_.data()));
    keyOffsets_.push_back(valueBytes);
    valueBytes += static_cast<size_t>(std::max(members_[i].column->recordLength, 0));
  }
  keyValues_.assign(std::max<size_t>(valueBytes, 8), 0);
  for (size_t k = 0; k < keys.size(); ++k) setKey(k, {});
  index_.keyCount = static_cast<int32_t>(keys.size());
  index_.firstKey = members_.empty() ? nullptr : members_.data();
  request_.index = &index_;
  request_.keyValues = keyValues_.data();

  if (StatusCode rc = fwTextInit(ecb_, pool_, &request_.keyCondition, 128)) return rc;
  conditionMade_ = true;
  if (StatusCode rc = vec<ipdxset>(ecb_->ipdxset)(&ctx_, &request_)) return rc;
  // The host's SELECT of the table with the key condition as its WHERE.
  if (StatusCode rc = writeSql("SELECT * FROM ", true)) return rc;
  const std::string where = " WHERE " + condition();
  if (StatusCode rc = fwTextAppend(ecb_, where.data(), static_cast<int64_t>(where.size()),
                                   &ctx_.file->slots[kInputSlot]->sqlText))
    return rc;
  if (StatusCode rc = vec<ipprep>(ecb_->ipprep)(&ctx_); failed(rc)) return rc;
  void* base = record_.data();
  if (StatusCode rc = vec<ipgbuf>(ecb_->ipgbuf)(&ctx_, &base, nullptr); failed(rc)) return rc;
  return 0;
}

std::string Lookup::condition() const {
  const SqlTextBuffer& t = request_.keyCondition;
  return t.text != nullptr && t.length > 0 ? std::string(t.text, static_cast<size_t>(t.length)) : std::string();
}

// Copied bytewise because an offset need not be a multiple of 8: after a 5-character key the
// number starts at byte 5.
void Lookup::setKeyNumber(size_t k, double v) { std::memcpy(keyValues_.data() + keyOffsets_[k], &v, sizeof v); }

bool Lookup::setKey(size_t k, std::string_view text) {
  const HostColumn& h = hosts_[keyColumns_[k]];
  if (h.kind == kNumberKind) {
    double v = missing();
    // An empty text skips the parse and leaves v missing. A text that doesn't parse returns before
    // anything is stored, so the former key stays.
    if (!text.empty() && !parseValue(kindOf(h), text, &v)) return false;
    setKeyNumber(k, v);
    return true;
  }
  // A longer text would be cut, and a cut key finds other rows.
  const size_t room = static_cast<size_t>(std::max(h.recordLength, 0));
  if (text.size() > room) return false;
  uint8_t* at = keyValues_.data() + keyOffsets_[k];
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  // Pads to the full column width, which also removes the rest of a longer key set before.
  std::memset(at + text.size(), ' ', room - text.size());
  return true;
}

StatusCode Lookup::find() {
  if (request_.index == nullptr || !isOpen()) return X_ENOSUP;
  request_.pendingLookups = 1;
  const StatusCode rc = vec<ipgeti>(ecb_->ipgeti)(&ctx_, &request_);
  if (failed(rc)) return rc;
  cursorOpen_ = true;
  ended_ = false;
  rows_ = flagged_ = 0;
  warning_ = Failure{};
  return 0;
}

// ---- writes ------------------------------------------------------------------------

bool parseColumn(std::string_view spec, NewColumn* out, std::string* why) {
  // The first colon ends the name, so a column name can't contain one, and an empty name is
  // refused.
  const size_t colon = spec.find(':');
  if (colon == std::string_view::npos || colon == 0) {
    *why = "give name:type for '" + std::string(spec) + "'";
    return false;
  }
  NewColumn c;
  c.name = spec.substr(0, colon);
  std::string type(spec.substr(colon + 1));
  for (char& ch : type) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  // A number in parentheses after a word: (n) or (w.d).
  auto argument = [&](std::string_view word, int32_t* first, int32_t* second) {
    // The 3 is the shortest argument, one digit in parentheses. The word must open the text, so
    // "char" doesn't match "varchar(5)".
    if (type.rfind(word, 0) != 0 || type.size() < word.size() + 3 || type[word.size()] != '(' || type.back() != ')')
      return false;
    // For "num(8.2)" this takes 3 characters from position 4, "8.2", which split into 8 and 2.
    // "8." is accepted as well and gives 0 decimals.
    const std::string_view inner = std::string_view(type).substr(word.size() + 1, type.size() - word.size() - 2);
    const size_t dot = inner.find('.');
    const std::string_view a = inner.substr(0, dot);
    auto r = std::from_chars(a.data(), a.data() + a.size(), *first);
    if (r.ec != std::errc() || r.ptr != a.data() + a.size() || *first <= 0) return false;
    *second = 0;
    if (dot == std::string_view::npos) return true;
    const std::string_view b = inner.substr(dot + 1);
    if (b.empty()) return true;
    r = std::from_chars(b.data(), b.data() + b.size(), *second);
    return r.ec == std::errc() && r.ptr == b.data() + b.size() && *second >= 0;
  };
  int32_t a = 0, b = 0;
  if (type == "num") {
    c.kind = Kind::Number;
  } else if (argument("num", &a, &b) && a <= 32 && b < a) {
    c.kind = Kind::Number;
    // The width is 1 to 32 with fewer decimals than that, so num(8.2) is taken and num(2.2) falls
    // through to the error text.
    c.width = static_cast<int16_t>(a);
    c.decimals = static_cast<int16_t>(b);
  } else if ((argument("char", &a, &b) || argument("varchar", &a, &b)) && b == 0 && a <= 32767) {
    c.kind = Kind::Character;
    c.varying = type[0] == 'v';
    c.length = a;
  } else if (type == "date") {
    c.kind = Kind::Date;
  } else if (type == "time") {
    c.kind = Kind::Time;
  } else if (type == "datetime") {
    c.kind = Kind::DateTime;
  } else {
    *why = "unknown type '" + type + "' of column " + c.name +
           " (num, num(w), num(w.d), char(n), varchar(n), date, time, datetime)";
    return false;
  }
  *out = std::move(c);
  return true;
}

Writer::~Writer() { finish(); }

// The table doesn't describe itself here, as it does for append(): the host columns are laid out
// from the caller's list first, and the engine describes and loads from them after the open.
StatusCode Writer::create(std::string_view name, const std::vector<NewColumn>& columns, std::string_view dataSetOptions) {
  if (StatusCode rc = options(dataSetOptions)) return rc;
  Statement::table(name);
  // Indexed by the date/time category. The names are padded with blanks to 8 characters, and the
  // lengths leave the padding out.
  static constexpr const char* kFormats[] = {"", "DATE    ", "TIME    ", "DATETIME"};
  static constexpr int16_t kFormatLengths[] = {0, 4, 4, 8};
  hosts_.assign(columns.size(), HostColumn{});
  int32_t offset = 0;
  for (size_t i = 0; i < columns.size(); ++i) {
    const NewColumn& c = columns[i];
    HostColumn& h = hosts_[i];
    h.name = c.name.data();
    h.nameLength = static_cast<int16_t>(c.name.size());
    h.recordOffset = offset;
    if (c.kind == Kind::Character) {
      h.kind = c.varying ? kVaryingKind : kCharKind;
      h.maxChars = c.length;
      // The record holds only an 8-byte pointer for a varying value; its characters are kept in
      // varyingText_.
      h.recordLength = c.varying ? 8 : c.length;
      h.varyingBufferSize = c.varying ? c.length : 0;
    } else {
      h.kind = kNumberKind;
      h.recordLength = 8;
      h.dateTimeCategory = c.kind == Kind::Date ? 1 : c.kind == Kind::Time ? 2 : c.kind == Kind::DateTime ? 3 : 0;
      h.formatName = h.informatName = kFormats[h.dateTimeCategory];
      h.formatNameLength = h.informatNameLength = kFormatLengths[h.dateTimeCategory];
      if (c.width > 0) {
        h.formatClass = 4;
        h.formatWidth = c.width;
        h.formatDecimals = c.decimals;
      }
    }
    // Rounds each field up to 8 bytes, so a 5-character field takes 8 and the number after it
    // starts on a multiple of 8.
    offset += (h.recordLength + 7) & ~7;
  }
  list_.columns = hosts_.data();
  list_.columnCount = list_.entryCount = static_cast<int32_t>(hosts_.size());
  // ipodesc places the 4-byte lengths of varying values after the fields.
  layout_.runningLength = offset;
  ctx_.rowLayout = &layout_;
  if (StatusCode rc = open(kOpenOutput); failed(rc)) return rc;
  if (StatusCode rc = vec<ipodesc>(ecb_->ipodesc)(&ctx_); failed(rc)) return rc;
  if (StatusCode rc = vec<ipoload>(ecb_->ipoload)(&ctx_); failed(rc)) return rc;
  // The engine may have extended the layout, so the larger size counts: an offset of 24 and a
  // running length of 28 give a 32-byte record.
  adoptLayout(static_cast<size_t>((std::max(layout_.runningLength, offset) + 7) & ~7));
  // The names the engine described are the ones the columns go by; the
  // caller's texts need not outlive the call.
  for (HostColumn& h : hosts_) h.name = nullptr, h.nameLength = 0;
  varyingText_.assign(hosts_.size(), {});
  for (size_t i = 0; i < hosts_.size(); ++i) {
    // Given its full size once, because setText() stores the address of this buffer in the record
    // and growing it could move it.
    if (hosts_[i].kind == kVaryingKind) varyingText_[i].resize(static_cast<size_t>(hosts_[i].maxChars));
    // Starts every column as missing, so a column the caller never sets still goes in with a
    // defined value.
    setMissing(i);
  }
  return 0;
}

StatusCode Writer::append(std::string_view name, std::string_view dataSetOptions) {
  if (StatusCode rc = options(dataSetOptions)) return rc;
  Statement::table(name);
  if (StatusCode rc = open(kOpenOutput); failed(rc)) return rc;
  if (StatusCode rc = writeSql("SELECT * FROM ", true)) return rc;
  if (StatusCode rc = describe(false)) return rc;
  vec<ipdesctq>(ecb_->ipdesctq)(&ctx_);
  varyingText_.assign(hosts_.size(), {});
  for (size_t i = 0; i < hosts_.size(); ++i) setMissing(i);
  return 0;
}

void Writer::setNumber(size_t i, double v) { std::memcpy(record_.data() + hosts_[i].recordOffset, &v, sizeof v); }

void Writer::setMissing(size_t i) {
  const HostColumn& h = hosts_[i];
  // Only numbers have a missing value of their own; a character column gets an empty text, which
  // is all blanks in a fixed field.
  if (h.kind == kNumberKind)
    setNumber(i, missing());
  else
    setText(i, {});
}

void Writer::setText(size_t i, std::string_view text) {
  const HostColumn& h = hosts_[i];
  uint8_t* at = record_.data() + h.recordOffset;
  if (h.kind == kVaryingKind) {
    std::vector<char>& kept = varyingText_[i];
    // Longer text is cut without notice, whereas Lookup::setKey refuses it.
    const size_t n = std::min(text.size(), kept.size());
    if (n > 0) std::memcpy(kept.data(), text.data(), n);
    const char* p = kept.data();
    const auto length = static_cast<int32_t>(n);
    std::memcpy(at, &p, sizeof p);
    // On writes the length goes to the offset held in the column, and not right behind the pointer
    // as cell() reads it.
    std::memcpy(record_.data() + h.varyingLengthOffset, &length, sizeof length);
    return;
  }
  const size_t room = static_cast<size_t>(h.recordLength);
  const size_t n = std::min(text.size(), room);
  if (n > 0) std::memcpy(at, text.data(), n);
  // Without the blanks, the end of a longer value from the previous row would remain in the field.
  std::memset(at + n, ' ', room - n);
}

bool Writer::setValue(size_t i, std::string_view text) {
  if (text.empty()) {
    setMissing(i);
    return true;
  }
  if (hosts_[i].kind != kNumberKind) {
    if (text.size() > static_cast<size_t>(columns_[i].length)) return false;
    setText(i, text);
    return true;
  }
  double v;
  if (!parseValue(kindOf(hosts_[i]), text, &v)) return false;
  setNumber(i, v);
  return true;
}

// The record is left as it is, so values carry over to the next row unless they are set again. A
// row accepted with a warning is counted.
StatusCode Writer::insert() {
  const StatusCode rc = vec<ipins>(ecb_->ipins)(&ctx_, reinterpret_cast<char*>(record_.data()));
  if (!failed(rc)) ++rows_;
  return rc;
}

StatusCode Writer::flush() { return vec<ipforc>(ecb_->ipforc)(&ctx_); }

StatusCode Writer::finish() {
  if (!isOpen()) return 0;
  const bool bulk = (ctx_.file->flags & FR_BULKLOAD) != 0;
  const StatusCode flushed = flush();
  if (failed(flushed)) ++failedFlushes_;
  const StatusCode closed = close();
  if (bulk && failed(closed)) loadFailed_ = true;
  if (failed(flushed)) return flushed;
  return closed != 0 ? closed : flushed;
}

int64_t Writer::rows() const {
  if (loadFailed_) return 0;
  return std::max<int64_t>(rows_ - ctx_.rowsInError - failedFlushes_, 0);
}

}  // namespace tablehost
