// The HDFS module's option container (hostbag) of a connection, built at its
// first bulk load from the credentials and CONFIG, ENVVAR and PICKLIST; the
// Hadoop client configuration document written when BL_HOST, BL_PORT or
// HDFS_PRINCIPAL are given; and the probe that tells a MapR file system from
// HDFS by where the server stores the temporary table.
//
// Container values go in apostrophes with each apostrophe doubled, the rule
// the module reads them by, and a text over 255 bytes is refused rather than
// cut. Document values are XML text. The line that held the password is
// wiped before its buffer goes.
#include "bulkload/bulkload.h"
#include "connect/boundedtext.h"
#include "connect/connstrings.h"
#include "frame/diagnostics.h"
#include "frame/statuscodes.h"
#include "frame/statusnames.h"
#include "util/helpers.h"

namespace {

constexpr int32_t kDocumentSize = 8192;   // piece 1 with every value at its longest, escaped
constexpr int32_t kAddressSize = 256;
constexpr int32_t kDefaultFsPort = 8020;
constexpr int32_t kConfigOpenMode = 32;
constexpr int32_t kTrackOption = 33;
constexpr int32_t kHostbagKind = 20;
constexpr int32_t kHostbagLevel = 5;
constexpr int16_t kCChar = 1;
constexpr int32_t kSqlClose = 0;
constexpr int32_t kSqlNoData = 100;
constexpr int32_t kLocationRoom = 256, kValueRoom = 2049;

// A text built in a fixed buffer; any piece that does not fit marks it failed.
struct Piece {
  char* buffer;
  int32_t room;
  // Counts the bytes placed and never passes room. No terminator is added here, so a caller that
  // needs one keeps a byte back, as hostbagLine does.
  int32_t used = 0;
  // Once set it stays set, and raw drops later pieces even when they would fit. The buffer
  // therefore holds an unbroken beginning of the text, never one with a gap in the middle.
  bool overflow = false;
  void raw(std::string_view s) {
    // The sum is taken in 64 bits so that a very long piece cannot wrap it. A piece that ends
    // exactly at room still fits.
    if (overflow || static_cast<int64_t>(used) + static_cast<int64_t>(s.size()) > room) {
      overflow = true;
      return;
    }
    __builtin_memcpy(buffer + used, s.data(), s.size());
    used += static_cast<int32_t>(s.size());
  }
  // Works byte by byte, so UTF-8 sequences pass through unchanged, and an entity goes in whole or
  // not at all because raw never splits a piece.
  void xml(std::string_view s) {
    for (char c : s) {
      switch (c) {
        case '<': raw("&lt;"); break;
        case '>': raw("&gt;"); break;
        case '&': raw("&amp;"); break;
        case '"': raw("&quot;"); break;
        case '\'': raw("&apos;"); break;
        default: raw(std::string_view(&c, 1));
      }
    }
  }
  void number(int32_t n) {
    // The longest value, -2147483648, takes eleven characters.
    char digits[12];
    raw(std::string_view(digits, static_cast<size_t>(itoa10(n, digits))));
  }
};

// Zero is ignored, so callers can pass the result of a call straight in and test it afterwards.
void report(int32_t rc) {
  if (rc != 0) svcReportStatus(nullptr, rc);
}

}  // namespace

// "key='value'" with apostrophes doubled, or "cfg=NAME" for a fileref.
int32_t hostbagLine(char line[kHostbagLineSize], std::string_view key, std::string_view value, bool quoted) {
  // One byte is held back for the terminator written at the end. The result carries no sign of an
  // overflow, so the caller has to bound the value first, as CreateHostbag does with
  // kHostbagTextMax. Worked example: key pass with value it's becomes pass='it''s', and 12 is
  // returned.
  Piece p{line, kHostbagLineSize - 1};
  p.raw(key);
  p.raw(quoted ? "='" : "=");
  for (char c : value) p.raw(c == '\'' ? std::string_view("''") : std::string_view(&c, 1));
  if (quoted) p.raw("'");
  line[p.used] = '\0';
  return p.used;
}

namespace {

// A null or empty text becomes an empty view, which CreateHostbag takes to mean that the key is
// left out.
std::string_view counted(const CountedText& t) {
  return t.text != nullptr && t.length > 0 ? std::string_view(t.text, static_cast<size_t>(t.length)) : std::string_view{};
}

// The host of an address that already holds a scheme: between "//" and the
// next ':' or '/'.
std::string_view hostPart(std::string_view address) {
  // An address without a scheme comes back whole. With scheme hdfs, host nn1 and port 9000 the
  // result is nn1.
  const size_t scheme = address.find("://");
  if (scheme == std::string_view::npos) return address;
  std::string_view rest = slice(address, scheme + 3);
  const size_t end = rest.find_first_of(":/");
  return end == std::string_view::npos ? rest : slice(rest, 0, end);
}

}  // namespace

