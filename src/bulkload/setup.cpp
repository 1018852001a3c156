// impalaInit: at the first row of a bulk-load open, the temporary text table
// shaped like the target, the connection's hostbag, the check of the HDFS
// directory, the data file opened through the HDFS module, and the LOAD DATA
// and INSERT ... SELECT texts the end of the load runs. Once the temporary
// table exists every failure drops it again.
//
// Names the engine makes stay safe: the temporary table is quoted in every
// statement, a table name that could not be one element of an HDFS path is
// refused before anything is made, and the path inside LOAD DATA INPATH is a
// string literal with its quote and backslash escaped.
#include "bulkload/bulkload.h"
#include "connect/boundedtext.h"
#include "connect/connstrings.h"
#include "frame/diagnostics.h"
#include "frame/privateblock.h"
#include "frame/routines.h"
#include "frame/statuscodes.h"
#include "frame/statusnames.h"
#include "util/helpers.h"

namespace {

constexpr int32_t kDataOpenMode = 10;
// Returned by setUp for a column without a type text, after the explanation was put into
// ctx->diag.
constexpr int32_t kUnhandledType = -1;
constexpr uint32_t kQuoteTable = 0x01, kQuoteColumn = 0x02, kScratchDatabase = 0x10;
constexpr uint8_t kVaryingKind = 6;

// C++ removes one level of backslashes and the server the next: it ends up with byte 1 between
// fields, a single backslash as escape and a line feed after each row. These must match what
// writeRow in rows.cpp produces.
constexpr std::string_view kRowFormat =
    " ROW FORMAT DELIMITED FIELDS TERMINATED BY '\\001' ESCAPED BY '\\\\' LINES TERMINATED BY '\\012' "
    "STORED AS TEXTFILE TBLPROPERTIES (\"transactional\"=\"false\") ";
// An edit of the text stops the build until this count is changed too.
static_assert(kRowFormat.size() == 152);

// Appends to one text buffer, using the connection's own spellings for keywords and punctuation.
// Each method returns 0 or the first error, so calls can be chained and stop at the first failure.
// The pointers are borrowed.
struct Builder {
  StatementContext* ctx;
  EngineControlBlock* ecb;
  SqlTextBuffer* out;
  StatusCode append(std::string_view s) { return fwTextAppend(ecb, s.data(), static_cast<int64_t>(s.size()), out); }
  StatusCode token(const char* text, int32_t length) { return fwTextAppend(ecb, text, length, out); }
  // A keyword token, and a blank after it unless the token ends in one.
  StatusCode keyword(const char* text, int32_t length) {
    if (StatusCode rc = token(text, length)) return rc;
    // The length test also keeps an empty token from being read at index -1.
    return length > 0 && text[length - 1] == ' ' ? 0 : token(ecb->blankText, ecb->blankLength);
  }
  StatusCode blank() { return token(ecb->blankText, ecb->blankLength); }
  StatusCode word(SqlWord w) {
    const SqlWordEntry& e = ecb->privateBlock->words[w];
    return token(e.text, e.length);
  }
  // Quoting is left to appendident, which gets the libname and data set options besides the flags.
  StatusCode ident(const CountedText& name, uint32_t flags) {
    return appendident(ctx->connection, ctx->connection->libnameOptions, ctx->dataSetOptions, name.text, name.length,
                       flags, out);
  }
  StatusCode number(int32_t n) {
    char digits[12];
    return token(digits, itoa10(n, digits));
  }
  // A string literal: the quote and the backslash behind a backslash.
  StatusCode literal(std::string_view s) {
    size_t start = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      if (s[i] != '\'' && s[i] != '\\') continue;
      if (StatusCode rc = append(slice(s, start, i - start))) return rc;
      if (StatusCode rc = append("\\")) return rc;
      // The escaped character itself starts the next run, so a'b becomes a\'b. The enclosing
      // quotes are the caller's task.
      start = i;
    }
    return append(slice(s, start));
  }
};

