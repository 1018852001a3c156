// Describe of an existing table: after the table's SELECT was described into
// the input statement's ColumnBindings, ipdesc gives every ColumnDescription
// its name, applies the user's DBZAVTYPE overrides to the bindings (so the
// fetch asks the driver for the new type), sets length and scale by SQL type,
// marks NOT NULL columns and, when rows are to be written into the table,
// reads the partition keys from the server's DESCRIBE FORMATTED.
#include <cstring>

#include "frame/diagnostics.h"
#include "frame/cli.h"
#include "frame/connrecord.h"
#include "frame/controlblock.h"
#include "frame/filerecord.h"
#include "frame/routines.h"
#include "frame/statusnames.h"
#include "frame/xdbislots.h"
#include "options/optionrows.h"
#include "util/helpers.h"

namespace {

constexpr int32_t kNameRoom = 256;            // characters of a column name, a NUL after them
constexpr int32_t kKeyBufferSize = 256;       // DESCRIBE FORMATTED's first column, NUL included
constexpr int16_t kCChar = 1;                 // SQL_C_CHAR
constexpr int32_t kClose = 0;                 // SQL_CLOSE
constexpr int32_t kNoData = 100;
constexpr int64_t kNullData = -1;
constexpr int64_t kNoTotal = -4;
constexpr int32_t kMaxCharLength = 32767;     // so that 4 x n stays far inside 32 bits
constexpr char kDescribeFormatted[] = "DESCRIBE FORMATTED ";
constexpr int32_t kDescribeFormattedLength = sizeof kDescribeFormatted - 1;
constexpr char kPartitionMarker[] = "# Partition Information";
constexpr int32_t kPartitionMarkerLength = sizeof kPartitionMarker - 1;
constexpr uint32_t kWritingModes = kOpenUpdate;

// The host's notice that a DBZAVTYPE column is not in the table (set 578, 149).
constexpr StatusCode kUnknownTypeColumn = static_cast<StatusCode>(0x80000000u | 578u << 11 | 149u);

enum : int16_t {
  kSqlChar = 1, kSqlNumeric = 2, kSqlDecimal = 3, kSqlInteger = 4, kSqlSmallint = 5, kSqlFloat = 6, kSqlReal = 7,
  kSqlDouble = 8, kSqlVarchar = 12, kSqlLongVarchar = -1, kSqlBigint = -5, kSqlTinyint = -6, kSqlBit = -7,
  kSqlWChar = -8, kSqlWVarchar = -9, kSqlWLongVarchar = -10, kSqlTypeDate = 91, kSqlTypeTime = 92,
  kSqlTypeTimestamp = 93,
};

// DBZAVTYPE type texts, matched by their beginning in this order; the first
// match wins, so DATETIME must come before DATE and TIMESTAMP reads as TIME.
enum class Sizing { kCharacters, kWideCharacters, kDouble, kTypeOnly };
struct TypeOverride {
  const char* word;
  int32_t length;
  int16_t sqlType;
  Sizing sizing;
};
constexpr TypeOverride kTypeOverrides[] = {
    {"CHAR", 4, kSqlVarchar, Sizing::kCharacters},      {"VARCHAR", 7, kSqlWVarchar, Sizing::kWideCharacters},
    {"NUME", 4, kSqlDouble, Sizing::kDouble},           {"DATET", 5, kSqlTypeTimestamp, Sizing::kTypeOnly},
    {"DATE", 4, kSqlTypeDate, Sizing::kTypeOnly},       {"TIME", 4, kSqlTypeTime, Sizing::kTypeOnly},
};

bool isEightByteNumber(int16_t t) {
  switch (t) {
    case kSqlInteger: case kSqlSmallint: case kSqlFloat: case kSqlReal: case kSqlDouble:
    case kSqlBigint: case kSqlTinyint: case kSqlBit: return true;
    default: return false;
  }
}
bool isSizedByOctets(int16_t t) {
  switch (t) {
    case kSqlChar: case kSqlVarchar: case kSqlLongVarchar: case kSqlWChar: case kSqlWVarchar:
    case kSqlWLongVarchar: case kSqlTypeTimestamp: return true;
    default: return false;
  }
}

void traceExit(const char* step, const char* name) {
  if (engineTraceOn()) coreTrace("IMPALA:  Exit %s, rc = %s", step, name);
}
void traceStep(const char* what) {
  if (engineTraceOn()) coreTrace("IMPALA:  ipdesc, DESCRIBE FORMATTED %s failed.", what);
}

// Every description gets the name of its binding, cut to 256 characters.
StatusCode copyNames(StatementContext* ctx, const BindingRecord* bindings) {
  ColumnList* list = ctx->columns;
  for (int32_t i = 0; i < list->entryCount; ++i) {
    ColumnDescription* d = list->columns[i].description;
    if (d == nullptr) continue;
    d->dbmsSqlType = 0;
    d->dbmsSize = 0;
    d->dbmsDigits = 0;
    const ColumnBinding& b = bindings->columns[i];
    const int32_t n = charcut(b.name, b.nameLength, kNameRoom);
    // A name buffer too small for the cut name is replaced, never overrun.
    if (d->name.text == nullptr || d->name.capacity < n + 1) {
      auto* text = static_cast<char*>(poolalloc(ctx->pool, kNameRoom + 1, 0));
      if (text == nullptr) return X_ENOMEM;
      d->name = CountedText{0, kNameRoom + 1, text, ctx->pool};
    }
    std::memcpy(d->name.text, b.name, static_cast<size_t>(n));
    d->name.length = n;
    d->name.text[n] = '\0';
  }
  return 0;
}

// The n of CHAR(n) or VARCHAR(n): the rest of the type text after the word
// and an optional "(".
StatusCode characterCount(const CountedText& type, int32_t wordLength, int32_t* n) {
  const char* rest = type.text + wordLength;
  int32_t restLength = type.length - wordLength;
  if (restLength > 0 && *rest == '(') ++rest, --restLength;
  int32_t count = 0;
  if (coreParseInt(rest, restLength, 0, &count, n) != 0) return IMP_DBZAVTYPE_CHAR_NUMBER;
  if (*n < 1 || *n > kMaxCharLength) return IMP_DBZAVTYPE_CHAR_NUMBER;
  return 0;
}

// Applies the DBZAVTYPE items in list order; the first bad item ends the
// describe, leaving the overrides before it in place.
StatusCode applyTypeOverrides(StatementContext* ctx, const OptionValue* items, BindingRecord* bindings) {
  if (engineTraceOn()) coreTrace("IMPALA:  Enter CheckDBZAVTYPE");
  for (const OptionValue* item = items; item != nullptr; item = item->next) {
    const CountedText& column = item->slot[1];
    const CountedText& type = item->slot[3];
    int32_t index = 0;
    if (findcolumn(ctx, &column, &index) != 0) {
      svcPutMsg(kUnknownTypeColumn, column.length, column.text);
      continue;
    }
    const TypeOverride* match = nullptr;
    for (const TypeOverride& row : kTypeOverrides) {
      if (type.text != nullptr && type.length >= row.length && foldeq(type.text, row.length, row.word, row.length)) {
        match = &row;
        break;
      }
    }
    if (match == nullptr) {
      coreMsgArgs(2, column.text, column.length + 1, type.text, type.length + 1);
      traceExit("CheckDBZAVTYPE", "IMP_BADDT");
      return IMP_DBZAVTYPE_TYPE;
    }
    int32_t n = 0;
    if (match->sizing == Sizing::kCharacters || match->sizing == Sizing::kWideCharacters) {
      if (StatusCode rc = characterCount(type, match->length, &n)) {
        traceExit("CheckDBZAVTYPE", "IMP_BADCHAR");
        return rc;
      }
    }
    ColumnBinding& b = bindings->columns[index];
    ColumnDescription* d = ctx->columns->columns[index].description;
    d->dbmsSqlType = b.sqlType;
    d->dbmsSize = static_cast<int32_t>(b.columnSize);
    d->dbmsDigits = b.decimalDigits;
    b.sqlType = match->sqlType;
    switch (match->sizing) {
      case Sizing::kCharacters:
        b.columnSize = n;
        b.decimalDigits = 0;
        b.octetLength = n;
        break;
      case Sizing::kWideCharacters:
        b.columnSize = n;
        b.decimalDigits = 0;
        b.octetLength = int64_t{4} * n;
        break;
      case Sizing::kDouble:
        b.columnSize = 15;
        b.decimalDigits = 0;
        break;
      case Sizing::kTypeOnly:
        break;
    }
  }
  return 0;
}

void setLengths(StatementContext* ctx, const BindingRecord* bindings) {
  ColumnList* list = ctx->columns;
  for (int32_t i = 0; i < list->entryCount; ++i) {
    HostColumn& c = list->columns[i];
    ColumnDescription* d = c.description;
    if (d == nullptr) continue;
    const ColumnBinding& b = bindings->columns[i];
    d->binding = b;
    d->sqlType = b.sqlType;
    int64_t length = 8;
    d->scale = 0;
    if (b.sqlType == kSqlNumeric || b.sqlType == kSqlDecimal) {
      length = b.columnSize;
      d->scale = b.decimalDigits;
    } else if (isEightByteNumber(b.sqlType)) {
      length = 8;
    } else if (isSizedByOctets(b.sqlType)) {
      length = b.octetLength;
    } else {
      length = b.octetLength > b.columnSize ? b.octetLength : b.columnSize;
    }
    d->length = static_cast<int32_t>(length);
    if (b.nullable == 0) c.flags |= kColumnNotNull;
  }
}

// Reads the partition section of DESCRIBE FORMATTED: the rows after the
// "# Partition Information" marker and its heading, up to the next row that
// starts with "#", name the partition keys in order.
StatusCode readPartitionKeys(StatementContext* ctx, StatementRecord* input, CliHandle stmt, ErrorRecord* err) {
  char row[kKeyBufferSize];
  int64_t indicator = 0;
  if (cliBindCol(stmt, 1, kCChar, row, kKeyBufferSize, &indicator, err) != 0) {
    traceStep("bind col");
    return IMP_DESCRIBE_FORMATTED;
  }
  StatusCode rc = 0;
  bool inSection = false;
  for (;;) {
    const int32_t fetched = cliFetch(nullptr, stmt, err);
    if (fetched == kNoData) break;
    if (fetched != 0 && fetched != 1) {
      traceStep("fetch");
      rc = IMP_DESCRIBE_FORMATTED;
      break;
    }
    if (indicator == kNullData || indicator == 0) continue;
    if (indicator < 0 && indicator != kNoTotal) continue;
    // A value cut by the buffer (or of unknown total) is read as far as it was delivered.
    int64_t length = indicator == kNoTotal || indicator > kKeyBufferSize - 1 ? kKeyBufferSize - 1 : indicator;
    length = static_cast<int64_t>(blanklen(row, static_cast<uint64_t>(length)));
    if (!inSection) {
      if (length == kPartitionMarkerLength && foldeq(row, kPartitionMarkerLength, kPartitionMarker, kPartitionMarkerLength)) {
        inSection = true;
        cliFetch(nullptr, stmt, err);   // the section's heading
      }
      continue;
    }
    if (length > 0 && row[0] == '#') break;
    const int32_t n = static_cast<int32_t>(length);
    auto* key = static_cast<char*>(poolalloc(ctx->pool, n + 1, 0));
    if (key == nullptr) {
      rc = X_ENOMEM;
      break;
    }
    std::memcpy(key, row, static_cast<size_t>(n));
    key[n] = '\0';
    const CountedText name{n, n + 1, key, ctx->pool};
    int32_t index = 0;
    rc = findcolumn(ctx, &name, &index);
    if (rc != 0 && engineTraceOn()) coreTrace("IMPALA:  ipdesc, DESCRIBE FORMATTED, failed to find column \"%s\".", key);
    poolfree(ctx->pool, key, n + 1, 0);
    if (rc != 0) break;
    ctx->columns->columns[index].description->partitionPosition = ++input->partitionCount;
  }
  // The buffer is this routine's: the driver must not keep its address.
  ErrorRecord quiet{};
  cliBindCol(stmt, 1, kCChar, nullptr, 0, nullptr, &quiet);
  return rc;
}

StatusCode describeFormatted(StatementContext* ctx, StatementRecord* input, ErrorRecord* err) {
  ConnectionContext* conn = ctx->connection;
  EngineControlBlock* ecb = conn->ecb;
  CliHandle stmt = conn->record->immStmt;
  // Named as every other statement names the table: schema-qualified and quoted.
  SqlTextBuffer text{};
  const int64_t room = int64_t{kDescribeFormattedLength} + ctx->sqlTableName.length + 64;
  StatusCode rc = fwTextInit(ecb, ctx->pool, &text, room > INT32_MAX ? INT32_MAX : static_cast<int32_t>(room));
  if (rc == 0) rc = fwTextAppend(ecb, kDescribeFormatted, kDescribeFormattedLength, &text);
  if (rc == 0) rc = reinterpret_cast<decltype(&iptblname)>(ecb->iptblname)(ctx, &text);
  if (rc != 0) {
    fwTextFree(ecb, &text);
    return rc;
  }
  const int32_t executed = cliExecDirect(ctx, stmt, text.text, text.length, err);
  fwTextFree(ecb, &text);
  if (executed != 0) {
    traceStep("execute");
    rc = IMP_DESCRIBE_FORMATTED;
  } else {
    rc = readPartitionKeys(ctx, input, stmt, err);
  }
  // Whatever the outcome, no cursor stays open on the shared statement.
  ErrorRecord quiet{};
  cliFreeStmt(conn, stmt, kClose, ctx->statementNumber, &quiet);
  return rc;
}

}  // namespace

