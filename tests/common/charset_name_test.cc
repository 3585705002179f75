/*
 * Feeds names to IsPlainCharsetName: letters, digits and the marks - _ : and . pass up to 40
 * characters, while an empty name, a slash, blank, comma, line break or zero byte inside the name
 * is refused.
 */
#include "common/charset_name.h"

#include <gtest/gtest.h>

#include <string>

namespace common {
namespace {

TEST(CharsetNameTest, OnlyPlainNamesPass) {
  const struct {
    std::string name;
    bool plain;
  } cases[] = {
      {"UTF-8", true},
      {"iso-8859-15", true},
      {"ISO_8859-1:1987", true},
      {"x.mac.roman", true},
      {std::string(40, 'a'), true},
      {std::string(41, 'a'), false},
      {"", false},
      {"ISO-8859-15//TRANSLIT", false},
      {"../../tmp/module", false},
      {"utf 8", false},
      {"utf-8\n", false},
      {std::string("utf-8\0x", 7), false},
      {"koi8-r,utf-8", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPlainCharsetName(c.name), c.plain) << c.name;
}

}  // namespace
}  // namespace common
