// The ODBC connection string of a library and the option copies its
// ConnectionRecord keeps for the life of the connection.
#include <cstring>

#include "connect/boundedtext.h"
#include "connect/connect.h"
#include "connect/connstrings.h"
#include "connect/libopts.h"
#include "frame/statuscodes.h"
#include "frame/statusnames.h"

namespace {

// A copy owned by the record: from the engine pool, else from the pool of
// the option's value; without any buffer the slot stays empty.
void copyText(CountedText& slot, const CountedText& source, MemoryPool* pool, MemoryPool* fallback) {
  // A null text or a negative length counts as empty. The size leaves room for the NUL even when
  // the source reports none: length 5 with capacity 5 gives 6 bytes, length 5 with capacity 8
  // gives 8.
  const int32_t length = source.text != nullptr && source.length > 0 ? source.length : 0;
  const int32_t size = source.capacity > length ? source.capacity : length + 1;
  MemoryPool* owner = pool;
  auto* buffer = static_cast<char*>(pool->mpAlloc(pool, size, 0));
  if (buffer == nullptr && fallback != nullptr && fallback != pool) {
    owner = fallback;
    buffer = static_cast<char*>(fallback->mpAlloc(fallback, size, 0));
  }
  if (buffer == nullptr) return;
  if (length > 0) std::memcpy(buffer, source.text, static_cast<size_t>(length));
  buffer[length] = '\0';
  // The slot records the pool that really supplied the buffer and the allocated size, because
  // freeconnstrings wipes and frees by these two values.
  slot = CountedText{length, size, buffer, owner};
}

}  // namespace

// Takes slot 1, the DBMS text, whereas libopts::text reads slot 0 by default. A row without a
// value leaves the record's slot as it was.
void copyoption(CountedText& slot, const OptionSet* libopts, int32_t row, MemoryPool* pool) {
  if (!libopts::hasValue(libopts, row)) return;
  const CountedText& source = libopts->table[row].value->slot[1];
  copyText(slot, source, pool, source.pool != nullptr ? source.pool : libopts->pool);
}

bool dsnwithserver(const OptionSet* libopts) {
  return libopts::hasValue(libopts, libopt::kDatasrc) && libopts::hasValue(libopts, libopt::kServer);
}
bool principalwithuser(const OptionSet* libopts) {
  using namespace libopt;
  using libopts::hasValue;
  return (hasValue(libopts, kUser) || hasValue(libopts, kPwd)) &&
         (hasValue(libopts, kImpalaPrincipal) || hasValue(libopts, kHdfsPrincipal));
}

// The view borrows the text, so it must not outlive the record slot it came from.
std::string_view countedview(const CountedText& t) {
  return t.text != nullptr && t.length > 0 ? std::string_view(t.text, static_cast<size_t>(t.length))
                                           : std::string_view();
}

StatusCode buildconnstring(ConnectionRecord* record, OptionSet* libopts, int32_t vendor, MemoryPool* pool) {
  using namespace libopt;
  using libopts::hasValue;
  const bool haveOptions = libopts != nullptr && libopts->table != nullptr;
  if (haveOptions && dsnwithserver(libopts)) return IMP_DSN_WITH_SERVER;
  // One byte more than the string may take: a string that fills it would
  // have been cut. A pool block, so that the host can see it wiped when freed.
  constexpr int32_t kScratchSize = kConnStringSize + 1;
  auto* buffer = static_cast<char*>(pool->mpAlloc(pool, kScratchSize, 0));
  if (buffer == nullptr) return X_ENOMEM;
  BoundedText out(buffer, kScratchSize);
  StatusCode rc = 0;
  if (haveOptions) {
    copyoption(record->user, libopts, kUser, pool);
    copyoption(record->password, libopts, kPwd, pool);
    if (hasValue(libopts, kDatasrc)) {
      copyoption(record->dsn, libopts, kDatasrc, pool);
      out.pair("DSN", libopts::text(libopts, kDatasrc));
      if (vendor == kVendorDataDirect) out.print("UseCurrentSchema=1;");
    } else {
      if (hasValue(libopts, kServer)) {
        copyoption(record->server, libopts, kServer, pool);
        out.advance(printdriverprefix(libopts, vendor, out.end(), out.left()));
      }
      if (hasValue(libopts, kPort)) {
        copyoption(record->port, libopts, kPort, pool);
        if (libopts::given(libopts, kPort) || hasValue(libopts, kServer))
          out.pair("PORT", libopts::text(libopts, kPort));
      }
    }
    if (hasValue(libopts, kDatabase)) {
      if (hasValue(libopts, kSchema)) {
        svcPutMsg(IMP_DATABASE_IS_SCHEMA);
      } else if (libopts->table[kSchema].value != nullptr) {
        // SCHEMA takes DATABASE's value for the life of the library.
        OptionEntry& schema = libopts->table[kSchema];
        OptionEntry& database = libopts->table[kDatabase];
        schema.value->slot[0] = database.value->slot[0];
        schema.value->slot[1] = database.value->slot[1];
        schema.present = 1;
        database.present = 0;
      }
    }
    if (hasValue(libopts, kSchema)) {
      out.pair("DATABASE", libopts::text(libopts, kSchema));
      copyoption(record->schema, libopts, kSchema, pool);
    }
    if (hasValue(libopts, kUser)) out.pair("UID", countedview(record->user));
    if (hasValue(libopts, kPwd)) out.pair("PWD", countedview(record->password));
    if (principalwithuser(libopts)) {
      rc = IMP_PRINCIPAL_WITH_USER;
    } else {
      if (hasValue(libopts, kImpalaPrincipal))
        out.advance(printkerberosattrs(libopts, vendor, out.end(), out.left()));
      if (hasValue(libopts, kConopts)) {
        out.counted(libopts::text(libopts, kConopts));
        out.print(";");
      }
      copyoption(record->conopts, libopts, kConopts, pool);
      copyoption(record->impalaPrincipal, libopts, kImpalaPrincipal, pool);
      copyoption(record->hdfsPrincipal, libopts, kHdfsPrincipal, pool);
    }
  }
  // A string the 1024-byte buffer could not hold whole would reach the driver
  // cut: refused, as an over-long connection description is. 1023 fit.
  if (rc == 0 && out.used > kConnStringSize - 1) rc = IMP_BAD_FUNCTION_REQUEST;
  if (rc == 0) {
    auto* text = static_cast<char*>(pool->mpAlloc(pool, out.used + 1, 0));
    if (text == nullptr) {
      rc = X_ENOMEM;
    } else {
      std::memcpy(text, buffer, static_cast<size_t>(out.used) + 1);
      record->connString = CountedText{out.used, out.used + 1, text, pool};
      if (haveOptions) copyoption(record->sqlFunctions, libopts, kSqlFunctions, pool);
      record->vendor = vendor;
    }
  }
  wipe(buffer, kScratchSize);  // it may hold the password
  pool->mpFree(pool, buffer, kScratchSize, 0);
  return rc;
}
