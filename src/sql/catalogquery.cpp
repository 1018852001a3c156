// Catalog queries the host runs through the engine: "IMPALA::" pass-through
// texts naming an ODBC catalog function, the table list of a library, the
// index query of a table and the key queries built on them. Each leaves its
// result pending on the table's input statement and marks the statement with
// its query kind, which decides how the read path shapes the rows.
#include "sql/catalogquery.h"

#include <cstring>
#include <string_view>

#include "connect/libopts.h"
#include "frame/cli.h"
#include "frame/connrecord.h"
#include "frame/controlblock.h"
#include "frame/diagnostics.h"
#include "frame/filerecord.h"
#include "frame/hostcalls.h"
#include "frame/routines.h"
#include "frame/statusnames.h"
#include "frame/xdbislots.h"
#include "options/optionrows.h"
#include "util/helpers.h"

namespace {

// Runs ODBC catalog functions on the table's input statement, either from a text the user or host
// wrote or from arguments built here. ipptprep is the centre: it sends text without the prefix on
// as ordinary pass-through, and otherwise parses the function name and quoted arguments and makes
// the driver call. ipgtkey composes such a text for a key query and hands it to ipptprep, while
// ipqmem and ipqidx call the driver directly with the schema from the options. ipfmidx later
// matches a row of an index query to a column of the table. The shared state is the statement
// record: its handle, its SQL text and the flags that tell the query kinds apart.
constexpr char kPrefix[] = "IMPALA::";
// Counts the characters of kPrefix without its terminator; the two must change together.
constexpr int32_t kPrefixLength = 8;
constexpr int32_t kOdbcNeedData = 33;   // the interface's answer for a call it cannot make
constexpr uint16_t kSearchPatternEscape = 14;   // SQLGetInfo SQL_SEARCH_PATTERN_ESCAPE
constexpr StatusCode kUnknownKeyColumn = static_cast<StatusCode>(0x80121047);


// Also serves as the null check for the context: a non-null answer proves that ctx and ctx->file
// exist, which the routines below rely on.
StatementRecord* inputStatement(StatementContext* ctx) {
  return ctx != nullptr && ctx->file != nullptr ? ctx->file->slots[kInputSlot] : nullptr;
}

// Reads ctx without a test, so callers first get a statement from inputStatement or check ctx
// themselves.
EngineControlBlock* engineOf(StatementContext* ctx) {
  return ctx->connection != nullptr ? ctx->connection->ecb : nullptr;
}

// The driver's diagnostic goes to the host's area; the support module may
// answer with a code of its own, else the routine's own code carries the
// driver's message as its argument. *recorded tells which happened.
StatusCode dbmsFailure(StatementContext* ctx, const ErrorRecord& err, StatusCode own, bool* recorded = nullptr) {
  // The own code coming back means that the support module had no answer of its own. Callers use
  // the recorded flag to choose whether the statement is dropped or kept.
  const StatusCode rc = reportdriverfailure(engineOf(ctx), ctx->diag, err, own);
  if (recorded != nullptr) *recorded = rc != own;
  return rc;
}

// Clearing the handle matters as much as freeing it: ipptprep allocates a statement only when
// hstmt is null, and a second drop then does nothing. The free call is also given err, so a driver
// message still needed must not be in that record.
void dropStatement(StatementContext* ctx, StatementRecord* s, ErrorRecord* err) {
  if (s->hstmt != nullptr) cliFreeStmt(ctx->connection, s->hstmt, 1, ctx->statementNumber, err);
  s->hstmt = nullptr;
}

CliHandle connectionHandle(StatementContext* ctx) {
  const ConnectionRecord* r = ctx->connection != nullptr ? ctx->connection->record : nullptr;
  return r != nullptr ? r->connection : nullptr;
}

// ---- the argument grammar ------------------------------------------------

bool isQuote(char c) { return c == '\'' || c == '"'; }

// Index of the first byte in [from, end) that is a comma or a quote, or end.
int32_t findStop(const char* t, int32_t from, int32_t end) {
  while (from < end && t[from] != ',' && !isQuote(t[from])) ++from;
  return from;
}

// Answers end when the byte is absent, which callers read as a missing comma or an unclosed quote.
int32_t findByteFrom(const char* t, int32_t from, int32_t end, char c) {
  while (from < end && t[from] != c) ++from;
  return from;
}

// Moves past one argument: the first comma, where a quote's section may hold
// commas. Answers the index after the comma, or -1 when the text ends first.
int32_t skipArgument(const char* t, int32_t from, int32_t end) {
  // With 'a,b','c' and from at 0, the quote at 0 closes at 4, the search for the comma resumes at
  // 5 and the answer is 6, where 'c' begins. The comma at 2 is never taken for a separator.
  int32_t at = findStop(t, from, end);
  if (at < end && isQuote(t[at])) {
    const int32_t close = findByteFrom(t, at + 1, end, t[at]);
    // An unclosed quote swallows the rest of the text, so no later argument can be located.
    if (close >= end) return -1;
    at = findByteFrom(t, close + 1, end, ',');
  }
  return at < end ? at + 1 : -1;
}

// ---- the catalog functions ------------------------------------------------

enum class Function {
  kTables, kDbmsInfo, kColumns, kColumnPrivileges, kForeignKeys, kPrimaryKeys,
  kProcedureColumns, kProcedures, kStatistics, kTablePrivileges, kSpecialColumns, kGetTypeInfo
};
struct FunctionName {
  std::string_view name;
  Function function;
};
// Tested in this order: a name that begins another comes after it.
constexpr FunctionName kFunctions[] = {
    {"SQLTables", Function::kTables},
    {"SQLDBMSInfo", Function::kDbmsInfo},
    {"SQLColumns", Function::kColumns},
    {"SQLColumnPrivileges", Function::kColumnPrivileges},
    {"SQLForeignKeys", Function::kForeignKeys},
    {"SQLPrimaryKeys", Function::kPrimaryKeys},
    {"SQLProcedureColumns", Function::kProcedureColumns},
    {"SQLProcedures", Function::kProcedures},
    {"SQLStatistics", Function::kStatistics},
    {"SQLTablePrivileges", Function::kTablePrivileges},
    {"SQLSpecialColumns", Function::kSpecialColumns},
    {"SQLGetTypeInfo", Function::kGetTypeInfo},
};

// Needs a length of at least kPrefixLength, which ipptprep has checked. The match is on the start
// of the remaining text and ignores what follows the name, so the opening parenthesis needs no
// handling.
bool findFunction(const char* text, int32_t length, Function* out) {
  const char* rest = text + kPrefixLength;
  const int32_t restLength = length - kPrefixLength;
  for (const FunctionName& f : kFunctions) {
    const auto n = static_cast<int32_t>(f.name.size());
    if (restLength >= n && foldcmp(rest, n, f.name.data(), n, 0) == 0) {
      *out = f.function;
      return true;
    }
  }
  return false;
}

struct Keyword {
  std::string_view word;
  uint16_t value;
};
// The numbers in these three tables are the ones ODBC defines for the identifier type, scope and
// nullable arguments of SQLSpecialColumns, and they go to the driver unchanged.
constexpr Keyword kIdentifierTypes[] = {{"ROWVER", 2}, {"BEST", 1}};
constexpr Keyword kScopes[] = {{"CURROW", 0}, {"TRANSACTION", 1}, {"SESSION", 2}};
constexpr Keyword kNullables[] = {{"NULLABLE", 1}, {"NO_NULLS", 0}};

// The whole text must equal a keyword, in any case. On no match the value is left as it was.
template <size_t N>
bool findKeyword(const Keyword (&table)[N], const char* text, int32_t length, uint16_t* value) {
  for (const Keyword& k : table)
    if (foldcmp(text, length, k.word.data(), static_cast<int32_t>(k.word.size()), 0) == 0) {
      *value = k.value;
      return true;
    }
  return false;
}

// The three keyword slots of SQLSpecialColumns, all present, then each known.
StatusCode specialColumnKeywords(const CatalogArgs& a, uint16_t* identifier, uint16_t* scope, uint16_t* nullable) {
  // These slots hold the identifier type, scope and nullability; slots 1 to 3 hold names and may
  // stay empty.
  if (a.length[0] == 0 || a.length[4] == 0 || a.length[5] == 0) {
    // A missing keyword has no text to show, so the message gets a lone quote character as its
    // argument.
    coreMsgArgs(1, "\"", 1);
    return IMP_BAD_SPECIAL_COLUMNS;
  }
  struct Check {
    int slot;
    bool known;
  } const checks[] = {{0, findKeyword(kIdentifierTypes, a.text[0], a.length[0], identifier)},
                      {4, findKeyword(kScopes, a.text[4], a.length[4], scope)},
                      {5, findKeyword(kNullables, a.text[5], a.length[5], nullable)}};
  // The checks run in slot order, so with several unknown words the message names the first.
  for (const Check& c : checks)
    if (!c.known) {
      coreMsgArgs(1, a.text[c.slot], a.length[c.slot]);
      return IMP_BAD_SPECIAL_COLUMNS;
    }
  return 0;
}

// A slot without text becomes a null pointer, not an empty string. An argument written as ""
// therefore reaches the driver just like one left out.
const char* arg(const CatalogArgs& a, int i) { return a.length[i] > 0 ? a.text[i] : nullptr; }
int16_t len(const CatalogArgs& a, int i) { return static_cast<int16_t>(a.length[i]); }

// Maps argument slots to driver parameters by position, so slot 0 is the first argument in the
// user's text. The three keyword values matter to SQLSpecialColumns alone; for the other functions
// the caller passes zeros.
int32_t callFunction(StatementContext* ctx, CliHandle h, Function f, const CatalogArgs& a, uint16_t identifier,
                     uint16_t scope, uint16_t nullable, ErrorRecord* err) {
  switch (f) {
    case Function::kTables:
      return cliTables(ctx, h, arg(a, 0), len(a, 0), arg(a, 1), len(a, 1), arg(a, 2), len(a, 2), arg(a, 3), len(a, 3),
                       err);
    case Function::kColumns:
      return cliColumns(ctx, h, arg(a, 0), len(a, 0), arg(a, 1), len(a, 1), arg(a, 2), len(a, 2), arg(a, 3),
                        len(a, 3), err);
    case Function::kColumnPrivileges:
      return cliColumnPrivileges(ctx, h, arg(a, 0), len(a, 0), arg(a, 1), len(a, 1), arg(a, 2), len(a, 2),
                                 arg(a, 3), len(a, 3), err);
    case Function::kForeignKeys:
      return cliForeignKeys(ctx, h, arg(a, 0), len(a, 0), arg(a, 1), len(a, 1), arg(a, 2), len(a, 2), arg(a, 3),
                            len(a, 3), arg(a, 4), len(a, 4), arg(a, 5), len(a, 5), err);
    case Function::kPrimaryKeys:
      return cliPrimaryKeys(ctx, h, arg(a, 0), len(a, 0), arg(a, 1), len(a, 1), arg(a, 2), len(a, 2), err);
    case Function::kProcedureColumns:
      return cliProcedureColumns(ctx, h, arg(a, 0), len(a, 0), arg(a, 1), len(a, 1), arg(a, 2), len(a, 2),
                                 arg(a, 3), len(a, 3), err);
    case Function::kProcedures:
      return cliProcedures(ctx, h, arg(a, 0), len(a, 0), arg(a, 1), len(a, 1), arg(a, 2), len(a, 2), err);
    case Function::kStatistics:
      return cliStatistics(ctx, h, arg(a, 0), len(a, 0), arg(a, 1), len(a, 1), arg(a, 2), len(a, 2), 1, 1, err);
    case Function::kTablePrivileges:
      return cliTablePrivileges(ctx, h, arg(a, 0), len(a, 0), arg(a, 1), len(a, 1), arg(a, 2), len(a, 2), err);
    case Function::kSpecialColumns:
      return cliSpecialColumns(ctx, h, identifier, arg(a, 1), len(a, 1), arg(a, 2), len(a, 2), arg(a, 3), len(a, 3),
                               scope, nullable, err);
    case Function::kGetTypeInfo:
      return cliGetTypeInfo(h, 0, err);
    // ipptprep returns for this function before it gets here, so the case makes no driver call.
    case Function::kDbmsInfo:
      break;
  }
  return 0;
}

// ---- the schema of a library's table list ---------------------------------

// The data set SCHEMA when given there, else the library's; empty = none.
std::string_view schemaOf(const StatementContext* ctx) {
  const OptionSet* ds = ctx->dataSetOptions;
  const OptionSet* lib = ctx->connection != nullptr ? ctx->connection->libnameOptions : nullptr;
  // Takes slot 1 of the value when it holds text and falls back to slot 0. The view points into
  // the option's own storage and copies nothing.
  auto value = [](const OptionEntry& e) -> std::string_view {
    if (e.value == nullptr) return {};
    const CountedText& dbms = e.value->slot[1];
    const CountedText& t = dbms.text != nullptr && dbms.length > 0 ? dbms : e.value->slot[0];
    return t.text != nullptr && t.length > 0 ? std::string_view(t.text, static_cast<size_t>(t.length))
                                             : std::string_view();
  };
  // Presence decides, not content: a data set SCHEMA that is present but has no text gives an
  // empty schema, and the library's is not consulted.
  if (ds != nullptr && ds->table != nullptr && ds->table[dsopt::kSchema].present != 0)
    return value(ds->table[dsopt::kSchema]);
  if (lib != nullptr && lib->table != nullptr && lib->table[libopt::kSchema].present != 0)
    return value(lib->table[libopt::kSchema]);
  return {};
}

// The driver's search-pattern escape, asked once per connection; 0 = none.
char searchEscape(StatementContext* ctx) {
  ConnectionRecord* r = ctx->connection != nullptr ? ctx->connection->record : nullptr;
  if (r == nullptr) return 0;
  if (r->searchEscapeKnown == 0) {
    char answer[8] = {};
    int16_t length = 0;
    ErrorRecord err{};   // a driver that cannot say leaves names as they are
    const int32_t rc = cliGetInfo(ctx->connection, kSearchPatternEscape, answer, sizeof answer, &length, &err);
    // Exactly one character is accepted. A failed call, an empty answer or a longer one is kept as
    // 0.
    r->searchEscape = clisucceeded(rc) && length == 1 ? answer[0] : 0;
    // Set after a failure too, so a driver that cannot answer is not asked again for each table
    // list.
    r->searchEscapeKnown = 1;
  }
  return r->searchEscape;
}

// A schema name handed where the driver reads a pattern: its '_' and '%'
// escaped, so that no other schema's tables are listed. The copy lives in the
// statement pool until the call is made.
struct PatternCopy {
  MemoryPool* pool = nullptr;
  char* text = nullptr;
  int64_t size = 0;
  // Frees with the pool and size the block was requested with, so schemaPattern stores both before
  // it allocates. The owner must stay in scope until the driver call has returned.
  ~PatternCopy() {
    if (text != nullptr) poolfree(pool, text, size, 0);
  }
};

StatusCode schemaPattern(StatementContext* ctx, std::string_view schema, PatternCopy* copy, const char** out,
                         int16_t* outLength) {
  *out = schema.empty() ? nullptr : schema.data();
  *outLength = static_cast<int16_t>(schema.size());
  if (schema.empty()) return 0;
  int64_t special = 0;
  for (char c : schema) special += c == '_' || c == '%';
  // With nothing to escape, the driver reads the option's own text and no copy is made.
  if (special == 0) return 0;
  const char escape = searchEscape(ctx);
  if (escape == 0) return 0;
  // One extra byte for each special character: my_db% has 6 characters and 2 specials, so 8 bytes
  // are taken and, with a backslash as the escape, my\_db\% is written.
  const int64_t size = static_cast<int64_t>(schema.size()) + special;
  // The length goes to the driver as a 16-bit number, so a longer pattern is refused here before
  // the narrowing.
  if (size > INT16_MAX) return IMP_BAD_FUNCTION_REQUEST;
  copy->pool = ctx->pool;
  copy->size = size;
  copy->text = static_cast<char*>(poolalloc(ctx->pool, size, 0));
  if (copy->text == nullptr) return X_ENOMEM;
  int64_t n = 0;
  for (char c : schema) {
    if (c == '_' || c == '%') copy->text[n++] = escape;
    copy->text[n++] = c;
  }
  *out = copy->text;
  *outLength = static_cast<int16_t>(n);
  return 0;
}

// The statement of the table list or index query: always a fresh one.
StatusCode allocate(StatementContext* ctx, StatementRecord* s, ErrorRecord* err) {
  // The old handle value is forgotten, not freed, so a statement still open must have been dropped
  // before.
  s->hstmt = nullptr;
  return cliAllocStmt(connectionHandle(ctx), &s->hstmt, ctx->statementNumber, err);
}

// Copies a name into a fresh text of the statement pool, capacity length + 1.
StatusCode keepName(StatementContext* ctx, const char* text, int32_t length, CountedText* out) {
  if (length < 0) length = 0;
  // The extra byte holds the terminator, which length does not count: ID is kept with length 2 and
  // capacity 3. The text belongs to the statement pool.
  auto* copy = static_cast<char*>(poolalloc(ctx->pool, int64_t{length} + 1, 0));
  if (copy == nullptr) return X_ENOMEM;
  if (length > 0) std::memcpy(copy, text, static_cast<size_t>(length));
  copy[length] = '\0';
  out->text = copy;
  out->length = length;
  out->capacity = length + 1;
  out->pool = ctx->pool;
  return 0;
}

// A result column of the current row: its bytes and length, never negative
// (a NULL name is empty) and never past its buffer.
void resultValue(const ColumnBinding& b, const char** text, int32_t* length) {
  *text = static_cast<const char*>(b.data);
  int64_t n = b.indicator;
  if (n < 0 || *text == nullptr) n = 0;
  // ODBC reports the full length of a value even when it was cut to fit, so an indicator of 200 on
  // a 128-byte buffer must be read as 128.
  if (b.bufferLength > 0 && n > b.bufferLength) n = b.bufferLength;
  *length = static_cast<int32_t>(n);
}

}  // namespace

