// meterhost init: a host folder from nothing to a working TV guide setup.
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "common/code_page.h"
#include "host/runner/meter_runner.h"
#include "host/setup/guide_setup.h"
#include "host/setup/host_settings.h"
#include "host/setup/user_text.h"
#include "host/setup_commands.h"
#include "platform/file_checks.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace host {
namespace {

constexpr int kXmltvFolderRow = 20001;
constexpr int kProgramRow = 20004;
constexpr int kParametersRow = 20005;
// The plug-in keeps these in buffers of 256 bytes.
constexpr size_t kMaxConfigText = 255;

// Refuses control characters too, tab and line breaks included; 0x7F passes.
bool IsAscii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20) {
      return false;
    }
  }
  return true;
}

bool HasControl(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

bool IsExecutableFile(const std::string& path) {
  const std::optional<platform::PathFacts> facts = platform::PathFactsOf(path);
  return facts && facts->kind == platform::PathKind::kFile && platform::CanRun(path);
}

// The first folder of a colon-separated list (an empty entry is the working directory) that
// holds name as a file that passes the check; "" when none does.
std::string FindInFolders(std::string_view folders, const std::string& name,
                          bool (*passes)(const std::string&)) {
  // Each round cuts one entry off the front; without a colon left, substr takes the whole rest and
  // the round is the last. "/usr/bin::/opt" tries "/usr/bin/name", "./name" and "/opt/name" in
  // that order.
  for (;;) {
    const size_t colon = folders.find(':');
    const std::string folder(folders.substr(0, colon));
    const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
    if (passes(candidate)) return AbsolutePath(candidate);
    if (colon == std::string_view::npos) return "";
    folders.remove_prefix(colon + 1);
  }
}

bool IsRegular(const std::string& path) { return platform::NativeFiles().IsRegularFile(path); }

// A program named without a folder is looked up in PATH, as a shell would; the plug-in needs
// the full path.
std::string ResolveProgram(const std::string& program) {
  // A name with a slash is only made absolute here, not checked; GrabberRows tests the result for
  // being executable.
  if (program.find('/') != std::string::npos) return AbsolutePath(program);
  const char* path = std::getenv("PATH");
  return FindInFolders(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin", program,
                       IsExecutableFile);
}

// The first xmltv.dtd of $XDG_DATA_DIRS (/usr/local/share:/usr/share by default), where the
// XMLTV tools install it.
std::string InstalledDtd() {
  // A variable that is set but empty counts as unset here. For PATH in ResolveProgram it does not:
  // an empty PATH is one empty entry, the working directory.
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  return FindInFolders(dirs != nullptr && *dirs ? dirs : "/usr/local/share:/usr/share",
                       "xmltv/xmltv.dtd", IsRegular);
}

// Lets callers append a file or folder name directly. An empty folder becomes "/".
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool LayOutHostFolder(const HostContext& context, const std::string& database) {
  platform::FileSystem& files = platform::NativeFiles();
  if (!files.CreateDirectories(context.folder + "/plugins/Lumora") ||
      !files.CreateDirectories(context.folder + "/plugins/Rendel")) {
    Fail("cannot create the host folder " + context.folder);
    return false;
  }
  // A 0-byte file: the plug-in lays out its tables on the first open.
  if (!files.IsRegularFile(database) && !files.WriteFileAtomic(database, "")) {
    Fail("cannot create " + database);
    return false;
  }
  if (!RegisterHostFolder(context.folder)) {
    Fail(RegistryProblem());
    return false;
  }
  RunnerOptions options{context.folder, context.plugin_folder, context.state_answer};
  std::string error;
  auto runner = MeterRunner::Start(options, {{"init", "tvguide", "GetSendung", 60000, ""}}, &error);
  if (!runner) {
    Fail(error);
    return false;
  }
  runner->Call(0, MeterRunner::NowMs());
  return true;
}

// The grabber rows the user gave, checked; false after a message.
bool GrabberRows(const InitOptions& options, GuideSettings& settings, std::vector<int>& given) {
  if (!options.grabber.empty()) {
    const std::string program = ResolveProgram(options.grabber);
    if (program.empty() || !IsExecutableFile(program)) {
      Fail("no program \"" + options.grabber + "\" to run as the grabber");
      return false;
    }
    // The check is on the resolved path, not on what the user typed: a short name found in PATH
    // can still lead to a path that is too long or not ASCII.
    if (!IsAscii(program) || program.size() > kMaxConfigText) {
      Fail("the guide plug-in takes the grabber's path in ASCII and up to 255 characters: " +
           program);
      return false;
    }
    settings.config.emplace_back(kProgramRow, program);
    given.push_back(kProgramRow);
  }
  // An empty text counts as given here and is stored, whereas an empty grabber means that none was
  // given.
  if (options.grabber_parameters) {
    const std::string parameters = common::Utf8ToCp1252(*options.grabber_parameters);
    // A character that Windows-1252 lacks does not survive the way there and back, so the
    // comparison finds it. The length is that of the converted text, one byte per character: 200
    // times "ä" is 400 bytes in UTF-8 but 200 here, and passes.
    if (common::Cp1252ToUtf8(parameters) != *options.grabber_parameters ||
        parameters.size() > kMaxConfigText ||
        parameters.find_first_of("\r\n") != std::string::npos) {
      Fail("the grabber's parameters must be one line of Windows-1252 text, up to 255 characters");
      return false;
    }
    settings.config.emplace_back(kParametersRow, parameters);
    given.push_back(kParametersRow);
  }
  return true;
}

}  // namespace

