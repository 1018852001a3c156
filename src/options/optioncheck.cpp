// The engine's checks after each option the support module parses: keyword
// values of CURSOR_TYPE, the form of SQL_FUNCTIONS (with its DBMS copy kept
// in step when blanks are removed), and the ranges of the buffer sizes and
// byte widths. A rejected libname value loses its value-present mark so the
// defaults treat it as not given; a rejected data set value keeps it.
#include <cstdint>
#include <cstring>

#include "frame/controlblock.h"
#include "options/optiontext.h"
#include "options/options.h"
#include "options/optionrows.h"
#include "options/optionstatus.h"
#include "options/slots.h"
#include "util/helpers.h"

namespace {

constexpr int32_t kMaxBufferRows = 32767;
// Message arguments that name the level of a rejected CURSOR_TYPE.
constexpr int32_t kLibnameLevel = 11;
constexpr int32_t kDataSetLevel = 22;

const CountedText* valueText(const OptionEntry& row) { return row.value ? &row.value->slot[0] : nullptr; }
int32_t intValue(const OptionEntry& row) { return row.value ? row.value->slot[0].length : 0; }

bool isCursorKeyword(const OptionEntry& row) {
  const CountedText* v = valueText(row);
  if (!v || !v->text) return false;
  return opttext::foldeq(v->text, v->length, "FORWARD_ONLY") || opttext::foldeq(v->text, v->length, "STATIC");
}

void markRejected(OptionParseRequest* q) {
  if (q->status) q->status->flags |= kOptParseRejected;
}

// Reports a rejected option with the level and its keyword, as the host's
// message expects: the integer by address with its 4 bytes, then the name
// with its length (CURSOR_TYPE: 11).
StatusCode rejectNamed(const int32_t* level, const char* name) {
  coreMsgArgs(2, level, int32_t{4}, name, static_cast<int32_t>(std::strlen(name)));
  return kStatusInvalidOption;
}

// SQL_FUNCTIONS's DBMS copy after blanks were removed: room for twice the
// characters, as the SQL words get, so an expanding encoding still fits.
StatusCode refreshDbmsCopy(OptionSet* set, OptionValue* value, EngineControlBlock* ecb) {
  CountedText& v = value->slot[0];
  CountedText& d = value->slot[1];
  if (v.length > (INT32_MAX - 1) / 2) return kStatusTranscodeFailed;
  int32_t room = 2 * v.length;
  if (!d.text || d.capacity < room + 1) {
    auto* text = static_cast<char*>(set->pool->mpAlloc(set->pool, room + 1, 0));
    if (!text) return kStatusTranscodeFailed;
    d.text = text;
    d.capacity = room + 1;
    d.pool = set->pool;
  }
  d.length = room;
  int32_t status = 0;
  int32_t rc = coreTranscode(v.text, v.length, optslots::userTextEncoding(), d.text, &d.length,
                                       ecb->dbmsEncoding, &status);
  if (rc != 0) {
    if (!isMultibyteSession() || rc == kStatusNoMemory) return kStatusTranscodeFailed;
    std::memcpy(d.text, v.text, static_cast<size_t>(v.length));
    d.length = v.length;
  }
  if (d.length < 0 || d.length > room) return kStatusTranscodeFailed;
  d.text[d.length] = '\0';
  return 0;
}

// ALL, or EXTERNAL_REPLACE=/EXTERNAL_APPEND= with a library.member of at
// most 8 and 32 characters.
StatusCode checkSqlFunctions(OptionSet* set, EngineControlBlock* ecb) {
  OptionEntry& row = set->table[libopt::kSqlFunctions];
  CountedText* v = row.value ? &row.value->slot[0] : nullptr;
  if (!v || !v->text || v->length < 0) {
    row.present = 0;
    return kStatusInvalidOption;
  }
  bool hasEquals = opttext::findstr(v->text, v->length, "=") >= 0;
  bool acceptable = opttext::foldprefix(v->text, v->length, "ALL") ||
                    (opttext::foldprefix(v->text, v->length, "EXTERNAL_REPLACE") && hasEquals) ||
                    (opttext::foldprefix(v->text, v->length, "EXTERNAL_APPEND") && hasEquals);

  int32_t stripped = opttext::stripblanks(v->text, v->length);
  if (stripped != v->length) {
    v->length = stripped;
    v->text[stripped] = '\0';
    if (StatusCode rc = refreshDbmsCopy(set, row.value, ecb)) return rc;
  }

  int32_t eq = opttext::findstr(v->text, v->length, "=");
  const char* p = eq >= 0 ? v->text + eq + 1 : v->text;
  int32_t plen = eq >= 0 ? v->length - eq - 1 : v->length;
  int32_t dot = opttext::findstr(p, plen, ".");
  bool formOk = dot >= 0 ? (dot <= 8 && plen - dot - 1 <= 32) : opttext::foldeq(v->text, v->length, "ALL");

  if (!acceptable || !formOk) {
    row.present = 0;
    return kStatusInvalidOption;
  }
  return 0;
}

// Common start of both parses: the table, then one option through the parser.
StatusCode parseOne(OptionParseRequest* q, OptionSet* set, EngineControlBlock* ecb, int32_t rows,
                    StatusCode (*build)(OptionSet*)) {
  if (!q || !set || !ecb) return engineblockaccess();
  if (!set->table)
    if (StatusCode rc = build(set)) return rc;
  q->rowCount = rows;
  q->table = set->table;
  return fwParseOptions(ecb, q);
}

bool parsedRow(const OptionParseRequest* q, int32_t row) { return q->rowIndex == row; }
bool outOfBufferRange(int32_t n) { return n < 0 || n > kMaxBufferRows; }

}  // namespace

