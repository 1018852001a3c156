// The library's FunctionMap: the built-in rows, the six of SQL_FUNCTIONS=ALL,
// or a list the user keeps in a host data set in place of them or after them;
// and ipipfnc, which writes the Impala text of the calls whose form is not a
// plain function name.
#include <cstring>
#include <string_view>

#include "connect/libopts.h"
#include "frame/controlblock.h"
#include "frame/hostcalls.h"
#include "frame/statusnames.h"
#include "sql/funcmap.h"

namespace {

// A nonzero form marks a call that cannot be written as a plain function name; the value is what
// ipipfnc switches on.
struct BuiltinFunction {
  std::string_view name;
  std::string_view text;
  int64_t functionClass;
  int32_t form;  // 0 plain
};

// Order matters: buildfuncmap takes the first kBuiltinFunctionCount rows for every mode but
// REPLACE and the rest only for ALL. A new row must go into its own part and its count must grow
// with it, because a count that is too high compiles and leaves empty rows.
constexpr BuiltinFunction kBuiltins[kBuiltinFunctionCount + kAllFunctionCount] = {
    {"ABS", "ABS", kScalarFunction, 0},
    {"ARCOS", "ACOS", kScalarFunction, 0},
    {"ARSIN", "ASIN", kScalarFunction, 0},
    {"ATAN", "ATAN", kScalarFunction, 0},
    {"CEIL", "CEIL", kScalarFunction, 0},
    {"COS", "COS", kScalarFunction, 0},
    {"EXP", "EXP", kScalarFunction, 0},
    {"FLOOR", "FLOOR", kScalarFunction, 0},
    {"LOG", "LN", kScalarFunction, 0},
    {"LOG10", "LOG10", kScalarFunction, 0},
    {"LOG2", "LOG2", kScalarFunction, 0},
    {"SIGN", "SIGN", kScalarFunction, 0},
    {"SIN", "SIN", kScalarFunction, 0},
    {"SQRT", "SQRT", kScalarFunction, 0},
    {"TAN", "TAN", kScalarFunction, 0},
    {"MOD", "PMOD", kScalarFunction, 0},
    {"DTEXTDAY", "DAYOFMONTH", kScalarFunction, 0},
    {"DTEXTMONTH", "MONTH", kScalarFunction, 0},
    {"DTEXTYEAR", "YEAR", kScalarFunction, 0},
    {"DTEXTWEEKDAY", "DAYOFWEEK", kScalarFunction, 0},
    {"YEAR", "YEAR", kScalarFunction, 0},
    {"MONTH", "MONTH", kScalarFunction, 0},
    {"DAY", "DAYOFMONTH", kScalarFunction, 0},
    {"HOUR", "HOUR", kScalarFunction, 0},
    {"MINUTE", "MINUTE", kScalarFunction, 0},
    {"SECOND", "SECOND", kScalarFunction, 0},
    {"WEEKDAY", "DAYOFWEEK", kScalarFunction, 0},
    {"QTR", "{fn QUARTER", kScalarFunction, 69},
    {"LOWCASE", "LOWER", kScalarFunction, 0},
    {"UPCASE", "UPPER", kScalarFunction, 0},
    {"TRIMN", "RTRIM", kScalarFunction, 0},
    {"STRIP", "TRIM", kScalarFunction, 0},
    {"LEFT", "LTRIM", kScalarFunction, 0},
    {"SUBSTR", "SUBSTR", kScalarFunction, 0},
    {"TRANWRD", "REGEXP_REPLACE", kScalarFunction, 0},
    {"LENGTH", "LENGTH", kScalarFunction, 0},
    {"INDEX", "LOCATE", kScalarFunction, 17},
    {"REPEAT", "REPEAT", kScalarFunction, 8},
    {"COALESCE", "COALESCE", kScalarFunction, 0},
    {"LENGTHC", "CHARACTER_LENGTH", kScalarFunction, 0},
    {"LEFT", "TRIM(LEADING FROM ", kScalarFunction, 3},
    {"STD", "STDDEV", kAggregateFunction, 0},
    {"VAR", "VARIANCE", kAggregateFunction, 0},
    {"CAT", "CONCAT", kScalarFunction, 0},
    // SQL_FUNCTIONS=ALL
    {"DATE", "{fn CURDATE()}", kNoArgumentFunction, 0},
    {"TODAY", "{fn CURDATE()}", kNoArgumentFunction, 0},
    {"TIME", "{fn CURTIME()}", kNoArgumentFunction, 0},
    {"DATEPART", "TO_DATE", kScalarFunction, 0},
    {"DATETIME", "NOW()", kNoArgumentFunction, 0},
    {"COMPRESS", "REGEXP_REPLACE", kScalarFunction, 0},
};

// The comparison is >= so that at least one zero byte remains behind each name and text in the
// map's rows.
template <size_t N>
constexpr bool fits(const BuiltinFunction (&rows)[N]) {
  for (const BuiltinFunction& r : rows)
    if (r.name.size() >= kFunctionNameSize || r.text.size() >= kFunctionTextSize) return false;
  return true;
}
// appendBuiltin copies without checking lengths and relies on this test; an oversized entry stops
// the build.
static_assert(fits(kBuiltins));

// The rows lie directly behind the header in the same allocation, so one free releases both.
FunctionMapRow* mapRows(FunctionMap* map) {
  return reinterpret_cast<FunctionMapRow*>(reinterpret_cast<uint8_t*>(map) + sizeof(FunctionMap));
}

// Neither checks the room nor writes terminators: the caller must have allocated enough rows and
// zeroed them.
void appendBuiltin(FunctionMap* map, const BuiltinFunction& f) {
  FunctionMapRow& row = map->rows[map->rowCount++];
  std::memcpy(row.name, f.name.data(), f.name.size());
  row.nameLength = static_cast<int32_t>(f.name.size());
  std::memcpy(row.text, f.text.data(), f.text.size());
  row.textLength = static_cast<int32_t>(f.text.size());
  row.functionClass = f.functionClass;
  row.built = f.form != 0 ? 1 : 0;
  row.form = f.form;
}

// Appends within the call's capacity; ipipfnc has checked the room before.
struct CallOutput {
  FunctionCall* call;
  void put(std::string_view text) {
    // Computed in 64 bits. Text that does not fit is cut at the capacity, and with no room left
    // nothing is written and outLength stays put.
    const int64_t room = static_cast<int64_t>(call->outCapacity) - call->outLength;
    const int64_t n = static_cast<int64_t>(text.size()) < room ? static_cast<int64_t>(text.size()) : room;
    if (n <= 0) return;
    std::memcpy(call->out + call->outLength, text.data(), static_cast<size_t>(n));
    call->outLength += static_cast<int32_t>(n);
  }
};

// Missing text or a length of 0 or less reads as an empty argument. The view points into the
// call's own text, so it is valid only as long as that is.
std::string_view argument(const FunctionCall* call, int32_t k) {
  const FunctionArgument* a = functionArgument(call, k);
  return a->text != nullptr && a->length > 0 ? std::string_view(a->text, static_cast<size_t>(a->length))
                                             : std::string_view();
}

// The result is the same with tracing off; only the message depends on it.
StatusCode wrongCount(int32_t given, int32_t expected) {
  if (engineTraceOn())
    coreTrace("IMPALA:  Exit ipipfnc, rc = WHR_USYN: Incorrect number of arguments(%d); expecting %d", given,
              expected);
  return WHR_USYN;
}

}  // namespace

