// meterhost in a bar's stream: what reaches the bar, and what the bar's own streams are left for.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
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

class MeterhostStreamTest : public ::testing::Test {
 protected:
  std::vector<std::string> Env() const {
    return {"HOST_REGISTRY=" + dir_.File("registry.ini"), "METERHOST_FOLDER=" + Host()};
  }
  std::string Host() const { return dir_.File("host"); }
  void Run(const std::vector<std::string>& args) {
    const Finished finished = RunMeterhost(args, Env(), 30000);
    ASSERT_EQ(finished.exit_code, 0) << finished.err;
  }
  // Waits for a file another process writes.
  static bool AppearsSoon(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
      if (access(path.c_str(), F_OK) == 0) return true;
      usleep(20000);  // waits for another process, not for a clock
    }
    return false;
  }

  TempDir dir_;
};

TEST_F(MeterhostStreamTest, ClicksOnStandardInputAreLeftForTheBar) {
  Run({"add", "Tick", "-p", METERS_TEST_PLUGIN, "-F", "Tick", "-i", "50"});
  MeterhostProcess process({"stream", "Tick"}, Env(), testing_support::MeterhostInput::kSharedPipe);
  ASSERT_NE(process.ReadLine(10000), "");
  std::string clicks;
  for (int button = 1; button <= 6; ++button) {
    clicks += "{\"name\":\"tick\",\"button\":" + std::to_string(button) + ",\"x\":10,\"y\":5}\n";
  }
  ASSERT_TRUE(process.WriteInput(clicks));
  // Rounds of the loop pass while the clicks wait in the pipe; the end of the input is no end.
  for (int i = 0; i < 3; ++i) ASSERT_NE(process.ReadLine(10000), "");
  process.CloseInput();
  for (int i = 0; i < 3; ++i) ASSERT_NE(process.ReadLine(10000), "");
  EXPECT_EQ(process.ReadBackInput(), clicks);
  process.Signal(SIGTERM);
  EXPECT_EQ(process.Wait(10000), 0);
}

TEST_F(MeterhostStreamTest, EndsWithinASecondOfItsReaderGoingAway) {
  // A text that never changes: nothing is written that could fail.
  Run({"add", "Still", "-p", METERS_TEST_PLUGIN, "-F", "Echo", "-i", "3600000", "Text=still"});
  MeterhostProcess process({"stream", "Still"}, Env());
  ASSERT_EQ(process.ReadLine(10000), "still");
  process.CloseOutput();
  EXPECT_EQ(process.Wait(1000), 0);
}

// Whether a thread of the process is inside a write to its standard output.
bool InWriteToOutput(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* folder = opendir(tasks.c_str());
  if (folder == nullptr) return false;
  bool writing = false;
  while (dirent* entry = readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    // The number of the system call, then its arguments: write is 1 (x86-64), then the fd.
    const std::string call = ReadWholeFile(tasks + "/" + entry->d_name + "/syscall");
    writing |= call.rfind("1 0x1 ", 0) == 0;
  }
  closedir(folder);
  return writing;
}

TEST_F(MeterhostStreamTest, EndsOnASignalWhileItsReaderStalls) {
  // Lines of 4 KB, so that the pipe to the bar is full after a few.
  Run({"add", "Big", "-p", METERS_TEST_PLUGIN, "-F", "Count", "-i", "5",
       "Text=" + std::string(4000, 'x')});
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    MeterhostProcess process({"stream", "Big"}, Env());
    ASSERT_NE(process.ReadLine(10000), "") << signal_number;
    // The bar stops reading: a write blocks once the pipe is full.
    process.StallOutput();
    bool blocked = false;
    for (int i = 0; i < 1000 && !(blocked = InWriteToOutput(process.pid())); ++i) {
      usleep(20000);  // waits for another process, not for a clock
    }
    ASSERT_TRUE(blocked) << signal_number;
    process.Signal(signal_number);
    EXPECT_EQ(process.Wait(5000), 0) << signal_number;
  }
}

