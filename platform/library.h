// A shared library opened at run time and its symbols looked up by name.
#ifndef PLATFORM_LIBRARY_H_
#define PLATFORM_LIBRARY_H_

#include <optional>
#include <string>

namespace platform {

class Library {
 public:
  // Resident: the library stays loaded for the rest of the process, for modules whose code
  // others keep pointers into; closing the handle then unloads nothing.
  enum class Lifetime { kUnloadOnClose, kResident };

  // Loads the library with every symbol bound at once and kept out of the global scope; nullopt
  // with the loader's reason in *error when it cannot be loaded.
  static std::optional<Library> Open(const std::string& path, std::string* error,
                                     Lifetime lifetime = Lifetime::kUnloadOnClose);

  Library(Library&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  // The address of the exported symbol, or null when the library has none of that name.
  void* Symbol(const std::string& name) const;

  template <typename Fn>
  Fn Function(const std::string& name) const {
    return reinterpret_cast<Fn>(Symbol(name));
  }

 private:
  explicit Library(void* handle) : handle_(handle) {}
  void* handle_ = nullptr;
};

}  // namespace platform

#endif  // PLATFORM_LIBRARY_H_
