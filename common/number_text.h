// Number texts of the plug-ins. Locale-independent: a German LC_NUMERIC never changes them.
#ifndef COMMON_NUMBER_TEXT_H_
#define COMMON_NUMBER_TEXT_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace common {

// At most 15 significant digits, trailing zeros and point dropped, no "0" before the point for
// values between -1 and 1, "-" for negatives and a leading space otherwise: 5 -> " 5", -3 -> "-3",
// 0.5 -> " .5". Very large or small magnitudes use an exponent form.
std::string NumberText(double value);
// NumberText without the leading space of non-negative values.
std::string NumberTextTrimmed(double value);
// The number NumberText(value) reads back as (LeadingNumber of it), without making the text.
double NumberTextValue(double value);

// The leading decimal number of a text: leading blanks skipped, reading stops at the first
// character that cannot continue the number; a text without a number gives 0.
double LeadingNumber(std::string_view text);
// LeadingNumber rounded to the nearest integer, halves to the even neighbour, clamped to int32.
int32_t LeadingInteger(std::string_view text);

}  // namespace common

#endif  // COMMON_NUMBER_TEXT_H_