// The width of a character column of the temporary table: its described
// length, and no less than CREATE TABLE gives a varying column of the host
// (DB_MAX_BYTES bytes a character), so no value is cut on the way.
int32_t characterWidth(const ConnectionRecord* record, const HostColumn& c) {
  int64_t n = c.description->length;
  // The product is formed in 64 bits. With a described length of 10, 10 characters and 4 bytes
  // each, the column gets 40.
  if (c.kind == kVaryingKind && int64_t{record->dbMaxBytes} * c.maxChars > n) n = int64_t{record->dbMaxBytes} * c.maxChars;
  return n > INT32_MAX ? INT32_MAX : static_cast<int32_t>(n);
}

// The type text of a temporary-table column; false when the engine type has none.
bool typeText(Builder& b, const HostColumn& c, StatusCode& rc) {
  const ColumnDescription& d = *c.description;
  const ConnectionRecord* record = connRecord(b.ctx);
  // Returns false only for a type it does not list, and then has appended nothing. That lets the
  // caller try the override first and the engine type second without leaving half a type in the
  // statement.
  auto numeric = [&](int32_t t) -> bool {
    switch (t) {
      case -7: rc = b.word(kWordBoolean); return true;
      case -6: rc = b.word(kWordTinyint); return true;
      case -5: rc = b.word(kWordBigint); return true;
      case 1: rc = b.word(kWordString); return true;
      case 4: rc = b.word(kWordInteger); return true;
      case 5: rc = b.word(kWordSmallint); return true;
      case 6: case 7: rc = b.word(kWordFloat); return true;
      case 8: rc = b.word(kWordDouble); return true;
      case 2: case 3: {
        const int32_t p = d.dbmsSize != 0 ? d.dbmsSize : d.length;
        const int32_t s = d.dbmsDigits != 0 ? d.dbmsDigits : d.scale;
        // Without a positive precision the bare word goes out and the server's default applies.
        // Precision 12 with scale 2 is written as (12,2), with scale 0 as (12).
        if ((rc = b.word(kWordDecimal)) != 0 || p <= 0) return true;
        if ((rc = b.token(b.ecb->openParenText, b.ecb->openParenLength)) != 0 || (rc = b.number(p)) != 0) return true;
        if (s > 0 && ((rc = b.token(b.ecb->separatorText, b.ecb->separatorLength)) != 0 || (rc = b.number(s)) != 0))
          return true;
        rc = b.token(b.ecb->closeParenText, b.ecb->closeParenLength);
        return true;
      }
      default: return false;
    }
  };
  switch (d.sqlType) {
    // REAL is how Impala's drivers describe a FLOAT column; the writer gives
    // it a number text like every floating type.
    case -7: case -6: case -5: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
      // An override without a type of its own keeps the engine type's.
      return (d.dbmsSqlType != 0 && numeric(d.dbmsSqlType)) || numeric(d.sqlType);
    case -10: case -9: case -8: case -1: case 1: case 12: {
      // A server BOOLEAN column gets its words back as a boolean.
      const int16_t t = d.dbmsSqlType != 0 ? d.dbmsSqlType : d.binding.sqlType == -7 ? int16_t{-7} : int16_t{0};
      switch (t) {
        case 0:
          // VARCHAR needs both a server that has it and a known length; otherwise the column
          // becomes STRING, which needs no length.
          if (record->varcharCapable != 0 && d.length > 0) {
            if ((rc = b.word(kWordVarchar)) == 0 && (rc = b.token(b.ecb->openParenText, b.ecb->openParenLength)) == 0 &&
                (rc = b.number(characterWidth(record, c))) == 0)
              rc = b.token(b.ecb->closeParenText, b.ecb->closeParenLength);
            return true;
          }
          rc = b.word(kWordString);
          return true;
        case -7: case -6: case -5: case 4: case 5: case 8: return numeric(t);
        case 7: rc = b.word(kWordFloat); return true;
        case 3:
          // The user's type text is taken whole, since it can hold the precision and scale that
          // the type number lacks.
          if (d.userType.length > 0) {
            rc = b.token(d.userType.text, d.userType.length);
            return true;
          }
          rc = b.word(kWordString);
          return true;
        default:
          // No character column is made narrower than it is, or left without a type.
          rc = b.word(kWordString);
          return true;
      }
    }
    case 91: rc = b.word(kWordDateType); return true;
    case 93: rc = b.word(kWordTimestampType); return true;
    // Types without a case end the load in setUp before anything is created on the server.
    default: return false;
  }
}

