#include "host/output/text_output.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

TEST(TextOutputTest, DisplayTextWithAndWithoutLineBreakCodes) {
  const struct {
    std::string cp1252;
    const char* with_codes;     // "%l" and "%b" read as line breaks
    const char* without_codes;  // as a text is printed whole
  } cases[] = {
      {"a%lb%bc", "a\nb\nc", "a%lb%bc"},
      {"100%", "100%", "100%"},
      {"%x%L%B", "%x%L%B", "%x%L%B"},
      {"%%l", "%\n", "%%l"},
      {"a\r\nb\rc\nd", "a\nb\nc\nd", "a\nb\nc\nd"},
      {"\r\r\n", "\n\n", "\n\n"},
      {"tab\there", "tab\there", "tab\there"},
      {"\x80 \x84 M\xFCll \xA0", "\xE2\x82\xAC \xE2\x80\x9E M\xC3\xBCll \xC2\xA0",
       "\xE2\x82\xAC \xE2\x80\x9E M\xC3\xBCll \xC2\xA0"},
      // Controls, DEL and the code page's five unassigned bytes show as U+FFFD.
      {std::string("\x00\x01\x1B\x1F", 4), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\x7E\x7F", "~\xEF\xBF\xBD", "~\xEF\xBF\xBD"},
      {"\x81\x8D\x8F\x90\x9D\x9F",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xC5\xB8",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xC5\xB8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp1252);
    EXPECT_EQ(DisplayText(c.cp1252, true), c.with_codes);
    EXPECT_EQ(DisplayText(c.cp1252, false), c.without_codes);
  }
}

}  // namespace
}  // namespace host
