// What meterhost's plug-in threads promise a library, seen through the calls it gets: one at a
// time in the order posted, the calls posted before the end still made, dllshutdown for every
// meter, one shared wait at the end for libraries stuck in a call, and a SIGUSR1 during a slow
// call answered by one more call after it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/host/meterhost_process.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Finished;
using testing_support::MeterhostProcess;
using testing_support::RunMeterhost;
using testing_support::TempDir;

// A FIFO the test holds both ends of: the plug-in's opens never block, and the test reads
// (the call log) or writes (a call's gate) while meterhost runs.
class Fifo {
 public:
  explicit Fifo(const std::string& path) : path_(path) {
    if (mkfifo(path.c_str(), 0600) == 0) fd_ = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  }
  ~Fifo() {
    if (fd_ >= 0) close(fd_);
  }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  const std::string& path() const { return path_; }
  bool ok() const { return fd_ >= 0; }

  // The next line written; "" when none came within timeout_ms.
  std::string Line(int timeout_ms) {
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      pollfd ready{fd_, POLLIN, 0};
      if (poll(&ready, 1, timeout_ms) <= 0) return "";
      char chunk[512];
      const ssize_t got = read(fd_, chunk, sizeof chunk);
      if (got > 0) buffer_.append(chunk, static_cast<size_t>(got));
    }
  }
  // Every line still unread, once the writer has gone.
  std::vector<std::string> Rest() {
    std::vector<std::string> lines;
    for (std::string line = Line(0); !line.empty(); line = Line(0)) lines.push_back(line);
    return lines;
  }
  // Lets one waiting call go on.
  bool Open() { return write(fd_, "x", 1) == 1; }

 private:
  std::string path_;
  int fd_ = -1;
  std::string buffer_;
};

class PluginWorkerContractTest : public ::testing::Test {
 protected:
  std::vector<std::string> Env() const {
    return {"HOST_REGISTRY=" + dir_.File("registry.ini"), "METERHOST_FOLDER=" + dir_.File("host")};
  }
  // A copy of the test plug-in is a library of its own, with a thread of its own.
  std::string Library(const std::string& name) {
    const std::string path = dir_.File(name);
    if (!std::filesystem::exists(path)) std::filesystem::copy_file(METERS_TEST_PLUGIN, path);
    return path;
  }
  // A Logged meter, called again only when asked (the interval is an hour).
  void Add(const std::string& name, const std::string& library,
           const std::vector<std::string>& keys) {
    std::vector<std::string> args = {
        "add", name, "-p", library, "-F", "Logged", "-i", "3600000", "Log=" + log_.path()};
    args.insert(args.end(), keys.begin(), keys.end());
    const Finished added = RunMeterhost(args, Env(), 30000);
    ASSERT_EQ(added.exit_code, 0) << added.err;
    log_.Rest();  // what adding it called
  }
  // Every meter's text in its own file; SIGUSR1 calls them all, SIGTERM ends it.
  std::vector<std::string> Files() const { return {"files", dir_.File("out")}; }

  TempDir dir_;
  Fifo log_{dir_.File("calls.log")};
  Fifo gate_{dir_.File("gate")};
};

TEST_F(PluginWorkerContractTest, OneLibrarysCallsRunOneAtATimeInTheOrderPosted) {
  ASSERT_TRUE(log_.ok() && gate_.ok());
  const std::string library = Library("one.so");
  Add("A", library, {"Gate=" + gate_.path()});
  Add("B", library, {});
  MeterhostProcess host(Files(), Env());
  EXPECT_EQ(log_.Line(10000), "A load");
  EXPECT_EQ(log_.Line(10000), "B load");
  // Both calls are posted in the first round; B's waits for A's, which waits for the gate.
  EXPECT_EQ(log_.Line(10000), "A call 0");
  ASSERT_TRUE(gate_.Open());
  EXPECT_EQ(log_.Line(10000), "A done 0");
  EXPECT_EQ(log_.Line(10000), "B call 0");
  EXPECT_EQ(log_.Line(10000), "B done 0");
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(10000), 0);
  EXPECT_EQ(log_.Rest(), (std::vector<std::string>{"A shutdown", "B shutdown"}));
}

