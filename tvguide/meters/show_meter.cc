#include "tvguide/meters/show_meter.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/ascii_text.h"
#include "common/date_time.h"
#include "common/number_text.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/meters/repeated_hour.h"
#include "tvguide/meters/show_template.h"
#include "tvguide/plugin/guide_config.h"
#include "tvguide/plugin/guide_config_rows.h"

namespace tvguide {
namespace {

// The text of all listed shows is searched for favourites up to about this size.
constexpr size_t kSearchedTextLimit = size_t{1} << 20;

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

double QueriedMoment(common::OleDate moment) { return common::NumberTextValue(moment); }

Recordset OpenShowQuery(GuideDatabase& database, int32_t channel, common::OleDate now) {
  return OpenQuery(database,
                   "SELECT * FROM TVDaten WHERE TVDaten.ID=? AND (eDatum + eZeit)>? ORDER BY "
                   "TVDaten.SDatum, TVDaten.SZeit;",
                   kSnapshot, {channel, QueriedMoment(now)});
}

Recordset OpenPrimetimeQuery(GuideDatabase& database, int32_t channel, common::OleDate primetime) {
  return OpenQuery(database,
                   "SELECT * FROM TVDaten WHERE TVDaten.ID=? AND (sDatum + sZeit)>=? ORDER BY "
                   "TVDaten.SDatum, TVDaten.SZeit;",
                   kSnapshot, {channel, QueriedMoment(primetime)});
}

common::OleDate TodaysPrimetime(Plugin& plugin) {
  common::Clock& clock = plugin.platform.clock;
  std::string& start = plugin.config.PrimetimeStart;
  // A missing row loads as " 0"; the default stays in the configuration.
  if (start.size() < 3) start = "20:15";
  // One reading of the clock, so that midnight cannot mix two days.
  const std::string today = common::NowText(clock);
  const std::string text = std::to_string(common::DayOf(today, clock)) + "." +
                           std::to_string(common::MonthOf(today, clock)) + "." +
                           std::to_string(common::YearOf(today, clock)) + " " +
                           std::string(TrimSpaces(start));
  return common::ParseDateTime(text, clock);
}

namespace {

// MentionsFavourite of texts with a to z already in upper case.
bool FoldedTextMentions(std::string_view folded_text, std::string_view folded_word) {
  return !folded_text.empty() && folded_text.find(folded_word) != std::string_view::npos;
}

}  // namespace

bool MentionsFavourite(std::string_view text, std::string_view word) {
  return !text.empty() && common::ContainsIgnoringAsciiCase(text, word);
}

namespace {

// The first field of every Favorit row with a to z in upper case, read once while the file is
// unchanged.
const std::vector<std::string>& KeptFavourites(Plugin& plugin, GuideDatabase& database) {
  KeptRows& kept = plugin.kept_rows;
  kept.Renew(database);
  if (!kept.favourites) {
    std::vector<std::string> words;
    Recordset favourites = OpenQuery(database, "Select * from Favorit;", kSnapshot);
    for (; favourites.HasCurrent(); favourites.MoveNext()) {
      words.push_back(common::UpperAscii(FieldText(favourites, 0)));
    }
    favourites.Close();
    kept.favourites = std::move(words);
  }
  return *kept.favourites;
}

}  // namespace

void MarkFavourites(Plugin& plugin, std::string_view text, int32_t meter_id,
                    GuideDatabase& database) {
  if (plugin.config.FavouriteMarker.empty()) LoadGuideConfig(plugin);
  MeterSlot& slot = *plugin.FindSlot(meter_id);
  CopyToField(slot.FavouriteMark, "");
  const std::string folded = common::UpperAscii(text);
  for (const std::string& favourite : KeptFavourites(plugin, database)) {
    if (FoldedTextMentions(folded, favourite)) {
      CopyToField(slot.FavouriteMark, plugin.config.FavouriteMarker);
      break;
    }
  }
}

void MarkFavourites(Plugin& plugin, std::string_view text, int32_t meter_id) {
  GuideDatabase database = OpenGuideDatabase(plugin.DatabasePath);
  MarkFavourites(plugin, text, meter_id, database);
  database.Close();
}

namespace {

// The most records whose ends are compared with the kept lookup's.
constexpr int64_t kComparedRecords = 64;

// The records a lookup passes: those skipped before position v and those listed up to b.
int64_t RecordsPassed(const MeterSlot& slot) {
  const int64_t skipped = slot.v >= 1 ? int64_t{slot.v} - 1 : 0;
  return skipped + std::max<int64_t>(0, int64_t{slot.b} - slot.v + 1);
}

// The stored ends of the records the lookup passes, from the first; nullopt when there are too
// many or one is not a number SQLite compares exactly as read here. The recordset is left at its
// first record.
std::optional<std::vector<double>> PassedEnds(Recordset& shows, const MeterSlot& slot) {
  const int64_t passed = RecordsPassed(slot);
  if (passed > kComparedRecords) return std::nullopt;
  std::optional<std::vector<double>> ends(std::in_place);
  ends->reserve(static_cast<size_t>(passed) * 2);
  for (int64_t i = 0; i < passed && shows.HasCurrent(); ++i, shows.MoveNext()) {
    const std::optional<double> date = FieldExactNumber(shows, 3);
    const std::optional<double> time = FieldExactNumber(shows, 4);
    if (!date || !time) {
      ends.reset();
      break;
    }
    ends->push_back(*date);
    ends->push_back(*time);
  }
  shows.MoveFirst();
  return ends;
}

// The text of the listed shows, the favourite mark set: every position from v to b expands the
// template with its record.
std::string ListedText(Plugin& plugin, int32_t meter_id, GuideDatabase& database,
                       Recordset& shows) {
  MeterSlot& slot = *plugin.FindSlot(meter_id);
  // Skipping stops at the last show, so a huge v steps no further; only the shows listed are
  // read, none counted.
  SkipRecords(shows, slot.v);

  // Nothing writes during the call, so the template is the same for every position: it is looked
  // up once, on this open, when the first position needs it, and kept while the file is unchanged.
  std::optional<std::string> template_text;
  auto show_template = [&]() -> const std::string& {
    if (!template_text) template_text = KeptTemplateText(plugin, meter_id, database);
    return *template_text;
  };
  // Past the last show every position expands to the same text, so it is expanded once, and the
  // passes end once the text is far beyond the output: a b from a settings file may be huge.
  std::string text;
  std::optional<std::string> past_end;
  for (int64_t position = slot.v; position <= slot.b && text.size() < kSearchedTextLimit;
       ++position) {
    if (shows.HasCurrent()) {
      text += ExpandShowTemplate(show_template(), shows);
      shows.MoveNext();
      continue;
    }
    if (!past_end) past_end = ExpandShowTemplate(show_template(), shows);
    if (past_end->empty()) break;
    text += *past_end;
  }
  MarkFavourites(plugin, text, meter_id, database);
  std::erase(text, '\0');
  text += FieldString(slot.FavouriteMark);
  return text;
}

}  // namespace

const char* GetSendung(Plugin& plugin, int32_t meter_id) {
  plugin.CurrentMeterId = meter_id;
  MeterSlot& slot = *plugin.FindSlot(meter_id);
  common::Clock& clock = plugin.platform.clock;
  const common::OleDate now = common::NowMoment(clock);
  if (now < slot.ShowEnd && plugin.LastHostAnswer == 1) return slot.OutputText;

  if (plugin.config.XmltvFolder.empty()) LoadGuideConfig(plugin);
  GuideDatabase database = OpenGuideDatabase(plugin.DatabasePath);
  Recordset shows;
  std::optional<PresentClock> present;
  ShowTextSettings settings{slot.Sender,
                            slot.TP,
                            slot.v,
                            slot.b,
                            FieldString(slot.Template),
                            plugin.config.FavouriteMarker};
  if (slot.TP == 1003) {
    shows = OpenShowQuery(database, slot.Sender, now);
    present = PresentClockFor(clock, database, slot.Sender, now);
    SkipShowsEndedBeforeTheChange(shows, present, now);
  } else if (slot.TP == 1004) {
    settings.bound = TodaysPrimetime(plugin);
    shows = OpenPrimetimeQuery(database, slot.Sender, settings.bound);
  }
  const ShowSpan first =
      OnPresentClock({FieldLeadingNumber(shows, 2) + FieldLeadingNumber(shows, 1),
                      FieldLeadingNumber(shows, 4) + FieldLeadingNumber(shows, 3)},
                     present);
  slot.ShowEnd = KeptUntil(clock, now, first.end);
  slot.ShowStart = first.start;

  // The same records as the last lookup's give its text again. Around a clock change records
  // are read on the present clock, and an empty marker is first loaded: both take the long way.
  const FileStamp stamp = database.stamp();
  std::optional<std::vector<double>> ends;
  if (!present && !settings.marker.empty()) ends = PassedEnds(shows, slot);
  auto kept = plugin.kept_show_texts.find(meter_id);
  if (ends && kept != plugin.kept_show_texts.end() && kept->second.stamp == stamp &&
      kept->second.settings == settings && kept->second.ends == *ends) {
    CopyToField(slot.FavouriteMark, kept->second.mark);
    CopyToField(slot.OutputText, kept->second.text);
  } else {
    const std::string text = ListedText(plugin, meter_id, database, shows);
    CopyToField(slot.OutputText, text);
    if (ends) {
      plugin.kept_show_texts[meter_id] = {stamp, std::move(settings), std::move(*ends),
                                          FieldString(slot.OutputText),
                                          FieldString(slot.FavouriteMark)};
    } else {
      plugin.kept_show_texts.erase(meter_id);
    }
  }
  shows.Close();
  database.Close();

  plugin.LastHostAnswer = HostStateQuery(plugin);
  return slot.OutputText;
}

}  // namespace tvguide
