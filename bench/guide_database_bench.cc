// Programme import pace: 100 000 TVDaten rows added through AddNew / SetFieldByName / Update in
// one open of the guide database, the commit at Close included.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "tvguide/database/guide_database.h"

namespace {

constexpr int kRows = 100000;

std::string TwoDigits(int value) {
  std::string text = value < 10 ? "0" : "";
  text += std::to_string(value);
  return text;
}

void AddProgrammes(benchmark::State& state) {
  const std::string path =
      (std::filesystem::temp_directory_path() / "guide_database_bench_TV.mdb").string();
  for (auto _ : state) {
    // The old file is removed and a new one created with the clock stopped, so each iteration
    // opens a fresh database and only the work from open to Close is timed.
    state.PauseTiming();
    std::filesystem::remove(path);
    tvguide::CreateGuideDatabaseFile(path);
    state.ResumeTiming();

    tvguide::GuideDatabase database = tvguide::OpenGuideDatabase(path);
    tvguide::Recordset rows =
        tvguide::OpenQuery(database, "Select * from TVDaten", tvguide::kDynaset);
    for (int i = 0; i < kRows; ++i) {
      const int minute = i % 1440;
      // Day of month wraps after 28 days and so is valid for January: row 1440 gives 02/01/2027,
      // row 40320 is back at 01/01/2027.
      const std::string date = TwoDigits(1 + i / 1440 % 28) + "/01/2027";
      const std::string time = TwoDigits(minute / 60) + ":" + TwoDigits(minute % 60) + ":00";
      std::string id = " ";
      id += std::to_string(1 + i % 150);
      rows.AddNew();
      tvguide::SetFieldByName(rows, "ID", id);
      tvguide::SetFieldByName(rows, "sDatum", date);
      tvguide::SetFieldByName(rows, "sZeit", time);
      // The number keeps the day in its whole part and the time of day in its fraction: row 720
      // gives 46388.5 beside the text 12:00:00. It keeps rising where the date text wraps.
      tvguide::SetFieldByName(rows, "start", 46388.0 + i / 1440.0);
      tvguide::SetFieldByName(rows, "eDatum", date);
      tvguide::SetFieldByName(rows, "eZeit", time);
      tvguide::SetFieldByName(rows, "Ende", 46388.0 + (i + 1) / 1440.0);
      tvguide::SetFieldByName(rows, "showview", "");
      // A single byte above 0x7F, which is not valid UTF-8 on its own, so the title is not plain
      // ASCII.
      tvguide::SetFieldByName(rows, "Titel", "Tagesschau \xE4");
      tvguide::SetFieldByName(rows, "OTitel", "");
      tvguide::SetFieldByName(rows, "Desc", "Nachrichten des Tages aus dem In- und Ausland.");
      tvguide::SetFieldByName(rows, "Date", "2027");
      tvguide::SetFieldByName(rows, "Categorie", "Nachrichten");
      tvguide::SetFieldByName(rows, "Land", "D");
      tvguide::SetFieldByName(rows, "episodenNr", "");
      tvguide::SetFieldByName(rows, "subtitel", "");
      tvguide::SetFieldByName(rows, "Credits", "A, B, C");
      tvguide::SetFieldByName(rows, "Audio", "stereo");
      rows.Update();
    }
    // The recordset is closed before the database it was opened on, both still inside the timed
    // part.
    rows.Close();
    database.Close();
  }
  std::filesystem::remove(path);
  // Items are rows, so the report gives rows per second over all iterations.
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(AddProgrammes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
