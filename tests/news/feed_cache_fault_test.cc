// The feed cache file when the disk fails: a full disk or failing reads, and a cache file that a
// folder has taken the place of. The meter keeps the feed it has, the last good cache file stays
// whole, and nothing crashes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/xml/xml_document.h"
#include "include/meter_plugin.h"
#include "news/feed_fetch.h"
#include "news/site_list.h"
#include "tests/news/news_fixture.h"
#include "tests/support/test_support.h"

namespace {

using news_testing::NewsFixture;
using platform::FileFault;

constexpr char kAddress[] = "http://feeds.example/news.xml";

std::string FeedBody(const std::string& title) {
  return "<?xml version=\"1.0\"?><rss><channel><item><title>" + title +
         "</title></item></channel></rss>";
}

class FeedCacheFaultTest : public NewsFixture {
 protected:
  void SetUp() override {
    dllstartup(news_testing::kHostWindow, 0);
    fake_.clock.Set(2005, 1, 5, 20, 0, 0);
    WriteSites({std::string("news=") + kAddress});
    news::LoadSiteList(*plugin_);
    ASSERT_EQ(plugin_->NewsSiteTable.size(), 2u);
    plugin_->IsDLF = 1;
  }

  void Serve(const std::string& title) {
    platform::HttpResponse response;
    response.error = platform::HttpError::kNone;
    response.status = 200;
    response.content_type = "text/xml";
    response.body = FeedBody(title);
    fake_.http.responses[kAddress] = response;
  }

  std::string Title() {
    const auto& document = plugin_->NewsSiteTable[1].FeedDocument;
    if (document == nullptr) return "<no document>";
    return document->GetElementsByTagName("title").Item(0).Text();
  }
  std::string CacheFile() const { return RendelFolder() + "/news.xml"; }
};

TEST_F(FeedCacheFaultTest, FullOrFailingDiskKeepsTheLastCacheFileAndTheNewFeed) {
  Serve("first");
  ASSERT_TRUE(news::FetchFeed(*plugin_, 1));
  const std::string cached = testing_support::ReadWholeFile(CacheFile());
  ASSERT_NE(cached.find("first"), std::string::npos);

  for (const FileFault fault : {FileFault::kNoSpace, FileFault::kIoError}) {
    SCOPED_TRACE(static_cast<int>(fault));
    fake_.files.InjectFault(fault);
    const int failed = fake_.files.failed_writes();
    Serve("second");
    news::LoadSiteList(*plugin_);  // no document in memory, so the feed is fetched again
    EXPECT_TRUE(news::FetchFeed(*plugin_, 1));
    EXPECT_EQ(Title(), "second");  // the meter shows what was fetched
    EXPECT_GT(fake_.files.failed_writes(), failed);
    EXPECT_EQ(testing_support::ReadWholeFile(CacheFile()), cached);
    fake_.files.InjectFault(FileFault::kNone);
    news::LoadCachedFeed(*plugin_, 1);
    EXPECT_EQ(Title(), "first");  // the whole last cache file loads
  }
}

// The cache file is read through the file layer, so a failing disk shows there too.
TEST_F(FeedCacheFaultTest, FailingReadsLeaveTheCacheFileUnread) {
  Serve("first");
  ASSERT_TRUE(news::FetchFeed(*plugin_, 1));
  news::LoadSiteList(*plugin_);
  fake_.files.InjectFault(FileFault::kIoError);
  news::LoadCachedFeed(*plugin_, 1);
  EXPECT_EQ(Title(), "<no document>");
  ASSERT_EQ(fake_.message_boxes.shown().size(), 1u);
  EXPECT_NE(fake_.message_boxes.shown()[0].text.find(CacheFile()), std::string::npos);
  fake_.files.InjectFault(FileFault::kNone);
  news::LoadCachedFeed(*plugin_, 1);
  EXPECT_EQ(Title(), "first");
}

TEST_F(FeedCacheFaultTest, CacheFileReplacedByAFolder) {
  Serve("first");
  ASSERT_TRUE(news::FetchFeed(*plugin_, 1));
  std::filesystem::remove(CacheFile());
  std::filesystem::create_directory(CacheFile());
  news::LoadCachedFeed(*plugin_, 1);  // reported as a file that cannot be loaded
  EXPECT_EQ(Title(), "first");
  Serve("second");
  news::LoadSiteList(*plugin_);
  EXPECT_TRUE(news::FetchFeed(*plugin_, 1));
  EXPECT_EQ(Title(), "second");
  EXPECT_TRUE(std::filesystem::is_directory(CacheFile()));  // never removed behind the user
}

}  // namespace
