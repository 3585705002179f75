// Helpers shared by every test executable.
#ifndef TESTS_SUPPORT_TEST_SUPPORT_H_
#define TESTS_SUPPORT_TEST_SUPPORT_H_

#include <string>
#include <string_view>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(std::string_view name) const;

 private:
  std::string path_;
};

// The path of a file under tests/data.
std::string TestDataPath(std::string_view relative);

// The whole file, or "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);
// Writes (replaces) a file; creates no folders. False on failure.
bool WriteWholeFile(const std::string& path, std::string_view data);

// Sets an environment variable for the scope and restores the old value afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value);  // value null unsets
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string old_value_;
  bool had_value_;
};

}  // namespace testing_support

#endif  // TESTS_SUPPORT_TEST_SUPPORT_H_
