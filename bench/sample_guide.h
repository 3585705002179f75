// The show meters' benchmark guide: 150 channels x 467 programmes of 43 minutes (14 days), four
// favourites, one template "Abend" and the configuration rows the meters read.
#ifndef BENCH_SAMPLE_GUIDE_H_
#define BENCH_SAMPLE_GUIDE_H_

#include <string>
#include <utility>

#include "common/date_time.h"
#include "tvguide/database/guide_database.h"

namespace bench {

// Fills a guide database with a fixed sample: back-to-back programmes on numbered channels, then a
// template, favourite words and configuration rows. FillGuide writes one table after another
// through a single recordset variable, closed before it is opened on the next table, and closes
// the database last. The queried tables must exist by then, so a caller creates the database file
// first.
constexpr int kChannels = 150;
constexpr int kShowsPerChannel = 467;  // 43 minutes each: 14 days
constexpr int kShowMinutes = 43;

inline std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// The guide starts on the given day at 00:00.
inline void FillGuide(const std::string& path, const common::SystemTime& first) {
  // OLE dates count in days, so minutes are added below as fractions of 1440. The result is
  // dereferenced unchecked: first must be a valid date.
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
    // Shifts the channels against each other by 0 to 42 minutes: channel 1 starts at 00:07,
    // channel 7 at 00:06 (49 % 43), channel 43 at 00:00.
    const int offset = (channel * 7) % kShowMinutes;
    for (int show = 0; show < kShowsPerChannel; ++show) {
      // Computed from the show's index rather than added up, so rounding errors do not pile up
      // over 467 shows.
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
  // \xE4 is the single Latin-1 byte for the umlaut, not UTF-8; the escape ends at the n, which is
  // no hex digit.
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
  // Only the first pair spells out its type; the list's element type is deduced from it.
  for (const auto& [item, value] : {std::pair{20001, "/guide/"}, {20006, "*"}, {20007, "20:15"}}) {
    rows.AddNew();
    SetFieldByName(rows, "FN", item);
    SetFieldByName(rows, "Wert", value);
    rows.Update();
  }
  rows.Close();
  database.Close();
}

}  // namespace bench

#endif  // BENCH_SAMPLE_GUIDE_H_
