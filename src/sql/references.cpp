// How the host's SQL generator writes column and table names for Impala: the
// select list, the name record of a result column, ORDER BY items with
// Impala's null ordering, a column found by its host name, the table of a
// request (as text, or as the schema and table fields the host fills in) and
// the start of a CREATE request. Every name goes through appendident, so the
// quoting options apply and names that could change a statement are refused.
#include <cstring>

#include "frame/controlblock.h"
#include "frame/hostcalls.h"
#include "frame/routines.h"
#include "frame/statusnames.h"
#include "frame/xdbislots.h"
#include "options/optionrows.h"
#include "sql/names.h"
#include "util/helpers.h"

namespace {

constexpr uint32_t kQuoteTable = 0x01;
constexpr uint32_t kQuoteColumn = 0x02;
constexpr uint32_t kQuoteSchema = 0x08;
constexpr int32_t kNameRoom = 256;
constexpr int32_t kMatchedNameLength = 32;   // host names are this long at most
constexpr int kQuoteTablesRow = 11;          // libname generic row: quote table names

// ORDER BY flags of ipclnam.
constexpr uint32_t kOrderAltColumns = 0x01;
constexpr uint32_t kOrderAscending = 0x02;
constexpr uint32_t kOrderDescending = 0x04;
constexpr char kNullsFirst[] = " NULLS FIRST ";
constexpr char kNullsLast[] = " NULLS LAST ";

// The host's "column number out of range" (message set 578, number 50).
constexpr StatusCode kColumnNumberOutOfRange = static_cast<StatusCode>(0x80121032);
constexpr StatusCode kNotFound = 8;

// Options a CREATE request leaves to the engine.
constexpr const char* kEngineCreateOptions[] = {"BULKLOAD", "READBUFF", "ROWSET_SIZE", "ROWSET", "BL_DELETE_DATAFILE"};

constexpr int32_t length(const char* s) {
  int32_t n = 0;
  while (s[n] != '\0') ++n;
  return n;
}

// The text of a NUL-terminated field of the given room.
int32_t fieldLength(const char* field, int32_t room) {
  int32_t n = 0;
  while (n < room && field[n] != '\0') ++n;
  return n;
}

const ColumnList* generatorList(const StatementContext* ctx) {
  return ctx->altColumns != nullptr ? ctx->altColumns : ctx->columns;
}

StatusCode appendColumn(StatementContext* ctx, const CountedText& name, SqlTextBuffer* out) {
  ConnectionContext* conn = ctx->connection;
  return appendident(conn, conn->libnameOptions, ctx->dataSetOptions, name.text, name.length, kQuoteColumn, out);
}

StatusCode columnOutOfRange(int32_t n) {
  coreMsgArgs(1, &n, 4);
  return kColumnNumberOutOfRange;
}

// A libname or data set SCHEMA value that is present, or null.
const CountedText* presentSchema(const OptionSet* set, int32_t row) {
  if (set == nullptr || set->table == nullptr) return nullptr;
  const OptionEntry& e = set->table[row];
  return e.present != 0 && e.value != nullptr ? &e.value->slot[0] : nullptr;
}
bool nonEmpty(const CountedText* t) { return t != nullptr && t->text != nullptr && t->length > 0; }

// A request's fixed text record as a buffer the support module fills.
SqlTextBuffer overText(char* text) {
  SqlTextBuffer b{};
  b.text = text;
  b.capacity = kConstantTextCapacity;
  return b;
}

// The schema and table fields the host writes into SQL itself, quoted or
// bare as the engine would write them; a name too long for its field, or one
// the engine would refuse so written, is refused before anything is written.
StatusCode fillNameFields(const ConnectionContext* conn, const OptionSet* libopts, const char* table,
                          int32_t tablelen, SqlRequest* request) {
  const CountedText* schema = presentSchema(libopts, libopt::kSchema);
  const bool withSchema = nonEmpty(schema);
  if ((withSchema && schema->length > kRequestSchemaRoom) || tablelen < 0 || tablelen > kRequestTableRoom ||
      (tablelen > 0 && table == nullptr))
    return IMP_BAD_FUNCTION_REQUEST;
  if (withSchema)
    if (StatusCode rc = names::checkident(conn, libopts, nullptr, {schema->text, static_cast<size_t>(schema->length)},
                                          kQuoteSchema))
      return rc;
  if (StatusCode rc = names::checkident(conn, libopts, nullptr, {table, static_cast<size_t>(tablelen)}, kQuoteTable))
    return rc;
  if (withSchema) {
    std::memcpy(request->schema, schema->text, static_cast<size_t>(schema->length));
    request->schemaLength = schema->length;
  }
  if (tablelen > 0) std::memcpy(request->table, table, static_cast<size_t>(tablelen));
  request->tableLength = tablelen;
  const OptionEntry* quoting = genericOptionRow(libopts, kQuoteTablesRow);
  const bool quoted = quoting != nullptr && quoting->value != nullptr &&
                      foldeq(quoting->value->slot[0].text, quoting->value->slot[0].length, "YES", 3);
  if (!quoted) request->flags |= kRequestNamesUnquoted;
  return 0;
}

// The schema of a request without a generator node: the last SCHEMA option
// (every one is marked taken), else the libname SCHEMA.
CountedText requestSchema(SqlRequest* request, const OptionSet* libopts) {
  CountedText chosen{};
  bool matched = false;
  for (int32_t i = 0; request->options != nullptr && i < request->optionCount; ++i) {
    RequestOption& option = request->options[i];
    const int32_t n = static_cast<int32_t>(
        blanklen(option.keyword, static_cast<uint64_t>(fieldLength(option.keyword, kRequestKeywordRoom))));
    if (!foldeq(option.keyword, n, "SCHEMA", 6)) continue;
    option.accepted = 1;
    matched = true;
    chosen = CountedText{fieldLength(option.value, kRequestValueRoom), 0, option.value, nullptr};
  }
  if (matched && chosen.length > 0) return chosen;
  if (libopts != nullptr && libopts->table != nullptr && libopts->table[libopt::kSchema].value != nullptr)
    return libopts->table[libopt::kSchema].value->slot[0];
  return CountedText{};
}

}  // namespace

