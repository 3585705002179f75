// Fetching real feeds from a loopback server: the direct load, the request path, the disk cache
// and everything that must not replace a site's document.
#include "news/feed_fetch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/xml/xml_document.h"
#include "include/meter_plugin.h"
#include "news/feed_format.h"
#include "news/feed_validators.h"
#include "news/site_list.h"
#include "platform/platform.h"
#include "platform/profile_file.h"
#include "tests/news/news_fixture.h"
#include "tests/news/test_http_server.h"

namespace {

// The system's own HTTP client: libcurl, or WinHTTP on Windows.
platform::Http& SystemHttp() { return platform::NativeHttp(); }

using news_testing::kHostWindow;
using news_testing::NewsFixture;
using testing_support::TestDataPath;
using testing_support::TestHttpServer;
using testing_support::TestRoute;

// The real client; the stalled-server test makes its time-outs short. Every other request keeps
// the plug-in's own, so a slow machine never turns a feed into "cannot be reached".
class LoopbackHttp final : public platform::Http {
 public:
  platform::HttpResponse Get(const platform::HttpRequest& request) override {
    last = request;
    platform::HttpRequest sent = request;
    if (short_timeouts) {
      sent.connect_timeout_ms = 1000;
      sent.total_timeout_ms = 1500;
    }
    return SystemHttp().Get(sent);
  }
  bool short_timeouts = false;
  platform::HttpRequest last;  // as the plug-in asked
};

std::string Feed(const std::string& relative) { return TestDataPath("feeds/" + relative); }

std::string FirstText(const common::XmlDocument* document, const char* name, int32_t index = 0) {
  if (document == nullptr) return "<no document>";
  return document->GetElementsByTagName(name).Item(index).Text();
}

// The text of the first element called name inside the item at a 0-based position.
std::string ItemText(const common::XmlDocument* document, int32_t item, const char* name) {
  if (document == nullptr) return "<no document>";
  return document->GetElementsByTagName("item")
      .Item(item)
      .GetElementsByTagName(name)
      .Item(0)
      .Text();
}

class FeedFetchTest : public NewsFixture {
 protected:
  FeedFetchTest()
      : platform_{fake_.clock,          fake_.ticks,
                  fake_.locale,         fake_.registry,
                  fake_.platform.files, fake_.processes,
                  fake_.message_boxes,  fake_.dialogs,
                  fake_.host,           http_} {
    plugin_ = &news::ResetPluginForTesting(platform_);
  }

  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    dllstartup(kHostWindow, 0);
    fake_.clock.Set(2005, 1, 5, 20, 0, 0);
  }

  // One site "news" at the server's path.
  void UseSite(const std::string& path, const std::string& name = "news") {
    WriteSites({name + "=" + server_.Url(path)});
    news::LoadSiteList(*plugin_);
    ASSERT_EQ(plugin_->NewsSiteTable.size(), 2u);
    plugin_->NewsSiteTable[1].Refreshrate = 5;
  }

  news::NewsSite& Site() { return plugin_->NewsSiteTable[1]; }
  std::string CacheFile() const { return RendelFolder() + "/news.xml"; }
  std::string LastDL(const std::string& name = "news") {
    return platform::ReadProfileString(SiteFile(), "LastDL", name, "", 1000);
  }

  // A proxy from the environment must not take the loopback requests.
  testing_support::ScopedEnv no_proxy_{"no_proxy", "127.0.0.1"};
  LoopbackHttp http_;
  platform::Platform platform_;
  TestHttpServer server_;
};

TEST_F(FeedFetchTest, WellFormedFeedLoadsDirectly) {
  server_.ServeFile("/feed", Feed("wellformed/rome-rss_2.0.xml"));
  UseSite("/feed");
  EXPECT_TRUE(news::FetchFeed(*plugin_, 1));
  EXPECT_EQ(ItemText(Site().FeedDocument.get(), 1, "title"), "rss_2.0.channel.item[1].title");
  // The direct load sends no request header of the request path; nothing is cached.
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].head.find("VedUdave"), std::string::npos);
  EXPECT_FALSE(fake_.platform.files.IsRegularFile(CacheFile()));
  EXPECT_EQ(LastDL(), "");
  EXPECT_TRUE(fake_.message_boxes.shown().empty());
  // The default client settings reach the platform.
  EXPECT_EQ(http_.last.max_redirects, 5);
  EXPECT_EQ(http_.last.max_body_bytes, 8u << 20);
  // No fetch holds the meter longer than 15 s; a trickling server is given up after 5 s.
  EXPECT_EQ(http_.last.connect_timeout_ms, 5000);
  EXPECT_EQ(http_.last.total_timeout_ms, 15000);
  EXPECT_EQ(http_.last.low_speed_bytes_per_s, 100);
  EXPECT_EQ(http_.last.low_speed_time_ms, 5000);
}

