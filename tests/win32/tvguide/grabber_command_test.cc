// The grabber's command line on Windows: COMSPEC, " /C ", then in one more pair of quotes the
// program in double quotes, the expanded parameters and " 2>output.log", started hidden in the
// guide folder.
#include <gtest/gtest.h>

#include "platform/command_interpreter.h"
#include "platform/platform.h"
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
       "C:\\Windows\\system32\\cmd.exe /C \"\"C:\\xmltv\\xmltv.exe\" tv_grab_de --output guide.xml "
       "--days 2 2>output.log\""},
      {"C:/Program Files/xmltv/xmltv.exe", "",
       "C:\\Windows\\system32\\cmd.exe /C \"\"C:\\Program Files\\xmltv\\xmltv.exe\"  "
       "2>output.log\""},
      {"C:\\xmltv\\xmltv.exe", "--output <$GUIDE.XML>",
       "C:\\Windows\\system32\\cmd.exe /C \"\"C:\\xmltv\\xmltv.exe\" --output <$GUIDE.XML> "
       "2>output.log\""},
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
                                                    "\"" + GrabberScript(plugin().config) + "\""}));
  EXPECT_EQ(request.working_directory, "C:\\data\\xmltv\\");
  // The interpreter itself sends the errors to output.log; nothing is inherited.
  EXPECT_EQ(request.stderr_path, "");
  EXPECT_EQ(request.stdout_path, "");
  EXPECT_EQ(request.lock_path, "");
}

// The real interpreter runs the line as written, for programs where installers put them and
// parameters that hold quoted paths: the program's quotes, the parameters and the redirection.
TEST(WindowsGrabberRunTest, TheInterpreterRunsTheProgramAndWritesOutputLog) {
  struct Case {
    const char* folder;      // of the program, in the temporary folder
    const char* parameters;  // as configured
    const char* arguments;   // as the program gets them
  } cases[] = {
      {"plain", "--output <$guide.xml> --days 2", "--output guide.xml --days 2"},
      {"Program Files (x86)\\xmltv", "--days 1", "--days 1"},
      {"Tom & Jerry", "--days 1", "--days 1"},
      {"a^b", "--days 1", "--days 1"},
      {"100% sicher", "--days 1", "--days 1"},
      {"J\xF6rg M\xFCller \x80 \x84", "--days 1", "--days 1"},
      {"Program Files\\xmltv", "--config-file \"C:\\my conf\\de.conf\" --output <$guide.xml>",
       "--config-file \"C:\\my conf\\de.conf\" --output guide.xml"},
      {"quoted (x86)", "\"--output\" \"<$guide.xml>\"", "\"--output\" \"guide.xml\""},
  };
  platform::ProcessTable& processes = platform::Win32ProcessTable();
  platform::FileSystem& files = platform::NativeFiles();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    testing_support::TempDir dir;
    const std::string folder = platform::NativePath(dir.path() + "/" + c.folder) + "\\";
    ASSERT_TRUE(files.CreateDirectories(folder));
    ASSERT_TRUE(files.WriteFileAtomic(folder + "grab.cmd",
                                      "@echo %* > args.txt\r\n@echo complaint 1>&2\r\n"));
    GuideConfig config;
    config.GrabberProgram = folder + "grab.cmd";
    config.GrabberParameters = c.parameters;
    platform::SpawnRequest request;
    request.argv = {CommandInterpreter(processes)};
    for (const std::string& argument : platform::InterpreterArguments(GrabberScript(config))) {
      request.argv.push_back(argument);
    }
    request.working_directory = folder;
    const std::optional<int64_t> pid = processes.Spawn(request);
    ASSERT_TRUE(pid.has_value());
    processes.Wait(*pid);
    std::string arguments = files.ReadFile(folder + "args.txt", 4096).value_or("<not run>");
    while (!arguments.empty() &&
           (arguments.back() == ' ' || arguments.back() == '\r' || arguments.back() == '\n')) {
      arguments.pop_back();  // echo's own blank and line end
    }
    EXPECT_EQ(arguments, c.arguments);
    EXPECT_EQ(files.ReadFile(folder + "output.log", 4096), "complaint \r\n");
  }
}

}  // namespace
}  // namespace tvguide