StatusCode ipcollst(StatementContext* ctx, int32_t count, SqlTextBuffer* out) {
  EngineControlBlock* ecb = ctx->connection->ecb;
  const ColumnList* list = generatorList(ctx);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t index = list->selection != nullptr ? list->selection[i] : i;
    ColumnDescription* d = index >= 0 && index < list->columnCount ? list->columns[index].description : nullptr;
    if (d == nullptr) return columnOutOfRange(index + 1);
    if (d->name.text == nullptr) {
      auto* text = static_cast<char*>(poolalloc(ctx->pool, kNameRoom + 1, 0));
      if (text == nullptr) return X_ENOMEM;
      d->name = CountedText{0, kNameRoom + 1, text, ctx->pool};
    }
    if (i > 0)
      if (StatusCode rc = fwTextAppend(ecb, ecb->separatorText, ecb->separatorLength, out)) return rc;
    if (StatusCode rc = fwTextAppend(ecb, ecb->blankText, ecb->blankLength, out)) return rc;
    if (StatusCode rc = appendColumn(ctx, d->name, out)) return rc;
  }
  return fwTextAppend(ecb, ecb->blankText, ecb->blankLength, out);
}

StatusCode ipgcnam(const ColumnList* list, int32_t n, CountedText* name) {
  if (n < 1 || n > list->columnCount || list->columns[n - 1].description == nullptr) return columnOutOfRange(n);
  const CountedText& own = list->columns[n - 1].description->name;
  name->length = own.length;
  name->capacity = own.capacity;
  name->text = own.text;
  return 0;
}

StatusCode ipclnam(StatementContext* ctx, int32_t n, SqlTextBuffer* out, uint32_t flags) {
  EngineControlBlock* ecb = ctx->connection->ecb;
  const ColumnList* list = (flags & kOrderAltColumns) != 0 ? generatorList(ctx) : ctx->columns;
  if (n < 1 || n > list->columnCount || list->columns[n - 1].description == nullptr) return columnOutOfRange(n);
  if (StatusCode rc = appendColumn(ctx, list->columns[n - 1].description->name, out)) return rc;
  if ((flags & kOrderAscending) != 0) return fwTextAppend(ecb, kNullsFirst, length(kNullsFirst), out);
  if ((flags & kOrderDescending) == 0) return 0;
  if (StatusCode rc = fwTextAppend(ecb, ecb->blankText, ecb->blankLength, out)) return rc;
  if (StatusCode rc = fwTextAppend(ecb, ecb->descText, ecb->descLength, out)) return rc;
  return fwTextAppend(ecb, kNullsLast, length(kNullsLast), out);
}

