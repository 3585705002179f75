#include "tvguide/meters/download_meter.h"

#include <filesystem>
#include <string>

#include "tests/tvguide/guide_update_fixture.h"

namespace tvguide {
namespace {

class DownloadMeterTest : public GuideUpdateFixture {
 protected:
  std::string Text(int32_t meter_id) { return FieldString(slot(meter_id).OutputText); }
};

TEST_F(DownloadMeterTest, CurrentGuideRepeatsTheTextWhileTheHostAnswersOne) {
  WriteGuide();
  SetGuideWritten(2026, 12, 19, 20, 30, 20);
  plugin().LastHostAnswer = 77;

  // A new meter always runs a step.
  EXPECT_STREQ(Download(plugin(), meter()), kGuideCurrent);
  EXPECT_DOUBLE_EQ(double{slot(meter()).ShowEnd}, Moment("23.12.2026 20:30:20"));
  EXPECT_EQ(HostQueries(), 0u);

  // With the guide gone, only a step would notice.
  std::filesystem::remove(GuideFile("guide.xml"));
  HostAnswers({1});
  EXPECT_EQ(Download(plugin(), meter()), slot(meter()).OutputText);
  EXPECT_EQ(Text(meter()), kGuideCurrent);
  EXPECT_EQ(HostQueries(), 1u);
  EXPECT_TRUE(fake().processes.started().empty());
  EXPECT_EQ(plugin().LastHostAnswer, 77);

  // Any other answer runs a step: it finds the guide stale and asks the host twice more.
  HostAnswers({2});
  EXPECT_STREQ(Download(plugin(), meter()), kDownloadFinished);
  EXPECT_EQ(HostQueries(), 4u);
  EXPECT_TRUE(fake().processes.started().empty());
  EXPECT_EQ(plugin().LastHostAnswer, 77);
}

// A show end already passed, or reached this very second, runs a step without asking the host.
TEST_F(DownloadMeterTest, ShowEndReachedRunsAStep) {
  WriteGuide();
  SetGuideWritten(2026, 12, 19, 20, 30, 20);
  for (const char* end : {"22.12.2026 20:30:19", "22.12.2026 20:30:20"}) {
    SCOPED_TRACE(end);
    slot(meter()).ShowEnd = Moment(end);
    CopyToField(slot(meter()).OutputText, "alt");
    EXPECT_STREQ(Download(plugin(), meter()), kGuideCurrent);
    EXPECT_EQ(HostQueries(), 0u);
  }
}

TEST_F(DownloadMeterTest, PendingRunStepsWhateverTheShowEnd) {
  WriteGuide();
  HostAnswers({1});
  slot(meter()).ShowEnd = Moment("31.12.2026 00:00:00");
  plugin().DownloadRunning = true;
  plugin().grabber_pid = fake().processes.SetRunning("sh");
  EXPECT_STREQ(Download(plugin(), meter()), kDownloadPending);
  EXPECT_STREQ(Download(plugin(), meter()), kDownloadPending);
  fake().processes.Finish(*plugin().grabber_pid, 0);
  EXPECT_STREQ(Download(plugin(), meter()), kDownloadFinished);
  EXPECT_FALSE(plugin().DownloadRunning);
  EXPECT_EQ(Channels(), 2);
}

TEST_F(DownloadMeterTest, TwoMetersShareTheRunButNotTheirTexts) {
  const int32_t first = meter();
  const int32_t second = StartMeter(plugin(), kHostWindow);
  HostAnswers({1});
  fake().processes.on_spawn = [this](const platform::SpawnRequest&) {
    WriteGuide();
    SetGuideWritten(2026, 12, 21, 20, 30, 20);
  };

  EXPECT_STREQ(Download(plugin(), first), kDownloadPending);
  EXPECT_EQ(double{slot(first).ShowEnd}, 0);  // there was no guide yet
  ASSERT_TRUE(plugin().grabber_pid.has_value());

  EXPECT_STREQ(Download(plugin(), second), kDownloadPending);
  EXPECT_DOUBLE_EQ(double{slot(second).ShowEnd}, Moment("25.12.2026 20:30:20"));
  EXPECT_EQ(fake().processes.started().size(), 1u);

  // The run started through the first meter is imported by whichever asks first after its end.
  fake().processes.Finish(*plugin().grabber_pid, 0);
  EXPECT_STREQ(Download(plugin(), second), kDownloadFinished);
  EXPECT_FALSE(plugin().DownloadRunning);
  EXPECT_EQ(Channels(), 2);
  EXPECT_EQ(Text(first), kDownloadPending);

  EXPECT_STREQ(Download(plugin(), first), kGuideCurrent);
  EXPECT_DOUBLE_EQ(double{slot(first).ShowEnd}, Moment("25.12.2026 20:30:20"));
  EXPECT_EQ(Text(second), kDownloadFinished);
  EXPECT_EQ(fake().processes.started().size(), 1u);
}

}  // namespace
}  // namespace tvguide
