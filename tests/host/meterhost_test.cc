// meterhost as its users run it: the built program, a test plug-in, a temporary host folder.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/profile_file.h"
#include "tests/host/meterhost_process.h"
#include "tests/support/own_display.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Finished;
using testing_support::MeterhostProcess;
using testing_support::ReadWholeFile;
using testing_support::RunMeterhost;
using testing_support::TempDir;

// Runs the built meterhost as a child process and checks its exit code, its output and the files
// it leaves. The environment points the registry and the host folder into a temporary folder, so
// commands run one after another in a test share state only through those files: what an add
// writes, a later show, stream or configure reads. Commands that end by themselves go through
// RunMeterhost; streams, file output and open dialogs are held as a MeterhostProcess, polled or
// read until they have begun, and then ended by a signal, closed input or a click. The dialog
// tests first lay out the folder with init, as their guide meter works on the database made there.
class MeterhostTest : public ::testing::Test {
 protected:
  std::vector<std::string> Env() const {
    return {"HOST_REGISTRY=" + dir_.File("registry.ini"), "METERHOST_FOLDER=" + dir_.File("host")};
  }
  Finished Run(std::vector<std::string> args) { return RunMeterhost(args, Env(), 30000); }
  // Returns void because ASSERT_EQ leaves by a plain return. That return ends this helper alone;
  // the calling test runs on.
  void AddMeter(const std::string& name, const std::string& function, const std::string& interval,
                std::vector<std::string> keys = {}) {
    std::vector<std::string> args = {"add", name,     "-p", METERS_TEST_PLUGIN,
                                     "-F",  function, "-i", interval};
    // Keys come last, as KEY=VALUE words after the flags, so a meter without keys gets a plain add
    // command.
    args.insert(args.end(), keys.begin(), keys.end());
    const Finished added = Run(args);
    ASSERT_EQ(added.exit_code, 0) << added.err;
  }
  // Lies in the folder Env() names, so tests can read what meterhost saved, or edit it between two
  // runs, without going through the program.
  std::string Settings() const { return dir_.File("host") + "/meterhost.ini"; }

  TempDir dir_;
};

TEST_F(MeterhostTest, CreatedMeterKeepsItsKeysAndOtherSections) {
  // No command has run yet, so the test makes the host folder itself to hold a settings file older
  // than any meter.
  ASSERT_EQ(system(("mkdir -p " + dir_.File("host")).c_str()), 0);
  ASSERT_TRUE(testing_support::WriteWholeFile(Settings(), "[Mine]\nkeep=yes\n"));
  // The text is UTF-8. The literal is split after \x9F because the next letter, e, is a hex digit
  // and would be read as part of the escape.
  AddMeter("Hallo", "Echo", "1000",
           {"Text=Gr\xC3\xBC\xC3\x9F"
            "e"});
  EXPECT_EQ(platform::ReadProfileString(Settings(), "Mine", "keep", "", 100), "yes");
  EXPECT_EQ(platform::ReadProfileString(Settings(), "Saved Hallo", "Saved", "", 100), "1");

  const Finished listed = Run({"list"});
  EXPECT_EQ(listed.exit_code, 0);
  EXPECT_NE(listed.out.find("Hallo"), std::string::npos);
  // The plug-in reads its key back on the next run.
  const Finished shown = Run({"show", "Hallo"});
  EXPECT_EQ(shown.exit_code, 0) << shown.err;
  // Looks for the two ASCII letters only, so the check does not depend on how the umlaut is
  // written out.
  EXPECT_NE(shown.out.find("Gr"), std::string::npos) << shown.out;

  EXPECT_EQ(Run({"remove", "Hallo"}).exit_code, 0);
  // The default "none" tells a key that is gone from one that is there but empty.
  EXPECT_EQ(platform::ReadProfileString(Settings(), "Hallo", "Text", "none", 100), "none");
  EXPECT_EQ(platform::ReadProfileString(Settings(), "Mine", "keep", "", 100), "yes");
}

