// HTTP beyond what a kind server sends, through the system's client and through the feed fetch:
// a 304 that repeats only some validators, a listener whose queue is full, a body that stops, a
// server that falls silent after the headers.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/xml/xml_document.h"
#include "news/feed_fetch.h"
#include "news/site_list.h"
#include "platform/http.h"
#include "platform/platform.h"
#include "tests/news/news_fixture.h"
#include "tests/news/scripted_http_server.h"

namespace {

using platform::HttpError;
using platform::HttpRequest;
using platform::HttpResponse;
using testing_support::FullListener;
using testing_support::HeadHeader;
using testing_support::HttpAnswer;
using testing_support::ScriptedAnswer;
using testing_support::ScriptedHttpServer;

const std::string kFeed =
    "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Kanal</title>"
    "<item><title>Eins</title></item><item><title>Zwei</title></item></channel></rss>";

int64_t MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               start)
      .count();
}

class HostileHttpTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.ok()); }
  testing_support::ScopedEnv no_proxy_{"no_proxy", "127.0.0.1"};
  ScriptedHttpServer server_;
};

TEST_F(HostileHttpTest, ConnectTimeOutHoldsInMillisecondsAgainstAFullListener) {
  FullListener full;
  ASSERT_TRUE(full.ok()) << "the loopback listener's queue did not fill";
  HttpRequest request;
  request.url = full.Url("/feed");
  request.connect_timeout_ms = 300;
  request.total_timeout_ms = 20000;
  request.low_speed_bytes_per_s = 0;
  const auto start = std::chrono::steady_clock::now();
  const HttpResponse response = platform::NativeHttp().Get(request);
  EXPECT_EQ(response.error, HttpError::kUnreachable);
  // A bound far above the time-out, far below the total one (or 300 seconds).
  EXPECT_LT(MsSince(start), 5000);
}

// What the client makes of answers that go wrong after they started.
TEST_F(HostileHttpTest, AnswersThatStopOrFallSilentAreNoResponse) {
  const std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Type: text/xml\r\n";
  struct Case {
    const char* what;
    ScriptedAnswer answer;
    HttpError error;
  } cases[] = {
      {"a body shorter than its length",
       {head + "Content-Length: 5000\r\n\r\n" + kFeed, false},
       HttpError::kOther},
      {"chunks without the last one",
       {head + "Transfer-Encoding: chunked\r\n\r\n10\r\n<rss><channel>  \r\n", false},
       HttpError::kOther},
      {"silence after the headers",
       {head + "Content-Length: 5000\r\n\r\n", true},
       HttpError::kUnreachable},
      {"silence in the body",
       {head + "Content-Length: 5000\r\n\r\n<rss>", true},
       HttpError::kUnreachable},
      {"silence within the headers",
       {"HTTP/1.1 200 OK\r\nContent-Ty", true},
       HttpError::kUnreachable},
  };
  for (const Case& c : cases) {
    server_.Then(c.answer);
    HttpRequest request;
    request.url = server_.Url("/feed");
    request.total_timeout_ms = 60000;
    request.low_speed_bytes_per_s = 100;
    request.low_speed_time_ms = 1000;
    const auto start = std::chrono::steady_clock::now();
    const HttpResponse response = platform::NativeHttp().Get(request);
    EXPECT_EQ(response.error, c.error) << c.what;
    EXPECT_EQ(response.body, "") << c.what;
    // The speed floor ends a silence, not the total time-out.
    EXPECT_LT(MsSince(start), 8000) << c.what;
  }
}

// The real client with the plug-in's requests unchanged, but for a short speed floor.
class ShortFloorHttp final : public platform::Http {
 public:
  HttpResponse Get(const HttpRequest& request) override {
    HttpRequest sent = request;
    sent.low_speed_time_ms = 1000;
    return platform::NativeHttp().Get(sent);
  }
};

class HostileFeedTest : public news_testing::NewsFixture {
 protected:
  HostileFeedTest()
      : platform_{fake_.clock,          fake_.ticks,
                  fake_.locale,         fake_.registry,
                  fake_.platform.files, fake_.processes,
                  fake_.message_boxes,  fake_.dialogs,
                  fake_.host,           http_} {
    plugin_ = &news::ResetPluginForTesting(platform_);
  }
  void SetUp() override {
    ASSERT_TRUE(server_.ok());
    dllstartup(news_testing::kHostWindow, 0);
    fake_.clock.Set(2005, 1, 5, 20, 0, 0);
    WriteSites({"news=" + server_.Url("/feed")});
    LoadSites();
  }
  // A fresh site table, as after a restart: no document, no validators in memory.
  void LoadSites() {
    news::LoadSiteList(*plugin_);
    ASSERT_EQ(plugin_->NewsSiteTable.size(), 2u);
    Site().Refreshrate = 5;
  }
  news::NewsSite& Site() { return plugin_->NewsSiteTable[1]; }
  std::string CacheFile() const { return RendelFolder() + "/news.xml"; }
  std::string LastHead() const {
    const std::vector<std::string> heads = server_.heads();
    return heads.empty() ? "" : heads.back();
  }

