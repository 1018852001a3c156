// Table DDL: ipoload creates the output table from the column descriptions
// ipodesc built, ipdelm drops a table (with PURGE where the server has it,
// and once more as a view when the server says it is one), iprnmm renames
// one. Each statement is built from the support module's tokens, the SQL
// word cache and the quoted, schema-qualified names of iptblname, and runs
// through ipexec; after a failure the server's SQLSTATE and native error
// that ipexec kept in the FileRecord go back into the DiagnosticArea.
//
// A column described as not nullable gets NOT NULL: the server decides
// whether the table can have it (a plain, non-Kudu table cannot, and the
// server's refusal reaches the user), so no constraint is lost in silence.
// Impala has no TIME type: a TIME column is created as TIMESTAMP.
#include <string_view>

#include "frame/diagnostics.h"
#include "frame/cli.h"
#include "frame/connrecord.h"
#include "frame/filerecord.h"
#include "frame/hostcalls.h"
#include "frame/privateblock.h"
#include "frame/statusnames.h"
#include "options/optionrows.h"
#include "sql/names.h"
#include "util/helpers.h"

namespace {

// Places of the host's own creation texts.
constexpr int32_t kBeforeCreate = 0x8000;
constexpr int32_t kBeforeTable = 0x2000;
constexpr int32_t kAfterName = 0x4000;
constexpr int32_t kAtEnd = 0x10000;

// ColumnOrder::build tests partition entries for null before it has stored any, so memory obtained
// with this flag value has to arrive zeroed.
constexpr int32_t kOrderFlags = 2;
constexpr uint8_t kVaryingKind = 6;
// Room for the bytes of a name only, with no NUL. A full 256-byte name has no terminator, so its
// length must travel with it.
constexpr int32_t kNameRoom = 256;
constexpr int32_t kDigitRoom = 60;
constexpr int32_t kRenameCapacity = 2048;
constexpr std::string_view kViewRefused = "DROP TABLE not allowed on a view";

// Errors carry the high bit; a warning is a success with a message.
bool failed(StatusCode rc) { return rc < 0; }

// Takes the server's last state from the FileRecord; without a FileRecord the area stays as it
// was. Call it only after a statement was really sent, otherwise the state of an earlier statement
// would be reported.
void copyFileDiagnostics(StatementContext* ctx) {
  const FileRecord* file = ctx->file;
  if (file == nullptr) return;
  DiagnosticArea& diag = ctx->diag;
  diag.nativeError = file->lastNative;
  std::memcpy(diag.sqlState, file->lastState, sizeof diag.sqlState);
  diag.sqlState[sizeof diag.sqlState - 1] = '\0';
  diag.kind = 5;
}

int32_t sessionEncoding() {
  const EncodingRecord* record = encodingRecord();
  return record != nullptr ? record->session : 0;
}

// The precondition of all three entry points. Writer::word and the view retry in ipdelm follow ecb
// and privateBlock with no check of their own.
bool usable(const StatementContext* ctx) {
  return ctx != nullptr && ctx->connection != nullptr && ctx->connection->ecb != nullptr &&
         ctx->connection->ecb->privateBlock != nullptr;
}

// Appends of one statement, stopping at the first failure.
struct Writer {
  EngineControlBlock* ecb;
  // Sticky: once nonzero, later appends do nothing and the first code is kept. A chain of calls
  // therefore needs only one check at its end, but steps outside the Writer must test rc
  // themselves.
  StatusCode rc = 0;

