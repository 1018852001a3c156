// The support module's part in the buffered insert: the length of the text
// written for an empty value, the adjustment of an insert failure, and the
// child contexts of the re-describe.
#include <cstring>
#include <string>
#include <type_traits>

#include "frame/controlblock.h"
#include "frame/filerecord.h"
#include "frame/routines.h"
#include "host/runtime/standin.h"
#include "host/xdbi/xdbi.h"

namespace xdbi {
namespace {

// Most of the work here is the life of a child context, whose parts lie in one pool block and are
// reached by casting the context pointer back to Child. Create sizes the block for the columns
// described at that moment, open attaches the file record, describe fills the column arrays, close
// detaches the file and destroy frees the block, after which the context pointer is dead. The
// empty-value routines and the failure adjustment stand apart and keep no state.
std::string hex(int32_t code) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(code));
  return text;
}

// The empty value is the file's null text, as much of it as the column holds.
StatusCode emptyValue(const char* routine, StatementContext* ctx, int64_t columnSize, int32_t length,
                      int32_t encodingClass, int32_t* outLength) {
  // The column size and encoding class serve only to name the call; they do not affect the length.
  if (auto failure = standin::enter(std::string(routine) + " " + std::to_string(columnSize) + " " +
                                    std::to_string(length) + " " + std::to_string(encodingClass)))
    return *failure;
  const char* text = ctx != nullptr && ctx->file != nullptr ? ctx->file->nullText : nullptr;
  // With the null text "NULL", a length of 2 gives 2 and a length of 10 gives 4. A length of 0 or
  // less sets no limit, so it gives 4 as well. Without a file or null text the result is 0.
  const int32_t n = text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0;
  *outLength = length > 0 && n > length ? length : n;
  return 0;
}

StatusCode fwEmptyValueImpl(StatementContext* ctx, int64_t columnSize, int32_t length, int32_t encodingClass,
                            int32_t* outLength) {
  return emptyValue("fwEmptyValue", ctx, columnSize, length, encodingClass, outLength);
}
StatusCode fwEmptyValueVaryingImpl(StatementContext* ctx, int64_t columnSize, int32_t maxChars, int32_t encodingClass,
                                   int32_t* outLength) {
  return emptyValue("fwEmptyValueVarying", ctx, columnSize, maxChars, encodingClass, outLength);
}

// An injected failure code replaces the insert's code.
StatusCode fwAdjustFailureImpl(StatementContext*, StatusCode* code) {
  // The replacement goes back through the pointer, and the routine itself still returns 0. Without
  // one, the caller's code is unchanged.
  if (auto replaced = standin::enter("fwAdjustFailure " + hex(*code))) *code = *replaced;
  return 0;
}

// A child is the host's second open of the parent's table on the same
// connection: the engine's own open, the query over the table as the control
// statement, and the engine's prepare and describe, so the columns it lists
// are the server's. The block holds the context, its ColumnList and a message
// buffer; the HostColumns come from the pool once the column count is known.
struct Child {
  StatementContext context;
  ColumnList list;
  MemoryPool* pool;
  HostColumn* columns;
  int32_t columnCount;
  char message[kDiagMessageCapacity + 16];
};

template <auto& Routine>
auto* engineRoutine(VectorRoutine* slot) {
  return reinterpret_cast<std::remove_reference_t<decltype(Routine)>*>(slot);
}
EngineControlBlock* engineOf(StatementContext* ctx) {
  return ctx != nullptr && ctx->connection != nullptr ? ctx->connection->ecb : nullptr;
}
// Warnings of the engine's routines are no failure of the step.
StatusCode step(StatusCode rc) { return rc < 0 ? rc : 0; }

StatusCode fwChildCreateImpl(StatementContext** out, EngineControlBlock*, MemoryPool* pool, StatementRecord*) {
  if (auto failure = standin::enter("fwChildCreate")) return *failure;
  auto* child = static_cast<Child*>(pool->mpAlloc(pool, sizeof(Child), 0));
  if (child == nullptr) return kTextNoRoom;
  child->pool = pool;
  child->context.pool = pool;
  child->context.columns = &child->list;
  child->context.diag.message = child->message;
  *out = &child->context;
  return 0;
}

// Valid only for a context that fwChildCreate made.
Child* childOf(StatementContext* ctx) { return reinterpret_cast<Child*>(ctx); }

StatusCode fwChildOpenImpl(StatementContext* ctx) {
  if (auto failure = standin::enter("fwChildOpen")) return *failure;
  EngineControlBlock* ecb = engineOf(ctx);
  if (ecb == nullptr) return kUnsupported;
  return step(engineRoutine<ipopen>(ecb->ipopen)(ctx));
}

