// Which declared encoding names may reach the C library's converter.
#ifndef COMMON_CHARSET_NAME_H_
#define COMMON_CHARSET_NAME_H_

#include <cstddef>
#include <string_view>

namespace common {

inline constexpr size_t kMaxCharsetName = 40;

// A plain encoding name: 1 to 40 of the letters, digits and "._:-". Names from a feed or a guide
// file are outside input; anything else (a path, a "//" conversion suffix, a space) could make the
// converter load a module or change how it converts.
bool IsPlainCharsetName(std::string_view name);

}  // namespace common

#endif  // COMMON_CHARSET_NAME_H_