// Fills the slots from the quoted arguments of the text. In IMPALA::SQLTables("", "SALES") slot 0
// has nothing between its quotes and stays null. Slot 1 starts at index 21, finds its quotes at 22
// and 28 and gets 28 - 22 - 1 = 5 bytes. For slot 2 no comma follows, so it stays null as well.
void parsecatalogargs(const char* text, int32_t length, CatalogArgs* out) {
  // Zero lengths mark the slots as null arguments, so the loop can leave a slot by continue
  // without writing to it.
  std::memset(out, 0, sizeof *out);
  constexpr int32_t kRegionStart = kPrefixLength + 1;
  if (text == nullptr || length <= kRegionStart) return;
  for (int slot = 0; slot < kCatalogArgSlots; ++slot) {
    int32_t from = kRegionStart;
    // Each slot is sought again from the start of the text, so an argument refused for its length
    // does not disturb the ones after it.
    for (int skip = 0; skip < slot && from >= 0; ++skip) from = skipArgument(text, from, length);
    if (from < 0) continue;
    const int32_t at = findStop(text, from, length);
    if (at >= length || !isQuote(text[at])) continue;   // unquoted or absent: a null argument
    const int32_t close = findByteFrom(text, at + 1, length, text[at]);
    const int32_t n = close - at - 1;
    // A value longer than kCatalogArgMax is dropped whole, not cut, and counts as a null argument.
    if (close >= length || n <= 0 || n > kCatalogArgMax) continue;
    std::memcpy(out->text[slot], text + at + 1, static_cast<size_t>(n));
    out->length[slot] = n;
  }
}

