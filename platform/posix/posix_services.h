// The POSIX implementation of each service. Each lives in its own file of platform/posix.
#ifndef PLATFORM_POSIX_POSIX_SERVICES_H_
#define PLATFORM_POSIX_POSIX_SERVICES_H_

#include <ctime>
#include <string>

#include "platform/platform.h"

namespace platform {

common::Clock& PosixClock();
common::TickCounter& PosixTicks();
Locale& PosixLocale();
Registry& PosixRegistry();
FileSystem& PosixFileSystem();
ProcessTable& PosixProcessTable();
MessageBoxes& PosixMessageBoxes();
Dialogs& PosixDialogs();
HostChannel& PosixHostChannel();
Http& PosixHttp();  // platform_posix_http only

// The calendar fields of a broken-down time, milliseconds 0; a leap second reads as the last
// second of its minute.
common::SystemTime SystemTimeOf(const tm& fields);

}  // namespace platform

#endif  // PLATFORM_POSIX_POSIX_SERVICES_H_