// The control statement of a context: the query over its table.
StatusCode fwCtlSqlImpl(EngineControlBlock* ecb, SqlTextBuffer* buffer, StatementContext* ctx, FileRecord*) {
  if (auto failure = standin::enter("fwCtlSql")) return *failure;
  if (ecb == nullptr || buffer == nullptr || ctx == nullptr) return kUnsupported;
  static constexpr char kSelect[] = "SELECT * FROM ";
  if (StatusCode rc = ecb->fwTextReset(buffer)) return rc;
  if (StatusCode rc = ecb->fwTextAppend(kSelect, sizeof kSelect - 1, buffer)) return rc;
  return step(engineRoutine<iptblname>(ecb->iptblname)(ctx, buffer));
}

StatusCode fwChildDescribeImpl(StatementContext* ctx, int32_t code) {
  if (auto failure = standin::enter("fwChildDescribe " + std::to_string(code))) return *failure;
  EngineControlBlock* ecb = engineOf(ctx);
  if (ecb == nullptr || ctx->file == nullptr) return kUnsupported;
  Child* child = childOf(ctx);
  if (StatusCode rc = step(engineRoutine<ipprep>(ecb->ipprep)(ctx))) return rc;
  if (StatusCode rc = step(engineRoutine<ipdescr>(ecb->ipdescr)(ctx))) return rc;
  const int32_t n = child->list.entryCount > 0 ? child->list.entryCount : 0;
  if (child->columns == nullptr && n > 0) {
    child->columns = static_cast<HostColumn*>(child->pool->mpAlloc(child->pool, int64_t{n} * int64_t{sizeof(HostColumn)}, 0));
    if (child->columns == nullptr) return kTextNoRoom;
    std::memset(child->columns, 0, sizeof(HostColumn) * static_cast<size_t>(n));
    child->columnCount = n;
  }
  child->list.columns = child->columns;
  if (StatusCode rc = step(engineRoutine<ipalcol>(ecb->ipalcol)(ctx))) return rc;
  return step(engineRoutine<ipdesc>(ecb->ipdesc)(ctx));
}

// Frees nothing: the block lives until fwChildDestroy.
StatusCode fwChildReleaseImpl(StatementContext*) {
  if (auto failure = standin::enter("fwChildRelease")) return *failure;
  return 0;
}

StatusCode fwChildCloseImpl(StatementContext* ctx) {
  if (auto failure = standin::enter("fwChildClose")) return *failure;
  EngineControlBlock* ecb = engineOf(ctx);
  if (ecb == nullptr || ctx->file == nullptr) return 0;
  const StatusCode rc = engineRoutine<ipclose>(ecb->ipclose)(ctx);
  ctx->file = nullptr;
  return step(rc);
}

StatusCode fwChildDestroyImpl(StatementContext* ctx) {
  if (auto failure = standin::enter("fwChildDestroy")) return *failure;
  Child* child = childOf(ctx);
  MemoryPool* pool = child->pool;
  if (child->columns != nullptr) {
    // ipalcol gave the columns one block of descriptions.
    if (child->columns[0].description != nullptr)
      pool->mpFree(pool, child->columns[0].description, int64_t{child->columnCount} * int64_t{sizeof(ColumnDescription)}, 0);
    pool->mpFree(pool, child->columns, int64_t{child->columnCount} * int64_t{sizeof(HostColumn)}, 0);
  }
  pool->mpFree(pool, child, sizeof(Child), 0);
  return 0;
}

static_assert(std::is_same_v<decltype(fwEmptyValueImpl), FwEmptyValueFn>);
static_assert(std::is_same_v<decltype(fwEmptyValueVaryingImpl), FwEmptyValueFn>);
static_assert(std::is_same_v<decltype(fwAdjustFailureImpl), FwAdjustFailureFn>);
static_assert(std::is_same_v<decltype(fwChildCreateImpl), FwChildCreateFn>);
static_assert(std::is_same_v<decltype(fwChildOpenImpl), FwChildStepFn>);
static_assert(std::is_same_v<decltype(fwChildDescribeImpl), FwChildDescribeFn>);
static_assert(std::is_same_v<decltype(fwCtlSqlImpl), FwCtlSqlFn>);
static_assert(std::is_same_v<decltype(fwChildDestroyImpl), FwChildStepFn>);
}  // namespace

void installInsertSupport(EngineControlBlock* ecb) {
  ecb->fwEmptyValue = &fwEmptyValueImpl;
  ecb->fwEmptyValueVarying = &fwEmptyValueVaryingImpl;
  ecb->fwAdjustFailure = &fwAdjustFailureImpl;
  ecb->fwChildCreate = &fwChildCreateImpl;
  ecb->fwChildOpen = &fwChildOpenImpl;
  ecb->fwChildDescribe = &fwChildDescribeImpl;
  ecb->fwCtlSql = &fwCtlSqlImpl;
  ecb->fwChildRelease = &fwChildReleaseImpl;
  ecb->fwChildClose = &fwChildCloseImpl;
  ecb->fwChildDestroy = &fwChildDestroyImpl;
}

}  // namespace xdbi
