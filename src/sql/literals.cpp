// The date and time literals and the constant formatters over them. Texts
// come from the host's formats (the YYMMDD handle of the private block, the
// support module's time handle), are transcoded to the DBMS encoding, then
// quoted with the support module's tokens. A value the host holds as missing
// (a NaN or an infinity) is never formatted: its literal is declined.
#include "sql/literals.h"

#include <cmath>
#include <cstring>

#include "frame/hostcalls.h"
#include "frame/privateblock.h"
#include "frame/routines.h"
#include "transfer/datetime.h"
#include "util/helpers.h"

namespace {
constexpr int32_t kDateWidth = 10;
constexpr int32_t kTimeWidth = 8;
constexpr int32_t kDateTimeTimeWidth = 18;
constexpr int32_t kDateTimeDecimals = 9;
constexpr int32_t kDateRoom = 10;   // transcoded date texts
constexpr int32_t kTimeRoom = 30;   // transcoded time texts
constexpr StatusCode kOutOfMemory = static_cast<StatusCode>(0x80000803);
constexpr double kIntervalLimit = 2147483647.0;
constexpr int32_t kIntervalRoom = 256;

// One formatted and transcoded piece of a literal.
struct Piece {
  char text[32];
  int32_t length;
};
static_assert(sizeof(Piece::text) >= kTimeRoom);

// The session encoding: encoding record byte 44.
int32_t sessionEncoding() {
  const uint8_t* record = g_hostTable->encodingRecord;
  if (record == nullptr) return 0;
  int32_t encoding;
  std::memcpy(&encoding, record + 44, sizeof encoding);
  return encoding;
}

// Transcodes the formatted text into the DBMS encoding within room bytes. A
// multibyte session keeps the text as formatted when the host cannot convert
// it, unless the host ran out of memory.
StatusCode transcodePiece(const EngineControlBlock* ecb, const char* formatted, int32_t length, int32_t room,
                          Piece* out) {
  out->length = room;
  int32_t status = 0;
  const int32_t rc =
      coreTranscode(formatted, length, sessionEncoding(), out->text, &out->length, ecb->dbmsEncoding, &status);
  if (rc == 0) return out->length >= 0 && out->length <= room ? 0 : kLiteralNotTranscoded;
  if (!isMultibyteSession() || rc == kOutOfMemory) return kLiteralNotTranscoded;
  std::memcpy(out->text, formatted, static_cast<size_t>(length));
  out->length = length;
  return 0;
}

// Formats value with a host format of `width` characters; a leading blank
// becomes a zero so that times read 09:30:00.
StatusCode formatPiece(const EngineControlBlock* ecb, double value, int32_t width, int32_t decimals, int32_t format,
                       int32_t room, bool zeroFill, Piece* out) {
  char formatted[32];
  static_assert(sizeof formatted >= kDateTimeTimeWidth);
  if (svcFormatNumber(value, width, decimals, format, formatted) != 0) return kNoLiteral;
  if (zeroFill && formatted[0] == ' ') formatted[0] = '0';
  return transcodePiece(ecb, formatted, width, room, out);
}

StatusCode formatDate(const EngineControlBlock* ecb, double date, Piece* out) {
  if (ecb->privateBlock == nullptr || isMissingValue(date)) return kNoLiteral;
  return formatPiece(ecb, date, kDateWidth, 0, ecb->privateBlock->dateFormat, kDateRoom, false, out);
}

struct Text {
  const char* text;
  int32_t length;
};

// Appends the texts in order; the first failure ends the literal.
template <size_t N>
StatusCode appendAll(EngineControlBlock* ecb, SqlTextBuffer* out, const Text (&texts)[N]) {
  for (const Text& t : texts)
    if (StatusCode rc = fwTextAppend(ecb, t.text, t.length, out); rc != 0) return rc;
  return 0;
}

Text blank(const EngineControlBlock* ecb) { return {ecb->blankText, ecb->blankLength}; }
Text quote(const EngineControlBlock* ecb) { return {ecb->literalQuoteText, ecb->literalQuoteLength}; }
Text text(const Piece& p) { return {p.text, p.length}; }

// A whole number of the host's units; a missing value is declined rather
// than called fractional.
StatusCode wholeNumber(double value) {
  if (isMissingValue(value)) return kNoLiteral;
  return value == std::floor(value) ? 0 : kNotWholeNumber;
}
}  // namespace