  Writer& add(const char* text, int64_t length, SqlTextBuffer* out) {
    if (rc == 0) rc = fwTextAppend(ecb, text, length, out);
    return *this;
  }
  Writer& add(std::string_view text, SqlTextBuffer* out) {
    return add(text.data(), static_cast<int64_t>(text.size()), out);
  }
  Writer& word(SqlWord w, SqlTextBuffer* out) {
    // The entry is read even after a failure, so w must be a valid index at all times.
    const SqlWordEntry& entry = ecb->privateBlock->words[w];
    return add(entry.text, entry.length, out);
  }
  Writer& number(int32_t value, SqlTextBuffer* out) {
    char digits[kDigitRoom];
    int32_t length = kDigitRoom;
    // length goes in as the room in digits and is used afterwards as the number of characters to
    // append. After an earlier failure digits stays unset, and add ignores it because rc is
    // nonzero.
    if (rc == 0) rc = inttotext(value, digits, &length, reinterpret_cast<const char*>(&ecb->digits));
    return add(digits, length, out);
  }
  Writer& createText(StatementContext* ctx, SqlTextBuffer* out, int32_t place) {
    if (rc == 0) rc = fwAppendCreateText(ecb, ctx, out, place);
    return *this;
  }
  // Appends whatever name ctx holds at the moment of the call. iprnmm relies on this to write two
  // different names with one Writer.
  Writer& tableName(StatementContext* ctx, SqlTextBuffer* out) {
    if (rc == 0) rc = names::vectorTableName(ctx, out);
    return *this;
  }
};

// The column's type when it has no user type text.
void appendType(Writer& w, const ConnectionRecord* record, const HostColumn& column, SqlTextBuffer* out) {
  // Not checked for null here: ColumnOrder::build has already refused a column without a
  // description.
  const ColumnDescription& d = *column.description;
  switch (d.sqlType) {
    case 93:
    case 92: w.word(kWordTimestampType, out); return;
    case 91: w.word(kWordDateType, out); return;
    case 8: w.word(kWordDouble, out); return;
    case 6: w.word(kWordFloat, out); return;
    case 5: w.word(kWordSmallint, out); return;
    case 4: w.word(kWordInteger, out); return;
    case -5: w.word(kWordBigint, out); return;
    case -6: w.word(kWordTinyint, out); return;
    case -7: w.word(kWordBoolean, out); return;
    case 2:
    case 3:
      w.word(kWordDecimal, out);
      // Length 10 and scale 2 give the decimal word followed by 10 and 2 in parentheses. Scale 0
      // leaves only the 10, and length 0 leaves the bare word, so the server's default precision
      // applies.
      if (d.length > 0) {
        w.add(w.ecb->openParenText, w.ecb->openParenLength, out).number(d.length, out);
        if (d.scale > 0) w.add(w.ecb->separatorText, w.ecb->separatorLength, out).number(d.scale, out);
        w.add(w.ecb->closeParenText, w.ecb->closeParenLength, out);
      }
      return;
    case 1:
    case 12:
    case -8:
    case -9: {
      // Without VARCHAR support on the connection, or without a connection record, all four
      // character types become the string word and the length is dropped.
      if (record == nullptr || record->varcharCapable == 0) {
        w.word(kWordString, out);
        return;
      }
      // For the varying kind the length is counted in bytes: 50 characters at 4 bytes each give
      // 200. The product is formed in 64 bits so that it cannot wrap before the clamp below.
      int64_t n = column.kind == kVaryingKind ? int64_t{record->dbMaxBytes} * column.maxChars : d.length;
      if (n > INT32_MAX) n = INT32_MAX;
      // A 32-bit number takes at most 11 characters with its sign, which leaves one byte for a
      // NUL.
      char digits[12];
      const int32_t length = itoa10(static_cast<int32_t>(n), digits);
      w.word(kWordVarchar, out).add(w.ecb->openParenText, w.ecb->openParenLength, out).add(digits, length, out);
      w.add(w.ecb->closeParenText, w.ecb->closeParenLength, out);
      return;
    }
    default: return;
  }
}

// The column name in the DBMS encoding. A multibyte session keeps a name the
// host cannot convert as it is, unless the host ran out of memory.
StatusCode dbmsName(const EngineControlBlock* ecb, const CountedText& name, char (&out)[kNameRoom], int32_t* length) {
  // A null text or negative length counts as an empty name, and a longer name is cut to 256 bytes.
  // The raw copy at the end of this function therefore always fits in out.
  const int32_t n = name.text == nullptr || name.length < 0 ? 0 : (name.length < kNameRoom ? name.length : kNameRoom);
  int32_t room = kNameRoom;
  int32_t status = 0;
  const int32_t rc = coreTranscode(name.text, n, sessionEncoding(), out, &room, ecb->dbmsEncoding, &status);
  // room was the capacity going in and is the converted length coming out. It is checked before
  // use because the caller appends that many bytes from its buffer.
  if (rc == 0 && room >= 0 && room <= kNameRoom) {
    *length = room;
    return 0;
  }
  // rc is 0 here only when the returned length was out of range, and that is an error in any
  // session.
  if (rc == 0 || !isMultibyteSession() || rc == X_ENOMEM) return kHostTranscodeFailed;
  if (n > 0) std::memcpy(out, name.text, static_cast<size_t>(n));
  *length = n;
  return 0;
}

// The statement's columns, non-partition columns in host order first, then
// the partition columns by their position.
struct ColumnOrder {
  // Both arrays come from this pool and are returned with the sizes recorded beside them. There is
  // no destructor, so the owner must call release, also after a build that failed halfway.
  MemoryPool* pool;
  HostColumn** columns = nullptr;
  int64_t columnsSize = 0;
  HostColumn** partitions = nullptr;
  int64_t partitionsSize = 0;
  int32_t count = 0;
  int32_t plain = 0;   // columns that are not partition columns

