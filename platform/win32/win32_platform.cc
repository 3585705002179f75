/*
 * Joins the Windows services into one Platform, built on the first call and with NoHttp in the
 * HTTP place, and converts text between Windows-1252 and UTF-16.
 */
#include <windows.h>

#include "platform/win32/win32_services.h"

namespace platform {

Platform& Win32Platform() {
  static Platform platform{Win32Clock(),        Win32Ticks(),
                           Win32Locale(),       Win32Registry(),
                           Win32FileSystem(),   Win32ProcessTable(),
                           Win32MessageBoxes(), Win32Dialogs(),
                           Win32HostChannel(),  NoHttp()};
  return platform;
}

FileSystem& NativeFiles() { return Win32FileSystem(); }
common::TickCounter& NativeTicks() { return Win32Ticks(); }

std::wstring WideFromCp1252(std::string_view text) {
  // The conversion calls reject a length of zero, so empty text is answered first.
  if (text.empty()) return L"";
  const int size = static_cast<int>(text.size());
  std::wstring wide(static_cast<size_t>(size), L'\0');
  // Each byte gives one UTF-16 unit, so the input's length is enough. A failed call returns 0,
  // which leaves an empty string.
  const int made = MultiByteToWideChar(1252, 0, text.data(), size, wide.data(), size);
  wide.resize(made > 0 ? static_cast<size_t>(made) : 0);
  return wide;
}

std::string Cp1252FromWide(std::wstring_view text) {
  if (text.empty()) return "";
  const int size = static_cast<int>(text.size());
  std::string narrow(static_cast<size_t>(size) * 2, '\0');
  // The explicit length means no terminator is written into the result.
  const int made = WideCharToMultiByte(1252, 0, text.data(), size, narrow.data(),
                                       static_cast<int>(narrow.size()), "?", nullptr);
  narrow.resize(made > 0 ? static_cast<size_t>(made) : 0);
  return narrow;
}

}  // namespace platform
