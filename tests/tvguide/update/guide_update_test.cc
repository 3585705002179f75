#include "tvguide/update/guide_update.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/platform.h"
#include "tests/tvguide/full_disk_vfs.h"
#include "tests/tvguide/guide_update_fixture.h"
#include "tvguide/meters/download_meter.h"
#include "tvguide/update/grabber.h"
#include "tvguide/update/grabber_report.h"
#include "tvguide/update/update_mark.h"

namespace tvguide {
namespace {

using testing_support::WriteWholeFile;

class RealGrabberTest : public GuideUpdateFixture {
 protected:
  RealGrabberTest() : GuideUpdateFixture(Processes::kReal) {}

  void Kill(int64_t pid) {
    kill(static_cast<pid_t>(pid), SIGKILL);
    platform::NativePlatform().processes.Wait(pid);
  }
};

struct StartRow {
  std::vector<intptr_t> answers;
  const char* status;
  bool started;
  bool background;
};

TEST_F(RealGrabberTest, HostAnswersChooseTheStart) {
  const StartRow rows[] = {
      {{1}, kDownloadPending, true, true},       {{2, 0}, kDownloadFinished, true, false},
      {{0, 0}, kDownloadFinished, true, false},  {{2, 2}, kDownloadFinished, false, false},
      {{0, 1}, kDownloadFinished, false, false},
  };
  for (const StartRow& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.answers));
    std::filesystem::remove(GuideFile("guide.xml"));
    std::filesystem::remove(GuideFile("output.log"));
    const size_t queries_before = HostQueries();
    HostAnswers(row.answers);

    EXPECT_EQ(Check(), row.status);
    EXPECT_EQ(HostQueries() - queries_before, row.answers[0] == 1 ? 1u : 2u);
    EXPECT_EQ(plugin().DownloadRunning, row.background);
    EXPECT_EQ(plugin().grabber_pid.has_value(), row.background);
    if (row.background) {
      BlockUntilGrabberEnded();
      EXPECT_EQ(Check(), kDownloadFinished);
      EXPECT_FALSE(plugin().grabber_pid.has_value());
    }
    EXPECT_FALSE(plugin().DownloadRunning);
    EXPECT_EQ(std::filesystem::exists(GuideFile("guide.xml")), row.started);
    EXPECT_EQ(Channels(), row.started ? 2 : 0);
    if (row.started) {
      EXPECT_EQ(testing_support::ReadWholeFile(GuideFile("output.log")), "grabbing\n");
    }
    ResetDatabase();
  }
}

TEST_F(RealGrabberTest, GuideIsNotImportedBeforeTheGrabberEnds) {
  // Half a guide, then the rest only after the test lets it go on and a second has passed.
  const std::string full = WorkFile("source.xml");
  InstallGrabber(
      "head -c 120 '" + full +
      "' > \"$2\"\n" +  //
                        // Gives up once the test's folder is gone, should the test end early.
      "while [ ! -e '" + WorkFile("go") + "' ]; do\n" +  //
      "  [ -d '" + WorkFile("") + "' ] || exit 1; sleep 0.02\ndone\n" + "sleep 1\ncat '" + full +
      "' > \"$2\"\n");
  HostAnswers({1});
  EXPECT_EQ(Check(), kDownloadPending);
  ASSERT_TRUE(plugin().grabber_pid.has_value());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Check(), kDownloadPending);
    EXPECT_EQ(Channels(), 0);
  }
  EXPECT_EQ(HostQueries(), 1u);  // a pending run asks the host nothing

  ASSERT_TRUE(WriteWholeFile(WorkFile("go"), ""));
  const std::string right_after = Check();
  if (right_after == kDownloadPending) {
    EXPECT_EQ(Channels(), 0);
    BlockUntilGrabberEnded();
    EXPECT_EQ(Check(), kDownloadFinished);
  } else {
    EXPECT_EQ(right_after, kDownloadFinished);  // only once it has exited
  }
  EXPECT_EQ(Channels(), 2);
  EXPECT_FALSE(plugin().DownloadRunning);
  EXPECT_FALSE(plugin().grabber_pid.has_value());
}

// The pause after a failure, as the failure's text ends.
std::string NextTry(const std::string& text) {
  const size_t at = text.find(
      "; n\xE4"
      "chster Versuch ");
  return at == std::string::npos ? "" : text.substr(at);
}
std::string WithoutNextTry(const std::string& text) { return text.substr(0, text.find("; n\xE4")); }

TEST_F(RealGrabberTest, GrabberThatCannotStartIsToldAndTheOldGuideStaysStale) {
  testing_support::ScopedEnv comspec("COMSPEC", WorkFile("no such interpreter").c_str());
  WriteGuide();
  plugin().config.UpdateIntervalDays = 0;
  HostAnswers({1});
  const std::string failed = Check();
  EXPECT_EQ(WithoutNextTry(failed), InterpreterFailedText(WorkFile("no such interpreter")));
  EXPECT_NE(NextTry(failed), "");
  EXPECT_FALSE(plugin().DownloadRunning);
  EXPECT_FALSE(plugin().grabber_pid.has_value());
  EXPECT_EQ(Check(), failed);  // the pause
  EXPECT_EQ(Channels(), 0);
  EXPECT_FALSE(IsGuideCurrent(plugin()));
}