// Gathers five key and text pairs, lets a generated document replace the cfg entry, then feeds
// each pair that has text through one token track into record->bulkLoadOptions. Every failure
// returns IMP_BULKLOAD_CONTAINER; the detailed codes go only to report and the trace. The
// temporary table must exist already, because CreateConfig may ask the server about it.
StatusCode CreateHostbag(StatementContext* ctx) {
  ConnectionRecord* record = connRecord(ctx);
  void* session = sessionHandle();
  // The order of the entries matters: the code below reaches cfg, envvar and picklist as entries
  // 2, 3 and 4, so a new key belongs at the end.
  struct Line {
    const char* key;
    std::string_view text;
    bool quoted;
  } lines[] = {
      {"user", counted(record->user), true},
      {"pass", counted(record->password), true},
      {"cfg", bulkopts::pick(ctx, dsopt::kConfig, libopt::kConfig).text(), true},
      {"envvar", bulkopts::pick(ctx, dsopt::kEnvvar, libopt::kEnvvar).text(), true},
      {"picklist", bulkopts::pick(ctx, dsopt::kPicklist, libopt::kPicklist).text(), true},
  };
  const bool explicitHost = bulkopts::pick(ctx, dsopt::kBlHost, libopt::kBlHost).given() ||
                            bulkopts::pick(ctx, dsopt::kBlPort, libopt::kBlPort).given() ||
                            bulkopts::pick(ctx, dsopt::kHdfsPrincipal, libopt::kHdfsPrincipal).given();
  // Stays empty unless CreateConfig assigns a fileref. The cfg entry may view this array, so it
  // has to live until the lines are added.
  char configName[9] = {};
  bool failed = false;
  if (explicitHost) {
    const bool configGiven = bulkopts::pick(ctx, dsopt::kConfig, libopt::kConfig).given() ||
                             bulkopts::pick(ctx, dsopt::kEnvvar, libopt::kEnvvar).given() ||
                             bulkopts::pick(ctx, dsopt::kPicklist, libopt::kPicklist).given();
    if (configGiven) {
      svcLogLine("%2zOptions CONFIG, CONFIGDIR, ENVVAR or PICKLIST are ignored if BL_HOST, BL_PORT or "
                 "HDFS_PRINCIPAL are also given.");
      // Clearing comes before the length check, so an option that is ignored anyway cannot fail
      // the load by being too long.
      lines[2].text = lines[3].text = lines[4].text = {};
    }
  }
  // Checked before CreateConfig runs, so a refused text leaves no document behind. A text of
  // exactly kHostbagTextMax bytes passes.
  for (const Line& l : lines)
    if (l.text.size() > static_cast<size_t>(kHostbagTextMax)) {
      // The trace gets the key and the limit but not the text, which may be the password.
      if (engineTraceOn()) coreTrace("IMPALA: CreateHostbag: the %s text is longer than %d bytes", l.key, kHostbagTextMax);
      return IMP_BULKLOAD_CONTAINER;
    }
  if (explicitHost) {
    if (CreateConfig(ctx, configName) != 0) {
      failed = true;
    } else if (configName[0] != '\0') {
      lines[2].text = std::string_view(configName, cstrlen(configName));
      // The name is a fileref and not a path, so it goes in bare, as cfg=NAME.
      lines[2].quoted = false;
    }
  }
  TokenTrack* track = nullptr;
  if (!failed) {
    track = ttCreate(session);
    if (track == nullptr) {
      if (engineTraceOn()) coreTrace("IMPALA: CreateHostbag: unable to create token track");
      failed = true;
    } else {
      ttSetOption(track, kTrackOption, 1);
    }
  }
  // Entered only when a track was made, and left only through the ttDestroy below, so a failed
  // line does not leak the track.
  if (track != nullptr) {
    char line[kHostbagLineSize];
    const int32_t five = kHostbagLevel;
    for (const Line& l : lines) {
      // An option without text adds no line at all, rather than a key with an empty value.
      if (l.text.empty()) continue;
      const int32_t length = hostbagLine(line, l.key, l.text, l.quoted);
      int32_t added = 0;
      // The one track serves all lines, so each turn runs reset, set text, add, end. A non-zero rc
      // skips the remaining steps of the turn and ends the loop.
      int32_t rc = ttReset(track);
      report(rc);
      if (rc == 0) report(rc = ttSetText(track, line, length));
      if (rc == 0) {
        // The outcome arrives through the first argument. Every turn passes the same address,
        // record->bulkLoadOptions, so the lines gather in one container that stays with the
        // connection.
        svcHostbagAdd(&added, session, "zavxbamv", kHostbagKind, track, &five, &record->bulkLoadOptions);
        report(rc = added);
      }
      if (rc == 0) report(rc = ttEnd(track));
      if (rc != 0) {
        failed = true;
        break;
      }
    }
    // A break out of the loop lands here too, so the buffer is wiped after a failed add as well.
    wipe(line, sizeof line);
    const int32_t destroyed = ttDestroy(track);
    report(destroyed);
    failed = failed || destroyed != 0;
  }
  if (!failed) return 0;
  if (engineTraceOn()) coreTrace("IMPALA: impalaInit: unable to create hostbag");
  return IMP_BULKLOAD_CONTAINER;
}

