// The commands that set a host folder up (init, site) and the one-shot show with a real grabber.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/profile_file.h"
#include "tests/host/meterhost_process.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Finished;
using testing_support::MeterhostProcess;
using testing_support::ReadWholeFile;
using testing_support::RunMeterhost;
using testing_support::TempDir;
using testing_support::WriteWholeFile;

// Runs the real program against a host folder inside a temporary directory of its own, then checks
// the files and the database it leaves behind.
class SetupCommandsTest : public ::testing::Test {
 protected:
  // Puts a DTD where Env() lets the program look for installed data. Env() names the folder
  // "none", which is never created, ahead of "share", so the search has to go on past a missing
  // entry.
  SetupCommandsTest() {
    std::filesystem::create_directories(dir_.File("share/xmltv"));
    EXPECT_TRUE(WriteWholeFile(dir_.File("share/xmltv/xmltv.dtd"), "<!-- installed dtd -->\n"));
  }
  std::vector<std::string> Env() const {
    return {"HOST_REGISTRY=" + dir_.File("registry.ini"), "METERHOST_FOLDER=" + Host(),
            "XDG_DATA_DIRS=" + dir_.File("none") + ":" + dir_.File("share"),
            "STAND_IN_GRABBER_PAUSE=0"};
  }
  Finished Run(const std::vector<std::string>& args) { return RunMeterhost(args, Env(), 60000); }
  std::string Host() const { return dir_.File("host"); }
  std::string Database() const { return Host() + "/plugins/Lumora/TV.mdb"; }
  std::string SiteFile() const { return Host() + "/plugins/Rendel/Rendel2.ini"; }

