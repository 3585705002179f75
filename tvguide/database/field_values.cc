/*
 * Turns assigned and bound values into field values, and field values into SQLite parameters. A
 * column's declared type gives its kind, and the kind decides how an assigned value is converted:
 * texts are parsed into numbers or day counts, and numbers are written out for text columns. Texts
 * that do not parse become null rather than an error. Binding then picks integer or floating point
 * for numbers and brings texts to UTF-8, copying them only when the caller gives no holder to keep
 * them alive.
 */
#include "tvguide/database/field_values.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <utility>

#include "common/ascii_text.h"
#include "common/code_page.h"
#include "common/date_time.h"
#include "common/number_text.h"

namespace tvguide::internal {

using common::ContainsIgnoringAsciiCase;
using common::TrimBlanks;

namespace {

// A whole number text with surrounding blanks ("  12", "-3", " .5", "+2e3"); nullopt otherwise.
std::optional<double> ParseNumberText(std::string_view text) {
  text = TrimBlanks(text);
  // from_chars takes a minus sign but no plus, so the plus is removed first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used up, so "12abc" is refused. The finite check is needed because
  // from_chars also reads "inf" and "nan".
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

// Up to max_digits decimal digits at text[pos]; advances pos.
std::optional<int> TakeDigits(std::string_view text, size_t& pos, size_t min_digits,
                              size_t max_digits) {
  // The callers ask for at most 4 digits, so the value cannot overflow. pos may have moved even
  // when too few digits are found; the callers then give up on the text.
  int value = 0;
  size_t count = 0;
  while (pos < text.size() && count < max_digits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++count;
  }
  if (count < min_digits) return std::nullopt;
  return value;
}

// "dd/mm/yyyy", day first.
std::optional<double> ParseDateText(std::string_view text) {
  size_t pos = 0;
  const auto day = TakeDigits(text, pos, 1, 2);
  // The end is tested before the separator is read, and the same condition steps past it.
  if (!day || pos >= text.size() || text[pos++] != '/') return std::nullopt;
  const auto month = TakeDigits(text, pos, 1, 2);
  if (!month || pos >= text.size() || text[pos++] != '/') return std::nullopt;
  // The year needs exactly four digits and must end the text: "5/3/2024" is 5 March, while
  // "5/3/24" is refused.
  const auto year = TakeDigits(text, pos, 4, 4);
  if (!year || pos != text.size()) return std::nullopt;
  common::SystemTime fields;
  fields.wYear = static_cast<uint16_t>(*year);
  fields.wMonth = static_cast<uint16_t>(*month);
  fields.wDay = static_cast<uint16_t>(*day);
  return common::SystemTimeToOleDate(fields);
}

// "hh:mm:ss" or "hh:mm" as a fraction of a day.
std::optional<double> ParseTimeText(std::string_view text) {
  size_t pos = 0;
  const auto hour = TakeDigits(text, pos, 1, 2);
  if (!hour || pos >= text.size() || text[pos++] != ':') return std::nullopt;
  const auto minute = TakeDigits(text, pos, 1, 2);
  if (!minute) return std::nullopt;
  int second = 0;
  if (pos < text.size()) {
    if (text[pos++] != ':') return std::nullopt;
    const auto taken = TakeDigits(text, pos, 1, 2);
    if (!taken || pos != text.size()) return std::nullopt;
    second = *taken;
  }
  // TakeDigits limits only the number of digits, so 99 would get this far without the range check.
  if (*hour > 23 || *minute > 59 || second > 59) return std::nullopt;
  // "18:30" gives (64800 + 1800) / 86400, about 0.7708.
  return (*hour * 3600 + *minute * 60 + second) / 86400.0;
}

// A date, a time, or a date and a time separated by blanks; a number text as a day count.
std::optional<double> ParseDateTimeText(std::string_view text) {
  text = TrimBlanks(text);
  // Tried first, so "0.5" is half a day and "45000" a day count, neither needing a slash or colon.
  if (const auto number = ParseNumberText(text)) return number;
  if (text.find('/') == std::string_view::npos) return ParseTimeText(text);
  // The first blank ends the date; further blanks before the time are trimmed. Both parts must
  // parse, or the whole text is refused.
  const size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return ParseDateText(text);
  const auto date = ParseDateText(text.substr(0, blank));
  const auto time = ParseTimeText(TrimBlanks(text.substr(blank)));
  if (!date || !time) return std::nullopt;
  // Day counts before 1899-12-30 carry their time of day as a positive fraction past the sign.
  return *date >= 0 ? *date + *time : *date - *time;
}

// A number as a text column stores it: its digits without the leading blank, "0.5" for a half.
std::string NumberAsText(double number) {
  const std::string text = common::NumberTextTrimmed(number);
  const bool negative = !text.empty() && text[0] == '-';
  const size_t digits = negative ? 1 : 0;
  // Only a text whose digits start with the point needs a zero: ".5" becomes "0.5" and "-.5"
  // becomes "-0.5", while "12" is returned unchanged.
  if (text.size() <= digits || text[digits] != '.') return text;
  std::string with_zero = negative ? "-0" : "0";
  with_zero.append(text, digits, std::string::npos);
  return with_zero;
}

// The limit lies just below 2^53, up to which a double holds every whole number exactly, so the
// cast to a 64-bit integer loses nothing. Infinity fails the limit and NaN fails the comparison.
bool IsWhole(double number) {
  return std::nearbyint(number) == number && std::fabs(number) < 9.0e15;
}

// Keeps the value's own type: a query parameter has no column to convert it for.
FieldValue FromSqlValue(const SqlValue& value) {
  switch (value.kind()) {
    case SqlValue::Kind::kNull:
      return FieldValue();
    case SqlValue::Kind::kText:
      return TextValue(value.text());
    case SqlValue::Kind::kNumber:
      return NumberValue(value.number());
  }
  return FieldValue();
}

}  // namespace

// Looks for words anywhere in the type, so "VARCHAR(50)" is a text. SQLite gives no declared type
// for an expression, which arrives here as null.
ColumnKind KindOfDeclaredType(const char* declared) {
  if (declared == nullptr) return ColumnKind::kAny;
  const std::string_view type(declared);
  // Must come before the two tests below: "DATETIME" contains both DATE and TIME, and "TIMESTAMP"
  // contains TIME.
  if (ContainsIgnoringAsciiCase(type, "DATETIME") || ContainsIgnoringAsciiCase(type, "TIMESTAMP")) {
    return ColumnKind::kDateTime;
  }
  if (ContainsIgnoringAsciiCase(type, "DATE")) return ColumnKind::kDate;
  if (ContainsIgnoringAsciiCase(type, "TIME")) return ColumnKind::kTime;
  if (ContainsIgnoringAsciiCase(type, "CHAR") || ContainsIgnoringAsciiCase(type, "TEXT") ||
      ContainsIgnoringAsciiCase(type, "CLOB") || ContainsIgnoringAsciiCase(type, "MEMO")) {
    return ColumnKind::kText;
  }
  if (type.empty()) return ColumnKind::kAny;
  // Any other declared type, such as "INTEGER", counts as a number.
  return ColumnKind::kNumber;
}

FieldValue NumberValue(double number) {
  FieldValue value;
  value.type = FieldValue::Type::kNumber;
  value.number = number;
  return value;
}

// utf8 stays false, so the text must be in Windows-1252.
FieldValue TextValue(std::string text) {
  FieldValue value;
  value.type = FieldValue::Type::kText;
  value.text = std::move(text);
  return value;
}

// A text column takes 0.5 as "0.5", a number column takes " 12" as 12, and "abc" leaves a number
// or date column null. Numbers given to date and time columns are taken as day counts without a
// check.
FieldValue ConvertForColumn(const SqlValue& value, ColumnKind kind) {
  if (value.is_null()) return FieldValue();
  const bool is_text = value.kind() == SqlValue::Kind::kText;
  switch (kind) {
    case ColumnKind::kAny:
      return is_text ? TextValue(value.text()) : NumberValue(value.number());
    case ColumnKind::kText:
      return is_text ? TextValue(value.text()) : TextValue(NumberAsText(value.number()));
    case ColumnKind::kNumber: {
      if (!is_text) return NumberValue(value.number());
      const auto number = ParseNumberText(value.text());
      return number ? NumberValue(*number) : FieldValue();
    }
    case ColumnKind::kDate:
    case ColumnKind::kTime:
    case ColumnKind::kDateTime: {
      if (!is_text) return NumberValue(value.number());
      const auto number = ParseDateTimeText(value.text());
      return number ? NumberValue(*number) : FieldValue();
    }
  }
  return FieldValue();
}

void BindNumber(sqlite3_stmt* statement, int index, double number, ColumnKind kind) {
  const bool day_count =
      kind == ColumnKind::kDate || kind == ColumnKind::kTime || kind == ColumnKind::kDateTime;
  // 45000 is bound as an integer for a number column but as 45000.0 for a date column, so day
  // counts keep one form with or without a time of day.
  if (!day_count && IsWhole(number)) {
    sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(number));
  } else {
    sqlite3_bind_double(statement, index, number);
  }
}

void BindValue(sqlite3_stmt* statement, int index, const FieldValue& value, ColumnKind kind,
               std::string* holder) {
  switch (value.type) {
    case FieldValue::Type::kNull:
      sqlite3_bind_null(statement, index);
      return;
    case FieldValue::Type::kNumber:
      BindNumber(statement, index, value.number, kind);
      return;
    case FieldValue::Type::kText: {
      const std::string& text = value.text;
      if (value.utf8) {
        // A borrowed text lies in view and the text member is then unused, so the view must be
        // chosen here.
        const std::string_view utf8 = value.borrowed ? value.view : std::string_view(text);
        // Without a holder SQLite makes its own copy before the call returns; with one it keeps
        // only the pointer.
        sqlite3_bind_text(statement, index, utf8.data(), static_cast<int>(utf8.size()),
                          holder != nullptr ? SQLITE_STATIC : SQLITE_TRANSIENT);
        return;
      }
      // Finds the length of the ASCII start. A text that is ASCII throughout needs no conversion
      // and no second buffer.
      size_t ascii = 0;
      while (ascii < text.size() && static_cast<unsigned char>(text[ascii]) < 0x80) ++ascii;
      if (ascii == text.size()) {  // the same bytes in UTF-8
        sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                          holder != nullptr ? SQLITE_STATIC : SQLITE_TRANSIENT);
        return;
      }
      std::string local;
      // The converted bytes must outlive this call when SQLite only points at them, so they go to
      // the holder; local is enough when SQLite copies.
      std::string& utf8 = holder != nullptr ? *holder : local;
      // For "Café" the first three bytes are copied as they are, then 0xE9 becomes the two bytes
      // C3 A9, five in all.
      utf8.assign(text, 0, ascii);
      for (size_t i = ascii; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
          utf8 += static_cast<char>(c);
        } else {
          common::AppendUtf8(common::Cp1252ToCodePoint(c), utf8);
        }
      }
      sqlite3_bind_text(statement, index, utf8.data(), static_cast<int>(utf8.size()),
                        holder != nullptr ? SQLITE_STATIC : SQLITE_TRANSIENT);
      return;
    }
  }
}

void BindAll(sqlite3_stmt* statement, const std::vector<SqlValue>& bound) {
  const int parameters = sqlite3_bind_parameter_count(statement);
  // Stops at the shorter of the two lists: surplus values are ignored, and parameters without a
  // value are not touched here.
  for (int i = 0; i < parameters && i < static_cast<int>(bound.size()); ++i) {
    // SQLite counts parameters from 1. No holder is given, because the converted value is gone
    // after this statement and SQLite must copy its text.
    BindValue(statement, i + 1, FromSqlValue(bound[i]), ColumnKind::kAny);
  }
}

}  // namespace tvguide::internal