TEST_F(PluginWorkerContractTest, CallsPostedBeforeTheEndStillRunThenEveryShutdown) {
  ASSERT_TRUE(log_.ok());
  const std::string library = Library("one.so");
  // A's call lasts well past the end's start, but not past its wait.
  Add("A", library, {"SlowMs=250"});
  Add("B", library, {});
  MeterhostProcess host(Files(), Env());
  EXPECT_EQ(log_.Line(10000), "A load");
  EXPECT_EQ(log_.Line(10000), "B load");
  EXPECT_EQ(log_.Line(10000), "A call 0");
  host.Signal(SIGTERM);  // B's call is still queued behind A's
  EXPECT_EQ(host.Wait(10000), 0);
  EXPECT_EQ(log_.Rest(), (std::vector<std::string>{"A done 0", "B call 0", "B done 0", "A shutdown",
                                                   "B shutdown"}));
}

TEST_F(PluginWorkerContractTest, LibrariesStuckInACallShareOneWaitAndTheOthersStillShutDown) {
  ASSERT_TRUE(log_.ok() && gate_.ok());
  // The stuck ones come first in the order the libraries are ended in.
  constexpr int kStuck = 4;
  for (int i = 0; i < kStuck; ++i) {
    Add("Stuck" + std::to_string(i), Library("a" + std::to_string(i) + ".so"),
        {"Gate=" + gate_.path()});
  }
  // Its shutdown takes a while: it must have started within the shared wait.
  Add("Free", Library("z.so"), {"ShutdownMs=150"});
  MeterhostProcess host(Files(), Env());
  for (int i = 0; i < kStuck; ++i)
    EXPECT_EQ(log_.Line(10000), "Stuck" + std::to_string(i) + " load");
  EXPECT_EQ(log_.Line(10000), "Free load");
  // The calls run side by side, each library on its own thread: all have started, the free one
  // has ended.
  std::vector<std::string> seen;
  for (int i = 0; i < kStuck + 2; ++i) seen.push_back(log_.Line(10000));
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"Free call 0", "Free done 0", "Stuck0 call 0",
                                            "Stuck1 call 0", "Stuck2 call 0", "Stuck3 call 0"}));

  const auto start = std::chrono::steady_clock::now();
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(20000), 0);
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  // One wait of half a second for all of them, not one for each (two seconds).
  EXPECT_LT(waited.count(), 1500);
  EXPECT_EQ(log_.Rest(), std::vector<std::string>{"Free shutdown"});
}

TEST_F(PluginWorkerContractTest, Sigusr1DuringASlowCallMakesExactlyOneCallAfterIt) {
  ASSERT_TRUE(log_.ok() && gate_.ok());
  Add("A", Library("one.so"), {"Gate=" + gate_.path()});
  MeterhostProcess host(Files(), Env());
  EXPECT_EQ(log_.Line(10000), "A load");
  EXPECT_EQ(log_.Line(10000), "A call 0");
  host.Signal(SIGUSR1);
  // The request neither starts a second call beside the first nor ends the host.
  EXPECT_EQ(log_.Line(200), "");
  host.Signal(SIGUSR1);
  EXPECT_EQ(log_.Line(200), "");
  ASSERT_TRUE(gate_.Open());
  EXPECT_EQ(log_.Line(10000), "A done 0");
  EXPECT_EQ(log_.Line(10000), "A call 1");
  ASSERT_TRUE(gate_.Open());
  EXPECT_EQ(log_.Line(10000), "A done 1");
  host.Signal(SIGTERM);
  EXPECT_EQ(host.Wait(10000), 0);
  // Two requests during one call make one call after it, not two.
  EXPECT_EQ(log_.Rest(), std::vector<std::string>{"A shutdown"});
}

}  // namespace
