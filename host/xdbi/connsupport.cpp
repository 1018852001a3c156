// The support module's part in connections: the error record of a driver
// failure, the parse of SQL_FUNCTIONS, external function lists, and the
// connection table the engine registers its connections in.
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "frame/controlblock.h"
#include "frame/optionrecords.h"
#include "host/runtime/standin.h"
#include "host/xdbi/xdbi.h"
#include "sql/funcmap.h"

namespace xdbi {
namespace {

// Each entry of g_table holds the address of the g_slots entry with the same index, so a
// connection is reached through two pointers. Both arrays are static and so shared by every
// control block that gets installed.
constexpr int kTableSize = 64;
void* g_slots[kTableSize];
void** g_table[kTableSize];

// The driver's text becomes the message argument, its NUL counted.
StatusCode fwRecordErrorImpl(EngineControlBlock*, DiagnosticArea* area) {
  // strnlen bounds the read, since a SQLSTATE may fill its array without a NUL.
  std::string state = area ? std::string(area->sqlState, strnlen(area->sqlState, sizeof area->sqlState)) : "";
  if (auto failure = standin::enter("fwRecordError " + state)) return *failure;
  if (area == nullptr) return 0;
  // The argument points into the area's own message buffer and is no copy, so it holds only as
  // long as that buffer does. A message of 5 bytes gives argLength 6; a null message or a negative
  // length gives 0.
  area->argText = area->message;
  area->argLength = area->message != nullptr && area->messageLength >= 0 ? area->messageLength + 1 : 0;
  if (area->message != nullptr && area->messageLength >= 0 && area->messageLength < kDiagMessageCapacity)
    area->message[area->messageLength] = '\0';
  return 0;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Copies at most room bytes and adds neither a NUL nor padding; the rest of out keeps what it
// held. Callers that need a terminated name clear the target first and pass one byte less than its
// size.
void putName(char* out, size_t room, std::string_view name) {
  const size_t n = name.size() < room ? name.size() : room;
  std::memcpy(out, name.data(), n);
}

// ALL, EXTERNAL_REPLACE=libref.member or EXTERNAL_APPEND=libref.member.
StatusCode fwParseSqlFunctionsImpl(void* raw, void*) {
  auto* request = static_cast<SqlFunctionsRequest*>(raw);
  standin::logCall("fwParseSqlFunctions");
  const OptionSet* set = request->options;
  if (set == nullptr || set->table == nullptr) return 1;
  const OptionEntry& row = set->table[request->row];
  if (!row.present || row.value == nullptr || row.value->slot[0].text == nullptr) return 1;
  const std::string value = upper(std::string_view(row.value->slot[0].text, static_cast<size_t>(row.value->slot[0].length)));
  request->kind = 0;
  const size_t eq = value.find('=');
  // Without an equals sign eq is npos and the word is the whole value, which is how a plain ALL is
  // matched.
  const std::string word = value.substr(0, eq);
  if (word == "ALL") {
    request->kind = kSqlFunctionsAll;
    return 0;
  }
  if (eq == std::string::npos) return 0;
  request->kind = word == "EXTERNAL_REPLACE" ? kSqlFunctionsReplace : word == "EXTERNAL_APPEND" ? kSqlFunctionsAppend : 0;
  const std::string names = value.substr(eq + 1);
  const size_t dot = names.find('.');
  if (dot == std::string::npos) return 0;
  // The value is already in upper case: external_append=mylib.funcs gives the append kind,
  // libraryRef MYLIB and member FUNCS.
  putName(request->libraryRef, 8, std::string_view(names).substr(0, dot));
  putName(request->member, 32, std::string_view(names).substr(dot + 1));
  return 0;
}

// The name travels behind the base record so that fwFillFunctionRows, which gets only the list
// pointer, can look up the same rows again.
struct StandinList {
  FunctionList base;
  char name[48];
};

// First of two steps: it allocates the list from the pool and reports the row count, but copies no
// rows. base.target starts null and must point to room for that many rows before
// fwFillFunctionRows is called.
StatusCode fwLoadFunctionListImpl(void* libraryRef, void* member, MemoryPool* pool, void** list) {
  const std::string name = upper(static_cast<const char*>(libraryRef)) + "." + upper(static_cast<const char*>(member));
  if (auto failure = standin::enter("fwLoadFunctionList " + name)) return *failure;
  const auto* rows = standin::functionList(name);
  if (rows == nullptr) return standin::kFailed;
  auto* made = static_cast<StandinList*>(pool->mpAlloc(pool, sizeof(StandinList), 0));
  if (made == nullptr) return static_cast<StatusCode>(0x80000803);
  // Clearing the record leaves target null and, as the name is cut to 47 bytes, keeps a NUL behind
  // it.
  std::memset(made, 0, sizeof *made);
  made->base.count = static_cast<int32_t>(rows->size());
  putName(made->name, sizeof made->name - 1, name);
  *list = made;
  return 0;
}

StatusCode fwFillFunctionRowsImpl(void* raw) {
  auto* list = static_cast<StandinList*>(raw);
  if (auto failure = standin::enter("fwFillFunctionRows")) return *failure;
  const auto* rows = standin::functionList(list->name);
  if (rows == nullptr || list->base.target == nullptr) return standin::kFailed;
  // Writes one row for each entry of the named list, with no check against base.count, so the
  // target needs room for all of them.
  for (size_t i = 0; i < rows->size(); ++i) {
    FunctionMapRow& row = list->base.target[i];
    const auto& r = (*rows)[i];
    std::memset(&row, 0, sizeof row);
    const std::string name = upper(r.name);
    putName(row.name, kFunctionNameSize - 1, name);
    // The length is measured on the copied field, so it matches the name after any cut to
    // kFunctionNameSize - 1 bytes. The name is put in upper case, while the text keeps its case.
    row.nameLength = static_cast<int32_t>(strnlen(row.name, kFunctionNameSize));
    putName(row.text, kFunctionTextSize - 1, r.text);
    row.textLength = static_cast<int32_t>(strnlen(row.text, kFunctionTextSize));
    row.functionClass = r.functionClass;
  }
  return 0;
}

static_assert(std::is_same_v<decltype(fwRecordErrorImpl), FwRecordErrorFn>);
static_assert(std::is_same_v<decltype(fwParseSqlFunctionsImpl), FwParseSqlFunctionsFn>);
static_assert(std::is_same_v<decltype(fwLoadFunctionListImpl), FwLoadFunctionListFn>);
static_assert(std::is_same_v<decltype(fwFillFunctionRowsImpl), FwFillFunctionRowsFn>);
}  // namespace

void installConnectionSupport(EngineControlBlock* ecb) {
  ecb->fwRecordError = &fwRecordErrorImpl;
  ecb->fwParseSqlFunctions = &fwParseSqlFunctionsImpl;
  ecb->fwLoadFunctionList = &fwLoadFunctionListImpl;
  ecb->fwFillFunctionRows = &fwFillFunctionRowsImpl;
  // Emptying the slots drops connections registered before, in step with openConnections going
  // back to 0.
  for (int i = 0; i < kTableSize; ++i) g_slots[i] = nullptr, g_table[i] = &g_slots[i];
  ecb->connectionTable = g_table;
  ecb->openConnections = 0;
}

}  // namespace xdbi
