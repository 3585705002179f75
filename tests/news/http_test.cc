// The system's HTTP client (libcurl; WinHTTP on Windows) against a loopback server: statuses,
// redirects, time-outs and the body cap.
#include "platform/http.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "platform/platform.h"
#include "tests/news/test_http_server.h"
#include "tests/support/test_support.h"

namespace {

// The system's own HTTP client: libcurl, or WinHTTP on Windows.
platform::Http& SystemHttp() { return platform::NativeHttp(); }

using platform::HttpError;
using platform::HttpRequest;
using platform::HttpResponse;
using testing_support::TestHttpServer;
using testing_support::TestRoute;

HttpResponse Get(const std::string& url, int64_t total_timeout_ms = 5000) {
  HttpRequest request;
  request.url = url;
  request.connect_timeout_ms = 2000;
  request.total_timeout_ms = total_timeout_ms;
  return SystemHttp().Get(request);
}

class HttpTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.ok()); }
  // A proxy from the environment must not take the loopback requests.
  testing_support::ScopedEnv no_proxy_{"no_proxy", "127.0.0.1"};
  TestHttpServer server_;
};

TEST_F(HttpTest, DeliversBodyStatusContentTypeAndSendsHeaders) {
  TestRoute route;
  route.content_type = "text/xml; charset=windows-1252";
  route.body = "<rss/>";
  server_.Serve("/feed", route);
  HttpRequest request;
  request.url = server_.Url("/feed");
  request.headers = {{"Get", "VedUdave"}};
  const HttpResponse response = SystemHttp().Get(request);
  EXPECT_EQ(response.error, HttpError::kNone);
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.content_type, "text/xml; charset=windows-1252");
  EXPECT_EQ(response.body, "<rss/>");
  ASSERT_EQ(server_.requests().size(), 1u);
  EXPECT_EQ(server_.requests()[0].method, "GET");
  EXPECT_NE(server_.requests()[0].head.find("\r\nGet: VedUdave\r\n"), std::string::npos);
}

TEST_F(HttpTest, ErrorStatusIsAResponseWithItsBody) {
  TestRoute route;
  route.status = 500;
  route.content_type = "text/html";
  route.body = "<html>broken</html>";
  server_.Serve("/error", route);
  const HttpResponse response = Get(server_.Url("/error"));
  EXPECT_EQ(response.error, HttpError::kNone);
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.body, "<html>broken</html>");
}

TEST_F(HttpTest, FollowsRedirectsUpToFive) {
  TestRoute feed;
  feed.body = "<rss/>";
  server_.Serve("/feed", feed);
  // /r5 -> /r4 -> ... -> /r1 -> /feed is five redirects; /r6 is one too many.
  for (int i = 1; i <= 6; ++i) {
    TestRoute hop;
    hop.status = 302;
    hop.location = i == 1 ? "/feed" : "/r" + std::to_string(i - 1);
    server_.Serve("/r" + std::to_string(i), hop);
  }
  const HttpResponse five = Get(server_.Url("/r5"));
  EXPECT_EQ(five.error, HttpError::kNone);
  EXPECT_EQ(five.status, 200);
  EXPECT_EQ(five.body, "<rss/>");
  EXPECT_EQ(Get(server_.Url("/r6")).error, HttpError::kOther);
}

TEST_F(HttpTest, RedirectToAnotherSchemeIsRefused) {
  TestRoute hop;
  hop.status = 302;
  hop.location = "file:///etc/passwd";
  server_.Serve("/to-file", hop);
  const HttpResponse response = Get(server_.Url("/to-file"));
  EXPECT_NE(response.error, HttpError::kNone);
  EXPECT_TRUE(response.body.empty());
}

TEST_F(HttpTest, StalledResponseTimesOutAsUnreachable) {
  TestRoute stall;
  stall.stall = true;
  server_.Serve("/stall", stall);
  EXPECT_EQ(Get(server_.Url("/stall"), 300).error, HttpError::kUnreachable);
}

TEST_F(HttpTest, TransferBelowTheSpeedFloorIsGivenUpBeforeTheTotalTimeOut) {
  // 10 bytes a second against a floor of 100 for one second; the whole answer would take minutes.
  TestRoute trickle;
  trickle.body.assign(2000, 'x');
  trickle.trickle_ms = 100;
  server_.Serve("/trickle", trickle);
  HttpRequest request;
  request.url = server_.Url("/trickle");
  request.total_timeout_ms = 60000;
  request.low_speed_bytes_per_s = 100;
  request.low_speed_time_ms = 1000;
  const auto started = std::chrono::steady_clock::now();
  const HttpResponse response = SystemHttp().Get(request);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(response.error, HttpError::kUnreachable);
  EXPECT_TRUE(response.body.empty());
  // A bound, not a measurement: the server gives up by itself after 10 s. Under Wine a read of
  // the trickling response head runs to its end before the closed request fails it.
#ifdef _WIN32
  EXPECT_LT(took, std::chrono::milliseconds(9500));
#else
  EXPECT_LT(took, std::chrono::seconds(8));
#endif

  // Without the floor the same answer runs on until the total time-out.
  request.low_speed_bytes_per_s = 0;
  request.total_timeout_ms = 1500;
  EXPECT_EQ(SystemHttp().Get(request).error, HttpError::kUnreachable);
}

TEST_F(HttpTest, BodyAboveTheCapFails) {
  TestRoute big;
  big.body.assign((8u << 20) + 1, 'x');
  server_.Serve("/big", big);
  big.no_length = true;
  server_.Serve("/big-unannounced", big);
  TestRoute exact;
  exact.body.assign(8u << 20, 'x');
  server_.Serve("/exact", exact);

  EXPECT_EQ(Get(server_.Url("/big")).error, HttpError::kTooLarge);
  EXPECT_EQ(Get(server_.Url("/big-unannounced")).error, HttpError::kTooLarge);
  const HttpResponse at_cap = Get(server_.Url("/exact"));
  EXPECT_EQ(at_cap.error, HttpError::kNone);
  EXPECT_EQ(at_cap.body.size(), 8u << 20);
}

TEST(HttpAddressTest, UnreachableAndForeignAddresses) {
  testing_support::ScopedEnv no_proxy("no_proxy", "127.0.0.1");
  const std::string closed = "http://127.0.0.1:" + std::to_string(testing_support::ClosedPort());
  EXPECT_EQ(Get(closed + "/feed").error, HttpError::kUnreachable);
  EXPECT_EQ(Get("http://no-such-host.invalid/feed").error, HttpError::kUnreachable);
  EXPECT_EQ(Get("ftp://127.0.0.1/feed").error, HttpError::kBadAddress);
  EXPECT_EQ(Get("/tmp/feed.xml").error, HttpError::kBadAddress);
}

}  // namespace
