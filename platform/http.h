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
  std::vector<std::pair<std::string, std::string>> headers;  // name, value
  // A meter call must never block for long: a connection within connect_timeout_ms, the whole
  // transfer within total_timeout_ms, and a transfer that stays under low_speed_bytes_per_s for
  // low_speed_time_ms (whole seconds; a trickling or stalled server) is given up. 0 turns the
  // floor off. Tests make these short.
  int64_t connect_timeout_ms = 5000;
  int64_t total_timeout_ms = 15000;
  int64_t low_speed_bytes_per_s = 100;
  int64_t low_speed_time_ms = 5000;
  size_t max_body_bytes = 8u << 20;  // a longer body is kTooLarge
  int max_redirects = 5;
};

enum class HttpError {
  kNone,         // a response arrived, whatever its status
  kUnreachable,  // host not resolved, connection refused, a time-out or too slow a transfer
  kTooLarge,     // the body passed max_body_bytes
  kBadAddress,   // not an http or https address (also after a redirect)
  kOther         // TLS failure, too many redirects, broken transfer ...
};

struct HttpResponse {
  HttpError error = HttpError::kOther;
  int status = 0;            // the final response's status, 0 without one
  std::string content_type;  // the final response's Content-Type header
  // The final response's validators, as sent (empty when absent); a 304 answer has no body.
  std::string etag;           // ETag
  std::string last_modified;  // Last-Modified
  std::string body;           // raw bytes; empty unless error is kNone
};

class Http {
 public:
  virtual ~Http() = default;
  // Synchronous; certificates are verified and redirects followed up to max_redirects.
  virtual HttpResponse Get(const HttpRequest& request) = 0;
};

// The service of a program or plug-in that never fetches: every request fails with kOther, so
// that it need not load the HTTP library.
Http& NoHttp();

}  // namespace platform

#endif  // PLATFORM_HTTP_H_
