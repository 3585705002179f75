// A due news meter whose feed has not changed: GetNews through the plug-in's exports, called as a
// host calls it (dlopen, sethostcallback answering the host folder, dllstartup,
// src_load_settings), Refreshrate 0 so that every call fetches, against a server on 127.0.0.1 that
// answers a request carrying the feed's entity tag with 304. The floor, in turns in the same
// process: the same conditional GET through a fresh libcurl handle, its 304 read and nothing else.
// The meter is a Ticker of items 1 to 10; SETTINGS ("Key=value;Key=value") adds or overrides its
// settings (the items carry id="n", n from 0, and a description with markup).
//   news_not_modified_bench [ROUNDS [FEED_MB [SETTINGS [PLUGIN.so ...]]]]   default: 41 5 ""
#include <arpa/inet.h>
#include <curl/curl.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "include/meter_plugin.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kEtag[] = "\"v1\"";

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// An RSS feed of about megabytes MB: items with a title, a link and a 1 KB description.
std::string Feed(int megabytes) {
  std::string feed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Bench</title>";
  std::string description;
  while (description.size() < 1000) description += "&lt;p&gt;Text &amp;amp; mehr&lt;/p&gt; ";
  for (int i = 0; feed.size() < static_cast<size_t>(megabytes) << 20; ++i) {
    const std::string n = std::to_string(i);
    feed += "<item id=\"" + n + "\"><title>Meldung " + n + "</title><link>http://example.org/" + n +
            "</link><description>" + description + "</description></item>";
  }
  return feed + "</channel></rss>";
}

// One connection per request, closed after the answer, as the plug-in's fetches use them.
class Server {
 public:
  explicit Server(std::string feed) : feed_(std::move(feed)) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listen_, reinterpret_cast<sockaddr*>(&address), length);
    listen(listen_, 16);
    getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~Server() {
    stop_ = true;
    shutdown(listen_, SHUT_RDWR);
    thread_.join();
    close(listen_);
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/feed.xml"; }
  int bodies() const { return bodies_; }

 private:
  void Run() {
    while (!stop_) {
      const int fd = accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
      }
      std::string answer;
      if (head.find(std::string("If-None-Match: ") + kEtag) != std::string::npos) {
        answer = std::string("HTTP/1.1 304 Not Modified\r\nETag: ") + kEtag +
                 "\r\nConnection: close\r\n\r\n";
      } else {
        ++bodies_;
        answer = std::string("HTTP/1.1 200 OK\r\nETag: ") + kEtag +
                 "\r\nContent-Type: text/xml\r\nConnection: close\r\nContent-Length: " +
                 std::to_string(feed_.size()) + "\r\n\r\n" + feed_;
      }
      for (size_t sent = 0; sent < answer.size();) {
        const ssize_t n = send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
      }
      close(fd);
    }
  }

  std::string feed_;
  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> bodies_{0};
  std::thread thread_;
};

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

// The floor: one conditional GET answered 304.
long CurlNotModified(const std::string& url) {
  CURL* curl = curl_easy_init();
  curl_slist* headers =
      curl_slist_append(nullptr, (std::string("If-None-Match: ") + kEtag).c_str());
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Discard);
  long status = 0;
  if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  return status;
}

std::string host_folder;

intptr_t AnswerHost(intptr_t, uint32_t message, intptr_t, intptr_t) {
  return message == kHostFolderMessage ? reinterpret_cast<intptr_t>(host_folder.c_str()) : 0;
}

template <typename Fn>
Fn Symbol(void* library, const char* name) {
  return reinterpret_cast<Fn>(dlsym(library, name));
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 41;
  const int megabytes = argc > 2 ? std::atoi(argv[2]) : 5;
  std::string extra = argc > 3 ? argv[3] : "";
  std::replace(extra.begin(), extra.end(), ';', '\n');
  std::vector<std::string> plugins;
  for (int i = 4; i < argc; ++i) plugins.push_back(argv[i]);
  if (plugins.empty()) plugins.push_back(METERS_PLUGIN_DIR "/Rendel2.so");
  setenv("no_proxy", "127.0.0.1", 1);
  curl_global_init(CURL_GLOBAL_DEFAULT);

  const std::string feed = Feed(megabytes);
  Server server(feed);
  char pattern[] = "/tmp/news-not-modified-XXXXXX";
  host_folder = std::string(mkdtemp(pattern)) + "/";
  std::filesystem::create_directories(host_folder + "plugins/Rendel");
  std::ofstream(host_folder + "plugins/Rendel/Rendel2.ini")
      << "[Sites]\nnews=" << server.Url() << "\n";
  const std::string settings = host_folder + "meter.ini";
  // A key given twice takes its first value, so the extra lines go first.
  std::ofstream(settings) << "[Meter]\n"
                          << extra
                          << "\nSiteName=news\nStartZeile=1\nEndZeile=10\nStyle=1011\n"
                             "Refreshrate=0\n";

  struct Meter {
    MeterFunctionFn get_news = nullptr;
    int32_t id = 0;
    std::string text;
  };
  std::vector<Meter> meters(plugins.size());
  for (size_t i = 0; i < plugins.size(); ++i) {
    void* library = dlopen(plugins[i].c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
      std::fprintf(stderr, "cannot load %s: %s\n", plugins[i].c_str(), dlerror());
      return 1;
    }
    Symbol<SetHostCallbackFn>(library, "sethostcallback")(&AnswerHost);
    meters[i].id = Symbol<DllStartupFn>(library, "dllstartup")(1, 0);
    Symbol<SettingsFn>(library, "src_load_settings")(meters[i].id, settings.c_str(), "Meter");
    meters[i].get_news = Symbol<MeterFunctionFn>(library, "GetNews");
    meters[i].text = meters[i].get_news(meters[i].id);  // the full answer, not measured
  }
  const int first_bodies = server.bodies();

  std::vector<std::vector<double>> times(plugins.size() + 1);
  for (int round = 0; round < rounds + 1; ++round) {  // the first round only warms up
    for (size_t turn = 0; turn <= plugins.size(); ++turn) {
      const Clock::time_point start = Clock::now();
      if (turn == 0) {
        if (CurlNotModified(server.Url()) != 304) {
          std::fprintf(stderr, "the floor's request was not answered 304\n");
          return 1;
        }
      } else {
        Meter& meter = meters[turn - 1];
        if (meter.get_news(meter.id) != meter.text) {
          std::fprintf(stderr, "the text changed\n");
          return 1;
        }
      }
      const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      if (round > 0) times[turn].push_back(us);
    }
  }
  if (server.bodies() != first_bodies) {
    std::fprintf(stderr, "a request in the rounds got the whole feed\n");
    return 1;
  }
  std::printf("%d rounds, feed of %zu bytes, settings \"%s\", medians in microseconds\n", rounds,
              feed.size(), argc > 3 ? argv[3] : "");
  const double floor = Median(times[0]);
  std::printf("%10.1f  floor: libcurl conditional GET answered 304\n", floor);
  for (size_t i = 0; i < plugins.size(); ++i) {
    const double us = Median(times[i + 1]);
    std::printf("%10.1f  %.2f x floor  GetNews of %s, answered 304 (text of %zu bytes)\n", us,
                us / floor, plugins[i].c_str(), meters[i].text.size());
  }
  std::filesystem::remove_all(host_folder);
  curl_global_cleanup();
  return 0;
}
