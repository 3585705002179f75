// Show meter and progress meter on a guide of 150 channels over 14 days (70 050 programmes):
// a lookup (cache expired) and an answer from the cache.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "common/date_time.h"
#include "include/meter_plugin.h"
#include "platform/fake/fake_platform.h"
#include "tvguide/guide_config.h"
#include "tvguide/guide_database.h"
#include "tvguide/plugin.h"
#include "tvguide/progress_meter.h"
#include "tvguide/show_meter.h"

namespace {

constexpr int kChannels = 150;
constexpr int kShowsPerChannel = 467;  // 43 minutes each: 14 days
constexpr int kShowMinutes = 43;

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// The guide starts on 15.12.2026 at 00:00.
void FillGuide(const std::string& path) {
  const common::SystemTime first{2026, 12, 0, 15, 0, 0, 0, 0};
  const double day_zero = *common::SystemTimeToOleDate(first);
  tvguide::GuideDatabase database = tvguide::OpenGuideDatabase(path);
  tvguide::Recordset rows =
      tvguide::OpenQuery(database, "SELECT * FROM TVDaten;", tvguide::kDynaset);
  auto date_text = [](const common::SystemTime& t) {
    return TwoDigits(t.wDay) + "/" + TwoDigits(t.wMonth) + "/" + std::to_string(t.wYear);
  };
  auto time_text = [](const common::SystemTime& t) {
    return TwoDigits(t.wHour) + ":" + TwoDigits(t.wMinute) + ":" + TwoDigits(t.wSecond);
  };
  for (int channel = 1; channel <= kChannels; ++channel) {
    const int offset = (channel * 7) % kShowMinutes;
    for (int show = 0; show < kShowsPerChannel; ++show) {
      const double start = day_zero + (offset + show * kShowMinutes) / 1440.0;
      const common::SystemTime s = common::OleDateToSystemTime(start);
      const common::SystemTime e = common::OleDateToSystemTime(start + kShowMinutes / 1440.0);
      rows.AddNew();
      SetFieldByName(rows, "ID", channel);
      SetFieldByName(rows, "sDatum", date_text(s));
      SetFieldByName(rows, "sZeit", time_text(s));
      SetFieldByName(rows, "eDatum", date_text(e));
      SetFieldByName(rows, "eZeit", time_text(e));
      SetFieldByName(rows, "Titel", "Sendung " + std::to_string(show));
      SetFieldByName(rows, "Desc", "Eine Beschreibung der Sendung mit einigen Worten mehr.");
      SetFieldByName(rows, "Land", "D");
      SetFieldByName(rows, "Categorie", "Film");
      rows.Update();
    }
  }
  rows.Close();
  rows = tvguide::OpenQuery(database, "SELECT * FROM Template;", tvguide::kDynaset);
  rows.AddNew();
  SetFieldByName(rows, "Template", "Abend");
  SetFieldByName(rows, "TemplateValue", "[Showstart] [Titel] ([Showl\xE4nge] min, [Land])\r\n");
  rows.Update();
  rows.Close();
  rows = tvguide::OpenQuery(database, "SELECT * FROM Favorit;", tvguide::kDynaset);
  for (const char* word : {"Krimi", "Tatort", "Sport", "Nachrichten"}) {
    rows.AddNew();
    SetFieldByName(rows, "Fav", word);
    rows.Update();
  }
  rows.Close();
  rows = tvguide::OpenQuery(database, "SELECT * FROM Config;", tvguide::kDynaset);
  for (const auto& [item, value] : {std::pair{20001, "/guide/"}, {20006, "*"}, {20007, "20:15"}}) {
    rows.AddNew();
    SetFieldByName(rows, "FN", item);
    SetFieldByName(rows, "Wert", value);
    rows.Update();
  }
  rows.Close();
  database.Close();
}

struct Guide {
  Guide() {
    char pattern[] = "/tmp/show-meter-bench-XXXXXX";
    folder = mkdtemp(pattern);
    std::filesystem::create_directories(folder + "/plugins/Lumora");
    fake.registry.SetString("Software\\Serious Samurize\\General", "DirPath", folder);
    plugin = std::make_unique<tvguide::Plugin>(fake.platform);
    tvguide::CreateGuideDatabaseFile(plugin->DatabasePath);
    FillGuide(plugin->DatabasePath);
    fake.clock.Set(2026, 12, 22, 20, 30, 20);
    fake.host.Answer(kHostStateQueryMessage, 1);
    meter = tvguide::StartMeter(*plugin, 1);
    tvguide::MeterSlot& slot = *plugin->FindSlot(meter);
    slot.Sender = 75;
    slot.TP = 1003;
    slot.v = 1;
    slot.b = 3;
    slot.LZRZ = 1016;
    tvguide::CopyToField(slot.Template, "Abend");
  }
  ~Guide() {
    plugin.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  tvguide::MeterSlot& slot() { return *plugin->FindSlot(meter); }

  std::string folder;
  platform::FakePlatform fake;
  std::unique_ptr<tvguide::Plugin> plugin;
  int32_t meter = 0;
};

Guide& TheGuide() {
  static Guide guide;  // built once for every benchmark, removed at exit
  return guide;
}

void BM_GetSendungLookup(benchmark::State& state) {
  Guide& guide = TheGuide();
  for (auto _ : state) {
    guide.slot().ShowEnd = 0;
    benchmark::DoNotOptimize(tvguide::GetSendung(*guide.plugin, guide.meter));
  }
  if (std::string(guide.slot().OutputText).find("Sendung") == std::string::npos) {
    state.SkipWithError("the lookup found no show");
  }
}
BENCHMARK(BM_GetSendungLookup)->Unit(benchmark::kMicrosecond);

void BM_GetSendungCached(benchmark::State& state) {
  Guide& guide = TheGuide();
  guide.slot().ShowEnd = 0;
  tvguide::GetSendung(*guide.plugin, guide.meter);
  for (auto _ : state) benchmark::DoNotOptimize(tvguide::GetSendung(*guide.plugin, guide.meter));
}
BENCHMARK(BM_GetSendungCached)->Unit(benchmark::kMicrosecond);

void BM_ShowInProgressLookup(benchmark::State& state) {
  Guide& guide = TheGuide();
  for (auto _ : state) {
    guide.slot().ShowEnd = 0;
    benchmark::DoNotOptimize(tvguide::ShowInProgress(*guide.plugin, guide.meter));
  }
  if (guide.slot().ShowEnd == 0) state.SkipWithError("the lookup found no show");
}
BENCHMARK(BM_ShowInProgressLookup)->Unit(benchmark::kMicrosecond);

void BM_ShowInProgressCached(benchmark::State& state) {
  Guide& guide = TheGuide();
  guide.plugin->LastHostAnswer = 1;
  guide.slot().ShowEnd = 0;
  tvguide::ShowInProgress(*guide.plugin, guide.meter);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tvguide::ShowInProgress(*guide.plugin, guide.meter));
  }
}
BENCHMARK(BM_ShowInProgressCached)->Unit(benchmark::kMicrosecond);

