// FormatFeedItems against a plain model of its rules that rebuilds and searches the whole output
// for every replacement, on generated feeds and templates whose values hold the template's own
// tags, form tags with the text before them, and come around the cuts at 255, 1023 and 2047.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/xml/xml_document.h"
#include "news/feed_format.h"
#include "news/markup.h"
#include "news/news_slot.h"

namespace news {
namespace {

// Makes one pass from left to right and continues after each match in the source text, so inserted
// text isn't searched again in the same call, even when `to` contains `from`. An empty `from` has
// to return early: it would match at the same position forever.
void ReplaceEverywhere(std::string& text, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::string result;
  size_t rest = 0;
  for (size_t found = text.find(from); found != std::string::npos; found = text.find(from, rest)) {
    result.append(text, rest, found - rest);
    result.append(to);
    rest = found + from.size();
  }
  result.append(text, rest, std::string::npos);
  text = std::move(result);
}

// The rules, step by step, for a line range given by plain numbers.
std::string ModelFormat(const common::XmlDocument& feed, const NewsSlot& slot,
                        std::string_view item_template, std::string_view key) {
  // The cut comes before any tag is looked for, so a tag that loses its '>' here stays in the
  // output as plain text.
  item_template = item_template.substr(0, 255);
  // The key is an element name or path, then attribute names that each end in ';'. For example,
  // "item;g;h;" gives the element "item" and the list "g;h;", while a key without ';' is all
  // element.
  const size_t split = key.find(';');
  const std::string element(key.substr(0, split));
  const std::string attributes(
      split == std::string_view::npos ? "" : key.substr(split + 1).substr(0, 127));
  const bool is_path = element.find('/') != std::string::npos;
  const common::XmlNodeList items = feed.GetElementsByTagName(element);
  int start = std::atoi(slot.StartZeile);
  // The end is raised to the start, so a reversed range still formats one line.
  int end = std::max(std::atoi(slot.EndZeile), start);
  // Clamping both ends to the item count keeps that one line: with two items, 3..4 becomes 2..2
  // and repeats the last item. With no items, 1..3 becomes 0..0, and the loop runs once at
  // position -1. Paths aren't clamped, so their lines may run beyond the list.
  if (!is_path) {
    start = std::min(start, items.Length());
    end = std::min(end, items.Length());
  }

  std::string out;
  for (int line = start; line <= end; ++line) {
    const int position = line - 1;
    const common::XmlNode item = items.Item(position);
    common::XmlNode line_item = item;
    if (is_path) {
      line_item = position < 0 ? common::XmlNode()
                               : feed.DocumentElement().SelectSingleNode(
                                     element + "[" + std::to_string(position) + "]");
    }
    size_t name_start = 0;
    // Only names closed by ';' are written, so "g;h" writes g alone and "item;g" writes nothing.
    // The space follows even when the value is empty.
    for (size_t semicolon = attributes.find(';'); semicolon != std::string::npos;
         semicolon = attributes.find(';', name_start)) {
      out += item.GetAttribute(attributes.substr(name_start, semicolon - name_start)) + " ";
      name_start = semicolon + 1;
    }
    // The template joins the output of the earlier lines, and the replacements below run over all
    // of it. Attribute values and text left by earlier lines can therefore still change.
    out += item_template;

    // Tags are taken from the template, not from the output, so tags spelled out by values don't
    // start a lookup of their own. A tag runs from a '<' to the next '>', which means "<<a>"
    // yields the tag "<a".
    size_t scan = 0;
    for (;;) {
      const size_t open = item_template.find('<', scan);
      if (open == std::string_view::npos) break;
      const size_t close = item_template.find('>', open + 1);
      if (close == std::string_view::npos) break;
      scan = close + 1;
      std::string tag(item_template.substr(open + 1, close - open - 1));
      int node = 0;
      // The number counts from 1 and the node index from 0, so "a Line#:2;" selects node 1.
      // Without a ';' the number runs to the end of the tag.
      if (const size_t mark = tag.find("Line#:"); mark != std::string::npos) {
        const size_t number = mark + 6;
        const size_t semicolon = tag.find(';', number);
        node = std::atoi(tag.substr(number, semicolon - number).c_str()) - 1;
        const std::string old_tag = tag;
        // One space before the marker goes with it: "b Line#:2; MyAttribut:u" becomes "b
        // MyAttribut:u", and "aLine#:3;" becomes "a".
        const size_t cut = mark > 0 && tag[mark - 1] == ' ' ? mark - 1 : mark;
        tag.erase(cut, semicolon == std::string::npos ? std::string::npos : semicolon + 1 - cut);
        // The shortened tag must also be put into the output, or the later search for it would
        // find nothing. In "<a Line#:2;><a>" both tags then read "<a>", so both receive the second
        // node's text.
        ReplaceEverywhere(out, old_tag, tag);
      }
      // The part before the marker is the node pattern and the part after its 11 characters is the
      // attribute name: "b MyAttribut:u" reads u from a node matching "b". If no space precedes
      // the marker, the whole tag serves as the pattern.
      if (const size_t mark = tag.find("MyAttribut:"); mark != std::string::npos) {
        const std::string pattern =
            mark > 0 && tag[mark - 1] == ' ' ? tag.substr(0, mark - 1) : tag;
        ReplaceEverywhere(out, "<" + tag + ">",
                          item.SelectNodes(pattern).Item(node).GetAttribute(tag.substr(mark + 11)));
        // Skipping the rest leaves attribute values untouched by the tag and line feed filters.
        continue;
      }
      std::string value;
      // A line item without text leaves the value empty, which removes the tag from the output.
      if (!line_item.Text().empty()) {
        // A tag with a slash is selected as a path and ignores the line number; other tags use it
        // to pick among the elements of that name.
        value = tag.find('/') != std::string::npos
                    ? line_item.SelectSingleNode(tag).Text()
                    : line_item.GetElementsByTagName(tag).Item(node).Text();
        // Filters work on the single value before it is inserted, so markup written in the
        // template itself isn't stripped.
        if (slot.FLTHTML == 1) value = StripTags(value);
        if (slot.FLTWrap == 1) value = RemoveLineFeeds(value);
      }
      // Values inserted earlier are searched too: with "<a><b>" and an a whose text is "<b>", the
      // text of b appears twice.
      ReplaceEverywhere(out, "<" + tag + ">", value);
    }
  }
  // The order matters: numeric references shrink before the cut at 1023, named ones are decoded
  // from what is left after it.
  if (slot.FLTHTMLCode == 1) {
    out = DecodeNumericEntities(out);
    out = DecodeNamedEntities(out.substr(0, std::min<size_t>(out.size(), 1023)));
  }
  return out.substr(0, std::min<size_t>(out.size(), 2047));
}

// Escaping '&' lets a value such as "&auml;" reach the formatter as those literal characters
// instead of being resolved by the XML parser. Quotes are escaped because the same text also goes
// into double-quoted attributes.
std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '<') {
      out += "&lt;";
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '"') {
      out += "&quot;";
    } else {
      out += c;
    }
  }
  return out;
}

