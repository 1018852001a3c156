// The support module's part in the buffered insert: the length of the text
// written for an empty value, the adjustment of an insert failure, and the
// child contexts of the re-describe. A child is one block of the parent's
// statement pool holding its StatementContext, FileRecord, ColumnList and
// columns; its describe lists the columns standin::setDescribedColumns gave.
#include <cstring>
#include <string>
#include <type_traits>

#include "frame/controlblock.h"
#include "frame/filerecord.h"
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

// The context must stay the first member, because childOf turns its address into that of the whole
// block.
struct Child {
  StatementContext context;
  FileRecord file;
  ColumnList list;
  MemoryPool* pool;
  // Kept because mpFree needs the block's size again at destroy.
  int64_t size;
  int32_t capacity;   // columns the block has room for
  HostColumn* columns;
  ColumnDescription* descriptions;
};

StatusCode fwChildCreateImpl(StatementContext** out, EngineControlBlock*, MemoryPool* pool, StatementRecord*) {
  if (auto failure = standin::enter("fwChildCreate")) return *failure;
  const auto& described = standin::describedColumns();
  const int32_t n = static_cast<int32_t>(described.size());
  // For three columns the block is a Child, then three HostColumns, then three ColumnDescriptions.
  // The pointers set below follow this layout, so the two must change together.
  const int64_t size = static_cast<int64_t>(sizeof(Child) + n * (sizeof(HostColumn) + sizeof(ColumnDescription)));
  auto* block = static_cast<uint8_t*>(pool->mpAlloc(pool, size, 0));
  if (block == nullptr) return kTextNoRoom;
  auto* child = reinterpret_cast<Child*>(block);
  child->pool = pool;
  child->size = size;
  child->capacity = n;
  child->columns = reinterpret_cast<HostColumn*>(block + sizeof(Child));
  child->descriptions = reinterpret_cast<ColumnDescription*>(block + sizeof(Child) + n * sizeof(HostColumn));
  child->context.pool = pool;
  // The list is tied to the context here, but its columns and counts are set by fwChildDescribe.
  child->context.columns = &child->list;
  *out = &child->context;
  return 0;
}

// Valid only for a context that fwChildCreate made.
Child* childOf(StatementContext* ctx) { return reinterpret_cast<Child*>(ctx); }

StatusCode fwChildOpenImpl(StatementContext* ctx) {
  if (auto failure = standin::enter("fwChildOpen")) return *failure;
  // The record lies inside the child's block, so opening allocates nothing.
  ctx->file = &childOf(ctx)->file;
  return 0;
}

StatusCode fwChildDescribeImpl(StatementContext* ctx, int32_t code) {
  if (auto failure = standin::enter("fwChildDescribe " + std::to_string(code))) return *failure;
  if (ctx == nullptr) return kUnsupported;
  Child* child = childOf(ctx);
  const auto& described = standin::describedColumns();
  // The described columns may have changed since the child was created. A child made for two
  // columns takes only the first two of five, which keeps the writes inside its block.
  const int32_t n = static_cast<int32_t>(described.size()) < child->capacity ? static_cast<int32_t>(described.size())
                                                                              : child->capacity;
  for (int32_t i = 0; i < n; ++i) {
    const standin::DescribedColumn& from = described[static_cast<size_t>(i)];
    HostColumn& c = child->columns[i];
    ColumnDescription& d = child->descriptions[i];
    // Types 1, 12, -1 and -10 to -8 give kind 2; another type, such as 4, gives kind 1.
    const bool character = from.type == 1 || from.type == 12 || from.type == -1 || (from.type >= -10 && from.type <= -8);
    c.kind = character ? 2 : 1;
    c.recordLength = from.length;
    // Column i points to description i of the same block, so neither is freed by itself.
    c.description = &d;
    d.sqlType = from.type;
    d.length = from.length;
    d.binding.columnSize = from.size;
    d.binding.decimalDigits = from.digits;
    d.binding.octetLength = from.octets;
  }
  // Both counts get the number actually filled, which can be below the capacity. A second describe
  // writes over the same arrays.
  child->list.columns = child->columns;
  child->list.columnCount = child->list.entryCount = n;
  return 0;
}

// Frees nothing: the block lives until fwChildDestroy.
StatusCode fwChildReleaseImpl(StatementContext*) {
  if (auto failure = standin::enter("fwChildRelease")) return *failure;
  return 0;
}

StatusCode fwChildCloseImpl(StatementContext* ctx) {
  if (auto failure = standin::enter("fwChildClose")) return *failure;
  // Only detaches the record, so a later open can attach it again.
  ctx->file = nullptr;
  return 0;
}

StatusCode fwChildDestroyImpl(StatementContext* ctx) {
  if (auto failure = standin::enter("fwChildDestroy")) return *failure;
  Child* child = childOf(ctx);
  // The pool and size are read from the block before it is freed. An injected failure returns
  // earlier and leaves the block allocated.
  child->pool->mpFree(child->pool, child, child->size, 0);
  return 0;
}

static_assert(std::is_same_v<decltype(fwEmptyValueImpl), FwEmptyValueFn>);
// The varying form shares the slot type of the plain one, its character limit standing in the
// place of the length.
static_assert(std::is_same_v<decltype(fwEmptyValueVaryingImpl), FwEmptyValueFn>);
static_assert(std::is_same_v<decltype(fwAdjustFailureImpl), FwAdjustFailureFn>);
static_assert(std::is_same_v<decltype(fwChildCreateImpl), FwChildCreateFn>);
static_assert(std::is_same_v<decltype(fwChildOpenImpl), FwChildStepFn>);
static_assert(std::is_same_v<decltype(fwChildDescribeImpl), FwChildDescribeFn>);
static_assert(std::is_same_v<decltype(fwChildDestroyImpl), FwChildStepFn>);
}  // namespace

// Runs after moduleEntry's stub fill, which would otherwise overwrite those of these slots that
// lie in its ranges.
void installInsertSupport(EngineControlBlock* ecb) {
  ecb->fwEmptyValue = &fwEmptyValueImpl;
  ecb->fwEmptyValueVarying = &fwEmptyValueVaryingImpl;
  ecb->fwAdjustFailure = &fwAdjustFailureImpl;
  ecb->fwChildCreate = &fwChildCreateImpl;
  ecb->fwChildOpen = &fwChildOpenImpl;
  ecb->fwChildDescribe = &fwChildDescribeImpl;
  ecb->fwChildRelease = &fwChildReleaseImpl;
  ecb->fwChildClose = &fwChildCloseImpl;
  ecb->fwChildDestroy = &fwChildDestroyImpl;
}

}  // namespace xdbi
