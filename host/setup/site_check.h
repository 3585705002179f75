// Why a news meter shows nothing: its site's feed fetched once more by the host, to tell the user
// what the plug-in, whose meters only return text, cannot.
#ifndef HOST_SETUP_SITE_CHECK_H_
#define HOST_SETUP_SITE_CHECK_H_

#include <string>
#include <string_view>

namespace host {

// Whether a news meter's Windows-1252 text shows nothing of a feed: no letter or digit, as the
// layouts give for a feed that did not come (" * ", empty).
bool ShowsNoFeed(std::string_view cp1252);

// What went wrong fetching the feed at url, in words (empty when a feed came).
std::string SiteFetchProblem(const std::string& url);

}  // namespace host

#endif  // HOST_SETUP_SITE_CHECK_H_