// A grabber that ran but brought no new guide: its status and its last words, never the old
// guide imported as a download. One that wrote a guide keeps the usual cycle, whatever its
// status.
TEST_F(RealGrabberTest, GrabberThatBringsNoGuideIsToldWithItsStatusAndLastLine) {
  struct Row {
    const char* name;
    std::string script;
    std::vector<intptr_t> answers;
    std::string status;  // before the time of the next try; "" for the usual cycle
  };
  const std::string append_run = "echo run >> '" + WorkFile("runs") + "'\n";
  const Row rows[] = {
      {"unconfigured, background",
       append_run + "echo 'reading config' >&2\necho 'You need to configure the grabber by " +
           "running it with --configure' >&2\necho >&2\nexit 3\n",
       {1},
       "Grabber fehlgeschlagen (Status 3): You need to configure the grabber by running it with "
       "--configure"},
      {"unconfigured, foreground",
       append_run + "printf 'kaputt: \\303\\244\\033[2J\\n' >&2\nexit 1\n",
       {2, 0},
       "Grabber fehlgeschlagen (Status 1): kaputt: \xE4 [2J"},
      {"silent", append_run + "exit 2\n", {1}, "Grabber fehlgeschlagen (Status 2)"},
      // The interpreter says how its command ended.
      {"killed", append_run + "kill -9 $$\n", {1}, "Grabber fehlgeschlagen (Status 137): Killed"},
      {"status 0, guide as it was", append_run + "exit 0\n", {1}, GuideNotWrittenText()},
      {"status 1, a new guide",
       append_run + "cat '" + WorkFile("source.xml") + "' > \"$2\"\nexit 1\n",
       {1},
       ""},
  };
  int day = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(WorkFile("runs"));
    std::filesystem::remove(GuideFile(kNotImportedMark));
    ResetDatabase();
    WriteGuide("<tv><channel id=\"alt\"/></tv>");
    SetGuideWritten(2026, 11, day++, 12, 0, 0);  // stale
    ASSERT_EQ(RunGuideUpdate(plugin(), kImportNow), "");
    ASSERT_EQ(Channels(), 1);
    InstallGrabber(row.script);
    HostAnswers(row.answers);
    std::string text = Check();
    if (text == kDownloadPending) {
      BlockUntilGrabberEnded();
      text = Check();
    }
    if (row.status.empty()) {
      EXPECT_EQ(text, kDownloadFinished);
      EXPECT_EQ(Channels(), 2);
      continue;
    }
    EXPECT_EQ(WithoutNextTry(text), row.status);
    EXPECT_NE(NextTry(text), "") << text;
    EXPECT_EQ(Channels(), 1);
    EXPECT_FALSE(IsGuideCurrent(plugin()));
    // Told again until the pause has passed; the grabber ran once.
    HostAnswers(row.answers);
    EXPECT_EQ(Check(), text);
    EXPECT_EQ(testing_support::ReadWholeFile(WorkFile("runs")), "run\n");
  }
}

// The lock is the grabber's own file: one that cannot be taken is named with why, nothing runs,
// and the stale guide is not imported again.
TEST_F(RealGrabberTest, LockThatCannotBeTakenIsNamedWithWhy) {
  const std::string lock = GuideFile("grabber.lock");
  const std::string outside = WorkFile("outside");
  ASSERT_TRUE(WriteWholeFile(outside, "keep"));
  struct Row {
    const char* name;
    std::function<void()> make;
    std::string cause;
  };
  const Row rows[] = {
      {"folder", [&] { std::filesystem::create_directory(lock); }, " ist ein Ordner"},
      {"link", [&] { std::filesystem::create_symlink(outside, lock); }, " ist keine normale Datei"},
      {"dangling link", [&] { std::filesystem::create_symlink(WorkFile("made"), lock); },
       " ist keine normale Datei"},
  };
  InstallGrabber("echo run >> '" + WorkFile("runs") + "'\n");
  WriteGuide();
  SetGuideWritten(2026, 12, 1, 12, 0, 0);  // stale
  HostAnswers({1});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(GuideFile(kNotImportedMark));
    row.make();
    const std::string text = Check();
    EXPECT_EQ(WithoutNextTry(text), std::string(kGrabberNotStarted) + ": " +
                                        GrabberLockPath(plugin().config) + row.cause);
    EXPECT_NE(NextTry(text), "");
    EXPECT_EQ(Check(), text);
    EXPECT_FALSE(IsGuideCurrent(plugin()));
    std::filesystem::remove(lock);
  }
  EXPECT_FALSE(std::filesystem::exists(WorkFile("runs")));
  EXPECT_FALSE(std::filesystem::exists(WorkFile("made")));
  EXPECT_EQ(testing_support::ReadWholeFile(outside), "keep");
  EXPECT_EQ(Channels(), 0);
}

