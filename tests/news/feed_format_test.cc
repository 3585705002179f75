/*
 * Checks how a feed document, a slot's line range, a template and a key together become one output
 * string. Parse builds the document and Lines builds the slot; the tests pass both to
 * FormatFeedItems and mostly compare the whole returned text, so a stray blank or an extra empty
 * line counts as a failure. The small inline feeds come first and pin down line choice, tags, key
 * attributes, filters and length cuts one at a time. The last two tests load stored feeds from
 * disk, first checking just the length limit and then exact texts.
 */
#include "news/feed_format.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/xml/xml_document.h"
#include "news/news_slot.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace news {
namespace {

// Three items: categories for the attribute search, two categories and two enclosures each for
// "Line#:", guids (not on the third) for the key's attribute list.
constexpr std::string_view kThreeItems =
    "<rss><channel><title>Channel</title>"
    "<item category=\"Sport\" guid=\"g1\"><title>T1</title><link>L1</link>"
    "<category>c1a</category><category>c1b</category>"
    "<enclosure url=\"u1a\"/><enclosure url=\"u1b\"/><source><name>S1</name></source></item>"
    "<item category=\"news\" guid=\"g2\"><title>T2</title><link>L2</link>"
    "<category>c2a</category><category>c2b</category></item>"
    "<item category=\"Motorsport\"><title>T3</title><link>L3</link></item>"
    "</channel></rss>";

// A failed load is reported with EXPECT because gtest's ASSERT macros need a function returning
// void. The test then goes on with whatever document the failed load left.
common::XmlDocument Parse(std::string_view text) {
  common::XmlDocument document;
  EXPECT_TRUE(document.LoadXml(text)) << text;
  return document;
}

// Sets only the two line fields. The filter flags keep their initial state, under which markup and
// entities pass through, so a test that wants a filter sets its flag afterwards.
NewsSlot Lines(std::string_view start, std::string_view end) {
  NewsSlot slot{};
  CopyToField(slot.StartZeile, start);
  CopyToField(slot.EndZeile, end);
  return slot;
}

// With the plain key "item" the range is clamped to the items there are and yields at least one
// line. The template ends in "|", so the bars count the lines even where the title is empty: "-1"
// to "1" gives "||T1|", two empty lines for -1 and 0, then the first item.
TEST(FeedFormatTest, ChoosesLinesByNumber) {
  const common::XmlDocument feed = Parse(kThreeItems);
  const struct {
    std::string_view start, end, expected;
  } cases[] = {
      {"2", "4", "T2|T3|"},   // clamped to the three items
      {"3", "1", "T3|"},      // an end below the start is the start
      {"0", "0", "|"},        // a line without an item: the template with empty values
      {"-1", "1", "||T1|"},   // no lower bound
      {"5", "9", "T3|"},      // both clamped
      {" 2 ", "2 ", "T2|"},   // blanks around the numbers
      {"\t2", "\t2", "T2|"},  // tabs are blanks too
      {"1.5", "2.5", "T2|"},  // halves go to the even neighbour
      {"1", "x", "T1|"},      // an end without a number is 0, below the start
      {"a b", "3", "|"},      // neither a number nor a word
      {"", "", "|"},          // the empty name is an attribute nothing has
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.start) + ".." + std::string(c.end));
    EXPECT_EQ(FormatFeedItems(&feed, Lines(c.start, c.end), "<title>|", "item"), c.expected);
  }
}

// A start that is a word rather than a number is taken as an attribute name, and the end field as
// the text to look for inside that attribute's value. The search settles on a single line, so each
// case yields exactly one bar.
TEST(FeedFormatTest, SearchesAnAttributeForTheLine) {
  const common::XmlDocument feed = Parse(kThreeItems);
  const struct {
    std::string_view attribute, wanted, expected;
  } cases[] = {
      {"category", "sport", "T3|"},  // Sport and Motorsport match; the last one wins
      {"category", "NEWS", "T2|"},   // letter case of the value and the search text ignored
      {"category", "golf", "|"},     // no match: line 0
      {"category", "", "T3|"},       // the empty text matches every non-empty value
      {"guid", "", "T2|"},           // an absent attribute never matches
      {"Category", "sport", "|"},    // the attribute name is exact
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.attribute) + "/" + std::string(c.wanted));
    EXPECT_EQ(FormatFeedItems(&feed, Lines(c.attribute, c.wanted), "<title>|", "item"), c.expected);
  }
}

