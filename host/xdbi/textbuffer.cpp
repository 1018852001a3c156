// SqlTextBuffer routines. A buffer with a pool grows from it by doubling; a
// buffer without one is the caller's fixed area and an append past its
// capacity fails without writing. The text is kept NUL-terminated, so the
// capacity counts the NUL.
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <string>

#include "host/runtime/standin.h"
#include "host/xdbi/xdbi.h"

namespace xdbi {
namespace {
// Keeps one growing SQL text per buffer: init sets the pool, append asks reserve for room and
// copies, and drop, reset and free change the length without allocating. reserve leaves the buffer
// untouched on failure, since it swaps in the new block only once it has it. Growth doubles the
// present capacity, so 1024 with 3000 needed becomes 4096. Only the text bytes move to the new
// block; the caller writes the NUL afterwards.
StatusCode reserve(SqlTextBuffer* buffer, int64_t needed) {
  if (needed <= buffer->capacity && buffer->text != nullptr) return 0;
  if (buffer->pool == nullptr || needed > INT32_MAX) return kTextNoRoom;
  int64_t capacity = buffer->text != nullptr && buffer->capacity > 0 ? buffer->capacity : needed;
  while (capacity < needed) capacity *= 2;
  if (capacity > INT32_MAX) capacity = INT32_MAX;
  MemoryPool* pool = buffer->pool;
  auto* text = static_cast<char*>(pool->mpAlloc(pool, capacity, 0));
  if (text == nullptr) return kTextNoRoom;
  if (buffer->text != nullptr) {
    std::memcpy(text, buffer->text, static_cast<size_t>(buffer->length));
    pool->mpFree(pool, buffer->text, buffer->capacity, 0);
  }
  buffer->text = text;
  buffer->capacity = static_cast<int32_t>(capacity);
  return 0;
}
}  // namespace

StatusCode fwTextInit(MemoryPool* pool, SqlTextBuffer* buffer, int32_t capacity) {
  // With no pool or a capacity of zero nothing is allocated, and the first append to a pooled
  // buffer then gets a block of just the size it needs.
  std::memset(buffer, 0, sizeof *buffer);
  buffer->pool = pool;
  if (pool == nullptr || capacity <= 0) return 0;
  return reserve(buffer, capacity);
}

StatusCode fwTextAppend(const char* text, int64_t length, SqlTextBuffer* buffer) {
  if (length < 0 || (length > 0 && text == nullptr)) return kTextNoRoom;
  // The extra byte is for the NUL: 5 characters held and 3 appended need 9. The text must not
  // point into this buffer, because growth frees the old block before the copy.
  const int64_t needed = static_cast<int64_t>(buffer->length) + length + 1;
  if (StatusCode rc = reserve(buffer, needed); rc != 0) return rc;
  std::memcpy(buffer->text + buffer->length, text, static_cast<size_t>(length));
  buffer->length += static_cast<int32_t>(length);
  buffer->text[buffer->length] = '\0';
  return 0;
}

StatusCode fwTextDrop(SqlTextBuffer* buffer, int32_t n) {
  if (n < 0) return kTextNoRoom;
  // Dropping more than is there empties the text instead of giving a negative length.
  buffer->length = n >= buffer->length ? 0 : buffer->length - n;
  if (buffer->text != nullptr) buffer->text[buffer->length] = '\0';
  return 0;
}

StatusCode fwTextReset(SqlTextBuffer* buffer) {
  buffer->length = 0;
  if (buffer->text != nullptr && buffer->capacity > 0) buffer->text[0] = '\0';
  return 0;
}

StatusCode fwTextFree(SqlTextBuffer* buffer) {
  if (buffer->pool != nullptr && buffer->text != nullptr)
    buffer->pool->mpFree(buffer->pool, buffer->text, buffer->capacity, 0);
  // The pool stays set, so a freed buffer can be filled again; a fixed buffer keeps the caller's
  // area and loses only its length.
  if (buffer->pool != nullptr) {
    buffer->text = nullptr;
    buffer->capacity = 0;
  }
  buffer->length = 0;
  return 0;
}

// The generic pass-through prepare: the user's statement becomes the
// buffer's text as written, to be prepared later.
StatusCode fwPassThrough(SqlTextBuffer* buffer, const char* text, int64_t length) {
  if (auto failure = standin::enter("fwPassThrough " + std::string(text != nullptr && length > 0 ? text : "", length > 0 ? static_cast<size_t>(length) : 0)))
    return *failure;
  fwTextReset(buffer);
  return fwTextAppend(text, length, buffer);
}

// A routine whose signature drifts from its slot type stops the build here.
static_assert(std::is_same_v<decltype(fwTextInit), FwTextInitFn>);
static_assert(std::is_same_v<decltype(fwPassThrough), FwPassThroughFn>);
static_assert(std::is_same_v<decltype(fwTextAppend), FwTextAppendFn>);
static_assert(std::is_same_v<decltype(fwTextDrop), FwTextDropFn>);
static_assert(std::is_same_v<decltype(fwTextReset), FwTextResetFn>);
static_assert(std::is_same_v<decltype(fwTextFree), FwTextFreeFn>);
}  // namespace xdbi
