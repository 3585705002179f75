/*
 * Plays back prepared bytes to HTTP clients over loopback sockets, and offers a second listener
 * that never completes a new connection. The server's thread accepts one connection at a time,
 * reads the request head, records it, takes the next answer from the queue and sends it. The test
 * thread adds answers and reads the recorded heads, so both lists are guarded by one mutex. Waits
 * on sockets are short polls, which lets the destructor end the thread through the stop flag.
 */
#include "tests/news/scripted_http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace testing_support {
namespace {

// The longest a poll sleeps before the loop looks at stop_ again, and so roughly the delay a
// destructor may see.
constexpr int kPollMs = 50;

// Binds to port 0, so the system picks a free port and getsockname reads it back. Returns -1 on
// failure, with *port left as it was.
int Listener(int backlog, int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, backlog) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

std::string LoopbackUrl(int port, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

std::string Lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::string HttpAnswer(const std::string& status, const std::vector<std::string>& headers,
                       const std::string& body) {
  // No Content-Length is added. Unless the caller passes one, the body ends when the connection
  // closes.
  std::string bytes = "HTTP/1.1 " + status + "\r\nConnection: close\r\n";
  for (const std::string& header : headers) bytes += header + "\r\n";
  return bytes + "\r\n" + body;
}

std::string HeadHeader(const std::string& head, const std::string& name) {
  // The leading line break ties the name to the start of a header line, so "Match" does not find
  // "If-None-Match". Lowering keeps the length, so positions found in the lowered copy also hold
  // in the original head.
  const std::string wanted = "\r\n" + Lower(name) + ":";
  const std::string lowered = Lower(head);
  const size_t at = lowered.find(wanted);
  if (at == std::string::npos) return "";
  size_t begin = at + wanted.size();
  const size_t end = head.find("\r\n", begin);
  while (begin < end && head[begin] == ' ') ++begin;
  return head.substr(begin, end - begin);
}

ScriptedHttpServer::ScriptedHttpServer() {
  listen_fd_ = Listener(8, &port_);
  if (listen_fd_ >= 0) thread_ = std::thread([this] { Run(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  // The order matters: the thread polls listen_fd_ until it has seen the flag, so the descriptor
  // is closed only after the join.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listen_fd_ >= 0) close(listen_fd_);
}

std::string ScriptedHttpServer::Url(const std::string& path) const {
  return LoopbackUrl(port_, path);
}

void ScriptedHttpServer::Then(ScriptedAnswer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  answers_.push_back(std::move(answer));
}

std::vector<std::string> ScriptedHttpServer::heads() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return heads_;
}

void ScriptedHttpServer::Run() {
  while (!stop_) {
    pollfd ready{listen_fd_, POLLIN, 0};
    if (poll(&ready, 1, kPollMs) <= 0) continue;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Handle(fd);
    close(fd);
  }
}

void ScriptedHttpServer::Handle(int fd) {
  std::string head;
  while (!stop_ && head.find("\r\n\r\n") == std::string::npos) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, kPollMs) <= 0) continue;
    char chunk[1024];
    const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    // A client that leaves before its head is complete is not recorded and uses up no answer.
    if (got <= 0) return;
    head.append(chunk, static_cast<size_t>(got));
  }
  ScriptedAnswer answer;
  {
    // The lock covers only the two lists. Sending and holding happen outside it, so a test can
    // call heads() or Then() meanwhile.
    std::lock_guard<std::mutex> lock(mutex_);
    heads_.push_back(head);
    if (answers_.empty()) return;
    answer = std::move(answers_.front());
    answers_.pop_front();
  }
  for (size_t sent = 0; sent < answer.bytes.size();) {
    const ssize_t wrote =
        send(fd, answer.bytes.data() + sent, answer.bytes.size() - sent, MSG_NOSIGNAL);
    if (wrote <= 0) return;
    sent += static_cast<size_t>(wrote);
  }
  // Held: silent until the client closes its end or the server stops.
  while (answer.hold && !stop_) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, kPollMs) <= 0) continue;
    char chunk[256];
    if (recv(fd, chunk, sizeof chunk, 0) <= 0) return;
  }
}

FullListener::FullListener() {
  listen_fd_ = Listener(0, &port_);
  if (listen_fd_ < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port_));
  // Connections complete until the queue is full; the first that does not shows it is.
  for (int i = 0; i < 16 && !full_; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return;
    // Stored before connecting, so the destructor closes the socket whichever way the loop ends.
    clients_.push_back(fd);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) continue;
    if (errno != EINPROGRESS) return;
    pollfd done{fd, POLLOUT, 0};
    // A poll result of 0 means the connection was still pending after 200 ms, which is taken as
    // the sign of a full queue.
    full_ = poll(&done, 1, 200) == 0;
  }
}

FullListener::~FullListener() {
  // The clients stay open until here because their connections are what fills the queue.
  for (int fd : clients_) close(fd);
  if (listen_fd_ >= 0) close(listen_fd_);
}

std::string FullListener::Url(const std::string& path) const { return LoopbackUrl(port_, path); }

}  // namespace testing_support