// Assigns a temporary fileref, hands its name back through name, and writes the document in two or
// three pieces. The result is the first error met, or 0; once the file is open, it is closed on
// every path.
StatusCode CreateConfig(StatementContext* ctx, char name[9]) {
  void* session = sessionHandle();
  int32_t rc = svcFilerefAssign(name, session, "TEMP    ", nullptr, 0, nullptr);
  report(rc);
  if (rc != 0) return rc;
  HostFile* file = nullptr;
  FileOpenRequest request{kFileOpenMarker, kConfigOpenMode, {}};
  rc = svcFileOpen(&file, name, session, &request);
  if (rc != 0) {
    if (engineTraceOn()) coreTrace("IMPALA: CreateConfig: unable to open config file");
    return rc;
  }

  const bulkopts::Pick hostOption = bulkopts::pick(ctx, dsopt::kBlHost, libopt::kBlHost);
  const std::string_view host = hostOption.given() ? hostOption.text() : counted(connRecord(ctx)->server);
  const bulkopts::Pick port = bulkopts::pick(ctx, dsopt::kBlPort, libopt::kBlPort);
  // A numeric option keeps its value in the length member of its first slot.
  auto portValue = [](const OptionEntry* e) { return e->value->slot[0].length; };
  // A library entry counts here as soon as it holds a value, even if it was not given, and 50070
  // serves only when there is none. The file system port below needs a given option, else it is
  // kDefaultFsPort.
  const int32_t httpPort = bulkopts::given(port.dataSet) ? portValue(port.dataSet)
                           : port.library != nullptr && port.library->value != nullptr ? portValue(port.library)
                                                                                        : 50070;
  const int32_t fsPort = port.given() ? portValue(port.chosen()) : kDefaultFsPort;

  // The file system address; an address that holds a scheme is used as given.
  char address[kAddressSize];
  Piece fs{address, kAddressSize - 1};
  // Looks for a single slash after the colon, so the short form maprfs:/ counts as a scheme too.
  // The server is queried by ipbulkl only when no scheme is present.
  if (findstr(host.data(), static_cast<int32_t>(host.size()), ":/", 2) >= 0) {
    fs.raw(host);
  } else if (ipbulkl(ctx)) {
    fs.raw("maprfs://");
    fs.raw(host);
  } else {
    // Host nn1 without BL_PORT ends in nn1:8020; the MapR form above carries no port.
    fs.raw("hdfs://");
    fs.raw(host);
    fs.raw(":");
    fs.number(fsPort);
  }
  const std::string_view fsAddress(address, static_cast<size_t>(fs.used));
  const std::string_view httpHost = hostPart(host);

  // Shared by all pieces, which works because each is written out before the next is built.
  char buffer[kDocumentSize];
  int32_t written = 0;
  // The first failure sticks in written and turns later calls into no-ops. A piece that overflowed
  // is not written at all, so no cut-off element reaches the file.
  auto put = [&](const Piece& piece) {
    if (written != 0) return;
    written = piece.overflow ? static_cast<int32_t>(X_ENOMEM) : hostFileWrite(file, piece.buffer, piece.used);
    if (written != 0 && engineTraceOn()) coreTrace("IMPALA: CreateConfig: unable to write to config file");
  };
  // Set before the first put, so an address that did not fit keeps the whole document from being
  // written while the close below still runs.
  if (fs.overflow) written = X_ENOMEM;
  {
    Piece p{buffer, kDocumentSize};
    // Each setting appears under its older and its newer Hadoop key with the same value, so
    // clients that know only one of them still find it.
    p.raw("<configuration>\n  <property>\n    <name>dfs.http.address</name>\n    <value>");
    p.xml(httpHost), p.raw(":"), p.number(httpPort);
    p.raw("</value>\n  </property>\n  <property>\n    <name>dfs.namenode.http-address</name>\n    <value>");
    p.xml(httpHost), p.raw(":"), p.number(httpPort);
    p.raw("</value>\n  </property>\n  <property>\n    <name>fs.default.name</name>\n    <value>");
    p.xml(fsAddress);
    p.raw("</value>\n  </property>\n  <property>\n    <name>fs.defaultFS</name>\n    <value>");
    p.xml(fsAddress);
    p.raw("</value>\n  </property>");
    put(p);
  }
  const bulkopts::Pick principal = bulkopts::pick(ctx, dsopt::kHdfsPrincipal, libopt::kHdfsPrincipal);
  if (principal.given()) {
    Piece p{buffer, kDocumentSize};
    p.raw("  <property>\n    <name>hadoop.security.authentication</name>\n    <value>kerberos</value>\n"
          "  </property>\n  <property>\n    <name>dfs.namenode.kerberos.principal</name>\n    <value>");
    p.xml(principal.text());
    p.raw("</value>\n  </property>");
    put(p);
  }
  Piece end{buffer, kDocumentSize};
  end.raw("</configuration>");
  put(end);

  // Closes whatever happened before; the code from the close counts only if all writes succeeded,
  // so the first error is the one returned.
  const int32_t closed = svcFileClose(file);
  if (written == 0 && closed != 0) {
    if (engineTraceOn()) coreTrace("IMPALA: CreateConfig: unable to close config file");
    return closed;
  }
  return written;
}