// Reads the SQL_FUNCTIONS option through the support module. Without that entry point, or when it
// fails, the caller gets the choice as constructed, so a bad option value is not reported from
// here.
FunctionMapChoice parsesqlfunctions(ConnectionContext* conn) {
  FunctionMapChoice choice;
  EngineControlBlock* ecb = conn->ecb;
  if (ecb->fwParseSqlFunctions == nullptr) return choice;
  SqlFunctionsRequest request{};
  // Copied without a terminator; the length goes along in its own field.
  std::memcpy(request.dbms, "IMPALA", 6);
  request.dbmsLength = 6;
  request.options = conn->libnameOptions;
  request.row = libopt::kSqlFunctions;
  // The request points at the choice's own buffers, so the names need no copying after the call.
  request.libraryRef = choice.libraryRef;
  request.member = choice.member;
  if (fwParseSqlFunctions(ecb, &request, choice.member) != 0) return choice;
  // A kind outside the three known ones selects the default map.
  choice.mode = request.kind == kSqlFunctionsAll       ? FunctionMapMode::kAll
                : request.kind == kSqlFunctionsReplace ? FunctionMapMode::kReplace
                : request.kind == kSqlFunctionsAppend  ? FunctionMapMode::kAppend
                                                       : FunctionMapMode::kDefault;
  // The support module's names stay within their buffers whatever it wrote.
  choice.libraryRef[sizeof choice.libraryRef - 1] = '\0';
  choice.member[sizeof choice.member - 1] = '\0';
  return choice;
}

