// A loopback server that answers each connection with the next scripted bytes, as they are: a
// 304 with only some validators, a body cut short, headers and then silence. One thread; a held
// connection ends when the client gives up or the server stops, so no test can hang on it.
#ifndef TESTS_NEWS_SCRIPTED_HTTP_SERVER_H_
#define TESTS_NEWS_SCRIPTED_HTTP_SERVER_H_

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct ScriptedAnswer {
  std::string bytes;  // sent after the request head has been read
  bool hold = false;  // then stays silent instead of closing
};

class ScriptedHttpServer {
 public:
  ScriptedHttpServer();
  ~ScriptedHttpServer();
  ScriptedHttpServer(const ScriptedHttpServer&) = delete;
  ScriptedHttpServer& operator=(const ScriptedHttpServer&) = delete;

  bool ok() const { return listen_fd_ >= 0; }
  std::string Url(const std::string& path) const;
  // Answers for the next connections, in order; a connection with none left is closed unanswered.
  void Then(ScriptedAnswer answer);
  // The request heads received, in order.
  std::vector<std::string> heads() const;

 private:
  void Run();
  void Handle(int fd);

  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::deque<ScriptedAnswer> answers_;
  std::vector<std::string> heads_;
  std::thread thread_;
};

// An answer's bytes: the status line, these header lines, an empty line, the body.
std::string HttpAnswer(const std::string& status, const std::vector<std::string>& headers,
                       const std::string& body = "");

// The value of a header in a request head, empty when absent (names compared without case).
std::string HeadHeader(const std::string& head, const std::string& name);

// A loopback listener whose queue of connections is full and never taken: a new connection
// is neither refused nor completed, so only the connect time-out ends it.
class FullListener {
 public:
  FullListener();
  ~FullListener();
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;

  // True when a test connection stayed pending, i.e. the queue is really full.
  bool ok() const { return full_; }
  std::string Url(const std::string& path) const;

 private:
  int listen_fd_ = -1;
  int port_ = 0;
  bool full_ = false;
  std::vector<int> clients_;
};

}  // namespace testing_support

#endif  // TESTS_NEWS_SCRIPTED_HTTP_SERVER_H_
