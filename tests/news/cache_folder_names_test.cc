// The feed cache in host folders whose names hold letters beyond ASCII and blanks: the cache is
// written and read back through one conversion of the path.
#include <gtest/gtest.h>

#include <string>

#include "common/xml/xml_document.h"
#include "include/meter_plugin.h"
#include "news/feed_fetch.h"
#include "news/site_list.h"
#include "tests/news/news_fixture.h"

namespace {

constexpr char kAddress[] = "http://feeds.example/news.xml";

class CacheFolderNamesTest : public news_testing::NewsFixture {};

TEST_F(CacheFolderNamesTest, CacheIsWrittenAndReadBack) {
  // O-umlaut, the euro sign and a low quotation mark (0x80-0x9F, where Windows-1252 and Latin-1
  // part), and a blank.
  for (const char* name : {"J\xF6rg M\xFCller", "Preis \x80", "\x84Zitat\x93", "mit Leerzeichen"}) {
    SCOPED_TRACE(name);
    host_folder_ = dir_.path() + "/" + name + "/";
    const std::string rendel = host_folder_ + "plugins/Rendel";
    ASSERT_TRUE(fake_.files.CreateDirectories(rendel));
    ASSERT_TRUE(fake_.files.WriteFileAtomic(rendel + "/Rendel2.ini",
                                            std::string("[Sites]\nnews=") + kAddress + "\n"));
    dllstartup(news_testing::kHostWindow, 0);
    news::LoadSiteList(*plugin_);
    ASSERT_EQ(plugin_->NewsSiteTable.size(), 2u);
    plugin_->IsDLF = 1;
    platform::HttpResponse response;
    response.error = platform::HttpError::kNone;
    response.status = 200;
    response.content_type = "text/xml";
    response.body =
        "<rss><channel><item><title>Gr\xC3\xBC\xC3\x9F"
        "e</title></item></channel></rss>";
    fake_.http.responses[kAddress] = response;
    ASSERT_TRUE(news::FetchFeed(*plugin_, 1));
    EXPECT_TRUE(fake_.files.IsRegularFile(rendel + "/news.xml"));

    news::LoadSiteList(*plugin_);  // no document in memory: the cache file is what there is
    news::LoadCachedFeed(*plugin_, 1);
    EXPECT_TRUE(fake_.message_boxes.shown().empty()) << fake_.message_boxes.shown()[0].text;
    const auto& document = plugin_->NewsSiteTable[1].FeedDocument;
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(document->GetElementsByTagName("title").Item(0).Text(),
              "Gr\xFC\xDF"
              "e");
    fake_.message_boxes.Clear();
  }
}

}  // namespace