// Another host's grabber on the same folder is no child here and has no telling name; the lock
// it holds in the folder is what this host sees of it. The host's own grabber holds it too.
TEST_F(RealGrabberTest, GrabberOfAnyHostHoldsTheFolderLock) {
  const std::string lock = GuideFile("grabber.lock");
  platform::SpawnRequest request;
  request.argv = {"/bin/sleep", "600"};
  request.lock_path = lock;
  const std::optional<int64_t> other = platform::NativePlatform().processes.Spawn(request);
  ASSERT_TRUE(other.has_value());
  WriteGuide();
  SetGuideWritten(2026, 12, 1, 12, 0, 0);  // stale
  plugin().config.UpdateIntervalDays = 1;
  HostAnswers({1});

  EXPECT_EQ(Check(), kDownloadPending);  // nothing started, nothing imported
  EXPECT_FALSE(plugin().grabber_pid.has_value());
  EXPECT_EQ(HostQueries(), 0u);
  EXPECT_EQ(Channels(), 0);
  plugin().DownloadRunning = true;  // as after a start the other host won
  EXPECT_EQ(Check(), kDownloadPending);
  EXPECT_EQ(Channels(), 0);
  Kill(*other);
  EXPECT_EQ(Check(), kDownloadFinished);
  EXPECT_EQ(Channels(), 2);

  // The own grabber: blocked on a pipe until the test lets it go.
  const std::string gate = WorkFile("gate");
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  InstallGrabber("read line < '" + gate + "'\ncat '" + WorkFile("source.xml") + "' > \"$2\"\n");
  SetGuideWritten(2026, 12, 1, 12, 0, 0);
  EXPECT_EQ(Check(), kDownloadPending);
  ASSERT_TRUE(plugin().grabber_pid.has_value());
  EXPECT_TRUE(platform::NativePlatform().processes.IsLocked(lock));
  ASSERT_TRUE(WriteWholeFile(gate, "go\n"));
  BlockUntilGrabberEnded();
  EXPECT_FALSE(platform::NativePlatform().processes.IsLocked(lock));
  EXPECT_EQ(Check(), kDownloadFinished);
}

TEST_F(RealGrabberTest, StartNowStartsWhateverTheGuidesAge) {
  WriteGuide();
  SetGuideWritten(2026, 12, 22, 20, 0, 0);  // current for five days
  HostAnswers({1});
  EXPECT_EQ(Check(), kGuideCurrent);
  EXPECT_EQ(HostQueries(), 0u);
  EXPECT_EQ(RunGuideUpdate(plugin(), kStartNow), kDownloadPending);
  BlockUntilGrabberEnded();
  // Later regular checks finish the run although the guide counts as current.
  EXPECT_EQ(Check(), kDownloadFinished);
  EXPECT_EQ(Channels(), 2);
}

class GuideUpdateTest : public GuideUpdateFixture {};

// Any process of the grabber's name blocks start and import; it is named with its pid. (The
// fake table: a real one would be seen by every other test's plug-in on the machine.)
TEST_F(GuideUpdateTest, ForeignXmltvProcessBlocksStartAndImport) {
  const int64_t foreign = fake().processes.SetRunning("XMLTV.EXE");
  WriteGuide();
  plugin().config.UpdateIntervalDays = 0;  // stale

  EXPECT_EQ(Check(), ForeignGrabberText("xmltv.exe", foreign));
  EXPECT_TRUE(fake().processes.started().empty());
  EXPECT_EQ(HostQueries(), 0u);
  EXPECT_EQ(Channels(), 0);
  EXPECT_FALSE(IsGuideCurrent(plugin()));

  plugin().DownloadRunning = true;  // a run is pending
  EXPECT_EQ(Check(), kDownloadPending);
  EXPECT_EQ(Channels(), 0);

  fake().processes.Stop("XMLTV.EXE");
  EXPECT_EQ(Check(), kDownloadFinished);
  EXPECT_FALSE(plugin().DownloadRunning);
  EXPECT_EQ(Channels(), 2);
}

TEST_F(GuideUpdateTest, ImportNowImportsInEitherStateWithoutChangingIt) {
  WriteGuide();
  for (const bool running : {false, true}) {
    ResetDatabase();
    plugin().DownloadRunning = running;
    EXPECT_EQ(RunGuideUpdate(plugin(), kImportNow), "");
    EXPECT_EQ(plugin().DownloadRunning, running);
    EXPECT_EQ(Channels(), 2);
  }
  EXPECT_TRUE(fake().processes.started().empty());
  EXPECT_EQ(HostQueries(), 0u);
  EXPECT_TRUE(fake().message_boxes.shown().empty());
}

struct AgeRow {
  int32_t interval_days;
  int written_day;  // December 2026, 20:30:20 universal time; the local clock reads the 22nd
  bool current;
  const char* show_end;
};