TEST_F(MeterhostTest, UserErrorsGiveOneMessageAndAFailingExit) {
  // The rows below lean on this meter: "remove Tick" in a folder that does not exist would succeed
  // if -f were ignored, and meterhost.ini has to exist to be a file given where a folder is
  // expected.
  AddMeter("Tick", "Tick", "1000");
  const std::vector<std::vector<std::string>> errors = {
      {"add", "X", "-p", dir_.File("missing.so"), "-F", "Tick"},
      {"add", "X", "-p", METERS_TEST_PLUGIN, "-F", "NoSuchFunction"},
      {"add", "DLF", "-p", METERS_TEST_PLUGIN, "-F", "Tick"},
      {"add", "../Tick", "-p", METERS_TEST_PLUGIN, "-F", "Tick"},
      {"show", "NoSuchMeter"},
      {"remove", "NoSuchMeter"},
      {"stream", "NoSuchMeter"},
      {"-f", dir_.File("nowhere"), "show"},
      {"-f", dir_.File("nowhere"), "list"},
      {"-f", dir_.File("nowhere"), "remove", "Tick"},
      {"-f", dir_.File("host/meterhost.ini"), "stream", "Tick"},
  };
  for (const auto& args : errors) {
    // Each row has at least two words, so args[1] exists; for the -f rows it is the folder.
    SCOPED_TRACE(args[1]);
    const Finished failed = Run(args);
    // Any positive code will do here; the exact code 2 is asked for only with usage errors.
    EXPECT_GT(failed.exit_code, 0);
    EXPECT_NE(failed.err.find("meterhost: "), std::string::npos) << failed.err;
  }
}

