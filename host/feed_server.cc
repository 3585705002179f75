/*
 * Answers every HTTP request on a loopback port with the same document. The constructor opens the
 * listener and a wake pipe, then starts a thread that handles one client at a time until the
 * destructor writes to the pipe and joins it. Body, content type and descriptors are set before
 * the thread starts and stay unchanged while it runs, so they need no lock.
 */
#include "host/feed_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace host {

FeedServer::FeedServer(std::string body, std::string content_type)
    : body_(std::move(body)), content_type_(std::move(content_type)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below reads back which one.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe2(wake_, O_CLOEXEC) != 0) {
    // port_ stays 0 and no thread starts. Resetting listener_ keeps the destructor from closing
    // the descriptor again.
    close(listener_);
    listener_ = -1;
    return;
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

// The join comes before the closes because Serve uses these descriptors until it returns.
FeedServer::~FeedServer() {
  if (thread_.joinable()) {
    const char stop = 1;
    [[maybe_unused]] const ssize_t ignored = write(wake_[1], &stop, 1);
    thread_.join();
  }
  if (listener_ >= 0) close(listener_);
  for (int fd : wake_) {
    if (fd >= 0) close(fd);
  }
}

std::string FeedServer::Address(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void FeedServer::Serve() {
  for (;;) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) continue;
    // Checked ahead of the listener, so a stop wins over a waiting client.
    if (fds[1].revents != 0) return;
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    // Read the request head (bounded); every path gets the one document.
    std::string request;
    char buffer[2048];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384) {
      pollfd in{client, POLLIN, 0};
      // The 2 s limit applies to each wait, not to the whole request. A client that falls silent
      // is still sent the response.
      if (poll(&in, 1, 2000) <= 0) break;
      const ssize_t got = read(client, buffer, sizeof buffer);
      if (got <= 0) break;
      request.append(buffer, static_cast<size_t>(got));
    }
    const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: " + content_type_ +
                                 "\r\nContent-Length: " + std::to_string(body_.size()) +
                                 "\r\nConnection: close\r\n\r\n" + body_;
    size_t sent = 0;
    // send may take only part of the data. MSG_NOSIGNAL turns a closed connection into an error
    // instead of a SIGPIPE.
    while (sent < response.size()) {
      const ssize_t put =
          send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
      if (put <= 0) break;
      sent += static_cast<size_t>(put);
    }
    close(client);
  }
}

}  // namespace host
