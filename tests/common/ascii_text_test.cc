#include "common/ascii_text.h"

#include <gtest/gtest.h>

#include <string>

namespace common {
namespace {

// Only A to Z fold: a Windows-1252 letter past 0x7F must not match its other case.
TEST(AsciiTextTest, ComparesIgnoringTheCaseOfAToZOnly) {
  const struct {
    const char* text;
    const char* other;
    bool equal, starts, contains;
  } cases[] = {
      {"TVDaten", "tvdaten", true, true, true},
      {"emptyt_id", "EmptyT", false, true, true},
      {"datetime", "TIME", false, false, true},
      {"Tim", "TIME", false, false, false},
      {"\xC4rger", "\xE4rger", false, false, false},  // Ä and ä
      {"x", "", false, true, true},
      {"", "", true, true, true},
      {"[]", "{}", false, false, false},  // the bytes 0x20 away from letters do not fold
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.other);
    EXPECT_EQ(EqualsIgnoringAsciiCase(c.text, c.other), c.equal);
    EXPECT_EQ(StartsWithIgnoringAsciiCase(c.text, c.other), c.starts);
    EXPECT_EQ(ContainsIgnoringAsciiCase(c.text, c.other), c.contains);
  }
}

TEST(AsciiTextTest, FoldsAToZOnly) {
  // Every byte but a to z and A to Z stays: Windows-1252 and UTF-8 letters, and @ [ ` {.
  const std::string text = "aZ@[`{\xE4\xC4\xC3\xA4\xFF";
  EXPECT_EQ(UpperAscii(text), "AZ@[`{\xE4\xC4\xC3\xA4\xFF");
  EXPECT_EQ(LowerAscii(text), "az@[`{\xE4\xC4\xC3\xA4\xFF");
  for (int c = 0; c < 256; ++c) {
    const char byte = static_cast<char>(c);
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    EXPECT_EQ(ToUpperAscii(byte) != byte || ToLowerAscii(byte) != byte, letter) << c;
  }
}

TEST(AsciiTextTest, TrimsSpacesAndTabsOnly) {
  EXPECT_EQ(TrimBlanks(" \t a b\t "), "a b");
  EXPECT_EQ(TrimBlanks("\r\na\n"), "\r\na\n");
  EXPECT_EQ(TrimBlanks(" \t "), "");
}

// One byte past 0x7F anywhere, before, inside or after the eight-byte words, is seen.
TEST(AsciiTextTest, SeesAHighByteAtEveryPlace) {
  for (size_t size = 0; size <= 19; ++size) {
    const std::string plain(size, 'a');
    EXPECT_TRUE(IsAscii(plain)) << size;
    for (size_t at = 0; at < size; ++at) {
      for (char high : {'\x80', '\xFF'}) {
        std::string text = plain;
        text[at] = high;
        EXPECT_FALSE(IsAscii(text)) << size << " " << at;
      }
    }
  }
  EXPECT_TRUE(IsAscii(std::string("a\0\x7F", 3)));
}

}  // namespace
}  // namespace common
