#include "common/number_text.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace common {
namespace {

// A double keeps 15 decimal digits reliably; more would show binary noise. 0.1 + 0.2 thus prints
// as " .3".
constexpr int kSignificantDigits = 15;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string NumberText(double value) {
  if (!std::isfinite(value) || value == 0) return " 0";
  // Scientific form with 15 significant digits does the rounding: [-]d.ddddddddddddddde[+-]dd.
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                     std::chars_format::scientific, kSignificantDigits - 1);
  const std::string_view scientific(buffer, static_cast<size_t>(written.ptr - buffer));
  const bool negative = scientific.front() == '-';
  const size_t e = scientific.find('e');
  std::string digits;
  for (char c : scientific.substr(0, e)) {
    if (IsDigit(c)) digits += c;
  }
  int exponent = 0;
  std::string_view exponent_text = scientific.substr(e + 1);
  if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
  std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

  std::string text(1, negative ? '-' : ' ');
  // Uses the exponent after rounding, so 999999999999999.9 already counts as 1E+15. Exponents from
  // -4 to 14 are written plainly: 0.0001 gives " .0001", 0.00001 gives " 1E-05".
  if (exponent >= kSignificantDigits || exponent < -4) {
    text += digits[0];
    if (digits.size() > 1) text += "." + digits.substr(1);
    text += exponent < 0 ? "E-" : "E+";
    const std::string magnitude = std::to_string(exponent < 0 ? -exponent : exponent);
    if (magnitude.size() < 2) text += '0';
    text += magnitude;
  } else if (exponent < 0) {
    text += '.';
    text.append(static_cast<size_t>(-exponent - 1), '0');
    text += digits;
  } else {
    // The digits have lost their trailing zeros, so these may have to come back: 1500 is "15" with
    // exponent 3 and gets two zeros, while 12.5 is "125" with exponent 1 and is split after "12".
    const size_t integer_digits = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= integer_digits) {
      text += digits;
      text.append(integer_digits - digits.size(), '0');
    } else {
      text += digits.substr(0, integer_digits);
      text += '.';
      text += digits.substr(integer_digits);
    }
  }
  return text;
}

std::string NumberTextTrimmed(double value) {
  std::string text = NumberText(value);
  if (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

namespace {

// NumberTextValue of a value with digits after the point, through the scientific text alone.
double NumberTextReading(double value) {
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                     std::chars_format::scientific, kSignificantDigits - 1);
  double read = 0;
  const auto [end, error] = std::from_chars(buffer, written.ptr, read);
  // Beyond the range (the largest values round up past it) the text's own reading decides.
  if (error != std::errc()) return LeadingNumber(NumberText(value));
  return read;
}

// The reading of a value of 15 significant digits from 10^-8 to 10^15 without the text: the
// exact product with the power of ten that leaves 15 digits before the point, rounded to a whole
// number and divided back, as reading the digits divides. Nullopt near a half, where the text
// decides, and where operations keep wider intermediates than double (the x87 unit).
std::optional<double> ScaledReading(double value) {
  if constexpr (FLT_EVAL_METHOD != 0) return std::nullopt;
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};  // exact
  const double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-8 && magnitude < 1e15)) return std::nullopt;
  // The decimal exponent, perhaps one off next to a power of ten: the digit count below tells.
  const int exponent = std::clamp(static_cast<int>(std::floor(std::log10(magnitude))), -8, 14);
  const double scale = kPowers[14 - exponent];
  const double scaled = magnitude * scale;
  const double error = std::fma(magnitude, scale, -scaled);  // scaled + error: the exact product
  const double whole = std::nearbyint(scaled);
  if (!(std::fabs((scaled - whole) + error) < 0.4999)) return std::nullopt;
  // Fifteen digits, or the carry to a power of ten; 10^14 may come of an exponent one too high.
  if (!(whole > 1e14 && whole <= 1e15)) return std::nullopt;
  const double read = whole / scale;
  return value < 0 ? -read : read;
}

}  // namespace

double NumberTextValue(double value) {
  if (!std::isfinite(value) || value == 0) return 0;
  // A whole number of at most 15 digits is written as it is: a stored date.
  if (std::fabs(value) < 1e15 && std::trunc(value) == value) return value;
  if (const std::optional<double> read = ScaledReading(value)) return *read;
  return NumberTextReading(value);
}

double LeadingNumber(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size() &&
         (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r')) {
    ++pos;
  }
  // Gathered into a plain form that from_chars reads: no "+", no empty exponent.
  std::string number;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    if (text[pos] == '-') number += '-';
    ++pos;
  }
  size_t mantissa_digits = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    number += text[pos++];
    ++mantissa_digits;
  }
  if (pos < text.size() && text[pos] == '.') {
    number += text[pos++];
    while (pos < text.size() && IsDigit(text[pos])) {
      number += text[pos++];
      ++mantissa_digits;
    }
  }
  // Catches texts such as "-" or ".", where a sign or point stands without a digit.
  if (mantissa_digits == 0) return 0;
  // The exponent is read ahead and taken over just when a digit follows, so "12eur" gives 12 and
  // the "e" is left as ordinary text.
  if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
    size_t look = pos + 1;
    std::string exponent = "e";
    if (look < text.size() && (text[look] == '+' || text[look] == '-')) {
      if (text[look] == '-') exponent += '-';
      ++look;
    }
    if (look < text.size() && IsDigit(text[look])) {
      while (look < text.size() && IsDigit(text[look])) exponent += text[look++];
      number += exponent;
    }
  }
  double value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Too large keeps the sign at the largest magnitude; too small is 0.
    const size_t e = number.find('e');
    // from_chars reports too large and too small with the same error, so the sign of the exponent
    // tells them apart: "1e-400" gives 0, "1e400" the largest double.
    const bool tiny = e != std::string::npos && e + 1 < number.size() && number[e + 1] == '-';
    if (tiny) return 0;
    const double largest = std::numeric_limits<double>::max();
    return number.front() == '-' ? -largest : largest;
  }
  if (error != std::errc()) return 0;
  return value;
}

int32_t LeadingInteger(std::string_view text) {
  const double value = LeadingNumber(text);
  // For an exact half, halving first finds the even neighbour: 2.5 gives 2 * round(1.25) = 2, and
  // 3.5 gives 2 * round(1.75) = 4.
  double rounded = std::round(value);
  // std::round takes halves away from zero; the even neighbour wins instead.
  if (std::fabs(value - std::trunc(value)) == 0.5) rounded = 2.0 * std::round(value / 2.0);
  // Clamped before the cast, since converting a double outside the int32 range is undefined
  // behaviour.
  if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
    return std::numeric_limits<int32_t>::max();
  }
  if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(rounded);
}

}  // namespace common
