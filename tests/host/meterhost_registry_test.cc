// The registry file meterhost hands to the plug-ins: one per host folder, written only when it
// does not name the folder yet.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/host/meterhost_process.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Finished;
using testing_support::RunMeterhost;
using testing_support::TempDir;

// Makes a file or folder unwritable for this process: by its mode, or for root, which writes
// whatever the mode, by the file system's immutable flag. Undone when it ends.
class Unwritable {
 public:
  explicit Unwritable(std::string path) : path_(std::move(path)) {
    struct stat info {};
    if (stat(path_.c_str(), &info) != 0) return;
    mode_ = info.st_mode & 07777;
    done_ = geteuid() != 0 ? chmod(path_.c_str(), mode_ & ~0222u) == 0 : SetImmutable(true);
  }
  ~Unwritable() {
    if (!done_) return;
    if (geteuid() != 0) {
      chmod(path_.c_str(), mode_);
    } else {
      SetImmutable(false);
    }
  }
  Unwritable(const Unwritable&) = delete;
  Unwritable& operator=(const Unwritable&) = delete;
  bool done() const { return done_; }

 private:
  bool SetImmutable(bool on) {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool set = false;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      set = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return set;
  }
  std::string path_;
  mode_t mode_ = 0;
  bool done_ = false;
};

class MeterhostRegistryTest : public ::testing::Test {
 protected:
  // No HOST_REGISTRY: meterhost picks the registry itself. The shared configuration folder of
  // the user lies in the test's folder.
  std::vector<std::string> Env() const {
    return {"HOST_REGISTRY=", "XDG_CONFIG_HOME=" + dir_.File("config"), "HOME=" + dir_.path()};
  }
  Finished Run(const std::string& folder, std::vector<std::string> args) {
    args.insert(args.begin(), {"-f", folder});
    return RunMeterhost(args, Env(), 30000);
  }
  // The user's configuration folder, made unwritable with the host folder as in a read-only home.
  std::string Config() {
    mkdir(dir_.File("config").c_str(), 0755);
    const std::string config = dir_.File("config/meterhost");
    mkdir(config.c_str(), 0755);
    return config;
  }
  // A meter that shows the host folder the plug-in read from the registry at its start.
  void AddFolderMeter(const std::string& folder) {
    const Finished added = Run(folder, {"add", "Here", "-p", METERS_TEST_PLUGIN, "-F", "Folder"});
    ASSERT_EQ(added.exit_code, 0) << added.err;
  }
  static std::string Shown(const std::string& folder) { return "[Here]\n  " + folder + "\n"; }

  TempDir dir_;
};

TEST_F(MeterhostRegistryTest, HostsOnTwoFoldersStartedTogetherEachSeeTheirOwn) {
  const std::string folders[2] = {dir_.File("one"), dir_.File("two")};
  for (const std::string& folder : folders) AddFolderMeter(folder);
  for (int round = 0; round < 40; ++round) {
    Finished shown[2];
    std::thread second([&] { shown[1] = Run(folders[1], {"show"}); });
    shown[0] = Run(folders[0], {"show"});
    second.join();
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(shown[i].exit_code, 0) << shown[i].err;
      ASSERT_EQ(shown[i].out, Shown(folders[i])) << "round " << round;
    }
  }
  // Nothing went to the one registry file of the user.
  EXPECT_NE(access(dir_.File("config/meterhost/registry.ini").c_str(), F_OK), 0);
}

TEST_F(MeterhostRegistryTest, RegistryNamingTheFolderIsLeftAlone) {
  const std::string folder = dir_.File("host");
  AddFolderMeter(folder);
  const std::string registry = folder + "/registry.ini";
  struct stat before {};
  ASSERT_EQ(stat(registry.c_str(), &before), 0);
  EXPECT_EQ(Run(folder, {"show"}).out, Shown(folder));
  struct stat after {};
  ASSERT_EQ(stat(registry.c_str(), &after), 0);
  // A rewrite replaces the file: another inode.
  EXPECT_EQ(after.st_ino, before.st_ino);

  // Neither the host folder nor the file can be written, as in a read-only home.
  Unwritable file(registry);
  Unwritable host(folder);
  Unwritable config(Config());
  if (!file.done() || !host.done() || !config.done())
    GTEST_SKIP() << "no way to make a folder read-only here";
  const Finished shown = Run(folder, {"show"});
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_EQ(shown.out, Shown(folder));
  testing_support::MeterhostProcess stream({"-f", folder, "stream", "Here"}, Env());
  EXPECT_EQ(stream.ReadLine(10000), folder);
}

TEST_F(MeterhostRegistryTest, UnwritableRegistryThatMustChangeSaysWhatToSet) {
  const std::string folder = dir_.File("host");
  AddFolderMeter(folder);
  // A host folder moved: its registry names the old place.
  const std::string moved = dir_.File("moved");
  ASSERT_EQ(rename(folder.c_str(), moved.c_str()), 0);
  {
    Unwritable host(moved);
    Unwritable file(moved + "/registry.ini");
    if (!file.done() || !host.done()) GTEST_SKIP() << "no way to make a folder read-only here";
    const Finished shown = Run(moved, {"show"});
    EXPECT_EQ(shown.exit_code, 1);
    EXPECT_NE(shown.err.find(moved + "/registry.ini"), std::string::npos) << shown.err;
    EXPECT_NE(shown.err.find("set HOST_REGISTRY"), std::string::npos) << shown.err;
    // What it says to set works.
    std::vector<std::string> env = Env();
    env[0] = "HOST_REGISTRY=" + dir_.File("elsewhere.ini");
    const Finished helped = RunMeterhost({"-f", moved, "show"}, env, 30000);
    EXPECT_EQ(helped.exit_code, 0) << helped.err;
    EXPECT_EQ(helped.out, Shown(moved));
  }
  // Writable again, the registry follows the folder.
  EXPECT_EQ(Run(moved, {"show"}).out, Shown(moved));
}

TEST_F(MeterhostRegistryTest, NewsOnlyFolderNeedsNoRegistry) {
  const std::string folder = dir_.File("news");
  const Finished added = Run(folder, {"add", "Nachrichten", "-p", "news", "-F", "GetNews"});
  ASSERT_EQ(added.exit_code, 0) << added.err;
  EXPECT_NE(access((folder + "/registry.ini").c_str(), F_OK), 0);
  Unwritable host(folder);
  Unwritable config(Config());
  if (!host.done() || !config.done()) GTEST_SKIP() << "no way to make a folder read-only here";
  const Finished shown = Run(folder, {"show"});
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_EQ(shown.out.rfind("[Nachrichten]\n", 0), 0u) << shown.out;
}

}  // namespace