TEST_F(FeedFetchTest, DiskCacheModeKeepsTheFeedAndPutsOffTheNextDownload) {
  server_.ServeFile("/feed", Feed("encoding/feedrs-rss_1.0_iso8859.xml"));
  UseSite("/feed");
  plugin_->IsDLF = 1;
  EXPECT_TRUE(news::FetchFeed(*plugin_, 1));
  EXPECT_TRUE(fake_.platform.files.IsRegularFile(CacheFile()));
  EXPECT_NEAR(news::NewsNumber(LastDL()), 38357.0 + 1205.0 / 1440.0, 1e-9);
  EXPECT_NEAR(Site().lastDL, 38357.0 + 1205.0 / 1440.0, 1e-9);

  // The cached copy loads by itself and gives the same texts.
  Site().FeedDocument.reset();
  fake_.ticks.Set(5000000);
  news::LoadCachedFeed(*plugin_, 1);
  ASSERT_NE(Site().FeedDocument, nullptr);
  EXPECT_EQ(ItemText(Site().FeedDocument.get(), 0, "title"),
            "Digitalministerium: Neue Glasfaserf\xF6rderung mit Schnellkasse");
  EXPECT_EQ(Site().NextFetchTime, 5000000 + 5 * 60000 - 10);
  EXPECT_TRUE(fake_.message_boxes.shown().empty());
}

TEST_F(FeedFetchTest, UnreachableFeed) {
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing_support::ClosedPort());
  WriteSites({"news=" + closed + "/feed"});
  news::LoadSiteList(*plugin_);
  const std::string before = testing_support::ReadWholeFile(SiteFile());
  EXPECT_FALSE(news::FetchFeed(*plugin_, 1));
  EXPECT_EQ(testing_support::ReadWholeFile(SiteFile()), before);  // nothing written

  plugin_->IsDLF = 1;
  EXPECT_FALSE(news::FetchFeed(*plugin_, 1));
  EXPECT_NEAR(news::NewsNumber(LastDL()), 38357.0 + 1205.0 / 1440.0, 1e-9);
  EXPECT_EQ(Site().FeedDocument, nullptr);
  EXPECT_FALSE(fake_.platform.files.IsRegularFile(CacheFile()));
  EXPECT_TRUE(fake_.message_boxes.shown().empty());
}

TEST_F(FeedFetchTest, StalledServerCountsAsUnreachable) {
  TestRoute stall;
  stall.stall = true;
  server_.Serve("/stall", stall);
  UseSite("/stall");
  plugin_->IsDLF = 1;
  http_.short_timeouts = true;
  EXPECT_FALSE(news::FetchFeed(*plugin_, 1));
  EXPECT_EQ(server_.CountRequests("/stall"), 1);  // no second try over the request path
  EXPECT_NE(LastDL(), "");
}

TEST_F(FeedFetchTest, FeedThatParsesOnlyThroughTheRequestPath) {
  // Windows-1252 bytes without a declaration: only the header's charset makes them readable.
  server_.ServeFile("/feed", Feed("encoding/fp-http_text_xml_charset_2.xml"),
                    "text/xml; charset=windows-1252");
  UseSite("/feed");
  EXPECT_TRUE(news::FetchFeed(*plugin_, 1));
  EXPECT_EQ(FirstText(Site().FeedDocument.get(), "description"), "This is a \xA3\x93test.\x94");
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].method, "GET");
  EXPECT_NE(requests[1].head.find("\r\nGet: VedUdave\r\n"), std::string::npos);
}

