/*
 * Turns channels and programmes of a guide into rows of the Sender and TVDaten tables. For a
 * programme the work is split: ReadProgrammeRow gathers a tree node's texts into a ProgrammeRow,
 * and ProgrammeRowWriter turns that row into values laid out by column and appends them. Between
 * the two the caller asks NeedsNextStart, because a show's end may have to come from the programme
 * after it. Node texts are narrowed to what Windows-1252 holds but stay UTF-8. ClearGuideTables
 * comes before the recordsets are opened, since it drops and remakes both tables.
 */
#include "tvguide/import/programme_rows.h"

#include <libxml/tree.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "common/ascii_text.h"
#include "common/code_page.h"
#include "common/date_time.h"
#include "common/xml/xml_nodes.h"
#include "tvguide/import/guide_stamp.h"
#include "tvguide/import/stop_stamp.h"

namespace tvguide {
namespace {

using common::XmlNode;

using common::internal::AppendDescendantText;
using common::internal::Chars;
using common::internal::Trim;

// The first byte at or after pos that is not ASCII, or the text's size.
size_t NextHighByte(std::string_view text, size_t pos) {
  // Takes eight bytes at a time: the mask keeps each byte's top bit, and in little-endian order
  // the lowest set bit belongs to the earliest byte. If byte 2 is the first high one, that bit is
  // number 23, and 23 / 8 = 2. Other byte orders use only the loop below, which also handles the
  // last bytes.
  if constexpr (std::endian::native == std::endian::little) {
    for (; pos + 8 <= text.size(); pos += 8) {
      uint64_t word;
      std::memcpy(&word, text.data() + pos, sizeof word);
      const uint64_t high = word & 0x8080808080808080u;
      if (high != 0) return pos + static_cast<size_t>(std::countr_zero(high)) / 8;
    }
  }
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  return pos;
}

// True when every character of the text is one Windows-1252 holds, so that narrowing and
// widening it gives its own bytes.
bool FitsAsItIs(std::string_view utf8) {
  size_t pos = 0;
  while ((pos = NextHighByte(utf8, pos)) < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[pos]);
    if (pos + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[pos + 1]);
      // These two ranges are U+00A0 to U+00FF, which have the same codes in Windows-1252. 0xC2
      // followed by 0x80 to 0x9F is kept out, because the page uses most of those codes for other
      // characters; such pairs take the round trip below.
      if ((lead == 0xC2 && next >= 0xA0 && next <= 0xBF) ||
          (lead == 0xC3 && next >= 0x80 && next <= 0xBF)) {
        pos += 2;
        continue;
      }
    }
    const size_t begin = pos;
    const char32_t code_point = common::DecodeUtf8(utf8, pos);
    // The euro sign shows the round trip: U+20AC narrows to 0x80, which widens to U+20AC again, so
    // it passes. A character the page lacks comes back as a different one.
    if (common::Cp1252ToCodePoint(
            static_cast<unsigned char>(common::CodePointToCp1252(code_point))) != code_point) {
      return false;
    }
    // A form DecodeUtf8 reads but AppendUtf8 would not write back alike.
    std::string again;
    common::AppendUtf8(code_point, again);
    if (utf8.substr(begin, pos - begin) != again) return false;
  }
  return true;
}

// Appends the UTF-8 of the Windows-1252 the text narrows to (as a node's text is read and a
// field stores it): the same bytes for every character Windows-1252 holds.
void AppendFitted(std::string_view utf8, std::string& out) {
  if (common::IsAscii(utf8)) {
    out.append(utf8);
    return;
  }
  size_t pos = 0;
  while (pos < utf8.size()) {
    // Copies the ASCII run in one go, so only the other characters are looked at one by one.
    const size_t run = NextHighByte(utf8, pos);
    out.append(utf8, pos, run - pos);
    pos = run;
    if (pos == utf8.size()) break;
    // U+00A0 to U+00FF, the same in Windows-1252.
    const auto lead = static_cast<unsigned char>(utf8[pos]);
    if (pos + 1 < utf8.size()) {
      const auto next = static_cast<unsigned char>(utf8[pos + 1]);
      if ((lead == 0xC2 && next >= 0xA0 && next <= 0xBF) ||
          (lead == 0xC3 && next >= 0x80 && next <= 0xBF)) {
        out.append(utf8, pos, 2);
        pos += 2;
        continue;
      }
    }
    const size_t begin = pos;
    const char32_t code_point = common::DecodeUtf8(utf8, pos);
    const char32_t kept = common::Cp1252ToCodePoint(
        static_cast<unsigned char>(common::CodePointToCp1252(code_point)));
    if (kept == code_point) {
      out.append(utf8, begin, pos - begin);
    } else {
      // The character that the narrowing put in its place is written instead, so the output can
      // differ in length from the input.
      common::AppendUtf8(kept, out);
    }
  }
}

