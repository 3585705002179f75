// Conversion from a named character set to UTF-8, through the system's converter.
#ifndef PLATFORM_CHARSET_H_
#define PLATFORM_CHARSET_H_

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// bytes in the character set `charset` as UTF-8; an invalid or cut-off sequence costs one byte,
// which becomes `replacement`. nullopt when the converter does not know the name.
std::optional<std::string> ConvertToUtf8(std::string_view bytes, const std::string& charset,
                                         std::string_view replacement);

}  // namespace platform

#endif  // PLATFORM_CHARSET_H_
