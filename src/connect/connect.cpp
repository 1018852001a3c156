// ipconnect: from the library's options to a live ODBC connection with its
// statements, default database, driver and server versions, FunctionMap and
// registration. Every failure takes down all that this call built.
#include <cstring>
#include <string_view>

#include "connect/boundedtext.h"
#include "connect/connect.h"
#include "connect/connstrings.h"
#include "connect/libopts.h"
#include "frame/cli.h"
#include "frame/controlblock.h"
#include "frame/diagnostics.h"
#include "frame/privateblock.h"
#include "frame/statuscodes.h"
#include "frame/statusnames.h"
#include "sql/funcmap.h"

namespace {

// ipconnect builds a zeroed ConnectionRecord, hangs it on the context and lets an Attempt fill it.
// connectDriver makes the string, handles and statements, setDefaultDatabase runs USE,
// readVersions asks the driver about itself, and buildfuncmap comes last of the steps that can
// fail. Attempt's flags note what exists, and release and fail read them to undo that much and no
// more. The ODBC environment lives in the engine's private block and is shared by connections,
// while the other handles belong to the record. After a prompt, a refused connect loops back to
// the prompt with the same record.
constexpr int32_t kSqlSuccess = 0, kSqlSuccessWithInfo = 1, kSqlNoData = 100;
constexpr int32_t kAttrOdbcCursors = 110, kCurUseDriver = 2, kAttrLoginTimeout = 103, kIsInteger = -6;
constexpr int32_t kSqlDrop = 1;
constexpr uint16_t kInfoDbmsVer = 18, kInfoDriverName = 6, kInfoDriverVer = 7, kInfoIdentifierQuote = 29;
constexpr int16_t kInfoBufferSize = 128;
constexpr int32_t kPromptRow = 10;  // generic libname row whose YES asks for the prompt
constexpr uint32_t kPromptDone = 0x1, kPromptRequested = 0x2;

// One connect: what it made, so a failure can take exactly that down.
struct Attempt {
  // Borrowed from the caller; fail() clears conn->record but leaves the context itself in place.
  ConnectionContext* conn;
  ConnectionRecord* record;
  EnginePrivateBlock* block;
  ErrorRecord err{};
  // Set once ipprompt has succeeded; without it a refused connect ends the call instead of asking
  // again.
  bool prompted = false;
  // Stays set across prompt retries: the second round finds the environment in place and reuses
  // it, and a later failure must still free it.
  bool allocatedEnvironment = false;
  bool connected = false;
  bool secondConnected = false;
  // Raised before buildfuncmap runs, so that a map left half built by a failure is freed too.
  bool builtMap = false;

  // Names the target in the trace, DSN before SERVER, with the password masked, then records err.
  // The code returned is IMP_CLI_CONNECT unless the support module supplies its own, and
  // ipconnect's retry depends on that difference.
  StatusCode driverFailure() {
    if (engineTraceOn()) {
      if (record->dsn.length > 0)
        coreTrace("IMPALA: Connection to DSN=%s failed.", record->dsn.text);
      else if (record->server.length > 0)
        coreTrace("IMPALA: Connection to SERVER=%s failed.", record->server.text);
      if (record->user.length > 0) coreTrace("IMPALA: USER=%s, PWD=XXXXXXX", record->user.text);
    }
    return recorddrivererror(conn, err, IMP_CLI_CONNECT);
  }

  // Statements and driver connections of this attempt.
  void release() {
    // With a single connection both statement fields hold the same handle, which must be dropped
    // once. Statements go before the connections they were allocated on.
    if (record->mainStmt != nullptr && record->mainStmt != record->immStmt)
      cliFreeStmt(conn, record->mainStmt, kSqlDrop, 0, &err);
    if (record->immStmt != nullptr) cliFreeStmt(conn, record->immStmt, kSqlDrop, 0, &err);
    record->mainStmt = record->immStmt = nullptr;
    // A second connection is taken down whenever it was made, also when no
    // statement came to exist on it.
    if (secondConnected) cliDisconnect(record->secondConnection, &err);
    if (connected) cliDisconnect(record->connection, &err);
    // Cleared even when it was just an alias of the first connection, so that a retry starts with
    // no stale handle.
    record->secondConnection = nullptr;
    record->connection = nullptr;
    connected = secondConnected = false;
  }

