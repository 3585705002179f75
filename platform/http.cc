/*
 * Answers every request with a default HttpResponse: kOther, status 0 and no body.
 */
#include "platform/http.h"

namespace platform {
namespace {

class NoHttpImpl final : public Http {
 public:
  HttpResponse Get(const HttpRequest&) override { return HttpResponse{}; }
};

}  // namespace

Http& NoHttp() {
  static NoHttpImpl http;
  return http;
}

}  // namespace platform
