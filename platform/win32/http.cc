// HTTP GET over WinHTTP, the system's own stack and TLS, with the time-outs, speed floor, body
// cap and redirect rules of the POSIX layer. Redirects are followed here rather than by WinHTTP,
// so that a redirect to another scheme is refused the same way on both systems.
#include <winsock2.h>
// After winsock2.h:
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/win32/win32_services.h"

namespace platform {
namespace {

struct HandleCloser {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool HasHttpScheme(std::string_view url) {
  return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

// A Location against the address it came from: absolute, from the server's root, or beside the
// current path.
std::string Resolve(const std::string& base, const std::string& location) {
  const size_t scheme_end = location.find(':');
  const size_t first_slash = location.find('/');
  if (scheme_end != std::string::npos &&
      (first_slash == std::string::npos || scheme_end < first_slash)) {
    return location;  // has a scheme of its own
  }
  const size_t authority = base.find("://");
  const size_t path_start =
      authority == std::string::npos ? std::string::npos : base.find('/', authority + 3);
  const std::string origin = path_start == std::string::npos ? base : base.substr(0, path_start);
  if (location.rfind("//", 0) == 0) return base.substr(0, base.find(':') + 1) + location;
  if (!location.empty() && location.front() == '/') return origin + location;
  std::string path = path_start == std::string::npos ? "/" : base.substr(path_start);
  path = path.substr(0, path.find_first_of("?#"));
  return origin + path.substr(0, path.rfind('/') + 1) + location;
}

HttpError ErrorOf(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_TIMEOUT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
    // Wine hands on the socket's own codes for these.
    case WSAETIMEDOUT:
    case WSAECONNREFUSED:
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
      return HttpError::kUnreachable;
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
    case ERROR_WINHTTP_INVALID_URL:
      return HttpError::kBadAddress;
    default:
      return HttpError::kOther;
  }
}

int TimeoutOf(int64_t ms) {
  if (ms <= 0) return 1;
  return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

std::string TextHeader(HINTERNET call, DWORD which) {
  wchar_t text[1024] = {};
  DWORD size = sizeof text;
  if (!WinHttpQueryHeaders(call, which, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                           WINHTTP_NO_HEADER_INDEX)) {
    return "";
  }
  return Cp1252FromWide(text);
}

bool IsRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Closes a request handle when its time is up, which makes the call blocked on it fail: WinHTTP's
// own receive time-outs count from each received piece, so a server that trickles its response
// headers would hold the call for as long as it likes.
class Watchdog {
 public:
  Watchdog(HINTERNET call, int ms)
      : thread_([this, call, ms] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return disarmed_; })) {
            fired_ = true;
            WinHttpCloseHandle(call);
          }
        }) {}
  ~Watchdog() { Disarm(); }
  // True when the handle was closed by the watchdog (then it must not be closed again).
  bool Disarm() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      disarmed_ = true;
    }
    done_.notify_all();
    if (thread_.joinable()) thread_.join();
    return fired_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool disarmed_ = false;
  bool fired_ = false;
  std::thread thread_;
};

struct Answer {
  HttpResponse response;
  std::string location;  // of a redirect
};

// Sends the request and waits for the response head, which must be in within ms (the speed
// floor's time: a head is far below the bytes it asks for) and the whole fetch's. kNone when it
// came.
HttpError SendAndReceive(Handle& call, const std::wstring& headers, int ms) {
  bool received = false;
  DWORD error = 0;
  {
    Watchdog watchdog(call.get(), ms);
    received = WinHttpSendRequest(call.get(),
                                  headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                                  headers.empty() ? 0 : static_cast<DWORD>(-1L),
                                  WINHTTP_NO_REQUEST_DATA, 0, 0, 0) &&
               WinHttpReceiveResponse(call.get(), nullptr);
    error = received ? 0 : GetLastError();
    if (watchdog.Disarm()) {
      static_cast<void>(call.release());  // closed by the watchdog
      return HttpError::kUnreachable;
    }
  }
  return received ? HttpError::kNone : ErrorOf(error);
}

