// The connection prompt: a window of the support module in which the user
// fills in DATASRC, USER and PWD before connect builds the connection string.
// The Data Source field offers the machine's ODBC data sources, read through
// an environment of the prompt's own and sorted without regard to case.
#include <cstring>

#include "connect/boundedtext.h"
#include "connect/connect.h"
#include "connect/connstrings.h"
#include "frame/cli.h"
#include "frame/controlblock.h"
#include "frame/inforecords.h"
#include "frame/routines.h"
#include "frame/statusnames.h"
#include "options/optionrows.h"
#include "util/helpers.h"

namespace {

constexpr int32_t kEngineSet = 1027, kHostSet = 578;
constexpr int32_t kTitleMessage = 201, kUserLabel = 202, kDataSourceLabel = 204, kDataSourceHelp = 205;
constexpr int32_t kUserHelp = 60, kPasswordLabel = 61, kPasswordHelp = 62;
constexpr StatusCode kPromptCancelled = static_cast<StatusCode>(0x8012102C);
constexpr int32_t kDialogAccepted = 0, kDialogCancelled = 1;

constexpr int32_t kMessageRoom = 200;
constexpr int16_t kNameRoom = 33;            // a data source name and its NUL, as SQLDataSources reports it
constexpr uint16_t kFetchFirst = 2, kFetchNext = 1;
constexpr int32_t kMaxNameRoom = 32767;      // SQLDataSources takes a 16-bit size
constexpr int32_t kSizeUnknown = -1, kFreeSizeUnknown = 4;

// A message copied into a 200-byte buffer of its own, always ended.
struct Message {
  char text[kMessageRoom] = {};
  int32_t length;
  Message(int32_t set, int32_t number) {
    const int32_t n = svcMsgCopy(text, kMessageRoom, set, number);
    length = n < 0 ? 0 : n > kMessageRoom - 1 ? kMessageRoom - 1 : n;
    text[length] = '\0';
  }
};

// The data source names: one buffer of names side by side and their items.
struct DataSources {
  char* names = nullptr;
  int32_t total = 0;          // bytes of names
  DialogChoice* items = nullptr;
  int32_t itemBytes = 0;
  int32_t count = 0;          // items read
};


// Reads the list; false only when a block could not be had.
bool readDataSources(MemoryPool* pool, DataSources& list) {
  ErrorRecord err{};
  CliHandle env = nullptr;
  if (cliAllocEnv(&env, &err) != 0) return true;   // no list: the field is a plain entry
  char name[kNameRoom], description[kNameRoom];
  int16_t nameLength = 0, descriptionLength = 0;

  int32_t counted = 0;
  int64_t total = 0;
  for (uint16_t direction = kFetchFirst;
       clisucceeded(cliDataSources(env, direction, name, kNameRoom, &nameLength, description, kNameRoom,
                                &descriptionLength, &err));
       direction = kFetchNext) {
    ++counted;
    total += (nameLength > 0 ? nameLength : 0) + 1;
    if (total > kMaxNameRoom) break;   // names beyond what one call could hold are not offered
  }
  if (total > kMaxNameRoom) total = kMaxNameRoom;

  bool ok = true;
  if (counted > 0) {
    list.total = static_cast<int32_t>(total);
    list.itemBytes = counted * static_cast<int32_t>(sizeof(DialogChoice));
    list.names = static_cast<char*>(pool->mpAlloc(pool, list.total, 0));
    list.items = list.names != nullptr ? static_cast<DialogChoice*>(pool->mpAlloc(pool, list.itemBytes, 0)) : nullptr;
    if (list.items == nullptr) {
      ok = false;
    } else {
      // The list may have changed since the count: every name stays within the
      // buffer sized above, and no more items are read than counted.
      int32_t position = 0;
      for (uint16_t direction = kFetchFirst; position < list.total - 1 && list.count < counted; direction = kFetchNext) {
        const int32_t room = list.total - position;
        if (!clisucceeded(cliDataSources(env, direction, list.names + position, static_cast<int16_t>(room), &nameLength,
                                      description, kNameRoom, &descriptionLength, &err)))
          break;
        int32_t length = nameLength < 0 ? 0 : nameLength;
        if (length > room - 1) length = room - 1;
        list.items[list.count] = DialogChoice{list.names + position, length, {}};
        ++list.count;
        position += length;
      }
      // Exchange sort: few names, and foldcmp orders them as the host compares names.
      for (int32_t i = 0; i < list.count; ++i)
        for (int32_t j = i + 1; j < list.count; ++j)
          if (foldcmp(list.items[i].text, list.items[i].length, list.items[j].text, list.items[j].length, 0) > 0) {
            const DialogChoice t = list.items[i];
            list.items[i] = list.items[j];
            list.items[j] = t;
          }
    }
  }
  cliFreeEnv(env, &err);
  return ok;
}

// Everything one prompt took from the connection's pool.
struct PromptBlocks {
  MemoryPool* pool;
  DataSources list;
  DialogField* fields = nullptr;