TEST_F(FeedFetchTest, RedirectIsFollowed) {
  server_.ServeFile("/feed", Feed("wellformed/rome-rss_0.92.xml"));
  TestRoute moved;
  moved.status = 301;
  moved.location = server_.Url("/feed");
  server_.Serve("/old", moved);
  UseSite("/old");
  EXPECT_TRUE(news::FetchFeed(*plugin_, 1));
  EXPECT_EQ(server_.CountRequests("/feed"), 1);
}

// Every answer that is no feed leaves the site's document and cache file as they were.
TEST_F(FeedFetchTest, NothingButAFeedReplacesTheDocument) {
  struct Case {
    const char* what;
    int status;
    std::string body;
    std::string content_type;
    std::string location = "";
    int requests = 1;  // per way of fetching
  };
  const std::string nginx = testing_support::ReadWholeFile(Feed("html/nginx-50x.html"));
  const std::string feed = testing_support::ReadWholeFile(Feed("wellformed/rome-rss_0.92.xml"));
  std::vector<Case> cases = {
      // A final answer of 3xx is no feed either, whatever its body.
      {"well-formed feed, 300", 300, feed, "text/xml"},
      {"well-formed feed, 302 without Location", 302, feed, "text/xml"},
      {"well-formed feed, a sixth redirect", 302, feed, "text/xml", server_.Url("/good"), 6},
      {"well-formed error page, 500", 500, nginx, "text/html"},
      {"well-formed error page, 503", 503, nginx, "text/html"},
      {"XML error document, 404", 404, "<?xml version=\"1.0\"?><rss><channel/></rss>", "text/xml"},
      {"HTML page, 200", 200, testing_support::ReadWholeFile(Feed("html/miniflux-iso-8859-1.html")),
       "text/html"},
      {"empty body, 200", 200, "", "text/xml"},
      {"304 to a request without validators", 304, "", "text/xml"},
      {"body above the cap", 200, std::string((8u << 20) + 1, ' '), "text/xml"},
  };
  // Nothing of a feed can be read from it.
  cases.push_back({"fp-rss_empty_document.xml", 200,
                   testing_support::ReadWholeFile(Feed("malformed/fp-rss_empty_document.xml")),
                   "text/xml"});
  // Read despite their faults, they would not store as a feed that loads again: a declaration
  // inside the document, a prefix no namespace binds.
  for (const char* name : {"fp-rss_incomplete_cdata.xml", "fp-undeclared_namespace.xml"}) {
    cases.push_back({name, 200,
                     testing_support::ReadWholeFile(Feed(std::string("malformed/") + name)),
                     "text/xml"});
  }

  server_.ServeFile("/good", Feed("wellformed/rome-rss_2.0.xml"));
  UseSite("/good");
  plugin_->IsDLF = 1;
  ASSERT_TRUE(news::FetchFeed(*plugin_, 1));
  const std::shared_ptr<common::XmlDocument> good = Site().FeedDocument;
  const std::string cached = testing_support::ReadWholeFile(CacheFile());
  ASSERT_FALSE(cached.empty());

  for (const Case& c : cases) {
    Site().FeedDocument = good;
    ASSERT_TRUE(testing_support::WriteWholeFile(CacheFile(), cached));
    TestRoute route;
    route.status = c.status;
    route.body = c.body;
    route.content_type = c.content_type;
    route.location = c.location;
    server_.Serve("/good", route);
    const int requests = server_.CountRequests("/good");
    EXPECT_FALSE(news::FetchFeed(*plugin_, 1)) << c.what;
    // "LOAD" fails with a code other than "cannot be reached", so the request path is tried too.
    EXPECT_EQ(server_.CountRequests("/good"), requests + 2 * c.requests) << c.what;
    EXPECT_EQ(Site().FeedDocument, good) << c.what;
    EXPECT_EQ(testing_support::ReadWholeFile(CacheFile()), cached) << c.what;
  }
  EXPECT_TRUE(fake_.message_boxes.shown().empty());
}