// Runs DESCRIBE FORMATTED on the temporary table and lets the first "Location:" row decide. It
// needs ctx->file->bulkState with its tempName filled and the table already created. Any failure
// yields false, which makes CreateConfig write an hdfs address.
bool ipbulkl(StatementContext* ctx) {
  ConnectionRecord* record = connRecord(ctx);
  EngineControlBlock* ecb = ctx->connection->ecb;
  const BulkLoadState* state = ctx->file != nullptr ? ctx->file->bulkState : nullptr;
  // Zeroed because the failure branch passes it to fwTextFree even when state is null and
  // fwTextInit never ran.
  SqlTextBuffer text{};
  if (state == nullptr || fwTextInit(ecb, ctx->pool, &text, 0) != 0 ||
      fwTextAppend(ecb, "DESCRIBE FORMATTED ", 19, &text) != 0 || appendtempname(ctx, state, &text) != 0) {
    fwTextFree(ecb, &text);
    if (engineTraceOn()) coreTrace("IMPALA:  ipbulkl, DESCRIBE FORMATTED execute failed.");
    return false;
  }
  ErrorRecord err = diagerrorrecord(ctx->diag);
  const int32_t executed = cliExecDirect(ctx, record->immStmt, text.text, text.length, &err);
  fwTextFree(ecb, &text);
  bool mapr = false;
  if (executed != 0) {
    if (engineTraceOn()) coreTrace("IMPALA:  ipbulkl, DESCRIBE FORMATTED execute failed.");
  } else {
    char name[kLocationRoom];
    char value[kValueRoom];
    int64_t nameLength = 0, valueLength = 0;
    if (!clisucceeded(cliBindCol(record->immStmt, 1, kCChar, name, kLocationRoom, &nameLength, &err)) ||
        !clisucceeded(cliBindCol(record->immStmt, 2, kCChar, value, kValueRoom, &valueLength, &err))) {
      if (engineTraceOn()) coreTrace("IMPALA:  ipbulkl, DESCRIBE FORMATTED bind col failed.");
    } else {
      for (;;) {
        const int32_t rc = cliFetch(nullptr, record->immStmt, &err);
        if (rc == kSqlNoData) break;
        if (!clisucceeded(rc)) {
          if (engineTraceOn()) coreTrace("IMPALA:  ipbulkl, DESCRIBE FORMATTED fetch failed.");
          break;
        }
        // Nine is the length of "Location:", and comparing only that many bytes lets padding after
        // the label through. A NULL name, which ODBC marks with a negative length, is skipped by
        // the same test.
        if (nameLength < 9 || foldeq(name, 9, "Location:", 9) == 0) continue;
        mapr = valueLength >= 8 && foldeq(value, 8, "maprfs:/", 8) != 0;
        break;
      }
    }
    // The buffers are this routine's: nothing may write into them later.
    cliBindCol(record->immStmt, 1, kCChar, nullptr, 0, nullptr, &err);
    cliBindCol(record->immStmt, 2, kCChar, nullptr, 0, nullptr, &err);
  }
  // SQL_CLOSE ends the cursor but keeps the bindings, hence the separate unbinding above. The
  // shared immStmt must be free again for the load's next statement.
  cliFreeStmt(ctx->connection, record->immStmt, kSqlClose, ctx->statementNumber, &err);
  return mapr;
}