// Loads the user's list first, because its count decides the size of the map, then allocates, adds
// the built-in rows and lets the support module fill in the list's rows. Any earlier map must be
// released with freefuncmap before the call, as the connection's pointer is overwritten.
StatusCode buildfuncmap(ConnectionContext* conn, FunctionMapMode mode, char* libraryRef, char* member) {
  EngineControlBlock* ecb = conn->ecb;
  const bool external = mode == FunctionMapMode::kReplace || mode == FunctionMapMode::kAppend;
  FunctionList* list = nullptr;
  if (external) {
    void* made = nullptr;
    // Leaving here touches nothing on the connection, since no map has been allocated yet.
    if (StatusCode rc = fwLoadFunctionList(ecb, libraryRef, member, conn->pool, &made)) return rc;
    list = static_cast<FunctionList*>(made);
    if (list == nullptr) return X_ENOMEM;
    if (engineTraceOn())
      coreTrace(mode == FunctionMapMode::kReplace
                    ? "External Function List trace:REPLACE with functions from INPUT dataset."
                    : "External Function List trace:APPEND functions from INPUT dataset.");
  }
  // A negative count is treated as an empty list. With REPLACE that yields a map without rows, and
  // ipipfnc then rejects each row number.
  const int64_t listCount = list != nullptr && list->count > 0 ? list->count : 0;
  // A list of 10 functions needs 10 rows for REPLACE and 10 + kBuiltinRoom for APPEND. The default
  // and ALL modes share kBuiltinRoom, which therefore has to cover the ALL rows too.
  const int64_t room = mode == FunctionMapMode::kReplace  ? listCount
                       : mode == FunctionMapMode::kAppend ? listCount + kBuiltinRoom
                                                          : kBuiltinRoom;
  // Comes from the engine's pool, not the connection's pool that the list uses; freefuncmap has to
  // return it to the same one.
  auto* map = static_cast<FunctionMap*>(ecb->pool->mpAlloc(ecb->pool, functionMapSize(room), kFunctionMapAllocFlags));
  if (map == nullptr) return X_ENOMEM;
  // The rows depend on this for their terminators, and the flag words below are only or-ed into.
  std::memset(map, 0, static_cast<size_t>(functionMapSize(room)));
  // Attached before it is filled, so that a map whose filling fails can still be released through
  // freefuncmap.
  conn->functionMap = map;
  map->rows = mapRows(map);
  map->rowCount = 0;
  if (mode != FunctionMapMode::kReplace)
    for (int32_t i = 0; i < kBuiltinFunctionCount; ++i) appendBuiltin(map, kBuiltins[i]);
  if (mode == FunctionMapMode::kAll)
    for (int32_t i = kBuiltinFunctionCount; i < kBuiltinFunctionCount + kAllFunctionCount; ++i)
      appendBuiltin(map, kBuiltins[i]);
  if (external) {
    // Points at the first free row: row 0 for REPLACE, the row after the built-ins for APPEND. It
    // must be taken before rowCount moves on.
    list->target = map->rows + map->rowCount;
    map->rowCount += static_cast<int32_t>(listCount);
    if (StatusCode rc = fwFillFunctionRows(ecb, list)) return rc;
    if (detailTraceOn())
      coreTrace("IMPALA: DBMS Function passthru' List loaded from EXTERNAL ZAV Dataset:%s.%s", libraryRef, member);
  }
  map->flags |= kFunctionMapFlags;
  map->capabilities |= kFunctionMapCapabilities;
  map->limit = kFunctionMapLimit;
  return 0;
}