// What XmlNode::Text gives of the node, as fitted UTF-8 into out (replaced).
void NodeText(const xmlNode* node, std::string& out, std::string& scratch) {
  out.clear();
  // A null node is normal here: ReadProgrammeRow passes one for each child element the programme
  // lacks, and the field is then empty.
  if (node == nullptr) return;
  std::string_view text;
  switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      if (node->content != nullptr) text = Chars(node->content);
      break;
    default: {
      const xmlNode* child = node->children;
      // An element with a single text or CDATA child is read where it lies in the tree. Other
      // shapes, such as text broken up by markup, are first gathered in scratch.
      if (child != nullptr && child->next == nullptr && child->content != nullptr &&
          (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)) {
        text = Chars(child->content);
      } else {
        scratch.clear();
        AppendDescendantText(node, scratch);
        text = scratch;
      }
      break;
    }
  }
  // The text may be a view of scratch, so out and scratch have to be different strings.
  AppendFitted(Trim(text), out);
}

// The attribute as XmlNode::GetAttribute reads it (Windows-1252); a view of the tree's own bytes
// in the usual case of one ASCII text.
std::string_view AttributeText(const XmlNode& node, const char* name, std::string& scratch) {
  const xmlNode* raw = node.raw();
  if (raw == nullptr || raw->type != XML_ELEMENT_NODE) return {};
  for (const xmlAttr* attr = raw->properties; attr != nullptr; attr = attr->next) {
    // Attributes with a namespace prefix are passed over, so a prefixed one of the same local name
    // is not taken for the plain one.
    if ((attr->ns != nullptr && attr->ns->prefix != nullptr) || attr->name == nullptr ||
        std::strcmp(reinterpret_cast<const char*>(attr->name), name) != 0) {
      continue;
    }
    const xmlNode* child = attr->children;
    if (child != nullptr && child->next == nullptr && child->type == XML_TEXT_NODE &&
        child->content != nullptr) {
      const std::string_view value = Chars(child->content);
      if (common::IsAscii(value)) return value;
    }
    // A value in several pieces or with characters beyond ASCII needs GetAttribute's conversion.
    // The view returned then lasts only until scratch is changed.
    scratch = node.GetAttribute(name);
    return scratch;
  }
  return {};
}

// The texts of the children of the programme's first credits element, joined by ", ".
void JoinCredits(const XmlNode& programme, std::string& out, std::string& scratch) {
  out.clear();
  const xmlNode* credits = programme.FirstElementByTagName("credits").raw();
  if (credits == nullptr) return;
  std::string text;
  // A flag rather than a test for an empty out, because an empty text still counts as an entry: ""
  // and "B" give ", B".
  bool first = true;
  for (const xmlNode* child = credits->children; child != nullptr; child = child->next) {
    if (!first) out += ", ";
    first = false;
    NodeText(child, text, scratch);
    out += text;
  }
}

