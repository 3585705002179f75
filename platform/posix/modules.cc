/*
 * Finds entry points in shared libraries that lie near the binary holding this code. Find looks
 * the module up in a map, opens it on a miss and asks it for the symbol, all under one mutex, so
 * two threads don't load the same module twice.
 */
#include "platform/modules.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/library.h"

namespace platform {
namespace {

std::string FolderOfThisLibrary() {
  Dl_info info{};
  // The address of this very function tells dladdr which loaded file the code sits in.
  if (dladdr(reinterpret_cast<void*>(&FolderOfThisLibrary), &info) == 0 ||
      info.dli_fname == nullptr) {
    return "";
  }
  std::string path = info.dli_fname;
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

class PosixModules final : public Modules {
 public:
  void* Find(const std::string& name, const std::string& entry) override {
    // The lock is held while dlopen runs the module's initializers, so these must not call Find:
    // the mutex is not recursive.
    std::lock_guard lock(mutex_);
    auto loaded = loaded_.find(name);
    if (loaded == loaded_.end()) {
      std::optional<Library> library = Load(name);
      // A module that is missing now may be installed by the next call.
      if (!library) return nullptr;
      loaded = loaded_.emplace(name, std::move(*library)).first;
    }
    // Null when the module is loaded but has no such entry.
    return loaded->second.Symbol(entry);
  }

 private:
  static std::optional<Library> Load(const std::string& name) {
    const std::string folder = FolderOfThisLibrary();
    if (folder.empty()) return std::nullopt;
    for (const std::string& candidate :
         {folder + "/" + name, folder + "/plugins/" + name, folder + "/../plugins/" + name}) {
      // The first one present is the one: another folder's copy may be of another build.
      if (access(candidate.c_str(), R_OK) != 0) continue;
      // A readable candidate that fails to open ends the search. kResident keeps symbols handed
      // out by Find valid even after the map is destroyed.
      return Library::Open(candidate, nullptr, Library::Lifetime::kResident);
    }
    return std::nullopt;
  }

  std::mutex mutex_;
  std::map<std::string, Library> loaded_;
};

}  // namespace

Modules& NativeModules() {
  static PosixModules modules;
  return modules;
}

}  // namespace platform
