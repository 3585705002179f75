// Feed formatting of any feed by any template, key, line range and filter switches. The input:
// a template line, a key line, the start and end line texts, a line of three switches ("1" on:
// markup, line feeds, character references), then the feed's bytes. The output never exceeds
// its cut lengths.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/xml/xml_document.h"
#include "fuzz/fuzz_support.h"
#include "news/feed_format.h"
#include "news/markup.h"
#include "news/news_slot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view item_template = fuzzing::TakeLine(input);
  const std::string_view key = fuzzing::TakeLine(input);
  news::NewsSlot slot{};
  news::CopyToField(slot.StartZeile, fuzzing::TakeLine(input));
  news::CopyToField(slot.EndZeile, fuzzing::TakeLine(input));
  const std::string_view switches = fuzzing::TakeLine(input);
  slot.FLTHTML = switches.size() > 0 && switches[0] == '1';
  slot.FLTWrap = switches.size() > 1 && switches[1] == '1';
  slot.FLTHTMLCode = switches.size() > 2 && switches[2] == '1';

  common::XmlDocument feed;
  feed.LoadBytes(input);
  const std::string text = news::FormatFeedItems(&feed, slot, item_template, key);
  FUZZ_CHECK(text.size() <= news::kNewsTextSize - 1);
  if (slot.FLTHTMLCode == 1) FUZZ_CHECK(text.size() <= news::kNamedEntityTextMax);
  // No document at all gives the template's copies with empty values.
  FUZZ_CHECK(news::FormatFeedItems(nullptr, slot, item_template, key).size() <=
             news::kNewsTextSize - 1);
  return 0;
}