TEST_F(GuideUpdateTest, GuideAgeAgainstTheInterval) {
  const AgeRow rows[] = {
      {5, 19, true, "23.12.2026 20:30:20"},  {1, 19, false, "19.12.2026 20:30:20"},
      {0, 19, false, "18.12.2026 20:30:20"}, {1, 22, false, "22.12.2026 20:30:20"},
      {2, 22, true, "23.12.2026 20:30:20"},  {4, 19, false, "22.12.2026 20:30:20"},
  };
  WriteGuide();
  plugin().CurrentMeterId = meter();
  for (const AgeRow& row : rows) {
    SCOPED_TRACE(row.show_end);
    plugin().config.UpdateIntervalDays = row.interval_days;
    SetGuideWritten(2026, 12, row.written_day, 20, 30, 20);
    EXPECT_EQ(IsGuideCurrent(plugin()), row.current);
    EXPECT_DOUBLE_EQ(double{slot(meter()).ShowEnd}, Moment(row.show_end));
  }
}

TEST_F(GuideUpdateTest, CurrentGuideNeedsNoRun) {
  WriteGuide();
  SetGuideWritten(2026, 12, 19, 20, 30, 20);
  plugin().CurrentMeterId = meter();
  EXPECT_EQ(Check(), kGuideCurrent);
  EXPECT_DOUBLE_EQ(double{slot(meter()).ShowEnd}, Moment("23.12.2026 20:30:20"));
  EXPECT_TRUE(fake().processes.started().empty());
  EXPECT_EQ(HostQueries(), 0u);
}

TEST_F(GuideUpdateTest, WriteTimeIsUniversalTimeReadAsLocal) {
  // Written 22:00 universal time on the 21st; under a zone east of Greenwich the local clock
  // already showed the 22nd then, but the stored time counts as it is.
  testing_support::ScopedEnv zone("TZ", "Europe/Berlin");
  WriteGuide();
  SetGuideWritten(2026, 12, 21, 22, 0, 0);
  plugin().CurrentMeterId = meter();
  plugin().config.UpdateIntervalDays = 2;
  fake().clock.Set(2026, 12, 22, 22, 30, 0);
  EXPECT_FALSE(IsGuideCurrent(plugin()));
  EXPECT_DOUBLE_EQ(double{slot(meter()).ShowEnd}, Moment("22.12.2026 22:00:00"));
}

TEST_F(GuideUpdateTest, NoGuideIsStaleAndKeepsShowEnd) {
  plugin().CurrentMeterId = meter();
  slot(meter()).ShowEnd = 46000.25;
  EXPECT_FALSE(IsGuideCurrent(plugin()));
  EXPECT_EQ(double{slot(meter()).ShowEnd}, 46000.25);
  // Without a meter (the dialog's calls) nothing is written anywhere.
  WriteGuide();
  plugin().CurrentMeterId = 0;
  IsGuideCurrent(plugin());
  EXPECT_EQ(double{slot(meter()).ShowEnd}, 46000.25);
}

TEST_F(GuideUpdateTest, MissingDtdShowsItsBoxOnEveryCheck) {
  std::filesystem::remove(GuideFile("xmltv.dtd"));
  for (int check = 1; check <= 2; ++check) {
    EXPECT_EQ(Check(), kGrabberDtdMissing);
    ASSERT_EQ(fake().message_boxes.shown().size(), static_cast<size_t>(check));
  }
  const platform::ShownMessageBox& box = fake().message_boxes.shown().back();
  EXPECT_EQ(box.caption, "xmltv.dtd nicht gefunden");
  EXPECT_EQ(box.text,
            "xmltvpath: " + plugin().config.XmltvFolder + "\r\nSamupath: " + plugin().HostFolder);
  EXPECT_EQ(box.buttons, platform::MessageButtons::kOk);
  EXPECT_TRUE(fake().processes.started().empty());
  EXPECT_FALSE(plugin().DownloadRunning);
}

TEST_F(GuideUpdateTest, MissingProgramHasOnlyItsStatus) {
  plugin().config.GrabberProgram = WorkFile("not there");
  EXPECT_EQ(Check(), kGrabberProgramMissing);
  EXPECT_EQ(Check(), kGrabberProgramMissing);
  EXPECT_TRUE(fake().message_boxes.shown().empty());
  EXPECT_TRUE(fake().processes.started().empty());
}

TEST_F(GuideUpdateTest, FileChecksAreSkippedWhileARunIsPending) {
  std::filesystem::remove(GuideFile("xmltv.dtd"));
  plugin().config.GrabberProgram = WorkFile("not there");
  WriteGuide();
  plugin().DownloadRunning = true;
  EXPECT_EQ(Check(), kDownloadFinished);
  EXPECT_TRUE(fake().message_boxes.shown().empty());
  EXPECT_EQ(Channels(), 2);
}

TEST_F(GuideUpdateTest, PendingRunOutranksACurrentGuide) {
  HostAnswers({1});
  plugin().config.UpdateIntervalDays = 0;
  EXPECT_EQ(Check(), kDownloadPending);
  ASSERT_TRUE(plugin().grabber_pid.has_value());
  WriteGuide();
  plugin().config.UpdateIntervalDays = 5;  // the new guide counts as current at once
  EXPECT_EQ(Check(), kDownloadPending);
  fake().processes.Finish(*plugin().grabber_pid, 0);
  EXPECT_EQ(Check(), kDownloadFinished);
  EXPECT_EQ(Channels(), 2);
  EXPECT_EQ(Check(), kGuideCurrent);
}

