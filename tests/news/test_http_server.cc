/*
 * Runs a small HTTP server on the loopback interface, where one background thread answers
 * connections one after another and closes each after a single request. Tests set routes and read
 * the request log and body counts while the thread works, so these are shared under mutex_. A
 * route is copied out under the lock and answered without it, so a slow or stalled answer does not
 * block the test. Waiting loops check stop_ between short polls; the destructor sets it and joins
 * the thread before closing the listening socket.
 */
#include "tests/news/test_http_server.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cctype>
#include <chrono>
#include <string_view>

#include "tests/support/test_support.h"

namespace testing_support {
namespace {

#ifdef _WIN32
// Windows sockets under the POSIX names this server uses; descriptors stay ints (a SOCKET of
// the loopback server fits).
constexpr int MSG_NOSIGNAL = 0;
// Zero adds nothing when combined with other flags, so the shared code can name it on both
// platforms.
constexpr int SOCK_CLOEXEC = 0;
using ssize_t = int;
int close(int fd) { return closesocket(static_cast<SOCKET>(fd)); }
int poll(pollfd* fds, unsigned long count, int timeout_ms) {
  return WSAPoll(fds, count, timeout_ms);
}
int socket(int family, int type, int protocol) {
  // The leading :: reaches the system function instead of this wrapper. INVALID_SOCKET becomes -1
  // as an int, so the check for a negative descriptor holds here too.
  return static_cast<int>(::socket(family, type, protocol));
}
int accept4(int fd, sockaddr* address, int* length, int) {
  const SOCKET client = accept(static_cast<SOCKET>(fd), address, length);
  return client == INVALID_SOCKET ? -1 : static_cast<int>(client);
}
ssize_t send(int fd, const void* data, size_t size, int flags) {
  return ::send(static_cast<SOCKET>(fd), static_cast<const char*>(data), static_cast<int>(size),
                flags);
}
ssize_t recv(int fd, void* data, size_t size, int flags) {
  return ::recv(static_cast<SOCKET>(fd), static_cast<char*>(data), static_cast<int>(size), flags);
}
int setsockopt(int fd, int level, int name, const void* value, int size) {
  return ::setsockopt(static_cast<SOCKET>(fd), level, name, static_cast<const char*>(value), size);
}
constexpr int SHUT_WR = SD_SEND;
// Winsock calls fail until WSAStartup has succeeded, so it runs while globals are initialized,
// ahead of the tests.
const bool kSocketsReady = [] {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();
#endif

// In milliseconds; this bounds how long an idle wait takes to notice stop_.
constexpr int kPollMs = 50;

// Waiting for input on one descriptor.
pollfd PollFor(int fd) {
  pollfd waiting{};
  waiting.fd = fd;
  // A closed connection also counts as readable, and recv then returns 0. That is how the senders
  // below notice that the client has gone.
  waiting.events = POLLIN;
  return waiting;
}
constexpr size_t kMaxHead = 64 * 1024;
// A stalled answer never outlives this, even if the client never gives up.
constexpr auto kMaxStall = std::chrono::seconds(10);

const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 304:
      return "Not Modified";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// One byte, then a pause, until done, the client goes or the server stops; bounded by kMaxStall.
bool SendSlowly(int fd, const std::string& data, int pause_ms, const std::atomic<bool>& stop) {
  // The steady clock is not affected by changes to the system time.
  const auto end = std::chrono::steady_clock::now() + kMaxStall;
  for (const char byte : data) {
    if (stop || std::chrono::steady_clock::now() > end) return false;
    if (send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return false;
    pollfd closed = PollFor(fd);
    // The poll is both the pause and the watch on the client. With 20 ms, an answer of 100 bytes
    // takes about 2 seconds; bytes arriving from the client are dropped and cut that one pause
    // short.
    if (poll(&closed, 1, pause_ms) > 0) {
      char buffer[256];
      if (recv(fd, buffer, sizeof(buffer), 0) <= 0) return false;
    }
  }
  return true;
}

bool SendAll(int fd, const std::string& data) {
  size_t sent = 0;
  while (sent < data.size()) {
    // A send may accept part of the data, so sent marks where the rest starts. MSG_NOSIGNAL turns
    // a vanished client into an error return, where SIGPIPE would end the test process.
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

int BoundSocket(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, so servers running side by side do not collide;
  // getsockname then tells which one it was.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts are needed because tolower is undefined for negative char values.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool NotModified(const TestRoute& route, const ReceivedRequest& request) {
  const std::string etag = request.Header("If-None-Match");
  // An If-None-Match header decides alone: if its tag differs, the date is not looked at, even if
  // it would match.
  if (!etag.empty()) return !route.etag.empty() && etag == route.etag;
  const std::string since = request.Header("If-Modified-Since");
  // Dates are compared as text, so a client has to send back the Last-Modified value exactly as it
  // received it.
  return !since.empty() && since == route.last_modified;
}

}  // namespace

std::string ReceivedRequest::Header(const std::string& name) const {
  // Starting at the first line break skips the request line. The first header of that name wins,
  // and a missing one gives the same empty string as an empty one.
  size_t line = head.find("\r\n");
  while (line != std::string::npos && line + 2 < head.size()) {
    const size_t start = line + 2;
    const size_t end = head.find("\r\n", start);
    const std::string_view text(head.data() + start,
                                (end == std::string::npos ? head.size() : end) - start);
    const size_t colon = text.find(':');
    if (colon != std::string_view::npos && SameNoCase(text.substr(0, colon), name)) {
      std::string_view value = text.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      return std::string(value);
    }
    line = end;
  }
  return "";
}

TestHttpServer::TestHttpServer() {
  listen_fd_ = BoundSocket(&port_);
  if (listen_fd_ < 0) return;
  // Up to about 16 connections can queue here while the thread is busy with another.
  if (listen(listen_fd_, 16) != 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    return;
  }
  // Started last, so the thread finds listen_fd_ ready; after a failure above there is no thread
  // to join.
  thread_ = std::thread([this] { Run(); });
}

TestHttpServer::~TestHttpServer() {
  stop_ = true;
  // The join comes before the close, so the thread cannot poll a descriptor that is already
  // closed.
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
}

std::string TestHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void TestHttpServer::Serve(const std::string& path, TestRoute route) {
  std::lock_guard<std::mutex> lock(mutex_);
  // This replaces the whole route and may happen while the server runs; a request already being
  // answered keeps its copy.
  routes_[path] = std::move(route);
}

void TestHttpServer::ServeFile(const std::string& path, const std::string& file,
                               const std::string& content_type) {
  TestRoute route;
  route.content_type = content_type;
  route.body = ReadWholeFile(file);
  Serve(path, std::move(route));
}

std::vector<ReceivedRequest> TestHttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returning a copy lets the caller walk through the list without the lock.
  return requests_;
}

int TestHttpServer::CountBodies(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = bodies_.find(path);
  // Answers with an empty body, such as a 304, are not counted here, though CountRequests includes
  // their requests.
  return it == bodies_.end() ? 0 : it->second;
}

int TestHttpServer::CountRequests(const std::string& path) const {
  std::lock_guard<std::mutex> lock(mutex_);
  int count = 0;
  for (const auto& request : requests_) count += request.path == path ? 1 : 0;
  return count;
}

void TestHttpServer::Run() {
  while (!stop_) {
    pollfd waiting = PollFor(listen_fd_);
    if (poll(&waiting, 1, kPollMs) <= 0) continue;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Handle(fd);
    close(fd);
  }
}

void TestHttpServer::Handle(int fd) {
  std::string head;
  // The five seconds cover the whole head, not each read.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The size is checked before a read of up to 4096 bytes, so the head can end slightly above
  // kMaxHead.
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < kMaxHead) {
    if (stop_ || std::chrono::steady_clock::now() > deadline) return;
    pollfd readable = PollFor(fd);
    if (poll(&readable, 1, kPollMs) <= 0) continue;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
    if (n <= 0) return;
    head.append(buffer, static_cast<size_t>(n));
  }
  ReceivedRequest request;
  request.head = head;
  const size_t space = head.find(' ');
  // If no space was found, space + 1 wraps to 0 and the search fails again, so the check below
  // covers both cases.
  const size_t second = head.find(' ', space + 1);
  if (space == std::string::npos || second == std::string::npos) return;
  request.method = head.substr(0, space);
  // "GET /a?b HTTP/1.1" gives the path "/a?b"; a query is part of the key used for the routes.
  request.path = head.substr(space + 1, second - space - 1);

  TestRoute route;
  bool found = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Logged before the lookup, so requests for unknown paths and stalled answers are counted too.
    requests_.push_back(request);
    const auto it = routes_.find(request.path);
    if (it != routes_.end()) {
      route = it->second;
      found = true;
    }
  }
  if (!found) {
    route.status = 404;
    route.content_type = "text/plain";
    route.body = "not found";
  }
  if (route.stall) {
    // Hold the connection until the client gives up or the server stops.
    const auto stall_end = std::chrono::steady_clock::now() + kMaxStall;
    while (!stop_ && std::chrono::steady_clock::now() < stall_end) {
      pollfd closed = PollFor(fd);
      if (poll(&closed, 1, kPollMs) > 0) {
        char buffer[256];
        if (recv(fd, buffer, sizeof(buffer), 0) <= 0) return;
      }
    }
    return;
  }
  // Redirects and errors keep their status; a success alone can turn into a 304, which still
  // carries the tag and date.
  if (route.status >= 200 && route.status < 300 && NotModified(route, request)) {
    route.status = 304;
    route.content_type.clear();
    route.body.clear();
  }
  std::string response = "HTTP/1.1 " + std::to_string(route.status) + " " + Reason(route.status) +
                         "\r\nConnection: close\r\n";
  if (!route.etag.empty()) response += "ETag: " + route.etag + "\r\n";
  if (!route.last_modified.empty()) response += "Last-Modified: " + route.last_modified + "\r\n";
  if (!route.content_type.empty()) response += "Content-Type: " + route.content_type + "\r\n";
  if (!route.location.empty()) response += "Location: " + route.location + "\r\n";
  // Without a length, the client learns the end of the body from the closing of the connection.
  if (!route.no_length) response += "Content-Length: " + std::to_string(route.body.size()) + "\r\n";
  response += "\r\n";
  // A trickled answer skips this, because its head is sent byte by byte together with the body.
  if (route.trickle_ms == 0 && !SendAll(fd, response)) return;
  if (!route.body.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before sending, so a client that has received the whole body finds the count already
    // raised. A body whose sending fails later is counted as well.
    ++bodies_[request.path];
  }
  if (route.trickle_ms > 0) {
    if (!SendSlowly(fd, response + route.body, route.trickle_ms, stop_)) return;
  } else {
    SendAll(fd, route.body);
  }
  // Ending the sending side first tells the client that the answer is complete; Run then closes
  // the descriptor.
  shutdown(fd, SHUT_WR);
}

int ClosedPort() {
  int port = 0;
  // Binding finds a port that is free, and closing it leaves nobody listening there, so connecting
  // is refused until something else takes the port.
  const int fd = BoundSocket(&port);
  if (fd < 0) return 1;
  close(fd);
  return port;
}

}  // namespace testing_support
