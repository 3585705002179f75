// The values of a recordset's fields, and how an assigned or bound value becomes one: a column
// converts what it is given by its declared type.
#ifndef TVGUIDE_DATABASE_FIELD_VALUES_H_
#define TVGUIDE_DATABASE_FIELD_VALUES_H_

#include <sqlite3.h>

#include <string>
#include <string_view>
#include <vector>

#include "tvguide/database/sql_value.h"

namespace tvguide::internal {

// How a column takes assigned values, from its declared type.
enum class ColumnKind { kAny, kText, kNumber, kDate, kTime, kDateTime };

// A field value as held in a recordset; texts in Windows-1252, or UTF-8 where utf8 says so (a
// text a writer of many rows gives in the file's own form).
struct FieldValue {
  enum class Type { kNull, kNumber, kText };
  Type type = Type::kNull;
  double number = 0;
  std::string text;
  bool utf8 = false;
  // A UTF-8 text left where its writer holds it until the record is stored (then text is unused).
  bool borrowed = false;
  std::string_view view;
};

// The kind of a column declared with the type (null: none declared).
ColumnKind KindOfDeclaredType(const char* declared);

FieldValue NumberValue(double number);
FieldValue TextValue(std::string text);

// The value a column of the kind holds after the assignment; no value when it cannot be taken.
FieldValue ConvertForColumn(const SqlValue& value, ColumnKind kind);

// Binds one value; texts go in as UTF-8, whole numbers as integers so that they compare with
// text columns as their digits.
// With a holder, a text is bound without a copy: the value's own bytes, or its UTF-8 in the
// holder; both must then stay unchanged until the statement has run.
void BindValue(sqlite3_stmt* statement, int index, const FieldValue& value, ColumnKind kind,
               std::string* holder = nullptr);
// BindValue of a number.
void BindNumber(sqlite3_stmt* statement, int index, double number, ColumnKind kind);
// Binds the values to the statement's "?" in order.
void BindAll(sqlite3_stmt* statement, const std::vector<SqlValue>& bound);

}  // namespace tvguide::internal

#endif  // TVGUIDE_DATABASE_FIELD_VALUES_H_