// Null when there is no insert statement. setUp turns that into X_ENOSUP, so writeRow can later
// use the bindings without asking again.
BindingRecord* insertBindings(const StatementContext* ctx) {
  const StatementRecord* insert = ctx->file->slots[kInsertSlot];
  return insert != nullptr ? insert->bindings : nullptr;
}
const ColumnDescription& description(const BindingRecord* b, int32_t i) {
  return *static_cast<const HostColumn*>(b->hostColumns[i])->description;
}

// Fits as one element of an HDFS path and inside a quoted name.
bool safeNameElement(std::string_view s) {
  // Two dots in a row could lead out of the directory; a single dot is allowed. An empty name
  // passes, which setUp relies on when the statement has no table name.
  if (s.find("..") != std::string_view::npos) return false;
  for (char c : s) {
    // Made unsigned before the comparison: where char is signed, a UTF-8 byte such as 0xC3 would
    // be negative and be taken for a control character.
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == '\'' || c == '"' || c == '`' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

// Puts the message into ctx->diag, records it there and returns the code for the caller to pass
// on. The format must hold exactly one %*s, which takes the length and then the pointer.
StatusCode refuse(StatementContext* ctx, const char* format, std::string_view what) {
  BoundedText message(ctx->diag.message, kDiagMessageCapacity);
  message.print(format, static_cast<int32_t>(what.size()), what.data());
  ctx->diag.messageLength = message.used;
  fwRecordError(ctx->connection->ecb, &ctx->diag);
  coreMsgArgs(1, ctx->diag.argText, ctx->diag.argLength);
  return IMP_CLI_EXECUTE;
}

// The directory of the data file must exist: HDFS_TEMPDIR, else /tmp.
StatusCode checkDirectory(StatementContext* ctx, void* hostbag) {
  const OptionEntry* tempdir = bulkopts::entry(ctx->connection->libnameOptions, libopt::kHdfsTempdir, libopt::kRowCount);
  std::string_view dir = bulkopts::present(tempdir) ? bulkopts::textOf(tempdir) : std::string_view{};
  if (dir.empty()) dir = "/tmp";
  void* session = sessionHandle();
  char fileref[kFilerefSize];
  // The fileref is assigned with the connection's hostbag, so the test below reaches the same file
  // system as the data file. That is why CreateHostbag has to run first.
  int32_t rc = svcFilerefAssign(fileref, session, "zavxbamv", dir.data(), static_cast<int32_t>(dir.size()), hostbag);
  if (rc != 0) {
    svcReportStatus(nullptr, rc);
    return rc;
  }
  StatusCode result = 0;
  // A non-zero answer means the directory was not found.
  if (svcFilerefExists(fileref, session) != 0) result = refuse(ctx, "bulk load directory '%*s' does not exist", dir);
  // Released whether or not the directory exists. A failure to release is reported but does not
  // change the result.
  if (int32_t released = svcFilerefDeassign(fileref, session)) svcReportStatus(nullptr, released);
  return result;
}

// Overwrites bulkText, so it may run only when the LOAD DATA text is no longer wanted. It returns
// nothing: the error that ended the set-up remains the one the caller sees.
void dropTemporary(StatementContext* ctx, BulkLoadState* state) {
  EngineControlBlock* ecb = ctx->connection->ecb;
  Builder b{ctx, ecb, &ctx->file->bulkText};
  fwTextReset(ecb, b.out);
  StatusCode rc = b.append("DROP TABLE ");
  if (rc == 0) rc = appendtempname(ctx, state, b.out);
  // PURGE deletes the files at once instead of moving them to the HDFS trash.
  if (rc == 0 && connRecord(ctx)->purgeCapable != 0) rc = b.append(" PURGE ");
  if (rc != 0) return;
  ErrorRecord err = diagerrorrecord(ctx->diag);
  cliExecDirect(ctx, connRecord(ctx)->immStmt, b.out->text, b.out->length, &err);
}

// Leaves LOAD DATA in file->bulkText and INSERT ... SELECT in file->sqlText. The latter still
// holds CREATE TABLE at this point, so this must run after that statement was executed.
StatusCode endTexts(StatementContext* ctx, BulkLoadState* state, const BindingRecord* bindings) {
  EngineControlBlock* ecb = ctx->connection->ecb;
  Builder load{ctx, ecb, &ctx->file->bulkText};
  fwTextReset(ecb, load.out);
  StatusCode rc = load.append("LOAD DATA INPATH '");
  // Only the path goes through literal; the quotes around it belong to the fixed pieces before and
  // after.
  if (rc == 0) rc = load.literal(std::string_view(state->dataPath, static_cast<size_t>(state->dataPathLen)));
  if (rc == 0) rc = load.append("' INTO TABLE ");
  if (rc == 0) rc = appendtempname(ctx, state, load.out);
  if (rc != 0) return rc;

  Builder b{ctx, ecb, &ctx->file->sqlText};
  fwTextReset(ecb, b.out);
  const int32_t n = bindings->columnCount;
  if ((rc = b.keyword(ecb->insertText, ecb->insertLength)) != 0 || (rc = iptblname(ctx, b.out)) != 0) return rc;
  b.blank();
  if ((rc = b.token(ecb->openParenText, ecb->openParenLength)) != 0) return rc;
  bool first = true;
  for (int32_t i = 0; i < n; ++i) {
    const ColumnDescription& d = description(bindings, i);
    // Partition columns may not stand in the column list; they follow in the PARTITION clause. For
    // columns a and b and partition p the statement gets (a, b), then PARTITION (p), then selects
    // a, b, p.
    if (d.partitionPosition != 0) continue;
    if (!first && (rc = b.token(ecb->separatorText, ecb->separatorLength)) != 0) return rc;
    if ((rc = b.ident(d.name, kQuoteColumn)) != 0) return rc;
    first = false;
  }
  if ((rc = b.token(ecb->closeParenText, ecb->closeParenLength)) != 0) return rc;
  b.blank();
  const StatementRecord* input = ctx->file->slots[kInputSlot];
  if (input != nullptr && input->partitionCount != 0) {
    first = true;
    for (int32_t i = 0; i < n; ++i) {
      const ColumnDescription& d = description(bindings, i);
      if (d.partitionPosition <= 0) continue;
      if ((rc = b.append(first ? "PARTITION (" : ", ")) != 0 || (rc = b.ident(d.name, kQuoteColumn)) != 0) return rc;
      first = false;
    }
    // first is still true if no partition column was found, and then no clause was opened that
    // would need closing.
    if (!first && (rc = b.append(") ")) != 0) return rc;
  }
  if ((rc = b.keyword(ecb->selectText, ecb->selectLength)) != 0) return rc;
  // Takes every column in binding order, partition columns included. Impala fills the partition
  // keys from the last select items, so this matches the lists above as long as the partition
  // columns come last in the bindings.
  for (int32_t i = 0; i < n; ++i) {
    const ColumnDescription& d = description(bindings, i);
    if (i > 0 && (rc = b.token(ecb->separatorText, ecb->separatorLength)) != 0) return rc;
    // A column with override 1 travels through the temporary table as STRING, so it is cast to the
    // user's type text on its way to the target.
    if (d.dbmsSqlType != 1) {
      if ((rc = b.ident(d.name, kQuoteColumn)) != 0) return rc;
      continue;
    }
    if ((rc = b.append("CAST")) != 0 || (rc = b.token(ecb->openParenText, ecb->openParenLength)) != 0 ||
        (rc = b.ident(d.name, kQuoteColumn)) != 0 || (rc = b.blank()) != 0 ||
        (rc = b.keyword(ecb->asText, ecb->asLength)) != 0 || (rc = b.token(d.userType.text, d.userType.length)) != 0 ||
        (rc = b.token(ecb->closeParenText, ecb->closeParenLength)) != 0)
      return rc;
  }
  b.blank();
  if ((rc = b.keyword(ecb->fromText, ecb->fromLength)) != 0) return rc;
  return appendtempname(ctx, state, b.out);
}

// Works in the order names, path, CREATE TABLE, hostbag, directory, data file, end texts. Failures
// up to CREATE TABLE return directly, as there is nothing on the server to undo; later ones pass
// through the single dropTemporary at the end.
StatusCode setUp(StatementContext* ctx) {
  FileRecord* file = ctx->file;
  EngineControlBlock* ecb = ctx->connection->ecb;
  ConnectionRecord* record = connRecord(ctx);
  MemoryPool* pool = ctx->pool;
  auto* state = static_cast<BulkLoadState*>(poolalloc(pool, sizeof(BulkLoadState), 2));
  // Stored before the null test because impalaInit looks at it after a failure, and ipbulkl finds
  // the temporary table's name through it.
  file->bulkState = state;
  if (state == nullptr) return X_ENOMEM;
  state->fieldSeparator = kFieldSeparator;

  char stamp[kStampTextSize] = {};
  int32_t stampLength = coreStampText(coreNow(), stamp);
  // Both limits matter, since the length is used as a string size and the array holds only
  // kStampTextSize bytes.
  if (stampLength < 0) stampLength = 0;
  if (stampLength >= kStampTextSize) stampLength = kStampTextSize - 1;
  const std::string_view table = ctx->tableName.text != nullptr
                                     ? std::string_view(ctx->sqlTableName.text != nullptr ? ctx->sqlTableName.text : "",
                                                        static_cast<size_t>(ctx->sqlTableName.length > 0 ? ctx->sqlTableName.length : 0))
                                     : std::string_view{};
  // Both parts are checked because both go into tempName, and through it into the path of the data
  // file.
  if (!safeNameElement(table) || !safeNameElement(std::string_view(stamp, static_cast<size_t>(stampLength))))
    return refuse(ctx, "table name '%*s' cannot name a bulk load file", table);
  if ((state->tempName = static_cast<char*>(poolalloc(pool, kTempNameSize, 2))) == nullptr) return X_ENOMEM;
  // Table sales gives bl_sales_ followed by the stamp. The stamp tells apart loads into the same
  // table.
  state->tempNameLen = ctx->tableName.text != nullptr
                           ? svcSnprintf(state->tempName, kTempNameSize, "bl_%.*s_%.*s", static_cast<int>(table.size()),
                                         table.data(), stampLength, stamp)
                           : svcSnprintf(state->tempName, kTempNameSize, "bl_zavimp_%.*s", stampLength, stamp);
  if (state->tempNameLen < 0) state->tempNameLen = 0;
  // A formatter can report the length it wanted rather than the one it wrote; the cap keeps the
  // terminator below inside the array.
  if (state->tempNameLen > kTempNameSize - 1) state->tempNameLen = kTempNameSize - 1;
  state->tempName[state->tempNameLen] = '\0';

  // BL_DATAFILE is read from the data set options alone, hence the null library entry.
  const bulkopts::Pick datafile{bulkopts::entry(ctx->dataSetOptions, dsopt::kBlDatafile, dsopt::kRowCount), nullptr};
  if (datafile.given()) {
    const std::string_view path = datafile.text();
    // Points into the option's own text without a copy. It must not be written to, and the options
    // have to outlive the state.
    state->dataPath = const_cast<char*>(path.data());
    state->dataPathLen = static_cast<int32_t>(path.size());
  } else {
    const OptionEntry* tempdir = bulkopts::entry(ctx->connection->libnameOptions, libopt::kHdfsTempdir, libopt::kRowCount);
    std::string_view dir = bulkopts::given(tempdir) ? bulkopts::textOf(tempdir) : std::string_view{};
    if (dir.empty()) dir = "/tmp";
    // Exactly one "/" between the folder and the name, "/" itself included.
    while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
    // The 6 covers the slash, the four characters of .dat and the terminator: folder /tmp and a
    // 20-character name need 4 + 20 + 6 = 30 bytes.
    const int64_t size = static_cast<int64_t>(dir.size()) + state->tempNameLen + 6;
    if (size > INT32_MAX || (state->dataPath = static_cast<char*>(poolalloc(pool, size, 2))) == nullptr) return X_ENOMEM;
    state->dataPathSize = static_cast<int32_t>(size);
    state->dataPathLen = svcSnprintf(state->dataPath, state->dataPathSize, "%.*s/%.*s.dat", static_cast<int>(dir.size()),
                                     dir.data(), state->tempNameLen, state->tempName);
    state->dataPath[state->dataPathLen] = '\0';
  }

  BindingRecord* bindings = insertBindings(ctx);
  if (bindings == nullptr) return X_ENOSUP;
  Builder b{ctx, ecb, &file->sqlText};
  // Both buffers belong to the file record and may have been used before, so they are initialised
  // only while untouched and otherwise just reset.
  if (file->sqlText.text == nullptr && file->sqlText.pool == nullptr) fwTextInit(ecb, pool, &file->sqlText, 0);
  if (file->bulkText.text == nullptr && file->bulkText.pool == nullptr) fwTextInit(ecb, pool, &file->bulkText, 0);
  fwTextReset(ecb, b.out);
  StatusCode rc = 0;
  if ((rc = b.keyword(ecb->createText, ecb->createLength)) != 0 || (rc = b.keyword(ecb->tableText, ecb->tableLength)) != 0 ||
      (rc = appendtempname(ctx, state, b.out)) != 0 || (rc = b.append(" ")) != 0 ||
      (rc = b.token(ecb->openParenText, ecb->openParenLength)) != 0)
    return rc;
  // The columns are declared in binding order, the order in which writeRow writes the fields. The
  // text format matches them by position alone.
  for (int32_t i = 0; i < bindings->columnCount; ++i) {
    const HostColumn& c = *static_cast<const HostColumn*>(bindings->hostColumns[i]);
    const ColumnDescription& d = *c.description;
    if (i > 0 && (rc = b.token(ecb->separatorText, ecb->separatorLength)) != 0) return rc;
    if ((rc = b.ident(d.name, kQuoteColumn)) != 0 || (rc = b.blank()) != 0) return rc;
    if (!typeText(b, c, rc)) {
      if (engineTraceOn()) coreTrace("IMPALA: impalaInit: Unhandled datatype, %d.", d.sqlType);
      // The caller reports the driver's text: say which column it is.
      BoundedText message(ctx->diag.message, kDiagMessageCapacity);
      message.print("a bulk load cannot carry column %*s of SQL type %d", d.name.length, d.name.text,
                    static_cast<int32_t>(d.sqlType));
      ctx->diag.messageLength = message.used;
      return kUnhandledType;
    }
    if (rc != 0) return rc;
  }
  if ((rc = b.token(ecb->closeParenText, ecb->closeParenLength)) != 0 ||
      (rc = b.token(kRowFormat.data(), static_cast<int32_t>(cstrlen(kRowFormat.data())))) != 0)
    return rc;

  ErrorRecord err = diagerrorrecord(ctx->diag);
  const int32_t created = cliExecDirect(ctx, record->immStmt, b.out->text, b.out->length, &err);
  if (!clisucceeded(created)) {
    // Hands the driver's error to the statement's diagnostics before the code is returned.
    copydriverdiag(ctx->diag, err);
    return created;
  }

  // From here on the temporary table exists.
  rc = 0;
  // Built once and kept with the connection, so later loads skip this. It has to follow CREATE
  // TABLE because the MapR probe in ipbulkl describes the temporary table.
  if (record->bulkLoadOptions == nullptr) rc = CreateHostbag(ctx);
  if (rc == 0) rc = checkDirectory(ctx, record->bulkLoadOptions);
  if (rc == 0) {
    void* session = sessionHandle();
    rc = svcFilerefAssign(state->dataFileref, session, "zavxbamv", state->dataPath, state->dataPathLen,
                          record->bulkLoadOptions);
    if (rc != 0) {
      if (engineTraceOn()) coreTrace("IMPALA: impalaInit: unable to assign WebHDFS fileRef, rc = %d", rc);
    } else {
      FileOpenRequest request{kFileOpenMarker, kDataOpenMode, {}};
      rc = svcFileOpen(&state->dataFile, state->dataFileref, session, &request);
      if (rc != 0) {
        svcReportStatus(nullptr, rc);
        if (engineTraceOn()) coreTrace("IMPALA: impalaInit: unable to open WebHDFS file, rc = %d", rc);
        // Set back to null so that the checks for an open file cannot take a failed open for a
        // usable one.
        state->dataFile = nullptr;
      } else {
        // From here impalaWriteRow treats the load as started and no longer calls impalaInit.
        file->flags |= FR_BULKFILE;
      }
    }
  }
  if (rc == 0) {
    rc = endTexts(ctx, state, bindings);
    if (rc != 0) {
      // Close must find no half-made statements to run.
      svcFileClose(state->dataFile);
      state->dataFile = nullptr;
      // Without this, the next row would be taken as part of a load that is already open.
      file->flags &= ~FR_BULKFILE;
      fwTextReset(ecb, &file->sqlText);
    }
  }
  // Comes after the data file is closed and covers every failure since the table was created. The
  // original rc is still returned.
  if (rc != 0) dropTemporary(ctx, state);
  return rc;
}

}  // namespace

// Builds the one spelling of the temporary table's name that the CREATE, DESCRIBE, LOAD, INSERT
// and DROP statements share, so they all reach the same table. The text is added to what out
// already holds.
StatusCode appendtempname(StatementContext* ctx, const BulkLoadState* state, SqlTextBuffer* out) {
  ConnectionContext* conn = ctx->connection;
  const int32_t before = out->length;
  if (StatusCode rc = appendident(conn, conn->libnameOptions, ctx->dataSetOptions, "", 0, kScratchDatabase, out))
    return rc;
  // The length shows whether a database name was added. With database work the result is work, a
  // point and the table name; without one the point must be left out as well.
  if (out->length != before)
    if (StatusCode rc = fwTextAppend(conn->ecb, ".", 1, out)) return rc;
  return appendident(conn, conn->libnameOptions, ctx->dataSetOptions, state->tempName, state->tempNameLen, kQuoteTable,
                     out);
}

// Wraps setUp with trace lines and returns its code unchanged. Any non-zero result means no load
// is open.
int32_t impalaInit(StatementContext* ctx) {
  if (engineTraceOn()) {
    if (ctx->tableName.text != nullptr)
      coreTrace("IMPALA: Enter impalaInit, table is %s, statement %d, connection %d", ctx->tableName.text,
                ctx->statementNumber, ctx->connection->connectionNumber);
    else
      coreTrace("IMPALA: Enter impalaInit, statement %d, connection %d", ctx->statementNumber,
                ctx->connection->connectionNumber);
  }
  const int32_t rc = setUp(ctx);
  // The exit line is skipped only when not even the state could be allocated.
  if (!(rc == X_ENOMEM && ctx->file->bulkState == nullptr) && engineTraceOn())
    coreTrace("IMPALA: Exit impalaInit, rc = 0x%.8x", rc);
  return rc;
}
