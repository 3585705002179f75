/*
 * Checks how the external grabber is started, from the composed shell line to the files a real run
 * leaves behind. GrabberStartTest reads the spawn requests recorded by a fake process table, where
 * the test decides when a child ends. RealGrabberStartTest runs actual scripts and inspects the
 * guide folder afterwards. The host's state decides between a foreground and a background run, so
 * HostAnswers has to be set before StartGrabber or Check.
 */
#include "tvguide/update/grabber.h"

#include <filesystem>
#include <set>

#include "tests/tvguide/guide_update_fixture.h"

namespace tvguide {
namespace {

using testing_support::ReadWholeFile;

// Each exact <$guide.xml> becomes guide.xml, while <$GUIDE.XML> stays because case counts. In the
// program path backslashes turn into slashes, and a quote, dollar sign or backtick gets a
// backslash, since the shell would still interpret it within double quotes. The parameters are not
// escaped, so quotes in them keep their meaning for the shell. Empty parameters leave two blanks
// before the redirection.
TEST(GrabberCommandLineTest, ComposesInterpreterProgramAndExpandedParameters) {
  struct Case {
    const char* program;
    const char* parameters;
    const char* line;
  } cases[] = {
      {"/opt/xmltv/tv_grab", "tv_grab_xx --output <$guide.xml> --days <$guide.xml>",
       "/bin/sh -c \"/opt/xmltv/tv_grab\" tv_grab_xx --output guide.xml --days guide.xml "
       "2>output.log"},
      {"/opt/xmltv/tv_grab", "--days 3 --quiet",
       "/bin/sh -c \"/opt/xmltv/tv_grab\" --days 3 --quiet 2>output.log"},
      {"/opt/xmltv/tv_grab", "--output <$GUIDE.XML> <$guide.xml><$guide.xml>",
       "/bin/sh -c \"/opt/xmltv/tv_grab\" --output <$GUIDE.XML> guide.xmlguide.xml 2>output.log"},
      {"/opt/my grabber/tv grab", "--output '<$guide.xml>'",
       "/bin/sh -c \"/opt/my grabber/tv grab\" --output 'guide.xml' 2>output.log"},
      {"\\opt\\xmltv\\tv_grab", "", "/bin/sh -c \"/opt/xmltv/tv_grab\"  2>output.log"},
      {"/opt/a\"b$c`d/grab", "x", "/bin/sh -c \"/opt/a\\\"b\\$c\\`d/grab\" x 2>output.log"},
  };
  for (const Case& c : cases) {
    GuideConfig config;
    config.GrabberProgram = c.program;
    config.GrabberParameters = c.parameters;
    EXPECT_EQ(GrabberCommandLine("/bin/sh", config), c.line) << c.program << " " << c.parameters;
  }
}

TEST(GrabberCommandLineTest, InterpreterIsComspecWhenSet) {
  platform::FakeProcessTable processes;
  EXPECT_EQ(CommandInterpreter(processes), "/bin/sh");
  // Set but empty counts as not set.
  processes.environment["COMSPEC"] = "";
  EXPECT_EQ(CommandInterpreter(processes), "/bin/sh");
  processes.environment["COMSPEC"] = "/usr/bin/dash";
  EXPECT_EQ(CommandInterpreter(processes), "/usr/bin/dash");
}

class GrabberStartTest : public GuideUpdateFixture {};

TEST_F(GrabberStartTest, ChildRunsTheScriptInTheGuideFolder) {
  fake().processes.environment["COMSPEC"] = "/usr/bin/dash";
  // The mixed ending must be normalised: the working directory becomes /data/xmltv/ and the lock
  // path gets a single slash before its name.
  plugin().config.XmltvFolder = "/data/xmltv\\";
  HostAnswers({1});
  EXPECT_EQ(StartGrabber(plugin()).start, GrabberStart::kBackground);
  ASSERT_EQ(fake().processes.started().size(), 1u);
  const platform::SpawnRequest& request = fake().processes.started()[0];
  // The whole script is one argument after -c, so the interpreter does the splitting and
  // unquoting.
  EXPECT_EQ(request.argv,
            (std::vector<std::string>{"/usr/bin/dash", "-c", GrabberScript(plugin().config)}));
  EXPECT_EQ(request.working_directory, "/data/xmltv/");
  EXPECT_EQ(request.stderr_path, "output.log");
  EXPECT_EQ(request.lock_path, "/data/xmltv/grabber.lock");
  EXPECT_EQ(request.stdout_path, "/dev/null");
  EXPECT_TRUE(plugin().grabber_pid.has_value());
  EXPECT_TRUE(OwnGrabberRunning(plugin()));
  fake().processes.Finish(*plugin().grabber_pid, 0);
  // This query also changes state: once it finds the child ended, it clears grabber_pid.
  EXPECT_FALSE(OwnGrabberRunning(plugin()));
  EXPECT_FALSE(plugin().grabber_pid.has_value());
}

// Only the run the host waits for ends with it; a background run outlives the host.
TEST_F(GrabberStartTest, OnlyAForegroundRunIsBoundToItsHost) {
  const struct {
    int host_state;
    GrabberStart start;
    bool bound;
  } cases[] = {{0, GrabberStart::kForeground, true}, {1, GrabberStart::kBackground, false}};
  for (const auto& c : cases) {
    HostAnswers({c.host_state, c.host_state});  // asked once or twice
    EXPECT_EQ(StartGrabber(plugin()).start, c.start);
    ASSERT_FALSE(fake().processes.started().empty());
    EXPECT_EQ(fake().processes.started().back().end_with_parent, c.bound) << c.host_state;
    // A background run leaves its pid behind; ending and forgetting it lets the next row start
    // without a running child.
    if (plugin().grabber_pid) fake().processes.Finish(*plugin().grabber_pid, 0);
    plugin().grabber_pid.reset();
  }
}

TEST_F(GrabberStartTest, StartThatFailsIsNotReported) {
  fake().processes.FailNextStart();
  HostAnswers({1});
  // The result is the same as for a successful start; the missing pid is what tells them apart.
  EXPECT_EQ(StartGrabber(plugin()).start, GrabberStart::kBackground);
  EXPECT_FALSE(plugin().grabber_pid.has_value());
  EXPECT_FALSE(OwnGrabberRunning(plugin()));
}

TEST_F(GrabberStartTest, FileCheckNeedsBothFiles) {
  EXPECT_EQ(CheckGrabberFiles(plugin()), std::nullopt);
  const std::string program = plugin().config.GrabberProgram;
  plugin().config.GrabberProgram = WorkFile("");  // a folder is no program
  EXPECT_EQ(CheckGrabberFiles(plugin()), kGrabberProgramMissing);
  plugin().config.GrabberProgram = program;
  std::filesystem::remove(GuideFile("xmltv.dtd"));
  // A folder under the DTD's name does not count as the file either.
  std::filesystem::create_directory(GuideFile("xmltv.dtd"));
  EXPECT_EQ(CheckGrabberFiles(plugin()), kGrabberDtdMissing);
  // The box belongs to the missing DTD; a missing program is reported by its status alone.
  EXPECT_EQ(fake().message_boxes.shown().size(), 1u);
}

class RealGrabberStartTest : public GuideUpdateFixture {
 protected:
  RealGrabberStartTest() : GuideUpdateFixture(Processes::kReal) {}
};

TEST_F(RealGrabberStartTest, ProgramPathWithSpacesRunsInTheForeground) {
  // The third parameter is the expanded guide.xml, so the script records its arguments and folder
  // there. Its read must meet the end of input at once; with input available, an extra line would
  // appear in the guide and fail the comparison.
  InstallGrabber(
      "echo \"args:$*\" > \"$3\"\n"
      "echo \"cwd:$(pwd)\" >> \"$3\"\n"
      "if read line; then echo input >> \"$3\"; fi\n"
      "echo 'kein Zugriff' >&2\n"
      "echo standard output\n",
      "my grabber/grab it.sh");
  plugin().config.GrabberParameters = "--days 2 <$guide.xml> --quiet";
  // The first answer, 2, is not final: the host is asked again, and the 0 lets the grabber run in
  // the foreground.
  HostAnswers({2, 0});
  EXPECT_EQ(StartGrabber(plugin()).start, GrabberStart::kForeground);
  EXPECT_FALSE(plugin().grabber_pid.has_value());  // waited for and reaped
  // The path is resolved with canonical because the child may report its folder without the
  // symbolic links on the way.
  EXPECT_EQ(ReadWholeFile(GuideFile("guide.xml")),
            "args:--days 2 guide.xml --quiet\ncwd:" +
                std::filesystem::canonical(GuideFile("")).string() + "\n");
  // Only standard error reaches the log; the line echoed to standard output must not.
  EXPECT_EQ(ReadWholeFile(GuideFile("output.log")), "kein Zugriff\n");
}

TEST_F(RealGrabberStartTest, OutputLogIsRewrittenOnEveryRun) {
  // The grabber below prints nothing, so the log must end up empty; appending to it, or leaving it
  // alone, would keep the old line.
  ASSERT_TRUE(testing_support::WriteWholeFile(GuideFile("output.log"), "an old complaint\n"));
  InstallGrabber("true\n");
  HostAnswers({0, 0});
  EXPECT_EQ(StartGrabber(plugin()).start, GrabberStart::kForeground);
  EXPECT_EQ(ReadWholeFile(GuideFile("output.log")), "");
}

TEST_F(RealGrabberStartTest, StandInGrabberWritesAGuideThatImports) {
  testing_support::ScopedEnv no_pause("STAND_IN_GRABBER_PAUSE", "0");
  plugin().config.GrabberProgram = std::string(METERS_SOURCE_DIR) + "/scripts/stand_in_grabber.py";
  plugin().config.GrabberParameters = "--days 1 --output <$guide.xml>";
  plugin().config.UpdateIntervalDays = 0;
  HostAnswers({2, 0});
  EXPECT_EQ(Check(), kDownloadFinished);
  EXPECT_EQ(Channels(), 3);
  const std::string guide = ReadWholeFile(GuideFile("guide.xml"));
  EXPECT_NE(guide.find("<!DOCTYPE tv SYSTEM \"xmltv.dtd\">"), std::string::npos);
  // The guide is UTF-8, so the umlaut is the two bytes C3 A4.
  EXPECT_NE(guide.find("M\xC3\xA4rchenwald"), std::string::npos);
  // Only the finished file is left in the folder, beside the grabber's log and lock.
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(GuideFile(""))) {
    files.insert(entry.path().filename().string());
  }
  EXPECT_EQ(files, (std::set<std::string>{"xmltv.dtd", "guide.xml", "output.log", "grabber.lock"}));
}

}  // namespace
}  // namespace tvguide
