// News meters through meterhost: a feed from a loopback server, as a bar's host shows it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/demo/feed_server.h"
#include "tests/host/meterhost_process.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Finished;
using testing_support::RunMeterhost;

// The reference &#xD800; names a surrogate, which XML does not allow as a character, so the feed
// is not well-formed. The run must still exit with 0 and print an item, while the complaint goes
// to standard error.
TEST(MeterhostFeedTest, FeedWithAFaultShowsItsItemsAndSaysSo) {
  testing_support::TempDir dir;
  const std::vector<std::string> env = {"HOST_REGISTRY=" + dir.File("registry.ini"),
                                        "METERHOST_FOLDER=" + dir.File("host"),
                                        "no_proxy=127.0.0.1"};
  // One bad character reference, in the second item.
  host::FeedServer server(
      "<rss><channel><title>Kanal</title>\n"
      "<item><title>eins</title></item>\n"
      "<item><title>zwei &#xD800; zwei</title></item>\n"
      "<item><title>drei</title></item></channel></rss>\n",
      "application/rss+xml; charset=utf-8");
  ASSERT_NE(server.port(), 0);
  // The site comes first because the meter refers to it by name through SiteName=Bruch. Each run
  // is a process of its own, so what they add reaches the later show only through the registry and
  // host folder in env.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"site", "add", "Bruch", server.Address("/feed")},
        std::vector<std::string>{"add", "Nachrichten", "-p", "news", "-F", "GetNews",
                                 "SiteName=Bruch", "Style=1011"}}) {
    const Finished done = RunMeterhost(args, env, 30000);
    ASSERT_EQ(done.exit_code, 0) << done.err;
  }
  const Finished shown = RunMeterhost({"show"}, env, 30000);
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_NE(shown.out.find("eins"), std::string::npos) << shown.out;
  EXPECT_NE(shown.err.find("the feed of the site Bruch is not well-formed XML"), std::string::npos)
      << shown.err;
  EXPECT_NE(shown.err.find("(line 3)"), std::string::npos) << shown.err;
}

}  // namespace
