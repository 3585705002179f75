/*
 * Checks the text filters that turn feed markup into plain single-byte text. A table of inputs and
 * exact outputs goes through one dispatcher that picks the filter, so rows for different filters
 * share a loop. Tag removal is then compared with a second implementation on crafted, random and
 * real feed texts, for which no outputs are written down. The last tests fix the 1023-character
 * limit of named decoding and its table of Latin-1 names. The tests share no state and can run in
 * any order.
 */
#include "news/markup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/news/strip_tags_reference.h"
#include "tests/support/test_support.h"

namespace news {
namespace {

enum class Filter { kStripTags, kRemoveLineFeeds, kNumeric, kNamed, kRemoveText };

// The search text matters to kRemoveText alone; the other filters ignore it.
std::string Apply(Filter filter, std::string_view input, std::string_view search) {
  switch (filter) {
    case Filter::kStripTags:
      return StripTags(input);
    case Filter::kRemoveLineFeeds:
      return RemoveLineFeeds(input);
    case Filter::kNumeric:
      return DecodeNumericEntities(input);
    case Filter::kNamed:
      return DecodeNamedEntities(input);
    case Filter::kRemoveText:
      return RemoveText(input, search);
  }
  // Reached only by a value outside the enum, as each enumerator returns above.
  return {};
}

// Numeric references need three digits, so "&#39;" stays, as do codes 8 and 256. One replacement
// can complete another reference: "&#038;#065;" becomes "&#065;" and then "A". Order matters for
// names too: "&amp;copy;" ends as code 169, but "&amp;quot;" stops at "&quot;", so quotes have to
// be replaced before ampersands and the other names after them.
TEST(MarkupTest, FiltersGiveTheExpectedTexts) {
  const struct {
    Filter filter;
    std::string_view input;
    std::string_view expected;
    std::string_view search = {};
  } cases[] = {
      {Filter::kStripTags, "a <b>bold</b> text", "a bold text"},
      {Filter::kStripTags, "x<br>y<br>z", "xyz"},
      {Filter::kStripTags, "5 < 7 and more", "5 "},
      {Filter::kStripTags, "<no end", ""},
      {Filter::kStripTags, "a>b", "a>b"},
      {Filter::kStripTags, "", ""},
      // Deleting every copy of the first tag joins the pieces around a later copy into a new tag.
      {Filter::kStripTags, "<x>1<<x>x>2", "12"},
      {Filter::kStripTags, "a<p>b</p>c<p>d", "abcd"},
      {Filter::kRemoveLineFeeds, "line one\r\nline two\n", "line one\rline two"},
      {Filter::kNumeric, "&#039; and &#228;", "' and \xE4"},
      {Filter::kNumeric, "&#39; and &#8364;", "&#39; and &#8364;"},
      {Filter::kNumeric, "&#038;#065;", "A"},
      {Filter::kNumeric, "&#009;&#255;&#256;&#008;&#x41;", "\t\xFF&#256;&#008;&#x41;"},
      {Filter::kNumeric, "don&#146;t", "don\x92t"},
      {Filter::kNamed, "&lt; &gt; &apos; &iexcl;", "&lt; &gt; &apos; &iexcl;"},
      {Filter::kNamed, "&amp;copy;", "\xA9"},
      {Filter::kNamed, "&amp;quot;", "&quot;"},
      {Filter::kNamed, "&quot;a&quot; &amp;&nbsp;b",
       "\"a\" &\xA0"
       "b"},
      {Filter::kNamed, "&cent;&Auml;&auml;&szlig;&yuml;&AUML;", "\xA2\xC4\xE4\xDF\xFF&AUML;"},
      {Filter::kNamed, "&times;&divide;&ETH;&eth;&THORN;&thorn;", "\xD7\xF7\xD0\xF0\xDE\xFE"},
      {Filter::kRemoveText, "a - b - c", "abc", " - "},
      {Filter::kRemoveText, "T1 | T2 | ", "T1T2", " | "},
      {Filter::kRemoveText, "aaa", "a", "aa"},
      {Filter::kRemoveText, "abc", "abc", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.input));
    EXPECT_EQ(Apply(c.filter, c.input, c.search), c.expected);
  }
}

// The one-pass removal gives what the round-by-round rule gives: crafted texts where deleted
// tags join into new ones, random texts over the characters that matter, and real feeds.
TEST(MarkupTest, OnePassTagRemovalEqualsTheRoundByRoundRule) {
  // A deleted tag can come back in a later round. In "<a><b>x<<a>b>y<<b>a>z", removing "<a>"
  // leaves "<b>x<b>y<<b>a>z", removing "<b>" leaves "xy<a>z", and a new "<a>" has to go before
  // "xyz" is reached.
  std::vector<std::string> inputs = {
      "<x>1<<x>x>2",
      "<b>x<a>y<b>",
      "<b><x<x<x<b>c>d",
      "<a><b>x<<a>b>y<<b>a>z",
      "<<<<>>>>",
      "<<a>>",
      "<a<b>c<b>>d<a>",
      "<p>one</p><p>two<b>three</b></p><br/><img src=\"a>b\">",
      "<i><<i><i>>>",
      "<1><2>3<1>4<<1>2>5<<2>1>",
      "a<b<c>d<c>e>f<b<c>>g",
      "<>x<>",
      "><><",
      "<a>b<a>b<<a>b<a>>",
      "<t1><t2><t3><x<x<x<t1><t2><t3><x<x<x<t2>",
      std::string(300, '<') + ">" + std::string(300, '<') + ">",
  };
  // Remains full of "<" that stay pending while later pieces go in rounds far apart.
  std::string pending;
  for (int i = 0; i < 200; ++i) pending += "<t" + std::to_string(i) + ">";
  for (int i = 0; i < 100; ++i) pending += "<x";
  pending += "<t0>";
  // The even tags from <t2> to <t198> stand both at the front and here, so the rounds that reach
  // this tail are spread out while 100 unclosed "<x" wait before it.
  for (int i = 1; i < 100; ++i) pending += "<t" + std::to_string(2 * i) + ">x";
  inputs.push_back(pending);
  // The fixed seed and plain remainders, instead of a library distribution, give the same texts on
  // every run and platform, so a failure can be repeated.
  std::mt19937 random(12345);
  // Brackets are listed twice, which makes four picks in seven a bracket and nested or broken tags
  // frequent.
  const std::string_view alphabet = "<<>>ab/";
  for (int n = 0; n < 20000; ++n) {
    // Lengths run from 0 to 39, so empty texts occur too.
    std::string text(random() % 40, ' ');
    for (char& c : text) c = alphabet[random() % alphabet.size()];
    inputs.push_back(std::move(text));
  }
  // A missing folder throws here and fails the test instead of quietly leaving out the feeds.
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(testing_support::TestDataPath("feeds"))) {
    if (entry.is_regular_file())
      inputs.push_back(testing_support::ReadWholeFile(entry.path().string()));
  }
  for (const std::string& input : inputs) {
    // Stops at the first difference, so one defect does not print thousands of inputs.
    ASSERT_EQ(StripTags(input), ReferenceStripTags(input)) << input;
  }
}