// An unchanged feed is asked for with the validators of its last good answer and comes back as
// 304 without a body; the site keeps its document, and a changed feed is downloaded again.
TEST_F(FeedFetchTest, UnchangedFeedIsNotSentAgain) {
  const std::string feed = testing_support::ReadWholeFile(Feed("wellformed/rome-rss_2.0.xml"));
  struct Case {
    const char* what;
    std::string etag;
    std::string last_modified;
  } cases[] = {
      {"both validators", "\"v1\"", "Wed, 05 Jan 2005 18:00:00 GMT"},
      {"entity tag only", "W/\"abc\"", ""},
      {"date only", "", "Wed, 05 Jan 2005 18:00:00 GMT"},
  };
  for (const Case& c : cases) {
    const std::string path = std::string("/") + std::to_string(&c - cases);
    TestRoute route;
    route.body = feed;
    route.etag = c.etag;
    route.last_modified = c.last_modified;
    server_.Serve(path, route);
    UseSite(path);
    ASSERT_TRUE(news::FetchFeed(*plugin_, 1)) << c.what;
    EXPECT_EQ(server_.requests().back().Header("If-None-Match"), "") << c.what;
    const std::shared_ptr<common::XmlDocument> first = Site().FeedDocument;

    EXPECT_TRUE(news::FetchFeed(*plugin_, 1)) << c.what;
    EXPECT_EQ(Site().FeedDocument, first) << c.what;
    EXPECT_EQ(server_.CountRequests(path), 2) << c.what;  // no second try over the request path
    EXPECT_EQ(server_.CountBodies(path), 1) << c.what;
    const testing_support::ReceivedRequest asked = server_.requests().back();
    EXPECT_EQ(asked.Header("If-None-Match"), c.etag) << c.what;
    EXPECT_EQ(asked.Header("If-Modified-Since"), c.last_modified) << c.what;

    // Changed on the server: a new document and, next time, the new validators.
    route.body = testing_support::ReadWholeFile(Feed("wellformed/rome-rss_0.92.xml"));
    route.etag = c.etag.empty() ? "" : "\"v2\"";
    route.last_modified = c.last_modified.empty() ? "" : "Thu, 06 Jan 2005 18:00:00 GMT";
    server_.Serve(path, route);
    EXPECT_TRUE(news::FetchFeed(*plugin_, 1)) << c.what;
    EXPECT_NE(Site().FeedDocument, first) << c.what;
    EXPECT_EQ(server_.CountBodies(path), 2) << c.what;
    EXPECT_EQ(Site().validators.etag, route.etag) << c.what;
    EXPECT_EQ(Site().validators.last_modified, route.last_modified) << c.what;
  }

  // A server without validators is asked plainly every time.
  server_.ServeFile("/plain", Feed("wellformed/rome-rss_2.0.xml"));
  UseSite("/plain");
  ASSERT_TRUE(news::FetchFeed(*plugin_, 1));
  ASSERT_TRUE(news::FetchFeed(*plugin_, 1));
  EXPECT_EQ(server_.CountBodies("/plain"), 2);
  EXPECT_EQ(server_.requests().back().Header("If-Modified-Since"), "");

  // Validators of another address are not sent.
  UseSite("/0");
  Site().validators = {server_.Url("/elsewhere"), "\"v2\"", ""};
  Site().FeedDocument = std::make_shared<common::XmlDocument>();
  ASSERT_TRUE(news::FetchFeed(*plugin_, 1));
  EXPECT_EQ(server_.requests().back().Header("If-None-Match"), "");
}

// A 304 that repeats only some validators leaves the others as they were, in memory and beside
// the cache file, so the next request still carries both.
TEST_F(FeedFetchTest, NotModifiedKeepsTheValidatorsItLeavesOut) {
  plugin_->IsDLF = 1;
  TestRoute route;
  route.body = testing_support::ReadWholeFile(Feed("wellformed/rome-rss_2.0.xml"));
  route.etag = "\"v1\"";
  route.last_modified = "Wed, 05 Jan 2005 18:00:00 GMT";
  server_.Serve("/feed", route);
  UseSite("/feed");
  ASSERT_TRUE(news::FetchFeed(*plugin_, 1));

  route.last_modified.clear();  // the 304 names the entity tag alone
  server_.Serve("/feed", route);
  ASSERT_TRUE(news::FetchFeed(*plugin_, 1));
  EXPECT_EQ(server_.CountBodies("/feed"), 1);
  EXPECT_EQ(Site().validators.etag, "\"v1\"");
  EXPECT_EQ(Site().validators.last_modified, "Wed, 05 Jan 2005 18:00:00 GMT");
  const news::FeedValidators beside =
      news::ParseValidatorsFile(testing_support::ReadWholeFile(CacheFile() + ".validators"));
  EXPECT_EQ(beside.last_modified, "Wed, 05 Jan 2005 18:00:00 GMT");

  ASSERT_TRUE(news::FetchFeed(*plugin_, 1));
  EXPECT_EQ(server_.requests().back().Header("If-Modified-Since"), "Wed, 05 Jan 2005 18:00:00 GMT");
}

