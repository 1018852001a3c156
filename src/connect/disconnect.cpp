// ipdisconnect and the routines around a connection's life: releasing its
// statements and texts, telling whether a new library may share it, and the
// data source name of a library.
#include <cstring>
#include <string_view>

#include "connect/boundedtext.h"
#include "connect/connect.h"
#include "connect/connstrings.h"
#include "connect/libopts.h"
#include "frame/diagnostics.h"
#include "frame/cli.h"
#include "frame/controlblock.h"
#include "frame/privateblock.h"
#include "frame/statuscodes.h"
#include "frame/statusnames.h"
#include "sql/funcmap.h"

namespace {
// Ends a connection and decides whether one can be shared. ipdisconnect drops the statements,
// disconnects, frees the shared ODBC environment with the last open connection, then gives back
// the record's texts, the record and the function map. ipconnmatch compares a library's options
// with the copies another connection's record kept, and so must follow the rules by which
// buildconnstring stored them. freeconnstrings also serves ipconnect, both between prompts and
// after a failure.
constexpr int32_t kSqlDrop = 1;

// Compares through blankcmpraw with explicit lengths; an empty slot becomes an empty view, so an
// option without a value matches a copy that was never made.
bool sameText(std::string_view option, const CountedText& copy) {
  const std::string_view kept = countedview(copy);
  return blankcmpraw(option.data(), static_cast<int64_t>(option.size()), kept.data(),
                     static_cast<int64_t>(kept.size())) == 0;
}

// What buildconnstring would keep of a row for this library, read without
// changing the options.
std::string_view effective(const OptionSet* lib, int32_t row) {
  return libopts::hasValue(lib, row) ? libopts::dbmsText(lib, row) : std::string_view();
}
}  // namespace

// Walks the record by a table of offsets, so a text slot missing from kConnTextOffsets would be
// neither wiped nor freed. Each slot is emptied afterwards, which makes a second call on the same
// record harmless.
void freeconnstrings(MemoryPool* pool, ConnectionRecord* record) {
  if (record == nullptr) return;
  auto* base = reinterpret_cast<uint8_t*>(record);
  for (int32_t offset : kConnTextOffsets) {
    auto* slot = reinterpret_cast<CountedText*>(base + offset);
    if (slot->capacity != 0 && slot->text != nullptr) {
      // A copy may have come from the option's pool when the engine pool had no room, so the
      // slot's own pool takes it back; the argument serves slots that name none.
      MemoryPool* owner = slot->pool != nullptr ? slot->pool : pool;
      // Password, connection string and the rest alike: nothing is left behind in the pool.
      wipe(slot->text, slot->capacity);
      owner->mpFree(owner, slot->text, slot->capacity, 0);
    }
    *slot = CountedText{};
  }
}

// Clears each handle after dropping it, and returns 0 whatever the driver says; err keeps what the
// calls put there. The first connection stays open for the caller to close.
StatusCode freeconnstmts(ConnectionContext* conn, ErrorRecord* err) {
  ConnectionRecord* record = conn->record;
  if (record == nullptr) return 0;
  // mainStmt and immStmt may be one handle; it is then left for the drop of immStmt below.
  if (record->mainStmt != nullptr && record->mainStmt != record->immStmt)
    cliFreeStmt(conn, record->mainStmt, kSqlDrop, 0, err);
  record->mainStmt = nullptr;
  if (record->immStmt != nullptr) cliFreeStmt(conn, record->immStmt, kSqlDrop, 0, err);
  record->immStmt = nullptr;
  // With a single connection secondConnection is an alias, and closing it here would take the
  // first connection away before ipdisconnect gets to it.
  if (record->secondConnection != nullptr && record->secondConnection != record->connection &&
      (conn->secondConnection & 1) != 0) {
    cliDisconnect(record->secondConnection, err);
    record->secondConnection = nullptr;
  }
  return 0;
}

