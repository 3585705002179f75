// Getting a site's feed: loaded straight from its address, fetched over HTTP when that does not
// parse, or reloaded from the copy that disk-cache mode keeps.
#ifndef NEWS_FEED_FETCH_H_
#define NEWS_FEED_FETCH_H_

#include <cstdint>
#include <optional>
#include <string>

#include "news/news_plugin.h"

namespace news {

// The code the document component gives when the resource could not be reached.
inline constexpr int32_t kUnreachableCode = -2146697211;

// HostFolder + "plugins/Rendel/" + the trimmed site name + ".xml"; nullopt when the trimmed name
// is not a plain file name (empty, ".", "..", or holding "/" or "\"), so no feed can be written
// outside that folder.
std::optional<std::string> CacheFilePath(const Plugin& plugin, int32_t site_index);

// True when the site now holds a freshly loaded document, or kept its document because the
// server answered the conditional request (the validators of its last good answer) with 304 Not
// Modified; both count as a download. An unreachable address gives false (and in disk-cache mode
// moves the next-download date on); any other load failure tries the HTTP path once.
bool FetchFeed(Plugin& plugin, int32_t site_index);

// The request path: GET with the header "Get: VedUdave" (conditional like the direct load), the
// body decoded to text and parsed. A 304 keeps the document as FetchFeed does; any other response
// whose status is not 2xx counts as a failed request and changes nothing. A body that is not
// well-formed is read as far as it can be and taken when it still looks like a feed (TakesFeed);
// the host is told of its fault.
bool FetchFeedOverHttp(Plugin& plugin, const std::string& url, int32_t site_index);

// Replaces the site's document with its cache file and sets the next fetch time 10 ms short of
// a refresh interval; a missing or damaged file shows the "f2--> Nr: " box and changes nothing.
void LoadCachedFeed(Plugin& plugin, int32_t site_index);

// The body of a response as the request component's text: decoded by the charset of the
// Content-Type, else its byte-order mark, else its XML declaration, else as UTF-8; the result
// is UTF-8.
std::string ResponseText(const std::string& body, const std::string& content_type);

}  // namespace news

#endif  // NEWS_FEED_FETCH_H_