StatusCode iplbpar(OptionParseRequest* q, OptionSet* set, EngineControlBlock* ecb) {
  if (q && set) q->pool = set->pool;
  if (StatusCode rc = parseOne(q, set, ecb, libopt::kRowCount, iplbotab)) return rc;
  OptionEntry* t = set->table;

  if (parsedRow(q, libopt::kCursorType) && !isCursorKeyword(t[libopt::kCursorType])) {
    markRejected(q);
    t[libopt::kCursorType].present = 0;
    return rejectNamed(&kLibnameLevel, "CURSOR_TYPE");
  }

  if (t[libopt::kSqlFunctions].present)
    if (StatusCode rc = checkSqlFunctions(set, ecb)) return rc;

  for (int32_t r : {libopt::kReadbuff, libopt::kInsertbuff}) {
    if (!parsedRow(q, r)) continue;
    if (outOfBufferRange(intValue(t[r]))) {
      markRejected(q);
      t[r].present = 0;
      return kStatusBufferOutOfRange;
    }
    // An insert buffer of no rows is one row at a time.
    if (r == libopt::kInsertbuff && t[r].value && intValue(t[r]) == 0) t[r].value->slot[0].length = 1;
  }

  // Byte widths divide later lengths: a server width below 1 or a client
  // width below 0 is refused here.
  struct Width { int32_t row; int32_t minimum; const char* name; };
  for (const Width& w : {Width{libopt::kDbMaxBytes, 1, "DBSERVER_MAX_BYTES"},
                         Width{libopt::kClientMaxBytes, 0, "DBCLIENT_MAX_BYTES"}}) {
    if (parsedRow(q, w.row) && intValue(t[w.row]) < w.minimum) {
      markRejected(q);
      t[w.row].present = 0;
      return rejectNamed(&kLibnameLevel, w.name);
    }
  }
  return 0;
}

StatusCode ipdspar(OptionParseRequest* q, OptionSet* set, EngineControlBlock* ecb) {
  if (engineTraceOn()) coreTrace("TRACE: Begin routine ipdspar");
  if (q && q->dataSetWord) *q->dataSetWord = 0;
  // The parser allocates values from the request's pool; one the host left
  // empty is the data set level's own.
  if (q && set && !q->pool) q->pool = set->pool;
  if (StatusCode rc = parseOne(q, set, ecb, dsopt::kRowCount, ipdsotab)) return rc;
  OptionEntry* t = set->table;

  if (parsedRow(q, dsopt::kCursorType) && !isCursorKeyword(t[dsopt::kCursorType])) {
    markRejected(q);
    return rejectNamed(&kDataSetLevel, "CURSOR_TYPE");
  }
  for (int32_t r : {dsopt::kReadbuff, dsopt::kInsertbuff}) {
    if (!parsedRow(q, r)) continue;
    if (outOfBufferRange(intValue(t[r]))) {
      markRejected(q);
      return kStatusBufferOutOfRange;
    }
    if (r == dsopt::kInsertbuff && t[r].value && intValue(t[r]) == 0) t[r].value->slot[0].length = 1;
  }
  return 0;
}
