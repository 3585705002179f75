// GetNews: due times, the two cache modes, the layouts and the filter text.
#include "news/news_meter.h"

#include <gtest/gtest.h>

#include <string>

#include "include/meter_plugin.h"
#include "news/site_list.h"
#include "platform/profile_file.h"
#include "tests/news/news_fixture.h"

namespace {

using news_testing::kHostWindow;
using news_testing::NewsFixture;

// The fixture uses this address twice, as the site's address in the site file and as the key under
// which the fake HTTP client finds its response, so the two have to stay equal.
constexpr char kFeedUrl[] = "http://feeds.example/news.xml";

// Builds a feed of three items, T1 to T3 with links L1 to L3. The suffix goes on the titles only,
// so a test can tell which body a text came from: with "x" the first item reads T1x but still
// links to L1.
std::string Rss(const std::string& suffix) {
  std::string rss = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>C</title>";
  for (int i = 1; i <= 3; ++i) {
    const std::string n = std::to_string(i);
    rss += "<item><title>T" + n + suffix + "</title><link>L" + n + "</link></item>";
  }
  return rss + "</channel></rss>";
}

class NewsMeterTest : public NewsFixture {
 protected:
  // The site file has to exist before AddMeter, because loading a meter's settings also reads the
  // site list and looks up the meter's site in it.
  void SetUp() override {
    WriteSites({std::string("news=") + kFeedUrl});
    Serve(Rss(""));
    meter_ = AddMeter("1", "2", 0);
    fake_.clock.Set(2005, 1, 5, 20, 0, 0);
  }

  void Serve(const std::string& body) {
    platform::HttpResponse response;
    response.error = platform::HttpError::kNone;
    response.status = 200;
    response.content_type = "text/xml";
    response.body = body;
    // Replaces the whole response, so an etag or a 304 that a test had set before is gone after
    // the next Serve.
    fake_.http.responses[kFeedUrl] = response;
  }

  // A News meter on site "news" with its settings loaded as the host would.
  int32_t AddMeter(const char* start, const char* end, int style, int refresh = 5) {
    // The id returned here indexes the plugin's tables and also names the settings section, which
    // keeps the meters of one test apart in the same file.
    const int32_t id = dllstartup(kHostWindow, 0);
    const std::string section = "meter" + std::to_string(id);
    platform::WriteProfileString(SettingsFile(), section, "SiteName", "news");
    platform::WriteProfileString(SettingsFile(), section, "StartZeile", start);
    platform::WriteProfileString(SettingsFile(), section, "EndZeile", end);
    platform::WriteProfileString(SettingsFile(), section, "Style", std::to_string(style));
    platform::WriteProfileString(SettingsFile(), section, "Refreshrate", std::to_string(refresh));
    // Has to follow the writes above. It also hands the refresh rate on to the site, which is why
    // tests that change the rate afterwards set it in both places.
    src_load_settings(id, SettingsFile().c_str(), section.c_str());
    return id;
  }

  news::NewsSlot& Slot(int32_t id) { return plugin_->NewsSlotTable[id]; }
  // The table keeps an entry with an empty name at index 0, so the first line of the site file is
  // site 1.
  news::NewsSite& Site() { return plugin_->NewsSiteTable[1]; }
  size_t Fetches() const { return fake_.http.requests.size(); }