TEST_F(GuideUpdateTest, ConfigurationIsLoadedOnFirstNeed) {
  const std::string folder = plugin().config.XmltvFolder;
  const std::string program = plugin().config.GrabberProgram;
  plugin().config = GuideConfig{};
  AddConfig(20001, folder);
  AddConfig(20002, "0");
  AddConfig(20004, program);
  AddConfig(20005, "--output <$guide.xml> --quiet");
  HostAnswers({1});
  EXPECT_EQ(Check(), kDownloadPending);
  ASSERT_EQ(fake().processes.started().size(), 1u);
  const platform::SpawnRequest& request = fake().processes.started()[0];
  EXPECT_EQ(request.working_directory, folder);
  EXPECT_EQ(request.argv.back(), "\"" + program + "\" --output guide.xml --quiet 2>output.log");
}

// One channel: what the database holds before a failing run.
constexpr std::string_view kOldGuide =
    "<tv><channel id=\"alt.test\"><display-name>Alt</display-name></channel>"
    "<programme start=\"20261222200000 +0100\" channel=\"alt.test\"><title>Alt</title>"
    "</programme></tv>";

class ImportFailureTest : public GuideUpdateFixture {
 protected:
  void SetUp() override {
    ImportOldGuide();
    ASSERT_EQ(Channels(), 1);
    HostAnswers({1});
  }
  // Imported and stale.
  void ImportOldGuide() {
    WriteGuide(kOldGuide);
    SetGuideWritten(2026, 12, 10, 20, 0, 0);
    ASSERT_EQ(RunGuideUpdate(plugin(), kImportNow), "");
  }
  // Past the pause after a failed run.
  void AfterThePause() {
    const UpdateMark mark = ReadUpdateMark(fake().files, Mark());
    ASSERT_GT(mark.failures, 0);
    fake().clock.Set(common::OleDateToSystemTime(mark.next_try + 1.0 / 86400));
  }
  std::string Mark() const { return GuideFile(kNotImportedMark); }
  // A background run through the fake process table that ends at once with what write left.
  std::string RunGrabber(const std::function<void()>& write) {
    fake().processes.on_spawn = [this, &write](const platform::SpawnRequest&) {
      write();
      // Current by its age: written now.
      if (std::filesystem::exists(GuideFile("guide.xml"))) {
        const common::SystemTime now = fake().clock.LocalNow();
        SetGuideWritten(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
      }
    };
    EXPECT_EQ(Check(), kDownloadPending);
    EXPECT_TRUE(std::filesystem::exists(Mark()));
    fake().processes.Finish(*plugin().grabber_pid, 0);
    return Check();
  }
};

struct FailureRow {
  const char* name;
  std::function<void()> damage;  // done by the grabber run
  std::function<void()> repair;
  std::string cause;  // after the folder or database path
  bool database_path;
};

TEST_F(ImportFailureTest, FailedImportKeepsTheOldGuideSaysWhyAndTheNextCheckRunsTheGrabber) {
  const std::string database = plugin().DatabasePath;
  const std::string not_a_database = "no database, just text\n";
  rlimit file_size_limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &file_size_limit), 0);
  std::string big_guide = "<tv><channel id=\"eins.test\"/><channel id=\"sued.test\"/>";
  for (int i = 0; i < 3000; ++i) {
    big_guide += "<programme start=\"20261222200000 +0100\" channel=\"eins.test\"><title>Show " +
                 std::to_string(i) + "</title><desc>" + std::string(80, 'x') +
                 "</desc></programme>";
  }
  big_guide += "</tv>";
  const FailureRow rows[] = {
      {"truncated guide", [this] { WriteGuide(kSmallGuide.substr(0, 400)); }, [] {},
       "guide.xml ist unvollst\xE4ndig oder nicht lesbar", false},
      {"no guide written", [this] { std::filesystem::remove(GuideFile("guide.xml")); }, [] {},
       "guide.xml fehlt", false},
      // A folder where its journal would go: the file does not open.
      {"database cannot open",
       [&, this] {
         WriteGuide();
         std::filesystem::create_directory(database + "-journal");
       },
       [&] { std::filesystem::remove(database + "-journal"); },
       " l\xE4sst sich nicht \xF6"
       "ffnen",
       true},
      // Files of this process may grow by little more than a page: the commit fails. (A full
      // disk fails the same way, but says "kein Platz mehr f\xFCr" and the path.)
      {"file size limit",
       [&, this] {
         WriteGuide(big_guide);
         signal(SIGXFSZ, SIG_IGN);
         const rlim_t limit = std::filesystem::file_size(database) + 4096 + 100;
         const rlimit small{limit, file_size_limit.rlim_max};
         setrlimit(RLIMIT_FSIZE, &small);
       },
       [&] {
         setrlimit(RLIMIT_FSIZE, &file_size_limit);
         signal(SIGXFSZ, SIG_DFL);
       },
       " lie\xDF sich nicht schreiben", true},
      {"database turned into text",
       [&, this] {
         WriteGuide();
         std::filesystem::rename(database, database + ".good");
         ASSERT_TRUE(WriteWholeFile(database, not_a_database));
       },
       [&] {
         EXPECT_EQ(testing_support::ReadWholeFile(database), not_a_database);  // left as it was
         std::filesystem::rename(database + ".good", database);
       },
       " ist keine Datenbank", true},
  };
  size_t runs = 0;
  for (const FailureRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string failed = RunGrabber(row.damage);
    ++runs;
    const std::string cause = std::string(kImportFailed) + ": " +
                              (row.database_path ? database : plugin().config.XmltvFolder) +
                              row.cause;
    EXPECT_EQ(failed.substr(0, failed.find("; n\xE4")), cause);
    EXPECT_NE(failed.find("; n\xE4"
                          "chster Versuch um "),
              std::string::npos)
        << failed;
    EXPECT_FALSE(plugin().DownloadRunning);
    row.repair();
    EXPECT_EQ(Channels(), 1);
    EXPECT_TRUE(std::filesystem::exists(Mark()));
    // Until the pause has passed, every check says so and nothing starts.
    EXPECT_EQ(Check(), failed);
    EXPECT_EQ(fake().processes.started().size(), runs);
    AfterThePause();

    // The guide file is fresh, but not what the database holds: the next check after the pause
    // starts the grabber once, and the run after it imports.
    EXPECT_EQ(RunGrabber([this] { WriteGuide(); }), kDownloadFinished);
    runs += 1;
    EXPECT_EQ(fake().processes.started().size(), runs);
    EXPECT_EQ(Channels(), 2);
    EXPECT_FALSE(std::filesystem::exists(Mark()));
    EXPECT_EQ(Check(), kGuideCurrent);

    ImportOldGuide();
  }
}