  // Rows of a query, columns joined by "|".
  std::vector<std::string> Query(const std::string& sql) const {
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    // SQLite can hand out a handle even when opening fails, so it is closed on this path too.
    if (sqlite3_open_v2(Database().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      return rows;
    }
    sqlite3_stmt* statement = nullptr;
    // A statement that fails to compile leaves the pointer null: the loop is skipped, finalizing
    // null does nothing, and the caller gets no rows.
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        // A NULL column reads as an empty text, so it cannot be told from ''. Two columns "Kurz"
        // and " [Titel]" give "Kurz| [Titel]".
        row += (i > 0 ? "|" : "") + std::string(text ? reinterpret_cast<const char*>(text) : "");
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
  }
  // Gives the value only if exactly one row has this number. Otherwise the result is a text such
  // as "(0 rows)" or "(2 rows)", which keeps a missing or doubled row apart from a row whose value
  // is empty.
  std::string Config(int number) const {
    const auto rows = Query("SELECT Wert FROM Config WHERE FN = '" + std::to_string(number) + "'");
    return rows.size() == 1 ? rows[0] : "(" + std::to_string(rows.size()) + " rows)";
  }

  TempDir dir_;
};

TEST_F(SetupCommandsTest, InitWritesTheGuideSettingsAndKeepsWhatIsThere) {
  const std::string program = dir_.File("bin/grab");
  std::filesystem::create_directories(dir_.File("bin"));
  ASSERT_TRUE(WriteWholeFile(program, "#!/bin/sh\n"));
  chmod(program.c_str(), 0755);
  const Finished init = Run({"init", "--grabber", program, "--grabber-args",
                             "--days 1 --output <$guide.xml>", "--guide-folder", dir_.File("tv")});
  ASSERT_EQ(init.exit_code, 0) << init.err;
  // The folder is given without a slash at the end and stored with one.
  EXPECT_EQ(Config(20001), dir_.File("tv") + "/");
  EXPECT_EQ(Config(20004), program);
  EXPECT_EQ(Config(20005), "--days 1 --output <$guide.xml>");
  EXPECT_EQ(Config(20002), "2");
  EXPECT_EQ(Config(20006), " (!)");
  EXPECT_EQ(Config(20007), "20:15");
  EXPECT_EQ(Query("SELECT Template, TemplateValue FROM Template ORDER BY Template"),
            (std::vector<std::string>{
                "Kurz| [Showstart] [Titel]",
                "Lang|%l[Showstart]-[Showende] [Titel] ([Categorie], [Showl\xC3\xA4nge] min)"}));
  // Nothing in the test creates the tv folder, so init has to make it as well as copy the DTD into
  // it.
  EXPECT_EQ(ReadWholeFile(dir_.File("tv/xmltv.dtd")), "<!-- installed dtd -->\n");

  // A second init changes only what it is given; the guide folder's own dtd stays.
  ASSERT_TRUE(WriteWholeFile(dir_.File("tv/xmltv.dtd"), "<!-- own dtd -->\n"));
  // Only the arguments are given this time: 20005 changes, 20001 and 20004 stay, and the template
  // count of 2 shows that the defaults are not inserted again.
  const Finished again = Run({"init", "--grabber-args", "--output <$guide.xml>"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(Config(20001), dir_.File("tv") + "/");
  EXPECT_EQ(Config(20004), program);
  EXPECT_EQ(Config(20005), "--output <$guide.xml>");
  EXPECT_EQ(Query("SELECT count(*) FROM Template"), std::vector<std::string>{"2"});
  EXPECT_EQ(ReadWholeFile(dir_.File("tv/xmltv.dtd")), "<!-- own dtd -->\n");
  // The configuration dialog shows the rows in the table's order, one per box.
  EXPECT_EQ(
      Query("SELECT FN FROM Config ORDER BY rowid"),
      (std::vector<std::string>{"20001", "20002", "20003", "20004", "20005", "20006", "20007"}));

  // Nothing the plug-in cannot use is stored.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"init", "--grabber", dir_.File("bin/missing")},
                                             {"init", "--guide-folder", dir_.File("two\nlines")},
                                             {"init", "--grabber-args", "a\nb"}}) {
    const Finished refused = Run(args);
    EXPECT_NE(refused.exit_code, 0) << args[1];
    EXPECT_NE(refused.err.find("meterhost: "), std::string::npos) << refused.err;
  }
  // The refused calls must not have touched the values stored before them.
  EXPECT_EQ(Config(20004), program);
  EXPECT_EQ(Config(20001), dir_.File("tv") + "/");
}

// The environment is spelled out instead of taken from Env(), which would also name the share
// folder where the fixture put a DTD.
TEST_F(SetupCommandsTest, InitWithoutAnInstalledDtdSaysWhereOneGoes) {
  const Finished init =
      RunMeterhost({"init"},
                   {"HOST_REGISTRY=" + dir_.File("registry.ini"), "METERHOST_FOLDER=" + Host(),
                    "XDG_DATA_DIRS=" + dir_.File("none")},
                   60000);
  ASSERT_EQ(init.exit_code, 0) << init.err;
  EXPECT_NE(init.out.find("xmltv-util"), std::string::npos) << init.out;
  EXPECT_EQ(Config(20001), Host() + "/xmltv/");
  // Without a grabber the row exists and is empty; a missing row would read "(0 rows)".
  EXPECT_EQ(Config(20004), "");
  EXPECT_EQ(Query("SELECT FN FROM Config ORDER BY rowid").front(), "20001");
  EXPECT_TRUE(std::filesystem::is_directory(Host() + "/xmltv"));
  EXPECT_FALSE(std::filesystem::exists(Host() + "/xmltv/xmltv.dtd"));
}

TEST_F(SetupCommandsTest, SitesAreWrittenAsTheNewsPluginReadsThem) {
  ASSERT_EQ(Run({"site", "add", "Tagesschau", "https://example.org/a.xml"}).exit_code, 0);
  ASSERT_EQ(Run({"site", "add", "Sport", "https://example.org/s.xml?x=1&y=2"}).exit_code, 0);
  // The plug-in finds a site by its name ignoring case and blanks: this changes the first one.
  ASSERT_EQ(Run({"site", "add", " tagesschau ", "https://example.org/b.xml"}).exit_code, 0);
  ASSERT_EQ(Run({"site", "add", "K\xC3\xB6ln", "https://example.org/k.xml"}).exit_code, 0);
  // The changed site keeps its first place and its first spelling, "Tagesschau", and takes only
  // the new address. The name given in UTF-8 as C3 B6 is stored as the single byte F6, and the
  // list command below turns it back into UTF-8.
  EXPECT_EQ(platform::ReadProfileSection(SiteFile(), "Sites", 20000).Lines(),
            (std::vector<std::string>{"Tagesschau=https://example.org/b.xml",
                                      "Sport=https://example.org/s.xml?x=1&y=2",
                                      "K\xF6ln=https://example.org/k.xml"}));
  const Finished list = Run({"site", "list"});
  EXPECT_NE(list.out.find("K\xC3\xB6ln"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("https://example.org/s.xml?x=1&y=2"), std::string::npos) << list.out;

  // Names or addresses that could not stand as one "name=address" line: an equals sign would end
  // the name early, a bracket or semicolon would start a section or a comment, and a line break
  // would add a line of its own.
  struct Refused {
    const char* name;
    const char* url;
  } const refused[] = {
      {"", "https://example.org/"},
      {"   ", "https://example.org/"},
      {"a=b", "https://example.org/"},
      {"[Sites]", "https://example.org/"},
      {";x", "https://example.org/"},
      {"a\nb", "https://example.org/"},
      {"\xE2\x82\xAC\xE2\x98\x83", "u"},  // a snowman has no Windows-1252 form
      {"ok", ""},
      {"ok", "https://example.org/\nx=y"},
  };
  for (const Refused& r : refused) {
    const Finished added = Run({"site", "add", r.name, r.url});
    EXPECT_EQ(added.exit_code, 2) << r.name << " " << r.url;
    EXPECT_NE(added.err.find("meterhost: "), std::string::npos);
  }
  // Too long by name, then by address. The next test's names of 95 or 96 characters and addresses
  // of 250 are still taken.
  EXPECT_EQ(Run({"site", "add", std::string(101, 'n'), "https://example.org/"}).exit_code, 2);
  EXPECT_EQ(Run({"site", "add", "n", std::string(256, 'u')}).exit_code, 2);

  // Removal takes the site's next-download date with it and keeps the others.
  ASSERT_TRUE(platform::WriteProfileString(SiteFile(), "LastDL", "Sport", " 46000"));
  ASSERT_TRUE(platform::WriteProfileString(SiteFile(), "LastDL", "Tagesschau", " 46001"));
  // The name is matched ignoring case here as in adding.
  ASSERT_EQ(Run({"site", "remove", "SPORT"}).exit_code, 0);
  EXPECT_EQ(platform::ReadProfileSection(SiteFile(), "Sites", 20000).Lines(),
            (std::vector<std::string>{"Tagesschau=https://example.org/b.xml",
                                      "K\xF6ln=https://example.org/k.xml"}));
  // The blank written before the number is not part of what is read back.
  EXPECT_EQ(platform::ReadProfileSection(SiteFile(), "LastDL", 20000).Lines(),
            std::vector<std::string>{"Tagesschau=46001"});
  // A site that is not there gives 1, unlike the 2 for arguments that cannot be used.
  EXPECT_EQ(Run({"site", "remove", "Sport"}).exit_code, 1);
}

TEST_F(SetupCommandsTest, SiteListIsKeptWithinWhatThePluginReads) {
  // Lines of 1000 characters: the plug-in reads 20000 characters of the section.
  const std::string url = "https://example.org/" + std::string(230, 'x');
  int added = 0;
  // A name of 95 or 96 characters, the equals sign and an address of 250 make a line of 346 or
  // 347, so at most 57 fit into 20000. The loop is therefore expected to end at a refusal well
  // before 100.
  for (int i = 0; i < 100; ++i) {
    const Finished add =
        Run({"site", "add", "site" + std::to_string(i) + std::string(90, 'n'), url});
    if (add.exit_code != 0) {
      EXPECT_NE(add.err.find("full"), std::string::npos) << add.err;
      break;
    }
    ++added;
  }
  EXPECT_GT(added, 10);
  EXPECT_LT(added, 100);
  const platform::ProfileSection read = platform::ReadProfileSection(SiteFile(), "Sites", 20000);
  // Reading with the plug-in's limit must give back every site that was accepted, none of them cut
  // off.
  EXPECT_EQ(read.Lines().size(), static_cast<size_t>(added));
}

// A grabber that tells the test it runs, waits for the test to let it go on, then writes a
// guide around the current time.
class OneShotTest : public SetupCommandsTest {
 protected:
  // Makes two named pipes, writes the grabber script and sets up two meters. Laden is added before
  // Jetzt, since the show test counts on the download meter being listed first.
  void SetUp() override {
    ASSERT_EQ(mkfifo(dir_.File("started").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo(dir_.File("gate").c_str(), 0600), 0);
    const std::string grabber = dir_.File("grab.sh");
    // The script notes its process number, then, if gated, reports on one pipe and blocks reading
    // the other. Because exec replaces the shell, the noted number is also that of the Python
    // process, so a test can later check that the grabber itself has ended.
    ASSERT_TRUE(
        WriteWholeFile(grabber, "#!/bin/sh\necho $$ >> '" + dir_.File("starts") + "'\n" +
                                    (gated_ ? "echo up > '" + dir_.File("started") +
                                                  "'\nread line < '" + dir_.File("gate") + "'\n"
                                            : "") +
                                    "exec python3 '" + METERS_SOURCE_DIR +
                                    "/scripts/stand_in_grabber.py' \"$@\"\n"));
    chmod(grabber.c_str(), 0755);
    ASSERT_EQ(Run({"init", "--grabber", grabber, "--guide-folder", dir_.File("tv")}).exit_code, 0);
    ASSERT_EQ(Run({"add", "Laden", "-p", "tvguide", "-F", "Download"}).exit_code, 0);
    ASSERT_EQ(Run({"add", "Jetzt", "-p", "tvguide", "-F", "GetSendung", "Sender=1", "TP=1003",
                   "v=1", "b=1", "Template=Kurz"})
                  .exit_code,
              0);
  }
  // One process number per grabber start, oldest first: "12\n34\n" gives 12 and 34. A last line
  // without its line break is not counted.
  std::vector<std::string> Starts() const {
    std::vector<std::string> pids;
    const std::string text = ReadWholeFile(dir_.File("starts"));
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      pids.push_back(text.substr(at, end - at));
    }
    return pids;
  }
  // The lock file lies in the guide folder, so hosts that share the folder meet at the same lock.
  bool LockHeld() const {
    return platform::NativePlatform().processes.IsLocked(dir_.File("tv/grabber.lock"));
  }

  // Read by SetUp() when it writes the script, so a derived fixture has to set it in its
  // constructor; later is too late.
  bool gated_ = false;
};

TEST_F(OneShotTest, ShowRunsTheGrabberToItsEndAndImportsFirst) {
  const Finished show = Run({"show"});
  ASSERT_EQ(show.exit_code, 0) << show.err;
  EXPECT_NE(show.out.find("[Laden]\n  Download abgeschlossen\n"), std::string::npos) << show.out;
  // The show meter, listed after the download meter's import, reads the new guide.
  EXPECT_EQ(show.out.find("00:00  0"), std::string::npos) << show.out;
  const std::vector<std::string> starts = Starts();
  ASSERT_EQ(starts.size(), 1u);
  // The host must have waited for the grabber, not merely started it: the process is gone and the
  // lock is free once show returns.
  EXPECT_FALSE(testing_support::ProcessExists(std::stoi(starts[0])));
  EXPECT_FALSE(LockHeld());
  // The guide is current now: another show starts nothing.
  ASSERT_EQ(Run({"show"}).exit_code, 0);
  EXPECT_EQ(Starts().size(), 1u);
}

class TwoHostsTest : public OneShotTest {
 protected:
  TwoHostsTest() { gated_ = true; }
};

TEST_F(TwoHostsTest, OneGrabberPerFolderWhoeverStartsIt) {
  MeterhostProcess first({"show", "Laden"}, Env());
  // Until the first host's grabber is up; nothing waits on the clock.
  const int started = open(dir_.File("started").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(started, 0);
  pollfd up{started, POLLIN, 0};
  ASSERT_EQ(poll(&up, 1, 30000), 1);
  close(started);
  EXPECT_TRUE(LockHeld());

  // A second host on the folder sees the lock and starts nothing.
  const Finished second = Run({"show", "Laden"});
  EXPECT_EQ(second.exit_code, 0) << second.err;
  // The script notes its start before it waits at the gate, so a second grabber would be counted
  // here even though it could not go on.
  EXPECT_EQ(Starts().size(), 1u);

  // Any line will do: it ends the script's read, and only then can the first host import and print
  // its result.
  ASSERT_TRUE(WriteWholeFile(dir_.File("gate"), "go\n"));
  EXPECT_EQ(first.ReadLine(30000), "[Laden]");
  EXPECT_EQ(first.ReadLine(5000), "  Download abgeschlossen");
  EXPECT_EQ(first.Wait(30000), 0);
  EXPECT_EQ(Starts().size(), 1u);
  EXPECT_FALSE(testing_support::ProcessExists(std::stoi(Starts()[0])));
  EXPECT_FALSE(LockHeld());
}

// The live view calls the guide's other meters only once the download meter has imported: no
// placeholder of an empty guide ever shows.
TEST_F(TwoHostsTest, LiveViewShowsTheGuideMetersAfterTheFirstImport) {
  ASSERT_EQ(
      Run({"add", "Gelaufen", "-p", "tvguide", "-F", "ShowInProgress", "Sender=1", "LZRZ=1014"})
          .exit_code,
      0);
  MeterhostProcess live({"live"}, Env());
  const int started = open(dir_.File("started").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(started, 0);
  pollfd up{started, POLLIN, 0};
  ASSERT_EQ(poll(&up, 1, 30000), 1);
  close(started);

  std::vector<std::string> lines;
  // Reads on until the wanted line, keeping everything read for the checks at the end. An empty
  // line gives up only while nothing has been read at all; afterwards it is kept like the others.
  // The bound of 1000 counts the lines of all calls together, as they share one list.
  auto read_until = [&](const std::string& wanted) {
    for (std::string line; !(line = live.ReadLine(30000)).empty() || !lines.empty();) {
      lines.push_back(line);
      if (line == wanted) return true;
      if (lines.size() > 1000) break;
    }
    return false;
  };
  // Seen while the grabber still waits at the gate, so the kept lines are sure to include output
  // from before the import.
  ASSERT_TRUE(read_until("  Bin am laden. Bitte warten...."));
  ASSERT_TRUE(WriteWholeFile(dir_.File("gate"), "go\n"));
  // The meters come in the round after the import.
  std::string minutes;
  // A line that is empty or only the indent means the meter has no text yet, so the next round is
  // tried, ten at most. A line such as "  45" ends the loop.
  for (int round = 0; round < 10 && (minutes.empty() || minutes == "  "); ++round) {
    ASSERT_TRUE(read_until("[Gelaufen]"));
    minutes = live.ReadLine(30000);
    lines.push_back(minutes);
  }
  // Has to stop the test before the conversion below, which throws when there is no number.
  // Leading blanks are skipped, so "  45" becomes 45, and a running show must have begun less than
  // 1440 minutes ago.
  ASSERT_NE(minutes.find_first_of("0123456789"), std::string::npos) << minutes;
  EXPECT_LT(std::stoll(minutes), 24 * 60) << minutes;
  for (const std::string& line : lines) {
    // Checked over every line kept, from the first one on, so a placeholder that showed only
    // briefly is caught as well.
    EXPECT_EQ(line.find("66788"), std::string::npos) << line;
    EXPECT_EQ(line.find("00:00  0"), std::string::npos) << line;
  }
  live.Signal(SIGTERM);
  EXPECT_EQ(live.Wait(30000), 0);
}

// A database that holds shows serves the meters while a new guide is fetched.
TEST_F(TwoHostsTest, LiveViewShowsAnImportedGuideWhileTheNextIsFetched) {
  ASSERT_EQ(
      Run({"add", "Gelaufen", "-p", "tvguide", "-F", "ShowInProgress", "Sender=1", "LZRZ=1014"})
          .exit_code,
      0);
  // The assertions leave only this lambda when they fail, not the test that calls it.
  auto wait_for_grabber = [&] {
    const int started = open(dir_.File("started").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(started, 0);
    pollfd up{started, POLLIN, 0};
    ASSERT_EQ(poll(&up, 1, 30000), 1);
    close(started);
  };
  {
    // The first run fills the database with a guide. The block ends it before the test opens the
    // same database for writing.
    MeterhostProcess first({"show", "Laden"}, Env());
    wait_for_grabber();
    ASSERT_TRUE(WriteWholeFile(dir_.File("gate"), "go\n"));
    ASSERT_EQ(first.Wait(30000), 0);
  }
  // With an interval of no days the guide just imported is stale at once, on any clock.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(Database().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // The result is kept and checked only after closing, so a failed assertion does not leave the
  // database open.
  const int updated = sqlite3_exec(db, "UPDATE Config SET Wert = '0' WHERE FN = '20002'", nullptr,
                                   nullptr, nullptr);
  sqlite3_close(db);
  ASSERT_EQ(updated, SQLITE_OK);

  MeterhostProcess live({"live"}, Env());
  wait_for_grabber();
  // Texts come in as the calls end: some round shows the minutes while the grabber still runs.
  std::string minutes;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Lines other than the meter's heading are passed over; the line after the heading is its text.
  // The steady clock keeps the limit of 20 seconds independent of changes to the system time.
  while (minutes.find_first_of("0123456789") == std::string::npos &&
         std::chrono::steady_clock::now() < give_up) {
    if (live.ReadLine(1000) == "[Gelaufen]") minutes = live.ReadLine(1000);
  }
  EXPECT_NE(minutes.find_first_of("0123456789"), std::string::npos) << minutes;
  // With the gate still shut, a held lock and two starts prove that the minutes came from the
  // guide imported earlier.
  EXPECT_TRUE(LockHeld());
  EXPECT_EQ(Starts().size(), 2u);  // the second grabber is still at work
  // The gate is opened before the signal, so the grabber is not left blocked on its read while the
  // host is told to end.
  ASSERT_TRUE(WriteWholeFile(dir_.File("gate"), "go\n"));
  live.Signal(SIGTERM);
  EXPECT_EQ(live.Wait(30000), 0);
}

}  // namespace
