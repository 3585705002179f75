#include "platform/posix/posix_services.h"

namespace platform {
namespace {

// Placeholder until the feed fetch lands: every request fails.
class PosixHttpImpl final : public Http {
 public:
  HttpResponse Get(const HttpRequest&) override { return {}; }
};

}  // namespace

Http& PosixHttp() {
  static PosixHttpImpl* http = new PosixHttpImpl;
  return *http;
}

}  // namespace platform