// Starts the query a text asks for and leaves it pending on s->hstmt. The text must not lie in
// s->sqlText, which is reset before the text is read.
StatusCode ipptprep(StatementContext* ctx, const char* text, int32_t length) {
  StatementRecord* s = inputStatement(ctx);
  EngineControlBlock* ecb = s != nullptr ? engineOf(ctx) : nullptr;
  if (ecb == nullptr) return X_ENOSUP;
  if (StatusCode rc = fwTextReset(ecb, &s->sqlText)) return rc;
  if (StatusCode rc = setconloc(ctx)) return rc;
  if (text == nullptr || length < kPrefixLength || foldcmp(text, kPrefixLength, kPrefix, kPrefixLength, 0) != 0)
    return fwPassThrough(ecb, &s->sqlText, text, length);

  ErrorRecord err = diagerrorrecord(ctx->diag);
  // A handle already there is used again. With DUMMY_CONNECT=YES no statement is allocated.
  if (s->hstmt == nullptr && !libopts::valueIs(ctx->connection->libnameOptions, libopt::kDummyConnect, "YES")) {
    if (!clisucceeded(cliAllocStmt(connectionHandle(ctx), &s->hstmt, ctx->statementNumber, &err))) {
      s->hstmt = nullptr;
      // No statement was made: whatever the support module answers, this fails.
      const StatusCode rc = dbmsFailure(ctx, err, IMP_CLI_ALLOC_STMT);
      return rc == 1 ? IMP_CLI_ALLOC_STMT : rc;
    }
    const StatusCode stop = setstop(ctx);
    // Both 0 and 1 let the call go on; any other answer ends it, and the new statement is given
    // back first.
    if (stop != 0 && stop != 1) {
      dropStatement(ctx, s, &err);
      return stop;
    }
  }

  CatalogArgs args;
  parsecatalogargs(text, length, &args);
  Function f;
  if (!findFunction(text, length, &f)) {
    dropStatement(ctx, s, &err);
    return IMP_BAD_SELECT;
  }
  // This request is answered without a catalog call: the flag alone marks the statement.
  if (f == Function::kDbmsInfo) {
    s->flags |= SR_DBMSINFO;
    return 0;
  }
  uint16_t identifier = 0, scope = 0, nullable = 0;
  if (f == Function::kSpecialColumns)
    if (StatusCode rc = specialColumnKeywords(args, &identifier, &scope, &nullable)) return rc;

  const int32_t rc = callFunction(ctx, s->hstmt, f, args, identifier, scope, nullable, &err);
  if (clisucceeded(rc)) return 0;
  if (rc == kOdbcNeedData) {
    dropStatement(ctx, s, &err);
    return IMP_BAD_SELECT;
  }
  bool recorded = false;
  const StatusCode failure = dbmsFailure(ctx, err, IMP_CLI_QUERY, &recorded);
  // Once the support module has answered with its own code, the statement is kept, and a code of 1
  // counts as success.
  if (recorded) return failure == 1 ? 0 : failure;
  dropStatement(ctx, s, &err);
  return failure;
}