// In disk-cache mode the validators lie beside the cache file, so a 304 after a restart gives the
// cached document; without a cache file that loads, the feed is fetched in full.
TEST_F(FeedFetchTest, DiskCacheModeKeepsTheValidatorsBesideTheCacheFile) {
  TestRoute route;
  route.body = testing_support::ReadWholeFile(Feed("encoding/feedrs-rss_1.0_iso8859.xml"));
  route.etag = "\"cached\"";
  server_.Serve("/feed", route);
  UseSite("/feed");
  plugin_->IsDLF = 1;
  ASSERT_TRUE(news::FetchFeed(*plugin_, 1));
  const std::string validators = testing_support::ReadWholeFile(CacheFile() + ".validators");
  EXPECT_NE(validators.find("ETag: \"cached\"\n"), std::string::npos) << validators;

  auto restart = [&] {
    news::LoadSiteList(*plugin_);  // a fresh site table: no document, no validators in memory
    Site().Refreshrate = 5;
    ASSERT_EQ(Site().FeedDocument, nullptr);
  };
  restart();
  fake_.clock.Set(2005, 1, 5, 20, 30, 0);
  EXPECT_TRUE(news::FetchFeed(*plugin_, 1));
  EXPECT_EQ(server_.CountBodies("/feed"), 1);
  EXPECT_EQ(server_.requests().back().Header("If-None-Match"), "\"cached\"");
  EXPECT_EQ(ItemText(Site().FeedDocument.get(), 0, "title"),
            "Digitalministerium: Neue Glasfaserf\xF6rderung mit Schnellkasse");
  // Counted as a download: the next one is put off as after a body.
  EXPECT_NEAR(Site().lastDL, 38357.0 + 1235.0 / 1440.0, 1e-9);
  EXPECT_NEAR(news::NewsNumber(LastDL()), 38357.0 + 1235.0 / 1440.0, 1e-9);

  // A damaged cache file: the 304 cannot be kept, so the feed comes again in full.
  restart();
  ASSERT_TRUE(testing_support::WriteWholeFile(CacheFile(), "<rss><channel>"));
  const int requests = server_.CountRequests("/feed");
  EXPECT_TRUE(news::FetchFeed(*plugin_, 1));
  EXPECT_EQ(server_.CountRequests("/feed"), requests + 2);
  EXPECT_EQ(server_.CountBodies("/feed"), 2);
  EXPECT_EQ(server_.requests().back().Header("If-None-Match"), "");
  EXPECT_NE(testing_support::ReadWholeFile(CacheFile()).find("Glasfaser"), std::string::npos);

  // A missing cache file: nothing to keep, so nothing conditional is asked.
  restart();
  std::filesystem::remove(CacheFile());
  EXPECT_TRUE(news::FetchFeed(*plugin_, 1));
  EXPECT_EQ(server_.CountBodies("/feed"), 3);
  EXPECT_EQ(server_.requests().back().Header("If-None-Match"), "");

  // A validators file edited to carry a header line sends nothing of it.
  restart();
  ASSERT_TRUE(testing_support::WriteWholeFile(
      CacheFile() + ".validators",
      "Address: " + server_.Url("/feed") + "\nETag: \"cached\"\rX-Injected: 1\n"));
  EXPECT_TRUE(news::FetchFeed(*plugin_, 1));
  EXPECT_EQ(server_.requests().back().head.find("X-Injected"), std::string::npos);
  EXPECT_EQ(server_.CountBodies("/feed"), 4);
  EXPECT_TRUE(fake_.message_boxes.shown().empty());
}

