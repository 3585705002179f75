// Formatting of a range of feed items by a template with tags such as "<title>".
#ifndef NEWS_FEED_FORMAT_H_
#define NEWS_FEED_FORMAT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "news/news_slot.h"

namespace common {
class XmlDocument;
}  // namespace common

namespace news {

inline constexpr size_t kFeedTemplateMax = 255;  // characters of a template that are used

// The meter's output text for the items of feed (null: the site has no document) selected by the
// slot's StartZeile and EndZeile: per line, the values of the key's attribute list, each followed
// by a blank, then a copy of item_template whose tags are replaced by the item's texts. The slot's
// FLTHTML and FLTWrap filter element texts, FLTHTMLCode decodes character references of the whole
// output (then cut to 1023 characters). Returns at most kNewsTextSize - 1 characters.
//
// key: an element name (or a path with "/"), optionally followed by ";" and attribute names each
// ended by ";". Tags: "<name>", "<name Line#:n;>" (n-th of that name, from 1), "<a/b>" (a path
// below the item), "<path MyAttribut:attr>" and "<path Line#:n; MyAttribut:attr>". A "<" without
// a ">" after it is copied as it stands with the rest of the template.
// Missing documents, elements and lines give empty values; nothing is reported.
std::string FormatFeedItems(const common::XmlDocument* feed, const NewsSlot& slot,
                            std::string_view item_template, std::string_view key);

// True when text is not empty and holds only the characters "+,-./0123456789Ee".
bool IsLineNumberText(std::string_view text);

// True when every character is an ASCII letter or digit; true for the empty text.
bool IsPlainWord(std::string_view text);

}  // namespace news

#endif  // NEWS_FEED_FORMAT_H_
