// The value a caller assigns to a field or binds to a statement of the guide database.
#ifndef TVGUIDE_DATABASE_SQL_VALUE_H_
#define TVGUIDE_DATABASE_SQL_VALUE_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace tvguide {

// A value assigned to a field or bound to a "?" of a statement: a text (Windows-1252), a number,
// or no value. Converts implicitly so that calls read like assignments.
class SqlValue {
 public:
  enum class Kind { kNull, kText, kNumber };

  SqlValue() = default;                                                       // no value
  SqlValue(std::string text) : kind_(Kind::kText), text_(std::move(text)) {}  // NOLINT
  SqlValue(std::string_view text) : kind_(Kind::kText), text_(text) {}        // NOLINT
  SqlValue(const char* text) : kind_(Kind::kText), text_(text) {}             // NOLINT
  SqlValue(double number) : kind_(Kind::kNumber), number_(number) {}          // NOLINT
  SqlValue(int32_t number) : kind_(Kind::kNumber), number_(number) {}         // NOLINT
  SqlValue(int64_t number)                                                    // NOLINT
      : kind_(Kind::kNumber), number_(static_cast<double>(number)) {}

  static SqlValue Null() { return SqlValue(); }

  Kind kind() const { return kind_; }
  bool is_null() const { return kind_ == Kind::kNull; }
  const std::string& text() const { return text_; }  // "" unless kText
  double number() const { return number_; }          // 0 unless kNumber

 private:
  Kind kind_ = Kind::kNull;
  std::string text_;
  double number_ = 0;
};

}  // namespace tvguide

#endif  // TVGUIDE_DATABASE_SQL_VALUE_H_