TEST(FeedValidatorsTest, OnlyPlainHeaderValuesAreKept) {
  EXPECT_EQ(news::CleanValidator("  \"abc\"\t"), "\"abc\"");
  EXPECT_EQ(news::CleanValidator("W/\"\xE4\""), "W/\"\xE4\"");
  EXPECT_EQ(news::CleanValidator("\"a\"\r\nX-Injected: 1"), "");
  EXPECT_EQ(news::CleanValidator(std::string("\"a\0\"", 4)), "");
  EXPECT_EQ(news::CleanValidator(std::string(1025, 'a')), "");
  EXPECT_EQ(news::CleanValidator(std::string(1024, 'a')), std::string(1024, 'a'));

  const news::FeedValidators kept{"http://a/feed", "\"1\"", "Wed, 05 Jan 2005 18:00:00 GMT"};
  const news::FeedValidators read = news::ParseValidatorsFile(news::ValidatorsFileText(kept));
  EXPECT_EQ(read.address, kept.address);
  EXPECT_EQ(read.etag, kept.etag);
  EXPECT_EQ(read.last_modified, kept.last_modified);
  EXPECT_TRUE(news::ParseValidatorsFile("ETag: \"1\"\n").empty());  // no address
  EXPECT_EQ(news::ValidatorsFileText({"http://a/\nETag: x", "\"1\"", ""}), "");
}

// A feed that is not well-formed fails the direct load, and the request path reads it as far
// as it can be read: one fault no longer costs every item. The host is told of the fault.
TEST_F(FeedFetchTest, FeedThatIsNotWellFormedIsReadAsFarAsItCanBe) {
  struct Case {
    const char* file;
    const char* title;  // of the channel, as read
  } cases[] = {
      {"malformed/fp-aaa_illformed.xml", ""},
      {"malformed/fp-entities-auml.xml", "testing  entity"},
      {"malformed/feedrs-rss_2.0_invalid_1.xml", "Reuters: Most Read Articles"},
  };
  plugin_->IsDLF = 1;
  for (const Case& c : cases) {
    server_.ServeFile("/feed", Feed(c.file));
    UseSite("/feed");
    Site().FeedDocument = nullptr;
    const size_t told = fake_.host.CountSent(kHostFeedFaultMessage);
    EXPECT_TRUE(news::FetchFeed(*plugin_, 1)) << c.file;
    EXPECT_EQ(FirstText(Site().FeedDocument.get(), "title"), c.title) << c.file;
    EXPECT_EQ(fake_.host.CountSent(kHostFeedFaultMessage), told + 1) << c.file;
    // The cache file holds what was read, well-formed.
    common::XmlDocument cached;
    EXPECT_TRUE(cached.LoadBytes(testing_support::ReadWholeFile(CacheFile()))) << c.file;
  }
  EXPECT_TRUE(fake_.message_boxes.shown().empty());

  // A bad character reference in one item: the others are all there, and the fault is told
  // with the site's name.
  TestRoute route;
  route.body =
      "<rss><channel><title>Kanal</title>\n"
      "<item><title>eins</title></item>\n"
      "<item><title>zwei &#xD800; zwei</title></item>\n"
      "<item><title>drei</title></item></channel></rss>";
  server_.Serve("/feed", route);
  UseSite("/feed", "Bruch");
  std::string site, fault;
  fake_.host.handler = [&, answer = fake_.host.handler](const platform::SentHostMessage& message) {
    if (message.message == kHostFeedFaultMessage) {
      site = reinterpret_cast<const char*>(message.wparam);
      fault = reinterpret_cast<const char*>(message.lparam);
    }
    return answer(message);
  };
  ASSERT_TRUE(news::FetchFeed(*plugin_, 1));
  const common::XmlDocument* feed = Site().FeedDocument.get();
  EXPECT_EQ(ItemText(feed, 0, "title"), "eins");
  EXPECT_EQ(ItemText(feed, 1, "title").substr(0, 4), "zwei");
  EXPECT_EQ(ItemText(feed, 2, "title"), "drei");
  EXPECT_EQ(site, "Bruch");
  EXPECT_NE(fault.find("line 3"), std::string::npos) << fault;
}

