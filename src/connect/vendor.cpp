// Which vendor's ODBC driver the engine asks for, decided by the environment
// and the libname options, and the pieces of the connection string that
// depend on it: the driver prefix and the Kerberos attributes.
#include <string_view>

#include "connect/boundedtext.h"
#include "connect/connect.h"
#include "connect/libopts.h"

namespace {

constexpr int32_t kEnvBufferSize = 31;

// One environment variable as the host reports it. The buffer starts zeroed
// and the length is clamped to its room less one, so the value is always
// ended and never read past what the buffer holds.
struct EnvValue {
  char text[kEnvBufferSize] = {};
  int32_t length = 0;
  bool counts = false;  // present and longer than one character
  std::string_view view() const { return {text, static_cast<size_t>(length)}; }
};

EnvValue readEnv(std::string_view name) {
  EnvValue v;
  int32_t reported = 0;
  const int32_t rc =
      coreGetEnv(name.data(), static_cast<int32_t>(name.size()), v.text, kEnvBufferSize, &reported);
  if (reported < 0) reported = 0;
  if (reported > kEnvBufferSize - 1) reported = kEnvBufferSize - 1;
  v.length = reported;
  for (int32_t i = reported; i < kEnvBufferSize; ++i) v.text[i] = '\0';
  v.counts = rc == 0 && reported >= 2;
  return v;
}

void upcase(EnvValue& v) { upcaseinplace(v.text, v.length); }

bool startsWith(std::string_view text, std::string_view prefix) { return slice(text, 0, prefix.size()) == prefix; }

// The DataDirect driver's version: the environment's when it counts and
// cannot end the driver name early, else 7.1.
EnvValue driverVersion() {
  EnvValue v = readEnv("ZAV_IMPALA_DRIVER_VERSION");
  if (v.counts && v.view().find_first_of(";{}") == std::string_view::npos) return v;
  EnvValue fallback;
  fallback.text[0] = '7', fallback.text[1] = '.', fallback.text[2] = '1';
  fallback.length = 3;
  fallback.counts = true;
  return fallback;
}

}  // namespace

int32_t getdrivervendor(OptionSet* libopts) {
  int32_t vendor = kVendorCloudera;
  EnvValue useDataDirect = readEnv("ZAV_IMPALA_USE_DATADIRECT");
  if (useDataDirect.counts) {
    upcase(useDataDirect);
    vendor = startsWith(useDataDirect.view(), "YES") ? kVendorDataDirect : kVendorCloudera;
  }
  EnvValue named = readEnv("ZAV_IMPALA_DRIVER_VENDOR");
  if (named.counts) {
    upcase(named);
    const std::string_view v = named.view();
    vendor = startsWith(v, "DATADIRECT") || startsWith(v, "PROGRESS") ? kVendorDataDirect
             : startsWith(v, "MAPR")                                 ? kVendorMapR
                                                                     : kVendorCloudera;
  }
  if (libopts == nullptr || libopts->table == nullptr) return vendor;
  if (libopts::given(libopts, libopt::kUseDatadirect) &&
      libopts::foldeq(libopts::text(libopts, libopt::kUseDatadirect), "YES"))
    vendor = kVendorDataDirect;
  if (libopts::given(libopts, libopt::kDriverVendor)) {
    const std::string_view v = libopts::text(libopts, libopt::kDriverVendor);
    vendor = libopts::foldeq(v, "DATADIRECT") || libopts::foldeq(v, "PROGRESS") ? kVendorDataDirect
             : libopts::foldeq(v, "MAPR")                                      ? kVendorMapR
                                                                               : kVendorCloudera;
  }
  return vendor;
}

int32_t printdriverprefix(OptionSet* libopts, int32_t vendor, char* out, int32_t room) {
  if (out == nullptr || room <= 0) return 0;
  BoundedText text(out, room);
  // Without SERVER the host name is empty rather than read from nowhere.
  const std::string_view host =
      libopts::hasValue(libopts, libopt::kServer) ? libopts::text(libopts, libopt::kServer) : std::string_view();
  switch (vendor) {
    case kVendorCloudera:
      text.print("DRIVER=Cloudera ODBC Driver for Impala;");
      break;
    case kVendorDataDirect: {
      const EnvValue version = driverVersion();
      text.print("DRIVER=DataDirect %s Impala Wire Protocol;UseCurrentSchema=1;", version.text);
      break;
    }
    case kVendorMapR:
      text.print("DRIVER=MapR Impala ODBC Driver;");
      break;
    default:
      return 0;
  }
  text.pair("HOST", host);
  return text.used;
}

int32_t printkerberosattrs(OptionSet* libopts, int32_t vendor, char* out, int32_t room) {
  if (vendor == kVendorDataDirect) {
    if (engineTraceOn()) coreTrace("IMPALA:  No Kerberos support for DataDirect yet.");
    return 0;
  }
  if (out == nullptr || room <= 0) return 0;
  const std::string_view principal = libopts::text(libopts, libopt::kImpalaPrincipal);
  const int32_t length = static_cast<int32_t>(principal.size());
  // service/host@realm; a separator at position 0 counts as none.
  int32_t slash = 0, at = 0;
  for (int32_t i = 0; i < length; ++i) {
    if (principal[i] == '/') slash = i;
    if (principal[i] == '@') at = i;
    if (slash != 0 && at != 0) break;
  }
  BoundedText text(out, room);
  const int32_t serviceLength = slash != 0 ? slash : at != 0 ? at : length;
  text.print("AuthMech=1;");
  text.pair("KrbServiceName", slice(principal, 0, static_cast<size_t>(serviceLength)));
  if (slash != 0) {
    // An '@' before the '/' leaves no host name between them.
    const int32_t hostLength = (at != 0 ? at : length) - slash - 1;
    text.pair("KrbFQDN", hostLength > 0 ? slice(principal, static_cast<size_t>(slash) + 1,
                                                        static_cast<size_t>(hostLength))
                                        : std::string_view());
  }
  if (at != 0) text.pair("KrbRealm", slice(principal, static_cast<size_t>(at) + 1));
  return text.used;
}
