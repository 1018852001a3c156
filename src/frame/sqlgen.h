// Records of the host's SQL generator that its hooks and constant formatters
// hand the engine: the value asked about, the generator's context, the
// 1024-byte text record a formatter fills, and the generator object whose
// +0x20 leads to the ConnectionContext. The host owns them all.
#pragma once
#include "frame/hostrecords.h"

struct SqlValue {
  uint8_t reserved0[12];    // 0
  int32_t typeClass;        // 12: written by ipcoltyp
  uint8_t reserved16[16];   // 16
  union {
    double number;          // 32: date, time, datetime and time-span values
    char* text;             // 32: a character value's text
  };
  int32_t length;           // 40: a character value's length
  uint8_t reserved44[32];   // 44
  int32_t columnNumber;     // 76: 1-based
};
static_assert(sizeof(SqlValue) == 80);
static_assert(offsetof(SqlValue, typeClass) == 12);
static_assert(offsetof(SqlValue, number) == 32);
static_assert(offsetof(SqlValue, text) == 32);
static_assert(offsetof(SqlValue, length) == 40);
static_assert(offsetof(SqlValue, columnNumber) == 76);

struct SqlGenContext {
  uint8_t reserved0[40];           // 0
  SqlTextBuffer* text;             // 40: the SQL text being built
  uint8_t reserved48[136];         // 48
  StatementContext* statement;     // 184
  uint8_t reserved192[152];        // 192
  EngineControlBlock* ecb;         // 344
};
static_assert(sizeof(SqlGenContext) == 352);
static_assert(offsetof(SqlGenContext, text) == 0x28);
static_assert(offsetof(SqlGenContext, statement) == 0xB8);
static_assert(offsetof(SqlGenContext, ecb) == 0x158);

constexpr int32_t kConstantTextCapacity = 1024;
struct ConstantText {
  char text[kConstantTextCapacity];   // 0
  int32_t length;                     // 1024
};
static_assert(sizeof(ConstantText) == 1028);
static_assert(offsetof(ConstantText, length) == 0x400);

// The generator object handed to the constant formatters (and to ipdjqtb).
struct SqlGenObject {
  uint8_t reserved0[32];             // 0
  ConnectionContext** connection;    // 32: a location holding the ConnectionContext
};
static_assert(sizeof(SqlGenObject) == 40);
static_assert(offsetof(SqlGenObject, connection) == 0x20);

// What a hook or formatter tells the generator (beyond a text-append failure,
// which is returned unchanged).
constexpr StatusCode kLiteralWritten = 0;
constexpr StatusCode kNoLiteral = 0x100;          // cannot be written as a literal
constexpr StatusCode kNotWholeNumber = 0x200;
constexpr StatusCode kColumnOutOfRange = 8;
constexpr StatusCode kHostDefault = 0x80B;        // the host writes it its own way
constexpr StatusCode kLiteralNotTranscoded = static_cast<StatusCode>(0x80121008);

// A node of the generator's tree: it leads to the generator's context.
struct SqlGenNode {
  uint8_t reserved0[0x168];          // 0
  SqlGenContext* gen;                // 0x168
};
static_assert(sizeof(SqlGenNode) == 0x170);
static_assert(offsetof(SqlGenNode, gen) == 0x168);

// One option of a host request; the engine marks the ones it takes.
constexpr int32_t kRequestKeywordRoom = 50;
constexpr int32_t kRequestValueRoom = 4006;
struct RequestOption {
  int32_t accepted;                  // 0: set to 1 by the engine
  char keyword[kRequestKeywordRoom]; // 4: NUL-terminated
  char value[kRequestValueRoom];     // 0x36: NUL-terminated
};
static_assert(sizeof(RequestOption) == 4060);
static_assert(offsetof(RequestOption, keyword) == 4);
static_assert(offsetof(RequestOption, value) == 0x36);

// The host's request record handed to ipdjqtb and ipcrtop: a text (laid out as
// a ConstantText), the generator node when there is one, flags, the name
// fields the host fills in place of the text, and the request's options.
constexpr uint32_t kRequestCreate = 0x04;         // a table-creation request
constexpr uint32_t kRequestNameFields = 0x20;     // fill schema and table instead of the text
constexpr uint32_t kRequestNamesUnquoted = 0x80;  // set by the engine: table names are not quoted
constexpr int32_t kRequestSchemaRoom = 131;
constexpr int32_t kRequestTableRoom = 128;
struct SqlRequest {
  char text[kConstantTextCapacity];  // 0
  int32_t length;                    // 0x400
  uint8_t reserved404[0x2C];         // 0x404
  SqlGenNode* node;                  // 0x430: null without a generator node
  uint8_t reserved438[0x38];         // 0x438
  uint32_t flags;                    // 0x470
  uint8_t reserved474[0x111];        // 0x474
  char schema[kRequestSchemaRoom];   // 0x585
  int32_t schemaLength;              // 0x608
  char table[kRequestTableRoom];     // 0x60C
  int32_t tableLength;               // 0x68C
  uint8_t reserved690[0x88];         // 0x690
  RequestOption* options;            // 0x718
  int32_t optionCount;               // 0x720
  uint8_t reserved724[4];            // 0x724
};
static_assert(sizeof(SqlRequest) == 0x728);
static_assert(offsetof(SqlRequest, length) == 0x400);
static_assert(offsetof(SqlRequest, node) == 0x430);
static_assert(offsetof(SqlRequest, flags) == 0x470);
static_assert(offsetof(SqlRequest, schema) == 0x585);
static_assert(offsetof(SqlRequest, schemaLength) == 0x608);
static_assert(offsetof(SqlRequest, table) == 0x60C);
static_assert(offsetof(SqlRequest, tableLength) == 0x68C);
static_assert(offsetof(SqlRequest, options) == 0x718);
static_assert(offsetof(SqlRequest, optionCount) == 0x720);
