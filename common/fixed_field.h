// Fixed-size, zero-terminated text fields of the plug-ins' records.
#ifndef COMMON_FIXED_FIELD_H_
#define COMMON_FIXED_FIELD_H_

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace common {

// Copies text into a fixed field of N bytes, keeping its first N - 1 characters.
template <size_t N>
void CopyToField(char (&field)[N], std::string_view text) {
  const size_t length = text.size() < N - 1 ? text.size() : N - 1;
  std::memcpy(field, text.data(), length);
  field[length] = '\0';
}

// The field's text, up to its zero or its end.
template <size_t N>
std::string FieldString(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

}  // namespace common

#endif  // COMMON_FIXED_FIELD_H_
