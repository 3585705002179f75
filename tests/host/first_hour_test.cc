// What a new user meets first, through the meterhost binary: the setup commands at their limits
// and when repeated, the warnings about settings that would show nothing, and the messages for
// the common mistakes.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "host/demo/feed_server.h"
#include "platform/profile_file.h"
#include "tests/host/meterhost_process.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Finished;
using testing_support::RunMeterhost;
using testing_support::TempDir;
using testing_support::WriteWholeFile;

// An empty part is found in any text, so table rows that expect "" pass whatever was printed.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Runs the real binary as a separate process for each command, so the commands of a test share
// state only through files on disk. gtest builds a new fixture for each test, which therefore
// starts without settings, sites or guide.
class FirstHourTest : public ::testing::Test {
 protected:
  FirstHourTest() {
    // Env() lists share in XDG_DATA_DIRS, so a DTD looked up there is this placeholder and does
    // not depend on what the machine has installed.
    std::filesystem::create_directories(dir_.File("share/xmltv"));
    EXPECT_TRUE(WriteWholeFile(dir_.File("share/xmltv/xmltv.dtd"), "<!-- dtd -->\n"));
  }
  std::vector<std::string> Env() const {
    return {"HOST_REGISTRY=" + dir_.File("registry.ini"), "METERHOST_FOLDER=" + Host(),
            "XDG_DATA_DIRS=" + dir_.File("share")};
  }
  Finished Run(const std::vector<std::string>& args) { return RunMeterhost(args, Env(), 30000); }
  std::string Host() const { return dir_.File("host"); }
  std::string Settings() const { return Host() + "/meterhost.ini"; }
  // Reads the settings file directly and not through the binary, so values come back as the stored
  // bytes. "(none)" marks a missing key, which keeps it apart from a key stored with an empty
  // value.
  std::string Key(const std::string& section, const std::string& key) const {
    return platform::ReadProfileString(Settings(), section, key, "(none)", 1000);
  }
  // /bin/true succeeds without writing any listings, so tests that need channels insert them with
  // Sql(). A failed ASSERT_EQ in this helper returns from the helper only; the calling test runs
  // on.
  void Init() {
    const Finished init = Run({"init", "--grabber", "/bin/true"});
    ASSERT_EQ(init.exit_code, 0) << init.err;
  }
  // Writes to the guide's database behind the program's back. Call Init() first: sqlite3_open can
  // create a missing file, but that file would have no Sender table and the INSERT would fail.
  void Sql(const std::string& statement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((Host() + "/plugins/Lumora/TV.mdb").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  // Registry, settings and data folder of a test all lie below this folder.
  TempDir dir_;
};

TEST_F(FirstHourTest, MistakesOnTheCommandLineNameWhatWasMeant) {
  // Exit code 2 stands for a command line that is wrong in itself, such as an unknown command or
  // an interval of 0. Exit code 1 stands for a well-formed one that names something that does not
  // exist, such as the plug-in tvgiude.
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::vector<std::string> said;
  } const cases[] = {
      {{"shwo"}, 2, {"no command \"shwo\"", "did you mean \"show\"", "show"}},
      {{"sitee", "list"}, 2, {"did you mean \"site\""}},
      {{"add", "X", "-p", "tvgiude", "-F", "Download"},
       1,
       {"no plug-in \"tvgiude\"", "did you mean \"tvguide\"", "tvguide and news"}},
      {{"info", "newz"}, 1, {"did you mean \"news\""}},
      {{"add", "X", "-p", METERS_TEST_PLUGIN, "-F", "Tick", "-i", "-5"}, 2, {"above 0"}},
      {{"add", "X", "-p", METERS_TEST_PLUGIN, "-F", "Tick", "-i", "0"}, 2, {"above 0"}},
  };
  for (const Case& c : cases) {
    // The two interval rows differ only in their last argument, so the trace shows it for the
    // longer command lines.
    SCOPED_TRACE(c.args[0] + " " + (c.args.size() > 3 ? c.args.back() : ""));
    const Finished run = Run(c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    for (const std::string& part : c.said) EXPECT_TRUE(Has(run.err, part)) << run.err;
  }
  // A refused command must not leave even an empty settings file behind, so the checks have to
  // come before the first write.
  EXPECT_FALSE(std::filesystem::exists(Settings()));
}

TEST_F(FirstHourTest, MeterNamesAtTheirLimits) {
  // A name becomes NAME.txt in the files mode, written through a temporary file of 22 bytes
  // more: 229 bytes is the most a file name of 255 leaves.
  const std::string longest = std::string(227, 'n') + "\xC3\xBC";  // 229 bytes
  // The limit counts bytes, not characters: 229 for the name, 4 for .txt and 22 for the temporary
  // suffix make 255. The u umlaut at the end of the longest name takes two of the 229, and one
  // more n gives 230, which is refused. The other refused names hold control characters or bytes
  // that are not valid UTF-8.
  struct Case {
    std::string name;
    bool taken;
  } const cases[] = {
      {longest, true},
      {longest + "n", false},
      {"J\xC3\xBCrgen", true},
      {"a\xC2\x85z", false},  // NEL, a C1 control
      {"a\x1B]52;c;eA==\x07z", false},
      {"a\xFFz", false},
      {"a\xC3z", false},  // a sequence cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size() > 40 ? std::to_string(c.name.size()) + " bytes" : c.name);
    const Finished added = Run({"add", c.name, "-p", METERS_TEST_PLUGIN, "-F", "Tick"});
    EXPECT_EQ(added.exit_code, c.taken ? 0 : 2) << added.err;
    // Looks into the settings as well as at the exit code, to catch a name that is refused but
    // stored all the same.
    EXPECT_EQ(Key(c.name, "Plugin") != "(none)", c.taken);
  }
  // The longest name is written as a file.
  testing_support::MeterhostProcess files({"files", dir_.File("out")}, Env());
  // The files process writes in its own time, so the test polls: up to 200 waits of 20 ms, about 4
  // seconds, and it stops as soon as the file is there.
  bool written = false;
  for (int i = 0; i < 200 && !written; ++i) {
    written = std::filesystem::exists(dir_.File("out/" + longest + ".txt"));
    if (!written) usleep(20000);
  }
  EXPECT_TRUE(written);
  // SIGTERM has to lead to an ordinary exit with code 0, so the process must handle the signal and
  // not die by it.
  files.Signal(SIGTERM);
  EXPECT_EQ(files.Wait(10000), 0);
}

TEST_F(FirstHourTest, AddingAgainChangesTheMeterAndKeepsWhatWasNotGiven) {
  // Sets interval, label and text, so that the second add, which gives only function and text,
  // shows which values are kept.
  ASSERT_EQ(Run({"add", "Uhr", "-p", METERS_TEST_PLUGIN, "-F", "Tick", "-i", "1500", "-l",
                 "Meine Uhr", "Text=eins"})
                .exit_code,
            0);
  // Other letter case: the same meter, which keeps its name as first written.
  const Finished again = Run({"add", "UHR", "-p", METERS_TEST_PLUGIN, "-F", "Echo", "Text=zwei"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_TRUE(Has(again.out, "meter Uhr changed")) << again.out;
  // Compares the section names themselves, because a look-up that ignores letter case would not
  // reveal a second section called UHR.
  for (const std::string& section : platform::ProfileSectionNames(Settings())) {
    EXPECT_NE(section, "UHR");
  }
  EXPECT_EQ(Key("Uhr", "Function"), "Echo");
  EXPECT_EQ(Key("Uhr", "Interval"), "1500");
  EXPECT_EQ(Key("Uhr", "Label"), "Meine Uhr");
  EXPECT_EQ(Key("Uhr", "Text"), "zwei");

  // An empty label counts as given and replaces the old one, while the interval, which is left
  // out, stays at 1500.
  const Finished relabelled = Run({"add", "Uhr", "-p", METERS_TEST_PLUGIN, "-F", "Echo", "-l", ""});
  ASSERT_EQ(relabelled.exit_code, 0);
  // Expects "" and not "(none)": the key stays in the file with an empty value.
  EXPECT_EQ(Key("Uhr", "Label"), "");
  EXPECT_EQ(Key("Uhr", "Interval"), "1500");

  const Finished removed = Run({"remove", "uhr"});
  EXPECT_EQ(removed.exit_code, 0);
  EXPECT_TRUE(Has(removed.out, "meter Uhr removed")) << removed.out;
  EXPECT_EQ(Key("Uhr", "Plugin"), "(none)");
}

TEST_F(FirstHourTest, UsersTextsReachTheTerminalWithoutControlsAndInColumns) {
  // Unlike a meter name, a label with control characters is accepted. This one holds an OSC 52
  // clipboard sequence and a clear-screen sequence, which a terminal would carry out if list or
  // show printed them raw.
  ASSERT_EQ(Run({"add", "J\xC3\xBCrgen", "-p", METERS_TEST_PLUGIN, "-F", "Tick", "-l",
                 "\x1B]52;c;eA==\x07\x1B[2J"})
                .exit_code,
            0);
  ASSERT_EQ(Run({"add", "Julian", "-p", METERS_TEST_PLUGIN, "-F", "Tick"}).exit_code, 0);
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list"}, std::vector<std::string>{"show"}}) {
    const Finished run = Run(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_FALSE(Has(run.out, "\x1B")) << args[0];
    EXPECT_FALSE(Has(run.out, "\x07")) << args[0];
    // U+FFFD takes the place of the escape character, and the rest of the sequence stays visible
    // as plain text.
    EXPECT_TRUE(Has(run.out, "\xEF\xBF\xBD]52;c;eA==")) << run.out;
  }
  // The plug-in column starts at the same character in both lines: 21 characters in.
  const Finished list = Run({"list"});
  // Both names have 6 characters, and 6 + 15 spaces make 21. The first one takes 7 bytes, so
  // padding by bytes would leave it one space short.
  EXPECT_TRUE(Has(list.out, "J\xC3\xBCrgen" + std::string(15, ' ') + METERS_TEST_PLUGIN))
      << list.out;
  EXPECT_TRUE(Has(list.out, "Julian" + std::string(15, ' ') + METERS_TEST_PLUGIN)) << list.out;
  const Finished names = Run({"list", "--names"});
  // The order is that of adding. Sorting by bytes would put Julian first, since u is 0x75 and the
  // umlaut starts with 0xC3.
  EXPECT_EQ(names.out, "J\xC3\xBCrgen\nJulian\n");
}

TEST_F(FirstHourTest, SettingsThatWouldShowNothingAreStoredWithAWarning) {
  Init();
  // The two rows supply the lowest and highest channel that the warning about Sender=99 has to
  // quote.
  Sql("INSERT INTO Sender (ID, SenderID, SenderName) VALUES (1, 'one.uk', 'BBC One'), "
      "(2, 'two.uk', 'BBC Two')");
  ASSERT_EQ(Run({"site", "add", "Tagesschau", "https://example.org/feed.xml"}).exit_code, 0);
  // Rows with an empty warned list are the accepted forms; the others spoil one setting, such as
  // v=3 with b=1, a range that ends before it begins. Kurz and Lang are never added here: they are
  // the templates that init creates.
  struct Case {
    std::vector<std::string> meter;   // function and keys
    std::vector<std::string> warned;  // empty: no warning at all
  } const cases[] = {
      {{"GetSendung", "Sender=1", "TP=1003", "v=1", "b=3", "Template=Kurz"}, {}},
      {{"GetSendung", "Sendr=1", "TP=1003", "v=1", "b=3", "Template=Kurz"},
       {"Sendr is no setting of GetSendung", "did you mean Sender?"}},
      {{"GetSendung", "Sender=1", "TP=1005", "v=1", "b=3", "Template=Kurz"},
       {"TP=1005", "1003 (from now on", "1004"}},
      {{"GetSendung", "Sender=99", "TP=1004", "v=1", "b=3", "Template=Kurz"},
       {"Sender=99 is no channel", "1 (BBC One) to 2 (BBC Two)", "meterhost channels"}},
      {{"GetSendung", "Sender=1", "TP=1004", "v=1", "b=3", "Template=Kurtz"},
       {"Template=Kurtz", "did you mean Kurz?", "Kurz or Lang"}},
      {{"GetSendung", "Sender=1", "TP=1004", "v=3", "b=1", "Template=Lang"}, {"b=1 is before v=3"}},
      {{"ShowInProgress", "Sender=2", "LZRZ=1016"}, {}},
      {{"ShowInProgress", "Sender=2", "LZRZ=16"}, {"LZRZ=16", "1014 (elapsed minutes)", "1017"}},
      {{"Download"}, {}},
      {{"Download", "Sender=1"}, {"Sender is no setting of Download meters"}},
      {{"GetNews", "SiteName=Tagesschau", "EndZeile=3", "Style=1011"}, {}},
      {{"GetNews", "SiteName=Tagesschaux", "Style=1011"},
       {"SiteName=Tagesschaux is no site", "did you mean Tagesschau?"}},
      {{"GetNews", "SiteName=Tagesschau", "Style=5"}, {"Style=5", "1011 (ticker)"}},
  };
  int number = 0;
  for (const Case& c : cases) {
    // Each row gets a meter of its own, M1, M2 and so on. The meters pile up in the settings, so a
    // later list also warns about earlier rows, and the name tells whose warning it is.
    const std::string name = "M" + std::to_string(++number);
    std::vector<std::string> args = {
        "add", name, "-p", c.meter[0] == "GetNews" ? "news" : "tvguide", "-F", c.meter[0]};
    // The first entry of meter went to -F; the remaining ones follow as KEY=VALUE arguments.
    args.insert(args.end(), c.meter.begin() + 1, c.meter.end());
    SCOPED_TRACE(name + " " + c.meter.back());
    const Finished added = Run(args);
    // A warning does not make the command fail: the exit code is 0 for every row.
    EXPECT_EQ(added.exit_code, 0) << added.err;
    if (c.warned.empty()) {
      EXPECT_EQ(added.err, "");
    }
    for (const std::string& part : c.warned) EXPECT_TRUE(Has(added.err, part)) << added.err;
    // Stored as given all the same.
    const std::string& last = c.meter.back();
    // Only the last setting is read back, for example Template=Kurtz, which must be stored with
    // its misspelling. The plain Download row has no setting, so its last entry is the function
    // name without an equals sign.
    if (last.find('=') != std::string::npos) {
      EXPECT_EQ(Key(name, last.substr(0, last.find('='))), last.substr(last.find('=') + 1));
    }
    // list warns again (a key the plug-in saves for every meter aside).
    const bool saved_key = c.meter[0] == "Download" && !c.warned.empty();
    if (!c.warned.empty() && !saved_key) {
      // The first warned part must be the very start of the warning, because it is matched right
      // behind the meter's name, as in "meter M2: Sendr is no setting of GetSendung".
      EXPECT_TRUE(Has(Run({"list"}).err, "meter " + name + ": " + c.warned[0])) << name;
    }
  }
}

// The plug-ins read their settings as Windows-1252: what the terminal gives as UTF-8 is stored
// so, matched against the guide's templates and the site file as the plug-in matches it, and
// shown back as UTF-8. A character that Windows-1252 has no byte for is refused.
TEST_F(FirstHourTest, SettingValuesAreStoredInThePluginsCodePage) {
  Init();
  ASSERT_EQ(Run({"template", "add", "Sp\xC3\xA4tfilm", "[Titel]"}).exit_code, 0);
  // Has to stay alive until the show command at the end, which fetches the feed from it.
  host::FeedServer feed(
      "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>T</title>"
      "<item><title>Erste Meldung</title><link>http://example.org/1</link></item>"
      "</channel></rss>",
      "application/rss+xml");
  ASSERT_EQ(Run({"site", "add", "Nachrichten f\xC3\xBCr K\xC3\xB6ln", feed.Address("/feed.xml")})
                .exit_code,
            0);
  // Inputs are UTF-8 and stored values Windows-1252: the a umlaut goes in as C3 A4 and is stored
  // as E4, and the euro sign shrinks from three bytes to 80. The last two rows are refused, one
  // for characters outside the code page, the other because a lone E4 is not valid UTF-8.
  struct Case {
    std::vector<std::string> meter;  // plug-in, function, the key checked
    std::string stored;              // "" when refused
    std::string warned;              // "" for no warning
  } const cases[] = {
      {{"tvguide", "GetSendung", "Template=Sp\xC3\xA4tfilm"}, "Sp\xE4tfilm", ""},
      {{"news", "GetNews", "SiteName=Nachrichten f\xC3\xBCr K\xC3\xB6ln"},
       "Nachrichten f\xFCr K\xF6ln",
       ""},
      {{"tvguide", "GetSendung", "Template=Sp\xC3\xA4tfim"},
       "Sp\xE4tfim",
       "Template=Sp\xC3\xA4tfim is no template of the guide (did you mean Sp\xC3\xA4tfilm?)"},
      {{"news", "GetNews",
        "SiteName=\xE2\x80\x9E"
        "K\xC3\xB6ln\xE2\x80\x9C \xE2\x82\xAC"},
       "\x84K\xF6ln\x93 \x80",
       "SiteName=\xE2\x80\x9E"
       "K\xC3\xB6ln\xE2\x80\x9C \xE2\x82\xAC is no site"},
      {{"tvguide", "GetSendung", "Template=\xE6\x97\xA5\xE6\x9C\xAC"}, "", ""},
      {{"tvguide", "GetSendung", "Template=Sp\xE4tfilm"}, "", ""},  // not UTF-8
  };
  int number = 0;
  for (const Case& c : cases) {
    const std::string name = "W" + std::to_string(++number);
    SCOPED_TRACE(name + " " + c.meter[2]);
    const Finished added = Run({"add", name, "-p", c.meter[0], "-F", c.meter[1], c.meter[2]});
    const std::string key = c.meter[2].substr(0, c.meter[2].find('='));
    if (c.stored.empty()) {
      EXPECT_EQ(added.exit_code, 2);
      EXPECT_TRUE(Has(added.err, "Windows-1252")) << added.err;
      // Asks for Plugin and not for the refused key, to show that nothing of the meter was
      // written.
      EXPECT_EQ(Key(name, "Plugin"), "(none)");
      continue;
    }
    EXPECT_EQ(added.exit_code, 0) << added.err;
    EXPECT_EQ(Key(name, key), c.stored);
    // add sees the text as typed, whereas list starts from the stored bytes and has to convert
    // them back, so both are checked for the same UTF-8 warning.
    const std::string listed = Run({"list"}).err;
    if (c.warned.empty()) {
      // Rules out only warnings about the key under test, not all output on stderr.
      EXPECT_FALSE(Has(added.err, key + "=")) << added.err;
      EXPECT_FALSE(Has(listed, "meter " + name + ": " + key)) << listed;
    } else {
      EXPECT_TRUE(Has(added.err, c.warned)) << added.err;
      EXPECT_TRUE(Has(listed, "meter " + name + ": " + c.warned)) << listed;
    }
  }
  // The news plug-in finds the site by the stored name and shows its feed.
  const Finished shown = Run({"show", "W2"});
  EXPECT_TRUE(Has(shown.out, "Erste Meldung")) << shown.out << shown.err;
}

TEST_F(FirstHourTest, GuideCommandsEditWhatTheDialogEdits) {
  Init();
  EXPECT_EQ(Run({"channels"}).exit_code, 1);  // nothing imported yet
  Sql("INSERT INTO Sender (ID, SenderID, SenderName) VALUES (1, 'one.uk', 'BBC One')");
  EXPECT_TRUE(Has(Run({"channels"}).out, "1  BBC One")) << Run({"channels"}).out;

  Finished run = Run({"template", "add", "K\xC3\xA4se", "[Titel] [Showl\xC3\xA4nge]"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(Has(run.out, "added"));
  // Letter case is ignored for the umlaut too, so this changes the template just added. The list
  // below must still show the name as first written.
  run = Run({"template", "add", "k\xC3\xA4SE", "[Titel]%l"});
  EXPECT_TRUE(Has(run.out, "changed")) << run.out;
  run = Run({"template", "list"});
  EXPECT_TRUE(Has(run.out, "K\xC3\xA4se")) << run.out;
  EXPECT_TRUE(Has(run.out, "[Titel]%l")) << run.out;
  // The name column is 13 characters wide: 4 for the name and 9 spaces, although the name has 5
  // bytes.
  EXPECT_TRUE(Has(run.out, "K\xC3\xA4se" + std::string(9, ' ') + "[Titel]%l\n")) << run.out;
  // 63 is the longest template name taken; one more is a usage error.
  EXPECT_EQ(Run({"template", "add", std::string(64, 't'), "x"}).exit_code, 2);
  EXPECT_EQ(Run({"template", "add", std::string(63, 't'), "x"}).exit_code, 0);
  EXPECT_EQ(Run({"template", "remove", "K\xC3\xA4se"}).exit_code, 0);
  // The second removal finds nothing and ends with 1, the code for a name that does not exist.
  EXPECT_EQ(Run({"template", "remove", "K\xC3\xA4se"}).exit_code, 1);

  ASSERT_EQ(Run({"favourite", "add", "Tatort"}).exit_code, 0);
  // A favourite is nothing but a name, so adding it again has nothing to change and is only
  // reported.
  run = Run({"favourite", "add", "TATORT"});
  EXPECT_TRUE(Has(run.out, "Tatort is there already")) << run.out;
  EXPECT_EQ(Run({"favourite", "list"}).out, "Tatort\n");
  EXPECT_EQ(Run({"favourite", "remove", "tatort"}).exit_code, 0);
  EXPECT_EQ(Run({"favourite", "list"}).out, "");
}

TEST_F(FirstHourTest, ASecondInitTakesTheNewGrabberAndKeepsTheUsersTemplates) {
  Init();
  // In other letter case this is init's own template Kurz, so the user's text replaces the one
  // init wrote.
  ASSERT_EQ(Run({"template", "add", "kurz", "[Titel]"}).exit_code, 0);
  // /bin/false always fails, yet init has to succeed, so its result must not depend on the
  // grabber's. The argument with <, $ and > has to be reported back unchanged, without any
  // expansion.
  const Finished again =
      Run({"init", "--grabber", "/bin/false", "--grabber-args", "--days 3 --output <$guide.xml>"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_TRUE(Has(again.out, "/bin/false")) << again.out;
  EXPECT_TRUE(Has(again.out, "--days 3 --output <$guide.xml>")) << again.out;
  // Kurz keeps the user's text, and Lang is there once: the second init neither restores its own
  // templates nor adds them twice.
  EXPECT_EQ(
      Run({"template", "list"}).out,
      "Kurz         [Titel]\n"
      "Lang         %l[Showstart]-[Showende] [Titel] ([Categorie], [Showl\xC3\xA4nge] min)\n");
}

TEST_F(FirstHourTest, ADownloadMeterHasNoDialogToOpen) {
  Init();
  ASSERT_EQ(Run({"add", "Laden", "-p", "tvguide", "-F", "Download"}).exit_code, 0);
  // The refusal must name the command to use instead, the one that configures the plug-in as a
  // whole.
  const Finished configured = Run({"configure", "Laden"});
  EXPECT_EQ(configured.exit_code, 1);
  EXPECT_TRUE(Has(configured.err, "has no dialog")) << configured.err;
  EXPECT_TRUE(Has(configured.err, "plugin-configure tvguide")) << configured.err;
}

TEST_F(FirstHourTest, SitesAtTheirLimitsAndAddedAgain) {
  struct Case {
    std::string name, url;
    int exit_code;
    std::string said;
  } const cases[] = {
      {"a", "not a url", 2, "http and https only"},
      {"a", "htp://example.org/", 2, "http and https only"},
      {"a", "file:///etc/passwd", 2, "http and https only"},
      {"a", "https://", 2, "names no server"},
      {"a", "HTTPS://example.org/", 0, ""},
      {std::string(100, 'n'), "http://example.org/", 0, ""},
      {std::string(101, 'n'), "http://example.org/", 2, "cannot name a site"},
      {"b", "http://example.org/" + std::string(255 - 19, 'u'), 0, ""},
      {"c", "http://example.org/" + std::string(256 - 19, 'u'), 2, "1 to 255"},
  };
  for (const Case& c : cases) {
    // The long addresses look alike once cut to 30 characters, so the trace adds their length.
    SCOPED_TRACE(c.url.substr(0, 30) + " " + std::to_string(c.url.size()));
    const Finished added = Run({"site", "add", c.name, c.url});
    EXPECT_EQ(added.exit_code, c.exit_code) << added.err;
    EXPECT_TRUE(Has(added.err, c.said)) << added.err;
  }
  // The same site in other letter case: changed, under the name as first written.
  const Finished again = Run({"site", "add", "A", "https://example.org/other.xml"});
  EXPECT_TRUE(Has(again.out, "site a changed")) << again.out;
  const std::string site_file = Host() + "/plugins/Rendel/Rendel2.ini";
  const auto lines = platform::ReadProfileSection(site_file, "Sites", 20000).Lines();
  // Three rows of the table were accepted: a, the name of 100 letters, and b. Refused rows must
  // leave no line, and the change under the name A must not add a fourth.
  ASSERT_EQ(lines.size(), 3u);
  // The changed site keeps its place in the file as well as its name.
  EXPECT_EQ(lines[0], "a=https://example.org/other.xml");
  EXPECT_EQ(Run({"site", "list", "--names"}).out, "a\n" + std::string(100, 'n') + "\nb\n");
}

TEST_F(FirstHourTest, ShowSaysWhyASiteCouldNotBeFetched) {
  // A port nobody listens on.
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  // Port 0, left by the zero initialisation, lets the kernel pick a free port when bind is called.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // The socket never listened and is closed before use, so a connection to its port finds no
  // server.
  close(probe);
  const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/";
  // Answers the request, but with plain text. This separates a server that cannot be reached from
  // one that sends something other than a feed.
  host::FeedServer not_a_feed("Not here", "text/plain");
  host::FeedServer feed(
      "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>T</title>"
      "<item><title>Erste Meldung</title><link>http://example.org/1</link></item>"
      "</channel></rss>",
      "application/rss+xml");
  ASSERT_EQ(Run({"site", "add", "Weg", refused}).exit_code, 0);
  ASSERT_EQ(Run({"site", "add", "Text", not_a_feed.Address("/feed.xml")}).exit_code, 0);
  ASSERT_EQ(Run({"site", "add", "Gut", feed.Address("/feed.xml")}).exit_code, 0);
  // Site and meter share a name, which is why the messages below read "meter Weg: the site Weg".
  for (const char* site : {"Weg", "Text", "Gut"}) {
    ASSERT_EQ(Run({"add", site, "-p", "news", "-F", "GetNews", std::string("SiteName=") + site,
                   "Style=1011"})
                  .exit_code,
              0);
  }
  const Finished shown = Run({"show"});
  // Two of the three meters fail, yet show succeeds: failures go to stderr, meter by meter, and
  // the working one is still printed.
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_TRUE(Has(shown.out, "Erste Meldung")) << shown.out;
  EXPECT_TRUE(Has(shown.err,
                  "meter Weg: the site Weg could not be fetched from " + refused + ": no answer"))
      << shown.err;
  EXPECT_TRUE(Has(shown.err, "meter Text: the site Text could not be fetched")) << shown.err;
  EXPECT_TRUE(Has(shown.err, "no RSS or RDF feed")) << shown.err;
  EXPECT_FALSE(Has(shown.err, "meter Gut")) << shown.err;
}

}  // namespace
