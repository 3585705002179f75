// HTTP GET over WinHTTP, the system's own stack and TLS, with the time-outs, body cap and
// redirect rules of the POSIX layer.
#include <windows.h>
#include <winhttp.h>

#include <memory>

#include "platform/win32/win32_services.h"

namespace platform {
namespace {

struct HandleCloser {
  void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

bool HasHttpScheme(std::string_view url) {
  auto starts_with_nocase = [&](std::string_view prefix) {
    if (url.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
      char c = url[i];
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (c != prefix[i]) return false;
    }
    return true;
  };
  return starts_with_nocase("http://") || starts_with_nocase("https://");
}

HttpError ErrorOf(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case ERROR_WINHTTP_TIMEOUT:
    case ERROR_WINHTTP_CONNECTION_ERROR:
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

class Win32HttpImpl final : public Http {
 public:
  HttpResponse Get(const HttpRequest& request) override {
    HttpResponse response;
    if (!HasHttpScheme(request.url)) {
      response.error = HttpError::kBadAddress;
      return response;
    }
    const uint64_t start = GetTickCount64();
    std::wstring url = WideFromCp1252(request.url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) {
      response.error = HttpError::kBadAddress;
      return response;
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
    path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    Handle session(WinHttpOpen(L"Mozilla/4.0", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) return response;
    const int connect = TimeoutOf(request.connect_timeout_ms);
    const int total = TimeoutOf(request.total_timeout_ms);
    WinHttpSetTimeouts(session.get(), connect, connect, total, total);
    Handle connection(WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0));
    if (!connection) {
      response.error = ErrorOf(GetLastError());
      return response;
    }
    const DWORD flags = parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0;
    Handle call(WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr,
                                   WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, flags));
    if (!call) return response;
    DWORD redirects = static_cast<DWORD>(request.max_redirects < 0 ? 0 : request.max_redirects);
    DWORD policy = redirects == 0 ? WINHTTP_OPTION_REDIRECT_POLICY_NEVER
                                  : WINHTTP_OPTION_REDIRECT_POLICY_ALWAYS;
    WinHttpSetOption(call.get(), WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
    if (redirects > 0) {
      WinHttpSetOption(call.get(), WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects,
                       sizeof redirects);
    }
    std::wstring headers;
    for (const auto& [name, value] : request.headers) {
      headers += WideFromCp1252(name + ": " + value) + L"\r\n";
    }
    if (!WinHttpSendRequest(
            call.get(), headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
            headers.empty() ? 0 : static_cast<DWORD>(-1L), WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
        !WinHttpReceiveResponse(call.get(), nullptr)) {
      response.error = ErrorOf(GetLastError());
      return response;
    }
    DWORD status = 0;
    DWORD size = sizeof status;
    WinHttpQueryHeaders(call.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    response.status = static_cast<int>(status);
    // A redirect still standing was not followed (too many): a failure, as on POSIX.
    if (status == 301 || status == 302 || status == 303 || status == 307 || status == 308) {
      response.error = HttpError::kOther;
      return response;
    }

    std::string body;
    for (;;) {
      if (GetTickCount64() - start > static_cast<uint64_t>(total)) {
        response.error = HttpError::kUnreachable;
        return response;
      }
      DWORD available = 0;
      if (!WinHttpQueryDataAvailable(call.get(), &available)) {
        response.error = ErrorOf(GetLastError());
        return response;
      }
      if (available == 0) break;
      if (body.size() + available > request.max_body_bytes) {
        response.error = HttpError::kTooLarge;
        return response;
      }
      const size_t old_size = body.size();
      body.resize(old_size + available);
      DWORD got = 0;
      if (!WinHttpReadData(call.get(), body.data() + old_size, available, &got)) {
        response.error = ErrorOf(GetLastError());
        return response;
      }
      body.resize(old_size + got);
    }

    wchar_t type[256] = {};
    DWORD type_size = sizeof type;
    if (WinHttpQueryHeaders(call.get(), WINHTTP_QUERY_CONTENT_TYPE, WINHTTP_HEADER_NAME_BY_INDEX,
                            type, &type_size, WINHTTP_NO_HEADER_INDEX)) {
      response.content_type = Cp1252FromWide(type);
    }
    response.error = HttpError::kNone;
    response.body = std::move(body);
    return response;
  }
};

}  // namespace

Http& Win32Http() {
  static Win32HttpImpl http;
  return http;
}

}  // namespace platform
