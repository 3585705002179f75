// The programme search over a guide of 148 channels x 500 programmes (74 000 rows): a term that
// matches nothing (every row read in all 14 searched columns), a rare one, a digit that matches
// through the number texts, and one that matches every row.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/date_time.h"
#include "platform/fake/fake_platform.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/dialogs/guide_dialogs.h"
#include "tvguide/plugin/plugin.h"

namespace {

// Times SearchProgrammes for several terms on one generated guide in a temporary folder. The first
// benchmark to run builds the guide through TheGuide, and the later ones share it. Search runs the
// timed loop, then counts the lines of the last result and, where a count is given, compares it
// with what FillGuide's texts must yield. Those texts and the expected counts therefore have to
// change together.
constexpr int kChannels = 148;
constexpr int kShowsPerChannel = 500;
constexpr int kShowMinutes = 40;

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// Written as the imports write them; the guide starts on 15.12.2026 at 00:00.
void FillGuide(const std::string& path) {
  // Year, month, day of the week, day: the 0 in third place is the weekday, left unset.
  const double day_zero = *common::SystemTimeToOleDate({2026, 12, 0, 15, 0, 0, 0, 0});
  tvguide::GuideDatabase database = tvguide::OpenGuideDatabase(path);
  tvguide::Recordset channels =
      tvguide::OpenQuery(database, "SELECT * FROM Sender;", tvguide::kDynaset);
  for (int channel = 1; channel <= kChannels; ++channel) {
    channels.AddNew();
    SetFieldByName(channels, "ID", channel);
    SetFieldByName(channels, "SenderID", "sender" + std::to_string(channel) + ".example");
    SetFieldByName(channels, "SenderName", "Sender " + std::to_string(channel));
    channels.Update();
  }
  channels.Close();
  tvguide::Recordset rows =
      tvguide::OpenQuery(database, "SELECT * FROM TVDaten;", tvguide::kDynaset);
  auto date_text = [](const common::SystemTime& t) {
    return TwoDigits(t.wDay) + "/" + TwoDigits(t.wMonth) + "/" + std::to_string(t.wYear);
  };
  auto time_text = [](const common::SystemTime& t) {
    return TwoDigits(t.wHour) + ":" + TwoDigits(t.wMinute) + ":" + TwoDigits(t.wSecond);
  };
  for (int channel = 1; channel <= kChannels; ++channel) {
    for (int show = 0; show < kShowsPerChannel; ++show) {
      // Channels start 0 to 6 minutes after midnight, and their shows follow without a gap: show 2
      // of channel 8 starts at 1 + 2 * 40 = 81 minutes, 01:21.
      const double start = day_zero + (channel % 7 + show * kShowMinutes) / 1440.0;
      const common::SystemTime s = common::OleDateToSystemTime(start);
      const common::SystemTime e = common::OleDateToSystemTime(start + kShowMinutes / 1440.0);
      rows.AddNew();
      SetFieldByName(rows, "ID", channel);
      SetFieldByName(rows, "sDatum", date_text(s));
      SetFieldByName(rows, "sZeit", time_text(s));
      SetFieldByName(rows, "eDatum", date_text(e));
      SetFieldByName(rows, "eZeit", time_text(e));
      SetFieldByName(rows, "showview", std::to_string(100000 + show));
      // Shows 0, 100, 200, 300 and 400 of each channel get the rare title, 5 * 148 = 740 rows. No
      // other field may contain the word, or BM_SearchRareTitle's count no longer holds.
      SetFieldByName(rows, "Titel", show % 100 == 0 ? "Tatort" : "Sendung " + std::to_string(show));
      // BM_SearchEveryRow relies on this text holding its term in every row.
      SetFieldByName(rows, "Desc",
                     "Eine Beschreibung der Sendung mit einigen Worten mehr, wie sie ein Grabber "
                     "aus dem Programmheft liefert.");
      SetFieldByName(rows, "Date", "2019");
      SetFieldByName(rows, "Land", "D");
      SetFieldByName(rows, "Categorie", "Film");
      SetFieldByName(rows, "Credits", "Regie: Anna Beispiel; Darsteller: Bert Muster, Carla Probe");
      SetFieldByName(rows, "episodenNr", "1.2.");
      SetFieldByName(rows, "subtitel", "Folge " + std::to_string(show));
      rows.Update();
    }
  }
  rows.Close();
  database.Close();
}

struct Guide {
  Guide() {
    // A writable array, because mkdtemp replaces the six X in place.
    char pattern[] = "/tmp/search-bench-XXXXXX";
    folder = mkdtemp(pattern);
    std::filesystem::create_directories(folder + "/plugins/Lumora");
    // Set before the plugin is built: DatabasePath is read straight after the constructor, with no
    // step between that could still supply the folder.
    fake.registry.SetString("Software\\Serious Samurize\\General", "DirPath", folder);
    plugin = std::make_unique<tvguide::Plugin>(fake.platform);
    tvguide::CreateGuideDatabaseFile(plugin->DatabasePath);
    FillGuide(plugin->DatabasePath);
  }
  ~Guide() {
    // The plugin goes first, so that it is gone before its folder is deleted. The error_code
    // overload keeps a failed removal from throwing out of the destructor, which would end the
    // process.
    plugin.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  std::string folder;
  // Declared before plugin, which is constructed with fake.platform, so that it is destroyed after
  // it.
  platform::FakePlatform fake;
  std::unique_ptr<tvguide::Plugin> plugin;
};

Guide& TheGuide() {
  // The library may call a benchmark function several times to settle the iteration count; the
  // static keeps that from refilling 74 000 rows each time.
  static Guide guide;  // built once for every benchmark, removed at exit
  return guide;
}

// An expected_lines of 0 switches the check off; the count then only appears as a counter.
void Search(benchmark::State& state, const char* term, size_t expected_lines) {
  Guide& guide = TheGuide();
  // Outlives the loop so that the last result can be counted outside the timing.
  std::string result;
  for (auto _ : state) {
    result = tvguide::SearchProgrammes(*guide.plugin, term);
    benchmark::DoNotOptimize(result.data());
  }
  size_t lines = 0;
  // Adds 1 for each carriage return, so the check takes one of them per programme found.
  for (char c : result) lines += c == '\r';
  state.counters["lines"] = static_cast<double>(lines);
  if (expected_lines != 0 && lines != expected_lines) state.SkipWithError("unexpected result");
}

void BM_SearchNoMatch(benchmark::State& state) { Search(state, "Gibt es nicht", 0); }
BENCHMARK(BM_SearchNoMatch)->Unit(benchmark::kMillisecond);

void BM_SearchRareTitle(benchmark::State& state) {
  // 74 000 / 100 = 740 equals the rows FillGuide writes only while the shows per channel are a
  // multiple of 100: 550 would give 888 such rows, but 814 here.
  Search(state, "tatort", kChannels * kShowsPerChannel / 100);
}
BENCHMARK(BM_SearchRareTitle)->Unit(benchmark::kMillisecond);

void BM_SearchDigit(benchmark::State& state) { Search(state, "7", 0); }
BENCHMARK(BM_SearchDigit)->Unit(benchmark::kMillisecond);

void BM_SearchEveryRow(benchmark::State& state) {
  // Expects 74 000 lines, so building a long result is part of this time.
  Search(state, "beschreibung", kChannels * kShowsPerChannel);
}
BENCHMARK(BM_SearchEveryRow)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