// Lists the tables of the library's schema. No catalog, table name or type is given to the driver,
// and without a schema the list is not limited to one.
StatusCode ipqmem(StatementContext* ctx) {
  StatementRecord* s = inputStatement(ctx);
  EngineControlBlock* ecb = s != nullptr ? engineOf(ctx) : nullptr;
  if (ecb == nullptr) return X_ENOSUP;
  if (StatusCode rc = fwTextReset(ecb, &s->sqlText)) return rc;
  ErrorRecord err = diagerrorrecord(ctx->diag);
  // Declared ahead of the driver call so that the escaped name outlives it and is freed on every
  // return.
  PatternCopy copy;
  const char* schema = nullptr;
  int16_t schemaLength = 0;
  int32_t rc = allocate(ctx, s, &err);
  if (clisucceeded(rc)) {
    // cliTables reads the schema as a search pattern, hence the escaped form. The statement exists
    // by now, so a failure here has to drop it.
    if (StatusCode prc = schemaPattern(ctx, schemaOf(ctx), &copy, &schema, &schemaLength)) {
      dropStatement(ctx, s, &err);
      return prc;
    }
    rc = cliTables(ctx, s->hstmt, nullptr, 0, schema, schemaLength, nullptr, 0, nullptr, 0, &err);
  }
  StatusCode result = 0;
  if (!clisucceeded(rc)) {
    dropStatement(ctx, s, &err);
    bool recorded = false;
    result = dbmsFailure(ctx, err, IMP_TABLE_LIST, &recorded);
    if (recorded) return result;
  }
  s->flags |= SR_TABLELIST;
  return result;
}

