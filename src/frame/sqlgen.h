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
