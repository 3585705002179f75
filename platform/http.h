// HTTP GET for feeds; only http and https.
#ifndef PLATFORM_HTTP_H_
#define PLATFORM_HTTP_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct HttpRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  int64_t connect_timeout_ms = 10000;
  int64_t total_timeout_ms = 30000;
  size_t max_body_bytes = 8u << 20;
  int max_redirects = 5;
};

enum class HttpError { kNone, kUnreachable, kTooLarge, kBadAddress, kOther };

struct HttpResponse {
  HttpError error = HttpError::kOther;
  int status = 0;            // the final response's status, 0 without one
  std::string content_type;  // the final response's Content-Type header
  std::string body;          // raw bytes
};

class Http {
 public:
  virtual ~Http() = default;
  virtual HttpResponse Get(const HttpRequest& request) = 0;
};

}  // namespace platform

#endif  // PLATFORM_HTTP_H_
