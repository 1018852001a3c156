// Host column formats: the layout of the host's record for a described table
// (ipcolfmt), the per-column date formats the user asks for (applydatefmts)
// with their check against the host's format catalog (ipchkfmt, ipisdtfmt),
// and the column search by name that the describe routines share.
#pragma once
#include "frame/binding.h"
#include "frame/hostcalls.h"
#include "frame/optionrecords.h"

// The host's catalog of format and informat names, ascending by name without
// regard to case. Only the name and the category are read.
struct HostFormatRow {
  const char* name;        // 0
  char kind;               // 8: 'F' format, 'I' informat
  uint8_t flag;            // 9: 0 to 2
  uint8_t reserved10[6];   // 10
  const char* shortText;   // 16
  const char* category;    // 24: "date", "datetime", "time", "curr", "binary", "char", "num", ...
  int32_t number;          // 32
  uint8_t reserved36[4];   // 36
  const char* sample;      // 40
};
static_assert(sizeof(HostFormatRow) == 48);
static_assert(offsetof(HostFormatRow, kind) == 8);
static_assert(offsetof(HostFormatRow, category) == 24);
static_assert(offsetof(HostFormatRow, sample) == 40);

struct HostFormatTable {
  const HostFormatRow* rows;
  int32_t count;
};
HostFormatTable hostFormatTable();

// The requested format is not a valid date or time format (host set 578, 42).
constexpr StatusCode kNotDateTimeFormat = static_cast<StatusCode>(0x8012102A);
// ipchkfmt's answer after it issued its own message.
constexpr StatusCode kFormatReported = 2001;
constexpr int32_t kFormatKind = 70;   // 'F': look the name up as a format

StatusCode ipcolfmt(StatementContext* ctx);
StatusCode applydatefmts(StatementContext* ctx);
StatusCode ipchkfmt(const HostToken* spec, char name[kFormatNameSize], int32_t* handle, int16_t* width,
                    int16_t* decimals, int32_t kind, int16_t* widthd, int16_t* decimalsd);
int32_t ipisdtfmt(const char* name, int32_t len);

// Row `row` of the host's generic option table of a level, or null without one.
inline const OptionEntry* genericOptionRow(const OptionSet* set, int row) {
  return set != nullptr && set->genericTable != nullptr ? &set->genericTable[row] : nullptr;
}

// First column of the ColumnList (up to its column count) whose description's
// name equals name without regard to case. Not found: the name goes to the
// host as the message argument and the result is IMP_COLUMN_NOT_FOUND.
StatusCode findcolumn(StatementContext* ctx, const CountedText* name, int32_t* index);
