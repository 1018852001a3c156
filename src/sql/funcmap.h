// The FunctionMap: which host functions the host's SQL generator may pass
// down to Impala, and the Impala text of each. The host reads it by position;
// the support module fills the rows of an external list into it.
#pragma once
#include "frame/hostrecords.h"

struct ConnectionContext;

constexpr int32_t kFunctionNameSize = 32;
constexpr int32_t kFunctionTextSize = 52;

struct FunctionMapRow {
  char name[kFunctionNameSize];  // 0: host function name, upper case, NUL-padded
  int32_t nameLength;            // 32
  char text[kFunctionTextSize];  // 36: Impala SQL text, NUL-padded
  int32_t textLength;            // 88
  uint8_t reserved92[4];         // 92
  int64_t functionClass;         // 96: 4 scalar, 2 aggregate, 5 without arguments
  int32_t built;                 // 104: 1 when ipipfnc builds the text of a call
  int32_t form;                  // 108: ipipfnc's build form, 0 for plain rows
  uint8_t reserved112[32];       // 112
};
static_assert(sizeof(FunctionMapRow) == 144);
static_assert(offsetof(FunctionMapRow, nameLength) == 32);
static_assert(offsetof(FunctionMapRow, text) == 36);
static_assert(offsetof(FunctionMapRow, textLength) == 88);
static_assert(offsetof(FunctionMapRow, functionClass) == 96);
static_assert(offsetof(FunctionMapRow, built) == 104);
static_assert(offsetof(FunctionMapRow, form) == 108);

constexpr int64_t kScalarFunction = 4;
constexpr int64_t kAggregateFunction = 2;
constexpr int64_t kNoArgumentFunction = 5;

struct FunctionMap {
  uint32_t flags;            // 0: kFunctionMapFlags
  uint8_t reserved4[4];      // 4
  uint64_t capabilities;     // 8: kFunctionMapCapabilities
  uint8_t reserved16[68];    // 16
  int32_t limit;             // 84: 255
  uint8_t reserved88[4];     // 88
  int32_t rowCount;          // 92: rows in use
  FunctionMapRow* rows;      // 96: the map's own address + 104
  // 104: the rows, room for R of them
};
static_assert(offsetof(FunctionMap, capabilities) == 8);
static_assert(offsetof(FunctionMap, limit) == 84);
static_assert(offsetof(FunctionMap, rowCount) == 92);
static_assert(offsetof(FunctionMap, rows) == 96);
static_assert(sizeof(FunctionMap) == 104);
constexpr uint32_t kFunctionMapFlags = 0x20000;
constexpr uint64_t kFunctionMapCapabilities = 0x4081828000ull;
constexpr int32_t kFunctionMapLimit = 255;
constexpr int32_t kFunctionMapAllocFlags = 6;
// The pool is told the size is unknown when the map is freed.
constexpr int64_t kUnknownSize = -1;
constexpr int32_t kUnknownSizeFlags = 4;
constexpr int64_t functionMapSize(int64_t rows) { return rows * 144 + 248; }

// What the support module makes of SQL_FUNCTIONS.
struct SqlFunctionsRequest {
  char dbms[6];              // 0: "IMPALA", no terminator
  uint8_t reserved6[2];      // 6
  int32_t dbmsLength;        // 8: 6
  uint8_t reserved12[4];     // 12
  struct OptionSet* options; // 16: the libname OptionSet
  int32_t row;               // 24: 22, the row of SQL_FUNCTIONS
  int32_t kind;              // 28: written back, kSqlFunctions*
  char* libraryRef;          // 32: 9 bytes, zero-filled
  uint8_t reserved40[8];     // 40
  char* member;              // 48: 33 bytes, zero-filled
  uint8_t reserved56[8];     // 56
};
static_assert(sizeof(SqlFunctionsRequest) == 64);
static_assert(offsetof(SqlFunctionsRequest, dbmsLength) == 8);
static_assert(offsetof(SqlFunctionsRequest, options) == 16);
static_assert(offsetof(SqlFunctionsRequest, row) == 24);
static_assert(offsetof(SqlFunctionsRequest, kind) == 28);
static_assert(offsetof(SqlFunctionsRequest, libraryRef) == 32);
static_assert(offsetof(SqlFunctionsRequest, member) == 48);
constexpr int32_t kSqlFunctionsAll = 1;
constexpr int32_t kSqlFunctionsReplace = 2;
constexpr int32_t kSqlFunctionsAppend = 3;

// The support module's external list; the rest of it is the module's own.
struct FunctionList {
  uint8_t reserved0[16];     // 0
  int32_t count;             // 16
  uint8_t reserved20[12];    // 20
  FunctionMapRow* target;    // 32: where fwFillFunctionRows writes the rows
};
static_assert(offsetof(FunctionList, count) == 16);
static_assert(offsetof(FunctionList, target) == 32);

// The map's mode and the list's names, decided before the connect.
enum class FunctionMapMode : int32_t { kDefault, kAll, kReplace, kAppend };
struct FunctionMapChoice {
  FunctionMapMode mode = FunctionMapMode::kDefault;
  char libraryRef[9] = {};
  char member[33] = {};
};

// ---- the host's record of one pushed-down call ------------------------------
struct FunctionArgument {
  uint8_t reserved0[8];      // 0
  const char* text;          // 8
  int32_t length;            // 16
  uint8_t reserved20[4];     // 20
};
static_assert(sizeof(FunctionArgument) == 24);
static_assert(offsetof(FunctionArgument, text) == 8);
static_assert(offsetof(FunctionArgument, length) == 16);

struct FunctionCall {
  int32_t argumentCount;     // 0
  int32_t row;               // 4: 0-based row of the connection's FunctionMap
  char* out;                 // 8
  int32_t outLength;         // 16: advanced by ipipfnc
  int32_t outCapacity;       // 20
  // 24: argumentCount FunctionArguments
};
inline const FunctionArgument* functionArgument(const FunctionCall* call, int32_t k) {  // k from 0
  return reinterpret_cast<const FunctionArgument*>(reinterpret_cast<const uint8_t*>(call) + 24) + k;
}
static_assert(offsetof(FunctionCall, row) == 4);
static_assert(offsetof(FunctionCall, out) == 8);
static_assert(offsetof(FunctionCall, outLength) == 16);
static_assert(offsetof(FunctionCall, outCapacity) == 20);
static_assert(sizeof(FunctionCall) == 24);

// The host's SQL-generation record leads to the ConnectionContext through
// its byte 32.
struct SqlGenerationLink {
  ConnectionContext* connection;  // 0
};
struct SqlGenerationRequest {
  uint8_t reserved0[32];          // 0
  SqlGenerationLink* link;        // 32
};
static_assert(offsetof(SqlGenerationRequest, link) == 32);

constexpr StatusCode WHR_OK = 0;
constexpr StatusCode WHR_ROOM = 1;      // the output is too small
constexpr StatusCode WHR_USYN = 0x200;  // the call cannot be built

// The built-in rows (44), then the rows SQL_FUNCTIONS=ALL adds (6).
constexpr int32_t kBuiltinFunctionCount = 44;
constexpr int32_t kAllFunctionCount = 6;
constexpr int32_t kBuiltinRoom = 50;

FunctionMapChoice parsesqlfunctions(ConnectionContext* conn);
StatusCode buildfuncmap(ConnectionContext* conn, FunctionMapMode mode, char* libraryRef, char* member);
void freefuncmap(ConnectionContext* conn);
StatusCode ipipfnc(SqlGenerationRequest* request, FunctionCall* call);
