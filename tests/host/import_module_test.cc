// The XML libraries come into meterhost only with the guide import's module, on the first
// import: a host that shows meters never loads them, and a plug-in without the module tells the
// import as failed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/host/meterhost_process.h"
#include "tests/support/child_processes.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::Finished;
using testing_support::MappedFiles;
using testing_support::MeterhostProcess;
using testing_support::RunMeterhost;
using testing_support::TempDir;
using testing_support::WriteWholeFile;

// The mapped files of the process whose name holds one of these words.
std::vector<std::string> Holding(const std::vector<std::string>& files,
                                 const std::vector<std::string>& words) {
  std::vector<std::string> found;
  for (const std::string& file : files) {
    const std::string name = std::filesystem::path(file).filename().string();
    for (const std::string& word : words) {
      if (name.find(word) != std::string::npos) found.push_back(file);
    }
  }
  return found;
}

const std::vector<std::string> kXmlLibraries = {"libxml2", "libxslt", "libexslt", "libicu"};

class ImportModuleTest : public ::testing::Test {
 protected:
  ImportModuleTest() {
    std::filesystem::create_directories(dir_.File("share/xmltv"));
    EXPECT_TRUE(WriteWholeFile(dir_.File("share/xmltv/xmltv.dtd"), "<!-- installed dtd -->\n"));
    const std::string grabber = dir_.File("grab.sh");
    EXPECT_TRUE(WriteWholeFile(grabber, std::string("#!/bin/sh\nexec python3 '") +
                                            METERS_SOURCE_DIR +
                                            "/scripts/stand_in_grabber.py' \"$@\"\n"));
    chmod(grabber.c_str(), 0755);
    EXPECT_EQ(Run({"init", "--grabber", grabber, "--guide-folder", dir_.File("tv")}).exit_code, 0);
    EXPECT_EQ(Run({"add", "Laden", "-p", "tvguide", "-F", "Download", "-i", "500"}).exit_code, 0);
    EXPECT_EQ(Run({"add", "Jetzt", "-p", "tvguide", "-F", "GetSendung", "-i", "500", "Sender=1",
                   "TP=1003", "v=1", "b=2", "Template=Kurz"})
                  .exit_code,
              0);
  }
  std::vector<std::string> Env() const {
    return {"HOST_REGISTRY=" + dir_.File("registry.ini"), "METERHOST_FOLDER=" + dir_.File("host"),
            "XDG_DATA_DIRS=" + dir_.File("share"), "STAND_IN_GRABBER_PAUSE=0"};
  }
  Finished Run(const std::vector<std::string>& args) { return RunMeterhost(args, Env(), 60000); }

  TempDir dir_;
};

TEST_F(ImportModuleTest, OnlyTheImportLoadsTheXmlLibraries) {
  {
    // The first import loads the module, and the XML libraries with it, into the host.
    MeterhostProcess stream({"stream", "Laden"}, Env());
    std::string line;
    for (int i = 0; i < 10 && line.find("Download abgeschlossen") == std::string::npos; ++i) {
      line = stream.ReadLine(60000);
    }
    ASSERT_NE(line.find("Download abgeschlossen"), std::string::npos) << line;
    const std::vector<std::string> files = MappedFiles(stream.pid());
    EXPECT_EQ(Holding(files, {"Lumorav2.1-import.so"}).size(), 1u);
    EXPECT_EQ(Holding(files, {"libxml2"}).size(), 1u);
    stream.Signal(SIGTERM);
    EXPECT_EQ(stream.Wait(30000), 0);
  }

  // A show meter on the imported guide: its text, and neither the module nor a library of XML.
  MeterhostProcess stream({"stream", "Jetzt"}, Env());
  const std::string line = stream.ReadLine(30000);
  EXPECT_TRUE(std::regex_search(line, std::regex("[0-9]{2}:[0-9]{2} "))) << line;
  const std::vector<std::string> files = MappedFiles(stream.pid());
  EXPECT_EQ(Holding(files, {"Lumorav2.1.so"}).size(), 1u);
  EXPECT_EQ(Holding(files, kXmlLibraries), std::vector<std::string>{});
  EXPECT_EQ(Holding(files, {"Lumorav2.1-import"}), std::vector<std::string>{});
  stream.Signal(SIGTERM);
  EXPECT_EQ(stream.Wait(30000), 0);
}

// A plug-in installed without its module: the import fails as a guide that cannot be read, and
// the host goes on.
TEST_F(ImportModuleTest, PluginWithoutItsModuleTellsTheImportAsFailed) {
  const std::string alone = dir_.File("alone");
  std::filesystem::create_directories(alone);
  std::filesystem::copy_file(std::string(METERS_PLUGIN_DIR) + "/Lumorav2.1.so",
                             alone + "/Lumorav2.1.so");
  const Finished show = Run({"--plugins", alone, "show", "Laden"});
  EXPECT_EQ(show.exit_code, 1) << show.out << show.err;
  EXPECT_NE(show.out.find("[Laden]\n  Import fehlgeschlagen: " + dir_.File("tv/guide.xml") +
                          " ist unvollst\xC3\xA4ndig oder nicht lesbar"),
            std::string::npos)
      << show.out << show.err;
  EXPECT_TRUE(std::filesystem::exists(dir_.File("tv/guide.xml")));
}

}  // namespace