StatusCode ipfcnam(void* node, const char* name, uint32_t namelen, ConstantText* out) {
  StatementContext* ctx = static_cast<SqlGenNode*>(node)->gen->statement;
  const ColumnList* list = generatorList(ctx);
  if (list == nullptr || list->columnCount <= 0) return kNotFound;
  const int32_t wanted = namelen > INT32_MAX ? INT32_MAX : static_cast<int32_t>(namelen);

  int32_t found = -1;
  if (ctx->hostNameBase != nullptr && ctx->hostNameOffsets != nullptr) {
    for (int32_t i = 0; i < list->columnCount && found < 0; ++i) {
      const char* host = ctx->hostNameBase + ctx->hostNameOffsets[i];
      if (foldcmp(name, wanted, host, list->columns[i].nameLength, 0) == 0) found = i;
    }
  }
  if (found < 0) {
    EngineControlBlock* ecb = ctx->connection->ecb;
    auto* nameOf = reinterpret_cast<decltype(&ipgcnam)>(ecb->ipgcnam);
    for (int32_t n = 1; n <= list->columnCount && found < 0; ++n) {
      CountedText dbms{};
      if (nameOf(list, n, &dbms) != 0) return kNotFound;
      const int32_t compared = dbms.length < kMatchedNameLength ? dbms.length : kMatchedNameLength;
      if (foldcmp(dbms.text, compared, name, wanted, 0) == 0) found = n - 1;
    }
  }
  if (found < 0) return kNotFound;

  SqlTextBuffer text = overText(out->text);
  fwTextReset(ctx->connection->ecb, &text);
  const StatusCode rc = appendColumn(ctx, list->columns[found].description->name, &text);
  out->length = text.length;
  return rc;
}

StatusCode ipdjqtb(SqlGenObject* object, const char* table, int32_t tablelen, SqlRequest* request) {
  ConnectionContext* conn = *object->connection;
  if (engineTraceOn()) coreTrace("IMPALA:  Enter ipdjqtb, connection %d", conn->connectionNumber);
  OptionSet* libopts = conn->libnameOptions;
  if (libopts != nullptr && (request->flags & kRequestNameFields) != 0)
    return fillNameFields(conn, libopts, table, tablelen, request);

  SqlTextBuffer text = overText(request->text);
  fwTextReset(conn->ecb, &text);
  CountedText schema{};
  if (request->node != nullptr) {
    const StatementContext* ctx = request->node->gen->statement;
    const CountedText* chosen = presentSchema(ctx->dataSetOptions, dsopt::kSchema);
    if (chosen == nullptr) chosen = presentSchema(libopts, libopt::kSchema);
    if (chosen != nullptr) schema = *chosen;
  } else {
    schema = requestSchema(request, libopts);
  }

  StatusCode rc = 0;
  if (nonEmpty(&schema)) {
    rc = appendident(conn, libopts, nullptr, schema.text, schema.length, kQuoteSchema, &text);
    if (rc == 0) rc = fwTextAppend(conn->ecb, ".", 1, &text);
  }
  if (rc == 0) rc = appendident(conn, libopts, nullptr, table, tablelen, kQuoteTable, &text);
  request->length = text.length;
  if (engineTraceOn()) coreTrace("IMPALA:  Exit ipdjqtb, rc = %d", rc);
  return rc;
}

StatusCode ipcrtop(void*, SqlRequest* request) {
  if ((request->flags & kRequestCreate) == 0) {
    request->length = 0;
    return 0;
  }
  request->length = svcSnprintf(request->text, kConstantTextCapacity, "CREATE");
  for (int32_t i = 0; request->options != nullptr && i < request->optionCount; ++i) {
    RequestOption& option = request->options[i];
    if (option.value[0] == '\0') continue;
    const int32_t n = fieldLength(option.keyword, kRequestKeywordRoom);
    for (const char* word : kEngineCreateOptions)
      if (foldeq(option.keyword, n, word, length(word))) option.accepted = 1;
  }
  return 0;
}