  // Sorts the columns in one pass. With positions A 0, B 2, C 0, D 1 and a partitionCount of 2,
  // columns first receives A and C, partitions receives D and B, and the result is A, C, D, B with
  // plain 2 and count 4.
  StatusCode build(const ColumnList* list, int32_t partitionCount) {
    const int32_t n = list->columnCount > 0 && list->columns != nullptr ? list->columnCount : 0;
    if (partitionCount < 0) partitionCount = 0;
    if (n > 0) {
      columnsSize = int64_t{n} * static_cast<int64_t>(sizeof(HostColumn*));
      columns = static_cast<HostColumn**>(poolalloc(pool, columnsSize, kOrderFlags));
      if (columns == nullptr) return X_ENOMEM;
    }
    if (partitionCount > 0) {
      partitionsSize = int64_t{partitionCount} * static_cast<int64_t>(sizeof(HostColumn*));
      partitions = static_cast<HostColumn**>(poolalloc(pool, partitionsSize, kOrderFlags));
      if (partitions == nullptr) return X_ENOMEM;
    }
    for (int32_t i = 0; i < n; ++i) {
      HostColumn* column = &list->columns[i];
      if (column->description == nullptr) return IMP_BAD_FUNCTION_REQUEST;
      const int32_t p = column->description->partitionPosition;
      // Position 0 marks a column that is not a partition key; real positions start at 1.
      if (p == 0) {
        columns[plain++] = column;
        continue;
      }
      // Each position names one column, and only positions that were given.
      if (p < 1 || p > partitionCount || partitions[p - 1] != nullptr) return IMP_PARTITIONED_BY;
      partitions[p - 1] = column;
    }
    count = plain;
    for (int32_t k = 0; k < partitionCount; ++k) {
      // A position nobody claimed is an error. With an empty column list this returns before the
      // store below, where columns would still be null.
      if (partitions[k] == nullptr) return IMP_PARTITIONED_BY;
      // This stays within the n entries allocated: each column went into exactly one of the two
      // groups, so plain and partition columns together make n.
      columns[count++] = partitions[k];
    }
    // A table made up of partition columns alone is refused before any text reaches the server.
    if (partitionCount > 0 && plain == 0) return IMP_PARTITIONED_BY;
    return 0;
  }
  // The pointers are not cleared, so this may run only once for each build.
  void release() {
    if (columns != nullptr) poolfree(pool, columns, columnsSize, 0);
    if (partitions != nullptr) poolfree(pool, partitions, partitionsSize, 0);
  }
};

StatusCode createStatement(StatementContext* ctx, SqlTextBuffer* sql, SqlTextBuffer* parts, ColumnOrder& order) {
  ConnectionContext* conn = ctx->connection;
  EngineControlBlock* ecb = conn->ecb;
  Writer w{ecb};
  w.createText(ctx, sql, kBeforeCreate).add(ecb->createText, ecb->createLength, sql);
  w.createText(ctx, sql, kBeforeTable).add(ecb->tableText, ecb->tableLength, sql).tableName(ctx, sql);
  w.createText(ctx, sql, kAfterName).add(ecb->blankText, ecb->blankLength, sql);
  w.add(ecb->openParenText, ecb->openParenLength, sql);
  if (w.rc != 0) return w.rc;

  const StatementRecord* input = ctx->file->slots[kInputSlot];
  if (StatusCode rc = order.build(ctx->columns, input != nullptr ? input->partitionCount : 0)) return rc;

  const uint32_t flags = (ctx->file->outputNamed & 1) != 0 ? names::kColumn : names::kColumn | names::kAlways;
  for (int32_t i = 0; i < order.count; ++i) {
    const HostColumn& column = *order.columns[i];
    const ColumnDescription& d = *column.description;
    const bool partition = d.partitionPosition > 0;
    SqlTextBuffer* out = partition ? parts : sql;
    if (partition && parts->length > 0) w.add(ecb->separatorText, ecb->separatorLength, parts);
    char name[kNameRoom];
    int32_t length = 0;
    if (w.rc == 0) w.rc = dbmsName(ecb, d.name, name, &length);
    if (w.rc == 0) w.rc = appendident(conn, conn->libnameOptions, ctx->dataSetOptions, name, length, flags, out);
    w.add(ecb->blankText, ecb->blankLength, out);
    if (d.userType.text != nullptr && d.userType.length > 0)
      w.add(d.userType.text, d.userType.length, out);
    else if (w.rc == 0)
      appendType(w, conn->record, column, out);
    if (d.binding.nullable == 0) {
      w.add(ecb->blankText, ecb->blankLength, out).add(ecb->notText, ecb->notLength, out);
      w.add(ecb->blankText, ecb->blankLength, out).add(ecb->nullText, ecb->nullLength, out);
    }
    if (!partition) w.add(ecb->separatorText, ecb->separatorLength, sql);
    if (w.rc != 0) return w.rc;
  }

  // The separator after the last plain column goes.
  if (order.plain > 0 && (w.rc = fwTextDrop(ecb, sql, 1)) != 0) return w.rc;
  w.add(ecb->closeParenText, ecb->closeParenLength, sql);
  const OptionSet* dsopts = ctx->dataSetOptions;
  const bool partitioned = dsopts != nullptr && dsopts->table != nullptr &&
                           dsopts->table[dsopt::kPartitionedBy].present != 0 && parts->length > 0;
  if (partitioned) {
    w.word(kWordPartitionedBy, sql).add(parts->text, parts->length, sql);
    w.add(ecb->closeParenText, ecb->closeParenLength, sql);
  }
  w.createText(ctx, sql, kAtEnd);
  return w.rc;
}

}  // namespace