TEST(FeedFormatTest, PathKeySelectsItemsByPositionWithoutClamping) {
  const common::XmlDocument feed = Parse(kThreeItems);
  EXPECT_EQ(FormatFeedItems(&feed, Lines("2", "4"), "<title>|", "channel/item"), "T2|T3||");
  // Two counters are at work: the slot's range picks the first item, and "Line#:2" picks the
  // second category within it.
  EXPECT_EQ(FormatFeedItems(&feed, Lines("1", "1"), "<category Line#:2;>", "channel/item"), "c1b");
}

// A template is used up to 255 characters: one of exactly 255 ends with a whole tag.
TEST(FeedFormatTest, TemplateOf255CharactersComesOutWhole) {
  const common::XmlDocument feed = Parse(kThreeItems);
  const std::string whole = std::string(248, 'x') + "<title>";
  // Guards the arithmetic the test rests on: 248 filler characters plus the 7 of "<title>" make
  // 255. With another length the two expectations below would no longer sit on either side of the
  // limit.
  ASSERT_EQ(whole.size(), 255u);
  EXPECT_EQ(FormatFeedItems(&feed, Lines("1", "1"), whole, "item"), std::string(248, 'x') + "T1");
  // One more character cuts the tag short, and a "<" without ">" stays as written.
  const std::string longer = "y" + whole;
  // The template is now 256 characters, so its final ">" is dropped. What comes out is 1 + 248 + 6
  // = 255 characters, with no title text in it.
  EXPECT_EQ(FormatFeedItems(&feed, Lines("1", "1"), longer, "item"),
            "y" + std::string(248, 'x') + "<title");
}

