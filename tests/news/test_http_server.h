// A small HTTP/1.1 server on 127.0.0.1 for the fetch tests: one thread, one connection at a time,
// canned answers by path. It stops itself when destroyed; a stalled answer ends when the client
// gives up or the server stops, so no test can hang on it.
#ifndef TESTS_NEWS_TEST_HTTP_SERVER_H_
#define TESTS_NEWS_TEST_HTTP_SERVER_H_

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct TestRoute {
  int status = 200;
  std::string content_type = "text/xml";
  std::string body;
  std::string location;    // a Location header, for redirects
  bool stall = false;      // read the request, then send nothing
  bool no_length = false;  // no Content-Length: the body ends when the connection closes
  int trickle_ms = 0;      // > 0: the answer goes out one byte at a time, this far apart
  // Validators sent with a 2xx answer; a request whose If-None-Match (or, without one,
  // If-Modified-Since) matches gets 304 and no body.
  std::string etag;
  std::string last_modified;
};

struct ReceivedRequest {
  std::string method;
  std::string path;
  std::string head;  // the whole request head as received

  // The value of a request header, empty when absent (names compared without case).
  std::string Header(const std::string& name) const;
};

class TestHttpServer {
 public:
  TestHttpServer();
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  bool ok() const { return listen_fd_ >= 0; }
  int port() const { return port_; }
  // "http://127.0.0.1:<port>" + path
  std::string Url(const std::string& path) const;

  void Serve(const std::string& path, TestRoute route);
  // Serves a file's bytes as they are.
  void ServeFile(const std::string& path, const std::string& file,
                 const std::string& content_type = "text/xml");

  std::vector<ReceivedRequest> requests() const;
  int CountRequests(const std::string& path) const;
  // Answers to the path that carried a body (not 304, not empty).
  int CountBodies(const std::string& path) const;

 private:
  void Run();
  void Handle(int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::string, TestRoute> routes_;
  std::vector<ReceivedRequest> requests_;
  std::map<std::string, int> bodies_;
  std::thread thread_;
};

// A port on 127.0.0.1 on which nothing listens (bound once, then closed).
int ClosedPort();

}  // namespace testing_support

#endif  // TESTS_NEWS_TEST_HTTP_SERVER_H_
