// The Windows implementation of each service. Each lives in its own file of platform/win32.
#ifndef PLATFORM_WIN32_WIN32_SERVICES_H_
#define PLATFORM_WIN32_WIN32_SERVICES_H_

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform {

common::Clock& Win32Clock();
common::TickCounter& Win32Ticks();
Locale& Win32Locale();
Registry& Win32Registry();
FileSystem& Win32FileSystem();
ProcessTable& Win32ProcessTable();
MessageBoxes& Win32MessageBoxes();
Dialogs& Win32Dialogs();
HostChannel& Win32HostChannel();
Http& Win32Http();

// Windows-1252 to UTF-16 and back; characters 1252 lacks become "?".
std::wstring WideFromCp1252(std::string_view text);
std::string Cp1252FromWide(std::wstring_view text);

// A path in the system's code page, as every path the plug-ins hand around, to UTF-16 for the
// system's wide calls (after NativePath), and back: the one conversion of paths.
std::wstring WidePath(std::string_view path);
std::string NarrowFromWide(std::wstring_view text);

}  // namespace platform

#endif  // PLATFORM_WIN32_WIN32_SERVICES_H_
