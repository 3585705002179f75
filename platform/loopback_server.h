// TCP on 127.0.0.1 for a server that lives in the host: a listener on a port the system picks,
// and the connections it accepts.
#ifndef PLATFORM_LOOPBACK_SERVER_H_
#define PLATFORM_LOOPBACK_SERVER_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/descriptors.h"

namespace platform {

// One accepted connection, closed with the object.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}
  Connection(Connection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Connection& operator=(Connection&&) = delete;
  Connection(const Connection&) = delete;
  ~Connection();

  // Waits at most timeout_ms for data, then reads what is there.
  ReadResult Read(char* buffer, size_t size, int timeout_ms);
  // Sends all of data; false when the peer went away or the send failed. Never raises a signal.
  bool Send(std::string_view data);

 private:
  int fd_;
};

class LoopbackListener {
 public:
  // Listens on an ephemeral port of 127.0.0.1; port() is 0 when that failed.
  LoopbackListener();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }
  // Readable while a connection waits to be accepted; -1 without a listener.
  int fd() const { return fd_; }
  // The next connection waiting, or nullopt.
  std::optional<Connection> Accept();

 private:
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace platform

#endif  // PLATFORM_LOOPBACK_SERVER_H_
