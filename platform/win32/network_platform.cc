// Apart from win32_platform.cc, so that only a library that fetches links WinHTTP.
#include "platform/win32/win32_services.h"

namespace platform {

Platform& Win32NetworkPlatform() {
  static Platform platform{Win32Clock(),        Win32Ticks(),      Win32Locale(),
                           Win32Registry(),     Win32FileSystem(), Win32ProcessTable(),
                           Win32MessageBoxes(), Win32Dialogs(),    Win32HostChannel(),
                           Win32Http()};
  return platform;
}

Http& NativeHttp() { return Win32Http(); }

}  // namespace platform