// A disk that fills while the grabber writes: the import says so by the database's name, the old
// guide stays, the pause holds although the mark cannot record it, and after the pause, with
// room again, the guide is imported without fetching it again.
TEST_F(ImportFailureTest, FullDiskIsToldAsSuch) {
  FullDiskVfs& disk = FullDiskVfs::Instance();
  const std::string database = plugin().DatabasePath;
  // A new file in its place: no kept connection opened around the full disk.
  std::filesystem::copy_file(database, database + ".copy");
  std::filesystem::rename(database + ".copy", database);
  const std::string failed = RunGrabber([&, this] {
    WriteGuide();
    disk.Fill(true);
    fake().files.InjectFault(platform::FileFault::kNoSpace);
  });
  EXPECT_EQ(failed.substr(0, failed.find("; n\xE4")),
            std::string(kImportFailed) + ": kein Platz mehr f\xFCr " + database);
  EXPECT_NE(failed.find("; n\xE4"
                        "chster Versuch um "),
            std::string::npos)
      << failed;
  EXPECT_FALSE(IsGuideCurrent(plugin()));
  // The mark cannot take the failure either: the pause is kept in memory, and no check within
  // it imports again (each import would try to write the mark).
  const int refused_writes = fake().files.failed_writes();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Check(), failed);
  EXPECT_EQ(fake().files.failed_writes(), refused_writes);
  EXPECT_FALSE(IsGuideCurrent(plugin()));
  disk.Fill(false);
  fake().files.InjectFault(platform::FileFault::kNone);
  EXPECT_EQ(Check(), failed);
  EXPECT_EQ(Channels(), 1);
  fake().clock.Set(common::OleDateToSystemTime(plugin().unmarked_next_try + 1.0 / 86400));
  EXPECT_EQ(Check(), kDownloadFinished);
  EXPECT_EQ(fake().processes.started().size(), 1u);
  EXPECT_EQ(Channels(), 2);
}

// Makes a file read-only for this process: by its mode, or for root, which writes whatever the
// mode, by the file system's immutable flag. Undone when it ends.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& path) : path_(path) {
    if (geteuid() != 0) {
      done_ = chmod(path.c_str(), 0444) == 0;
      return;
    }
    SetImmutable(true);
  }
  ~ReadOnlyFile() {
    if (!done_) return;
    if (geteuid() != 0) {
      chmod(path_.c_str(), 0644);
    } else {
      SetImmutable(false);
    }
  }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  bool done() const { return done_; }

 private:
  void SetImmutable(bool on) {
    const int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      done_ = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 && on;
    }
    close(fd);
  }
  std::string path_;
  bool done_ = false;
};

TEST_F(ImportFailureTest, ReadOnlyDatabaseKeepsTheOldGuide) {
  const std::string database = plugin().DatabasePath;
  // A new file in its place, as at a start: no connection kept open for writing.
  std::filesystem::copy_file(database, database + ".copy");
  std::filesystem::rename(database + ".copy", database);
  {
    ReadOnlyFile read_only(database);
    if (!read_only.done()) GTEST_SKIP() << "no way to make a file read-only here";
    const std::string failed = RunGrabber([this] { WriteGuide(); });
    EXPECT_TRUE(failed.starts_with(std::string(kImportFailed) + ": " + database +
                                   " ist schreibgesch\xFCtzt; "))
        << failed;
    EXPECT_EQ(Channels(), 1);
  }
  AfterThePause();
  EXPECT_EQ(RunGrabber([this] { WriteGuide(); }), kDownloadFinished);
  EXPECT_EQ(Channels(), 2);
}

