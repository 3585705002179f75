/*
 * Tells whether a news text holds anything from a feed and puts the reason for a failed fetch into
 * words. ShowsNoFeed only scans the text it is given, while SiteFetchProblem makes a real request
 * and tests transport, status and body in that order, so the earliest failure is the one named.
 */
#include "host/setup/site_check.h"

#include "platform/http.h"
#include "platform/platform.h"

namespace host {

bool ShowsNoFeed(std::string_view cp1252) {
  for (size_t i = 0; i < cp1252.size(); ++i) {
    // The layouts' line breaks, %l and %b, are no text.
    if (cp1252[i] == '%' && i + 1 < cp1252.size() &&
        (cp1252[i + 1] == 'l' || cp1252[i + 1] == 'b')) {
      ++i;
      continue;
    }
    const auto byte = static_cast<unsigned char>(cp1252[i]);
    // From 0xC0 up Windows-1252 holds the accented letters; lower bytes such as the bullet 0x95
    // count as decoration. "%l*" shows no feed, "%l5" does.
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= 'a' && byte <= 'z') || byte >= 0xC0) {
      return false;
    }
  }
  return true;
}

std::string SiteFetchProblem(const std::string& url) {
  platform::HttpRequest request;
  request.url = url;
  const platform::HttpResponse response = platform::NativeHttp().Get(request);
  switch (response.error) {
    case platform::HttpError::kNone:
      break;
    case platform::HttpError::kUnreachable:
      return "no answer (the server is not found, refuses the connection or does not answer in "
             "time)";
    case platform::HttpError::kTooLarge:
      return "the answer is larger than the 8 MB a feed may have";
    case platform::HttpError::kBadAddress:
      return "not an http or https address (or redirected to one that is not)";
    case platform::HttpError::kOther:
      return "the transfer failed (a certificate, too many redirects or a broken connection)";
  }
  if (response.status != 200) {
    return "the server answered HTTP " + std::to_string(response.status);
  }
  // The body is not parsed; a single "<" is enough.
  if (response.body.find('<') == std::string::npos) return "the answer is no RSS or RDF feed";
  return "";
}

}  // namespace host
