// The module (DLL or program) whose code this is, for the calls that name it: its dialog
// templates' instance, its own loader data at unload.
#ifndef PLATFORM_WIN32_THIS_MODULE_H_
#define PLATFORM_WIN32_THIS_MODULE_H_

#include <windows.h>

namespace platform {

HMODULE ThisModule();

}  // namespace platform

#endif  // PLATFORM_WIN32_THIS_MODULE_H_
