// Engine information: the LibInfoRecord of a connected library (iplibinf,
// iplibfre) and the answers to the host's description requests (ipconinf),
// above all the engine connection description, which repeats the library's
// connection options in the host's generic form as 2-byte text.
//
// The description holds the password (the host may connect with it), so the
// single-byte copy is wiped before every return and nothing of it is traced.
#include <cstring>
#include <string_view>

#include "connect/boundedtext.h"
#include "connect/connect.h"
#include "connect/libopts.h"
#include "frame/controlblock.h"
#include "frame/inforecords.h"
#include "frame/privateblock.h"
#include "frame/routines.h"
#include "frame/statuscodes.h"
#include "frame/statusnames.h"

namespace {

constexpr int32_t kEngineMessageSet = 1027;
constexpr char kLibInfoTitle[] = "IMPALA ACCESS ENGINE LIB INFO";
static_assert(sizeof kLibInfoTitle - 1 == kLibInfoTitleLength);
constexpr int32_t kLibInfoFlags = 6;
constexpr int32_t kSizeUnknown = -1, kFreeSizeUnknown = 4;

// Item i: its label's message number and the ConnectionRecord text it shows.
struct InfoItem {
  int32_t message;
  CountedText ConnectionRecord::*value;
};
constexpr InfoItem kInfoItems[kLibInfoItemCount] = {
    {89, &ConnectionRecord::schema},
    {90, &ConnectionRecord::user},
    {91, &ConnectionRecord::serverVersionText},
    {92, &ConnectionRecord::driverName},
    {93, &ConnectionRecord::driverVersionText},
};

constexpr int32_t kTypeDescription = 1, kTypeSupport = 4, kTypeTitle = 11, kTypeEngineNumber = 12;
constexpr int32_t kEngineNumber = 81;
constexpr char kDescriptionTitle[] = "Quillon to Impala";
// The engine's "not handled here": the support module has no description routine.
constexpr StatusCode kNotHandledHere = 0x80B;

constexpr std::string_view kOuterStart = "DRIVER=SQL;CONOPTS=(";
constexpr std::string_view kInnerStart = "DRIVER=IMPALA;";
constexpr int32_t kLocalRoom = 5000;   // characters of the single-byte description, its NUL included

StatusCode leave(StatusCode rc, const char* routine) {
  if (engineTraceOn()) coreTrace("IMPALA:  Exit %s, rc = 0x%.8x", routine, rc);
  return rc;
}

// The single-byte description. A piece that reaches the end of the area may
// have been cut, and more pieces always follow it, so a full area means the
// description does not fit.
struct Description {
  char area[kLocalRoom + 1];
  BoundedText text{area, static_cast<int32_t>(sizeof area)};

