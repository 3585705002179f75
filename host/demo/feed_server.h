// A small HTTP server on 127.0.0.1 that serves one document, for the demo's news site.
#ifndef HOST_DEMO_FEED_SERVER_H_
#define HOST_DEMO_FEED_SERVER_H_

#include <string>
#include <thread>

#include "platform/loopback_server.h"
#include "platform/wake_pipe.h"

namespace host {

class FeedServer {
 public:
  // Listens on an ephemeral loopback port; port() is 0 when that failed.
  explicit FeedServer(std::string body, std::string content_type);
  ~FeedServer();
  FeedServer(const FeedServer&) = delete;
  FeedServer& operator=(const FeedServer&) = delete;

  int port() const { return port_; }
  // The address of the document.
  std::string Address(const std::string& path) const;

 private:
  void Serve();

  std::string body_;
  std::string content_type_;
  platform::LoopbackListener listener_;
  platform::WakePipe wake_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace host

#endif  // HOST_DEMO_FEED_SERVER_H_
