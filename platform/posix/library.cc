/*
 * Wraps a dlopen handle in an object that owns it: Open makes it, a move assignment passes it on
 * and leaves the source empty, and the destructor closes what is still held.
 */
#include "platform/library.h"

#include <dlfcn.h>

namespace platform {

std::optional<Library> Library::Open(const std::string& path, std::string* error,
                                     Lifetime lifetime) {
  // Drops an older error message.
  dlerror();
  int flags = RTLD_NOW | RTLD_LOCAL;
  // With this flag dlclose leaves the library mapped, so pointers into it stay valid.
  if (lifetime == Lifetime::kResident) flags |= RTLD_NODELETE;
  void* handle = dlopen(path.c_str(), flags);
  if (handle == nullptr) {
    const char* reason = dlerror();
    if (error != nullptr) *error = reason != nullptr ? reason : "unknown error";
    return std::nullopt;
  }
  return Library(handle);
}

Library& Library::operator=(Library&& other) noexcept {
  // Moving an object onto itself would otherwise close its handle and lose it.
  if (this != &other) {
    if (handle_ != nullptr) dlclose(handle_);
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

Library::~Library() {
  if (handle_ != nullptr) dlclose(handle_);
}

void* Library::Symbol(const std::string& name) const {
  return handle_ == nullptr ? nullptr : dlsym(handle_, name.c_str());
}

}  // namespace platform
