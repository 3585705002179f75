/*
 * Bundles the POSIX services into one Platform, built on the first call, with NoHttp() as its HTTP
 * service instead of the libcurl one.
 */
#include "platform/posix/posix_services.h"

namespace platform {

Platform& PosixPlatform() {
  static Platform platform{PosixClock(),        PosixTicks(),
                           PosixLocale(),       PosixRegistry(),
                           PosixFileSystem(),   PosixProcessTable(),
                           PosixMessageBoxes(), PosixDialogs(),
                           PosixHostChannel(),  NoHttp()};
  return platform;
}

}  // namespace platform
