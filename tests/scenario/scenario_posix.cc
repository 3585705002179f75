/*
 * Here the plug-ins are loaded with dlopen, the registry is an INI file named by an environment
 * variable, and the host window is just the number 1 with a callback behind it. Start has to come
 * first: it sets the pointer through which the callback finds the Host, and Attach then gives that
 * callback to a library. The feed server runs apart from this, answering one connection at a time
 * on its own thread until its destructor stops it.
 */
#ifndef _WIN32
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "include/meter_plugin.h"
#include "tests/scenario/scenario_platform.h"

namespace scenario {
namespace {

Host* the_host = nullptr;

// The callback is a plain function without an object, so it finds the Host through the_host;
// before Start and after the Host is destroyed it answers 0.
intptr_t HostProcedure(intptr_t, uint32_t message, intptr_t, intptr_t) {
  return the_host == nullptr ? 0 : the_host->Answer(message);
}

}  // namespace

Library::~Library() {
  if (handle_ != nullptr) dlclose(handle_);
}

bool Library::Open(const std::string& path) {
  // RTLD_NOW makes an unresolved symbol fail here rather than at a later call, and RTLD_LOCAL
  // keeps one plug-in's symbols from satisfying another's.
  handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  return handle_ != nullptr;
}

void* Library::Symbol(const char* name) const {
  return handle_ == nullptr ? nullptr : dlsym(handle_, name);
}

Host::~Host() { the_host = nullptr; }

bool Host::Start() {
  the_host = this;
  window_ = 1;
  const std::string registry = folder_ + "/registry.ini";
  std::ofstream out(registry, std::ios::binary | std::ios::trunc);
  out << "[Software\\Serious Samurize\\General]\nDirPath=" << folder_ << "\n";
  // Closed before the stream is tested, so that a failed flush also makes Start return false.
  out.close();
  return setenv("HOST_REGISTRY", registry.c_str(), 1) == 0 && static_cast<bool>(out);
}

void Host::Attach(const Library& library) {
  if (auto set = library.Get<SetHostCallbackFn>("sethostcallback")) set(&HostProcedure);
}

void Host::Pump() {}

void Host::Every(int interval_ms, int max_calls, const std::function<bool()>& step) {
  for (int i = 0; i < max_calls && step(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
  }
}

intptr_t Host::Answer(uint32_t message) {
  if (message == kHostStateQueryMessage) return 0;
  // The pointer leads into folder_ itself, so it is valid only while this Host lives.
  if (message == kHostFolderMessage) return reinterpret_cast<intptr_t>(folder_.c_str());
  if (message == kHostRedrawMessage) ++redraws_;
  return 0;
}

std::string WriteStandInGrabber(const std::string& folder, const std::string& guide_source) {
  const std::string path = folder + "grab.sh";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "#!/bin/sh\ncp '" << guide_source << "' guide.xml\n";
  out.close();
  if (!out || chmod(path.c_str(), 0755) != 0) return "";
  return path;
}

FeedServer::FeedServer(std::string body) : body_(std::move(body)) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // The port stays 0, so the system picks a free one and getsockname reads it back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    return;
  }
  socket_ = fd;
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

FeedServer::~FeedServer() {
  stop_ = true;
  // Serve still uses the socket, so the thread must end before it is closed.
  if (thread_.joinable()) thread_.join();
  if (socket_ >= 0) close(static_cast<int>(socket_));
}

void FeedServer::Serve() {
  const std::string answer =
      "HTTP/1.0 200 OK\r\nContent-Type: application/rss+xml; charset=utf-8"
      "\r\nContent-Length: " +
      std::to_string(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_;
  while (!stop_) {
    pollfd waiting{static_cast<int>(socket_), POLLIN, 0};
    if (poll(&waiting, 1, 100) <= 0) continue;
    const int client = accept(static_cast<int>(socket_), nullptr, nullptr);
    if (client < 0) continue;
    char request[4096];
    static_cast<void>(recv(client, request, sizeof request, 0));
    size_t sent = 0;
    while (sent < answer.size()) {
      // One send may take only part of the answer; MSG_NOSIGNAL turns a client that hung up into
      // an error instead of a SIGPIPE that would end the process.
      const ssize_t put = send(client, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (put <= 0) break;
      sent += static_cast<size_t>(put);
    }
    close(client);
  }
}

int RunDialogs(Host&, const Library&, const Library&, int32_t, int32_t, int32_t,
               const std::string&) {
  return 0;
}

}  // namespace scenario
#endif  // _WIN32
