// The support module's connection dialog (control-block slots 2000, 1984 and
// 1992): prefill of a field from a libname option, the dialog itself, which
// the host's user answers (standin::answerDialog), and the store of an answer
// back into the option.
//
// Each prefilled field gets an answer buffer and a second buffer holding
// what the window shows as its value: the value itself, or one mask
// character for each character of a masked value, so no password sits there.
#include <cstring>
#include <string>
#include <type_traits>

#include "frame/controlblock.h"
#include "frame/inforecords.h"
#include "frame/optionrecords.h"
#include "host/runtime/standin.h"
#include "host/xdbi/xdbi.h"

namespace xdbi {
namespace {

// A connection field passes through three steps that share its DialogField and, above all, its
// answer buffer. Prefill copies the option's text from slot 0 into a pool buffer, the run
// overwrites that buffer in place with the user's reply, and the store reads it back into both
// slots of the option. Prefill has to come first, since the run skips a field without an answer
// buffer and the store takes such a field as empty. Local copies of values are overwritten once
// used, while the answer buffer keeps the real text.
constexpr int32_t kAnswerSize = 256;
constexpr StatusCode kNoRoom = static_cast<StatusCode>(0x80000803);

// Does no checking itself; callers test the index or count against kDialogFieldCount first.
DialogField* fieldAt(void* fields, int32_t index) { return static_cast<DialogField*>(fields) + index; }

// The scan stops at answerSize, so a buffer without a NUL is not read past its end. No buffer
// reads as an empty answer.
std::string answerText(const DialogField& f) {
  if (f.answer == nullptr || f.answerSize <= 0) return {};
  return std::string(f.answer, strnlen(f.answer, static_cast<size_t>(f.answerSize)));
}

// The length word decides how much is read, not a NUL. A row out of range, an absent option and a
// missing text all give an empty string.
std::string optionText(const OptionSet* libopts, int32_t row) {
  if (libopts == nullptr || libopts->table == nullptr || row < 0 || row >= libopts->rowCount) return {};
  const OptionEntry& e = libopts->table[row];
  if (e.present == 0 || e.value == nullptr || e.value->slot[0].text == nullptr || e.value->slot[0].length <= 0) return {};
  return std::string(e.value->slot[0].text, static_cast<size_t>(e.value->slot[0].length));
}

// The volatile pointer keeps the optimiser from dropping writes to a string that is about to die.
void wipe(std::string& s) {
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
}

StatusCode fwDialogPrefillImpl(void* fields, int32_t index, OptionSet* libopts, int32_t row, MemoryPool* pool) {
  if (auto failure = standin::enter("fwDialogPrefill " + std::to_string(index) + " row " + std::to_string(row)))
    return *failure;
  if (fields == nullptr || pool == nullptr || index < 0 || index >= kDialogFieldCount) return kUnsupported;
  DialogField& f = *fieldAt(fields, index);
  std::string value = optionText(libopts, row);
  // Leaves one byte of the answer buffer free: a value of 300 characters is cut to 255.
  if (value.size() > static_cast<size_t>(kAnswerSize - 1)) value.resize(kAnswerSize - 1);
  const std::string shown = f.mask != 0 ? std::string(value.size(), f.mask) : value;
  auto* answer = static_cast<char*>(pool->mpAlloc(pool, kAnswerSize, 0));
  // The extra byte means that even an empty value asks for a buffer of one byte.
  auto* second = static_cast<char*>(pool->mpAlloc(pool, static_cast<int64_t>(shown.size()) + 1, 0));
  // The buffers are attached separately, so a field can keep one of them although the call returns
  // kNoRoom.
  if (answer != nullptr) {
    std::memcpy(answer, value.data(), value.size());
    f.answer = answer;
    f.answerSize = kAnswerSize;
  }
  if (second != nullptr) {
    std::memcpy(second, shown.data(), shown.size());
    f.second = second;
    f.secondSet = 1;
  }
  wipe(value);
  return answer != nullptr && second != nullptr ? 0 : kNoRoom;
}

// Returns the dialog's own result. Unless that is 0, the answer buffers stay as they were and the
// callback is not called.
StatusCode fwDialogRunImpl(MemoryPool*, FwDialogCallbackFn* callback, void* title, void* fields, int32_t count) {
  if (auto failure = standin::enter("fwDialogRun " + std::to_string(count))) return *failure;
  if (fields == nullptr || count < 0 || count > kDialogFieldCount) return kUnsupported;
  standin::DialogShown shown;
  const auto* t = static_cast<const DialogTitle*>(title);
  if (t != nullptr && t->text != nullptr) shown.title = t->text;
  for (int32_t i = 0; i < count; ++i) {
    const DialogField& f = *fieldAt(fields, i);
    standin::DialogFieldShown s;
    if (f.label != nullptr && f.labelLength > 0) s.label.assign(f.label, static_cast<size_t>(f.labelLength));
    if (f.help != nullptr && f.helpLength > 0) s.help.assign(f.help, static_cast<size_t>(f.helpLength));
    s.type = f.type;
    s.mask = f.mask;
    // A choice with a negative length is kept as an empty text, so later choices keep their
    // positions.
    for (int32_t c = 0; f.choices != nullptr && c < f.choiceCount; ++c)
      s.choices.emplace_back(f.choices[c].text, static_cast<size_t>(f.choices[c].length > 0 ? f.choices[c].length : 0));
    std::string value = answerText(f);
    // Masked afresh from the current answer; the field's second buffer is not read here.
    s.value = f.mask != 0 ? std::string(value.size(), f.mask) : value;
    wipe(value);
    shown.fields.push_back(std::move(s));
  }
  standin::DialogReply reply = standin::answerDialog(shown);
  if (reply.result == 0) {
    // With five fields and three answers, the last two fields keep their prefilled text.
    for (int32_t i = 0; i < count && static_cast<size_t>(i) < reply.answers.size(); ++i) {
      DialogField& f = *fieldAt(fields, i);
      // An answer that is not set leaves the field alone, whereas one set to an empty text clears
      // it.
      if (!reply.answers[i] || f.answer == nullptr || f.answerSize <= 0) continue;
      const std::string& a = *reply.answers[i];
      const size_t n = a.size() < static_cast<size_t>(f.answerSize - 1) ? a.size() : static_cast<size_t>(f.answerSize - 1);
      // Clearing the whole buffer removes the tail of a longer old answer and leaves a NUL after
      // the new one, as n is at most answerSize - 1.
      std::memset(f.answer, 0, static_cast<size_t>(f.answerSize));
      std::memcpy(f.answer, a.data(), n);
    }
    if (callback != nullptr) callback();
  }
  // Done for a non-zero result too, since the reply may hold answers then as well.
  for (auto& a : reply.answers)
    if (a) wipe(*a);
  return reply.result;
}

// The slot changes only once its buffer is filled, so a failed allocation leaves it as it was. For
// "abc" the length is 3 and the capacity 4.
bool copyText(CountedText& slot, MemoryPool* pool, const std::string& text) {
  auto* buffer = static_cast<char*>(pool->mpAlloc(pool, static_cast<int64_t>(text.size()) + 1, 0));
  if (buffer == nullptr) return false;
  std::memcpy(buffer, text.data(), text.size());
  slot = CountedText{static_cast<int32_t>(text.size()), static_cast<int32_t>(text.size()) + 1, buffer, pool};
  return true;
}

// An earlier store's failure passes through the password's store unstored.
StatusCode fwDialogStoreImpl(void* fields, int32_t index, OptionSet* libopts, int32_t row, EngineControlBlock*,
                             StatusCode previous) {
  if (auto failure = standin::enter("fwDialogStore " + std::to_string(index) + " row " + std::to_string(row)))
    return *failure;
  if (previous != 0) return previous;
  if (fields == nullptr || index < 0 || index >= kDialogFieldCount || libopts == nullptr || libopts->table == nullptr ||
      libopts->pool == nullptr || row < 0 || row >= libopts->rowCount)
    return kUnsupported;
  const DialogField& f = *fieldAt(fields, index);
  OptionEntry& e = libopts->table[row];
  // Must come before copyText, which replaces the slot's pointer and would leave the old password
  // readable in the pool. It also covers an answer left empty.
  if (f.mask != 0 && e.value != nullptr)
    for (CountedText& old : e.value->slot)
      if (old.text != nullptr && old.length > 0) std::memset(old.text, 0, static_cast<size_t>(old.length));
  std::string answer = answerText(f);
  if (answer.empty()) {   // a field left empty drops the option
    // The value record stays attached; with present at 0, optionText reads the option as empty.
    e.present = 0;
    e.givenByUser = 0;
    return 0;
  }
  MemoryPool* pool = libopts->pool;
  OptionValue* v = e.value;
  if (v == nullptr) {
    v = static_cast<OptionValue*>(pool->mpAlloc(pool, sizeof(OptionValue), 0));
    if (v == nullptr) return kNoRoom;
    e.value = v;
  }
  // Each slot gets a buffer of its own. The flags below change only when both copies succeeded.
  const bool stored = copyText(v->slot[0], pool, answer) && copyText(v->slot[1], pool, answer);
  wipe(answer);
  if (!stored) return kNoRoom;
  e.present = 1;
  e.givenByUser = 1;
  e.defaulted = 0;
  return 0;
}

static_assert(std::is_same_v<decltype(fwDialogPrefillImpl), FwDialogPrefillFn>);
static_assert(std::is_same_v<decltype(fwDialogRunImpl), FwDialogRunFn>);
static_assert(std::is_same_v<decltype(fwDialogStoreImpl), FwDialogStoreFn>);
}  // namespace

// moduleEntry calls this after filling the slots with stubs; the other way round, the stubs would
// replace these routines.
void installDialogSupport(EngineControlBlock* ecb) {
  ecb->fwDialogPrefill = &fwDialogPrefillImpl;
  ecb->fwDialogRun = &fwDialogRunImpl;
  ecb->fwDialogStore = &fwDialogStoreImpl;
}

}  // namespace xdbi
