// The grabber's command line on Windows: COMSPEC, " /C ", the program in double quotes, the
// expanded parameters and " 2>output.log", started hidden in the guide folder.
#include <gtest/gtest.h>

#include "platform/win32/win32_services.h"
#include "tests/support/test_support.h"
#include "tests/tvguide/guide_update_fixture.h"
#include "tvguide/update/grabber.h"

namespace tvguide {
namespace {

TEST(WindowsGrabberCommandLineTest, IsTheDescribedLine) {
  struct Case {
    const char* program;
    const char* parameters;
    const char* line;
  } cases[] = {
      {"C:\\xmltv\\xmltv.exe", "tv_grab_de --output <$guide.xml> --days 2",
       "C:\\Windows\\system32\\cmd.exe /C \"C:\\xmltv\\xmltv.exe\" tv_grab_de --output guide.xml "
       "--days 2 2>output.log"},
      {"C:/Program Files/xmltv/xmltv.exe", "",
       "C:\\Windows\\system32\\cmd.exe /C \"C:\\Program Files\\xmltv\\xmltv.exe\"  2>output.log"},
      {"C:\\xmltv\\xmltv.exe", "--output <$GUIDE.XML>",
       "C:\\Windows\\system32\\cmd.exe /C \"C:\\xmltv\\xmltv.exe\" --output <$GUIDE.XML> "
       "2>output.log"},
  };
  for (const Case& c : cases) {
    GuideConfig config;
    config.GrabberProgram = c.program;
    config.GrabberParameters = c.parameters;
    EXPECT_EQ(GrabberCommandLine("C:\\Windows\\system32\\cmd.exe", config), c.line) << c.program;
  }
  platform::FakeProcessTable processes;
  EXPECT_EQ(CommandInterpreter(processes), "cmd.exe");
}

class WindowsGrabberStartTest : public GuideUpdateFixture {};

TEST_F(WindowsGrabberStartTest, TheInterpreterGetsTheLineAndTheGuideFolder) {
  fake().processes.environment["COMSPEC"] = "C:\\Windows\\system32\\cmd.exe";
  plugin().config.XmltvFolder = "C:/data/xmltv/";
  HostAnswers({1});
  EXPECT_EQ(StartGrabber(plugin()).start, GrabberStart::kBackground);
  ASSERT_EQ(fake().processes.started().size(), 1u);
  const platform::SpawnRequest& request = fake().processes.started()[0];
  EXPECT_EQ(request.argv, (std::vector<std::string>{"C:\\Windows\\system32\\cmd.exe", "/C",
                                                    GrabberScript(plugin().config)}));
  EXPECT_EQ(request.working_directory, "C:\\data\\xmltv\\");
  // The interpreter itself sends the errors to output.log; nothing is inherited.
  EXPECT_EQ(request.stderr_path, "");
  EXPECT_EQ(request.stdout_path, "");
  EXPECT_EQ(request.lock_path, "");
}

// The real interpreter runs the line as written: the program's quotes and the redirection.
TEST(WindowsGrabberRunTest, TheInterpreterRunsTheProgramAndWritesOutputLog) {
  testing_support::TempDir dir;
  const std::string folder = platform::NativePath(dir.path()) + "\\";
  ASSERT_TRUE(testing_support::WriteWholeFile(dir.File("my grab.cmd"),
                                              "@echo %* > args.txt\r\n@echo complaint 1>&2\r\n"));
  GuideConfig config;
  config.GrabberProgram = folder + "my grab.cmd";
  config.GrabberParameters = "--output <$guide.xml> --days 2";
  platform::ProcessTable& processes = platform::Win32ProcessTable();
  platform::SpawnRequest request;
  request.argv = {CommandInterpreter(processes), "/C", GrabberScript(config)};
  request.working_directory = folder;
  const std::optional<int64_t> pid = processes.Spawn(request);
  ASSERT_TRUE(pid.has_value());
  processes.Wait(*pid);
  std::string arguments = testing_support::ReadWholeFile(dir.File("args.txt"));
  while (!arguments.empty() &&
         (arguments.back() == ' ' || arguments.back() == '\r' || arguments.back() == '\n')) {
    arguments.pop_back();  // echo's own blank and line end
  }
  EXPECT_EQ(arguments, "--output guide.xml --days 2");
  EXPECT_EQ(testing_support::ReadWholeFile(dir.File("output.log")), "complaint \r\n");
}

}  // namespace
}  // namespace tvguide
