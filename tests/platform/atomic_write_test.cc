// The one atomic writer of whole files, as the file layer and the profile module use it: what
// happens to links, modes and files or folders the user made read-only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/platform.h"
#include "platform/profile_file.h"
#include "tests/support/test_support.h"

namespace platform {
namespace {

using testing_support::ReadWholeFile;
using testing_support::TempDir;
using testing_support::WriteWholeFile;

// What a case leaves at the path before the write; both writers make "[S]\nk=v\n" of it.
constexpr char kOld[] = "[S]\nk=old\n";

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool IsLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

struct Case {
  const char* what;
  // Makes what the write meets at path (in dir); returns the file the content must land in.
  std::function<std::string(const TempDir& dir, const std::string& path)> make;
  bool written;
  mode_t mode;          // of the file written, or kept
  const char* error;    // a part of the error of a refused write
  bool needs_non_root;  // the superuser writes into any folder
};

TEST(AtomicWriteTest, KeepsLinksAndModesAndRefusesReadOnlyFiles) {
  const Case cases[] = {
      {"regular file",
       [](const TempDir&, const std::string& path) {
         WriteWholeFile(path, kOld);
         chmod(path.c_str(), 0644);
         return path;
       },
       true, 0644, "", false},
      {"new file", [](const TempDir&, const std::string& path) { return path; }, true, 0644, "",
       false},
      {"symlink into another folder",
       [](const TempDir& dir, const std::string& path) {
         std::filesystem::create_directory(dir.File("dotfiles"));
         const std::string target = dir.File("dotfiles/real.ini");
         WriteWholeFile(target, kOld);
         chmod(target.c_str(), 0640);
         symlink("dotfiles/real.ini", path.c_str());
         return target;
       },
       true, 0640, "", false},
      {"dangling symlink",
       [](const TempDir& dir, const std::string& path) {
         symlink(dir.File("made.ini").c_str(), path.c_str());
         return dir.File("made.ini");
       },
       true, 0644, "", false},
      {"0600 file",
       [](const TempDir&, const std::string& path) {
         WriteWholeFile(path, kOld);
         chmod(path.c_str(), 0600);
         return path;
       },
       true, 0600, "", false},
      {"read-only file",
       [](const TempDir&, const std::string& path) {
         WriteWholeFile(path, kOld);
         chmod(path.c_str(), 0444);
         return path;
       },
       false, 0444, "read-only", false},
      {"read-only link target",
       [](const TempDir& dir, const std::string& path) {
         WriteWholeFile(dir.File("real.ini"), kOld);
         chmod(dir.File("real.ini").c_str(), 0444);
         symlink("real.ini", path.c_str());
         return dir.File("real.ini");
       },
       false, 0444, "read-only", false},
      {"folder at the path",
       [](const TempDir&, const std::string& path) {
         std::filesystem::create_directory(path);
         return path;
       },
       false, 0, "no file", false},
      {"read-only folder",
       [](const TempDir& dir, const std::string& path) {
         chmod(dir.path().c_str(), 0555);
         return path;
       },
       false, 0, "cannot write in", true},
  };
  for (const bool through_profile : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (through_profile ? ", profile module" : ", file layer"));
      if (c.needs_non_root && geteuid() == 0) continue;
      TempDir dir;
      const std::string path = dir.File("settings.ini");
      const std::string target = c.make(dir, path);
      const bool was_link = IsLink(path);
      const std::string before = ReadWholeFile(target);
      std::string error;
      const bool ok = through_profile ? WriteProfileString(path, "S", "k", "v")
                                      : NativeFiles().WriteFileAtomic(path, "[S]\nk=v\n", &error);
      chmod(dir.path().c_str(), 0755);
      EXPECT_EQ(ok, c.written);
      EXPECT_EQ(IsLink(path), was_link);
      if (c.written) {
        EXPECT_EQ(ReadWholeFile(target), "[S]\nk=v\n");
        EXPECT_EQ(ModeOf(target), c.mode);
      } else {
        EXPECT_EQ(ReadWholeFile(target), before);
        if (c.mode != 0) {
          EXPECT_EQ(ModeOf(target), c.mode);
        }
        if (!through_profile) {
          EXPECT_NE(error.find(c.error), std::string::npos) << error;
        }
      }
      // Nothing but what the case made, and the file written, is left in the folder.
      for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
      }
    }
  }
}

TEST(AtomicWriteTest, MissingFolderIsNamedAndNotMade) {
  TempDir dir;
  std::string error;
  EXPECT_FALSE(NativeFiles().WriteFileAtomic(dir.File("gone/settings.ini"), "x", &error));
  EXPECT_NE(error.find(dir.File("gone")), std::string::npos) << error;
  EXPECT_NE(error.find("does not exist"), std::string::npos) << error;
  EXPECT_FALSE(WriteProfileString(dir.File("gone/settings.ini"), "S", "k", "v"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("gone")));
}

}  // namespace
}  // namespace platform
