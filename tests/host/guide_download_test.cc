// The guide's download cycle through meterhost: a run that failed is told as such in every output,
// and the hosts on one folder share one run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/host/meterhost_process.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Finished;
using testing_support::MeterhostProcess;
using testing_support::ReadWholeFile;
using testing_support::RunMeterhost;
using testing_support::TempDir;
using testing_support::WriteWholeFile;

class GuideDownloadTest : public ::testing::Test {
 protected:
  GuideDownloadTest() {
    std::filesystem::create_directories(dir_.File("share/xmltv"));
    EXPECT_TRUE(WriteWholeFile(dir_.File("share/xmltv/xmltv.dtd"), "<!-- installed dtd -->\n"));
  }
  std::vector<std::string> Env() const {
    return {"HOST_REGISTRY=" + dir_.File("registry.ini"), "METERHOST_FOLDER=" + dir_.File("host"),
            "XDG_DATA_DIRS=" + dir_.File("share"), "STAND_IN_GRABBER_PAUSE=0"};
  }
  Finished Run(const std::vector<std::string>& args) { return RunMeterhost(args, Env(), 60000); }
  // A grabber script (its runs counted in the file "starts") and a Download meter checking every
  // second.
  void Setup(const std::string& body, const std::string& guide_folder = "tv") {
    const std::string grabber = dir_.File("grab.sh");
    ASSERT_TRUE(
        WriteWholeFile(grabber, "#!/bin/sh\necho $$ >> '" + dir_.File("starts") + "'\n" + body));
    chmod(grabber.c_str(), 0755);
    const Finished init =
        Run({"init", "--grabber", grabber, "--guide-folder", dir_.File(guide_folder)});
    ASSERT_EQ(init.exit_code, 0) << init.err;
    ASSERT_EQ(Run({"add", "Laden", "-p", "tvguide", "-F", "Download", "-i", "1000"}).exit_code, 0);
  }
  size_t Starts() const {
    const std::string text = ReadWholeFile(dir_.File("starts"));
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  }
  std::string StandIn() const {
    return std::string("exec python3 '") + METERS_SOURCE_DIR +
           "/scripts/stand_in_grabber.py' \"$@\"\n";
  }

  TempDir dir_;
};

// An unconfigured grabber: its own words reach the user, in show's error output and exit code
// and as the failed state of every bar format; the old guide is not imported as a download.
TEST_F(GuideDownloadTest, FailedGrabberIsToldInShowAndAsTheFailedStateOfEveryBar) {
  Setup("echo 'You need to configure the grabber by running it with --configure' >&2\nexit 2\n");
  const Finished show = Run({"show"});
  EXPECT_EQ(show.exit_code, 1) << show.out << show.err;
  const std::string told =
      "Grabber fehlgeschlagen (Status 2): You need to configure the grabber "
      "by running it with --configure; n\xC3\xA4"
      "chster Versuch ";
  EXPECT_NE(show.out.find("[Laden]\n  " + told), std::string::npos) << show.out;
  EXPECT_NE(show.err.find("meterhost: Laden: " + told), std::string::npos) << show.err;
  EXPECT_EQ(show.out.find("Download abgeschlossen"), std::string::npos) << show.out;
  EXPECT_EQ(Starts(), 1u);

  // Within the pause no run starts; each bar shows the failure as its failed state.
  struct Bar {
    const char* format;
    const char* state;
  };
  for (const Bar& bar : {Bar{"waybar", "\"class\": [\"Download\", \"failed\"]"},
                         Bar{"i3blocks-json", "\"urgent\": \"true\""}}) {
    SCOPED_TRACE(bar.format);
    MeterhostProcess stream({"stream", "Laden", "--format", bar.format}, Env());
    const std::string line = stream.ReadLine(30000);
    EXPECT_NE(line.find("Grabber fehlgeschlagen (Status 2): You need to configure"),
              std::string::npos)
        << line;
    EXPECT_NE(line.find(bar.state), std::string::npos) << line;
    stream.Signal(SIGTERM);
    EXPECT_EQ(stream.Wait(30000), 0);
  }
  EXPECT_EQ(Starts(), 1u);
}