TEST(MarkupTest, NamedDecodingKeepsAtMost1023Characters) {
  EXPECT_EQ(DecodeNamedEntities(std::string(1500, 'x')), std::string(1023, 'x'));
  // The cut comes before decoding: a reference across character 1023 is left broken.
  const std::string across = std::string(1020, 'x') + "&auml;";
  // The text has 1026 characters; the cut at 1023 leaves three of the reference's six.
  EXPECT_EQ(DecodeNamedEntities(across), std::string(1020, 'x') + "&au");
  const std::string before = std::string(1010, 'x') + "&auml;" + std::string(100, 'y');
  // Here the reference ends at 1016, inside the limit, so 7 of the 100 "y" fit. The result is
  // shorter than 1023 because the limit counts characters before decoding.
  EXPECT_EQ(DecodeNamedEntities(before), std::string(1010, 'x') + "\xE4" + std::string(7, 'y'));
}

// The names of codes 162 to 255 as HTML 4.01 writes them: each one decodes to its code.
TEST(MarkupTest, EveryLatin1NameDecodesToItsCode) {
  // The position in this list is the code minus 162, so the order must not change.
  static constexpr const char* kNames[] = {
      "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
      "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
      "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14",
      "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",
      "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",
      "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
      "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave",
      "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute",
      "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve",
      "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave", "uacute", "ucirc",
      "uuml",   "yacute", "thorn",  "yuml",
  };
  // Codes 162 to 255 are 94 values; a name lost or added would shift the codes after it.
  static_assert(std::size(kNames) == 94);
  std::string references;
  std::string expected;
  for (size_t i = 0; i < std::size(kNames); ++i) {
    const std::string reference = std::string("&") + kNames[i] + ";";
    const char code = static_cast<char>(162 + i);
    EXPECT_EQ(DecodeNamedEntities(reference), std::string(1, code)) << reference;
    references += reference;
    expected += code;
  }
  // The joined references stay below the 1023-character cut: 94 names of at most 8 characters with
  // "&" and ";" are 752 at the most.
  EXPECT_EQ(DecodeNamedEntities(references), expected);
}

}  // namespace
}  // namespace news