  ~Description() { wipe(area, sizeof area); }
  bool overflowed() const { return text.used >= kLocalRoom; }
  void piece(std::string_view s) { text.counted(s); }
  void pair(const char* key, std::string_view value) { text.pair(key, value); }
  // KEY="value"; with every quotation mark in the value doubled.
  void quoted(const char* key, std::string_view value) {
    text.print("%s=\"", key);
    for (size_t q; (q = value.find('"')) != std::string_view::npos; value.remove_prefix(q + 1))
      text.counted(slice(value, 0, q + 1)), text.print("\"");
    text.counted(value);
    text.print("\";");
  }
  // What another routine writes at the end with the room left.
  template <typename F>
  void written(F write) {
    if (text.left() > 1) text.advance(write(text.end(), text.left()));
  }
};

void build(Description& d, OptionSet* lib, int32_t vendor, std::string_view libraryName) {
  using namespace libopt;
  using libopts::hasValue;
  d.piece(kOuterStart);
  d.piece(kInnerStart);
  // The schema the connection uses: SCHEMA wins over DATABASE, as at connect.
  const int32_t schemaRow = hasValue(lib, kSchema) ? kSchema : kDatabase;
  if (hasValue(lib, schemaRow) && !libopts::text(lib, schemaRow).empty()) d.pair("SCHEMA", libopts::text(lib, schemaRow));
  if (hasValue(lib, kDatasrc)) {
    d.pair("IMPALA_DSN", libopts::text(lib, kDatasrc));
    d.piece(vendor == kVendorDataDirect ? "CONOPTS=(UseCurrentSchema=1;" : "CONOPTS=(");
  } else {
    if ((libopts::given(lib, kPort) || hasValue(lib, kServer)) && !libopts::text(lib, kPort).empty())
      d.pair("PORT", libopts::text(lib, kPort));
    d.piece("CONOPTS=(");
    d.written([&](char* at, int32_t room) { return printdriverprefix(lib, vendor, at, room); });
  }
  if (hasValue(lib, kImpalaPrincipal))
    d.written([&](char* at, int32_t room) { return printkerberosattrs(lib, vendor, at, room); });
  if (hasValue(lib, kConopts)) {
    d.piece(libopts::text(lib, kConopts));
    d.piece(";");
  }
  d.piece(");");
  if (hasValue(lib, kUser)) d.pair("UID", libopts::text(lib, kUser));
  if (hasValue(lib, kPwd)) d.pair("PWD", libopts::text(lib, kPwd));
  if (hasValue(lib, kHdfsTempdir)) d.quoted("HDFS_TEMPDIR", libopts::text(lib, kHdfsTempdir));
  if (hasValue(lib, kScratchDb)) d.quoted("SCRATCH_DB", libopts::text(lib, kScratchDb));
  d.piece("CATALOG=");
  d.piece(libraryName);
  d.piece(")");
}

StatusCode describeConnection(EngineControlBlock* ecb, LibraryRequest* request, ConnectionDescription* out) {
  if (request == nullptr || request->library == nullptr || out == nullptr) return IMP_BAD_FUNCTION_REQUEST;
  HostLibrary* library = request->library;
  OptionSet* lib = library->libnameOptions;
  if (lib == nullptr || lib->pool == nullptr) return IMP_BAD_FUNCTION_REQUEST;
  const int32_t vendor = getdrivervendor(lib);

  MemoryPool* pool = lib->pool;
  auto* work = static_cast<char*>(pool->mpAlloc(pool, kDescWorkSize, 0));
  auto fail = [&](StatusCode rc) {
    if (work != nullptr) {
      wipe(work, kDescWorkSize);
      pool->mpFree(pool, work, kDescWorkSize, 0);
    }
    out->work = nullptr;
    out->inner = nullptr;
    out->full = nullptr;
    return rc;
  };
  if (work == nullptr) return fail(X_ENOMEM);
  if (ecb->fwConnDescription == nullptr) return fail(kNotHandledHere);
  int32_t supportLength = 0;
  if (StatusCode rc = fwConnDescription(ecb, lib, 0, work, kDescSupportRoom, &supportLength)) return fail(rc);
  out->supportLength = supportLength < 0 ? 0 : supportLength > kDescSupportRoom ? kDescSupportRoom : supportLength;

  Description d;
  const std::string_view name(library->name, blanklen(library->name, sizeof library->name));
  build(d, lib, vendor, name);
  if (d.overflowed()) return fail(IMP_BAD_FUNCTION_REQUEST);

  // A description the host could not read back is no description.
  Transcoder* toText16 = ecb->privateBlock != nullptr ? ecb->privateBlock->sessionToText16 : nullptr;
  if (toText16 == nullptr) return fail(IMP_BAD_FUNCTION_REQUEST);
  const int32_t innerLength = d.text.used - static_cast<int32_t>(kOuterStart.size()) - 1;
  int64_t fullBytes = 0, innerBytes = 0;
  if (toText16->xcConvert(toText16, d.area, d.text.used, work + kDescFullOffset, kDescTextRoom, &fullBytes, 0) != 0 ||
      toText16->xcConvert(toText16, d.area + kOuterStart.size(), innerLength, work + kDescInnerOffset, kDescTextRoom,
                          &innerBytes, 0) != 0)
    return fail(IMP_BAD_FUNCTION_REQUEST);
  out->work = work;
  out->full = reinterpret_cast<char16_t*>(work + kDescFullOffset);
  out->fullLength = static_cast<int32_t>(fullBytes / 2);
  out->inner = reinterpret_cast<char16_t*>(work + kDescInnerOffset);
  out->innerLength = static_cast<int32_t>(innerBytes / 2);
  return 0;
}

}  // namespace