  testing_support::ScopedEnv no_proxy_{"no_proxy", "127.0.0.1"};
  ShortFloorHttp http_;
  platform::Platform platform_;
  ScriptedHttpServer server_;
};

// A 304 may repeat the validators, some of them or none: what it leaves out still holds, what it
// repeats anew replaces the stored one. Kept in memory and beside the cache file alike.
TEST_F(HostileFeedTest, A304KeepsTheValidatorsItLeavesOut) {
  const std::string etag = "ETag: \"v1\"";
  const std::string date = "Last-Modified: Wed, 05 Jan 2005 18:00:00 GMT";
  struct Case {
    const char* what;
    std::vector<std::string> repeated;
    std::string next_etag;
    std::string next_date;
  } cases[] = {
      {"both", {etag, date}, "\"v1\"", "Wed, 05 Jan 2005 18:00:00 GMT"},
      {"none", {}, "\"v1\"", "Wed, 05 Jan 2005 18:00:00 GMT"},
      {"the entity tag only", {etag}, "\"v1\"", "Wed, 05 Jan 2005 18:00:00 GMT"},
      {"the date only", {date}, "\"v1\"", "Wed, 05 Jan 2005 18:00:00 GMT"},
      {"a new entity tag only", {"ETag: \"v2\""}, "\"v2\"", "Wed, 05 Jan 2005 18:00:00 GMT"},
      {"a new date only",
       {"Last-Modified: Thu, 06 Jan 2005 18:00:00 GMT"},
       "\"v1\"",
       "Thu, 06 Jan 2005 18:00:00 GMT"},
  };
  for (const int disk_cache : {0, 1}) {
    plugin_->IsDLF = disk_cache;
    for (const Case& c : cases) {
      const std::string what = std::string(c.what) + (disk_cache ? ", after a restart" : "");
      LoadSites();
      server_.Then({HttpAnswer("200 OK", {"Content-Type: text/xml", etag, date}, kFeed)});
      ASSERT_TRUE(news::FetchFeed(*plugin_, 1)) << what;
      const std::shared_ptr<common::XmlDocument> first = Site().FeedDocument;
      server_.Then({HttpAnswer("304 Not Modified", c.repeated)});
      ASSERT_TRUE(news::FetchFeed(*plugin_, 1)) << what;
      EXPECT_EQ(Site().FeedDocument, first) << what;

      if (disk_cache) LoadSites();
      server_.Then({HttpAnswer("304 Not Modified", {})});
      EXPECT_TRUE(news::FetchFeed(*plugin_, 1)) << what;
      EXPECT_EQ(HeadHeader(LastHead(), "If-None-Match"), c.next_etag) << what;
      EXPECT_EQ(HeadHeader(LastHead(), "If-Modified-Since"), c.next_date) << what;
      EXPECT_NE(Site().FeedDocument, nullptr) << what;
    }
  }
}

// A body that stops or a server silent after its headers never replaces the site's document or
// cache file; the silence counts as "cannot be reached", so the request path is not tried.
TEST_F(HostileFeedTest, ABrokenAnswerLeavesTheDocumentAndCacheFile) {
  plugin_->IsDLF = 1;
  server_.Then({HttpAnswer("200 OK", {"Content-Type: text/xml"}, kFeed)});
  ASSERT_TRUE(news::FetchFeed(*plugin_, 1));
  const std::shared_ptr<common::XmlDocument> good = Site().FeedDocument;
  const std::string cached = testing_support::ReadWholeFile(CacheFile());
  ASSERT_NE(cached.find("Zwei"), std::string::npos);

  // The first item whole, the rest cut off: well-formed enough to be taken if the cut went unseen.
  const std::string cut =
      "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>K</title>"
      "<item><title>Eins</title></item></channel></rss>";
  struct Case {
    const char* what;
    ScriptedAnswer answer;
    size_t requests;
  } cases[] = {
      {"a body shorter than its length",
       {HttpAnswer("200 OK", {"Content-Type: text/xml", "Content-Length: 4000"}, cut)},
       2},
      {"silence after the headers",
       {HttpAnswer("200 OK", {"Content-Type: text/xml", "Content-Length: 4000"}), true},
       1},
  };
  for (const Case& c : cases) {
    const size_t before = server_.heads().size();
    for (size_t i = 0; i < c.requests; ++i) server_.Then(c.answer);
    EXPECT_FALSE(news::FetchFeed(*plugin_, 1)) << c.what;
    EXPECT_EQ(server_.heads().size(), before + c.requests) << c.what;
    EXPECT_EQ(Site().FeedDocument, good) << c.what;
    EXPECT_EQ(testing_support::ReadWholeFile(CacheFile()), cached) << c.what;
  }
  EXPECT_TRUE(fake_.message_boxes.shown().empty());
}

}  // namespace