TEST_F(MeterhostTest, UsageErrorsExitWithTwo) {
  AddMeter("Tick", "Tick", "1000");
  const std::vector<std::vector<std::string>> errors = {
      {},
      {"no-such-command"},
      {"add", "X"},
      {"stream", "Tick", "--max-chars", "0"},
      {"stream", "Tick", "--max-chars", "-3"},
      {"files", dir_.File("out"), "--max-chars", "0"},
      {"stream", "Tick", "--format", "html"},
      {"show", "--no-such-flag"},
  };
  for (const auto& args : errors) {
    // The first row is empty, so args[0] may be read only after this check.
    SCOPED_TRACE(args.empty() ? "(none)" : args[0]);
    const Finished failed = Run(args);
    EXPECT_EQ(failed.exit_code, 2);
    EXPECT_FALSE(failed.err.empty());
  }
  const Finished version = Run({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(version.out.rfind("meterhost ", 0), 0u) << version.out;
}

TEST_F(MeterhostTest, StreamPrintsALineExactlyWhenTheTextChanges) {
  AddMeter("Tick", "Tick", "50");
  // The plug-in's text numbers its calls, so a line printed twice or left out would shift the
  // numbers compared below.
  MeterhostProcess process({"stream", "Tick", "--format", "waybar"}, Env());
  std::vector<std::string> lines;
  for (int i = 0; i < 3; ++i) lines.push_back(process.ReadLine(10000));
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    // For i = 1 the text starts with "tick 1". Markup characters are escaped in both fields, but
    // the meter's line break becomes a space in "text", which has to fit one line of a bar, and an
    // escaped \n in "tooltip".
    EXPECT_EQ(lines[i],
              "{\"text\": \"tick " + std::to_string(i) +
                  " &amp; &lt;b&gt;\xC3\xBC&lt;/b&gt; second line\", \"tooltip\": "
                  "\"tick " +
                  std::to_string(i) +
                  " &amp; &lt;b&gt;\xC3\xBC&lt;/b&gt;\\nsecond line\", \"class\": \"Tick\"}");
  }
  process.Signal(SIGTERM);
  EXPECT_EQ(process.Wait(10000), 0);
}

// After the first line, calls that leave the text as it was print nothing.
TEST_F(MeterhostTest, StreamPrintsNothingMoreWhileTheTextStaysTheSame) {
  // The plug-in notes its calls in this file, which makes calls visible that print nothing.
  const std::string calls = dir_.File("calls.txt");
  AddMeter("Steady", "Steady", "50", {"Text=gleich", "CallsFile=" + calls});
  MeterhostProcess process({"stream", "Steady"}, Env());
  EXPECT_EQ(process.ReadLine(10000), "gleich");
  // Reads the file anew each time and counts line ends, so a line still being written does not
  // count yet.
  auto calls_made = [&] {
    const std::string noted = ReadWholeFile(calls);
    return std::count(noted.begin(), noted.end(), '\n');
  };
  // Gives up after 1000 rounds of 20 ms, about 20 seconds; six calls 50 ms apart need far less.
  for (int i = 0; i < 1000 && calls_made() < 6; ++i) {
    usleep(20000);  // waits for another process, not for a clock
  }
  ASSERT_GE(calls_made(), 6);  // five calls after the first, each with the same text
  // Ending the process before the next read matters: a line wrongly printed by one of the later
  // calls would still wait in the pipe and be returned in place of the empty string.
  process.Signal(SIGTERM);
  EXPECT_EQ(process.ReadLine(10000), "");  // the output ends with the process
  EXPECT_EQ(process.Wait(10000), 0);
}

TEST_F(MeterhostTest, Sigusr1CallsTheMeterAtOnce) {
  // With an interval of an hour the timer cannot make a second call during the test, so counts 1
  // and 2 can come only from the signals.
  AddMeter("Count", "Count", "3600000");
  MeterhostProcess process({"stream", "Count"}, Env());
  // Reading the first line before signalling shows that the stream is running; SIGUSR1 ends a
  // process that has not set up a handler yet.
  EXPECT_EQ(process.ReadLine(10000), "count 0");
  for (int call = 1; call <= 2; ++call) {
    process.Signal(SIGUSR1);
    // Waits for the answer before sending the next signal, since ordinary signals of one kind
    // merge while one is pending.
    EXPECT_EQ(process.ReadLine(10000), "count " + std::to_string(call));
  }
  process.Signal(SIGTERM);
  EXPECT_EQ(process.Wait(10000), 0);
}

TEST_F(MeterhostTest, StreamAskedToEndWithItsInputEndsWhenTheInputEnds) {
  AddMeter("Tick", "Tick", "50");
  MeterhostProcess process({"stream", "Tick", "--end-with-input"}, Env());
  EXPECT_NE(process.ReadLine(10000), "");
  // No signal is sent in this test, so the closed input is the only reason for the stream to end.
  process.CloseInput();
  EXPECT_EQ(process.Wait(10000), 0);
}

TEST_F(MeterhostTest, FilesModeRefusesAMeterNameThatLeavesItsFolder) {
  AddMeter("Tick", "Tick", "50");
  // Edited by hand: a section name that would be a path outside the output folder.
  ASSERT_TRUE(platform::WriteProfileString(Settings(), "../../Raus", "Plugin", METERS_TEST_PLUGIN));
  ASSERT_TRUE(platform::WriteProfileString(Settings(), "../../Raus", "Function", "Tick"));
  // Two levels deep on purpose: "../../Raus" taken from a/b leads to Raus.txt directly in the
  // test's folder, the path checked at the end.
  const std::string out = dir_.File("a/b");
  // The files command otherwise runs until it is signalled; here it has to give up by itself.
  const Finished files = RunMeterhost({"files", out}, Env(), 10000);
  EXPECT_EQ(files.exit_code, 1);
  EXPECT_NE(files.err.find("../../Raus"), std::string::npos) << files.err;
  // Not even the output folder exists, although Tick is a good meter: the names are checked before
  // anything is written.
  EXPECT_NE(access(out.c_str(), F_OK), 0);
  EXPECT_NE(access(dir_.File("Raus.txt").c_str(), F_OK), 0);
}

TEST_F(MeterhostTest, FilesAreReplacedWholeAndSigtermLeavesNoChild) {
  AddMeter("Tick", "Tick", "50");
  AddMeter("Child", "Spawn", "50");
  const std::string out = dir_.File("out");
  MeterhostProcess process({"files", out}, Env());
  std::string child_text;
  for (int i = 0; i < 500 && child_text.empty(); ++i) {
    // Takes the first text that is not empty, which works only because files are replaced whole; a
    // half-written one could hold a cut-off process number.
    child_text = ReadWholeFile(out + "/Child.txt");
    usleep(20000);  // waits for another process's output, not for a clock
  }
  ASSERT_EQ(child_text.rfind("child ", 0), 0u) << child_text;
  // Skips the six characters of "child ", so "child 4711" gives 4711.
  const pid_t child = static_cast<pid_t>(std::stol(child_text.substr(6)));
  // Must be checked before the signal; otherwise a child that never ran would pass the check after
  // it.
  EXPECT_TRUE(testing_support::ProcessExists(child));
  EXPECT_NE(ReadWholeFile(out + "/Tick.txt").find("second line\n"), std::string::npos);

  process.Signal(SIGTERM);
  EXPECT_EQ(process.Wait(15000), 0);
  EXPECT_FALSE(testing_support::ProcessExists(child));
  // Only the meters' own files: no temporary file is left behind.
  std::vector<std::string> names;
  // If the folder cannot be opened, the list stays empty and the comparison below fails.
  if (DIR* folder = opendir(out.c_str())) {
    while (dirent* entry = readdir(folder)) {
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(folder);
  }
  // readdir promises no order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Child.txt", "Tick.txt"}));
}

}  // namespace

namespace {

TEST(MeterhostDemoTest, SnapshotShowsEveryMeterAfterTheImport) {
  TempDir dir;
  const Finished demo = RunMeterhost(
      {"demo", "--demo-folder", dir.File("demo"), "--snapshot", "--timeout", "60"},
      {"HOST_REGISTRY=" + dir.File("registry.ini"), "STAND_IN_GRABBER_PAUSE=1"}, 90000);
  ASSERT_EQ(demo.exit_code, 0) << demo.out << demo.err;
  // Fragments that may stand anywhere in the output, in any order. The first ties a heading to its
  // text; the last is split after \x9F because the e that follows is a hex digit.
  const std::vector<std::string> expected = {
      "[Guide-Download]\n  Download abgeschlossen\n",
      "[Ab Jetzt (Kanal 1)]",
      "[Prozent verbleibend]",
      // UTF-8 on the way out, from the Windows-1252 of the plug-ins.
      "Wetter: Schnee in M\xC3\xBCnchen & K\xC3\xB6ln erwartet",
      "Sport: Gro\xC3\x9F"
      "er Sieg im Pokalfinale (Sport)",
  };
  for (const std::string& text : expected) {
    EXPECT_NE(demo.out.find(text), std::string::npos) << text << "\n" << demo.out;
  }
  // The show meters hold imported shows, not the placeholders of an empty guide.
  EXPECT_EQ(demo.out.find("00:00  0"), std::string::npos) << demo.out;
}

}  // namespace

namespace {

// The dialog commands, with and without a display, on a host folder with a TV guide meter.
class MeterhostDialogTest : public ::testing::Test {
 protected:
  // The order matters: init creates the guide database, then the add stores the meter Abend, which
  // the tests below open, change or count among the sections.
  void SetUp() override {
    const Finished init = RunMeterhost({"init"}, Env(), 30000);
    ASSERT_EQ(init.exit_code, 0) << init.err;
    const Finished added = RunMeterhost(
        {"add", "Abend", "-p", "tvguide", "-F", "GetSendung", "Sender=1", "TP=1003"}, Env(), 30000);
    ASSERT_EQ(added.exit_code, 0) << added.err;
  }
  // Without an argument no DISPLAY entry is added, while "" adds an empty one, meaning no display.
  // The registry must stay the first entry, since a test below replaces env[0].
  std::vector<std::string> Env(const char* display = nullptr) const {
    std::vector<std::string> env = {"HOST_REGISTRY=" + dir_.File("registry.ini"),
                                    "METERHOST_FOLDER=" + dir_.File("host"),
                                    "METERS_DIALOG_SNAPSHOT_DIR=" + dir_.path(),
                                    // No accessibility bridge: without a session bus it keeps
                                    // buffers the leak checker reports at the end.
                                    "NO_AT_BRIDGE=1", "GSETTINGS_BACKEND=memory"};
    if (display != nullptr) env.push_back(std::string("DISPLAY=") + display);
    return env;
  }
  Finished Run(const std::vector<std::string>& args) { return RunMeterhost(args, Env(""), 30000); }
  TempDir dir_;
};

TEST_F(MeterhostDialogTest, GuideMeterKeepsItsKeysAcrossRuns) {
  const std::string settings = dir_.File("host") + "/meterhost.ini";
  // Adding a name that already exists changes that meter: Sender goes from 1 to 3 and TP from 1003
  // to 1004.
  const Finished changed =
      RunMeterhost({"add", "Abend", "-p", "tvguide", "-F", "GetSendung", "Sender=3", "TP=1004",
                    "v=2", "b=4", "Template=Kurz", "LZRZ=7.5"},
                   Env(), 30000);
  ASSERT_EQ(changed.exit_code, 0) << changed.err;
  // Written back by the plug-in in its own form after it loaded them.
  const std::pair<const char*, const char*> keys[] = {
      {"Sender", "3"}, {"TP", "1004"}, {"v", "2"}, {"b", "4"}, {"Template", "Kurz"}, {"LZRZ", "8"}};
  // LZRZ was given as 7.5 and is stored as 8, which shows that the value went through the plug-in
  // and was not just copied from the command line.
  for (const auto& [key, value] : keys) {
    SCOPED_TRACE(key);
    EXPECT_EQ(platform::ReadProfileString(settings, "Abend", key, "", 100), value);
  }
  // Another run loads the meter from the file; the checks after it make sure that this run does
  // not put other values in its place.
  EXPECT_EQ(Run({"show", "Abend"}).exit_code, 0);
  EXPECT_EQ(platform::ReadProfileString(settings, "Abend", "Sender", "", 100), "3");
  EXPECT_EQ(platform::ReadProfileString(settings, "Abend", "Plugin", "", 100), "tvguide");
}

// The disk-cache dialog of the news plug-in, answered with real clicks on a display of its own:
// the tick box when asked, then "OK".
void AnswerDiskCacheDialog(const std::string& display, const std::string& picture, bool tick) {
  // The dialog saves its picture once it is shown.
  for (int i = 0; i < 1000 && ReadWholeFile(picture).size() < 100; ++i) {
    usleep(20000);  // waits for another process's window, not for a clock
  }
  ASSERT_GT(ReadWholeFile(picture).size(), 100u) << "the dialog did not show";
  // With --sync the search waits until a window with exactly this title exists; %1 in the commands
  // chained to it is the first window found.
  const std::string window =
      "DISPLAY=" + display + " xdotool search --sync --name '^Roz Config Settings$' ";
  // At 6 x 13 base units: the box at 0,0 (96 x 9), "OK" at 58,10 (38 x 12).
  if (tick) {
    // A horizontal unit is 6/4 pixels and a vertical one 13/8, so the box covers about 144 x 15
    // pixels and the point 8,7 lies near its left end, halfway down.
    ASSERT_EQ(std::system((window + "mousemove --window %1 8 7 click 1").c_str()), 0);
  }
  // "OK" starts at 58 * 6/4 = 87 and 10 * 13/8 = 16.25 and measures 57 x 19.5 pixels, which puts
  // its middle at about 115,26.
  ASSERT_EQ(std::system((window + "mousemove --window %1 115 26 click 1").c_str()), 0);
}

// The dialog writes no file; meterhost saves the meters afterwards, so the choice is kept, shown
// again next time, and the meters' sections and the sites in use stay.
TEST_F(MeterhostDialogTest, DiskCacheChoiceReachesTheSettingsFile) {
  // A display of its own keeps the clicks away from other windows and the other windows away from
  // the clicks.
  testing_support::OwnDisplay display;
  ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
  const std::string host = dir_.File("host");
  const std::string settings = host + "/meterhost.ini";
  ASSERT_EQ(system(("mkdir -p " + host + "/plugins/Rendel").c_str()), 0);
  ASSERT_TRUE(testing_support::WriteWholeFile(host + "/plugins/Rendel/Rendel2.ini",
                                              "[Sites]\nnachrichten=http://127.0.0.1:9/feed\n"));
  // A section of the same name as the stand-in meter that is saved when no news meter is there.
  ASSERT_TRUE(platform::WriteProfileString(settings, "Configure", "keep", "yes"));
  const Finished added = RunMeterhost(
      {"add", "Kurz", "-p", "news", "-F", "GetNews", "SiteName=nachrichten"}, Env(), 30000);
  ASSERT_EQ(added.exit_code, 0) << added.err;

  struct Step {
    const char* name;
    bool news_meter;  // the news meter is in the settings file
    bool tick;        // the box is clicked before "OK"
    const char* is_dlf;
  };
  // The steps build on each other, as a click flips the stored state: 0 to 1, kept at 1 without a
  // click, back to 0, then to 1 again. Reordering them changes the expected values.
  const Step steps[] = {
      {"ticked", true, true, "1"},
      {"shown ticked again, OK keeps it", true, false, "1"},
      {"unticked", true, true, "0"},
      {"without a news meter", false, true, "1"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    if (!step.news_meter) {
      // Works for one such step only: removing a meter that is already gone is an error.
      ASSERT_EQ(Run({"remove", "Kurz"}).exit_code, 0);
    }
    const std::string picture = dir_.File("Roz_Config_Settings.png");
    // The picture is the sign that the dialog is shown, so one left from the step before would let
    // the clicks start too early. In the first step there is none, hence the unchecked result.
    std::remove(picture.c_str());
    MeterhostProcess process({"plugin-configure", "news"}, Env(display.name().c_str()));
    AnswerDiskCacheDialog(display.name(), picture, step.tick);
    // The settings are saved after the dialog closes, so they may be read only once the process
    // has ended.
    ASSERT_EQ(process.Wait(30000), 0);
    EXPECT_EQ(platform::ReadProfileString(settings, "DLF", "IsDLF", "", 100), step.is_dlf);
    if (step.news_meter) {
      EXPECT_EQ(platform::ReadProfileString(settings, "DLF", "nachrichten", "", 100), "1");
      EXPECT_EQ(platform::ReadProfileString(settings, "Kurz", "SiteName", "", 100), "nachrichten");
      EXPECT_EQ(platform::ReadProfileString(settings, "Kurz", "Plugin", "", 100), "news");
    }
    EXPECT_EQ(platform::ReadProfileString(settings, "Configure", "keep", "", 100), "yes");
    EXPECT_EQ(platform::ReadProfileString(settings, "Configure", "SiteType", "none", 100), "none");
    // Configure, the guide meter Abend, DLF, and Kurz while it is there: no stand-in is left.
    EXPECT_EQ(platform::ProfileSectionNames(settings).size(), step.news_meter ? 4u : 3u);
  }
}

TEST(MeterhostInitTest, LaysOutTheHostFolderAndRegistersIt) {
  TempDir dir;
  const std::string folder = dir.File("neu");
  const Finished init =
      RunMeterhost({"init", folder}, {"HOST_REGISTRY=" + dir.File("registry.ini")}, 30000);
  ASSERT_EQ(init.exit_code, 0) << init.err;
  // The registry is an INI file whose section is the whole key path. The limit is 300 here, not
  // 100, to leave room for a long temporary path.
  EXPECT_EQ(platform::ReadProfileString(dir.File("registry.ini"),
                                        "Software\\Serious Samurize\\General", "DirPath", "", 300),
            folder);
  sqlite3* db = nullptr;
  // Opened read-only, so a missing database is an error and is not created by the test itself.
  ASSERT_EQ(sqlite3_open_v2((folder + "/plugins/Lumora/TV.mdb").c_str(), &db, SQLITE_OPEN_READONLY,
                            nullptr),
            SQLITE_OK);
  sqlite3_stmt* tables = nullptr;
  // The result needs no check of its own: on failure the statement stays null, and stepping it
  // does not give SQLITE_ROW.
  sqlite3_prepare_v2(db,
                     "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                     "('Config','Template','Favorit','Sender','TVDaten','EmptyS','EmptyT')",
                     -1, &tables, nullptr);
  ASSERT_EQ(sqlite3_step(tables), SQLITE_ROW);
  // Seven names are asked for, so 7 means that all of them exist; further tables would not matter.
  EXPECT_EQ(sqlite3_column_int(tables, 0), 7);
  // The statement goes first, because sqlite3_close refuses to close a connection that still has
  // one.
  sqlite3_finalize(tables);
  sqlite3_close(db);
  EXPECT_EQ(access((folder + "/plugins/Rendel").c_str(), F_OK), 0);
}

TEST(MeterhostInitTest, AGuideDatabaseThatIsNoDatabaseIsNamedAndKept) {
  TempDir dir;
  const std::string folder = dir.File("host");
  const std::vector<std::string> env = {"HOST_REGISTRY=" + dir.File("registry.ini")};
  ASSERT_EQ(RunMeterhost({"init", folder}, env, 30000).exit_code, 0);
  const std::string database = folder + "/plugins/Lumora/TV.mdb";
  ASSERT_TRUE(testing_support::WriteWholeFile(database, "not a database\n"));
  // No folder is given, only the registry that init filled, and that is how the command finds this
  // database.
  const Finished info = RunMeterhost({"info", "tvguide", "Download"}, env, 30000);
  EXPECT_NE(info.out.find(database + " ist keine Datenbank"), std::string::npos) << info.out;
  // The database is the one thing to report; a hint about xmltv.dtd would send the user the wrong
  // way.
  EXPECT_EQ(info.out.find("xmltv.dtd"), std::string::npos) << info.out;
  EXPECT_EQ(ReadWholeFile(database), "not a database\n");
}

TEST_F(MeterhostDialogTest, WithoutADisplayEveryDialogCommandSaysSo) {
  // Two ways to have no display: none named, and one named that cannot be opened. Both must end in
  // the same message.
  for (const char* display : {"", ":93517"}) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"configure", "Abend"},
                                               {"plugin-configure", "tvguide"},
                                               {"plugin-configure", "news"},
                                               {"search"}}) {
      SCOPED_TRACE(args[0] + std::string(" on \"") + display + "\"");
      const Finished finished = RunMeterhost(args, Env(display), 30000);
      EXPECT_EQ(finished.exit_code, 1);
      EXPECT_NE(finished.err.find("meterhost: the dialogs"), std::string::npos) << finished.err;
    }
  }
}

