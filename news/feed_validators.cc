/*
 * Carries the ETag and Last-Modified of one answer over to the conditional headers of a later
 * request, with a three-line text as the stored form in between. Both values pass through
 * CleanValidator at each step, whether they come from a response or the text or go into a request
 * or the text. The address travels unchanged and is not compared here, so matching it to the
 * request is up to the caller of AddConditions.
 */
#include "news/feed_validators.h"

namespace news {
namespace {

constexpr size_t kMaxValidator = 1024;

constexpr std::string_view kAddressName = "Address: ";
constexpr std::string_view kEtagName = "ETag: ";
constexpr std::string_view kLastModifiedName = "Last-Modified: ";

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string CleanValidator(std::string_view value) {
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  // Measured after trimming; an overlong value is dropped whole, since a shortened validator would
  // no longer be the one the server sent.
  if (value.size() > kMaxValidator) return "";
  for (const char c : value) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the 0x20 test.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return "";
  }
  return std::string(value);
}

FeedValidators ValidatorsOf(const platform::HttpResponse& response, const std::string& address) {
  return {address, CleanValidator(response.etag), CleanValidator(response.last_modified)};
}

void AddConditions(const FeedValidators& validators, platform::HttpRequest& request) {
  // The struct's fields are public, so they may hold values that were never cleaned.
  const std::string etag = CleanValidator(validators.etag);
  const std::string last_modified = CleanValidator(validators.last_modified);
  if (!etag.empty()) request.headers.emplace_back("If-None-Match", etag);
  if (!last_modified.empty()) request.headers.emplace_back("If-Modified-Since", last_modified);
}

std::string ValidatorsFileText(const FeedValidators& validators) {
  if (validators.empty()) return "";
  // An address with a line break cannot be written back as one line: no validators then.
  if (validators.address.find_first_of("\r\n") != std::string::npos) return "";
  return std::string(kAddressName) + validators.address + "\n" + std::string(kEtagName) +
         CleanValidator(validators.etag) + "\n" + std::string(kLastModifiedName) +
         CleanValidator(validators.last_modified) + "\n";
}

FeedValidators ParseValidatorsFile(std::string_view text) {
  FeedValidators validators;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    // Without a final line break end is npos, and the line is all that remains.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (StartsWith(line, kAddressName)) {
      validators.address = std::string(line.substr(kAddressName.size()));
    } else if (StartsWith(line, kEtagName)) {
      validators.etag = CleanValidator(line.substr(kEtagName.size()));
    } else if (StartsWith(line, kLastModifiedName)) {
      validators.last_modified = CleanValidator(line.substr(kLastModifiedName.size()));
    }
  }
  // Validators without an address cannot be tied to a feed, so they are discarded too.
  if (validators.address.empty()) return {};
  return validators;
}

}  // namespace news