// Asks the driver for the indexes of one table; the rows are what ipfmidx reads later when it is
// called without names. The schema goes unescaped because SQLStatistics takes it as a plain name,
// where an added escape character would make it match nothing.
StatusCode ipqidx(StatementContext* ctx, const CountedText* table) {
  StatementRecord* s = inputStatement(ctx);
  if (s == nullptr || engineOf(ctx) == nullptr || table == nullptr) return X_ENOSUP;
  const std::string_view schema = schemaOf(ctx);
  ErrorRecord err = diagerrorrecord(ctx->diag);
  int32_t rc = allocate(ctx, s, &err);
  if (clisucceeded(rc)) {
    if (engineTraceOn()) {
      const std::string_view shown = schema.empty() ? std::string_view("NULL") : schema;
      coreTrace("IMPALA:  Inside ipqidx, schema is %*s", static_cast<int32_t>(shown.size()), shown.data());
    }
    rc = cliStatistics(ctx, s->hstmt, nullptr, 0, schema.empty() ? nullptr : schema.data(),
                       static_cast<int16_t>(schema.size()), table->text, static_cast<int16_t>(table->length), 1, 0,
                       &err);
  }
  if (clisucceeded(rc)) {
    s->flags |= SR_INDEXQUERY;
    return 0;
  }
  // The drop must not overwrite the failed call's message in the host's area.
  ErrorRecord quiet{};
  dropStatement(ctx, s, &quiet);
  return dbmsFailure(ctx, err, IMP_STATISTICS);
}