TEST_F(MeterhostDialogTest, APluginFolderWithoutTheDialogModuleSaysWhatToInstall) {
  // What an install leaves where GTK's development files were missing: the plug-ins alone.
  const std::string bare = dir_.File("bare");
  ASSERT_EQ(mkdir(bare.c_str(), 0755), 0);
  for (const char* plugin : {"Lumorav2.1.so", "Rendel2.so"}) {
    // Links just the two plug-ins into the folder, so that meters_gtk.so is what it lacks.
    const std::string from = std::string(METERS_PLUGIN_DIR) + "/" + plugin;
    ASSERT_EQ(symlink(from.c_str(), (bare + "/" + plugin).c_str()), 0);
  }
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"configure", "Abend"}, {"plugin-configure", "news"}, {"search"}}) {
    SCOPED_TRACE(args[0]);
    std::vector<std::string> line = {"--plugins", bare};
    line.insert(line.end(), args.begin(), args.end());
    // This display cannot be opened either, yet the message has to name the missing module: that
    // check comes before the display is tried.
    const Finished finished = RunMeterhost(line, Env(":93517"), 30000);
    EXPECT_EQ(finished.exit_code, 1);
    EXPECT_NE(finished.err.find("meters_gtk.so is missing"), std::string::npos) << finished.err;
    EXPECT_NE(finished.err.find("libgtk-3-dev"), std::string::npos) << finished.err;
  }
}