// The parts of a lookup: one open and close, the programme query of a channel, one template.
void BM_OpenAndClose(benchmark::State& state) {
  Guide& guide = TheGuide();
  for (auto _ : state) {
    tvguide::GuideDatabase database = tvguide::OpenGuideDatabase(guide.plugin->DatabasePath);
    database.Close();
  }
}
BENCHMARK(BM_OpenAndClose)->Unit(benchmark::kMicrosecond);

void BM_ShowQuery(benchmark::State& state) {
  Guide& guide = TheGuide();
  tvguide::GuideDatabase database = tvguide::OpenGuideDatabase(guide.plugin->DatabasePath);
  const std::string query =
      tvguide::ShowQueryText(75, *common::SystemTimeToOleDate({2026, 12, 0, 22, 20, 30, 20, 0}));
  for (auto _ : state) {
    tvguide::Recordset shows = tvguide::OpenQuery(database, query, tvguide::kSnapshot);
    benchmark::DoNotOptimize(tvguide::RecordCount(shows));
  }
}
BENCHMARK(BM_ShowQuery)->Unit(benchmark::kMicrosecond);

void BM_LookupTemplateText(benchmark::State& state) {
  Guide& guide = TheGuide();
  for (auto _ : state) benchmark::DoNotOptimize(tvguide::LookupTemplateText(*guide.plugin, 1));
}
BENCHMARK(BM_LookupTemplateText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