  ~PromptBlocks() {
    if (fields != nullptr) {
      for (int32_t i = 0; i < kDialogFieldCount; ++i) {
        DialogField& f = fields[i];
        // An answer may be the password.
        if (f.answerSize != 0 && f.answer != nullptr) {
          wipe(f.answer, f.answerSize);
          pool->mpFree(pool, f.answer, f.answerSize, 0);
        }
        if (f.secondSet != 0 && f.second != nullptr) pool->mpFree(pool, f.second, kSizeUnknown, kFreeSizeUnknown);
      }
      pool->mpFree(pool, fields, kDialogFieldCount * static_cast<int64_t>(sizeof(DialogField)), 0);
    }
    if (list.names != nullptr) pool->mpFree(pool, list.names, list.total, 0);
    if (list.items != nullptr) pool->mpFree(pool, list.items, list.itemBytes, 0);
  }
};

void label(DialogField& f, const Message& text, const Message& help, char type) {
  f.label = text.text;
  f.labelLength = text.length;
  f.help = help.text;
  f.helpLength = help.length;
  f.type = type;
}

}  // namespace

StatusCode ipprompt(ConnectionContext* conn) {
  if (conn == nullptr || conn->ecb == nullptr || conn->pool == nullptr) return X_ENOSUP;
  EngineControlBlock* ecb = conn->ecb;
  OptionSet* lib = conn->libnameOptions;
  MemoryPool* pool = conn->pool;

  const Message title(kEngineSet, kTitleMessage);
  DialogTitle titleRecord{};
  titleRecord.text = title.text;

  PromptBlocks blocks{pool, {}};
  if (!readDataSources(pool, blocks.list)) return X_ENOMEM;

  blocks.fields = static_cast<DialogField*>(pool->mpAlloc(pool, kDialogFieldCount * sizeof(DialogField), 0));
  if (blocks.fields == nullptr) return X_ENOMEM;
  DialogField* fields = blocks.fields;

  const Message userLabel(kEngineSet, kUserLabel), userHelp(kHostSet, kUserHelp);
  label(fields[kFieldUser], userLabel, userHelp, kFieldText);
  if (StatusCode rc = fwDialogPrefill(ecb, fields, kFieldUser, lib, libopt::kUser, pool)) return rc;

  const Message passwordLabel(kHostSet, kPasswordLabel), passwordHelp(kHostSet, kPasswordHelp);
  label(fields[kFieldPassword], passwordLabel, passwordHelp, kFieldText);
  fields[kFieldPassword].mask = '*';
  if (StatusCode rc = fwDialogPrefill(ecb, fields, kFieldPassword, lib, libopt::kPwd, pool)) return rc;

  const Message sourceLabel(kEngineSet, kDataSourceLabel), sourceHelp(kEngineSet, kDataSourceHelp);
  label(fields[kFieldDataSource], sourceLabel, sourceHelp, kFieldText);
  if (blocks.list.count > 0) {
    fields[kFieldDataSource].choices = blocks.list.items;
    fields[kFieldDataSource].choiceCount = blocks.list.count;
    fields[kFieldDataSource].type = kFieldChoice;
  }
  if (StatusCode rc = fwDialogPrefill(ecb, fields, kFieldDataSource, lib, libopt::kDatasrc, pool)) return rc;

  const StatusCode shown = fwDialogRun(ecb, pool, &ipnoop, &titleRecord, fields, kDialogFieldCount);
  if (shown == kDialogCancelled) return kPromptCancelled;
  if (shown != kDialogAccepted) return shown;

  const StatusCode user = fwDialogStore(ecb, fields, kFieldUser, lib, libopt::kUser, 0);
  if (StatusCode rc = fwDialogStore(ecb, fields, kFieldPassword, lib, libopt::kPwd, user)) return rc;
  return fwDialogStore(ecb, fields, kFieldDataSource, lib, libopt::kDatasrc, 0);
}