// The body, within the deadline, the speed floor and the cap.
HttpError ReadBody(HINTERNET call, const HttpRequest& request, uint64_t deadline,
                   std::string& body) {
  const bool floor = request.low_speed_bytes_per_s > 0 && request.low_speed_time_ms > 0;
  uint64_t window_start = GetTickCount64();
  size_t window_bytes = 0;
  for (;;) {
    const uint64_t at = GetTickCount64();
    if (at >= deadline) {
      return HttpError::kUnreachable;
    }
    // Below low_speed_bytes_per_s for a whole low_speed_time_ms: given up, as on POSIX.
    if (floor && at - window_start >= static_cast<uint64_t>(request.low_speed_time_ms)) {
      const double wanted = static_cast<double>(request.low_speed_bytes_per_s) *
                            static_cast<double>(at - window_start) / 1000.0;
      if (static_cast<double>(window_bytes) < wanted) {
        return HttpError::kUnreachable;
      }
      window_start = at;
      window_bytes = 0;
    }
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(call, &available)) {
      return ErrorOf(GetLastError());
    }
    if (available == 0) break;
    if (body.size() + available > request.max_body_bytes) {
      return HttpError::kTooLarge;
    }
    const size_t old_size = body.size();
    body.resize(old_size + available);
    DWORD got = 0;
    if (!WinHttpReadData(call, body.data() + old_size, available, &got)) {
      return ErrorOf(GetLastError());
    }
    body.resize(old_size + got);
    window_bytes += got;
  }
  return HttpError::kNone;
}

// One request without redirects; the deadline is the whole fetch's.
Answer FetchOnce(HINTERNET session, const std::string& url, const HttpRequest& request,
                 uint64_t deadline) {
  Answer answer;
  HttpResponse& response = answer.response;
  const std::wstring wide_url = WideFromCp1252(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide_url.c_str(), 0, 0, &parts)) {
    response.error = HttpError::kBadAddress;
    return answer;
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  const uint64_t now = GetTickCount64();
  if (now >= deadline) {
    response.error = HttpError::kUnreachable;
    return answer;
  }
  const int total = TimeoutOf(static_cast<int64_t>(deadline - now));
  const int connect = std::min(total, TimeoutOf(request.connect_timeout_ms));
  // A stalled server is given up after the speed floor's time, a trickling one below.
  const bool floor = request.low_speed_bytes_per_s > 0 && request.low_speed_time_ms > 0;
  const int receive = floor ? std::min(total, TimeoutOf(request.low_speed_time_ms)) : total;

  Handle connection(WinHttpConnect(session, host.c_str(), parts.nPort, 0));
  if (!connection) {
    response.error = ErrorOf(GetLastError());
    return answer;
  }
  const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
  Handle call(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                 WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
  if (!call) return answer;
  WinHttpSetTimeouts(call.get(), connect, connect, total, receive);
  DWORD response_timeout = static_cast<DWORD>(receive);
  WinHttpSetOption(call.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &response_timeout,
                   sizeof response_timeout);
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(call.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
  std::wstring headers;
  for (const auto& [name, value] : request.headers) {
    headers += WideFromCp1252(name + ": " + value) + L"\r\n";
  }
  response.error = SendAndReceive(call, headers, receive);
  if (response.error != HttpError::kNone) return answer;
  DWORD status = 0;
  DWORD size = sizeof status;
  WinHttpQueryHeaders(call.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  response.status = static_cast<int>(status);
  if (IsRedirect(response.status)) {
    answer.location = TextHeader(call.get(), WINHTTP_QUERY_LOCATION);
    if (!answer.location.empty()) {
      response.error = HttpError::kNone;
      return answer;
    }
  }

  std::string body;
  response.error = ReadBody(call.get(), request, deadline, body);
  if (response.error != HttpError::kNone) return answer;
  response.content_type = TextHeader(call.get(), WINHTTP_QUERY_CONTENT_TYPE);
  response.etag = TextHeader(call.get(), WINHTTP_QUERY_ETAG);
  response.last_modified = TextHeader(call.get(), WINHTTP_QUERY_LAST_MODIFIED);
  response.error = HttpError::kNone;
  response.body = std::move(body);
  return answer;
}

class Win32HttpImpl final : public Http {
 public:
  HttpResponse Get(const HttpRequest& request) override {
    HttpResponse response;
    if (!HasHttpScheme(request.url)) {
      response.error = HttpError::kBadAddress;
      return response;
    }
    const uint64_t deadline =
        GetTickCount64() + static_cast<uint64_t>(TimeoutOf(request.total_timeout_ms));
    Handle session(WinHttpOpen(L"Mozilla/4.0", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return response;
    std::string url = request.url;
    for (int hops = 0;; ++hops) {
      Answer answer = FetchOnce(session.get(), url, request, deadline);
      if (answer.response.error != HttpError::kNone || answer.location.empty()) {
        return answer.response;
      }
      if (hops >= request.max_redirects) {
        answer.response.error = HttpError::kOther;  // too many redirects
        return answer.response;
      }
      url = Resolve(url, answer.location);
      if (!HasHttpScheme(url)) {
        answer.response.error = HttpError::kBadAddress;
        return answer.response;
      }
    }
  }
};

}  // namespace

Http& Win32Http() {
  static Win32HttpImpl http;
  return http;
}

}  // namespace platform