// Fills one index member: the index name, the column name and the table's column itself. The names
// come from the caller, or from the current row of the index query when indexName is null.
StatusCode ipfmidx(StatementContext* ctx, IndexMember* out, const CountedText* indexName,
                   const CountedText* columnName, const ColumnList* columns) {
  EngineControlBlock* ecb = ctx != nullptr ? engineOf(ctx) : nullptr;
  if (ecb == nullptr || out == nullptr || columns == nullptr) return X_ENOSUP;
  const char pad = ecb->blankLength > 0 ? ecb->blankText[0] : ' ';
  const char* index = nullptr;
  const char* column = nullptr;
  int32_t indexLength = 0, columnLength = 0;
  if (indexName != nullptr) {
    index = indexName->text;
    indexLength = indexName->length;
    if (columnName != nullptr) {
      column = columnName->text;
      columnLength = columnName->length;
    }
  } else {
    const StatementRecord* s = inputStatement(ctx);
    const BindingRecord* b = s != nullptr ? s->bindings : nullptr;
    // The highest position read below is 8, so at least nine columns must be bound.
    if (b == nullptr || b->columnCount < 9 || b->columns == nullptr) return X_ENOSUP;
    // Counted from 0, positions 5 and 8 are the sixth and ninth result columns of SQLStatistics,
    // which ODBC defines as the index name and the column name.
    resultValue(b->columns[5], &index, &indexLength);
    resultValue(b->columns[8], &column, &columnLength);
    columnLength = trimlen(column, columnLength, pad);
  }
  if (StatusCode rc = keepName(ctx, index, trimlen(index, indexLength, pad), &out->indexName)) return rc;
  for (int32_t i = 0; i < columns->columnCount; ++i) {
    HostColumn* c = &columns->columns[i];
    const ColumnDescription* d = c->description;
    // Matches without regard to case, and columns without a description are passed over. The name
    // kept is the table's own spelling, not that of the index row.
    if (d == nullptr || foldeq(d->name.text, d->name.length, column, columnLength) == 0) continue;
    if (StatusCode rc = keepName(ctx, d->name.text, d->name.length, &out->columnName)) return rc;
    // Points into the caller's column list, which must live at least as long as the member.
    out->column = c;
    return 0;
  }
  // The index name has been stored by this time, so this code can come with a partly filled
  // member.
  return kUnknownKeyColumn;
}

