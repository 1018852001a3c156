// Names in the SQL the engine writes: appendident puts one identifier into a
// text, quoted when the options or the caller ask for it; iptblname writes
// the schema-qualified table name of a statement and turns a leading
// "SELECT * FROM " into a SELECT of the DBCOLS columns; ipexist asks the
// server whether a table exists with a probe that returns no row.
//
// No name can change what a statement does: a name that holds the quote
// text, a backslash (the server's scanner reads it as an escape inside
// quotes, so a name ending in one swallows its closing quote) or a NUL is
// refused, and a name that goes in unquoted may hold only letters, digits,
// underscores, dots and multibyte characters.
#include "sql/names.h"

#include <string_view>

#include "frame/diagnostics.h"
#include "frame/cli.h"
#include "frame/connrecord.h"
#include "frame/hostcalls.h"
#include "frame/statusnames.h"
#include "options/optionrows.h"
#include "sql/formats.h"
#include "util/helpers.h"

namespace {

constexpr int kLibnameQuotingRow = 11;   // generic libname row: quote table, schema and scratch names
constexpr int kDataSetQuotingRow = 17;   // generic data set row: quote column names
constexpr int32_t kSqlClose = 0;

std::string_view firstText(const OptionEntry* row) {
  if (row == nullptr || row->value == nullptr) return {};
  const CountedText& t = row->value->slot[0];
  if (t.text == nullptr || t.length <= 0) return {};
  return {t.text, static_cast<size_t>(t.length)};
}

// A row of the engine's own table whose value is present, or null.
const OptionEntry* presentRow(const OptionSet* set, int row) {
  if (set == nullptr || set->table == nullptr) return nullptr;
  const OptionEntry* entry = &set->table[row];
  return entry->present != 0 ? entry : nullptr;
}

// A generic row switches quoting on with exactly YES in any case; its
// value-present mark is not consulted.
bool genericYes(const OptionSet* set, int row) {
  const std::string_view v = firstText(genericOptionRow(set, row));
  return foldeq(v.data(), static_cast<int32_t>(v.size()), "YES", 3) != 0;
}

bool quoteWanted(const OptionSet* libopts, const OptionSet* dsopts, uint32_t flags) {
  if ((flags & names::kAlways) != 0) return true;
  if ((flags & (names::kTable | names::kSchema | names::kScratch)) != 0 && genericYes(libopts, kLibnameQuotingRow))
    return true;
  return (flags & names::kColumn) != 0 && genericYes(dsopts, kDataSetQuotingRow);
}

std::string_view quoteText(const ConnectionContext* conn, const OptionSet* libopts) {
  if (const OptionEntry* row = presentRow(libopts, libopt::kQuoteChar)) return firstText(row);
  const ConnectionRecord* record = conn != nullptr ? conn->record : nullptr;
  if (record == nullptr) return {};
  size_t n = 0;
  while (n < sizeof record->identifierQuote && record->identifierQuote[n] != '\0') ++n;
  return {record->identifierQuote, n};
}

// The quote text a name gets with these flags; empty when it goes in bare.
std::string_view chosenQuote(const ConnectionContext* conn, const OptionSet* libopts, const OptionSet* dsopts,
                             uint32_t flags) {
  return quoteWanted(libopts, dsopts, flags) ? quoteText(conn, libopts) : std::string_view{};
}

std::string_view scratchName(const OptionSet* libopts, const OptionSet* dsopts) {
  if (const OptionEntry* row = presentRow(dsopts, dsopt::kScratchDb)) return firstText(row);
  if (const OptionEntry* row = presentRow(libopts, libopt::kScratchDb)) return firstText(row);
  if (libopts == nullptr || libopts->table == nullptr) return {};
  return firstText(&libopts->table[libopt::kSchema]);
}

bool bareByte(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c >= 0x80;
}

// Whether the name may go between these quotes (an empty or all-blank quote
// text encloses nothing, so the name must be one that needs no quotes).
bool nameAllowed(std::string_view name, std::string_view quote) {
  bool encloses = false;
  for (char q : quote) encloses = encloses || q != ' ';
  for (char c : name) {
    if (c == '\0') return false;
    if (encloses ? c == '\\' || quote.find(c) != std::string_view::npos : !bareByte(static_cast<uint8_t>(c)))
      return false;
  }
  return true;
}

}  // namespace

StatusCode names::checkident(const ConnectionContext* conn, const OptionSet* libopts, const OptionSet* dsopts,
                             std::string_view name, uint32_t flags) {
  return nameAllowed(name, chosenQuote(conn, libopts, dsopts, flags)) ? 0 : IMP_BAD_FUNCTION_REQUEST;
}

StatusCode appendident(ConnectionContext* conn, OptionSet* libopts, OptionSet* dsopts, const char* name,
                       int32_t namelen, uint32_t flags, SqlTextBuffer* out) {
  if (conn == nullptr || conn->ecb == nullptr || out == nullptr) return IMP_BAD_FUNCTION_REQUEST;
  std::string_view ident;
  if (namelen == 0) {
    if ((flags & names::kScratch) == 0) return 0;
    ident = scratchName(libopts, dsopts);
  } else if (namelen > 0 && name != nullptr) {
    ident = std::string_view(name, static_cast<size_t>(namelen));
  }
  if (ident.empty()) return 0;

  const std::string_view quote = chosenQuote(conn, libopts, dsopts, flags);
  if (!nameAllowed(ident, quote)) return IMP_BAD_FUNCTION_REQUEST;

  EngineControlBlock* ecb = conn->ecb;
  const auto size = [](std::string_view t) { return static_cast<int64_t>(t.size()); };
  if (!quote.empty())
    if (StatusCode rc = fwTextAppend(ecb, quote.data(), size(quote), out)) return rc;
  if (StatusCode rc = fwTextAppend(ecb, ident.data(), size(ident), out)) return rc;
  if (!quote.empty())
    if (StatusCode rc = fwTextAppend(ecb, quote.data(), size(quote), out)) return rc;
  return 0;
}

