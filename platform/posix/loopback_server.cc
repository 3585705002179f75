/*
 * Offers a TCP listener bound to the loopback address, and connections that own their sockets. The
 * listener's constructor binds and learns its port; Accept then waits for a client and hands the
 * socket to a Connection, whose reads first wait for data with a timeout.
 */
#include "platform/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

Connection::~Connection() {
  if (fd_ >= 0) close(fd_);
}

ReadResult Connection::Read(char* buffer, size_t size, int timeout_ms) {
  // A timeout is reported just like the end of input.
  if (!WaitReadable(fd_, timeout_ms)) return {0, true};
  return ReadSome(fd_, buffer, size);
}

bool Connection::Send(std::string_view data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // With MSG_NOSIGNAL a vanished peer gives an error here and no SIGPIPE.
    const ssize_t put = send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (put <= 0) return false;
    sent += static_cast<size_t>(put);
  }
  return true;
}

LoopbackListener::LoopbackListener() {
  fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port, which getsockname reads back below.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd_, 16) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd_);
    // With -1 Accept returns nullopt and the destructor does not close the descriptor again.
    fd_ = -1;
    return;
  }
  port_ = ntohs(address.sin_port);
}

LoopbackListener::~LoopbackListener() {
  if (fd_ >= 0) close(fd_);
}

std::optional<Connection> LoopbackListener::Accept() {
  if (fd_ < 0) return std::nullopt;
  const int client = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (client < 0) return std::nullopt;
  return Connection(client);
}

}  // namespace platform
