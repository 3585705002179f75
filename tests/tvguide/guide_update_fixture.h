// A plug-in over a fresh guide database whose configuration names a grabber folder (with
// xmltv.dtd) and a grabber script, on fake services with either the fake or the real process
// table. Every test ends with no unreaped child and the working directory it started in.
#ifndef TESTS_TVGUIDE_GUIDE_UPDATE_FIXTURE_H_
#define TESTS_TVGUIDE_GUIDE_UPDATE_FIXTURE_H_

#include <gtest/gtest.h>
#ifndef _WIN32
#include <signal.h>
#endif

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.h"
#include "include/meter_plugin.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/child_processes.h"
#include "tests/support/test_support.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/plugin/plugin.h"
#include "tvguide/update/guide_update.h"

namespace tvguide {

// Two channels and three shows, UTF-8 with umlauts, as a grabber writes them.
inline constexpr std::string_view kSmallGuide =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
    "<tv generator-info-name=\"test grabber\">\n"
    "  <channel id=\"eins.test\"><display-name>Eins</display-name></channel>\n"
    "  <channel id=\"sued.test\"><display-name>S\xC3\xBC"
    "d</display-name></channel>\n"
    "  <programme start=\"20261222200000 +0100\" stop=\"20261222211500 +0100\" "
    "channel=\"eins.test\"><title>Nachrichten</title></programme>\n"
    "  <programme start=\"20261222211500 +0100\" stop=\"20261222230000 +0100\" "
    "channel=\"eins.test\"><title>Gr\xC3\xBCne Wiesen</title></programme>\n"
    "  <programme start=\"20261222203000 +0100\" stop=\"20261222220000 +0100\" "
    "channel=\"sued.test\"><title>M\xC3\xA4rchenstunde</title></programme>\n"
    "</tv>\n";

class GuideUpdateFixture : public ::testing::Test {
 protected:
  static constexpr intptr_t kHostWindow = 0x5A5A;
  enum class Processes { kFake, kReal };

  explicit GuideUpdateFixture(Processes processes = Processes::kFake)
      : real_platform_{fake_.clock,          fake_.ticks,     fake_.locale,        fake_.registry,
                       fake_.platform.files, real_processes_, fake_.message_boxes, fake_.dialogs,
                       fake_.host,           fake_.http},
        start_directory_(testing_support::CurrentDirectory()) {
    fake_.registry.SetString("Software\\Serious Samurize\\General", "DirPath", host_.path());
    std::filesystem::create_directories(host_.path() + "/plugins/Lumora");
    plugin_ =
        std::make_unique<Plugin>(processes == Processes::kReal ? real_platform_ : fake_.platform);
    EXPECT_TRUE(CreateGuideDatabaseFile(plugin_->DatabasePath));
    meter_ = StartMeter(*plugin_, kHostWindow);
    fake_.clock.Set(2026, 12, 22, 20, 30, 20);
    fake_.host.handler = [this](const platform::SentHostMessage& message) -> intptr_t {
      if (message.message != kHostStateQueryMessage) return 0;
      if (answers_.size() > 1) {
        const intptr_t answer = answers_.front();
        answers_.pop_front();
        return answer;
      }
      return answers_.empty() ? 1 : answers_.front();
    };

    std::filesystem::create_directories(xmltv_.path());
    EXPECT_TRUE(testing_support::WriteWholeFile(xmltv_.File("xmltv.dtd"), "<!-- dtd -->\n"));
    EXPECT_TRUE(testing_support::WriteWholeFile(work_.File("source.xml"), kSmallGuide));
    GuideConfig& config = plugin_->config;
    config.XmltvFolder = xmltv_.path() + "/";
    config.UpdateIntervalDays = 5;
    config.GrabberParameters = "--output <$guide.xml>";
    InstallGrabber("echo grabbing >&2\ncat '" + work_.File("source.xml") + "' > \"$2\"\n");
  }

  ~GuideUpdateFixture() override {
    EXPECT_TRUE(testing_support::ZombieChildren().empty());
    EXPECT_EQ(testing_support::CurrentDirectory(), start_directory_);
    // A grabber a failed test left running.
#ifndef _WIN32
    if (plugin_->grabber_pid && &plugin_->platform.processes != &fake_.processes) {
      kill(static_cast<pid_t>(*plugin_->grabber_pid), SIGKILL);
      plugin_->platform.processes.Wait(*plugin_->grabber_pid);
    }
#endif
  }

