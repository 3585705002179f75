// Show meter and progress meter on a guide of 150 channels over 14 days (70 050 programmes):
// a lookup (cache expired) and an answer from the cache.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/sample_guide.h"
#include "common/date_time.h"
#include "include/meter_plugin.h"
#include "platform/fake/fake_platform.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/meters/progress_meter.h"
#include "tvguide/meters/show_meter.h"
#include "tvguide/plugin/guide_config.h"
#include "tvguide/plugin/guide_config_rows.h"
#include "tvguide/plugin/plugin.h"

namespace {

// Sets up one meter on the sample guide, with a fake clock and host, for all benchmarks here.
// Those named Lookup clear ShowEnd before every call to force a new search, while those named
// Cached clear it once, make one untimed call and then time repeated answers. The rest time single
// parts of a lookup or the bare SQLite query as a lower bound. Since the meter's slot is shared, a
// benchmark that changes a setting others depend on has to put it back.
struct Guide {
  Guide() {
    char pattern[] = "/tmp/show-meter-bench-XXXXXX";
    folder = mkdtemp(pattern);
    std::filesystem::create_directories(folder + "/plugins/Lumora");
    fake.registry.SetString("Software\\Serious Samurize\\General", "DirPath", folder);
    plugin = std::make_unique<tvguide::Plugin>(fake.platform);
    tvguide::CreateGuideDatabaseFile(plugin->DatabasePath);
    bench::FillGuide(plugin->DatabasePath, {2026, 12, 0, 15, 0, 0, 0, 0});
    // Seven days into the guide. Channel 75 has offset 525 % 43 = 9 minutes, so its show 262 is
    // running, from 19:55 to 20:38.
    fake.clock.Set(2026, 12, 22, 20, 30, 20);
    fake.host.Answer(kHostStateQueryMessage, 1);
    meter = tvguide::StartMeter(*plugin, 1);
    tvguide::MeterSlot& slot = *plugin->FindSlot(meter);
    // Channel and clock time appear again as literals in the ShowQueryText calls below; they must
    // agree for the timings to be comparable.
    slot.Sender = 75;
    slot.TP = 1003;
    slot.v = 1;
    slot.b = 3;
    slot.LZRZ = 1016;
    // Must be the name of the template row that FillGuide writes.
    tvguide::CopyToField(slot.Template, "Abend");
  }
  ~Guide() {
    plugin.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  // Looks the slot up on each call instead of keeping a pointer, so loops that call it time one
  // FindSlot per iteration too.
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

// v 1, b state.range(0).
void BM_GetSendungLookup(benchmark::State& state) {
  Guide& guide = TheGuide();
  guide.slot().b = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    guide.slot().ShowEnd = 0;
    benchmark::DoNotOptimize(tvguide::GetSendung(*guide.plugin, guide.meter));
  }
  // The template prints [Titel], and the sample titles read "Sendung 262" and so on, so this word
  // shows that a programme reached the text.
  if (std::string(guide.slot().OutputText).find("Sendung") == std::string::npos) {
    state.SkipWithError("the lookup found no show");
  }
  // Back to the constructor's value; otherwise the benchmarks after Arg(10) would run with 10.
  guide.slot().b = 3;
}
BENCHMARK(BM_GetSendungLookup)->Arg(3)->Arg(10)->Unit(benchmark::kMicrosecond);

// The floor of a lookup: the same query on a connection that stays open, prepared once (as the
// guide's statement cache keeps it), stepped to the b-th show and every column of those shows read
// as stored (texts as text, numbers as numbers), nothing else.
void BM_BareShowQuery(benchmark::State& state) {
  Guide& guide = TheGuide();
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database. A failed open
  // can still leave a handle, hence the close in the error branch.
  if (sqlite3_open_v2(guide.plugin->DatabasePath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
      SQLITE_OK) {
    state.SkipWithError("cannot open the guide");
    sqlite3_close(db);
    return;
  }
  const std::string query =
      tvguide::ShowQueryText(75, *common::SystemTimeToOleDate({2026, 12, 0, 22, 20, 30, 20, 0}));
  const int shows = static_cast<int>(state.range(0));
  double read = 0;
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr);
  for (auto _ : state) {
    // The previous pass usually stops in the middle of the result; the reset starts again at the
    // first row and keeps the compiled statement.
    sqlite3_reset(statement);
    // The row limit is tested before the step, so with 3 shows there are at most three steps and
    // no fourth row is fetched.
    for (int row = 0; row < shows && sqlite3_step(statement) == SQLITE_ROW; ++row) {
      for (int column = 0; column < sqlite3_column_count(statement); ++column) {
        if (sqlite3_column_type(statement, column) == SQLITE_TEXT) {
          // Text first, then its byte count: SQLite then reports the length of that same UTF-8
          // text.
          benchmark::DoNotOptimize(sqlite3_column_text(statement, column));
          read += sqlite3_column_bytes(statement, column);
        } else {
          // Also takes NULL columns, which SQLite reads as 0.0.
          read += sqlite3_column_double(statement, column);
        }
      }
    }
  }
  sqlite3_finalize(statement);
  benchmark::DoNotOptimize(read);
  sqlite3_close(db);
}
// The same arguments as BM_GetSendungLookup, so each lookup has its floor to compare with.
BENCHMARK(BM_BareShowQuery)->Arg(3)->Arg(10)->Unit(benchmark::kMicrosecond);

void BM_GetSendungCached(benchmark::State& state) {
  Guide& guide = TheGuide();
  guide.slot().ShowEnd = 0;
  // Fills the cache outside the timing. Nothing in the loop moves the fake clock or clears ShowEnd
  // again.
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
  // ShowEnd was cleared before the last call, so a 0 here means that this call set no end time.
  if (guide.slot().ShowEnd == 0) state.SkipWithError("the lookup found no show");
}
BENCHMARK(BM_ShowInProgressLookup)->Unit(benchmark::kMicrosecond);

void BM_ShowInProgressCached(benchmark::State& state) {
  Guide& guide = TheGuide();
  // The same 1 that the fake host is set to answer in Guide's constructor.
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
  // Opened outside the loop, so that opening, timed in BM_OpenAndClose, is not counted again.
  tvguide::GuideDatabase database = tvguide::OpenGuideDatabase(guide.plugin->DatabasePath);
  const std::string query =
      tvguide::ShowQueryText(75, *common::SystemTimeToOleDate({2026, 12, 0, 22, 20, 30, 20, 0}));
  for (auto _ : state) {
    // Lives for one iteration, so its destruction is timed too. Unlike BM_BareShowQuery, this asks
    // for the record count and reads no columns.
    tvguide::Recordset shows = tvguide::OpenQuery(database, query, tvguide::kSnapshot);
    benchmark::DoNotOptimize(tvguide::RecordCount(shows));
  }
}
BENCHMARK(BM_ShowQuery)->Unit(benchmark::kMicrosecond);

void BM_LookupTemplateText(benchmark::State& state) {
  Guide& guide = TheGuide();
  // Receives the plugin rather than an open database, so the time covers whatever access the
  // lookup makes itself.
  for (auto _ : state) benchmark::DoNotOptimize(tvguide::LookupTemplateText(*guide.plugin, 1));
}
BENCHMARK(BM_LookupTemplateText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
