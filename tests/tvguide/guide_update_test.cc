/*
 * Drives the guide update cycle one check at a time and compares the returned status with what the
 * check left behind: files, database rows, host queries and started processes. A run spans several
 * checks, and DownloadRunning and grabber_pid in the plug-in carry it from one to the next, so the
 * order of the Check calls is part of what is tested. One group of tests starts real shell scripts
 * and has to wait for them before the closing check; the other uses the fake process table, where
 * a grabber ends when the test says so. Host answers, configuration and guide age are set before
 * the check that reads them.
 */
#include "tvguide/guide_update.h"

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/posix/posix_services.h"
#include "tests/tvguide/guide_update_fixture.h"
#include "tvguide/grabber.h"

namespace tvguide {
namespace {

using testing_support::WriteWholeFile;

// Runs with real child processes. The fixture's destructor expects no zombies, so a child a test
// starts itself has to go through Kill, and a grabber the plug-in starts has to be reaped by a
// later check.
class RealGrabberTest : public GuideUpdateFixture {
 protected:
  RealGrabberTest() : GuideUpdateFixture(Processes::kReal) {}

  // A copy of /bin/sleep named XMLTV.EXE, running until Kill.
  int64_t StartForeignXmltv() {
    const std::string program = WorkFile("XMLTV.EXE");
    std::filesystem::copy_file("/bin/sleep", program);
    // Spawned through a separate process table, so the plug-in's grabber_pid stays empty and only
    // the program's name can give the process away.
    const std::optional<int64_t> pid =
        platform::PosixProcessTable().Spawn({{program, "600"}, "", ""});
    EXPECT_TRUE(pid.has_value());
    return pid.value_or(0);
  }
  // Kills and then reaps: without the Wait the child would stay a zombie and fail the fixture's
  // closing check.
  void Kill(int64_t pid) {
    kill(static_cast<pid_t>(pid), SIGKILL);
    platform::PosixProcessTable().Wait(pid);
  }
};

// One sequence of host answers and its outcome. A row with started but not background is a grabber
// that ran to its end, import included, within the single check; background means the check
// returned while the run was still pending.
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
    // With no guide the check finds it stale and goes on to ask the host; a guide or log found
    // afterwards must then come from this row's grabber.
    std::filesystem::remove(GuideFile("guide.xml"));
    std::filesystem::remove(GuideFile("output.log"));
    const size_t queries_before = HostQueries();
    HostAnswers(row.answers);

    EXPECT_EQ(Check(), row.status);
    // A first answer of 1 settles the start with one query; after 0 or 2 the host is asked a
    // second time, and only a second answer of 0 starts the grabber.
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
    // Empties the channel table so that the next row's count cannot be left over from this one.
    ResetDatabase();
  }
}

