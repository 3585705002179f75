/*
 * Answers HTTP requests with one fixed document, one client after another, on a thread of its own.
 * The constructor starts that thread only when the listener has a port and the wake pipe works;
 * otherwise port_ stays 0 and the destructor has nothing to join. The destructor ends the thread
 * by waking the pipe.
 */
#include "host/demo/feed_server.h"

#include "platform/descriptors.h"

namespace host {

FeedServer::FeedServer(std::string body, std::string content_type)
    : body_(std::move(body)), content_type_(std::move(content_type)) {
  if (listener_.port() == 0 || !wake_.ok()) return;
  port_ = listener_.port();
  thread_ = std::thread([this] { Serve(); });
}

FeedServer::~FeedServer() {
  if (thread_.joinable()) {
    wake_.Wake();
    thread_.join();
  }
}

std::string FeedServer::Address(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FeedServer::Serve() {
  for (;;) {
    platform::Watch watches[2] = {{listener_.fd()}, {wake_.read_fd()}};
    if (platform::WaitFor(watches, -1) < 0) continue;
    if (watches[1].woken) return;
    std::optional<platform::Connection> client = listener_.Accept();
    if (!client) continue;
    // Read the request head (bounded); every path gets the one document.
    std::string request;
    char buffer[2048];
    // Reading ends at the blank line that closes the head, once 16384 bytes are in, or when a read
    // brings nothing; the document is sent in each case.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
      const platform::ReadResult got = client->Read(buffer, sizeof buffer, 2000);
      if (got.bytes == 0) break;
      request.append(buffer, got.bytes);
    }
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: " + content_type_ +
                                 "\r\nContent-Length: " + std::to_string(body_.size()) +
                                 "\r\nConnection: close\r\n\r\n" + body_;
    client->Send(response);
  }
}

}  // namespace host
