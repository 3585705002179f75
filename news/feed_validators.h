// The validators of a feed's last good answer (ETag, Last-Modified), sent back as If-None-Match /
// If-Modified-Since so that a server answers an unchanged feed with 304 and no body.
#ifndef NEWS_FEED_VALIDATORS_H_
#define NEWS_FEED_VALIDATORS_H_

#include <string>
#include <string_view>

#include "platform/http.h"

namespace news {

struct FeedValidators {
  std::string address;  // the address they were answered for; other addresses do not use them
  std::string etag;
  std::string last_modified;

  bool empty() const { return etag.empty() && last_modified.empty(); }
};

// A header value as it may go back to the server: blanks around it trimmed; empty when it is
// longer than 1024 bytes or holds a control character, so no value can add a header line.
std::string CleanValidator(std::string_view value);

// The validators a response carries, cleaned.
FeedValidators ValidatorsOf(const platform::HttpResponse& response, const std::string& address);

// Adds If-None-Match and If-Modified-Since for what the validators hold.
void AddConditions(const FeedValidators& validators, platform::HttpRequest& request);

// The text of the file kept beside a cache file, and back; a damaged file reads as empty
// validators.
std::string ValidatorsFileText(const FeedValidators& validators);
FeedValidators ParseValidatorsFile(std::string_view text);

}  // namespace news

#endif  // NEWS_FEED_VALIDATORS_H_