// Frees the record and the function map even when the driver refuses to disconnect, so the context
// holds no record on return from that path. The failure is reported at the very end.
StatusCode ipdisconnect(ConnectionContext* conn) {
  if (conn == nullptr || conn->ecb == nullptr) return X_ENOSUP;
  EngineControlBlock* ecb = conn->ecb;
  EnginePrivateBlock* block = ecb->privateBlock;
  ErrorRecord err = diagerrorrecord(conn->diag);
  ConnectionRecord* record = conn->record;
  bool failed = false;
  if (block != nullptr && block->odbcEnvironment != nullptr && record != nullptr) {
    if (record->immStmt != nullptr) freeconnstmts(conn, &err);
    const int32_t rc = cliDisconnect(record->connection, &err);
    // A dummy library was never connected by the driver, so an error from its disconnect is
    // expected and does not count.
    const bool dummy = libopts::valueIs(conn->libnameOptions, libopt::kDummyConnect, "YES");
    if (!clisucceeded(rc) && !dummy) {
      failed = true;
    } else {
      if (engineTraceOn()) coreTrace("IMPALA: Successful disconnection, connection id %d", conn->connectionNumber);
      // The environment is shared, so it goes with the last connection. The count is read here
      // before this connection has been taken off it: 1 means this one.
      if (ecb->openConnections <= 1) {
        if (!clisucceeded(cliFreeEnv(block->odbcEnvironment, &err))) failed = true;
        block->odbcEnvironment = nullptr;
        if (engineTraceOn())
          coreTrace("IMPALA: Successful CLI free environment from connection %d", conn->connectionNumber);
      }
    }
  }
  if (record != nullptr) {
    // The host's table must not keep pointing at a freed record.
    if (ecb->connectionTable != nullptr && conn->connectionNumber >= 0) {
      void** slot = ecb->connectionTable[conn->connectionNumber];
      // The slot is cleared only if it still holds this record; an entry that now belongs to
      // another record is left alone.
      if (slot != nullptr && *slot == record) *slot = nullptr;
    }
    freeconnstrings(ecb->pool, record);
    ecb->pool->mpFree(ecb->pool, record, sizeof(ConnectionRecord), 0);
  }
  conn->record = nullptr;
  freefuncmap(conn);
  // After a failed disconnect no further driver call is made, so err still holds that diagnostic.
  return failed ? recorddrivererror(conn, err, IMP_CLI_DISCONNECT) : 0;
}

// Returns 1 when the library may share the record in *other, 0 when it needs a connection of its
// own. The options are read and not changed.
int32_t ipconnmatch(ConnectionContext* conn, ConnectionRecord** other) {
  if (conn == nullptr || other == nullptr || *other == nullptr) return 0;
  const ConnectionRecord* record = *other;
  const OptionSet* lib = conn->libnameOptions;
  // Options the library's own connect would refuse share nothing.
  if (dsnwithserver(lib) || principalwithuser(lib)) return 0;
  // A sharer works with the record's byte widths and its dummy mark.
  const EnginePrivateBlock* block = conn->ecb != nullptr ? conn->ecb->privateBlock : nullptr;
  // Without a private block one byte per character is assumed, which gives a default dbMaxBytes of
  // 1.
  const ConnectionShape shape = connectionshape(lib, block != nullptr ? block->maxBytesPerChar : 1);
  if (shape.dbMaxBytes != record->dbMaxBytes || shape.clientMaxBytes != record->clientMaxBytes ||
      shape.dummyConnect != record->dummyConnect)
    return 0;
  using namespace libopt;
  // With DATASRC, buildconnstring stores neither server nor port, so both are compared as empty
  // below; a PORT beside a DSN must not prevent a match.
  const bool dsn = libopts::hasValue(lib, kDatasrc);
  // SCHEMA as the connect would see it: DATABASE stands in for a missing SCHEMA.
  const std::string_view schema = libopts::hasValue(lib, kSchema) ? effective(lib, kSchema) : effective(lib, kDatabase);
  const struct {
    std::string_view option;
    const CountedText& copy;
  } pairs[] = {
      {effective(lib, kUser), record->user},
      {effective(lib, kPwd), record->password},
      {effective(lib, kDatasrc), record->dsn},
      {dsn ? std::string_view() : effective(lib, kServer), record->server},
      {dsn ? std::string_view() : effective(lib, kPort), record->port},
      {effective(lib, kConopts), record->conopts},
      {effective(lib, kImpalaPrincipal), record->impalaPrincipal},
      {effective(lib, kHdfsPrincipal), record->hdfsPrincipal},
      {schema, record->schema},
  };
  // One difference is enough to refuse. An option set on one side and absent on the other counts
  // as a difference, since the absent one reads as empty.
  for (const auto& p : pairs)
    if (!sameText(p.option, p.copy)) return 0;
  if (getdrivervendor(conn->libnameOptions) != record->vendor) return 0;
  // With this bit set, different SQL function options do not stand in the way of sharing.
  if ((conn->hostFlags & 0x10) != 0) return 1;
  return libopts::foldeq(effective(lib, kSqlFunctions), countedview(record->sqlFunctions)) ? 1 : 0;
}

// SERVER is preferred and DATASRC is the fallback. The result points at the text the option lookup
// returned, with no copy made here, so it must be used with its length; with neither option it is
// null and 0.
StatusCode ipdsname(OptionSet* libopts, const char** text, int32_t* length) {
  if (text == nullptr || length == nullptr) return 0;
  std::string_view name = libopts::dbmsText(libopts, libopt::kServer);
  if (name.empty()) name = libopts::dbmsText(libopts, libopt::kDatasrc);
  *text = name.empty() ? nullptr : name.data();
  *length = static_cast<int32_t>(name.size());
  return 0;
}
