// The per-meter records of the news plug-in. NewsSlot is copied as one unit by pastemeter, so it
// stays a pointer-free record of fixed-size fields; text fields hold at most N - 1 characters.
#ifndef NEWS_NEWS_SLOT_H_
#define NEWS_NEWS_SLOT_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "common/fixed_field.h"

namespace news {

inline constexpr int16_t kSiteTypeNews = 1003;       // built-in layouts
inline constexpr int16_t kSiteTypeFreestyle = 1004;  // own item element and template
inline constexpr int16_t kStyleSingle = 0;
inline constexpr int16_t kStyleTicker = 1011;
inline constexpr int16_t kStyleList = 1012;

struct NewsSlot {
  int16_t SiteType;     // 1003, 1004; 0 in a fresh slot
  char SiteName[100];   // name in the site list
  int16_t SiteIndex;    // index of SiteName in NewsSiteTable; -1 when not in the list
  char StartZeile[32];  // first item number, or an attribute name to search
  char EndZeile[32];    // last item number, or the text to look for in that attribute
  int16_t Style;        // 0 single item, 1011 Ticker, 1012 List
  char KeyNode[100];    // Freestyle item element, optionally followed by ";attr;" names
  char Template[200];   // Freestyle template
  int16_t Refreshrate;  // minutes
  char RS[128];         // text removed from the output
  int32_t FLTHTML;      // 1 = strip markup from element texts
  int32_t FLTWrap;      // 1 = remove line feeds from element texts
  int32_t FLTHTMLCode;  // 1 = decode character references in the output
};
static_assert(std::is_trivially_copyable_v<NewsSlot>);
static_assert(std::is_standard_layout_v<NewsSlot>);

inline constexpr size_t kNewsTextSize = 2048;  // 2047 characters and the terminating zero

struct NewsOutput {
  // Tick count (ms) at or after which GetNews computes a new text; 0 = due now. Kept 64-bit so
  // the comparison with the tick counter never wraps.
  int64_t DueTime;
  char Text[kNewsTextSize];
};
static_assert(std::is_trivially_copyable_v<NewsOutput>);

using common::CopyToField;
using common::FieldString;

}  // namespace news

#endif  // NEWS_NEWS_SLOT_H_
