/*
 * Feeds literal texts to the functions that prepare meter text for status bars and widgets, and
 * compares the returned strings byte for byte. BarLine gets Windows-1252 input and is expected to
 * return UTF-8, so code page conversion, escaping and the treatment of %l are checked together.
 */
#include "host/bar_output.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(BarOutputTest, CapCountsCharactersAndNeverSplitsASequence) {
  // A cap of 0 means no limit. The euro literal is split because b is a hex digit and would
  // otherwise join the escape \xAC.
  const struct {
    const char* text;
    size_t cap;
    const char* expected;
  } cases[] = {
      {"abc", 0, "abc"},
      {"abc", 2, "ab"},
      {"\xC3\xA4\xC3\xB6\xC3\xBC", 2, "\xC3\xA4\xC3\xB6"},  // three umlauts, two kept whole
      {"a\xE2\x82\xAC"
       "b",
       2, "a\xE2\x82\xAC"},  // the euro sign is one character
      {"ab", 5, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CapCharacters(c.text, c.cap), c.expected);
  }
}

TEST(BarOutputTest, LinesPerConsumer) {
  // In one-line text %l becomes a space; the Waybar tooltip keeps it as an escaped \n.
  const struct {
    BarFormat format;
    const char* cp1252;
    const char* expected;
  } cases[] = {
      {BarFormat::kPlain,
       "20:15 Tatort%l21:45 M\xFC"
       "ll",
       "20:15 Tatort 21:45 M\xC3\xBCll"},
      {BarFormat::kWaybar, "A & B <i>%lC",
       "{\"text\": \"A &amp; B &lt;i&gt; C\", \"tooltip\": \"A &amp; B &lt;i&gt;\\nC\", "
       "\"class\": \"GetSendung\"}"},
      {BarFormat::kI3blocksJson, "say \"hi\"\\", "{\"full_text\": \"say \\\"hi\\\"\\\\\"}"},
      {BarFormat::kPolybar, "50%{F#f00}", "50%%{F#f00}"},
      {BarFormat::kConky, "costs $5", "costs $$5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp1252);
    EXPECT_EQ(BarLine(c.cp1252, c.format, 0, "GetSendung"), c.expected);
  }
}

TEST(BarOutputTest, WidgetTextKeepsLineBreaks) {
  EXPECT_EQ(WidgetText("a%lb%bc", BarFormat::kPlain, 0), "a\nb\nc");
  EXPECT_EQ(WidgetText("$x%ly", BarFormat::kConky, 0), "$$x\ny");
}

TEST(BarOutputTest, JsonEscapesControlCharacters) {
  EXPECT_EQ(JsonString(std::string("a\x01\tb", 4)), "\"a\\u0001\\tb\"");
}

}  // namespace
}  // namespace host
