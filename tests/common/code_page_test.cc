/*
 * Checks the conversions between Windows-1252 bytes, single code points, UTF-8 and UTF-16. Fixed
 * tables pin down the single-character and the string functions, and the last test holds the
 * string functions against each other over all 256 bytes. The rule behind them is that a byte
 * survives the way out and back, while a character without a byte becomes a question mark. The
 * tests share no state and can run in any order.
 */
#include "common/code_page.h"

#include <gtest/gtest.h>

#include <string>

namespace common {
namespace {

// Bytes to which the page gives no character (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the code point
// of the same number. Without that rule they would have no way back.
TEST(CodePageTest, MapsTheWindowsTable) {
  const struct {
    unsigned char byte;
    char32_t code_point;
  } cases[] = {
      {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081},
      {0x82, 0x201A}, {0x8A, 0x0160}, {0x8D, 0x008D}, {0x8E, 0x017D}, {0x8F, 0x008F},
      {0x90, 0x0090}, {0x91, 0x2018}, {0x96, 0x2013}, {0x9D, 0x009D}, {0x9E, 0x017E},
      {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xC4, 0x00C4}, {0xE4, 0x00E4}, {0xFC, 0x00FC},
      {0xFF, 0x00FF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    EXPECT_EQ(Cp1252ToCodePoint(c.byte), c.code_point);
    EXPECT_EQ(static_cast<unsigned char>(CodePointToCp1252(c.code_point)), c.byte);
  }
}

TEST(CodePageTest, UnmappableBecomesQuestionMark) {
  // U+0080 is refused although the byte 0x80 exists: that byte stands for U+20AC, so accepting
  // both would make two characters share it.
  for (char32_t code_point : {0x0080u, 0x0100u, 0x20ADu, 0x4E2Du, 0xFFFDu, 0x1F600u, 0x110000u}) {
    SCOPED_TRACE(static_cast<unsigned>(code_point));
    EXPECT_EQ(CodePointToCp1252(code_point), '?');
  }
  // The literal is split because b is a hex digit and would otherwise be read as part of the
  // escape before it.
  EXPECT_EQ(Utf8ToCp1252("a\xE4\xB8\xAD"
                         "b\xF0\x9F\x98\x80"),
            "a?b?");
  EXPECT_EQ(Utf16ToCp1252(u"x\u4E2D\U0001F600y"), "x??y");
  // Each end of the surrogate ranges pairs into one character.
  EXPECT_EQ(Utf16ToCp1252(u"\U00010000\U0010FFFF"), "??");
  // A lone surrogate is no character.
  EXPECT_EQ(Utf16ToCp1252(std::u16string(1, char16_t{0xD800}) + u"a"), "?a");
}

TEST(CodePageTest, MalformedUtf8BecomesQuestionMarksByteByByte) {
  const struct {
    const char* utf8;
    const char* cp1252;
  } cases[] = {
      {"\xC3\xA4", "\xE4"},
      {"\xE2\x82\xAC", "\x80"},
      {"\xC3", "?"},                 // cut short at the end
      {"\xE2\x82", "??"},            // cut short at the end
      {"\xC3(", "?("},               // continuation missing
      {"\x80x", "?x"},               // stray continuation
      {"\xC0\xAF", "??"},            // overlong
      {"\xE0\x80\xAF", "???"},       // overlong
      {"\xED\xA0\x80", "???"},       // surrogate
      {"\xF4\x90\x80\x80", "????"},  // past U+10FFFF
      {"\xFF\xFE", "??"},            // never valid
      {"M\xC3\xA4rz", "M\xE4rz"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.utf8);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
  }
}

// Each sequence length at both of its ends, written and read back.
TEST(CodePageTest, Utf8LengthsAtTheirBounds) {
  const struct {
    char32_t code_point;
    const char* utf8;
  } cases[] = {
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.code_point));
    std::string written;
    AppendUtf8(c.code_point, written);
    EXPECT_EQ(written, c.utf8);
    size_t pos = 0;
    // DecodeUtf8 moves pos past the sequence it read, so pos must end at the full length.
    EXPECT_EQ(DecodeUtf8(written, pos), c.code_point);
    EXPECT_EQ(pos, written.size());
  }
}

TEST(CodePageTest, RoundTripsAllBytes) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  const std::string utf8 = Cp1252ToUtf8(all);
  EXPECT_EQ(Utf8ToCp1252(utf8), all);
  EXPECT_EQ(Utf16ToCp1252(Cp1252ToUtf16(all)), all);
  EXPECT_EQ(Cp1252ToUtf8("\x80\x81"), "\xE2\x82\xAC\xC2\x81");
  EXPECT_EQ(Cp1252ToUtf16("\x80\xFC"), u"\u20AC\u00FC");
}

}  // namespace
}  // namespace common