TEST_F(FeedFetchTest, MissingCacheFileShowsItsPathAndKeepsTheDocument) {
  server_.ServeFile("/feed", Feed("wellformed/rome-rss_0.92.xml"));
  UseSite("/feed");
  ASSERT_TRUE(news::FetchFeed(*plugin_, 1));
  const auto document = Site().FeedDocument;
  Site().NextFetchTime = 77;
  news::LoadCachedFeed(*plugin_, 1);
  ASSERT_EQ(fake_.message_boxes.shown().size(), 1u);
  const std::string text = fake_.message_boxes.shown()[0].text;
  EXPECT_EQ(text.rfind("f2--> Nr: -2146697211\r", 0), 0u) << text;
  EXPECT_NE(text.find("\r|" + CacheFile()), std::string::npos) << text;
  EXPECT_EQ(Site().FeedDocument, document);
  EXPECT_EQ(Site().NextFetchTime, 77);

  // A damaged cache file gives a parse error code.
  ASSERT_TRUE(testing_support::WriteWholeFile(CacheFile(), "<rss><channel>"));
  news::LoadCachedFeed(*plugin_, 1);
  ASSERT_EQ(fake_.message_boxes.shown().size(), 2u);
  EXPECT_EQ(fake_.message_boxes.shown()[1].text.rfind("f2--> Nr: -", 0), 0u);
  EXPECT_EQ(Site().FeedDocument, document);
}

TEST_F(FeedFetchTest, SiteNamesThatAreNoFileNamesGetNoCacheFile) {
  server_.ServeFile("/feed", Feed("wellformed/rome-rss_0.92.xml"));
  for (const char* name : {"../escape", "a/b", "a\\b", "..", "."}) {
    WriteSites({std::string(name) + "=" + server_.Url("/feed")});
    plugin_->NewsSiteTable.clear();
    news::LoadSiteList(*plugin_);
    ASSERT_EQ(plugin_->NewsSiteTable.size(), 2u) << name;
    EXPECT_EQ(news::CacheFilePath(*plugin_, 1), std::nullopt) << name;
    plugin_->IsDLF = 1;
    EXPECT_TRUE(news::FetchFeed(*plugin_, 1)) << name;
    EXPECT_NE(LastDL(name), "") << name;  // the download is still recorded
  }
  EXPECT_FALSE(fake_.platform.files.IsRegularFile(dir_.File("plugins/escape.xml")));
  EXPECT_FALSE(fake_.platform.files.IsRegularFile(dir_.File("plugins/Rendel/a/b.xml")));
  EXPECT_EQ(news::CacheFilePath(*plugin_, 0), std::nullopt);

  WriteSites({" news =x"});
  plugin_->NewsSiteTable.clear();
  news::LoadSiteList(*plugin_);
  EXPECT_EQ(news::CacheFilePath(*plugin_, 1), CacheFile());
}

// Every sample feed and page goes through the fetch and the formatting without harm; the
// well-formed ones load, and so do the malformed ones that hold a feed.
TEST_F(FeedFetchTest, EverySampleFeedFetchesAndFormats) {
  news::NewsSlot slot{};
  news::CopyToField(slot.StartZeile, "1");
  news::CopyToField(slot.EndZeile, "100");
  slot.FLTHTML = 1;
  slot.FLTWrap = 1;
  slot.FLTHTMLCode = 1;
  for (const char* folder : {"wellformed", "encoding", "malformed", "html"}) {
    for (const auto& entry : std::filesystem::directory_iterator(Feed(folder))) {
      const std::string file = entry.path().string();
      server_.ServeFile("/feed", file);
      UseSite("/feed");
      const auto previous = std::make_shared<common::XmlDocument>();
      ASSERT_TRUE(
          previous->LoadXml("<rss><channel><item><title>alt</title></item></channel></rss>"));
      Site().FeedDocument = previous;
      const bool fetched = news::FetchFeed(*plugin_, 1);
      EXPECT_EQ(Site().FeedDocument != previous, fetched) << file;
      // The malformed ones that hold a feed are read as far as they can be; the others have a
      // test of their own.
      if (std::string(folder) == "wellformed") {
        EXPECT_TRUE(fetched) << file;
      }
      const std::string text =
          news::FormatFeedItems(Site().FeedDocument.get(), slot, "<title>%l<link>", "item");
      EXPECT_LE(text.size(), 2047u) << file;
    }
  }
}

