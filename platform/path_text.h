// Paths in the dialogs' text. Dialog texts are Windows-1252; a stored path holds the bytes the
// file system uses: UTF-8 on Linux, the ANSI code page (Windows-1252) on Windows.
#ifndef PLATFORM_PATH_TEXT_H_
#define PLATFORM_PATH_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

#include "common/code_page.h"

namespace platform {

#ifdef _WIN32
inline constexpr bool kPathsAreUtf8 = false;
#else
inline constexpr bool kPathsAreUtf8 = true;
#endif

// The path as a dialog shows it; nullopt when its bytes are no text of the system's or hold a
// character the dialog's text cannot.
inline std::optional<std::string> PathAsDialogText(std::string_view path) {
  if (!kPathsAreUtf8) return std::string(path);
  std::string text = common::Utf8ToCp1252(path);
  if (common::Cp1252ToUtf8(text) != path) return std::nullopt;
  return text;
}

// What the user typed or chose in a dialog as the bytes of that path.
inline std::string DialogTextAsPath(std::string_view text) {
  return kPathsAreUtf8 ? common::Cp1252ToUtf8(text) : std::string(text);
}

}  // namespace platform

#endif  // PLATFORM_PATH_TEXT_H_