StatusCode ipdatlit(EngineControlBlock* ecb, double value, SqlTextBuffer* out) {
  if (StatusCode rc = wholeNumber(value); rc != 0) return rc;
  Piece date;
  if (StatusCode rc = formatDate(ecb, value, &date); rc != 0) return rc;
  return appendAll(ecb, out, {blank(ecb), quote(ecb), text(date), quote(ecb), blank(ecb)});
}

StatusCode iptimlit(EngineControlBlock* ecb, double value, SqlTextBuffer* out) {
  Piece today, time;
  if (StatusCode rc = formatDate(ecb, dtDatePart(hostnow()), &today); rc != 0) return rc;
  if (StatusCode rc = wholeNumber(value); rc != 0) return rc;
  if (StatusCode rc = formatPiece(ecb, value, kTimeWidth, 0, ecb->timeFormat, kTimeRoom, true, &time); rc != 0)
    return rc;
  return appendAll(ecb, out, {blank(ecb), quote(ecb), text(today), blank(ecb), text(time), quote(ecb)});
}

StatusCode ipdtmlit(EngineControlBlock* ecb, double value, SqlTextBuffer* out) {
  if (isMissingValue(value)) return kNoLiteral;
  Piece date, time;
  if (StatusCode rc = formatDate(ecb, dtDatePart(value), &date); rc != 0) return rc;
  const double timeOfDay = dtTimePart(value);
  if (isMissingValue(timeOfDay)) return kNoLiteral;
  if (StatusCode rc = formatPiece(ecb, timeOfDay, kDateTimeTimeWidth, kDateTimeDecimals, ecb->timeFormat, kTimeRoom,
                                  true, &time);
      rc != 0)
    return rc;
  return appendAll(ecb, out, {blank(ecb), quote(ecb), text(date), blank(ecb), text(time), quote(ecb)});
}

StatusCode ipdttmi(EngineControlBlock* ecb, double seconds, SqlTextBuffer* out) {
  if (engineTraceOn()) coreTrace("IMPALA: enter ipdttmi");
  // A NaN passes both bounds, and its conversion below would be undefined.
  if (isMissingValue(seconds) || seconds > kIntervalLimit || seconds < -kIntervalLimit) return kNoLiteral;
  const auto micro = static_cast<int64_t>(seconds * 1000000.0 + 0.5);
  char printed[kIntervalRoom];
  int32_t length = svcSnprintf(printed, kIntervalRoom, "INTERVAL %lld MICROSECOND", static_cast<long long>(micro));
  if (length < 0) length = 0;
  if (length > kIntervalRoom - 1) length = kIntervalRoom - 1;
  return fwTextAppend(ecb, printed, length, out);
}

// ---- constant formatters ---------------------------------------------------------
namespace {
using LiteralRoutine = StatusCode(EngineControlBlock* ecb, double value, SqlTextBuffer* out);

StatusCode decline(EngineControlBlock*, double, SqlTextBuffer*) { return kNoLiteral; }

// Runs a literal routine on a fixed buffer over the record and stores the
// length written, also when the routine failed.
StatusCode formatConstant(SqlGenObject* host, double value, ConstantText* out, LiteralRoutine* routine) {
  ConnectionContext* conn = host != nullptr && host->connection != nullptr ? *host->connection : nullptr;
  if (conn == nullptr || conn->ecb == nullptr) {
    out->length = 0;
    return kNoLiteral;
  }
  EngineControlBlock* ecb = conn->ecb;
  SqlTextBuffer buffer{};
  buffer.text = out->text;
  buffer.capacity = kConstantTextCapacity;
  fwTextReset(ecb, &buffer);
  const StatusCode rc = routine(ecb, value, &buffer);
  out->length = buffer.length;
  return rc;
}
}  // namespace

StatusCode ipfmdat(SqlGenObject* host, double value, ConstantText* out) {
  return formatConstant(host, value, out, ipdatlit);
}
StatusCode ipfmtim(SqlGenObject* host, double value, ConstantText* out) {
  return formatConstant(host, value, out, iptimlit);
}
StatusCode ipfmdtm(SqlGenObject* host, double value, ConstantText* out) {
  return formatConstant(host, value, out, ipdtmlit);
}
StatusCode ipfmnone(SqlGenObject* host, double value, ConstantText* out) {
  return formatConstant(host, value, out, decline);
}
StatusCode ipfmint(SqlGenObject* host, double value, ConstantText* out) {
  return formatConstant(host, value, out, ipdttmi);
}
