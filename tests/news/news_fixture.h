// A news plug-in on fake services with a temporary host folder answering message 40024.
#ifndef TESTS_NEWS_NEWS_FIXTURE_H_
#define TESTS_NEWS_NEWS_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "news/news_plugin.h"
#include "news/news_plugin_testing.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/test_support.h"

namespace news_testing {

constexpr intptr_t kHostWindow = 0x4711;

class NewsFixture : public ::testing::Test {
 protected:
  NewsFixture() {
    host_folder_ = dir_.path() + "/";
    // The handler answers with a pointer into host_folder_, so that string must stay alive and
    // unchanged while the plug-in reads the answer.
    fake_.host.handler = [this](const platform::SentHostMessage& message) -> intptr_t {
      if (message.message == kHostFolderMessage) {
        return reinterpret_cast<intptr_t>(host_folder_.c_str());
      }
      return 0;
    };
    // The exports called by the tests work on this same instance, which is why a test can inspect
    // their effects through plugin_.
    plugin_ = &news::ResetPluginForTesting(fake_.platform);
  }
  // A destructor body runs before the members are destroyed, so fake_ still exists while the used
  // plug-in is replaced.
  ~NewsFixture() override { news::ResetPluginForTesting(fake_.platform); }

  std::string RendelFolder() const { return dir_.path() + "/plugins/Rendel"; }
  std::string SiteFile() const { return RendelFolder() + "/Rendel2.ini"; }
  std::string SettingsFile() const { return dir_.File("settings.ini"); }

  // Writes the site file with these "name=url" lines in section "Sites".
  void WriteSites(const std::vector<std::string>& lines, const std::string& extra = "") {
    fake_.platform.files.CreateDirectories(RendelFolder());
    std::string text = "[Sites]\n";
    for (const std::string& line : lines) text += line + "\n";
    // The extra text follows the site lines unchanged, so it can continue "Sites" or open another
    // section.
    text += extra;
    // ASSERT_TRUE leaves just this function; the calling test runs on after a failed write.
    ASSERT_TRUE(testing_support::WriteWholeFile(SiteFile(), text));
  }

  testing_support::TempDir dir_;
  std::string host_folder_;
  platform::FakePlatform fake_;
  news::Plugin* plugin_ = nullptr;
};

}  // namespace news_testing

#endif  // TESTS_NEWS_NEWS_FIXTURE_H_
