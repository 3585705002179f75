// Every host and OS service the plug-ins use. Nothing outside platform/posix and platform/win32
// calls the OS for these; tests hand in a FakePlatform.
#ifndef PLATFORM_PLATFORM_H_
#define PLATFORM_PLATFORM_H_

#include "common/clock.h"
#include "platform/dialogs.h"
#include "platform/file_system.h"
#include "platform/host_channel.h"
#include "platform/http.h"
#include "platform/locale.h"
#include "platform/message_boxes.h"
#include "platform/process_table.h"
#include "platform/registry.h"

namespace platform {

struct Platform {
  common::Clock& clock;  // local wall time under TZ
  common::TickCounter& ticks;
  Locale& locale;
  Registry& registry;
  FileSystem& files;
  ProcessTable& processes;
  MessageBoxes& message_boxes;
  Dialogs& dialogs;
  HostChannel& host;  // the callback from sethostcallback
  Http& http;
};

// The real file layer and HTTP, for code that needs no other service: the same objects as the
// platform's. NativeHttp() exists only where HTTP is linked (platform_native_http).
FileSystem& NativeFiles();
Http& NativeHttp();
// The real monotonic milliseconds, the platform's ticks.
common::TickCounter& NativeTicks();

// The real services; created on first use, released when the library or program ends.
#ifdef _WIN32
// Its `http` is NoHttp(): only a plug-in that fetches uses Win32NetworkPlatform(), the same
// services with WinHTTP, and only that one imports WinHTTP.
Platform& Win32Platform();
Platform& Win32NetworkPlatform();
inline Platform& NativePlatform() { return Win32Platform(); }
inline Platform& NativeNetworkPlatform() { return Win32NetworkPlatform(); }
#else
// Its `http` is NoHttp(): only a plug-in that fetches links platform_posix_http (libcurl) and
// uses PosixNetworkPlatform(), the same services with HTTP.
Platform& PosixPlatform();
Platform& PosixNetworkPlatform();
inline Platform& NativePlatform() { return PosixPlatform(); }
inline Platform& NativeNetworkPlatform() { return PosixNetworkPlatform(); }
#endif

}  // namespace platform

#endif  // PLATFORM_PLATFORM_H_