// All cases read the first item. "Line#:" counts from 1, its closing ";" may be missing, and a
// number without a matching element (0 or 9) gives an empty text instead of falling back to the
// first. "MyAttribut:" reads an attribute instead of the element's text, and a slash steps down to
// a child element.
TEST(FeedFormatTest, ReplacesEachTagForm) {
  const common::XmlDocument feed = Parse(kThreeItems);
  const struct {
    std::string_view item_template, expected;
  } cases[] = {
      {"<category>", "c1a"},
      {"<category Line#:2;>", "c1b"},
      {"<category Line#:2>", "c1b"},
      {"<category Line#:9;>", ""},
      {"<category Line#:0;>", ""},
      {"<enclosure MyAttribut:url>", "u1a"},
      {"<enclosure Line#:2; MyAttribut:url>", "u1b"},
      {"<enclosure MyAttribut:type>", ""},
      {"<source/name>", "S1"},
      {"<nothing>", ""},
      {"<title>+<title>", "T1+T1"},
      {"%l<title> * ", "%lT1 * "},
      {"<title>|<rest", "T1|<rest"},  // a "<" without ">" stays with the rest
      {"a<b", "a<b"},
      {"x>y<title>", "x>yT1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.item_template));
    EXPECT_EQ(FormatFeedItems(&feed, Lines("1", "1"), c.item_template, "item"), c.expected);
  }
}

// The "%l" and "%b" marks come out as written, so expanding them is not part of this function.
// Nothing is put between items either: a separator comes from the template and therefore also
// follows the last item.
TEST(FeedFormatTest, BuiltInLayouts) {
  const common::XmlDocument feed = Parse(kThreeItems);
  const NewsSlot slot = Lines("1", "2");
  EXPECT_EQ(FormatFeedItems(&feed, slot, "<title>%l<link>", "item"), "T1%lL1T2%lL2");
  EXPECT_EQ(FormatFeedItems(&feed, slot, "<title> * ", "item"), "T1 * T2 * ");
  EXPECT_EQ(FormatFeedItems(&feed, slot, "<title>%b", "item"), "T1%bT2%b");
}

// Each attribute named after the first ";" adds its value and one blank before the item. The blank
// stays when the attribute is absent, hence " T3|" for the third item. A name counts only once its
// own ";" closes it, so "item;guid" adds nothing and the trailing "x" is ignored.
TEST(FeedFormatTest, KeyAttributesPrecedeEachItem) {
  const common::XmlDocument feed = Parse(kThreeItems);
  const NewsSlot slot = Lines("1", "3");
  EXPECT_EQ(FormatFeedItems(&feed, slot, "<title>|", "item;guid;"), "g1 T1|g2 T2| T3|");
  EXPECT_EQ(FormatFeedItems(&feed, slot, "<title>|", "item;guid"), "T1|T2|T3|");
  EXPECT_EQ(FormatFeedItems(&feed, Lines("1", "1"), "<title>", "item;guid;category;x"),
            "g1 Sport T1");
  // The list counts 127 characters: a name whose ";" falls on the 128th is cut off.
  const std::string fits = "item;" + std::string(121, 'x') + ";guid;";
  // The count starts after "item;". Here 122 + 1 + 5 = 128, so the ";" closing "guid" is lost and
  // the name with it; with 121 the sum is exactly 127 and "g1" appears. The long name matches no
  // attribute and contributes just its blank.
  const std::string too_long = "item;" + std::string(122, 'x') + ";guid;";
  EXPECT_EQ(FormatFeedItems(&feed, Lines("1", "1"), "<title>", fits), " g1 T1");
  EXPECT_EQ(FormatFeedItems(&feed, Lines("1", "1"), "<title>", too_long), " T1");
}

TEST(FeedFormatTest, ValueHoldingALaterTagIsReplacedToo) {
  // CDATA keeps "<link>" as characters of the description; without it the parser would see an
  // unclosed element.
  const common::XmlDocument feed = Parse(
      "<rss><channel><item><description><![CDATA[see <link>]]></description><link>L1</link>"
      "</item></channel></rss>");
  // Once the description is filled in, the text reads "see <link> <link>", and the link tag then
  // replaces both, the one from the feed as well as the one from the template.
  EXPECT_EQ(FormatFeedItems(&feed, Lines("1", "1"), "<description> <link>", "item"), "see L1 L1");
}

TEST(FeedFormatTest, ItemWithoutTextGivesEmptyElementValues) {
  const common::XmlDocument feed =
      Parse("<rss><channel><item><enclosure url=\"u\"/></item></channel></rss>");
  EXPECT_EQ(
      FormatFeedItems(&feed, Lines("1", "1"), "<enclosure>|<enclosure MyAttribut:url>", "item"),
      "|u");
}

// The flags are switched on one after another and stay on, so the later expectations run with the
// earlier filters active too.
TEST(FeedFormatTest, FiltersElementTextsAndTheOutput) {
  const common::XmlDocument feed = Parse(
      "<rss><channel><item><title>&lt;p&gt;a &lt;b&gt;b&lt;/b&gt;&lt;/p&gt;</title>"
      "<link>x&#13;\ny</link><guid>&amp;auml;&amp;#039;&amp;lt;</guid>"
      "<comments>&amp;amp;#233;</comments><enclosure url=\"&lt;i&gt;\"/></item></channel></rss>");
  NewsSlot slot = Lines("1", "1");
  EXPECT_EQ(FormatFeedItems(&feed, slot, "<title>", "item"), "<p>a <b>b</b></p>");
  slot.FLTHTML = 1;
  EXPECT_EQ(FormatFeedItems(&feed, slot, "<title>", "item"), "a b");
  // Attribute values are never filtered.
  EXPECT_EQ(FormatFeedItems(&feed, slot, "<enclosure MyAttribut:url>", "item"), "<i>");
  slot.FLTWrap = 1;
  // Just the line feed goes; the carriage return stays. The feed writes it as "&#13;" because an
  // XML parser turns a literal CR LF into a single line feed.
  EXPECT_EQ(FormatFeedItems(&feed, slot, "<link>", "item"), "x\ry");
  // Taken before FLTHTMLCode is set: the other two filters leave entities alone. With it, "&auml;"
  // becomes the single byte E4 and "&#039;" an apostrophe, while "&lt;" is kept.
  EXPECT_EQ(FormatFeedItems(&feed, slot, "<guid>", "item"), "&auml;&#039;&lt;");
  slot.FLTHTMLCode = 1;
  EXPECT_EQ(FormatFeedItems(&feed, slot, "<guid>", "item"), "\xE4'&lt;");
  // Numeric references first: the "&#233;" that decoding "&amp;" leaves stays as it is.
  EXPECT_EQ(FormatFeedItems(&feed, slot, "<comments>", "item"), "&#233;");
}

TEST(FeedFormatTest, CutsTheOutput) {
  const std::string long_title(3000, 'x');
  const common::XmlDocument feed =
      Parse("<rss><channel><item><title>" + long_title + "</title></item></channel></rss>");
  NewsSlot slot = Lines("1", "1");
  EXPECT_EQ(FormatFeedItems(&feed, slot, "<title>", "item").size(), 2047u);
  slot.FLTHTMLCode = 1;
  // Setting FLTHTMLCode lowers the limit from 2047 to 1023 characters, even for a title without
  // any entity to decode.
  EXPECT_EQ(FormatFeedItems(&feed, slot, "<title>", "item").size(), 1023u);
}

TEST(FeedFormatTest, MissingDocumentGivesTheTemplateWithEmptyValues) {
  EXPECT_EQ(FormatFeedItems(nullptr, Lines("1", "2"), "<title>|", "item"), "|");
  EXPECT_EQ(FormatFeedItems(nullptr, Lines("1", "2"), "<title>|", "channel/item"), "||");
  const common::XmlDocument empty;
  EXPECT_EQ(FormatFeedItems(&empty, Lines("2", "3"), "<title>|", "item;guid;"), " |");
}

// The bounds are the ends of the signed 16-bit range, where a counter of that width would wrap
// after 32767 and never finish. Each empty line gives " .", so the 65536 lines far exceed the
// limit and the output is full long before the first real item.
TEST(FeedFormatTest, WidestLineRangeEnds) {
  const common::XmlDocument feed = Parse(kThreeItems);
  const std::string text =
      FormatFeedItems(&feed, Lines("-32768", "32767"), "<title>.", "channel/item;guid;");
  EXPECT_EQ(text.size(), 2047u);
  EXPECT_EQ(text.substr(0, 4), " . .");
}

// Every line leaves a "<" in the output that no tag removes; each replacement used to search
// the whole output again from it (seconds for the widest range).
TEST(FeedFormatTest, WidestRangeOverAFeedWithoutItemsLeavesEveryLine) {
  const common::XmlDocument feed = Parse("<rss/>");
  std::string expected;
  // Each line gives four characters: the blank for the absent guid, "a", nothing for the tag, then
  // "c<". The loop stops after 512 rounds at 2048 characters, and the resize drops the final "<".
  for (int line = -32768; line <= 32767 && expected.size() < 2047; ++line) expected += " ac<";
  expected.resize(2047);
  EXPECT_EQ(FormatFeedItems(&feed, Lines("-32768", "32767"), "a<b>c<", "channel/item;guid;"),
            expected);
}

// The line number check looks at which characters occur, not at whether they form a number:
// "+1,5e-3/." and a lone "E" pass. The two answers are independent, as "12" is both and "a b"
// neither. A blank rules out both, although FormatFeedItems accepts blanks around a number.
TEST(FeedFormatTest, LineNumberTextAndPlainWord) {
  const struct {
    std::string_view text;
    bool line_number, plain_word;
  } cases[] = {
      {"12", true, true},          {"+1,5e-3/.", true, false}, {"E", true, true},
      {"", false, true},           {"category", false, true},  {"a b", false, false},
      {"rdf:about", false, false}, {"1 ", false, false},       {"\xE4", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(IsLineNumberText(c.text), c.line_number);
    EXPECT_EQ(IsPlainWord(c.text), c.plain_word);
  }
}

std::string FeedPath(std::string_view relative) {
  return testing_support::TestDataPath(std::string("feeds/") + std::string(relative));
}

// Nothing is compared with an expected text here; the point is that every stored feed, malformed
// ones included, can be formatted within the length limit. The range from -2 to 100 reaches below
// the first line, and the second slot takes the attribute search.
TEST(FeedFormatTest, FormatsEveryStoredFeed) {
  NewsSlot all_filters = Lines("-2", "100");
  all_filters.FLTHTML = all_filters.FLTWrap = all_filters.FLTHTMLCode = 1;
  const NewsSlot search = Lines("about", "http");
  const struct {
    const NewsSlot* slot;
    std::string_view item_template, key;
  } runs[] = {
      {&all_filters, "<title>%l<link>", "item"},
      {&all_filters, "<description Line#:2;> <enclosure MyAttribut:url> <dc:creator>",
       "item;rdf:about;guid;"},
      {&all_filters, "<title> * <link>", "channel/item"},
      {&search, "<title>%b", "item"},
  };
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(FeedPath(""))) {
    if (!entry.is_regular_file()) continue;
    ++files;
    SCOPED_TRACE(entry.path().string());
    common::XmlDocument feed;
    feed.Load(entry.path().string(),
              platform::FileReaderOf(
                  platform::NativeFiles()));  // malformed files leave an empty document
    for (const auto& run : runs) {
      EXPECT_LE(FormatFeedItems(&feed, *run.slot, run.item_template, run.key).size(), 2047u);
    }
  }
  // Shows that the walk really found the feeds, since an empty folder would otherwise pass. Adding
  // or removing a file under "feeds" means changing this number.
  EXPECT_EQ(files, 37);
}

TEST(FeedFormatTest, ReadsRealFeeds) {
  // The expected texts hold one byte per letter whatever the file's own encoding, for example DF
  // for a sharp s. Some literals are split after an escape because "\x" takes in every hex digit
  // that follows: "\xFC" directly before "bernimmt" would swallow the "b".
  const struct {
    std::string_view file, key, start, end, item_template;
    bool filters;  // FLTHTML and FLTHTMLCode
    std::string_view expected;
  } cases[] = {
      {"wellformed/rome-rss_2.0.xml", "item", "1", "2", "<title>|", false,
       "rss_2.0.channel.item[0].title|rss_2.0.channel.item[1].title|"},
      {"wellformed/miniflux-rdf_UTF8.xml", "item", "1", "2", "<title>|", false,
       "OLED-TVs: Vorsichtsma\xDFnahmen gegen Einbrennen|Mega-Deal: IBM \xFC"
       "bernimmt Red Hat|"},
      {"encoding/feedrs-rss_1.0_iso8859.xml", "item", "1", "1", "<title>", false,
       "Digitalministerium: Neue Glasfaserf\xF6rderung mit Schnellkasse"},
      {"encoding/feedrs-rss_2.0_encoding_1.xml", "item", "1", "1", "<title>", false,
       "Revolu\xE7\xE3o nas telas com pontos qu\xE2nticos impressos em 3D"},
      {"wellformed/feedrs-rss_2.0_spiegel.xml", "item", "1", "1", "<title>", false,
       "07.02. \x96 die Wochenvorschau: Lockdown-Verl\xE4ngerung, Kriegsverbrecher vor Gericht, "
       "Super Bowl, Karneval"},
      {"wellformed/feedrs-rss_2.0_spiegel.xml", "channel", "1", "1", "<description>", true,
       "Die wichtigsten Nachrichten des Tages &ndash; erg\xE4nzt um Meinungen und Empfehlungen "
       "aus der SPIEGEL-Redaktion. Wochentags aktualisieren wir morgens, mittags und abends "
       "unsere Meldungen. Am Wochenende blicken wir zur\xFC"
       "ck auf die vergangene Woche &ndash; und erkl\xE4ren, was in der n\xE4"
       "chsten Woche wichtig wird."},
      {"wellformed/rome-rss_0.92.xml", "item", "2", "2",
       "<category Line#:2;>|<enclosure MyAttribut:url>", false,
       "rss_0.92.channel.item[1].category[1]|rss_0.92.channel.item[1].enclousure[0]^url"},
      {"wellformed/fp-item_multiple_dc_creator.xml", "item", "1", "1", "<dc:creator Line#:2>",
       false, "Second Author"},
      {"wellformed/fp-rdf_item_rdf_about.xml", "item;rdf:about;", "1", "1", "<title>", false,
       "http://example.org/1 "},
      {"wellformed/fp-escaped_apos.xml", "channel", "1", "1", "<title>", true, "it&apos;s correct"},
      {"encoding/fp-demoronize-3.xml", "item", "1", "1", "<description>", true, "don\x92t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::string(c.item_template));
    common::XmlDocument feed;
    // A feed that fails to load is reported with the parser's reason and skipped, so the remaining
    // rows still run.
    if (!feed.Load(FeedPath(c.file), platform::FileReaderOf(platform::NativeFiles()))) {
      ADD_FAILURE() << feed.ParseErrorReason();
      continue;
    }
    NewsSlot slot = Lines(c.start, c.end);
    // FLTWrap stays off in every row, so line feeds in the feed texts would show up in the result.
    slot.FLTHTML = slot.FLTHTMLCode = c.filters ? 1 : 0;
    EXPECT_EQ(FormatFeedItems(&feed, slot, c.item_template, c.key), c.expected);
  }
}

}  // namespace
}  // namespace news
