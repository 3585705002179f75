/*
 * Sets locale variables through ScopedEnv and checks the month names the platform returns for
 * them, with an empty string outside 1 to 12. The variables change between calls, so the names
 * have to follow the current environment.
 */
#include "platform/locale.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace platform {
namespace {

using testing_support::ScopedEnv;

TEST(LocaleTest, EnglishNamesUnderTheCLocale) {
  ScopedEnv all("LC_ALL", "C");
  EXPECT_EQ(NativePlatform().locale.MonthName(1), "January");
  EXPECT_EQ(NativePlatform().locale.MonthName(12), "December");
  EXPECT_EQ(NativePlatform().locale.MonthName(0), "");
  EXPECT_EQ(NativePlatform().locale.MonthName(13), "");
}

// The install script generates de_DE.UTF-8; without it this test fails.
TEST(LocaleTest, GermanNamesInWindows1252WithoutTouchingTheProcessLocale) {
  const locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(0));
  ASSERT_NE(german, static_cast<locale_t>(0)) << "locale de_DE.UTF-8 is not installed";
  freelocale(german);

  // Copied into a string because a later setlocale call may overwrite the buffer it returned.
  const std::string before = setlocale(LC_ALL, nullptr);
  ScopedEnv all("LC_ALL", "de_DE.UTF-8");
  EXPECT_EQ(NativePlatform().locale.MonthName(12), "Dezember");
  EXPECT_EQ(NativePlatform().locale.MonthName(3), "M\xE4rz");
  EXPECT_EQ(setlocale(LC_ALL, nullptr), before);

  // LC_TIME alone decides the names and their character set.
  ScopedEnv no_all("LC_ALL", nullptr);
  // LC_ALL and LC_CTYPE are both unset, so the character set cannot come from them; LANG below is
  // C, so German can only come from LC_TIME.
  ScopedEnv no_ctype("LC_CTYPE", nullptr);
  ScopedEnv time("LC_TIME", "de_DE.UTF-8");
  ScopedEnv lang("LANG", "C");
  EXPECT_EQ(NativePlatform().locale.MonthName(5), "Mai");
  EXPECT_EQ(NativePlatform().locale.MonthName(3), "M\xE4rz");
}

}  // namespace
}  // namespace platform
