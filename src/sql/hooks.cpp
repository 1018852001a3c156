// The value hooks the host's SQL generator calls while it writes a SELECT:
// date and time literals on the generator's text, the reference and type
// class of a column by number, and the trim of character values. The
// generator's context leads to the control block, the text and the
// statement, whose alternate column list, when present, is the one meant.
#include "frame/binding.h"
#include "frame/hostcalls.h"
#include "frame/routines.h"
#include "sql/literals.h"
#include "util/helpers.h"

namespace {
constexpr int32_t kWideEncoding = 20;
constexpr uint32_t kQuoteColumn = 0x02;   // appendident: a column name

// ODBC SQL types.
enum : int16_t {
  kSqlNumeric = 2, kSqlDouble = 8, kSqlVarchar = 12, kSqlLongVarchar = -1, kSqlBinary = -2, kSqlVarBinary = -3,
  kSqlLongVarBinary = -4, kSqlBigint = -5, kSqlTinyint = -6, kSqlBit = -7, kSqlWChar = -8, kSqlWVarchar = -9,
  kSqlWLongVarchar = -10, kSqlTypeDate = 91, kSqlTypeTime = 92, kSqlTypeTimestamp = 93,
};

// Type classes of the generator.
constexpr int32_t kClassNumber = 0x20;
constexpr int32_t kClassCharacter = 0x40;
constexpr int32_t kClassDate = 0x80;
constexpr int32_t kClassTimestamp = 0x100;
constexpr int32_t kClassTime = 0x200;
constexpr int32_t kClassWide = 0x400;
constexpr int32_t kClassBinary = 0x800;
constexpr int32_t kClassVarying = 0x1000;

bool wideSession() {
  const auto* holder = reinterpret_cast<const SessionHolder*>(g_hostTable->sessionHolder);
  return holder != nullptr && holder->session != nullptr && holder->session->encodingId == kWideEncoding;
}

// The column the value names, or null when its number is outside the list.
HostColumn* namedColumn(const SqlValue* value, const SqlGenContext* gen) {
  const StatementContext* ctx = gen->statement;
  if (ctx == nullptr) return nullptr;
  const ColumnList* list = ctx->altColumns != nullptr ? ctx->altColumns : ctx->columns;
  const int32_t n = value->columnNumber;
  if (list == nullptr || list->columns == nullptr || n < 1 || n > list->columnCount) return nullptr;
  HostColumn* column = &list->columns[n - 1];
  return column->description != nullptr ? column : nullptr;
}

int32_t typeClass(const ColumnDescription* d) {
  if (d->sqlType == kSqlTypeDate) return kClassDate;
  const int16_t type = d->dbmsSqlType != 0 ? d->dbmsSqlType : d->sqlType;
  if ((type >= kSqlNumeric && type <= kSqlDouble) || type == kSqlBit || type == kSqlTinyint || type == kSqlBigint)
    return kClassNumber;
  switch (type) {
    case kSqlTypeTimestamp: return kClassTimestamp;
    case kSqlTypeTime: return kClassTime;
    case kSqlVarchar:
    case kSqlLongVarchar: return kClassVarying;
    case kSqlWVarchar:
    case kSqlWLongVarchar: return wideSession() ? kClassWide : kClassVarying;
    case kSqlWChar: return wideSession() ? kClassWide : kClassCharacter;
    case kSqlBinary:
    case kSqlVarBinary:
    case kSqlLongVarBinary: return kClassBinary;
    default: return kClassCharacter;
  }
}
}  // namespace

StatusCode ipdathook(SqlValue* value, void*, SqlGenContext* gen) { return ipdatlit(gen->ecb, value->number, gen->text); }
StatusCode iptimhook(SqlValue* value, void*, SqlGenContext* gen) { return iptimlit(gen->ecb, value->number, gen->text); }
StatusCode ipdtmhook(SqlValue* value, void*, SqlGenContext* gen) { return ipdtmlit(gen->ecb, value->number, gen->text); }
StatusCode ipintvhook(SqlValue* value, void*, SqlGenContext* gen) { return ipdttmi(gen->ecb, value->number, gen->text); }

StatusCode ipcolref(SqlValue* value, void*, SqlGenContext* gen) {
  HostColumn* column = namedColumn(value, gen);
  if (column == nullptr) return kColumnOutOfRange;
  EngineControlBlock* ecb = gen->ecb;
  if (StatusCode rc = fwTextAppend(ecb, ecb->blankText, ecb->blankLength, gen->text); rc != 0) return rc;
  column->flagsWord |= kColumnReferenced;
  StatementContext* ctx = gen->statement;
  ConnectionContext* conn = ctx->connection;
  const CountedText& name = column->description->name;
  return appendident(conn, conn != nullptr ? conn->libnameOptions : nullptr, ctx->dataSetOptions, name.text,
                     name.length, kQuoteColumn, gen->text);
}

int32_t ipcoltyp(SqlValue* value, SqlGenContext* gen) {
  const HostColumn* column = namedColumn(value, gen);
  value->typeClass = column != nullptr ? typeClass(column->description) : 0;
  return value->typeClass;
}

StatusCode iptrimc(SqlValue* value) {
  if (wideSession()) {
    const int32_t kept = trimlen(value->text, value->length, ' ');
    value->length = kept > 0 ? kept : 1;   // a value of blanks keeps one
  }
  return kHostDefault;
}

StatusCode ipnohdl() { return kHostDefault; }
StatusCode ipnocnv() { return kNoLiteral; }
