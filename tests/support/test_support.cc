/*
 * Gives tests throwaway folders, whole-file reading and writing, and environment changes that undo
 * themselves. TempDir and ScopedEnv act in the constructor and take it back in the destructor, so
 * the object has to outlive the code that relies on it. A folder that could not be made shows as
 * an empty path, a failed write as false.
 */
#include "tests/support/test_support.h"

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

#ifdef _WIN32
TempDir::TempDir() {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) return;
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path candidate =
        base / ("meters-test-" + std::to_string(_getpid()) + "-" + std::to_string(++counter));
    // False for a name that already exists, so the loop goes on to the next counter value.
    if (std::filesystem::create_directory(candidate, error)) {
      path_ = candidate.generic_string();
      return;
    }
  }
}
#else
TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/meters-test-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real name once it succeeds.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}
#endif

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string TestDataPath(std::string_view relative) {
  return std::string(METERS_TEST_DATA_DIR) + "/" + std::string(relative);
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool WriteWholeFile(const std::string& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

#ifdef _WIN32
// The C runtime's and the process's environment both: children and GetEnvironmentVariable see
// the change.
namespace {
int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
int unsetenv(const char* name) { return _putenv_s(name, ""); }
}  // namespace
#endif

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
  const char* old = std::getenv(name);
  had_value_ = old != nullptr;
  // Copied before the change, since setenv may invalidate the pointer from getenv. had_value_
  // tells an unset variable from an empty one.
  if (had_value_) old_value_ = old;
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (had_value_) {
    setenv(name_.c_str(), old_value_.c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

}  // namespace testing_support
