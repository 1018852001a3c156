// Engine information and prompt tests' fixture: the connect tests' engine and
// libraries, each library with the host's library request over it, the
// connection description read back as 2-byte text, and the vendor chosen by
// the options alone.
#pragma once
#include <algorithm>
#include <cstring>
#include <string>

#include "frame/inforecords.h"
#include "unit/connect/library.h"

namespace infotest {

// The host's record of a library and its request, as iplibinf and ipconinf read them.
struct Request {
  HostLibrary host{};
  LibraryRequest request{};
  Request(conntest::Library& lib, const std::string& name) {
    std::memset(host.name, ' ', sizeof host.name);
    std::memcpy(host.name, name.data(), std::min(name.size(), sizeof host.name));
    host.libnameOptions = lib.lib();
    host.connection = &lib.context;
    request.library = &host;
  }
};

// A type-1 answer, copied out; the work block goes back to the library's pool.
struct Described {
  StatusCode rc = 0;
  std::u16string full, inner;
  std::string support;
  ConnectionDescription record{};
};

class Engine : public conntest::Engine {
 protected:
  void SetUp() override {
    conntest::Engine::SetUp();
    for (const char* name : {"ZAV_IMPALA_USE_DATADIRECT", "ZAV_IMPALA_DRIVER_VENDOR", "ZAV_IMPALA_DRIVER_VERSION"})
      standin::setEnv(name, std::nullopt);
  }
  Request& request(conntest::Library& lib, const std::string& name = "MYLIB") {
    requests.push_back(std::make_unique<Request>(lib, name));
    return *requests.back();
  }
  Described describe(conntest::Library& lib, const std::string& name = "MYLIB") {
    Described d;
    std::memset(&d.record, 0xA5, sizeof d.record);
    d.rc = ipconinf(ecb, &request(lib, name).request, 1, &d.record);
    if (d.rc == 0) {
      d.full.assign(d.record.full, static_cast<size_t>(d.record.fullLength));
      d.inner.assign(d.record.inner, static_cast<size_t>(d.record.innerLength));
      d.support.assign(d.record.work, static_cast<size_t>(d.record.supportLength));
      lib.pool->mpFree(lib.pool, d.record.work, kDescWorkSize, 0);
    }
    return d;
  }
  std::vector<std::unique_ptr<Request>> requests;
};

// ASCII and Latin-1 bytes as 2-byte text.
inline std::u16string wide(const std::string& bytes) {
  std::u16string out;
  for (unsigned char c : bytes) out.push_back(c);
  return out;
}

}  // namespace infotest