// The lowest three bits of `filters` switch FLTHTML, FLTWrap and FLTHTMLCode in that order, so 5
// turns on the first and the last. All other fields start zeroed.
NewsSlot Slot(int start, int end, int filters) {
  NewsSlot slot{};
  CopyToField(slot.StartZeile, std::to_string(start));
  CopyToField(slot.EndZeile, std::to_string(end));
  slot.FLTHTML = filters & 1;
  slot.FLTWrap = (filters >> 1) & 1;
  slot.FLTHTMLCode = (filters >> 2) & 1;
  return slot;
}

// Element names and tags drawn from a few short names, so that values and literal text spell
// them out, whole or in parts.
constexpr const char* kNames[] = {"a", "b", "ab", "t"};

// Every choice draws from one seeded engine, so adding or reordering a draw changes the cases that
// the seeds stand for.
class Generator {
 public:
  explicit Generator(uint32_t seed) : random_(seed) {}

  // Gives 0 to n - 1; n must be at least 1, since the distribution needs a range that isn't empty.
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  // Text that spells out tags, their parts, references and line breaks.
  std::string Value() {
    // Pieces are joined without separators, so "<", "a" and ">" in a row also form a tag.
    static const char* const kPieces[] = {"<a>",
                                          "<b>",
                                          "<ab>",
                                          "<t/a>",
                                          "<",
                                          ">",
                                          "a",
                                          "b",
                                          "t",
                                          "x",
                                          " ",
                                          "\n",
                                          "&amp;",
                                          "&#065;",
                                          "&#038;#066;",
                                          "&auml;",
                                          "&quot;",
                                          "Line#:2;",
                                          "<a Line#:2;>",
                                          "MyAttribut:u",
                                          "<b MyAttribut:u>",
                                          "\xE4",
                                          "\x80",
                                          "<p>x</p>"};
    std::string text;
    const int count = Below(6);
    for (int i = 0; i < count; ++i) text += kPieces[Below(std::size(kPieces))];
    // Now and then long enough to reach a cut.
    if (Below(8) == 0) text += std::string(static_cast<size_t>(300 + Below(800)), 'y');
    return text;
  }

