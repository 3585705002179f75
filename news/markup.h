// Text filters for feed texts: markup, line feeds, character references and a fixed search text.
// All texts are single-byte Windows-1252; a decoded reference yields the byte of the same code.
#ifndef NEWS_MARKUP_H_
#define NEWS_MARKUP_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace news {

// The longest text DecodeNamedEntities takes and gives.
inline constexpr size_t kNamedEntityTextMax = 1023;

// Repeatedly takes the first "<" and the first ">" after it and deletes every occurrence of that
// piece from the whole text; a "<" with no ">" after it cuts the text there. So "a>b" stays,
// "5 < 7" becomes "5 ".
std::string StripTags(std::string_view text);

// Deletes every line feed (10); carriage returns stay.
std::string RemoveLineFeeds(std::string_view text);

// Replaces "&#" + three decimal digits + ";" for the codes 009 to 255 by the byte of that code,
// code by code in ascending order, so a byte produced for a lower code can complete a reference of
// a higher one ("&#038;#065;" gives "A"). Other digit counts, hex forms and codes above 255 stay.
std::string DecodeNumericEntities(std::string_view text);

// Cuts the text to kNamedEntityTextMax characters, then replaces "&quot;", "&amp;", "&nbsp;" in
// that order and then the HTML 4.01 Latin-1 names from "&cent;" (162) to "&yuml;" (255) in code
// order. "&lt;", "&gt;", "&apos;" and "&iexcl;" stay. The result is at most kNamedEntityTextMax
// characters.
std::string DecodeNamedEntities(std::string_view text);

// Deletes every non-overlapping occurrence of search, scanning from the left; an empty search
// changes nothing.
std::string RemoveText(std::string_view text, std::string_view search);

}  // namespace news

#endif  // NEWS_MARKUP_H_
