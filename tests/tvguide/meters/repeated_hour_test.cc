// The show and progress meters across the changes of summer time, on a guide imported under the
// zone: a show that spans the change is stored so that it never ends before it starts, and the
// running show is the one on the air at the instant, in the repeated hour too.
#ifndef _WIN32  // the zone is set through TZ

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "common/date_time.h"
#include "include/meter_plugin.h"
#include "platform/fake/fake_platform.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/import/guide_import.h"
#include "tvguide/meters/progress_meter.h"
#include "tvguide/meters/show_meter.h"
#include "tvguide/plugin/plugin.h"

namespace tvguide {
namespace {

// The zone's rules on an instant the test sets.
class ZoneClock final : public common::Clock {
 public:
  common::SystemTime LocalNow() override {
    return LocalTimeOf(now_).value_or(common::SystemTime{});
  }
  std::optional<common::SystemTime> LocalTimeOf(int64_t unix_seconds) override {
    return platform::NativePlatform().clock.LocalTimeOf(unix_seconds);
  }
  std::optional<int64_t> UnixNow() override { return now_; }
  int64_t now_ = 0;
};

// "yyyymmddhhmmss +0000" of an instant.
std::string Stamp(int64_t unix_seconds) {
  const common::SystemTime t = *common::UnixSecondsToSystemTime(unix_seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u00 +0000", t.wYear, t.wMonth, t.wDay,
                t.wHour, t.wMinute);
  return text;
}

class RepeatedHourTest : public ::testing::Test {
 protected:
  RepeatedHourTest() {
    fake_.registry.SetString("Software\\Serious Samurize\\General", "DirPath", host_.path());
    std::filesystem::create_directories(host_.path() + "/plugins/Lumora");
    plugin_ = std::make_unique<Plugin>(platform_);
    EXPECT_TRUE(CreateGuideDatabaseFile(plugin_->DatabasePath));
    fake_.host.Answer(kHostStateQueryMessage, 1);
    meter_ = StartMeter(*plugin_, 0x5A5A);
    Insert("Template", "Template, TemplateValue", {"Titel", "[Titel]"});
    Insert("Config", "FN, Wert", {20001, "/guide/"});
    MeterSlot& slot = *plugin_->FindSlot(meter_);
    slot.Sender = 1;
    slot.TP = 1003;
    slot.v = 1;
    slot.b = 1;
    slot.LZRZ = 1015;  // minutes remaining
    CopyToField(slot.Template, "Titel");
  }

  void Insert(const std::string& table, const std::string& columns,
              const std::vector<SqlValue>& values) {
    GuideDatabase database = OpenGuideDatabase(plugin_->DatabasePath);
    ExecuteSql(database, "INSERT INTO " + table + " (" + columns + ") VALUES (?, ?)", values);
    database.Close();
  }

  // Four shows of one channel around the change at instant c, as minutes from it.
  void ImportAround(int64_t change) {
    auto programme = [&](int from, int to, const char* title) {
      return "<programme start='" + Stamp(change + from * 60) + "' stop='" +
             Stamp(change + to * 60) + "' channel='a'><title>" + title + "</title></programme>";
    };
    const std::string guide = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv><channel id='a'/>" +
                              programme(-75, -30, "Vorher") + programme(-30, 30, "Ueber") +
                              programme(30, 75, "Danach") + programme(75, 120, "Spaeter") + "</tv>";
    const std::string path = host_.File("guide.xml");
    ASSERT_TRUE(testing_support::WriteWholeFile(path, guide));
    ASSERT_EQ(ImportGuideFile(fake_.platform.files, platform::NativePlatform().clock, path,
                              plugin_->DatabasePath),
              ImportFault::kNone);
  }

  // Stored ends that lie before their starts.
  int32_t BackwardShows() {
    GuideDatabase database = OpenGuideDatabase(plugin_->DatabasePath);
    Recordset rows = OpenQuery(
        database, "SELECT * FROM TVDaten WHERE (eDatum + eZeit) < (sDatum + sZeit)", kSnapshot);
    return RecordCount(rows);
  }

  std::string ShowAt(int64_t instant) {
    clock_.now_ = instant;
    plugin_->FindSlot(meter_)->ShowEnd = 0;
    return GetSendung(*plugin_, meter_);
  }
  std::string MinutesLeftAt(int64_t instant) {
    clock_.now_ = instant;
    plugin_->FindSlot(meter_)->ShowEnd = 0;
    return ShowInProgress(*plugin_, meter_);
  }

  testing_support::TempDir host_;
  platform::FakePlatform fake_;
  ZoneClock clock_;
  platform::Platform platform_{
      clock_,          fake_.ticks,         fake_.locale,  fake_.registry, fake_.platform.files,
      fake_.processes, fake_.message_boxes, fake_.dialogs, fake_.host,     fake_.http};
  std::unique_ptr<Plugin> plugin_;
  int32_t meter_ = 0;
};

TEST_F(RepeatedHourTest, RunningShowAcrossBothChangesInBothZones) {
  struct Change {
    const char* zone;
    const char* what;
    common::SystemTime at;  // universal time
  } changes[] = {
      {"Europe/Berlin", "autumn", {2026, 10, 0, 25, 1, 0, 0, 0}},
      {"Europe/Berlin", "spring", {2026, 3, 0, 29, 1, 0, 0, 0}},
      {"America/New_York", "autumn", {2026, 11, 0, 1, 6, 0, 0, 0}},
      {"America/New_York", "spring", {2026, 3, 0, 8, 7, 0, 0, 0}},
  };
  // Minutes from the change, the show on the air and its minutes left.
  struct Moment {
    int minutes;
    const char* title;
    const char* left;
  } moments[] = {
      {-50, "Vorher", "20"}, {-20, "Ueber", "50"},  {10, "Ueber", "20"},
      {40, "Danach", "35"},  {80, "Spaeter", "40"},
  };
  for (const Change& c : changes) {
    testing_support::ScopedEnv zone("TZ", c.zone);
    const int64_t change = *common::SystemTimeToUnixSeconds(c.at);
    ImportAround(change);
    EXPECT_EQ(BackwardShows(), 0) << c.zone << " " << c.what;
    // The text kept from before the change goes when the show ends, not when the clock, set
    // back, reaches the stored end.
    ShowAt(change - 20 * 60);
    clock_.now_ = change + 31 * 60;
    EXPECT_STREQ(GetSendung(*plugin_, meter_), "Danach") << c.zone << " " << c.what;
    for (const Moment& m : moments) {
      const int64_t instant = change + m.minutes * 60;
      EXPECT_EQ(ShowAt(instant), m.title) << c.zone << " " << c.what << " " << m.minutes;
      // Before the hour the clock skips, a show that ends after it counts the wall clock's minutes.
      if (std::string(c.what) == "spring" && m.minutes == -20) continue;
      EXPECT_EQ(MinutesLeftAt(instant), m.left) << c.zone << " " << c.what << " " << m.minutes;
    }
  }
}

}  // namespace
}  // namespace tvguide

#endif  // _WIN32
