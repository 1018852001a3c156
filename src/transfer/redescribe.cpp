// Before the first row goes into a table whose columns were described from
// the host's formats, the server is asked how the table really looks: a
// child context of the support module opens the same table and describes
// it, and wherever the server's type differs the parent's column takes the
// server's type, size and digits, so the parameters are bound as the server
// stores them. The child lists the table's columns in the table's own order
// (partition columns last), so the parent's columns are paired in that order.
#include "frame/controlblock.h"
#include "frame/hostcalls.h"
#include "frame/routines.h"
#include "frame/statusnames.h"
#include "sql/formats.h"
#include "transfer/insert.h"
#include "util/helpers.h"

namespace {

constexpr int kShrinkRow = 8;          // generic data set row: YES lets the server's shorter length win
constexpr int32_t kDescribeCode = 11;
constexpr uint8_t kCharacterKind = 2;
constexpr uint8_t kVaryingKind = 6;

bool isCharacterOrBinary(int32_t t) { return (t >= -10 && t <= -8) || (t >= -4 && t <= -1) || t == 1 || t == 12; }
bool isCharacterColumn(const HostColumn* c) { return c->kind == kCharacterKind || c->kind == kVaryingKind; }

bool shrinkWanted(const OptionSet* dsopts) {
  const OptionEntry* row = genericOptionRow(dsopts, kShrinkRow);
  if (row == nullptr || row->value == nullptr) return false;
  const CountedText& v = row->value->slot[0];
  return v.text != nullptr && foldeq(v.text, v.length, "YES", 3) != 0;
}

// The parent's columns in the table's order.
int32_t tableOrder(const ColumnList* list, int32_t partitions, HostColumn** order, HostColumn** scratch) {
  TableOrder t{order, scratch, partitions};
  for (int32_t i = 0; i < list->entryCount; ++i) {
    HostColumn* c = &list->columns[i];
    t.add(c, c->description != nullptr ? c->description->partitionPosition : 0);
  }
  return t.finish();
}

void takeServerTypes(HostColumn* parent, const HostColumn* child, bool shrink) {
  ColumnDescription* d = parent->description;
  const ColumnDescription* s = child->description;
  const int32_t t = d->sqlType, t2 = s->sqlType;
  if (t2 != t) {
    d->dbmsSqlType = static_cast<int16_t>(t2);
    if (!(isCharacterColumn(parent) && isCharacterColumn(child))) {
      d->dbmsSize = static_cast<int32_t>(s->binding.columnSize);
      d->dbmsDigits = s->binding.decimalDigits;
    }
  }
  if (shrink && isCharacterOrBinary(t) && isCharacterOrBinary(t2)) {
    const int32_t field = parent->kind == kVaryingKind ? parent->varyingBufferSize : parent->recordLength;
    if (s->length < field) d->length = s->length;
  }
  if (s->binding.columnSize != s->binding.octetLength && t2 >= -10 && t2 <= -8)
    d->dbmsSize = static_cast<int32_t>(s->binding.columnSize);
}

using ChildRoutine = StatusCode(StatementContext* child);

}  // namespace

StatusCode redescribeinsert(StatementContext* ctx) {
  EngineControlBlock* ecb = ctx->connection->ecb;
  FileRecord* file = ctx->file;
  MemoryPool* pool = ctx->pool;
  const bool shrink = shrinkWanted(ctx->dataSetOptions);
  StatementRecord* input = file->slots[kInputSlot];

  StatementContext* child = nullptr;
  if (StatusCode rc = fwChildCreate(ecb, &child, pool, input)) return rc;
  child->openMode = ctx->openMode;
  child->dataSetOptions = ctx->dataSetOptions;
  child->connection = ctx->connection;
  child->tableName = ctx->tableName;
  child->sqlTableName = ctx->sqlTableName;

  // A failed step leaves no child behind.
  bool opened = false;
  auto abandon = [&](StatusCode rc) {
    if (opened) fwChildClose(ecb, child);
    fwChildDestroy(ecb, child);
    return rc;
  };
  if (StatusCode rc = fwChildOpen(ecb, child)) return abandon(rc);
  opened = true;
  if (StatusCode rc = reinterpret_cast<ChildRoutine*>(ecb->ipfwdctlsql)(child)) return abandon(rc);
  if ((file->flags & FR_CREATED) != 0 && child->file != nullptr) child->file->flags |= FR_CREATED;
  if (StatusCode rc = fwChildDescribe(ecb, child, kDescribeCode)) return abandon(rc);

  const ColumnList* list = ctx->columns;
  const int32_t entries = list->entryCount > 0 ? list->entryCount : 0;
  const int32_t partitions = input != nullptr && input->partitionCount > 0 ? input->partitionCount : 0;
  auto* order = static_cast<HostColumn**>(poolalloc(pool, int64_t{8} * (entries > 0 ? entries : 1), 0));
  HostColumn** scratch = nullptr;
  if (order != nullptr && partitions > 0) {
    scratch = static_cast<HostColumn**>(poolalloc(pool, int64_t{8} * partitions, 0));
    if (scratch == nullptr) poolfree(pool, order, int64_t{8} * (entries > 0 ? entries : 1), 0), order = nullptr;
  }
  if (order == nullptr) return abandon(X_ENOMEM);
  const int32_t parents = tableOrder(list, partitions, order, scratch);

  const ColumnList* described = child->columns;
  const int32_t children = described != nullptr ? described->entryCount : 0;
  for (int32_t k = 0; k < children && k < parents; ++k) {
    const HostColumn* c = &described->columns[k];
    if (order[k]->description != nullptr && c->description != nullptr) takeServerTypes(order[k], c, shrink);
  }
  if (scratch != nullptr) poolfree(pool, scratch, int64_t{8} * partitions, 0);
  poolfree(pool, order, int64_t{8} * (entries > 0 ? entries : 1), 0);

  if (StatusCode rc = fwChildRelease(ecb, child)) return abandon(rc);
  const StatusCode rc = fwChildClose(ecb, child);
  fwChildDestroy(ecb, child);
  if (rc != 0) return rc;
  file->flags &= ~FR_REDESCRIBE;
  return 0;
}