  int32_t meter_ = 0;
};

TEST_F(NewsMeterTest, BuiltInLayouts) {
  struct Case {
    int16_t style;
    const char* text;
  } cases[] = {{0, "T1%lL1T2%lL2"}, {1011, "T1 * T2 * "}, {1012, "T1%bT2%b"}, {5, "Fehler"}};
  for (const Case& c : cases) {
    Slot(meter_).Style = c.style;
    // Makes the meter due again without moving the ticks, so the changed style is formatted.
    // Otherwise the second case would still get the cached text of the first.
    plugin_->NewsOutputTable[meter_].DueTime = 0;
    EXPECT_STREQ(GetNews(meter_), c.text) << c.style;
  }
}

TEST_F(NewsMeterTest, FreestyleAndUnsetMeters) {
  Slot(meter_).SiteType = 1004;
  news::CopyToField(Slot(meter_).Template, "[<link>]");
  news::CopyToField(Slot(meter_).KeyNode, "item");
  EXPECT_STREQ(GetNews(meter_), "[L1][L2]");

  // A meter whose SiteType is 0 keeps an empty text.
  const int32_t other = AddMeter("1", "1", 0);
  Slot(other).SiteType = 0;
  EXPECT_STREQ(GetNews(other), "");
}

TEST_F(NewsMeterTest, CachedUntilDueAndToldToTheHost) {
  EXPECT_STREQ(GetNews(meter_), "T1%lL1T2%lL2");
  EXPECT_EQ(Fetches(), 1u);
  EXPECT_EQ(fake_.host.CountSent(kHostRedrawMessage), 1u);
  const int64_t due = plugin_->NewsOutputTable[meter_].DueTime;
  EXPECT_EQ(due, static_cast<int64_t>(fake_.ticks.NowMs()) + 5 * 60000);
  // The site falls due 10 ms before the meter. When the meter's time comes, its site is therefore
  // already due and the call really fetches.
  EXPECT_EQ(Site().NextFetchTime, due - 10);

  Serve(Rss("x"));
  // At 299999 ms the site, due at 299990, could be fetched, but the meter is due only at 300000.
  // The unchanged count shows that the meter's own time is checked first.
  fake_.ticks.Advance(5 * 60000 - 1);
  EXPECT_STREQ(GetNews(meter_), "T1%lL1T2%lL2");
  EXPECT_EQ(Fetches(), 1u);
  EXPECT_EQ(fake_.host.CountSent(kHostRedrawMessage), 1u);

  fake_.ticks.Advance(1);
  EXPECT_STREQ(GetNews(meter_), "T1x%lL1T2x%lL2");
  EXPECT_EQ(Fetches(), 2u);
  EXPECT_EQ(fake_.host.CountSent(kHostRedrawMessage), 2u);
  EXPECT_EQ(fake_.host.sent().back().window, kHostWindow);
}

TEST_F(NewsMeterTest, RefreshRateZeroFetchesOnEveryCall) {
  // Meter and site have separate due times, so both rates are zeroed. The ticks never move here,
  // yet each of the three calls has to fetch.
  Slot(meter_).Refreshrate = 0;
  Site().Refreshrate = 0;
  for (int i = 0; i < 3; ++i) GetNews(meter_);
  EXPECT_EQ(Fetches(), 3u);
}

// A due fetch answered 304 keeps the document, and the meter its formatted text; the text follows
// a change of the meter's settings, of its filter text and of the feed.
TEST_F(NewsMeterTest, NotModifiedKeepsTheTextWhileFeedAndSettingsStay) {
  Slot(meter_).Refreshrate = 0;
  Site().Refreshrate = 0;
  fake_.http.responses[kFeedUrl].etag = "\"v1\"";
  EXPECT_STREQ(GetNews(meter_), "T1%lL1T2%lL2");
  const auto document = Site().FeedDocument;

  platform::HttpResponse not_modified;
  not_modified.error = platform::HttpError::kNone;
  not_modified.status = 304;
  not_modified.etag = "\"v1\"";
  fake_.http.responses[kFeedUrl] = not_modified;
  EXPECT_STREQ(GetNews(meter_), "T1%lL1T2%lL2");
  EXPECT_EQ(Site().FeedDocument, document);
  // The second request shows that the kept text came out of a 304 exchange and not from a due time
  // still ahead.
  EXPECT_EQ(Fetches(), 2u);

  // The server still answers 304, so the new line range has to be applied to the document kept
  // from the first fetch.
  news::CopyToField(Slot(meter_).StartZeile, "2");
  news::CopyToField(Slot(meter_).EndZeile, "3");
  EXPECT_STREQ(GetNews(meter_), "T2%lL2T3%lL3");
  // Removing "%l" turns T2%lL2T3%lL3 into T2L2T3L3. The second call, with nothing changed, has to
  // give the filtered text again.
  news::CopyToField(Slot(meter_).RS, "%l");
  EXPECT_STREQ(GetNews(meter_), "T2L2T3L3");
  EXPECT_STREQ(GetNews(meter_), "T2L2T3L3");

  // Ends the 304 answers. The line range 2 to 3 and the filter text set above still apply to the
  // new body.
  Serve(Rss("x"));
  EXPECT_STREQ(GetNews(meter_), "T2xL2T3xL3");
}

TEST_F(NewsMeterTest, TwoMetersShareOneFetchPerInterval) {
  const int32_t second = AddMeter("3", "3", 0);
  EXPECT_STREQ(GetNews(meter_), "T1%lL1T2%lL2");
  // Counted from the first call, the first meter is due at 300000 ms and the site at 299990. The
  // second meter formats at 60000 and is next due at 360000, by which time the site has been
  // fetched again and is not due until 599990.
  fake_.ticks.Advance(60000);
  EXPECT_STREQ(GetNews(second), "T3%lL3");
  EXPECT_EQ(Fetches(), 1u);

  // The first meter is due first, finds its site due and fetches; the second meter, due a
  // minute later, formats the shared document without a fetch.
  Serve(Rss("y"));
  fake_.ticks.Advance(4 * 60000);
  EXPECT_STREQ(GetNews(meter_), "T1y%lL1T2y%lL2");
  EXPECT_EQ(Fetches(), 2u);
  fake_.ticks.Advance(60000);
  EXPECT_STREQ(GetNews(second), "T3y%lL3");
  EXPECT_EQ(Fetches(), 2u);
}

TEST_F(NewsMeterTest, FailedFetchKeepsThePreviousItems) {
  EXPECT_STREQ(GetNews(meter_), "T1%lL1T2%lL2");
  platform::HttpResponse error_page;
  // The transport reports success, so only the status marks this fetch as failed. The HTML body
  // must not replace the feed's items.
  error_page.error = platform::HttpError::kNone;
  error_page.status = 503;
  error_page.body = "<html><body>busy</body></html>";
  fake_.http.responses[kFeedUrl] = error_page;
  fake_.ticks.Advance(5 * 60000);
  EXPECT_STREQ(GetNews(meter_), "T1%lL1T2%lL2");
  EXPECT_TRUE(fake_.message_boxes.shown().empty());
}

TEST_F(NewsMeterTest, DiskCacheModeDownloadsAtMostEveryFiveMinutes) {
  fake_.platform.files.CreateDirectories(RendelFolder());
  plugin_->IsDLF = 1;
  // A rate of one minute makes the meter due well before the five-minute download limit ends, so
  // the two limits can be told apart.
  Slot(meter_).Refreshrate = 1;
  Site().Refreshrate = 1;
  EXPECT_STREQ(GetNews(meter_), "T1%lL1T2%lL2");
  EXPECT_EQ(Fetches(), 1u);
  EXPECT_TRUE(fake_.platform.files.IsRegularFile(RendelFolder() + "/news.xml"));

  // A minute later the next download is still four minutes off: the cache file is reloaded.
  Serve(Rss("z"));
  // Due times count in ticks and the next-download date follows the clock, so both have to move
  // together, here by one minute.
  fake_.ticks.Advance(60000);
  fake_.clock.Advance(60);
  EXPECT_STREQ(GetNews(meter_), "T1%lL1T2%lL2");
  EXPECT_EQ(Fetches(), 1u);
  EXPECT_EQ(Site().NextFetchTime, static_cast<int64_t>(fake_.ticks.NowMs()) + 60000 - 10);

  // Past the next-download date the feed is downloaded again.
  fake_.ticks.Advance(5 * 60000);
  // The clock now stands at 20:06, past the next-download date of 20:05 set by the first download.
  fake_.clock.Advance(5 * 60);
  EXPECT_STREQ(GetNews(meter_), "T1z%lL1T2z%lL2");
  EXPECT_EQ(Fetches(), 2u);
  EXPECT_TRUE(fake_.message_boxes.shown().empty());
}

TEST_F(NewsMeterTest, DiskCacheModeFallsBackToTheCacheFile) {
  plugin_->IsDLF = 1;
  fake_.http.responses.clear();  // unreachable
  // No document: the line range clamps to line 0, one template copy with empty values.
  EXPECT_STREQ(GetNews(meter_), "%l");
  // The missing cache file is reported with its path.
  ASSERT_EQ(fake_.message_boxes.shown().size(), 1u);
  EXPECT_NE(fake_.message_boxes.shown()[0].text.find(RendelFolder() + "/news.xml"),
            std::string::npos);
  // 38357 is the day number of 5 January 2005 and 1205 minutes is 20:05, five minutes after the
  // clock's 20:00. The date moves on although the download failed.
  EXPECT_NEAR(Site().lastDL, 38357.0 + 1205.0 / 1440.0, 1e-9);
}

TEST_F(NewsMeterTest, FilterTextIsRemoved) {
  Slot(meter_).SiteType = 1004;
  news::CopyToField(Slot(meter_).KeyNode, "item");
  news::CopyToField(Slot(meter_).Template, "<title> | ");
  // The template gives "T1 | T2 | ", and both occurrences of the filter text are taken out, the
  // one at the end included.
  news::CopyToField(Slot(meter_).RS, " | ");
  EXPECT_STREQ(GetNews(meter_), "T1T2");
}

TEST_F(NewsMeterTest, SiteMissingFromTheListGivesAnEmptyText) {
  news::CopyToField(Slot(meter_).SiteName, "unknown");
  // The index is normally found when settings are loaded. The name is changed directly here, so
  // the index has to be set to "not found" by hand.
  Slot(meter_).SiteIndex = -1;
  EXPECT_STREQ(GetNews(meter_), "");
  EXPECT_EQ(Fetches(), 0u);
  // Without a site no due time is set, so the meter is still due at the next call.
  EXPECT_EQ(plugin_->NewsOutputTable[meter_].DueTime, 0);
}

}  // namespace