StatusCode iptblname(StatementContext* ctx, SqlTextBuffer* out) {
  if (ctx == nullptr || ctx->connection == nullptr || out == nullptr) return IMP_BAD_FUNCTION_REQUEST;
  ConnectionContext* conn = ctx->connection;
  EngineControlBlock* ecb = conn->ecb;
  OptionSet* libopts = conn->libnameOptions;
  OptionSet* dsopts = ctx->dataSetOptions;

  // The column list the user gave replaces the star, as written.
  const std::string_view columns = firstText(presentRow(dsopts, dsopt::kDbcols));
  constexpr std::string_view kSelectAll = "SELECT * FROM ";
  if (!columns.empty() && out->text != nullptr && out->length >= static_cast<int32_t>(kSelectAll.size()) &&
      std::string_view(out->text, kSelectAll.size()) == kSelectAll) {
    if (StatusCode rc = fwTextReset(ecb, out)) return rc;
    if (StatusCode rc = fwTextAppend(ecb, ecb->selectText, ecb->selectLength, out)) return rc;
    if (StatusCode rc = fwTextAppend(ecb, columns.data(), static_cast<int64_t>(columns.size()), out)) return rc;
    if (StatusCode rc = fwTextAppend(ecb, ecb->blankText, ecb->blankLength, out)) return rc;
    if (StatusCode rc = fwTextAppend(ecb, ecb->fromText, ecb->fromLength, out)) return rc;
  }

  // A data set SCHEMA given empty leaves the name unqualified.
  std::string_view schema;
  if (const OptionEntry* row = presentRow(dsopts, dsopt::kSchema))
    schema = firstText(row);
  else if (const OptionEntry* lib = presentRow(libopts, libopt::kSchema))
    schema = firstText(lib);
  if (!schema.empty()) {
    if (StatusCode rc = appendident(conn, libopts, dsopts, schema.data(), static_cast<int32_t>(schema.size()),
                                    names::kSchema, out))
      return rc;
    if (StatusCode rc = fwTextAppend(ecb, ".", 1, out)) return rc;
  }
  return appendident(conn, libopts, dsopts, ctx->sqlTableName.text, ctx->sqlTableName.length, names::kTable, out);
}

namespace {

constexpr std::string_view kMissingStates[] = {"S0002", "42S02", "42710", "42809", "45000",
                                                 "S1000", "42000", "42704", "42P01"};
constexpr std::string_view kUnresolved = "AnalysisException: Could not resolve table reference:";

int32_t existenceAnswer(StatementContext* ctx, const ErrorRecord& err) {
  const std::string_view state(err.sqlState, 5);
  for (std::string_view missing : kMissingStates)
    if (state == missing) return names::kNoSuchTable;
  DiagnosticArea& diag = ctx->diag;
  const int32_t length = diag.messageLength < kDiagMessageCapacity ? diag.messageLength : kDiagMessageCapacity;
  if (findstr(diag.message, length, kUnresolved.data(), static_cast<int32_t>(kUnresolved.size())) >= 0)
    return names::kNoSuchTable;
  if (state == "51024") return 0;
  return reportdriverfailure(ctx->connection->ecb, diag, err, IMP_CLI_PREPARE);
}

}  // namespace

StatusCode ipexist(StatementContext* ctx) {
  if (ctx == nullptr || ctx->connection == nullptr || ctx->connection->ecb == nullptr) return IMP_BAD_FUNCTION_REQUEST;
  ConnectionContext* conn = ctx->connection;
  EngineControlBlock* ecb = conn->ecb;
  if (engineTraceOn())
    coreTrace("IMPALA:  Enter ipexist, table is %s, statement %d, connection %d",
              names::TraceText(ctx->tableName).text, ctx->statementNumber, conn->connectionNumber);
  ctx->diag.kind = 0;
  ErrorRecord err = diagerrorrecord(ctx->diag);

  SqlTextBuffer probe;
  if (StatusCode rc = fwTextInit(ecb, ecb->pool, &probe, ecb->textCapacity)) return rc;
  StatusCode rc = fwTextAppend(ecb, "SELECT * FROM ", 14, &probe);
  if (rc == 0) rc = names::vectorTableName(ctx, &probe);
  if (rc == 0) rc = fwTextAppend(ecb, " WHERE 0=1 ", 11, &probe);
  if (rc != 0) {
    fwTextFree(ecb, &probe);
    return rc;
  }

  CliHandle stmt = conn->record != nullptr ? conn->record->immStmt : nullptr;
  int16_t count = 0;
  int32_t cli = cliPrepare(ctx, stmt, probe.text, probe.length, &err);
  if (clisucceeded(cli)) cli = cliNumResultCols(stmt, &count, &err);
  cliFreeStmt(conn, stmt, kSqlClose, 0, nullptr);

  if (clisucceeded(cli))
    rc = count == 0 ? names::kNoSuchTable : 0;
  else
    rc = existenceAnswer(ctx, err);
  fwTextFree(ecb, &probe);
  if (engineTraceOn()) {
    if (rc == names::kNoSuchTable)
      coreTrace("IMPALA:  Exit ipexist, table DOES NOT exist");
    else if (rc == 0)
      coreTrace("IMPALA:  Exit ipexist, table DOES exist");
    else
      coreTrace("IMPALA:  Exit ipexist, rc = 0x%.8x", rc);
  }
  return rc;
}
