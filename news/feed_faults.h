// Feeds that are not well-formed: read as far as they can be on the request path, taken when
// they still look like a feed, and told to the host, whose meters only return text.
#ifndef NEWS_FEED_FAULTS_H_
#define NEWS_FEED_FAULTS_H_

#include <cstdint>
#include <string>

#include "news/news_plugin.h"

namespace common {
class XmlDocument;
}  // namespace common

namespace news {

// Whether a document loaded with recovery is a feed to take: one read without fault, or one
// read despite faults whose root element is a feed's (rss, RDF, feed), so that an HTML page in
// a feed's place never replaces the last good feed, and that stores as well-formed XML.
bool TakesFeed(const common::XmlDocument& document);

// Tells the host (message 40200) that the site's feed was taken despite fault, the parser's
// description of it.
void TellFeedFault(Plugin& plugin, int32_t site_index, const std::string& fault);

}  // namespace news

#endif  // NEWS_FEED_FAULTS_H_
