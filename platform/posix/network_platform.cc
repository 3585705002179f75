// Built into platform_posix_http with http.cc, so that only what fetches links libcurl.
#include "platform/posix/posix_services.h"

namespace platform {

Platform& PosixNetworkPlatform() {
  static Platform platform{PosixClock(),        PosixTicks(),      PosixLocale(),
                           PosixRegistry(),     PosixFileSystem(), PosixProcessTable(),
                           PosixMessageBoxes(), PosixDialogs(),    PosixHostChannel(),
                           PosixHttp()};
  return platform;
}

Http& NativeHttp() { return PosixHttp(); }

}  // namespace platform
