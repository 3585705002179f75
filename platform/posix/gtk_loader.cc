// Finds and loads the GTK module once per process. It is never unloaded: a library that brought
// GTK in crashes when it is loaded again.
#include <dlfcn.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/gtk_backend.h"

namespace platform {
namespace {

std::string FolderOfThisLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&FolderOfThisLibrary), &info) == 0 ||
      info.dli_fname == nullptr) {
    return "";
  }
  std::string path = info.dli_fname;
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

GtkBackend* Load() {
  const std::string folder = FolderOfThisLibrary();
  if (folder.empty()) return nullptr;
  // Next to a plug-in; under plugins/ beside meterhost; ../plugins from the test folder.
  const std::vector<std::string> candidates = {folder + "/" + kGtkModuleName,
                                               folder + "/plugins/" + kGtkModuleName,
                                               folder + "/../plugins/" + kGtkModuleName};
  for (const std::string& candidate : candidates) {
    if (access(candidate.c_str(), R_OK) != 0) continue;
    void* handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_NODELETE | RTLD_LOCAL);
    if (handle == nullptr) return nullptr;
    using Entry = GtkBackend* (*)();
    auto entry = reinterpret_cast<Entry>(dlsym(handle, kGtkModuleEntry));
    return entry == nullptr ? nullptr : entry();
  }
  return nullptr;
}

}  // namespace

GtkBackend* LoadGtkBackend() {
  static GtkBackend* backend = Load();
  return backend;
}

}  // namespace platform
