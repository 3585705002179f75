// meterhost with two plug-in libraries, one of them inside a call that does not end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/meterhost_process.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Finished;
using testing_support::MeterhostInput;
using testing_support::MeterhostProcess;
using testing_support::RunMeterhost;
using testing_support::TempDir;

TEST(PluginThreadsTest, ASlowCallHoldsUpNeitherTheOtherLibraryNorTheKeys) {
  TempDir dir;
  const std::vector<std::string> env = {"HOST_REGISTRY=" + dir.File("registry.ini"),
                                        "METERHOST_FOLDER=" + dir.File("host")};
  // A copy is a library of its own.
  const std::string other = dir.File("other_plugin.so");
  std::filesystem::copy_file(METERS_TEST_PLUGIN, other);
  for (const std::vector<std::string>& add :
       {std::vector<std::string>{"add", "Slow", "-p", other, "-F", "Slow"},
        std::vector<std::string>{"add", "Count", "-p", METERS_TEST_PLUGIN, "-F", "Count", "-i",
                                 "20"}}) {
    const Finished added = RunMeterhost(add, env, 30000);
    ASSERT_EQ(added.exit_code, 0) << added.err;
  }

  MeterhostProcess live({"live"}, env, MeterhostInput::kTerminal);
  // The first meter is in its call for a minute; the second goes on being called meanwhile.
  EXPECT_TRUE(live.ReadUntil("  count 5", 10000));
  ASSERT_TRUE(live.WriteInput("q"));
  EXPECT_EQ(live.Wait(3000), 0);
}

}  // namespace