StatusCode ipoload(StatementContext* ctx) {
  if (!usable(ctx) || ctx->file == nullptr || ctx->columns == nullptr) return IMP_BAD_FUNCTION_REQUEST;
  EngineControlBlock* ecb = ctx->connection->ecb;
  const bool trace = engineTraceOn();
  if (trace)
    coreTrace("IMPALA:  Enter ipoload, table is %s, statement %d, connection %d",
              names::TraceText(ctx->tableName).text, ctx->statementNumber, ctx->connection->connectionNumber);
  ctx->diag.kind = 0;
  FileRecord* file = ctx->file;
  // The statement text belongs to the FileRecord and remains there after the call; only parts and
  // order are temporary.
  SqlTextBuffer* sql = &file->sqlText;
  if (StatusCode rc = fwTextReset(ecb, sql)) return rc;
  SqlTextBuffer parts;
  // The last early return. From here on every path must reach fwTextFree and release at the end.
  if (StatusCode rc = fwTextInit(ecb, ecb->pool, &parts, ecb->textCapacity)) return rc;

  ColumnOrder order{ctx->pool};
  StatusCode rc = createStatement(ctx, sql, &parts, order);
  if (rc == 0) {
    // FR_CREATED also tells ipdesc to skip DESCRIBE FORMATTED for this table. A positive rc is a
    // warning: it sets the flag and still has its diagnostics copied below.
    rc = names::vectorExec(ctx, sql->text);
    // A table created with a warning is there all the same.
    if (!failed(rc)) file->flags |= FR_CREATED;
    if (rc != 0) copyFileDiagnostics(ctx);
  }
  fwTextFree(ecb, &parts);
  order.release();
  if (trace) coreTrace("IMPALA:  Exit ipoload, rc = 0x%.8x", rc);
  return rc;
}