TEST_F(ImportFailureTest, DownloadMeterChecksAgainAfterAFailedImport) {
  plugin().CurrentMeterId = meter();
  slot(meter()).ShowEnd = Moment("24.12.2026 00:00:00");  // a check that found the guide current
  WriteGuide("<tv><channel");
  plugin().DownloadRunning = true;  // a run started through the dialog has ended
  const std::string failed = Download(plugin(), meter());
  EXPECT_TRUE(failed.starts_with(kImportFailed)) << failed;
  // The host answers 1 and the stale time lies ahead, yet the meter runs a step: the failure
  // until the pause has passed, then the grabber.
  EXPECT_STREQ(Download(plugin(), meter()), failed.c_str());
  EXPECT_TRUE(fake().processes.started().empty());
  AfterThePause();
  EXPECT_STREQ(Download(plugin(), meter()), kDownloadPending);
  EXPECT_EQ(fake().processes.started().size(), 1u);
}

// A process killed during the import leaves the old tables and the mark; a new process then
// finds the fresh guide.xml stale and imports it.
TEST_F(ImportFailureTest, KilledImportLeavesTheGuideStale) {
  WriteGuide();
  // Another connection holds the file locked, so the import waits inside until it is killed.
  sqlite3* lock = nullptr;
  ASSERT_EQ(sqlite3_open(plugin().DatabasePath.c_str(), &lock), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(lock, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    RunGuideUpdate(plugin(), kImportNow);
    _exit(0);
  }
  bool marked = false;
  for (int i = 0; i < 2000 && !marked; ++i) {
    marked = std::filesystem::exists(Mark());
    if (!marked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  sqlite3_exec(lock, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(lock);
  ASSERT_TRUE(marked);
  EXPECT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(Channels(), 1);
  EXPECT_FALSE(plugin().GuideNotImported);  // this process knows only the mark
  EXPECT_FALSE(IsGuideCurrent(plugin()));
  // What the killed import left is imported without fetching it again.
  EXPECT_EQ(Check(), kDownloadFinished);
  EXPECT_TRUE(fake().processes.started().empty());
  EXPECT_EQ(Channels(), 2);
  EXPECT_EQ(Check(), kGuideCurrent);
}

// The pause between failed runs doubles from the interval of the checks up to the update
// interval, is the same for every process (it lives in the mark), and a good import ends it.
TEST_F(ImportFailureTest, PauseBetweenFailedRunsDoublesAndAGoodImportEndsIt) {
  plugin().config.UpdateIntervalDays = 2;
  const common::OleDate second = 1.0 / 86400;
  // A meter checking every 300 s; each run fails at the check after its start.
  std::vector<double> pauses;
  size_t checks_told = 0;
  UpdateMark mark;
  for (int failures = 1; failures <= 11; ++failures) {
    EXPECT_EQ(Check(), kDownloadPending);
    fake().processes.Finish(*plugin().grabber_pid, 2);
    fake().clock.Advance(300);
    const std::string failed = Check();
    EXPECT_TRUE(failed.starts_with("Grabber fehlgeschlagen (Status 2)")) << failed;
    mark = ReadUpdateMark(fake().files, Mark());
    EXPECT_EQ(mark.failures, failures);
    EXPECT_EQ(failed, mark.text + NextTryText(mark.next_try, Moment("")));
    pauses.push_back(std::round((mark.next_try - Moment("")) / second));
    if (failures == 1) {
      // Another process on the folder waits for the same time and says the same.
      Plugin other(plugin().platform);
      other.config = plugin().config;
      EXPECT_EQ(RunGuideUpdate(other, 0), failed);
    }
    const size_t runs = fake().processes.started().size();
    for (fake().clock.Advance(300); Moment("") < mark.next_try; fake().clock.Advance(300)) {
      EXPECT_EQ(Check(), mark.text + NextTryText(mark.next_try, Moment("")));
      ++checks_told;
    }
    EXPECT_EQ(fake().processes.started().size(), runs);
  }
  const std::vector<double> expected = {300,   600,   1200,  2400,   4800,  9600,
                                        19200, 38400, 76800, 153600, 172800};
  EXPECT_EQ(pauses, expected);
  EXPECT_GT(checks_told, 1000u);
  // A run that brings a guide ends the pauses.
  fake().processes.on_spawn = [this](const platform::SpawnRequest&) { WriteGuide(); };
  EXPECT_EQ(Check(), kDownloadPending);
  fake().processes.Finish(*plugin().grabber_pid, 0);
  EXPECT_EQ(Check(), kDownloadFinished);
  EXPECT_FALSE(std::filesystem::exists(Mark()));
  EXPECT_EQ(Check(), kGuideCurrent);
}

// A mark that cannot be written would leave the not-imported state in this process alone: it is
// told, and the guide is not current for anyone.
TEST_F(ImportFailureTest, MarkThatCannotBeWrittenIsToldAndTheGuideIsNotCurrent) {
  WriteGuide();  // fresh, and not what the database holds
  std::filesystem::create_directory(Mark());
  ASSERT_TRUE(std::filesystem::exists(Mark() + "/"));
  ASSERT_TRUE(WriteWholeFile(Mark() + "/inside", ""));  // not removable
  EXPECT_FALSE(IsGuideCurrent(plugin()));
  EXPECT_EQ(Check(), MarkFaultText(Mark()));
  EXPECT_TRUE(fake().processes.started().empty());
  Plugin other(plugin().platform);
  other.config = plugin().config;
  EXPECT_FALSE(IsGuideCurrent(other));

  // A full disk: the mark cannot be written, so nothing starts (and no old guide is imported).
  std::filesystem::remove_all(Mark());
  ImportOldGuide();  // imported and stale
  fake().files.InjectFault(platform::FileFault::kNoSpace);
  EXPECT_EQ(Check(), MarkFaultText(Mark()));
  fake().files.InjectFault(platform::FileFault::kNone);
  EXPECT_TRUE(fake().processes.started().empty());
  EXPECT_EQ(Channels(), 1);
}

// The database says which guide.xml it holds: one written since (by a run whose host ended
// before its import) is not current and is imported without fetching it again; the mark is
// written before a foreground start too.
TEST_F(ImportFailureTest, GuideNewerThanTheImportIsImported) {
  fake().clock.Advance(60);
  WriteGuide();  // no mark: written by a grabber whose host was killed
  ASSERT_FALSE(std::filesystem::exists(Mark()));
  EXPECT_FALSE(IsGuideCurrent(plugin()));
  EXPECT_EQ(Check(), kDownloadFinished);
  EXPECT_TRUE(fake().processes.started().empty());
  EXPECT_EQ(Channels(), 2);
  EXPECT_EQ(Check(), kGuideCurrent);

  ImportOldGuide();
  bool marked_at_start = false;
  fake().processes.on_spawn = [&](const platform::SpawnRequest&) {
    marked_at_start = std::filesystem::exists(Mark());
  };
  HostAnswers({2, 0});
  fake().processes.children_finish_at_once = true;
  const std::string text = Check();  // a foreground run that wrote nothing
  EXPECT_TRUE(marked_at_start);
  EXPECT_TRUE(text.starts_with(GuideNotWrittenText())) << text;
  EXPECT_EQ(Channels(), 1);
}

// A guide database that is no database is named, in the Download meter too, and never touched.
TEST_F(GuideUpdateTest, DamagedDatabaseIsNamedAndLeftAsItIs) {
  WriteGuide();
  ASSERT_EQ(RunGuideUpdate(plugin(), kImportNow), "");
  const std::string database = plugin().DatabasePath;
  const std::string sound = testing_support::ReadWholeFile(database);
  ASSERT_GT(sound.size(), 3u * 4096);
  std::string random(5000, '\0');
  for (size_t i = 0; i < random.size(); ++i) random[i] = static_cast<char>((i * 7919 + 13) % 251);
  std::string header = sound;
  header.replace(0, 16, "SQLite format 2");
  struct Row {
    const char* name;
    std::string bytes;
    const char* cause;
  };
  // Another program's database, and one without tables.
  const auto made_by_sql = [this](const char* sql) {
    const std::string path = WorkFile("made.db");
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    return testing_support::ReadWholeFile(path);
  };
  const std::string foreign = made_by_sql(
      "CREATE TABLE kunden (name TEXT); INSERT INTO kunden VALUES ('Meier');"
      "CREATE TABLE t2 (a INTEGER PRIMARY KEY AUTOINCREMENT)");
  const Row rows[] = {
      {"random bytes", random, " ist keine Datenbank"},
      {"another program's database", foreign, " geh\xF6rt zu einem anderen Programm"},
      {"text", "[Config]\nXmltvFolder=/tmp\n", " ist keine Datenbank"},
      {"damaged header", header, " ist keine Datenbank"},
      {"truncated", sound.substr(0, 2 * 4096 + 100),
       " ist besch\xE4"
       "digt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ASSERT_TRUE(WriteWholeFile(database, row.bytes));
    plugin().config = GuideConfig{};  // as after a start: read on first need
    const std::string expected = database + row.cause;
    EXPECT_EQ(Check(), expected);
    EXPECT_STREQ(Download(plugin(), meter()), expected.c_str());
    EXPECT_EQ(RunGuideUpdate(plugin(), kImportNow), "");
    EXPECT_TRUE(fake().message_boxes.shown().empty());
    EXPECT_TRUE(fake().processes.started().empty());
    EXPECT_EQ(testing_support::ReadWholeFile(database), row.bytes);
  }
  // A database without tables, like an empty file, is given the guide's and imported into.
  for (const std::string& empty : {std::string(), made_by_sql("PRAGMA user_version = 7")}) {
    ASSERT_TRUE(WriteWholeFile(database, empty));
    plugin().config = GuideConfig{};
    EXPECT_EQ(CheckGuideDatabase(fake().files, database), DatabaseFault::kNone);
    plugin().config.XmltvFolder = GuideFile("");
    EXPECT_EQ(RunGuideUpdate(plugin(), kImportNow), "");
    EXPECT_EQ(Channels(), 2);
  }
}

}  // namespace
}  // namespace tvguide
