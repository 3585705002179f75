// Modules: libraries of this system that a plug-in or program loads from its own folder on first
// need (the dialog module, the guide import), so that it loads the libraries they bring only when
// it needs them. A module is loaded once and kept for the rest of the process: its callers keep
// pointers into it, and some of the libraries it brings cannot be loaded a second time.
#ifndef PLATFORM_MODULES_H_
#define PLATFORM_MODULES_H_

#include <string>

namespace platform {

class Modules {
 public:
  virtual ~Modules() = default;
  // The address of the export `entry` of the module file `name`, loading the module on the first
  // call; null when the module is missing, does not load, or has no such export.
  virtual void* Find(const std::string& name, const std::string& entry) = 0;
};

// The real modules, looked for beside the library or program that holds this code (a plug-in's
// modules are installed beside it), in its plugins/ folder (meterhost's) and in ../plugins (a
// test program's in the build). Defined in platform_posix.
Modules& NativeModules();

}  // namespace platform

#endif  // PLATFORM_MODULES_H_