  Plugin& plugin() { return *plugin_; }
  platform::FakePlatform& fake() { return fake_; }
  MeterSlot& slot(int32_t meter_id) { return *plugin_->FindSlot(meter_id); }
  int32_t meter() const { return meter_; }
  std::string GuideFile(std::string_view name) const { return xmltv_.File(name); }
  std::string WorkFile(std::string_view name) const { return work_.File(name); }

  // The host's answers to HostStateQuery, in order; the last one repeats.
  void HostAnswers(std::vector<intptr_t> answers) {
    answers_.assign(answers.begin(), answers.end());
  }
  size_t HostQueries() const { return fake_.host.CountSent(kHostStateQueryMessage); }

  // A /bin/sh script as the configured grabber program; its arguments are the parameters.
  std::string InstallGrabber(const std::string& body, const std::string& name = "grab.sh") {
    const std::string program = work_.File(name);
    std::filesystem::create_directories(std::filesystem::path(program).parent_path());
    EXPECT_TRUE(testing_support::WriteWholeFile(program, "#!/bin/sh\n" + body));
#ifndef _WIN32
    chmod(program.c_str(), 0755);
#endif
    plugin_->config.GrabberProgram = program;
    return program;
  }

  void WriteGuide(std::string_view xml = kSmallGuide) {
    EXPECT_TRUE(testing_support::WriteWholeFile(GuideFile("guide.xml"), xml));
  }

  // The guide as it is now counts as written at these universal-time fields; a guide written
  // later counts as written at the clock's time when the plug-in first sees it.
  void SetGuideWritten(int year, int month, int day, int hour, int minute, int second) {
    const common::SystemTime written{static_cast<uint16_t>(year),
                                     static_cast<uint16_t>(month),
                                     0,
                                     static_cast<uint16_t>(day),
                                     static_cast<uint16_t>(hour),
                                     static_cast<uint16_t>(minute),
                                     static_cast<uint16_t>(second),
                                     0};
    EXPECT_TRUE(fake_.files.SetModifiedTimeUtc(GuideFile("guide.xml"), written));
  }

  // A day count of a DateTimeText, independent of the clock.
  common::OleDate Moment(std::string_view text) {
    return common::ParseDateTime(text, fake_.platform.clock);
  }

  // The number of channels the last import left in the database.
  int32_t Channels() {
    GuideDatabase database = OpenGuideDatabase(plugin_->DatabasePath);
    Recordset channels = OpenQuery(database, "SELECT * FROM Sender;", kSnapshot);
    return RecordCount(channels);
  }

  // An empty guide database in place of the current one.
  void ResetDatabase() {
    std::filesystem::remove(plugin_->DatabasePath);
    EXPECT_TRUE(CreateGuideDatabaseFile(plugin_->DatabasePath));
  }

  void AddConfig(int32_t item, const std::string& value) {
    GuideDatabase database = OpenGuideDatabase(plugin_->DatabasePath);
    Recordset rows = OpenQuery(database, "SELECT * FROM Config;", kDynaset);
    rows.AddNew();
    SetFieldByName(rows, "FN", item);
    SetFieldByName(rows, "Wert", value);
    rows.Update();
  }

  // Blocks until the grabber the plug-in started has ended, leaving it to the plug-in to reap.
  void BlockUntilGrabberEnded() {
    ASSERT_TRUE(plugin_->grabber_pid.has_value());
    ASSERT_TRUE(testing_support::BlockUntilEnded(*plugin_->grabber_pid));
  }

  // One regular check of the update cycle, as the Download meter makes it.
  std::string Check() { return RunGuideUpdate(*plugin_, 0); }

 private:
  testing_support::TempDir host_;
  testing_support::TempDir xmltv_;
  testing_support::TempDir work_;
  testing_support::ScopedEnv no_comspec_{"COMSPEC", nullptr};
  platform::FakePlatform fake_;
  testing_support::OwnChildrenProcessTable real_processes_;
  platform::Platform real_platform_;
  const std::string start_directory_;
  std::unique_ptr<Plugin> plugin_;
  int32_t meter_ = 0;
  std::deque<intptr_t> answers_;
};

}  // namespace tvguide

#endif  // TESTS_TVGUIDE_GUIDE_UPDATE_FIXTURE_H_