TEST_F(RealGrabberTest, GuideIsNotImportedBeforeTheGrabberEnds) {
  // Half a guide, then the rest only after the test lets it go on and a second has passed.
  const std::string full = WorkFile("source.xml");
  // The 120 bytes make guide.xml exist but end in mid-document, so an import that went by the
  // file's presence would show up. The final sleep keeps the grabber alive for a while after the
  // go file appears.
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
  // Either status is valid, depending on how quickly this check follows the go file; what must
  // hold is that channels appear only together with the finished status.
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

TEST_F(RealGrabberTest, GrabberThatCannotStartLeadsToImportOfTheOldGuide) {
  // The grabber is launched through the interpreter COMSPEC names, so a path that does not exist
  // makes the start itself fail. The run still counts as pending, with no pid to wait for, and the
  // next check imports the guide already there.
  testing_support::ScopedEnv comspec("COMSPEC", WorkFile("no such interpreter").c_str());
  WriteGuide();
  plugin().config.UpdateIntervalDays = 0;
  HostAnswers({1});
  EXPECT_EQ(Check(), kDownloadPending);
  EXPECT_TRUE(plugin().DownloadRunning);
  EXPECT_FALSE(plugin().grabber_pid.has_value());
  EXPECT_EQ(Channels(), 0);
  EXPECT_EQ(Check(), kDownloadFinished);
  EXPECT_FALSE(plugin().DownloadRunning);
  EXPECT_EQ(Channels(), 2);
}

TEST_F(RealGrabberTest, ForeignXmltvProcessBlocksStartAndImport) {
  const int64_t foreign = StartForeignXmltv();
  WriteGuide();
  plugin().config.UpdateIntervalDays = 0;  // stale

  // The finished status alone does not prove an import: here it also stands for a check that found
  // the folder busy and did nothing.
  EXPECT_EQ(Check(), kDownloadFinished);
  EXPECT_FALSE(plugin().grabber_pid.has_value());
  EXPECT_FALSE(std::filesystem::exists(GuideFile("output.log")));
  EXPECT_EQ(HostQueries(), 0u);
  EXPECT_EQ(Channels(), 0);

  plugin().DownloadRunning = true;  // a run is pending
  EXPECT_EQ(Check(), kDownloadPending);
  EXPECT_EQ(Channels(), 0);

  Kill(foreign);
  EXPECT_EQ(Check(), kDownloadFinished);
  EXPECT_FALSE(plugin().DownloadRunning);
  EXPECT_EQ(Channels(), 2);
}

// Another host's grabber on the same folder is no child here and has no telling name; the lock
// it holds in the folder is what this host sees of it. The host's own grabber holds it too.
TEST_F(RealGrabberTest, GrabberOfAnyHostHoldsTheFolderLock) {
  const std::string lock = GuideFile("grabber.lock");
  platform::SpawnRequest request;
  request.argv = {"/bin/sleep", "600"};
  request.lock_path = lock;
  const std::optional<int64_t> other = platform::PosixProcessTable().Spawn(request);
  ASSERT_TRUE(other.has_value());
  WriteGuide();
  SetGuideWritten(2026, 12, 1, 12, 0, 0);  // stale
  plugin().config.UpdateIntervalDays = 1;
  HostAnswers({1});

  EXPECT_EQ(Check(), kDownloadFinished);  // nothing started, nothing imported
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
  // Opening a FIFO blocks until the other end is opened too, so the grabber stays at its read
  // until the test writes, however slowly either side runs.
  ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
  InstallGrabber("read line < '" + gate + "'\ncat '" + WorkFile("source.xml") + "' > \"$2\"\n");
  SetGuideWritten(2026, 12, 1, 12, 0, 0);
  EXPECT_EQ(Check(), kDownloadPending);
  ASSERT_TRUE(plugin().grabber_pid.has_value());
  EXPECT_TRUE(platform::PosixProcessTable().IsLocked(lock));
  ASSERT_TRUE(WriteWholeFile(gate, "go\n"));
  BlockUntilGrabberEnded();
  // The grabber has ended but is not yet reaped, so the lock goes with the process's exit and does
  // not wait for the plug-in's next check.
  EXPECT_FALSE(platform::PosixProcessTable().IsLocked(lock));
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

// An import on demand leaves DownloadRunning as it was, so it neither ends a pending run nor
// begins one. The reset in each pass ensures that the two channels come from that pass.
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

// ShowEnd is the write time plus the interval less one day, and the guide is current only while
// that lies after the clock. Written on the 19th with interval 5 it gives the 23rd, which is
// current; with interval 4 it gives the 22nd at 20:30:20, exactly now, which is already stale.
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
  // Selects the slot that receives ShowEnd.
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
  // Chosen to tell the two readings apart: taken as it is, the guide lasts until 22:00 on the 22nd
  // and is stale at 22:30; converted to Berlin time it would last until 23:00 and still be
  // current.
  fake().clock.Set(2026, 12, 22, 22, 30, 0);
  EXPECT_FALSE(IsGuideCurrent(plugin()));
  EXPECT_DOUBLE_EQ(double{slot(meter()).ShowEnd}, Moment("22.12.2026 22:00:00"));
}

TEST_F(GuideUpdateTest, NoGuideIsStaleAndKeepsShowEnd) {
  plugin().CurrentMeterId = meter();
  // A marker value, to show that the check leaves the field alone.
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
    // Must stop the test on failure, as the reference to the last box below needs a non-empty
    // list.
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

// Both files whose absence would stop a new start are missing, yet the pending run is completed
// and its guide imported.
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
  // The fake process ends only here, so the check before it sees a fresh guide beside a live
  // grabber and must not import.
  fake().processes.Finish(*plugin().grabber_pid, 0);
  EXPECT_EQ(Check(), kDownloadFinished);
  EXPECT_EQ(Channels(), 2);
  EXPECT_EQ(Check(), kGuideCurrent);
}

TEST_F(GuideUpdateTest, ConfigurationIsLoadedOnFirstNeed) {
  const std::string folder = plugin().config.XmltvFolder;
  const std::string program = plugin().config.GrabberProgram;
  // Drops the values the fixture set directly, so the check has to read them from the Config rows
  // added below.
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
  // The command is a single argument for the shell: the program in quotes, the <$guide.xml>
  // placeholder reduced to guide.xml, and the error stream sent to output.log, which is relative
  // to the working directory.
  EXPECT_EQ(request.argv.back(), "\"" + program + "\" --output guide.xml --quiet 2>output.log");
}

}  // namespace
}  // namespace tvguide
