// Small helpers the fuzz programs share: a check that stops the run with a message, the input
// split into lines, and a private temporary folder.
#ifndef FUZZ_FUZZ_SUPPORT_H_
#define FUZZ_FUZZ_SUPPORT_H_

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

namespace fuzzing {

// A broken invariant is a finding: libFuzzer saves the input when the program aborts.
#define FUZZ_CHECK(condition)                                                                \
  do {                                                                                       \
    if (!(condition)) {                                                                      \
      std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
      std::abort();                                                                          \
    }                                                                                        \
  } while (0)

// Takes the text up to the next LF (without it) off the front of input.
inline std::string_view TakeLine(std::string_view& input) {
  const size_t end = input.find('\n');
  const std::string_view line = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return line;
}

// A folder of its own for the whole run, removed at exit.
inline const std::string& TempFolder() {
  static const std::string folder = [] {
    // In memory where there is such a file system: every settings write syncs its file.
    std::string pattern =
        access("/dev/shm", W_OK) == 0 ? "/dev/shm/meters-fuzz-XXXXXX" : "/tmp/meters-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern.data());
    if (made == nullptr) std::abort();
    std::string path = made;
    static std::string removed = path;
    std::atexit([] { std::system(("rm -rf '" + removed + "'").c_str()); });
    return path;
  }();
  return folder;
}

inline bool WriteFile(const std::string& path, std::string_view data) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), file) == data.size();
  return std::fclose(file) == 0 && ok;
}

inline std::string ReadFile(const std::string& path) {
  std::string data;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return data;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.append(buffer, got);
  std::fclose(file);
  return data;
}

}  // namespace fuzzing

#endif  // FUZZ_FUZZ_SUPPORT_H_