TEST_F(MeterhostStreamTest, FirstLineIsTheMetersText) {
  // A redraw asked for while the meter loads comes before the meter has a text.
  Run({"add", "Early", "-p", METERS_TEST_PLUGIN, "-F", "Echo", "-i", "3600000", "Text=hello",
       "RedrawAtLoad=1"});
  for (int round = 0; round < 5; ++round) {
    MeterhostProcess process({"stream", "Early"}, Env());
    EXPECT_EQ(process.ReadLine(10000), "hello") << round;
    process.Signal(SIGTERM);
    EXPECT_EQ(process.Wait(10000), 0);
  }
}

TEST_F(MeterhostStreamTest, OutputThatFailsEndsWithAnError) {
  Run({"add", "Count", "-p", METERS_TEST_PLUGIN, "-F", "Count", "-i", "50"});
  // "" closes standard output; a preloaded library (faketime, for a moved clock) may open a file
  // at the closed descriptor before meterhost starts, so that row needs none.
  const char* preload = std::getenv("LD_PRELOAD");
  const bool preloaded = preload != nullptr && *preload != '\0';
  for (const std::string output : {"/dev/full", ""}) {
    if (output.empty() && preloaded) continue;
    const Finished finished =
        testing_support::RunMeterhostWithOutput({"stream", "Count"}, Env(), output, 10000);
    EXPECT_EQ(finished.exit_code, 1) << output;
    EXPECT_NE(finished.err.find("standard output"), std::string::npos) << output << finished.err;
  }
}

// The guide's configuration rows as the configuration dialog stores them.
bool ConfigureGuide(const std::string& database, const std::string& xmltv_folder,
                    const std::string& grabber) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  const std::string sql = "DELETE FROM Config; INSERT INTO Config (FN, Wert) VALUES ('20001', '" +
                          xmltv_folder + "'), ('20002', '2'), ('20004', '" + grabber +
                          "'), ('20005', '<$guide.xml>');";
  const bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return ok;
}

TEST_F(MeterhostStreamTest, GrabberOutputStaysOutOfTheBarStream) {
  Run({"init", Host()});
  const std::string xmltv = dir_.File("xmltv");
  ASSERT_EQ(mkdir(xmltv.c_str(), 0755), 0);
  ASSERT_TRUE(testing_support::WriteWholeFile(xmltv + "/xmltv.dtd", "<!ELEMENT tv ANY>\n"));
  const std::string grabber = xmltv + "/grab.sh";
  ASSERT_TRUE(testing_support::WriteWholeFile(grabber,
                                              "#!/bin/sh\n"
                                              "echo '<tv>grabber output</tv>'\n"
                                              "echo 'grabber complaint' >&2\n"
                                              ": > done\n"));
  ASSERT_EQ(chmod(grabber.c_str(), 0755), 0);
  ASSERT_TRUE(ConfigureGuide(Host() + "/plugins/Lumora/TV.mdb", xmltv + "/", grabber));
  Run({"add", "Download", "-p", "tvguide", "-F", "Download", "-i", "200"});

  MeterhostProcess process({"stream", "Download"}, Env());
  std::vector<std::string> lines = {process.ReadLine(10000)};
  ASSERT_TRUE(AppearsSoon(xmltv + "/done"));
  // The grabber wrote before it made the marker; then meterhost ends and the stream with it.
  process.Signal(SIGTERM);
  for (std::string line = process.ReadLine(10000); !line.empty(); line = process.ReadLine(10000)) {
    lines.push_back(line);
  }
  EXPECT_EQ(process.Wait(10000), 0);
  for (const std::string& line : lines) EXPECT_EQ(line.find("grabber"), std::string::npos) << line;
  EXPECT_EQ(ReadWholeFile(xmltv + "/output.log"), "grabber complaint\n");
}

}  // namespace