StatusCode ipdesc(StatementContext* ctx) {
  DiagnosticArea& diag = ctx->diag;
  diag.kind = 0;
  ErrorRecord err = diagerrorrecord(diag);
  if (engineTraceOn()) {
    if (ctx->tableName.text != nullptr)
      coreTrace("IMPALA:  Enter ipdesc, table is %.*s, statement %d, connection %d", ctx->tableName.length,
                ctx->tableName.text, ctx->statementNumber,
                ctx->connection != nullptr ? ctx->connection->connectionNumber : 0);
    else
      coreTrace("IMPALA:  Enter ipdesc, statement %d, connection %d", ctx->statementNumber,
                ctx->connection != nullptr ? ctx->connection->connectionNumber : 0);
  }

  FileRecord* file = ctx->file;
  StatementRecord* input = file != nullptr ? file->slots[kInputSlot] : nullptr;
  BindingRecord* bindings = input != nullptr ? input->bindings : nullptr;
  ConnectionContext* conn = ctx->connection;
  ColumnList* list = ctx->columns;
  // Without an open table and its described result there is nothing to describe.
  if (bindings == nullptr || conn == nullptr || conn->ecb == nullptr || list == nullptr ||
      (list->entryCount > 0 && (list->columns == nullptr || bindings->columns == nullptr ||
                                bindings->columnCount < list->entryCount))) {
    traceExit("ipdesc", "IMP_BAD_FUNCTION_REQUEST");
    return IMP_BAD_FUNCTION_REQUEST;
  }

  if (copyNames(ctx, bindings) != 0) {
    traceExit("ipdesc", "X_ENOMEM");
    return X_ENOMEM;
  }

  const OptionSet* dsopts = ctx->dataSetOptions;
  if (dsopts != nullptr && dsopts->table != nullptr && (input->flags & SR_INDEXQUERY) == 0) {
    const OptionEntry& row = dsopts->table[dsopt::kDbzavtype];
    if (row.present != 0 && row.value != nullptr)
      if (StatusCode rc = applyTypeOverrides(ctx, row.value, bindings)) return rc;
  }

  fwTextReset(conn->ecb, &file->bulkText);
  setLengths(ctx, bindings);

  StatusCode rc = 0;
  const bool writing = (file->flags & FR_BULKLOAD) != 0 || (ctx->openMode & kWritingModes) != 0;
  if (writing && (file->flags & FR_CREATED) == 0 && (input->flags & SR_TABLELIST) == 0) {
    if (conn->record == nullptr) rc = IMP_BAD_FUNCTION_REQUEST;
    else rc = describeFormatted(ctx, input, &err);
  }
  if (engineTraceOn()) coreTrace("IMPALA:  Exit ipdesc, rc = %d", rc);
  return rc;
}