// A stamp of 14 digits: the date and time values its date and time texts would give.
bool AllDigits14(std::string_view stamp) {
  if (stamp.size() != 14) return false;
  for (const char c : stamp) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Checks neither the digits nor the length, so AllDigits14 has to accept the stamp first. For
// "2015" with at 0 and length 2, value goes 2, then 2 * 10 + 0 = 20.
int DigitsAt(std::string_view text, size_t at, size_t length) {
  int value = 0;
  for (size_t i = at; i < at + length; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

}  // namespace

// Tells a missing attribute (nullopt) from an empty one (""), so ChannelProgrammeIndex still
// enters a channel whose id is empty. The text stays UTF-8 as in the tree and is not narrowed,
// unlike that of AttributeText.
std::optional<std::string> AttributeInNoNamespace(const XmlNode& node, const char* name) {
  xmlNode* raw = node.raw();
  if (raw == nullptr || raw->type != XML_ELEMENT_NODE) return std::nullopt;
  xmlAttr* attr = xmlHasNsProp(raw, reinterpret_cast<const xmlChar*>(name), nullptr);
  if (attr == nullptr) return std::nullopt;
  if (attr->children != nullptr && attr->children->next == nullptr &&
      attr->children->content != nullptr) {
    return std::string(reinterpret_cast<const char*>(attr->children->content));
  }
  // A value in several pieces, as entity references can leave it, is joined with the references
  // replaced (the 1). The buffer libxml2 returns is the caller's to free, hence the copy before
  // xmlFree.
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
  // SELECT INTO makes its target table, so the old tables have to be gone before the two
  // statements below.
  database.TableDefsDelete("TVDaten");
  database.TableDefsDelete("Sender");
  ExecuteSql(database, "SELECT * INTO Sender FROM EmptyS;");
  ExecuteSql(database, "SELECT * INTO TVDaten FROM EmptyT;");
}

// Only the first display-name and the first icon of the channel are used.
void AddSenderRow(Recordset& senders, int32_t channel_index, const XmlNode& channel) {
  AddSenderRow(senders, channel_index, channel.GetAttribute("id"),
               channel.SelectNodes("display-name").Item(0).Text(),
               channel.SelectNodes("icon").Item(0).GetAttribute("src"));
}

void AddSenderRow(Recordset& senders, int32_t channel_index, const std::string& id,
                  const std::string& name, const std::string& icon) {
  senders.AddNew();
  // The index counts from 0, the column from 1. ProgrammeRowWriter::Add writes the same index + 1
  // into the ID column of TVDaten, which ties a programme to its channel; change both together.
  SetFieldByName(senders, "id", channel_index + 1);
  SetFieldByName(senders, "SenderID", id);
  SetFieldByName(senders, "SenderName", name);
  SetFieldByName(senders, "IconLink", icon);
  senders.Update();
}

namespace {

void SetRowStamps(std::string_view start_attribute, std::string_view stop_attribute,
                  common::Clock& clock, ProgrammeRow& row) {
  // The start has to be set first, because working out the stop takes the finished row.start along
  // with both attributes as written.
  row.start = LocalGuideStamp(start_attribute, clock);
  row.stop = StopInStartOffset(start_attribute, stop_attribute, row.start,
                               LocalGuideStamp(stop_attribute, clock));
}

}  // namespace

// Clears out before reading, so utf8 must not be a view of out.
void FitText(std::string_view utf8, std::string& out) {
  out.clear();
  AppendFitted(utf8, out);
}

void SetFieldText(std::string_view utf8, std::string& out) { FitText(Trim(utf8), out); }

// Gives field what SetFieldText would, but hands over the buffer when nothing has to be converted.
// What text holds afterwards depends on the path taken, so callers should not read it.
void MoveFieldText(std::string& text, std::string& field) {
  const std::string_view trimmed = Trim(text);
  if (!FitsAsItIs(trimmed)) {
    FitText(trimmed, field);
    return;
  }
  // The offset is taken while trimmed still views unchanged text. Cutting the tail first keeps it
  // valid: for "  ab " begin is 2, the cut at 4 leaves "  ab", and dropping 2 in front leaves
  // "ab".
  const size_t begin = static_cast<size_t>(trimmed.data() - text.data());
  text.erase(begin + trimmed.size());
  text.erase(0, begin);
  field.swap(text);
}

// Removes each "yes" and then the spaces at both ends, so "yes stereo" becomes "stereo". The
// search starts again from the front after each removal, so a "yes" formed by the join goes too:
// "yyeses" ends up empty. Other white space is left alone.
void TrimAudio(std::string& text) {
  size_t pos;
  while ((pos = text.find("yes")) != std::string::npos) text.erase(pos, 3);
  size_t begin = 0;
  while (begin < text.size() && text[begin] == ' ') ++begin;
  size_t end = text.size();
  while (end > begin && text[end - 1] == ' ') --end;
  // The tail goes first, while end still counts from the original front. For a text of spaces
  // alone begin and end both equal its size, and the second erase empties it.
  text.erase(end);
  text.erase(0, begin);
}

ProgrammeRow ReadProgrammeRow(const XmlNode& programme, common::Clock& clock) {
  ProgrammeRow row;
  // Kept between calls so their memory is used again. Start and stop need a buffer each, since
  // both views are in use at once while the stamps are set.
  thread_local std::string start_scratch, stop_scratch, scratch;
  SetRowStamps(AttributeText(programme, "start", start_scratch),
               AttributeText(programme, "stop", stop_scratch), clock, row);
  // Converted into the row's own string right away, because the view may lie in scratch, which the
  // NodeText calls below overwrite.
  row.showview = common::Cp1252ToUtf8(AttributeText(programme, "showview", scratch));
  // The children the field mapping reads, found in one pass: what SelectNodes(name).Item(0)
  // (and Item(1) for the title) gives.
  enum Field { kTitle, kDesc, kDate, kCategory, kCountry, kEpisode, kSubTitle, kAudio, kCount };
  // The order has to match the Field enum above, which indexes both this table and first.
  static constexpr const char* kNames[kCount] = {"title",   "desc",        "date",      "category",
                                                 "country", "episode-num", "sub-title", "audio"};
  const xmlNode* first[kCount] = {};
  const xmlNode* second_title = nullptr;
  const xmlNode* raw = programme.raw();
  // Unlike the attribute reads above, this does not check raw, so programme must not be a null
  // node.
  for (const xmlNode* child = raw->children; child != nullptr; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || child->ns != nullptr || child->name == nullptr) continue;
    const char* name = reinterpret_cast<const char*>(child->name);
    for (int f = 0; f < kCount; ++f) {
      if (std::strcmp(name, kNames[f]) != 0) continue;
      // The first child of a name wins and later ones are ignored, except that a second title
      // becomes the original title.
      if (first[f] == nullptr) {
        first[f] = child;
      } else if (f == kTitle && second_title == nullptr) {
        second_title = child;
      }
      break;
    }
  }
  NodeText(first[kTitle], row.title, scratch);
  NodeText(second_title, row.original_title, scratch);
  NodeText(first[kDesc], row.description, scratch);
  NodeText(first[kDate], row.date, scratch);
  NodeText(first[kCategory], row.category, scratch);
  NodeText(first[kCountry], row.country, scratch);
  NodeText(first[kEpisode], row.episode, scratch);
  NodeText(first[kSubTitle], row.subtitle, scratch);
  JoinCredits(programme, row.credits, scratch);
  NodeText(first[kAudio], row.audio, scratch);
  TrimAudio(row.audio);
  return row;
}

// A full stamp has 14 digits, down to the seconds; a shorter or empty stop does not fix the end.
// The caller and ProgrammeRowWriter::Add both ask here, so they agree on when the next start
// counts.
bool NeedsNextStart(const ProgrammeRow& row) { return row.stop.size() < 14; }

// The names must follow the order of the writer's Field enum, which indexes positions_ and values_
// alike. Positions are looked up once here, so rows are written without a search by name.
ProgrammeRowWriter::ProgrammeRowWriter(Recordset& recordset) : recordset_(recordset) {
  static constexpr const char* kNames[kFieldCount] = {
      "rowid", "ID",         "sDatum",   "sZeit",   "start", "eDatum", "eZeit",
      "Ende",  "showview",   "Titel",    "OTitel",  "Desc",  "Date",   "Categorie",
      "Land",  "episodenNr", "subtitel", "Credits", "Audio"};
  for (int f = 0; f < kFieldCount; ++f) positions_[f] = FieldPosition(recordset, kNames[f]);
}

void ProgrammeRowWriter::SetStamp(Field date, Field time, Field value, const std::string& stamp,
                                  common::Clock& clock) {
  // A stamp of any other shape is passed on as date and time texts instead of numbers. The day
  // kept from earlier rows stays as it is.
  if (!AllDigits14(stamp)) {
    stamp_texts_[date] = StampDateText(stamp);
    stamp_texts_[time] = StampTimeText(stamp);
    values_[date] = {RecordValue::Kind::kText, 0, stamp_texts_[date]};
    values_[time] = {RecordValue::Kind::kText, 0, stamp_texts_[time]};
    values_[value] = {RecordValue::Kind::kNumber, StampValue(stamp, clock), {}};
    return;
  }
  // What the date column makes of "dd/mm/yyyy" and the time column of "hh:mm:ss". Rows follow
  // each other within a day, whose value is kept.
  if (stamp.compare(0, 8, last_day_) != 0) {
    common::SystemTime day;
    day.wYear = static_cast<uint16_t>(DigitsAt(stamp, 0, 4));
    day.wMonth = static_cast<uint16_t>(DigitsAt(stamp, 4, 2));
    day.wDay = static_cast<uint16_t>(DigitsAt(stamp, 6, 2));
    const std::optional<common::OleDate> date_value = common::SystemTimeToOleDate(day);
    // A day that does not convert, such as one in month 13, gives an empty value. That result is
    // kept as well, so further rows of the day do not try again.
    last_day_value_ =
        date_value ? RecordValue{RecordValue::Kind::kNumber, *date_value, {}} : RecordValue{};
    last_day_.assign(stamp, 0, 8);
  }
  values_[date] = last_day_value_;
  const int hour = DigitsAt(stamp, 8, 2);
  const int minute = DigitsAt(stamp, 10, 2);
  const int second = DigitsAt(stamp, 12, 2);
  // The time is a fraction of a day: 20:15:00 is 72900 / 86400 = 0.84375. An hour of 24 or a
  // second of 60 is out of range and leaves the column's value empty.
  values_[time] =
      hour > 23 || minute > 59 || second > 59
          ? RecordValue{}
          : RecordValue{
                RecordValue::Kind::kNumber, (hour * 3600 + minute * 60 + second) / 86400.0, {}};
  values_[value] = {RecordValue::Kind::kNumber, StampValue(stamp, clock), {}};
}

void ProgrammeRowWriter::Add(int32_t channel_index, const ProgrammeRow& row,
                             const std::string* next_start, common::Clock& clock,
                             std::optional<int64_t> row_number) {
  if (row_number)
    values_[kRowId] = {RecordValue::Kind::kNumber, static_cast<double>(*row_number), {}};
  values_[kId] = {RecordValue::Kind::kNumber, static_cast<double>(channel_index + 1), {}};
  SetStamp(kStartDate, kStartTime, kStart, row.start, clock);
  // Without a full stop the next programme's start ends the show; the last programme keeps what
  // its own stop gives.
  const std::string& end = NeedsNextStart(row) && next_start != nullptr ? *next_start : row.stop;
  SetStamp(kEndDate, kEndTime, kEnd, end, clock);
  SetText(kShowview, row.showview);
  SetText(kTitle, row.title);
  SetText(kOriginalTitle, row.original_title);
  SetText(kDesc, row.description);
  SetText(kDate, row.date);
  SetText(kCategory, row.category);
  SetText(kCountry, row.country);
  SetText(kEpisode, row.episode);
  SetText(kSubTitle, row.subtitle);
  SetText(kCredits, row.credits);
  SetText(kAudio, row.audio);
  // Without a row number the row takes the table's next (kRowId comes first).
  bool numbered = row_number.has_value();
  // A number one above highest_ is what the table would give by itself, so it is left out; this
  // needs highest_ to be the table's largest. With highest_ at 7, row 8 goes unnumbered, row 10 is
  // written with its number, and a later 9 is too, while highest_ stays 10.
  if (row_number && highest_) {
    numbered = *row_number != *highest_ + 1;
    highest_ = std::max(*highest_, *row_number);
  }
  const size_t first = numbered ? kRowId : kRowId + 1;
  // Both spans start at the same field, so each position keeps its own value.
  AddRecord(recordset_, std::span<const int32_t>(positions_ + first, kFieldCount - first),
            std::span<const RecordValue>(values_ + first, kFieldCount - first));
}

}  // namespace tvguide
