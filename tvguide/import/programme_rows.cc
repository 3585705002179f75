#include "tvguide/import/programme_rows.h"

#include <libxml/tree.h>

#include <cstring>

#include "tvguide/import/guide_stamp.h"
#include "tvguide/import/stop_stamp.h"

namespace tvguide {
namespace {

using common::XmlNode;
using common::XmlNodeList;

// The children of a programme that the field mapping reads, found in one pass: what
// SelectNodes(name).Item(0) (and Item(1) for the title) gives.
struct ProgrammeChildren {
  enum Field { kTitle, kDesc, kDate, kCategory, kCountry, kEpisode, kSubTitle, kAudio, kCount };
  XmlNode first[kCount];
  XmlNode second_title;

  explicit ProgrammeChildren(const XmlNode& programme) {
    static constexpr const char* kNames[kCount] = {
        "title", "desc", "date", "category", "country", "episode-num", "sub-title", "audio"};
    for (XmlNode child = programme.FirstChild(); child; child = child.NextSibling()) {
      const xmlNode* raw = child.raw();
      if (raw->type != XML_ELEMENT_NODE || raw->ns != nullptr || raw->name == nullptr) continue;
      const char* name = reinterpret_cast<const char*>(raw->name);
      for (int f = 0; f < kCount; ++f) {
        if (std::strcmp(name, kNames[f]) != 0) continue;
        if (first[f].IsNull()) {
          first[f] = child;
        } else if (f == kTitle && second_title.IsNull()) {
          second_title = child;
        }
        break;
      }
    }
  }
};

std::string RemoveAll(std::string text, std::string_view part) {
  size_t pos;
  while ((pos = text.find(part)) != std::string::npos) text.erase(pos, part.size());
  return text;
}

std::string TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

std::string NumberDigits(int64_t value) { return std::to_string(value); }

}  // namespace

std::optional<std::string> AttributeInNoNamespace(const XmlNode& node, const char* name) {
  xmlNode* raw = node.raw();
  if (raw == nullptr || raw->type != XML_ELEMENT_NODE) return std::nullopt;
  xmlAttr* attr = xmlHasNsProp(raw, reinterpret_cast<const xmlChar*>(name), nullptr);
  if (attr == nullptr) return std::nullopt;
  if (attr->children != nullptr && attr->children->next == nullptr &&
      attr->children->content != nullptr) {
    return std::string(reinterpret_cast<const char*>(attr->children->content));
  }
  xmlChar* value = xmlNodeListGetString(raw->doc, attr->children, 1);
  std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

void ClearGuideTables(GuideDatabase& database) {
  // Both TVDaten indexes take rows all over their range; with SQLite's small default cache that
  // makes a big guide's rows ever dearer. 32 MiB keeps the growth near linear (the connection is
  // not kept for the next open after it).
  ExecuteSql(database, "PRAGMA cache_size=-32768");
  database.TableDefsDelete("TVDaten");
  database.TableDefsDelete("Sender");
  ExecuteSql(database, "SELECT * INTO Sender FROM EmptyS;");
  ExecuteSql(database, "SELECT * INTO TVDaten FROM EmptyT;");
}

std::string ChannelNumberText(int32_t channel_index) {
  return " " + NumberDigits(int64_t{channel_index} + 1);
}

void AddSenderRow(Recordset& senders, int32_t channel_index, const XmlNode& channel) {
  senders.AddNew();
  SetFieldByName(senders, "id", channel_index + 1);
  SetFieldByName(senders, "SenderID", channel.GetAttribute("id"));
  SetFieldByName(senders, "SenderName", channel.SelectNodes("display-name").Item(0).Text());
  SetFieldByName(senders, "IconLink", channel.SelectNodes("icon").Item(0).GetAttribute("src"));
  senders.Update();
}

ProgrammeRow ReadProgrammeRow(const XmlNode& programme, common::Clock& clock) {
  ProgrammeRow row;
  row.start = LocalGuideStamp(programme.GetAttribute("start"), clock);
  row.stop = StopInStartOffset(programme.GetAttribute("start"), programme.GetAttribute("stop"),
                               row.start, LocalGuideStamp(programme.GetAttribute("stop"), clock));
  row.showview = programme.GetAttribute("showview");
  const ProgrammeChildren children(programme);
  using F = ProgrammeChildren::Field;
  row.title = children.first[F::kTitle].Text();
  row.original_title = children.second_title.Text();
  row.description = children.first[F::kDesc].Text();
  row.date = children.first[F::kDate].Text();
  row.category = children.first[F::kCategory].Text();
  row.country = children.first[F::kCountry].Text();
  row.episode = children.first[F::kEpisode].Text();
  row.subtitle = children.first[F::kSubTitle].Text();
  row.credits = JoinCredits(programme);
  row.audio = TrimSpaces(RemoveAll(children.first[F::kAudio].Text(), "yes"));
  return row;
}

bool NeedsNextStart(const ProgrammeRow& row) { return row.stop.size() < 14; }

ProgrammeRowWriter::ProgrammeRowWriter(Recordset& recordset) : recordset_(recordset) {
  static constexpr const char* kNames[kFieldCount] = {
      "rowid", "ID",         "sDatum",   "sZeit",   "start", "eDatum", "eZeit",
      "Ende",  "showview",   "Titel",    "OTitel",  "Desc",  "Date",   "Categorie",
      "Land",  "episodenNr", "subtitel", "Credits", "Audio"};
  for (int f = 0; f < kFieldCount; ++f) positions_[f] = FieldPosition(recordset, kNames[f]);
}

void ProgrammeRowWriter::Add(std::string_view channel_number, const ProgrammeRow& row,
                             const std::optional<std::string>& next_start, common::Clock& clock,
                             std::optional<int64_t> row_number) {
  Recordset& recordset = recordset_;
  const int32_t* at = positions_;
  recordset.AddNew();
  if (row_number) SetFieldAt(recordset, at[kRowId], *row_number);
  SetFieldAt(recordset, at[kId], channel_number);
  SetFieldAt(recordset, at[kStartDate], StampDateText(row.start));
  SetFieldAt(recordset, at[kStartTime], StampTimeText(row.start));
  SetFieldAt(recordset, at[kStart], StampValue(row.start, clock));
  // Without a full stop the next programme's start ends the show; the last programme keeps what
  // its own stop gives.
  const std::string& end = NeedsNextStart(row) && next_start ? *next_start : row.stop;
  SetFieldAt(recordset, at[kEndDate], StampDateText(end));
  SetFieldAt(recordset, at[kEndTime], StampTimeText(end));
  SetFieldAt(recordset, at[kEnd], StampValue(end, clock));
  SetFieldAt(recordset, at[kShowview], row.showview);
  SetFieldAt(recordset, at[kTitle], row.title);
  SetFieldAt(recordset, at[kOriginalTitle], row.original_title);
  SetFieldAt(recordset, at[kDesc], row.description);
  SetFieldAt(recordset, at[kDate], row.date);
  SetFieldAt(recordset, at[kCategory], row.category);
  SetFieldAt(recordset, at[kCountry], row.country);
  SetFieldAt(recordset, at[kEpisode], row.episode);
  SetFieldAt(recordset, at[kSubTitle], row.subtitle);
  SetFieldAt(recordset, at[kCredits], row.credits);
  SetFieldAt(recordset, at[kAudio], row.audio);
  recordset.Update();
}

std::string JoinCredits(const XmlNode& programme) {
  const XmlNode credits = programme.FirstElementByTagName("credits");
  if (credits.IsNull()) return "";
  const XmlNodeList children = credits.ChildNodes();
  std::string joined;
  for (int32_t k = 0; k < children.Length(); ++k) {
    joined += children.Item(k).Text();
    joined += ", ";
  }
  if (!joined.empty()) joined.resize(joined.size() - 2);
  return joined;
}

}  // namespace tvguide