  // Undoes the whole attempt and hands the code back, so callers can write return a.fail(rc).
  // Handles go first, then the environment, then the texts, and the record last because the text
  // slots lie inside it. The Attempt must not be used afterwards, as its record pointer is dead.
  StatusCode fail(StatusCode code) {
    release();
    // An environment that was there before this call may serve other connections, so it is left
    // alone.
    if (allocatedEnvironment && block->odbcEnvironment != nullptr) {
      cliFreeEnv(block->odbcEnvironment, &err);
      block->odbcEnvironment = nullptr;
    }
    MemoryPool* pool = conn->ecb->pool;
    freeconnstrings(pool, record);
    pool->mpFree(pool, record, sizeof(ConnectionRecord), 0);
    conn->record = nullptr;
    if (builtMap) freefuncmap(conn);
    return code;
  }

  // Steps from the connection string to the default database; 0 or the
  // failure code, with the driver failures already recorded.
  StatusCode connectDriver(int32_t vendor);
  StatusCode setDefaultDatabase(int32_t vendor);
  void readVersions();
};

// The driver's completed connection string, which may hold the password: a
// block of the engine pool, wiped after each connect and before it goes
// back, so that the host sees no password in a freed block.
struct ConnectOutput {
  static constexpr int32_t kSize = kConnStringSize + 1;
  MemoryPool* pool;
  char* text;
  // A failed allocation leaves text null; connectDriver tests for that before the first use, and
  // the destructor then has nothing to give back.
  explicit ConnectOutput(MemoryPool* p) : pool(p), text(static_cast<char*>(p->mpAlloc(p, kSize, 0))) {}
  ConnectOutput(const ConnectOutput&) = delete;
  ConnectOutput& operator=(const ConnectOutput&) = delete;
  void wipeText() { wipe(text, kSize); }
  ~ConnectOutput() {
    if (text == nullptr) return;
    wipeText();
    pool->mpFree(pool, text, kSize, 0);
  }
};

// Posts to the current window if the user interface is active and has one, otherwise reports
// through the service call.
void showStatus(StatusCode code) {
  void* window = uiActive() != nullptr ? uiCurrent() : nullptr;
  if (window != nullptr)
    winPostStatus(window, code);
  else
    svcReportStatus(nullptr, code);
}

// Returns 0 with the handles in the record, or a code with whatever was made so far still
// standing; the caller must then run release() or fail(). The vendor affects the connection string
// and whether a USE is sent.
StatusCode Attempt::connectDriver(int32_t vendor) {
  OptionSet* lib = conn->libnameOptions;
  // Refused option combinations and over-long strings end here, before any ODBC handle is
  // allocated.
  if (StatusCode rc = buildconnstring(record, lib, vendor, conn->ecb->pool)) return rc;
  if (block->odbcEnvironment == nullptr) {
    if (!clisucceeded(cliAllocEnv(&block->odbcEnvironment, &err))) {
      // The block outlives this call, so a failed allocation must not leave a value there that the
      // next connect would take for an environment.
      block->odbcEnvironment = nullptr;
      return IMP_CLI_ALLOC_ENV;
    }
    allocatedEnvironment = true;
  }
  CliHandle env = block->odbcEnvironment;
  if (!clisucceeded(cliAllocConnect(env, &record->connection, &err))) {
    record->connection = nullptr;
    return driverFailure();
  }
  // Set before the driver connect; the result is not examined, so a driver that rejects the
  // attribute does not stop the connect.
  cliSetConnectAttr(record->connection, kAttrOdbcCursors, reinterpret_cast<void*>(intptr_t{kCurUseDriver}),
                    kIsInteger, &err);
  // Without the option the driver keeps its own time-out. A failure here carries IMP_LOGIN_TIMEOUT
  // as its own code rather than IMP_CLI_CONNECT, which by itself does not lead back to the prompt.
  if (libopts::hasValue(lib, libopt::kLoginTimeout)) {
    const int64_t seconds = libopts::number(lib, libopt::kLoginTimeout);
    // Here a warning fails too: the driver did not take the time-out as given.
    if (cliSetConnectAttr(record->connection, kAttrLoginTimeout, reinterpret_cast<void*>(static_cast<intptr_t>(seconds)),
                          kIsInteger, &err) != kSqlSuccess)
      return recorddrivererror(conn, err, IMP_LOGIN_TIMEOUT);
  }
  // A dummy connection stops with an allocated handle: no driver connect, no statements, no USE.
  // connected stays false, so release() will not try to disconnect it.
  if (libopts::valueIs(lib, libopt::kDummyConnect, "YES")) return 0;

  ConnectOutput output(conn->ecb->pool);
  if (output.text == nullptr) return X_ENOMEM;
  char* out = output.text;
  int16_t outLength = 0;
  int32_t rc = cliDriverConnect(conn, env, record->connection, record->connString.text, out, kConnStringSize,
                                &outLength, 0, &err);
  output.wipeText();
  // Tested before the general success check because no-data means the connect dialogue was
  // cancelled. Its separate code makes ipconnect stop instead of prompting again.
  if (rc == kSqlNoData) return IMP_CONNECT_CANCELED;
  if (!clisucceeded(rc)) return driverFailure();
  connected = true;

  // Bit 0 asks for a second physical connection, made from the same connection string and the same
  // environment.
  if ((conn->secondConnection & 1) != 0) {
    if (!clisucceeded(cliAllocConnect(env, &record->secondConnection, &err))) {
      record->secondConnection = nullptr;
      return driverFailure();
    }
    rc = cliDriverConnect(conn, env, record->secondConnection, record->connString.text, out, ConnectOutput::kSize,
                          &outLength, 0, &err);
    output.wipeText();
    if (!clisucceeded(rc)) return driverFailure();
    secondConnected = true;
  } else {
    // The alias lets the statement allocation below use secondConnection in both cases. Code that
    // disconnects must compare the two handles or look at a flag, or it would close one connection
    // twice.
    record->secondConnection = record->connection;
  }
  // immStmt sits on the second connection and mainStmt on the first; with one connection they are
  // the same statement.
  if (!clisucceeded(cliAllocStmt(record->secondConnection, &record->immStmt, -1, &err))) {
    record->immStmt = nullptr;
    return driverFailure();
  }
  if (secondConnected) {
    if (!clisucceeded(cliAllocStmt(record->connection, &record->mainStmt, -1, &err))) {
      record->mainStmt = nullptr;
      return driverFailure();
    }
  } else {
    record->mainStmt = record->immStmt;
  }
  return setDefaultDatabase(vendor);
}

// USE of the schema, quoted with the engine's own identifier quote (the
// driver's is not known yet), in a buffer sized to the schema.
StatusCode Attempt::setDefaultDatabase(int32_t vendor) {
  OptionSet* lib = conn->libnameOptions;
  // buildconnstring has already moved a lone DATABASE value into SCHEMA, so testing SCHEMA covers
  // both options. DataDirect drivers get no USE.
  if (vendor == kVendorDataDirect || !libopts::hasValue(lib, libopt::kSchema)) return 0;
  const std::string_view schema = libopts::text(lib, libopt::kSchema);
  const char quote = conn->ecb->identifierQuote[0] != '\0' ? conn->ecb->identifierQuote[0] : '`';
  const char quoteText[2] = {quote, '\0'};
  const char doubled[3] = {quote, quote, '\0'};
  MemoryPool* pool = conn->ecb->pool;
  // In the worst case each character is a quote and doubles. The other 8 bytes hold "USE ", two
  // quotes and the NUL, which need 7. For a`b the size is 14 and the text USE `a``b` takes 11 with
  // its NUL.
  const int32_t size = static_cast<int32_t>(schema.size()) * 2 + 8;
  auto* text = static_cast<char*>(pool->mpAlloc(pool, size, 0));
  if (text == nullptr) return X_ENOMEM;
  BoundedText use(text, size);
  use.print("USE %s", quoteText);
  // Copies up to each embedded quote and writes that quote twice, so a quote inside the name
  // cannot end the identifier early. The remainder after the last quote is added below.
  std::string_view rest = schema;
  for (size_t q; (q = rest.find(quote)) != std::string_view::npos; rest.remove_prefix(q + 1))
    use.counted(slice(rest, 0, q)), use.print("%s", doubled);
  use.counted(rest);
  use.print("%s", quoteText);

  StatusCode result = 0;
  CliHandle statement = nullptr;
  // A temporary statement on the first connection carries the USE and is dropped at once, leaving
  // mainStmt untouched.
  int32_t rc = cliAllocStmt(record->connection, &statement, 0, &err);
  if (clisucceeded(rc)) {
    rc = cliExecDirect(nullptr, statement, use.buffer, use.used, &err);
    if (!clisucceeded(rc) && engineTraceOn())
      coreTrace("IMPALA:  Unable to set database with USE statement, rc = 0x%.8x", rc);
    ErrorRecord dropErr = err;  // keep the USE's diagnostic for the failure
    cliFreeStmt(conn, statement, kSqlDrop, 0, &dropErr);
  }
  // Catches both a failed allocation and a failed USE, since rc holds the result of whichever ran
  // last.
  if (!clisucceeded(rc)) {
    result = driverFailure();
  } else if (record->immStmt != nullptr && record->secondConnection != record->connection) {
    rc = cliExecDirect(nullptr, record->immStmt, use.buffer, use.used, &err);
    if (!clisucceeded(rc)) {
      if (engineTraceOn()) coreTrace("IMPALA:  Unable to set database with USE statement on imm_hstmt, rc = 0x%.8x", rc);
      result = driverFailure();
    }
  }
  pool->mpFree(pool, text, size, 0);
  return result;
}

// A driver answer kept as a counted text of the engine pool; a single blank
// when the driver gave none.
void keepInfo(CountedText& slot, const char* text, int32_t length, bool ok, MemoryPool* pool) {
  // The one-character blank replaces whatever the buffer held, so the length passed in does not
  // matter when ok is false.
  if (!ok) text = " ", length = 1;
  auto* buffer = static_cast<char*>(pool->mpAlloc(pool, length + 1, 0));
  // Lack of memory is not an error here: the slot stays as it was, empty in a fresh record, and
  // the connect goes on.
  if (buffer == nullptr) return;
  std::memcpy(buffer, text, static_cast<size_t>(length));
  buffer[length] = '\0';
  // The capacity must equal the allocated size, because freeconnstrings wipes and frees by it.
  slot = CountedText{length, length + 1, buffer, pool};
}

// "2.12.0" -> 2.12: digits before the first dot, then those up to the second.
struct ServerVersion {
  // Handy for display or rough comparison, but it does not order versions: 2.12 is less than 2.3
  // as a number. Use major and minor for that.
  double value;
  int64_t major;
  int64_t minor;
};
ServerVersion parseServerVersion(std::string_view text) {
  int64_t major = 0, minor = 0;
  int32_t dots = 0, minorDigits = 0;
  for (char c : text) {
    if (c == '.') {
      if (++dots == 2) break;
      continue;
    }
    const int64_t digit = c - '0';
    constexpr int64_t kCap = 100000000;  // long texts cannot overflow the numbers
    if (dots == 0) {
      if (major < kCap) major = major * 10 + digit;
    } else if (minor < kCap) {
      // Digits are counted along with minor so that leading zeros keep their place: "2.03" gives
      // minor 3 with two digits, hence 3 / 100 and a value of 2.03. Once the cap is reached both
      // stop together, so the scale still fits.
      minor = minor * 10 + digit;
      ++minorDigits;
    }
  }
  double scale = 1.0;
  for (int32_t i = 0; i < minorDigits; ++i) scale *= 10.0;
  return {static_cast<double>(major) + static_cast<double>(minor) / scale, major, minor};
}

// ##.##.#### -> 10 d0 + d1 + 0.1 d3 + 0.01 d4; a missing character counts 0.
double parseDriverVersion(std::string_view text) {
  // Index 2 is the dot and is skipped. "02.05.1234" gives 0 + 2 + 0.1 * 0 + 0.01 * 5 = 2.05.
  auto d = [&](size_t i) { return i < text.size() ? static_cast<double>(text[i] - '0') : 0.0; };
  return ((10.0 * d(0) + d(1)) + 0.1 * d(3)) + 0.01 * d(4);
}

// ODBC may report the full length of an answer it had to cut, so the reported length is taken only
// when it is shorter than the text found. A report of 300 over a full buffer yields 127.
int32_t answerLength(const char* buffer, int16_t reported) {
  const int32_t n = static_cast<int32_t>(strnlen(buffer, kInfoBufferSize - 1));
  return reported >= 0 && reported < n ? reported : n;
}

// No failure here fails the connect: each question that goes unanswered leaves a default, a blank
// text, -1.0 or a backtick. A dummy connection comes through here as well.
void Attempt::readVersions() {
  MemoryPool* pool = conn->ecb->pool;
  char buffer[kInfoBufferSize];
  int16_t length = 0;

  std::memset(buffer, 0, sizeof buffer);
  bool ok = clisucceeded(cliGetInfo(conn, kInfoDbmsVer, buffer, kInfoBufferSize, &length, &err));
  int32_t n = answerLength(buffer, length);
  keepInfo(record->serverVersionText, buffer, n, ok, pool);
  if (ok) {
    const ServerVersion v = parseServerVersion(std::string_view(buffer, static_cast<size_t>(n)));
    record->serverVersion = v.value;
    record->varcharCapable = v.major >= 2 ? 1 : 0;
    // Needs 2.3 or later, compared by parts: 2.12 qualifies because 12 >= 3, though its double
    // value lies below 2.3.
    record->purgeCapable = v.major > 2 || (v.major == 2 && v.minor >= 3) ? 1 : 0;
  } else {
    record->serverVersion = -1.0;
    record->varcharCapable = record->purgeCapable = 0;
  }

  // The buffer is shared by the questions; clearing it keeps an earlier answer from being measured
  // as this one.
  std::memset(buffer, 0, sizeof buffer);
  ok = clisucceeded(cliGetInfo(conn, kInfoDriverName, buffer, kInfoBufferSize, &length, &err));
  keepInfo(record->driverName, buffer, answerLength(buffer, length), ok, pool);

  std::memset(buffer, 0, sizeof buffer);
  ok = clisucceeded(cliGetInfo(conn, kInfoDriverVer, buffer, kInfoBufferSize, &length, &err));
  n = answerLength(buffer, length);
  keepInfo(record->driverVersionText, buffer, n, ok, pool);
  record->driverVersion = ok ? parseDriverVersion(std::string_view(buffer, static_cast<size_t>(n))) : -1.0;

  std::memset(record->identifierQuote, 0, sizeof record->identifierQuote);
  ok = clisucceeded(cliGetInfo(conn, kInfoIdentifierQuote, record->identifierQuote, kIdentifierQuoteSize, &length, &err));
  // Forces an end to the text even if the driver filled the whole field.
  record->identifierQuote[kIdentifierQuoteSize - 1] = '\0';
  // Without an answer, the quote Impala reads as an identifier quote.
  if (!ok || record->identifierQuote[0] == '\0') std::memcpy(record->identifierQuote, "`", 2);

  if (detailTraceOn()) {
    if (record->schema.length > 0) coreTrace("IMPALA: Schema: %s", record->schema.text);
    if (record->user.length > 0) coreTrace("IMPALA: User: %s", record->user.text);
    if (record->serverVersionText.length > 0) coreTrace("IMPALA: Server Version: %s", record->serverVersionText.text);
    if (record->driverName.length > 0) coreTrace("IMPALA: Driver Name: %s", record->driverName.text);
    if (record->driverVersionText.length > 0)
      coreTrace("IMPALA: Driver Version: %s", record->driverVersionText.text);
  }
}

// The done bit outranks the request, so a context is prompted for once by this test. After that
// come the request bit and the generic option row.
bool promptAsked(const ConnectionContext* conn) {
  if ((conn->promptBits & kPromptDone) != 0) return false;
  if ((conn->promptBits & kPromptRequested) != 0) return true;
  const OptionSet* lib = conn->libnameOptions;
  if (lib == nullptr || lib->genericTable == nullptr) return false;
  const OptionEntry& row = lib->genericTable[kPromptRow];
  if (row.present == 0 || row.value == nullptr) return false;
  return libopts::foldeq(countedview(row.value->slot[0]), "YES");
}

}  // namespace