// Builds a catalog function text from separate values and runs it through ipptprep, so key queries
// and user-written ones take the same path. Null lengths mean that no values are given: count 3
// then yields two separators and three null arguments.
StatusCode ipgtkey(StatementContext* ctx, int32_t kind, int32_t count, const char* const values[],
                   const int32_t lengths[]) {
  StatementRecord* s = inputStatement(ctx);
  EngineControlBlock* ecb = s != nullptr ? engineOf(ctx) : nullptr;
  if (ecb == nullptr) return X_ENOSUP;
  struct Kind {
    std::string_view name;
    uint32_t mark;
  };
  // Indexed by kind - 1. Kinds 3 and 4 run the same function and differ in the marks left on the
  // statement.
  static constexpr Kind kKinds[] = {{"SQLPrimaryKeys", SR_PRIMARYKEYS},
                                    {"SQLForeignKeys", SR_FOREIGNKEYS},
                                    {"SQLStatistics", SR_UNIQUEINDEX | SR_STATISTICS | SR_INDEXQUERY},
                                    {"SQLStatistics", SR_ROWCOUNT}};
  FileRecord* file = ctx->file;
  file->flags &= ~FR_BLOCKFETCH;
  // The text is built in the file's buffer and not the statement's, because ipptprep resets the
  // statement's buffer before it reads its input.
  SqlTextBuffer* text = &file->sqlText;
  if (StatusCode rc = fwTextReset(ecb, text)) return rc;
  if (kind < 1 || kind > 4) return IMP_BAD_SELECT;
  const Kind& k = kKinds[kind - 1];
  // A value holding the quote would end its argument early and shift the rest.
  for (int32_t i = 0; lengths != nullptr && i < count; ++i)
    if (lengths[i] < 0 || (lengths[i] > 0 && ecb->valueQuoteLength > 0 &&
                           findbyte(values[i], lengths[i], static_cast<uint8_t>(ecb->valueQuoteText[0])) >= 0)) {
      // Negative lengths are refused here as well, before anything is appended. For values A"B and
      // a double quote as the value quote, the parser would otherwise see the argument end after
      // A.
      return IMP_BAD_FUNCTION_REQUEST;
    }
  auto append = [&](const char* p, int64_t n) { return fwTextAppend(ecb, p, n, text); };
  if (StatusCode rc = append(kPrefix, kPrefixLength)) return rc;
  if (StatusCode rc = append(k.name.data(), static_cast<int64_t>(k.name.size()))) return rc;
  // Set before the query is run, and not taken back here if a later step fails.
  s->flags |= k.mark;
  if (StatusCode rc = append(ecb->openParenText, ecb->openParenLength)) return rc;
  for (int32_t i = 0; i < count; ++i) {
    if (i > 0)
      if (StatusCode rc = append(ecb->separatorText, ecb->separatorLength)) return rc;
    if (lengths == nullptr) continue;
    // A zero length still gets its pair of quotes, which the parser reads as a null argument. With
    // double quotes and commas, lengths 0, 5 and 2 give IMPALA::SQLPrimaryKeys("","SALES","T1").
    if (StatusCode rc = append(ecb->valueQuoteText, ecb->valueQuoteLength)) return rc;
    if (StatusCode rc = append(values[i], lengths[i])) return rc;
    if (StatusCode rc = append(ecb->valueQuoteText, ecb->valueQuoteLength)) return rc;
  }
  if (StatusCode rc = append(ecb->closeParenText, ecb->closeParenLength)) return rc;
  return ipptprep(ctx, text->text, text->length);
}