TEST_F(MeterhostDialogTest, AGuideDatabaseOrRegistryThatCannotBeUsedIsReported) {
  const std::string database = dir_.File("host") + "/plugins/Lumora/TV.mdb";
  // Kept in memory before the first case deletes the file; the registry cases and the last run
  // need the good database back.
  const std::string good = ReadWholeFile(database);
  // Each case spoils one thing. The damaged header has 15 + 4081 = 4096 bytes, and its 16th is
  // already wrong, as SQLite's own header has a zero there. The registry cases use the good
  // database, so only the registry can be to blame.
  const struct {
    const char* name;
    std::string contents;  // of the guide database; "-" for none
    std::string registry;
    const char* message;
  } cases[] = {
      {"no database", "-", dir_.File("registry.ini"), "does not exist"},
      {"no database at all", std::string(4096, '\x17'), dir_.File("registry.ini"),
       "cannot be read"},
      {"damaged header", "SQLite format 3" + std::string(4081, '\xff'), dir_.File("registry.ini"),
       "cannot be read"},
      {"registry is a folder", good, dir_.path(), "registry file"},
      {"registry in a file", good, dir_.File("host/meterhost.ini") + "/registry.ini",
       "registry file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears away the file of the case before, which is all the "-" case needs.
    unlink(database.c_str());
    if (c.contents != "-") {
      ASSERT_TRUE(testing_support::WriteWholeFile(database, c.contents));
    }
    std::vector<std::string> env = Env();
    env[0] = "HOST_REGISTRY=" + c.registry;
    const Finished shown = RunMeterhost({"show"}, env, 30000);
    EXPECT_EQ(shown.exit_code, 1);
    EXPECT_NE(shown.err.find(c.message), std::string::npos) << shown.err;
  }
  // The counter-check: with the good database and the usual registry the same command succeeds, so
  // the failures above came from the cases.
  ASSERT_TRUE(testing_support::WriteWholeFile(database, good));
  EXPECT_EQ(RunMeterhost({"show"}, Env(), 30000).exit_code, 0);
}

TEST_F(MeterhostDialogTest, MeterDialogOpensOnTheDisplay) {
  const char* display = std::getenv("DISPLAY");
  // Fails rather than skips, so a run without a display cannot pass unnoticed.
  ASSERT_TRUE(display != nullptr && *display != '\0') << "run the tests under xvfb-run";
  MeterhostProcess process({"configure", "Abend"}, Env(display));
  // The dialog saves its picture once it is shown; it then waits for the user.
  std::string picture;
  for (int i = 0; i < 1000 && picture.size() < 1000; ++i) {
    picture = ReadWholeFile(dir_.File("GetSendung.png"));
    usleep(20000);  // waits for another process's window, not for a clock
  }
  EXPECT_GT(picture.size(), 1000u);
  // A PNG file starts with one byte that is not text, followed by these three letters.
  EXPECT_EQ(picture.substr(1, 3), "PNG");
  // Nobody answers the dialog, so the process is killed; its exit code then says nothing and is
  // not compared.
  process.Signal(SIGKILL);
  process.Wait(10000);
}

}  // namespace
