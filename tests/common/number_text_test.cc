/*
 * Checks the writing of doubles as text and the reading of leading numbers from text, with the
 * shortcut that gives the value a written text would read as, without going through the text. The
 * shortcut is compared with the long way, NumberText followed by LeadingNumber, first on chosen
 * values and then on several hundred thousand. One test switches the numeric locale of the whole
 * process and has to put it back.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace common {
namespace {

// A number that is not negative gets a blank in the sign's place, and the zero before a decimal
// point is left out. At most 15 significant digits are written: 38357 + 1205/1440 keeps five
// digits before the point and ten after it. 999999999999999.9 would need 16, rounds up to 1E+15
// and so moves to the exponent form. NaN and infinity are written as zero.
TEST(NumberTextTest, WritesNumbers) {
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {5, " 5"},
      {-3, "-3"},
      {0.5, " .5"},
      {-0.5, "-.5"},
      {0, " 0"},
      {-0.0, " 0"},
      {12, " 12"},
      {1003, " 1003"},
      {100, " 100"},
      {0.84375, " .84375"},
      {38357.84375, " 38357.84375"},
      {2.5, " 2.5"},
      {0.1 + 0.2, " .3"},  // 15 significant digits hide the binary noise
      {1.0 / 3, " .333333333333333"},
      {38357 + 1205.0 / 1440, " 38357.8368055556"},
      {123456789012345, " 123456789012345"},
      {-123456789012345, "-123456789012345"},
      {999999999999999.9, " 1E+15"},
      {1e15, " 1E+15"},
      {1.5e20, " 1.5E+20"},
      {0.0001, " .0001"},
      {0.00012345, " .00012345"},
      {0.00001, " 1E-05"},
      {-1.5e-7, "-1.5E-07"},
      {1e-300, " 1E-300"},
      {std::numeric_limits<double>::quiet_NaN(), " 0"},
      {std::numeric_limits<double>::infinity(), " 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NumberText(c.value), c.text);
  }
  EXPECT_EQ(NumberTextTrimmed(7), "7");
  EXPECT_EQ(NumberTextTrimmed(-1), "-1");
  EXPECT_EQ(NumberTextTrimmed(0.5), ".5");
}

// The shortcut must read every value as its text does, the rounding to 15 digits included.
TEST(NumberTextTest, ValueIsTheTextsReading) {
  // The shortcut cannot simply return its argument: 0.1 + 0.2 is written as .3, which reads as a
  // different double. The largest double rounds up to a text beyond the range, so its reading
  // depends on LeadingNumber limiting the result to the largest double again.
  const double cases[] = {5,
                          -3,
                          0.5,
                          0,
                          -0.0,
                          0.1 + 0.2,
                          1.0 / 3,
                          38357 + 1205.0 / 1440,
                          46378 + 73820.0 / 86400,
                          999999999999999.9,
                          1.5e20,
                          0.00001,
                          -1.5e-7,
                          1e-300,
                          4.9e-324,
                          std::numeric_limits<double>::denorm_min(),
                          std::numeric_limits<double>::max(),
                          -std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
  for (const double value : cases) {
    SCOPED_TRACE(value);
    const double read = LeadingNumber(NumberText(value));
    EXPECT_EQ(NumberTextValue(value), read);
    // Equality treats 0 and -0 as the same, so the sign is compared separately. The text of -0.0
    // carries no minus, and the shortcut must lose it too.
    EXPECT_EQ(std::signbit(NumberTextValue(value)), std::signbit(read));
  }
}

// Moments, every second of three days and the fractions near a rounding step, times of day
// and values of every magnitude, read as their texts are.
TEST(NumberTextTest, MomentValuesAreTheTextsReading) {
  std::vector<double> values;
  for (int second = 0; second < 3 * 86400; ++second) values.push_back(46378 + second / 86400.0);
  for (double day : {10000.0, 46378.0, 99999.0}) {
    for (int step = -3; step <= 3; ++step) {
      // With five digits before the point, ten decimals remain, so the last written digit is worth
      // 1e-10. The added half step puts the value about midway between two texts, where an error
      // in the last bit would change the rounding.
      const double near = day + 0.123456789 + (step + 0.5) * 1e-10;
      values.push_back(near);
      values.push_back(std::nextafter(near, 0.0));
      values.push_back(std::nextafter(near, 1e6));
    }
  }
  // Just below a power of ten the rounding to 15 digits can carry into one more digit before the
  // point.
  values.push_back(std::nextafter(1e5, 0.0));
  values.push_back(std::nextafter(1e4, 0.0));
  // Times of day, and values of every magnitude, next to powers of ten included.
  for (int second = 0; second < 86400; ++second) values.push_back(second / 86400.0);
  uint64_t state = 12345;
  for (int i = 0; i < 100000; ++i) {
    // The unsigned state wraps around by definition and starts from a fixed seed, so each run
    // tests the same values. The top 53 bits, as many as a double holds, give a factor from 1 to
    // 2.
    state = state * 6364136223846793005u + 1442695040888963407u;
    const double mantissa = 1 + static_cast<double>(state >> 11) / 9007199254740992.0;
    values.push_back((i % 2 ? -1 : 1) * mantissa * std::pow(10.0, i % 26 - 10));
  }
  for (int exponent = -10; exponent <= 16; ++exponent) {
    const double power = std::pow(10.0, exponent);
    double below = power, above = power;
    for (int step = 0; step < 8; ++step) {
      values.push_back(below = std::nextafter(below, 0.0));
      values.push_back(above = std::nextafter(above, 1e300));
    }
    values.push_back(power);
  }
  size_t differing = 0;
  for (const double value : values) {
    if (NumberTextValue(value) != LeadingNumber(NumberText(value))) ++differing;
  }
  EXPECT_EQ(differing, 0u);
}

// LeadingInteger rounds halves to the even neighbour, so 1.5 and 2.5 both give 2, and it stops at
// the ends of the 32-bit range. Blanks are skipped before the sign but not after it. An exponent
// without digits is left unread, so "2e+" is 2.
TEST(NumberTextTest, ReadsLeadingNumbers) {
  const struct {
    const char* text;
    double number;
    int32_t integer;
  } cases[] = {
      {"12", 12, 12},
      {" 12", 12, 12},
      {" \t\n12abc", 12, 12},
      {"\r\n7", 7, 7},
      {"-3", -3, -3},
      {"+4", 4, 4},
      {".5", 0.5, 0},
      {"-.5", -0.5, 0},
      {"1.5", 1.5, 2},
      {"2.5", 2.5, 2},
      {"3.5", 3.5, 4},
      {"-2.5", -2.5, -2},
      {"2.51", 2.51, 3},
      {"7.5", 7.5, 8},
      {"6.5", 6.5, 6},
      {"1e3", 1000, 1000},
      {"1.5E+2x", 150, 150},
      {"2e", 2, 2},
      {"2e+", 2, 2},
      {"3.", 3, 3},
      {"1 2", 1, 1},
      {"1,5", 1, 1},
      {"38357.8368055556", 38357.8368055556, 38358},
      {"", 0, 0},
      {"abc", 0, 0},
      {".", 0, 0},
      {"-", 0, 0},
      {"- 5", 0, 0},
      {"e5", 0, 0},
      {"1e999", std::numeric_limits<double>::max(), std::numeric_limits<int32_t>::max()},
      {"-1e999", -std::numeric_limits<double>::max(), std::numeric_limits<int32_t>::min()},
      {"1e-999", 0, 0},
      {"99999999999", 99999999999, std::numeric_limits<int32_t>::max()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LeadingNumber(c.text), c.number);
    EXPECT_EQ(LeadingInteger(c.text), c.integer);
  }
}

// A host running under a German numeric locale must not change either direction.
TEST(NumberTextTest, IgnoresTheProcessLocale) {
#ifdef _WIN32
  constexpr const char* kGerman = "German_Germany.1252";
#else
  constexpr const char* kGerman = "de_DE.UTF-8";
#endif
  // Stops here if the locale is not installed, since the test would otherwise pass without having
  // tried a decimal comma.
  ASSERT_NE(std::setlocale(LC_NUMERIC, kGerman), nullptr) << "locale " << kGerman << " missing";
  const std::string written = NumberText(2.5);
  const double read = LeadingNumber("2.5");
  // Set back before the checks, because the locale belongs to the process and would carry over
  // into later tests.
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(written, " 2.5");
  EXPECT_EQ(read, 2.5);
}

}  // namespace
}  // namespace common