// Like the two routines after it, passes the statement's SQL text buffer on to the framework once
// both statement and engine block are known to exist.
StatusCode ipfwdctlsql(StatementContext* ctx) {
  StatementRecord* s = inputStatement(ctx);
  if (s == nullptr || engineOf(ctx) == nullptr) return X_ENOSUP;
  return fwCtlSql(engineOf(ctx), &s->sqlText, ctx, ctx->file);
}

StatusCode ipfwdsql(StatementContext* ctx, void* p, int32_t n) {
  StatementRecord* s = inputStatement(ctx);
  if (s == nullptr || engineOf(ctx) == nullptr) return X_ENOSUP;
  return fwSql(engineOf(ctx), ctx, &s->sqlText, p, int64_t{n});
}

StatusCode ipfwdsqlend(StatementContext* ctx, void* p, void* q) {
  StatementRecord* s = inputStatement(ctx);
  if (s == nullptr || engineOf(ctx) == nullptr) return X_ENOSUP;
  return fwSqlEnd(engineOf(ctx), ctx, p, q, &s->sqlText);
}

// Uses no statement buffer, so it tests the context and engine block but does not require an input
// statement.
StatusCode ipfwdctlend(StatementContext* ctx, void* p, void* q) {
  if (ctx == nullptr || engineOf(ctx) == nullptr) return X_ENOSUP;
  return fwCtlEnd(engineOf(ctx), ctx, p, q);
}