int InitCommand(const HostContext& given_context, const InitOptions& options) {
  // The registry names the folder for every later run, from wherever it starts.
  HostContext context = given_context;
  context.folder = AbsolutePath(context.folder);
  const std::string database = GuideDatabasePath(context.folder);
  GuideSettings settings = DefaultGuideSettings();
  std::vector<int> given;
  if (!GrabberRows(options, settings, given)) return 2;

  // The guide folder: the one given, else the one configured, else one in the host folder.
  std::string xmltv_folder;
  if (!options.guide_folder.empty()) {
    xmltv_folder = WithSlash(AbsolutePath(options.guide_folder));
    given.push_back(kXmltvFolderRow);
  }
  // Stored as the bytes the system names the folder by, not converted: the plug-in hands them
  // to the system as they are.
  if (!xmltv_folder.empty() && (HasControl(xmltv_folder) || xmltv_folder.size() > kMaxConfigText)) {
    Fail("the guide plug-in takes the guide folder in one line of up to 255 bytes: " +
         ShownText(xmltv_folder));
    return 2;
  }
  if (!LayOutHostFolder(context, database)) return 1;
  if (xmltv_folder.empty()) {
    const std::optional<std::string> configured = ReadGuideConfig(database, kXmltvFolderRow);
    xmltv_folder =
        configured && !configured->empty() ? *configured : WithSlash(context.folder) + "xmltv/";
  }
  settings.config.emplace_back(kXmltvFolderRow, xmltv_folder);

  platform::FileSystem& files = platform::NativeFiles();
  const std::string native_folder = platform::NativePath(xmltv_folder);
  if (!files.CreateDirectories(native_folder)) {
    Fail("cannot create the guide folder " + native_folder);
    return 1;
  }
  std::string error;
  if (!WriteGuideSettings(database, settings, false, given, &error)) {
    Fail(error);
    return 1;
  }

  const std::string dtd = native_folder + "xmltv.dtd";
  std::string dtd_note = dtd;
  if (!files.IsRegularFile(dtd)) {
    const std::string installed = InstalledDtd();
    const std::optional<std::string> text =
        installed.empty() ? std::nullopt : files.ReadFile(installed, 16 * 1024 * 1024);
    if (text && files.WriteFileAtomic(dtd, *text)) {
      dtd_note = dtd + " (copied from " + installed + ")";
    } else {
      dtd_note = "missing: no xmltv.dtd installed (Debian: apt install xmltv-util); put one into " +
                 native_folder;
    }
  }
  const std::string program = ReadGuideConfig(database, kProgramRow).value_or("");
  std::printf("host folder   %s\nregistry      %s\nguide folder  %s\nxmltv.dtd     %s\n",
              context.folder.c_str(), platform::RegistryFilePath().c_str(), native_folder.c_str(),
              dtd_note.c_str());
  std::printf("grabber       %s\n", program.empty() ? "none yet (meterhost init --grabber PROGRAM)"
                                                    : common::Cp1252ToUtf8(program).c_str());
  std::printf("parameters    %s\n",
              common::Cp1252ToUtf8(ReadGuideConfig(database, kParametersRow).value_or("")).c_str());
  return 0;
}

}  // namespace host