// Clearing the pointer makes a second call harmless. The map does not record its allocated size,
// so the pool is told that it is unknown.
void freefuncmap(ConnectionContext* conn) {
  if (conn->functionMap == nullptr) return;
  MemoryPool* pool = conn->ecb->pool;
  pool->mpFree(pool, conn->functionMap, kUnknownSize, kUnknownSizeFlags);
  conn->functionMap = nullptr;
}

// Appends the Impala text of one call to call->out. The row number selects the map entry, whose
// form decides the order of the arguments and what is added around them.
StatusCode ipipfnc(SqlGenerationRequest* request, FunctionCall* call) {
  if (request == nullptr || request->link == nullptr || request->link->connection == nullptr || call == nullptr)
    return WHR_USYN;
  const ConnectionContext* conn = request->link->connection;
  const FunctionMap* map = conn->functionMap;
  if (map == nullptr || call->row < 0 || call->row >= map->rowCount) return WHR_USYN;
  const FunctionMapRow& row = map->rows[call->row];
  if (engineTraceOn())
    coreTrace("IMPALA:  Enter ipipfnc, ZAV function is %*s, connection %d", row.nameLength, row.name,
              conn->connectionNumber);
  // A negative count is refused before the loop and the switch use it. The expected number is 1
  // for form 69 and otherwise 2.
  if (call->argumentCount < 0) return wrongCount(call->argumentCount, row.form == 69 ? 1 : 2);
  // 512 amply covers the fixed characters, at most five after the function text. For {fn QUARTER
  // with a 4-byte argument the sum is 11 + 512 + 4 = 527. Because this is checked before the first
  // write, a short buffer is left untouched and put does not cut the text.
  int64_t needed = static_cast<int64_t>(row.textLength) + 512;
  for (int32_t k = 0; k < call->argumentCount; ++k) needed += static_cast<int64_t>(argument(call, k).size());
  // The room is what is left after what earlier calls already wrote.
  if (call->out == nullptr || call->outLength < 0 || call->outLength > call->outCapacity ||
      static_cast<int64_t>(call->outCapacity) - call->outLength < needed)
    return WHR_ROOM;
  CallOutput out{call};
  // A length outside the row's text buffer is taken as 0, which keeps the read within the row.
  const int32_t textLength = row.textLength > 0 && row.textLength < kFunctionTextSize ? row.textLength : 0;
  out.put(std::string_view(row.text, static_cast<size_t>(textLength)));
  out.put("(");
  switch (row.form) {
    // The row's text opens an ODBC escape, so the brace must be closed here: QTR(d) becomes {fn
    // QUARTER(d)}.
    case 69:
      if (call->argumentCount != 1) return wrongCount(call->argumentCount, 1);
      out.put(argument(call, 0));
      out.put(")}");
      break;
    // The count goes out one higher, so REPEAT(a,2) is written as REPEAT(a,2+1) and yields three
    // copies.
    case 8:
      if (call->argumentCount != 2) return wrongCount(call->argumentCount, 2);
      out.put(argument(call, 0));
      out.put(",");
      out.put(argument(call, 1));
      out.put("+1");
      out.put(")");
      break;
    // The arguments change places because LOCATE takes the substring first: INDEX(s,t) becomes
    // LOCATE(t,s).
    case 17:
      if (call->argumentCount != 2) return wrongCount(call->argumentCount, 2);
      out.put(argument(call, 1));
      out.put(",");
      out.put(argument(call, 0));
      out.put(")");
      break;
    // Form 0 ends here as well, so a row with a plain function name must not be sent through this
    // routine.
    default:
      if (engineTraceOn()) coreTrace("IMPALA:  Exit ipipfnc, unknown function");
      return WHR_USYN;
  }
  if (engineTraceOn()) coreTrace("IMPALA:  Exit ipipfnc, rc = WHR_OK");
  return WHR_OK;
}
