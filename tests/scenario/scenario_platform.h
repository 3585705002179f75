// What the scenario host needs from the system it runs on: loading a library, the host window
// and its messages, a stand-in grabber, a feed server, and (Windows) the dialogs' pictures.
#ifndef TESTS_SCENARIO_SCENARIO_PLATFORM_H_
#define TESTS_SCENARIO_SCENARIO_PLATFORM_H_

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace scenario {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
inline constexpr const char* kGuideLibrary = "Lumorav2.1.dll";
inline constexpr const char* kNewsLibrary = "Rendel2.dll";
#else
inline constexpr char kSeparator = '/';
inline constexpr const char* kGuideLibrary = "Lumorav2.1.so";
inline constexpr const char* kNewsLibrary = "Rendel2.so";
#endif

class Library {
 public:
  ~Library();
  bool Open(const std::string& path);
  void* Symbol(const char* name) const;
  template <typename T>
  T Get(const char* name) const {
    return reinterpret_cast<T>(Symbol(name));
  }

 private:
  void* handle_ = nullptr;
};

// The host: answers "host state" with 0 (so the grabber runs in the foreground), "host folder"
// with the folder, and counts the news plug-in's redraw requests. It also points the registry's
// host folder value at the folder.
class Host {
 public:
  explicit Host(std::string folder) : folder_(std::move(folder)) {}
  ~Host();
  bool Start();
  // Linux: registers the host's callback with the library.
  void Attach(const Library& library);
  intptr_t window() const { return window_; }
  int redraws() const { return redraws_.load(); }
  // Handles pending messages.
  void Pump();
  // Calls step every interval_ms (on Windows from a timer of the message loop) until it returns
  // false or it ran max_calls times.
  void Every(int interval_ms, int max_calls, const std::function<bool()>& step);

  intptr_t Answer(uint32_t message);

 private:
  std::string folder_;
  intptr_t window_ = 0;
  std::atomic<int> redraws_{0};
};

// Writes a grabber into the folder that copies guide_source to guide.xml there; its path, or ""
// when it cannot be written.
std::string WriteStandInGrabber(const std::string& folder, const std::string& guide_source);

// Serves body as an RSS feed to every request on 127.0.0.1, until destroyed.
class FeedServer {
 public:
  explicit FeedServer(std::string body);
  ~FeedServer();
  int port() const { return port_; }

 private:
  void Serve();
  std::string body_;
  intptr_t socket_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Windows: opens every dialog of both plug-ins, saves each as a PNG picture in the folder and
// closes it; non-zero when one did not show. Elsewhere nothing.
int RunDialogs(Host& host, const Library& guide, const Library& news, int32_t show_meter,
               int32_t progress_meter, int32_t news_meter, const std::string& folder);

}  // namespace scenario

#endif  // TESTS_SCENARIO_SCENARIO_PLATFORM_H_
