/*
 * Converts bytes of a named charset to UTF-8 through iconv; nullopt comes back only when
 * iconv_open turns the charset down.
 */
#include "platform/charset.h"

#include <iconv.h>

#include <array>
#include <cerrno>

namespace platform {

std::optional<std::string> ConvertToUtf8(std::string_view bytes, const std::string& charset,
                                         std::string_view replacement) {
  iconv_t converter = iconv_open("UTF-8", charset.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string utf8;
  utf8.reserve(bytes.size() + bytes.size() / 2);
  std::array<char, 1 << 16> chunk;
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  while (in_left > 0) {
    char* out = chunk.data();
    size_t out_left = chunk.size();
    const size_t done = iconv(converter, &in, &in_left, &out, &out_left);
    // Kept even when iconv reports an error, since it may have converted part of the input. E2BIG
    // just means that the chunk is full, so the next round goes on from in.
    utf8.append(chunk.data(), chunk.size() - out_left);
    if (done == static_cast<size_t>(-1) && errno != E2BIG) {
      // EILSEQ or EINVAL: skip one byte and go on from the initial state.
      utf8 += replacement;
      ++in;
      --in_left;
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(converter);
  return utf8;
}

}  // namespace platform