StatusCode iplibinf(EngineControlBlock* ecb, void* libraryRequest, LibInfoRecord** info) {
  if (engineTraceOn()) coreTrace("IMPALA:  Enter iplibinf");
  if (info == nullptr) return leave(IMP_BAD_FUNCTION_REQUEST, "iplibinf");
  *info = nullptr;
  auto* request = static_cast<LibraryRequest*>(libraryRequest);
  if (ecb == nullptr || ecb->pool == nullptr || request == nullptr || request->library == nullptr)
    return leave(IMP_BAD_FUNCTION_REQUEST, "iplibinf");
  ConnectionContext* conn = request->library->connection;
  ConnectionRecord* record = conn != nullptr ? conn->record : nullptr;
  if (record == nullptr) return leave(0, "iplibinf");   // not connected: nothing to tell

  MemoryPool* pool = ecb->pool;
  auto* made = static_cast<LibInfoRecord*>(pool->mpAlloc(pool, kLibInfoSize, kLibInfoFlags));
  if (made == nullptr) return leave(X_ENOMEM, "iplibinf");
  std::memcpy(made->titleText, kLibInfoTitle, kLibInfoTitleLength);
  made->title = made->titleText;
  made->titleLength = kLibInfoTitleLength;
  made->itemCount = made->itemCountAgain = kLibInfoItemCount;

  StatusCode last = 0;
  for (int32_t i = 0; i < kLibInfoItemCount; ++i) {
    CountedText& label = record->labels[i];
    if (label.text == nullptr) {
      const char* text = nullptr;
      int32_t length = 0;
      last = coreMsgText(kEngineMessageSet, kInfoItems[i].message, &text, &length);
      if (last != 0 && last != 1) {
        pool->mpFree(pool, made, kSizeUnknown, kFreeSizeUnknown);
        return leave(last, "iplibinf");
      }
      if (text == nullptr || length < 0) length = 0;
      // Without room for a copy the label stays empty and the item still goes in.
      if (auto* copy = static_cast<char*>(pool->mpAlloc(pool, length + 1, 0))) {
        if (length > 0) std::memcpy(copy, text, static_cast<size_t>(length));
        copy[length] = '\0';
        label = CountedText{length, length + 1, copy, pool};
      }
    }
    LibInfoItem& item = made->items[i];
    item.label = label.text;
    item.labelLength = label.text != nullptr ? label.length : 0;
    const CountedText& value = record->*kInfoItems[i].value;
    item.value = value.text;
    item.valueLength = value.text != nullptr ? value.length : 0;
  }
  *info = made;
  return leave(last, "iplibinf");
}

StatusCode iplibfre(EngineControlBlock* ecb, LibInfoRecord* info) {
  if (ecb != nullptr && ecb->pool != nullptr && info != nullptr)
    ecb->pool->mpFree(ecb->pool, info, kSizeUnknown, kFreeSizeUnknown);
  return 0;
}

StatusCode ipconinf(EngineControlBlock* ecb, void* libraryRequest, int32_t type, void* out) {
  if (engineTraceOn()) coreTrace("IMPALA:  Enter ipconinf, type %d", type);
  if (ecb == nullptr) return leave(IMP_BAD_FUNCTION_REQUEST, "ipconinf");
  StatusCode rc = X_ENOSUP;
  switch (type) {
    case kTypeDescription:
      rc = describeConnection(ecb, static_cast<LibraryRequest*>(libraryRequest), static_cast<ConnectionDescription*>(out));
      break;
    case kTypeSupport:
      rc = fwDescribeType4(ecb, out, libraryRequest);
      break;
    case kTypeTitle:
      rc = fwDescribeTitle(ecb, kDescriptionTitle, out);
      break;
    case kTypeEngineNumber:
      if (out == nullptr) {
        rc = IMP_BAD_FUNCTION_REQUEST;
      } else {
        const int32_t number = kEngineNumber;
        std::memcpy(out, &number, sizeof number);
        rc = 0;
      }
      break;
    default:
      break;
  }
  return leave(rc, "ipconinf");
}
