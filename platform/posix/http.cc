// HTTP GET over libcurl.
#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "common/ascii_text.h"
#include "platform/posix/posix_services.h"

namespace platform {
namespace {

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// Checked before libcurl sees the address, because libcurl guesses a scheme when there is none.
bool HasHttpScheme(std::string_view url) {
  return common::StartsWithIgnoringAsciiCase(url, "http://") ||
         common::StartsWithIgnoringAsciiCase(url, "https://");
}

// Shared by Get and WriteBody through CURLOPT_WRITEDATA. too_large records why the callback
// stopped, which the result code of libcurl alone does not tell. It points to the body string, so
// that string must outlive the transfer.
struct BodySink {
  std::string* body;
  size_t limit;
  bool too_large = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t bytes = size * count;
  // A piece is taken whole or not at all: with a limit of 10 and 8 bytes held, 2 more fit, while 3
  // more make 11 and stop the transfer.
  if (sink->body->size() + bytes > sink->limit) {
    sink->too_large = true;
    return 0;  // aborts the transfer with CURLE_WRITE_ERROR
  }
  sink->body->append(data, bytes);
  return bytes;
}

HttpError ErrorOf(CURLcode code, bool too_large) {
  switch (code) {
    case CURLE_OK:
      return HttpError::kNone;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::kUnreachable;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpError::kTooLarge;
    case CURLE_WRITE_ERROR:
      // The code says only that WriteBody refused the data; the flag separates a body over the
      // limit from other causes.
      return too_large ? HttpError::kTooLarge : HttpError::kOther;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return HttpError::kBadAddress;
    default:
      return HttpError::kOther;
  }
}

// A header of the final response (after redirects), empty when it has none.
std::string LastHeader(CURL* curl, const char* name) {
  curl_header* header = nullptr;
  // Index 0 is the first header of that name and request -1 the last response of a redirect chain.
  // The header belongs to the curl handle, so its value is copied into the returned string.
  if (curl_easy_header(curl, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK) return "";
  return header->value != nullptr ? header->value : "";
}

class PosixHttpImpl final : public Http {
 public:
  // Runs one blocking transfer on a handle of its own. The status is filled in even when the
  // transfer fails, and is 0 when no response came; headers and body are filled in only on kNone.
  // A status such as 404 is no error here, so callers must look at status as well.
  HttpResponse Get(const HttpRequest& request) override {
    HttpResponse response;
    if (!HasHttpScheme(request.url)) {
      response.error = HttpError::kBadAddress;
      return response;
    }
    static std::once_flag global_init;
    // The global setup has to be complete before a handle is used; call_once lets parallel first
    // calls wait for it.
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return response;
    CURL* c = curl.get();

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const auto& [name, value] : request.headers) {
      const std::string line = name + ": " + value;
      curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
      if (grown == nullptr) return response;
      // curl_slist_append returns the head of the list, which from the second header on is the
      // pointer already held. Without the release, reset would free the list that was just
      // extended. On a null result the old list is untouched and still owned here.
      headers.release();
      headers.reset(grown);
    }

    std::string body;
    BodySink sink{&body, request.max_body_bytes};
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, static_cast<long>(request.max_redirects));
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout_ms));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_timeout_ms));
    if (request.low_speed_bytes_per_s > 0 && request.low_speed_time_ms > 0) {
      // libcurl counts the stretch in whole seconds; a part of one counts as one.
      curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT,
                       static_cast<long>(request.low_speed_bytes_per_s));
      // Rounds up: 1500 ms gives 2 seconds and 1000 ms gives 1. A short stretch thus never becomes
      // 0, which would turn the check off.
      curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME,
                       static_cast<long>((request.low_speed_time_ms + 999) / 1000));
    }
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);         // no SIGALRM in the host's process
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");  // the cap applies to the decoded bytes
    // Ends the transfer early when the server announces a larger size. WriteBody still counts,
    // since a size may be unannounced or grow when decoded.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    if (headers) curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    // Mapped after the transfer, when WriteBody has had its chance to set too_large.
    response.error = ErrorOf(code, sink.too_large);
    if (response.error != HttpError::kNone) return response;
    response.etag = LastHeader(c, "ETag");
    response.last_modified = LastHeader(c, "Last-Modified");
    const char* content_type = nullptr;
    // The call can succeed with a null pointer when the response has no such header. The text
    // belongs to the handle and is copied before the handle goes.
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK &&
        content_type != nullptr) {
      response.content_type = content_type;
    }
    response.body = std::move(body);
    return response;
  }
};

}  // namespace

Http& PosixHttp() {
  static PosixHttpImpl http;
  return http;
}

}  // namespace platform