  std::string Template() {
    // The odd forms each reach a branch of their own: a line number without ';', one without a
    // space before it, and "<x>", an element that the feeds never contain.
    static const char* const kTags[] = {"<a>",
                                        "<b>",
                                        "<ab>",
                                        "<t/a>",
                                        "<a Line#:2;>",
                                        "<b Line#:1>",
                                        "<aLine#:3;>",
                                        "<t>",
                                        "<a MyAttribut:u>",
                                        "<b Line#:2; MyAttribut:u>",
                                        "<t/a MyAttribut:u>",
                                        "<x>"};
    static const char* const kLiterals[] = {"|",  "<",  ">",  "a", "b", " ",
                                            "%l", "<a", "b>", "&", ";", "#0"};
    std::string text;
    const int count = 1 + Below(7);
    for (int i = 0; i < count; ++i) {
      text +=
          Below(3) == 0 ? kLiterals[Below(std::size(kLiterals))] : kTags[Below(std::size(kTags))];
    }
    // A prefix of 240 to 259 characters moves the tags onto or past the template's cut.
    if (Below(10) == 0) text = std::string(static_cast<size_t>(240 + Below(20)), 'z') + text;
    return text;
  }

  std::string Feed() {
    std::string xml = "<rss><channel>";
    // Zero items is a wanted case, as it leads to the line at position -1.
    const int items = Below(4);
    for (int i = 0; i < items; ++i) {
      xml += "<item g=\"" + Escaped(Value()) + "\" h=\"" + std::to_string(i) + "\">";
      const int children = Below(6);
      for (int c = 0; c < children; ++c) {
        const std::string name = kNames[Below(std::size(kNames))];
        xml += "<" + name + " u=\"" + Escaped(Value()) + "\">";
        // A nested a gives the path "t/a" something to find.
        if (name == "t" && Below(2) == 0) xml += "<a>" + Escaped(Value()) + "</a>";
        xml += Escaped(Value()) + "</" + name + ">";
      }
      xml += "</item>";
    }
    return xml + "</channel></rss>";
  }

 private:
  std::mt19937 random_;
};