StatusCode ipdelm(StatementContext* ctx) {
  if (!usable(ctx)) return IMP_BAD_FUNCTION_REQUEST;
  ConnectionContext* conn = ctx->connection;
  EngineControlBlock* ecb = conn->ecb;
  const bool trace = engineTraceOn();
  if (trace)
    coreTrace("IMPALA:  Enter ipdelm, table is %s, statement %d, connection %d",
              names::TraceText(ctx->tableName).text, ctx->statementNumber, conn->connectionNumber);
  DiagnosticArea& diag = ctx->diag;
  ErrorRecord err = diagerrorrecord(diag);
  SqlTextBuffer text;
  if (StatusCode rc = fwTextInit(ecb, ecb->pool, &text, ecb->textCapacity)) return rc;

  const ConnectionRecord* record = conn->record;
  const bool purge = record != nullptr && record->purgeCapable != 0;
  Writer w{ecb};
  // The view retry below computes the position of the table keyword from the drop word and one
  // blank, so nothing may be inserted ahead of it.
  w.add(ecb->dropText, ecb->dropLength, &text).add(ecb->blankText, ecb->blankLength, &text);
  w.add(ecb->tableText, ecb->tableLength, &text).tableName(ctx, &text);
  if (purge) w.add(ecb->blankText, ecb->blankLength, &text).word(kWordPurge, &text);
  StatusCode rc = w.rc;
  if (rc == 0) rc = names::vectorExec(ctx, text.text);

  // The recorded length may exceed what the message buffer holds, so the search is limited to the
  // buffer's capacity.
  const int32_t messageLength = diag.messageLength < kDiagMessageCapacity ? diag.messageLength : kDiagMessageCapacity;
  // Only a refusal by the server leads to the retry; a failure while building the text leaves w.rc
  // nonzero and is returned as it is.
  if (failed(rc) && w.rc == 0 && messageLength > 32 &&
      findstr(diag.message, messageLength, kViewRefused.data(), static_cast<int32_t>(kViewRefused.size())) >= 0) {
    // The TABLE keyword becomes VIEW where it stands, blank-padded; a view has no PURGE.
    const int32_t at = ecb->dropLength + ecb->blankLength;
    // With a 4-character drop word and one blank, at is 5, and a 5-character TABLE becomes VIEW
    // plus one blank. The name behind it does not move. If the keyword does not fit these bounds,
    // the first error stands.
    if (ecb->tableLength >= 4 && at >= 0 && at + ecb->tableLength <= text.length) {
      std::memcpy(text.text + at, "VIEW", 4);
      std::memset(text.text + at + 4, ' ', static_cast<size_t>(ecb->tableLength - 4));
      // PURGE is the last word appended, so dropping its length from the end removes it; the blank
      // before it stays.
      StatusCode dropped = purge ? fwTextDrop(ecb, &text, ecb->privateBlock->words[kWordPurge].length) : 0;
      if (dropped != 0) {
        rc = dropped;
      } else {
        CliHandle stmt = record != nullptr ? record->immStmt : nullptr;
        const int64_t length = cstrlen(text.text);
        // Success on the view clears the first error. If the retry fails too, rc keeps the code of
        // the original DROP TABLE.
        if (clisucceeded(cliExecDirect(ctx, stmt, text.text, static_cast<int32_t>(length), &err))) rc = 0;
      }
    }
  }
  // When the text could not be built nothing was sent, and the FileRecord would only hold the
  // state of some earlier statement.
  if (rc != 0 && w.rc == 0) copyFileDiagnostics(ctx);
  fwTextFree(ecb, &text);
  if (trace) coreTrace("IMPALA:  Exit ipdelm, rc = 0x%.8x", rc);
  return rc;
}