// A guide folder named in UTF-8, as the system names it: the grabber writes there and the guide
// is imported from there (no folder of the same name in another code page appears).
TEST_F(GuideDownloadTest, GuideFolderWithAUtf8NameIsWhereTheGuideComesFrom) {
  Setup(StandIn(), "tv-J\xC3\xBCrgen");
  const Finished show = Run({"show"});
  EXPECT_EQ(show.exit_code, 0) << show.err;
  EXPECT_NE(show.out.find("Download abgeschlossen"), std::string::npos) << show.out << show.err;
  EXPECT_TRUE(std::filesystem::exists(dir_.File("tv-J\xC3\xBCrgen/guide.xml")));
  EXPECT_TRUE(std::filesystem::exists(dir_.File("tv-J\xC3\xBCrgen/xmltv.dtd")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("tv-J\xFCrgen")));
  const Finished channels = Run({"channels"});
  EXPECT_NE(channels.out.find("S\xC3\xBC"
                              "dwelle"),
            std::string::npos)
      << channels.out;
}

// Three hosts on one folder (a bar's stream, conky's files, another stream): one grabber run,
// and every host then says the guide is current; none starts a run of its own afterwards.
TEST_F(GuideDownloadTest, ThreeHostsOnOneFolderShareOneRun) {
  ASSERT_EQ(mkfifo(dir_.File("started").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(dir_.File("gate").c_str(), 0600), 0);
  Setup("echo up > '" + dir_.File("started") + "'\nread line < '" + dir_.File("gate") + "'\n" +
        StandIn());
  std::vector<std::unique_ptr<MeterhostProcess>> hosts;
  for (int i = 0; i < 3; ++i) {
    hosts.push_back(std::make_unique<MeterhostProcess>(
        std::vector<std::string>{"stream", "Laden", "--format", "waybar"}, Env()));
  }
  // Until a grabber is up; nothing waits on the clock.
  const int started = open(dir_.File("started").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(started, 0);
  pollfd up{started, POLLIN, 0};
  ASSERT_EQ(poll(&up, 1, 30000), 1);
  close(started);
  for (auto& host : hosts) {
    const std::string first = host->ReadLine(30000);
    EXPECT_NE(first.find("Bin am laden"), std::string::npos) << first;
  }
  EXPECT_EQ(Starts(), 1u);
  ASSERT_TRUE(WriteWholeFile(dir_.File("gate"), "go\n"));
  for (auto& host : hosts) {
    std::string line;
    do {
      line = host->ReadLine(30000);
      EXPECT_EQ(line.find("failed"), std::string::npos) << line;
    } while (!line.empty() && line.find("\"current\"") == std::string::npos);
    EXPECT_TRUE(line.find("Download abgeschlossen") != std::string::npos ||
                line.find("Daten sind noch aktuell") != std::string::npos)
        << line;
  }
  // A few more checks of each host: still one run.
  const Finished show = Run({"show"});
  EXPECT_EQ(show.exit_code, 0) << show.err;
  EXPECT_NE(show.out.find("Daten sind noch aktuell"), std::string::npos) << show.out;
  for (auto& host : hosts) {
    host->Signal(SIGTERM);
    EXPECT_EQ(host->Wait(30000), 0);
  }
  EXPECT_EQ(Starts(), 1u);
}

// Another program's database where the guide's belongs: refused by name before any meter runs,
// and left as it is.
TEST_F(GuideDownloadTest, AnotherProgramsDatabaseIsRefusedAndLeftAsItIs) {
  Setup("exit 0\n");
  const std::string database = dir_.File("host") + "/plugins/Lumora/TV.mdb";
  ASSERT_TRUE(std::filesystem::remove(database));
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE kunden (name TEXT); INSERT INTO kunden VALUES ('x')",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  const std::string bytes = ReadWholeFile(database);
  const Finished show = Run({"show"});
  EXPECT_EQ(show.exit_code, 1);
  EXPECT_NE(show.err.find(database + " is another program's database"), std::string::npos)
      << show.err;
  EXPECT_EQ(ReadWholeFile(database), bytes);
  EXPECT_EQ(Starts(), 0u);
}

// A one-shot show blocked on its grabber says on its terminal what it waits for, with the time.
TEST_F(GuideDownloadTest, ShowSaysOnItsTerminalWhatItWaitsFor) {
  ASSERT_EQ(mkfifo(dir_.File("gate").c_str(), 0600), 0);
  Setup("read line < '" + dir_.File("gate") + "'\n" + StandIn());
  // script gives meterhost a terminal for all three streams and copies what it writes.
  std::string command = "env";
  for (const std::string& variable : Env()) command += " '" + variable + "'";
  command += std::string(" script -qefc '") + METERS_METERHOST + " show Laden' /dev/null";
  FILE* terminal = popen(command.c_str(), "r");
  ASSERT_NE(terminal, nullptr);
  std::string seen;
  const auto read_until = [&](const std::string& text) {
    pollfd ready{fileno(terminal), POLLIN, 0};
    char buffer[4096];
    while (seen.find(text) == std::string::npos && poll(&ready, 1, 30000) == 1) {
      const ssize_t got = read(ready.fd, buffer, sizeof buffer);
      if (got <= 0) break;
      seen.append(buffer, static_cast<size_t>(got));
    }
    return seen.find(text) != std::string::npos;
  };
  EXPECT_TRUE(
      read_until("meterhost: waiting for the guide download of Laden (the grabber runs "
                 "in the foreground) (1 s)"))
      << seen;
  ASSERT_TRUE(WriteWholeFile(dir_.File("gate"), "go\n"));
  EXPECT_TRUE(read_until("Download abgeschlossen")) << seen;
  EXPECT_EQ(pclose(terminal), 0) << seen;
}

// A show ended while it waits for its foreground grabber, by SIGKILL too, takes the grabber along
// and what the grabber started: none of them writes a guide after the host that asked for it.
TEST_F(GuideDownloadTest, EndedShowEndsItsForegroundGrabber) {
  ASSERT_EQ(mkfifo(dir_.File("started").c_str(), 0600), 0);
  Setup("sleep 600 &\necho $$ $! > '" + dir_.File("pids") + "'\necho up > '" +
        dir_.File("started") + "'\nwait\n");
  const auto gone_soon = [](pid_t pid) {
    for (int round = 0; round < 500 && testing_support::ProcessExists(pid); ++round) {
      poll(nullptr, 0, 20);  // at most ten seconds in all
    }
    return !testing_support::ProcessExists(pid);
  };
  for (const int signal_number : {SIGKILL, SIGTERM, SIGHUP}) {
    MeterhostProcess show({"show", "Laden"}, Env());
    const int started = open(dir_.File("started").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(started, 0);
    pollfd up{started, POLLIN, 0};
    ASSERT_EQ(poll(&up, 1, 30000), 1) << signal_number;
    close(started);
    pid_t grabber = 0;
    pid_t sleeper = 0;
    ASSERT_EQ(std::sscanf(ReadWholeFile(dir_.File("pids")).c_str(), "%d %d", &grabber, &sleeper),
              2);
    ASSERT_TRUE(testing_support::ProcessExists(grabber));

    show.Signal(signal_number);
    EXPECT_EQ(show.Wait(30000), -1) << signal_number;
    const bool grabber_gone = gone_soon(grabber);
    const bool sleeper_gone = gone_soon(sleeper);
    EXPECT_TRUE(grabber_gone) << signal_number;
    EXPECT_TRUE(sleeper_gone) << signal_number;
    // A leftover would hold the lock for the next round and the test's output open.
    if (!sleeper_gone) kill(sleeper, SIGKILL);
    if (!grabber_gone) kill(grabber, SIGKILL);
  }
  EXPECT_EQ(Starts(), 3u);
}

}  // namespace