TEST_F(FeedFetchTest, TitlesOfRealFeeds) {
  struct Case {
    const char* file;
    int32_t index;
    const char* title;
  } cases[] = {
      {"wellformed/miniflux-rdf_UTF8.xml", 1, "OLED-TVs: Vorsichtsma\xDFnahmen gegen Einbrennen"},
      {"wellformed/miniflux-rdf_UTF8.xml", 2,
       "Mega-Deal: IBM \xFC"
       "bernimmt Red Hat"},
      {"encoding/feedrs-rss_2.0_encoding_1.xml", 2,
       "Revolu\xE7\xE3o nas telas com pontos qu\xE2nticos impressos em 3D"},
      {"wellformed/feedrs-rss_2.0_spiegel.xml", 0, "SPIEGEL Update \x96 Die Nachrichten"},
  };
  for (const Case& c : cases) {
    server_.ServeFile("/feed", Feed(c.file));
    UseSite("/feed");
    ASSERT_TRUE(news::FetchFeed(*plugin_, 1)) << c.file;
    EXPECT_EQ(FirstText(Site().FeedDocument.get(), "title", c.index), c.title) << c.file;
  }

  // Named references inside CDATA are left to the meter's decoding.
  server_.ServeFile("/feed", Feed("wellformed/feedrs-rss_2.0_spiegel.xml"));
  UseSite("/feed");
  ASSERT_TRUE(news::FetchFeed(*plugin_, 1));
  news::NewsSlot slot{};
  news::CopyToField(slot.StartZeile, "1");
  news::CopyToField(slot.EndZeile, "1");
  slot.FLTHTML = 1;
  slot.FLTHTMLCode = 1;
  const std::string text =
      news::FormatFeedItems(Site().FeedDocument.get(), slot, "<description>", "channel");
  EXPECT_NE(text.find("erg\xE4nzt um Meinungen"), std::string::npos) << text;
  EXPECT_NE(text.find("zur\xFC"
                      "ck"),
            std::string::npos)
      << text;
}

TEST(ResponseTextTest, DecodesByHeaderThenMarkThenDeclaration) {
  struct Case {
    const char* what;
    std::string body;
    std::string content_type;
    std::string text;  // UTF-8
  } cases[] = {
      {"header charset", "<a>\xE4</a>", "text/xml; charset=ISO-8859-1", "<a>\xC3\xA4</a>"},
      {"quoted header charset", "<a>\x80</a>", "text/xml; Charset=\"windows-1252\"",
       "<a>\xE2\x82\xAC</a>"},
      {"header beats declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xE4</a>",
       "text/xml;charset=latin1", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xC3\xA4</a>"},
      {"UTF-8 mark", "\xEF\xBB\xBF<a>\xC3\xA4</a>", "text/xml", "<a>\xC3\xA4</a>"},
      {"UTF-16LE mark", std::string("\xFF\xFE<\0a\0>\0", 8), "text/xml", "<a>"},
      {"declaration", "<?xml version='1.0' encoding='iso-8859-1'?><a>\xE4</a>", "",
       "<?xml version='1.0' encoding='iso-8859-1'?><a>\xC3\xA4</a>"},
      {"unknown header charset falls back", "<a>\xC3\xA4</a>", "text/xml; charset=bogus",
       "<a>\xC3\xA4</a>"},
      {"Windows-1252 unassigned byte", "<a>\x81</a>", "text/xml; charset=windows-1252",
       "<a>\xC2\x81</a>"},
      {"charset that names a path", "<a>\xC3\xA4</a>", "text/xml; charset=../../tmp/x",
       "<a>\xC3\xA4</a>"},
      {"UTF-8 by default", "<a>\xC3\xA4</a>", "text/xml", "<a>\xC3\xA4</a>"},
      {"broken UTF-8", "<a>\xE4</a>", "text/xml", "<a>\xEF\xBF\xBD</a>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(news::ResponseText(c.body, c.content_type), c.text) << c.what;
  }
}

}  // namespace
