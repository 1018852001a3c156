// Records of the engine information and the connection prompt, shared by the
// engine, the host and its support module: the host's library request, the
// LibInfoRecord and ConnectionDescription the engine hands back, and the
// title, fields and choice items of the connection dialog.
#pragma once
#include <cstddef>
#include <cstdint>

#include "frame/hostrecords.h"

struct OptionSet;

// ---- the host's library request ----------------------------------------------
// The host's record of one assigned library, as far as the engine reads it.
struct HostLibrary {
  uint8_t reserved0[32];          // 0
  char name[8];                   // 32: the library name, blank-padded
  OptionSet* libnameOptions;      // 40
  ConnectionContext* connection;  // 48: its first field is the ConnectionRecord
};
static_assert(sizeof(HostLibrary) == 56);
static_assert(offsetof(HostLibrary, name) == 32);
static_assert(offsetof(HostLibrary, libnameOptions) == 40);
static_assert(offsetof(HostLibrary, connection) == 48);

// The second argument of iplibinf and ipconinf (and of the libname option
// descriptions).
struct LibraryRequest {
  uint8_t reserved0[32];  // 0
  HostLibrary* library;   // 32
};
static_assert(sizeof(LibraryRequest) == 40);
static_assert(offsetof(LibraryRequest, library) == 32);

// ---- engine information ----------------------------------------------------------
struct LibInfoItem {
  const char* label;       // 0
  int32_t labelLength;     // 8
  uint8_t reserved12[4];   // 12
  const char* value;       // 16
  int32_t valueLength;     // 24
  uint8_t reserved28[4];   // 28
};
static_assert(sizeof(LibInfoItem) == 32);
static_assert(offsetof(LibInfoItem, labelLength) == 8);
static_assert(offsetof(LibInfoItem, value) == 16);
static_assert(offsetof(LibInfoItem, valueLength) == 24);

constexpr int32_t kLibInfoItemCount = 5;
constexpr int32_t kLibInfoTitleLength = 29;

// The titled list iplibinf returns. Labels and values point into the
// ConnectionRecord, so the record is valid while the connection lives.
struct LibInfoRecord {
  uint8_t reserved0[8];                    // 0
  const char* title;                       // 8: counted, points at titleText
  int32_t titleLength;                     // 16
  int32_t itemCount;                       // 20
  int32_t itemCountAgain;                  // 24: the host reads the count from both words
  uint8_t reserved28[4];                   // 28
  LibInfoItem items[kLibInfoItemCount];    // 32
  char titleText[kLibInfoTitleLength];     // 192: no terminator
};
// The host gets 221 bytes; the struct's three bytes of tail padding lie
// beyond the block and are never touched.
constexpr int64_t kLibInfoSize = 221;
static_assert(offsetof(LibInfoRecord, title) == 8);
static_assert(offsetof(LibInfoRecord, titleLength) == 16);
static_assert(offsetof(LibInfoRecord, itemCount) == 20);
static_assert(offsetof(LibInfoRecord, itemCountAgain) == 24);
static_assert(offsetof(LibInfoRecord, items) == 32);
static_assert(offsetof(LibInfoRecord, titleText) == 192);
static_assert(offsetof(LibInfoRecord, titleText) + kLibInfoTitleLength == kLibInfoSize);
static_assert(sizeof(LibInfoRecord) == 224);

// The host's record ipconinf fills for a type-1 request: the engine
// connection description as 2-byte text, inner and full, in a work block of
// the libname pool that the host frees after a success.
struct ConnectionDescription {
  int32_t innerLength;      // 0: in 2-byte characters
  uint8_t reserved4[4];     // 4
  char16_t* inner;          // 8: work block + kDescInnerOffset
  int32_t supportLength;    // 16: the support module's text at the start of the work block
  uint8_t reserved20[4];    // 20
  char* work;               // 24
  int32_t fullLength;       // 32: in 2-byte characters
  uint8_t reserved36[4];    // 36
  char16_t* full;           // 40: work block + kDescFullOffset
};
static_assert(sizeof(ConnectionDescription) == 48);
static_assert(offsetof(ConnectionDescription, inner) == 8);
static_assert(offsetof(ConnectionDescription, supportLength) == 16);
static_assert(offsetof(ConnectionDescription, work) == 24);
static_assert(offsetof(ConnectionDescription, fullLength) == 32);
static_assert(offsetof(ConnectionDescription, full) == 40);

constexpr int32_t kDescWorkSize = 25000;
constexpr int32_t kDescSupportRoom = 5000;   // the support module's text
constexpr int32_t kDescInnerOffset = 5000;
constexpr int32_t kDescFullOffset = 15000;
constexpr int32_t kDescTextRoom = 10000;     // bytes of each 2-byte text area

// ---- the connection dialog ---------------------------------------------------------
struct DialogTitle {
  const char* text;        // 0: NUL-terminated
  uint8_t reserved8[32];   // 8
};
static_assert(sizeof(DialogTitle) == 40);

struct DialogChoice {
  const char* text;        // 0: not terminated
  int32_t length;          // 8
  uint8_t reserved12[4];   // 12
};
static_assert(sizeof(DialogChoice) == 16);
static_assert(offsetof(DialogChoice, length) == 8);

constexpr char kFieldText = 'T';
constexpr char kFieldChoice = 'C';

struct DialogField {
  uint8_t reserved0[8];    // 0
  const char* label;       // 8
  int32_t labelLength;     // 16
  char type;               // 20: kFieldText or kFieldChoice
  char mask;               // 21: shown for each typed character; 0 for none
  uint8_t reserved22[10];  // 22
  const char* help;        // 32
  int32_t helpLength;      // 40
  uint8_t reserved44[4];   // 44
  DialogChoice* choices;   // 48
  int32_t choiceCount;     // 56
  uint8_t reserved60[4];   // 60
  char* answer;            // 64: set by the support module
  int32_t answerSize;      // 72
  uint8_t reserved76[4];   // 76
  char* second;            // 80: set by the support module
  int32_t secondSet;       // 88: non-zero when second is set
  uint8_t reserved92[12];  // 92
};
static_assert(sizeof(DialogField) == 104);
static_assert(offsetof(DialogField, label) == 8);
static_assert(offsetof(DialogField, labelLength) == 16);
static_assert(offsetof(DialogField, type) == 20);
static_assert(offsetof(DialogField, mask) == 21);
static_assert(offsetof(DialogField, help) == 32);
static_assert(offsetof(DialogField, helpLength) == 40);
static_assert(offsetof(DialogField, choices) == 48);
static_assert(offsetof(DialogField, choiceCount) == 56);
static_assert(offsetof(DialogField, answer) == 64);
static_assert(offsetof(DialogField, answerSize) == 72);
static_assert(offsetof(DialogField, second) == 80);
static_assert(offsetof(DialogField, secondSet) == 88);

// The prompt's three fields, in this order in one block.
constexpr int32_t kDialogFieldCount = 3;
constexpr int32_t kFieldDataSource = 0, kFieldUser = 1, kFieldPassword = 2;
