/*
 * Checks a registry kept in an INI-style file, where each section is a key with its full path and
 * each line a value. The fixture points HOST_REGISTRY at a file of its own and fills it before
 * each test, and the calls then go through the platform's registry object. The last test leaves
 * the fixture aside and follows the choice of the file's path through the environment variables.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace platform {
namespace {

using testing_support::ReadWholeFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::WriteWholeFile;

// Software\Parent has no values and exists by its header alone. ParentLike begins with the same
// letters but is a sibling, which catches a subkey search that compares prefixes without the
// backslash.
constexpr char kHive[] =
    "[Software\\Serious Samurize\\General]\n"
    "DirPath=/some/folder\n"
    "Empty=\n"
    "[Software\\Parent]\n"
    "[Software\\Parent\\Child]\n"
    "x=1\n"
    "[Software\\ParentLike]\n";

class RegistryTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(WriteWholeFile(path_, kHive)); }

  TempDir dir_;
  // The order of these members matters: path_ needs dir_, and the environment entry needs the
  // finished path_.
  std::string path_ = dir_.File("registry.ini");
  ScopedEnv registry_env_{"HOST_REGISTRY", path_.c_str()};
  Registry& registry_ = NativePlatform().registry;
};

TEST_F(RegistryTest, ReadsStrings) {
  EXPECT_EQ(RegistryFilePath(), path_);
  EXPECT_EQ(registry_.ReadString("Software\\Serious Samurize\\General", "DirPath"), "/some/folder");
  EXPECT_EQ(registry_.ReadString("software\\serious samurize\\GENERAL", "dirpath"), "/some/folder");
  // A value that is present but empty differs from a missing one, which gives nullopt.
  EXPECT_EQ(registry_.ReadString("Software\\Serious Samurize\\General", "Empty"), "");
  EXPECT_EQ(registry_.ReadString("Software\\Serious Samurize\\General", "Missing"), std::nullopt);
  EXPECT_EQ(registry_.ReadString("Software\\Missing", "DirPath"), std::nullopt);
}

TEST_F(RegistryTest, OpensKeysOfTheCurrentUserOnly) {
  EXPECT_TRUE(registry_.OpenKey(kHkeyCurrentUser, "Software\\Parent"));
  EXPECT_TRUE(registry_.OpenKey(kHkeyCurrentUser, "software\\parent\\child"));
  EXPECT_FALSE(registry_.OpenKey(kHkeyCurrentUser, "Software\\Missing"));
  // This path does open under the current user, so the refusal comes from the root handle alone.
  EXPECT_FALSE(registry_.OpenKey(static_cast<intptr_t>(0x80000002), "Software\\Parent"));
}

TEST_F(RegistryTest, DeletesOnlyKeysWithoutSubkeys) {
  // Zero means success. Parent is refused while Child exists and the file stays as it was; once
  // Child is gone, the same call succeeds.
  EXPECT_NE(registry_.DeleteKey(kHkeyCurrentUser, "Software\\Parent"), 0);
  EXPECT_EQ(ReadWholeFile(path_), kHive);
  EXPECT_EQ(registry_.DeleteKey(kHkeyCurrentUser, "Software\\Parent\\Child"), 0);
  EXPECT_FALSE(registry_.OpenKey(kHkeyCurrentUser, "Software\\Parent\\Child"));
  // A sibling whose name merely starts with the same letters is no subkey.
  EXPECT_EQ(registry_.DeleteKey(kHkeyCurrentUser, "Software\\Parent"), 0);
  EXPECT_TRUE(registry_.OpenKey(kHkeyCurrentUser, "Software\\ParentLike"));
  EXPECT_NE(registry_.DeleteKey(kHkeyCurrentUser, "Software\\Missing"), 0);
  EXPECT_EQ(registry_.ReadString("Software\\Serious Samurize\\General", "DirPath"), "/some/folder");
}

TEST(RegistryPathTest, FallsBackToTheUserConfigFolder) {
  TempDir dir;
  ScopedEnv no_registry("HOST_REGISTRY", "");
  ScopedEnv config("XDG_CONFIG_HOME", dir.path().c_str());
  EXPECT_EQ(RegistryFilePath(), dir.path() + "/meterhost/registry.ini");
  // The path was worked out above before this folder existed; the folder has to be made before the
  // file can be written.
  ASSERT_TRUE(NativePlatform().files.CreateDirectories(dir.path() + "/meterhost"));
  ASSERT_TRUE(WriteWholeFile(RegistryFilePath(), kHive));
  EXPECT_EQ(NativePlatform().registry.ReadString("Software\\Serious Samurize\\General", "DirPath"),
            "/some/folder");

  // Without XDG_CONFIG_HOME the path is built from HOME and ".config". Only the name is compared,
  // so that home folder need not exist.
  ScopedEnv no_config("XDG_CONFIG_HOME", nullptr);
  ScopedEnv home("HOME", "/home/someone");
  EXPECT_EQ(RegistryFilePath(), "/home/someone/.config/meterhost/registry.ini");
}

}  // namespace
}  // namespace platform