namespace {

// The result points into the MemberName and need not end in a NUL, hence the length-limited
// formats in the trace. The short name serves whenever the long one is not enabled, not given or
// null.
std::string_view memberName(const MemberName* m, bool longNames) {
  if (longNames && (m->flags & kLongNameGiven) != 0 && m->longName != nullptr)
    return {m->longName, static_cast<size_t>(m->longLength > 0 ? m->longLength : 0)};
  const int32_t n = m->shortLength < 0 ? 0 : (m->shortLength > kShortNameRoom ? kShortNameRoom : m->shortLength);
  return {m->shortName, static_cast<size_t>(n)};
}

// Makes name the statement's table name and SQL table name, each a
// NUL-terminated copy from pool.
StatusCode setTableName(StatementContext* ctx, std::string_view name, MemoryPool* pool) {
  const auto n = static_cast<int32_t>(name.size());
  auto* table = static_cast<char*>(poolalloc(pool, n + 1, 0));
  auto* sqlTable = static_cast<char*>(poolalloc(pool, n + 1, 0));
  // Both copies must exist before ctx is touched, so running out of memory leaves the previous
  // names in place.
  if (table == nullptr || sqlTable == nullptr) {
    if (table != nullptr) poolfree(pool, table, n + 1, 0);
    if (sqlTable != nullptr) poolfree(pool, sqlTable, n + 1, 0);
    return X_ENOMEM;
  }
  for (char* copy : {table, sqlTable}) {
    if (n > 0) std::memcpy(copy, name.data(), static_cast<size_t>(n));
    copy[n] = '\0';
  }
  ctx->tableName = CountedText{n, n + 1, table, pool};
  ctx->sqlTableName = CountedText{n, n + 1, sqlTable, pool};
  return 0;
}

}  // namespace

// Writes ALTER TABLE with the old name, then RENAME TO with the new one, by changing the
// statement's table name between the two appends. Once the text is built ctx keeps the new name,
// even if the server then refuses the rename.
StatusCode iprnmm(StatementContext* ctx, RenameRequest* request) {
  if (!usable(ctx) || request == nullptr || request->oldName == nullptr || request->newName == nullptr)
    return IMP_BAD_FUNCTION_REQUEST;
  ConnectionContext* conn = ctx->connection;
  EngineControlBlock* ecb = conn->ecb;
  const bool longNames = conn->nameRecord != nullptr && (conn->nameRecord->flags & kLongNames) != 0;
  const std::string_view from = memberName(request->oldName, longNames);
  const std::string_view to = memberName(request->newName, longNames);
  const bool trace = engineTraceOn();
  if (trace)
    coreTrace("%s: Enter iprnmm, old name=%.*s, new name=%.*s", "IMPALA", static_cast<int>(from.size()), from.data(),
              static_cast<int>(to.size()), to.data());

  SqlTextBuffer text;
  StatusCode rc = fwTextInit(ecb, ecb->pool, &text, kRenameCapacity);
  // Remembers that the buffer was set up, so that it is freed after later failures but not when
  // fwTextInit itself failed.
  const bool made = rc == 0;
  if (rc == 0) rc = fwTextReset(ecb, &text);
  if (rc == 0) rc = setTableName(ctx, from, ctx->pool);
  if (rc == 0) {
    Writer w{ecb};
    w.word(kWordAlterTable, &text).tableName(ctx, &text).add(" RENAME TO ", &text);
    // Must stand between the two tableName calls: earlier, the new name would appear twice; later,
    // the old one would. These copies come from the engine's pool, unlike those of the old name.
    if (w.rc == 0) w.rc = setTableName(ctx, to, ecb->pool);
    w.tableName(ctx, &text);
    rc = w.rc;
  }
  if (rc == 0) {
    rc = names::vectorExec(ctx, text.text);
    if (rc != 0) copyFileDiagnostics(ctx);
  }
  if (made) fwTextFree(ecb, &text);
  if (trace) coreTrace("IMPALA:  Exit iprnmm, rc = 0x%.8x", rc);
  return rc;
}
