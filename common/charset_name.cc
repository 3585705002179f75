/*
 * Accepts a name only if its length is within bounds and no character falls outside the list.
 */
#include "common/charset_name.h"

namespace common {

bool IsPlainCharsetName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxCharsetName &&
         name.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._:-") ==
             std::string_view::npos;
}

}  // namespace common