TEST(FeedFormatReferenceTest, GeneratedFeedsAndTemplatesGiveTheModelsText) {
  constexpr const char* kKeys[] = {"item", "item;g;", "item;g;h;", "item;g", "channel/item", "a"};
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    Generator generate(seed);
    const std::string xml = generate.Feed();
    common::XmlDocument feed;
    ASSERT_TRUE(feed.LoadXml(xml)) << xml;
    const std::string item_template = generate.Template();
    const std::string key = kKeys[generate.Below(std::size(kKeys))];
    // Starts run from -1 to 2 and ends from 0 to 4, which covers reversed ranges, lines below 1
    // and lines beyond the last item.
    const NewsSlot slot = Slot(generate.Below(4) - 1, generate.Below(5), generate.Below(8));
    ASSERT_EQ(FormatFeedItems(&feed, slot, item_template, key),
              ModelFormat(feed, slot, item_template, key))
        << "seed " << seed << "\nfeed " << xml << "\ntemplate " << item_template << "\nkey " << key
        << "\nlines " << slot.StartZeile << ".." << slot.EndZeile << " filters " << slot.FLTHTML
        << slot.FLTWrap << slot.FLTHTMLCode;
  }
}

// The cuts at their exact characters: a tag across the template's 255th character, a reference
// across the 1023rd (numeric ones are decoded before that cut, named ones after it), and text
// across the 2047th.
TEST(FeedFormatReferenceTest, CutsAtTheirExactCharacters) {
  common::XmlDocument feed;
  ASSERT_TRUE(feed.LoadXml("<rss><item><a>&amp;auml;</a><b>&amp;#228;</b><t>x</t></item></rss>"));
  // A three-character tag still fits at 252 and loses its '>' at 253; "<a Line#:1;>" has twelve
  // characters and fits up to 243.
  for (size_t before = 240; before <= 256; ++before) {
    for (const char* tag : {"<t>", "<a>", "<a Line#:1;>"}) {
      const std::string item_template = std::string(before, 'z') + tag + "|";
      const NewsSlot slot = Slot(1, 1, 0);
      EXPECT_EQ(FormatFeedItems(&feed, slot, item_template, "item"),
                ModelFormat(feed, slot, item_template, "item"))
          << before << " " << tag;
    }
  }
  // 4 turns on FLTHTMLCode alone; 0 runs the same texts without decoding or the cut at 1023.
  for (int filters : {0, 4}) {
    for (size_t before = 1010; before <= 1030; ++before) {
      for (const char* tag : {"<a>", "<b>", "<a><b>"}) {
        // A line of `before` characters from the attribute list, then the reference.
        const std::string xml = "<rss><item g=\"" + std::string(before - 1, 'y') +
                                "\"><a>&amp;auml;</a><b>&amp;#228;</b></item></rss>";
        common::XmlDocument long_feed;
        ASSERT_TRUE(long_feed.LoadXml(xml));
        const NewsSlot slot = Slot(1, 1, filters);
        const std::string text = FormatFeedItems(&long_feed, slot, tag, "item;g;");
        EXPECT_EQ(text, ModelFormat(long_feed, slot, tag, "item;g;")) << before << " " << tag;
      }
    }
  }
  for (size_t before = 2035; before <= 2050; ++before) {
    const std::string xml = "<rss><item g=\"" + std::string(before - 1, 'y') +
                            "\"><a>&amp;auml;\xE4</a></item><item><a>q</a></item></rss>";
    common::XmlDocument long_feed;
    ASSERT_TRUE(long_feed.LoadXml(xml));
    const NewsSlot slot = Slot(1, 2, 0);
    const std::string text = FormatFeedItems(&long_feed, slot, "<a>", "item;g;");
    EXPECT_EQ(text, ModelFormat(long_feed, slot, "<a>", "item;g;")) << before;
    // Checks the length apart from the model. The first line has `before` characters plus seven
    // from a, the second a space for its missing g plus "q", so `before` + 9 in all: 2044 at 2035,
    // exactly 2047 at 2038, and cut from there on.
    EXPECT_EQ(text.size(), std::min<size_t>(2047, before + 8 + 1)) << before;
  }
}

}  // namespace
}  // namespace news
