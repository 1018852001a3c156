// The stand-in support module ZAVXDBI. Its entry fills every routine slot it
// owns in the EngineControlBlock, and every vector and hook slot, so that a
// slot the engine should have overwritten, or a service not written yet, is
// seen: those slots hold a stub of the slot's own type that records
// "unexpected support call <offset>" and fails (a word in those ranges that
// no slot declares holds an untyped one, so a stray write shows too). Then it
// writes its data: text capacity, DBMS encoding, the digit record and the SQL
// tokens.
#include "host/xdbi/optionparser.h"
#include <array>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

#include "frame/controlblock.h"
#include "host/runtime/dates.h"
#include "host/runtime/standin.h"
#include "host/runtime/stubs.h"
#include "host/xdbi/xdbi.h"

namespace xdbi {
namespace {
constexpr int32_t kFirstSupportSlot = 1648;
constexpr int32_t kLastSupportSlot = 2264;
constexpr int32_t kFirstHook = 2888;
constexpr int32_t kLastHook = 2968;
constexpr int32_t kFirstVectorSlot = 4136;
constexpr int32_t kLastVectorSlot = 4976;   // fwConnDescription closes the vector range
constexpr int32_t kSlotCount = (kLastVectorSlot - kFirstSupportSlot) / 8 + 1;

template <int Offset>
int32_t unexpectedSupportCall() {
  standin::recordUnexpected("unexpected support call " + std::to_string(Offset));
  return kUnsupported;
}

template <int... I>
constexpr std::array<void*, sizeof...(I)> stubTable(std::integer_sequence<int, I...>) {
  return {reinterpret_cast<void*>(&unexpectedSupportCall<kFirstSupportSlot + 8 * I>)...};
}

// Every declared routine slot of the block gets a stub of the slot's own type.
void typedStubs(EngineControlBlock* ecb) {
#define XDBI_TYPED_STUB(field, at)                                                                           \
  ecb->field = &standin::TypedStub<&unexpectedSupportCall<at>,                                               \
                                   std::remove_pointer_t<decltype(EngineControlBlock::field)>>::call;
  TARNWICK_FILLED_ROUTINE_SLOTS(XDBI_TYPED_STUB)
#undef XDBI_TYPED_STUB
}

void put(EngineControlBlock* ecb, int32_t offset, void* routine) {
  std::memcpy(reinterpret_cast<uint8_t*>(ecb) + offset, &routine, sizeof routine);
}

template <size_t N>
void token(char (&text)[N], int32_t& length, const char* value) {
  std::memset(text, 0, N);
  length = static_cast<int32_t>(std::strlen(value));
  std::memcpy(text, value, static_cast<size_t>(length));
}

StatusCode fwTerminateImpl(EngineControlBlock*) {
  if (auto failure = standin::enter("fwTerminate")) return *failure;
  return 0;
}

StatusCode fwInitSizesImpl(EngineControlBlock*, int32_t size, int32_t count) {
  if (auto failure = standin::enter("fwInitSizes " + std::to_string(size) + " " + std::to_string(count))) return *failure;
  return 0;
}

StatusCode fwPostInitImpl(EngineControlBlock*) {
  if (auto failure = standin::enter("fwPostInit")) return *failure;
  return 0;
}

// The words a test wants pre-set: the settings range initialisation writes
// (without the fields of this module and of creation) and the capability
// block (without creation's two fields).
void applyPreset(EngineControlBlock* ecb, uint8_t fill) {
  if (fill == 0) return;
  auto* base = reinterpret_cast<uint8_t*>(ecb);
  std::memset(base + 2632, fill, 2864 - 2632);
  ecb->createdFlags = 0;
  auto* caps = reinterpret_cast<uint8_t*>(ecb->capabilities);
  std::memset(caps, fill, 52);
  std::memset(caps + 56, fill, 16);
  std::memset(caps + 76, fill, 12);
}

StatusCode moduleEntry(EngineControlBlock* ecb, int32_t argument) {
  if (auto failure = standin::enter("moduleEntry " + std::to_string(argument))) return *failure;
  static const auto stubs = stubTable(std::make_integer_sequence<int, kSlotCount>());
  auto fill = [&](int32_t first, int32_t last) {
    for (int32_t offset = first; offset <= last; offset += 8) put(ecb, offset, stubs[(offset - kFirstSupportSlot) / 8]);
  };
  fill(kFirstSupportSlot, kLastSupportSlot);
  fill(kFirstHook, kLastHook);
  fill(kFirstVectorSlot, kLastVectorSlot);
  typedStubs(ecb);

  ecb->fwColumnFormat = &fwColumnFormat;
  ecb->fwFormatNumber = &fwFormatNumber;
  ecb->fwTextInit = &fwTextInit;
  ecb->fwTextAppend = &fwTextAppend;
  ecb->fwTextDrop = &fwTextDrop;
  ecb->fwTextReset = &fwTextReset;
  ecb->fwPassThrough = &fwPassThrough;
  ecb->fwTextFree = &fwTextFree;
  ecb->fwTerminate = &fwTerminateImpl;
  ecb->fwParseOptions = &::fwParseOptions;
  ecb->fwInitSizes = &fwInitSizesImpl;
  ecb->fwPostInit = &fwPostInitImpl;
  installConnectionSupport(ecb);
  installTranscodeColumn(ecb);
  installInsertSupport(ecb);
  installDialogSupport(ecb);
  installDescriptionSupport(ecb);
  installCreateTexts(ecb);
  installCloseReport(ecb);

  const standin::SupportPreset preset = standin::supportPreset();
  applyPreset(ecb, preset.fill);
  ecb->textCapacity = kTextCapacity;
  ecb->dbmsEncoding = preset.dbmsEncoding;
  ecb->timeFormat = standin::kFormatTime;
  ecb->digits.minus = '-';
  ecb->digits.fill = ' ';
  std::memcpy(ecb->digits.digits, "0123456789", 10);

  // SELECT, FROM, CREATE, TABLE and DROP carry the blank before what follows them.
  token(ecb->selectText, ecb->selectLength, "SELECT ");
  token(ecb->fromText, ecb->fromLength, "FROM ");
  token(ecb->isText, ecb->isLength, "IS");
  token(ecb->notText, ecb->notLength, "NOT");
  token(ecb->nullText, ecb->nullLength, "NULL");
  token(ecb->descText, ecb->descLength, "DESC");
  token(ecb->blankText, ecb->blankLength, " ");
  token(ecb->orText, ecb->orLength, "OR");
  token(ecb->andText, ecb->andLength, "AND");
  token(ecb->openParenText, ecb->openParenLength, "(");
  token(ecb->closeParenText, ecb->closeParenLength, ")");
  token(ecb->equalsText, ecb->equalsLength, "=");
  token(ecb->literalQuoteText, ecb->literalQuoteLength, "'");
  token(ecb->notEqualText, ecb->notEqualLength, "<>");
  token(ecb->valueQuoteText, ecb->valueQuoteLength, "'");
  token(ecb->separatorText, ecb->separatorLength, ",");
  token(ecb->insertText, ecb->insertLength, "INSERT INTO ");
  token(ecb->valuesText, ecb->valuesLength, "VALUES");
  token(ecb->createText, ecb->createLength, "CREATE ");
  token(ecb->tableText, ecb->tableLength, "TABLE ");
  token(ecb->asText, ecb->asLength, "AS");
  token(ecb->dropText, ecb->dropLength, "DROP ");
  return 0;
}
static_assert(std::is_same_v<decltype(moduleEntry), ModuleEntryFn>);
static_assert(std::is_same_v<decltype(fwTerminateImpl), FwTerminateFn>);
static_assert(std::is_same_v<decltype(fwInitSizesImpl), FwInitSizesFn>);
static_assert(std::is_same_v<decltype(fwPostInitImpl), FwPostInitFn>);
}  // namespace
}  // namespace xdbi

extern "C" __attribute__((visibility("default"))) void* zav_module_entry() {
  return reinterpret_cast<void*>(&xdbi::moduleEntry);
}
