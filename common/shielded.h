// The one place where exceptions stop: every export and every callback handed to a C library
// runs inside Shielded, so nothing unwinds through C frames.
#ifndef COMMON_SHIELDED_H_
#define COMMON_SHIELDED_H_

#include <string_view>
#include <utility>

namespace common {

template <typename T, typename Fn>
T Shielded(T fallback, Fn&& fn) noexcept {
  try {
    return std::forward<Fn>(fn)();
  } catch (...) {
    return fallback;
  }
}

template <typename Fn>
void ShieldedVoid(Fn&& fn) noexcept {
  try {
    std::forward<Fn>(fn)();
  } catch (...) {
  }
}

// A C text argument as a view; null reads as "".
inline std::string_view TextArg(const char* text) { return text == nullptr ? "" : text; }

}  // namespace common

#endif  // COMMON_SHIELDED_H_