// ipconnect stores this result in the record and ipconnmatch compares against it, so both must
// derive it here. Without DB_MAX_BYTES the width is 1 for a one-byte session and 3 for any other.
ConnectionShape connectionshape(const OptionSet* lib, int32_t bytesPerChar) {
  ConnectionShape shape{};
  shape.dbMaxBytes = libopts::given(lib, libopt::kDbMaxBytes) ? libopts::number(lib, libopt::kDbMaxBytes)
                                                               : (bytesPerChar == 1 ? 1 : 3);
  shape.clientMaxBytes = libopts::given(lib, libopt::kClientMaxBytes) ? libopts::number(lib, libopt::kClientMaxBytes) : 0;
  shape.dummyConnect = libopts::valueIs(lib, libopt::kDummyConnect, "YES") ? 1 : 0;
  return shape;
}

StatusCode recorddrivererror(ConnectionContext* conn, const ErrorRecord& err, StatusCode own) {
  return reportdriverfailure(conn->ecb, conn->diag, err, own);
}

StatusCode ipconnect(ConnectionContext* conn) {
  if (conn == nullptr || conn->ecb == nullptr || conn->ecb->pool == nullptr) return X_ENOSUP;
  EngineControlBlock* ecb = conn->ecb;
  EnginePrivateBlock* block = ecb->privateBlock;
  // Without the call-level interface there is nothing to connect through.
  if (block == nullptr || block->cliModule == nullptr) return X_ENOSUP;
  conn->diag.kind = 0;
  OptionSet* lib = conn->libnameOptions;
  const int32_t vendor = getdrivervendor(lib);
  FunctionMapChoice functions = parsesqlfunctions(conn);

  auto* record = static_cast<ConnectionRecord*>(ecb->pool->mpAlloc(ecb->pool, sizeof(ConnectionRecord), 0));
  if (record == nullptr) return X_ENOMEM;
  // Cleanup relies on the zeros: null handles and zero capacities mean there is nothing to
  // release.
  std::memset(record, 0, sizeof *record);
  conn->record = record;
  Attempt a{conn, record, block, diagerrorrecord(conn->diag)};

  if (promptAsked(conn)) {
    if (StatusCode rc = ipprompt(conn)) return a.fail(rc);
    a.prompted = true;
    conn->promptBits |= kPromptDone;
  }
  for (;;) {
    const StatusCode rc = a.connectDriver(vendor);
    if (rc == 0) break;
    // Another prompt can help only with a refused connect; cancelling, a bad option or a lack of
    // memory ends the call.
    if (rc != IMP_CLI_CONNECT || !a.prompted) return a.fail(rc);
    // Wrong credentials after the prompt: show why, then ask again.
    showStatus(IMP_CLI_CONNECT);
    a.release();
    // buildconnstring will fill the slots again without freeing what they hold, so the old copies
    // must go first. The record block itself is kept.
    freeconnstrings(ecb->pool, record);
    if (StatusCode again = ipprompt(conn)) return a.fail(again);
    conn->promptBits |= kPromptDone;
  }

  a.readVersions();
  a.builtMap = true;
  if (StatusCode rc = buildfuncmap(conn, functions.mode, functions.libraryRef, functions.member)) return a.fail(rc);

  // Published after the last step that can fail, so the host's table does not receive a record
  // that fail() would free.
  if (ecb->connectionTable != nullptr && conn->connectionNumber >= 0) {
    void** slot = ecb->connectionTable[conn->connectionNumber];
    if (slot != nullptr) *slot = record;
  }
  conn->stateFlags |= kConnected;

  const ConnectionShape shape = connectionshape(lib, block->maxBytesPerChar);
  record->dbMaxBytes = shape.dbMaxBytes;
  record->clientMaxBytes = shape.clientMaxBytes;
  record->dummyConnect = shape.dummyConnect;
  if (detailTraceOn()) {
    if (libopts::given(lib, libopt::kDbMaxBytes))
      coreTrace("IMPALA: user set DB_MAX_BYTES=%d", record->dbMaxBytes);
    else
      coreTrace("IMPALA: default DB_MAX_BYTES=%d", record->dbMaxBytes);
    if (libopts::given(lib, libopt::kClientMaxBytes)) coreTrace("IMPALA: CL_MAX_BYTES=%d", record->clientMaxBytes);
  }

  if (engineTraceOn()) coreTrace("IMPALA: Successful connection made, connection id %d", conn->connectionNumber);
  if (detailTraceOn()) {
    if (record->dsn.length > 0) coreTrace("IMPALA: DSN: %s", record->dsn.text);
    if (record->user.length > 0) coreTrace("IMPALA: USER=%s, PASS=XXXXXXX", record->user.text);
    if (record->schema.length > 0)
      coreTrace("IMPALA: SCHEMA=%s", record->schema.text);
    else
      coreTrace("IMPALA: No schema given, using database default.");
  }
  coreConnHook(record->hostArea);
  return 0;
}
