/*
 * Turns a guide file into rows of the Sender and TVDaten tables. ImportGuideFile drives the work:
 * unless the streamed way was asked for and succeeds, it loads the guide as a tree, opens the
 * database, clears both tables and walks the channel list, adding a Sender row and then that
 * channel's programme rows. The programme lists come from an index built once or, failing that,
 * from a stylesheet extract made per channel, and both ways end in ImportProgrammeList. The writes
 * share one open transaction, so clearing comes before the recordsets open, and Commit after they
 * close.
 */
#include "tvguide/guide_import.h"

#include <libxml/tree.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "common/code_page.h"
#include "common/date_time.h"
#include "tvguide/guide_stamp.h"
#include "tvguide/guide_stream_import.h"
#include "tvguide/guide_text.h"
#include "tvguide/plugin.h"

namespace tvguide {
namespace {

using common::XmlDocument;
using common::XmlNode;
using common::XmlNodeList;

// ---- lookups ----

// The children of a programme that the field mapping reads, found in one pass: what
// SelectNodes(name).Item(0) (and Item(1) for the title) gives.
struct ProgrammeChildren {
  // The order must match kNames, since the position of a name there is the index into first;
  // kCount sizes both arrays.
  enum Field { kTitle, kDesc, kDate, kCategory, kCountry, kEpisode, kSubTitle, kAudio, kCount };
  XmlNode first[kCount];
  XmlNode second_title;

  explicit ProgrammeChildren(const XmlNode& programme) {
    static constexpr const char* kNames[kCount] = {
        "title", "desc", "date", "category", "country", "episode-num", "sub-title", "audio"};
    for (XmlNode child = programme.FirstChild(); child; child = child.NextSibling()) {
      const xmlNode* raw = child.raw();
      // An unprefixed name in an XPath 1.0 path matches only elements in no namespace, so
      // namespaced children are skipped to give the same result as SelectNodes.
      if (raw->type != XML_ELEMENT_NODE || raw->ns != nullptr || raw->name == nullptr) continue;
      const char* name = reinterpret_cast<const char*>(raw->name);
      for (int f = 0; f < kCount; ++f) {
        if (std::strcmp(name, kNames[f]) != 0) continue;
        if (first[f].IsNull()) {
          first[f] = child;
        } else if (f == kTitle && second_title.IsNull()) {
          // Reached only when the first title is already taken, so a third title is ignored.
          second_title = child;
        }
        break;
      }
    }
  }
};

// Counts from 1, so start_1based must be at least 1: Mid("20240131", 5, 2) is "01". The check on
// the first line matters because substr throws when its start lies past the end; a text that is
// merely too short gives what it has.
std::string Mid(std::string_view text, size_t start_1based, size_t length) {
  if (start_1based > text.size()) return "";
  return std::string(text.substr(start_1based - 1, length));
}

std::string Right(std::string_view text, size_t length) {
  return std::string(text.substr(text.size() > length ? text.size() - length : 0));
}

// day "." month "." year " " time text, the form ParseDateTime reads.
common::OleDate StampValue(std::string_view stamp, common::Clock& clock) {
  // A full stamp of digits is what ParseDateTime would read from the text below.
  if (stamp.size() == 14 &&
      std::all_of(stamp.begin(), stamp.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    // At most four digits are read at once, so the value stays within 9999 and fits uint16_t.
    auto number = [&stamp](size_t at, size_t length) {
      uint16_t value = 0;
      for (size_t i = at; i < at + length; ++i) value = value * 10 + (stamp[i] - '0');
      return value;
    };
    common::SystemTime fields;
    fields.wYear = number(0, 4);
    fields.wMonth = number(4, 2);
    fields.wDay = number(6, 2);
    fields.wHour = number(8, 2);
    fields.wMinute = number(10, 2);
    fields.wSecond = number(12, 2);
    // Fields that form no date, such as month 13, leave no value here and are stored as 0.
    return common::SystemTimeToOleDate(fields).value_or(0);
  }
  // Any other stamp goes through text. The twelve digits "202401312015" become "31.01.2024
  // 20:15:15", because StampTimeText takes the last two characters as seconds, and here those are
  // the minutes again.
  const std::string text = Mid(stamp, 7, 2) + "." + Mid(stamp, 5, 2) + "." + Mid(stamp, 1, 4) +
                           " " + StampTimeText(stamp);
  return common::ParseDateTime(text, clock);
}

// Each search starts again from the front, so a match that an erase creates is removed too: taking
// "yes" out of "yyeses" leaves "yes" and then "". The part must not be empty, because an empty one
// is found forever and the loop would not end.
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

// An XPath 1.0 string literal of any text.
std::string XPathLiteral(std::string_view text) {
  // XPath 1.0 literals have no escape character, so the delimiter is whichever quote the text does
  // not contain; only a text with both kinds needs concat.
  if (text.find('\'') == std::string_view::npos) return "'" + std::string(text) + "'";
  if (text.find('"') == std::string_view::npos) return "\"" + std::string(text) + "\"";
  // Cuts the text at each single quote and passes the quotes as arguments of their own: a'b"c
  // becomes concat('a', "'", 'b"c').
  std::string literal = "concat(";
  size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    const size_t quote = text.find('\'', start);
    const size_t end = quote == std::string_view::npos ? text.size() : quote;
    // Two quotes in a row, or one at either end, leave an empty piece, which is skipped.
    if (end > start) {
      literal += first ? "" : ", ";
      literal += "'" + std::string(text.substr(start, end - start)) + "'";
      first = false;
    }
    if (quote == std::string_view::npos) break;
    literal += first ? "" : ", ";
    literal += "\"'\"";
    first = false;
    start = quote + 1;
  }
  return literal + ")";  // both quote kinds occur, so there are at least two arguments
}

// Text as the value of a double-quoted attribute.
std::string EscapeAttribute(std::string_view text) {
  // Works character by character, so the ampersands it adds are not escaped again. Tab, LF and CR
  // become character references because an XML parser turns the literal characters into spaces
  // inside an attribute value, and the id would then no longer match.
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\t':
        escaped += "&#9;";
        break;
      case '\n':
        escaped += "&#10;";
        break;
      case '\r':
        escaped += "&#13;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace

// ---- guide document ----

std::optional<std::string> AttributeInNoNamespace(const XmlNode& node, const char* name) {
  xmlNode* raw = node.raw();
  if (raw == nullptr || raw->type != XML_ELEMENT_NODE) return std::nullopt;
  // A null namespace makes libxml2 look only for an attribute without one, so a prefixed attribute
  // with the same local name is not taken for it.
  xmlAttr* attr = xmlHasNsProp(raw, reinterpret_cast<const xmlChar*>(name), nullptr);
  if (attr == nullptr) return std::nullopt;
  // The usual value is a single text node, whose content is copied directly. A value in several
  // nodes, or with none, goes through xmlNodeListGetString, whose result belongs to the caller and
  // has to be freed.
  if (attr->children != nullptr && attr->children->next == nullptr &&
      attr->children->content != nullptr) {
    return std::string(reinterpret_cast<const char*>(attr->children->content));
  }
  xmlChar* value = xmlNodeListGetString(raw->doc, attr->children, 1);
  // A present but empty attribute gives "", which callers can tell from the nullopt of an absent
  // one.
  std::string text = value != nullptr ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return text;
}

bool ReadGuideDocument(platform::FileSystem& files, XmlDocument& document,
                       const std::string& path) {
  std::optional<std::string> bytes = files.ReadFile(path, kMaxGuideFileBytes);
  if (!bytes) {
    document.LoadUtf8("");  // leaves the document empty
    return false;
  }
  size_t body_start = 0;
  std::optional<std::string> decoded = DecodeGuideBytes(*bytes, body_start);
  // Only a view: it points into decoded or into bytes, so whichever holds the text must live until
  // LoadUtf8 returns. That is why bytes is released only in the branch that has a decoded copy.
  std::string_view text;
  if (decoded) {
    bytes.reset();  // the file's bytes are not needed while the tree is built
    text = *decoded;
  } else {
    text = std::string_view(*bytes).substr(body_start);  // parsed where it lies
  }
  // Without any "<tv" the parser is given just those three characters, an unfinished tag that is
  // not well-formed, so a file with no guide in it fails like a broken one.
  const size_t cut = text.find("<tv");
  return document.LoadUtf8(cut == std::string_view::npos ? std::string_view("<tv")
                                                         : text.substr(cut));
}

std::string XmlNodeText(const XmlDocument& document, std::string_view tag, int32_t index,
                        std::string_view path, int32_t sub_index) {
  return document.DocumentElement()
      .GetElementsByTagName(tag)
      .Item(index)
      .SelectNodes(path)
      .Item(sub_index)
      .Text();
}

std::string XmlNodeAttribute(const XmlDocument& document, std::string_view tag, int32_t index,
                             std::string_view path, int32_t sub_index, std::string_view attribute) {
  return document.DocumentElement()
      .GetElementsByTagName(tag)
      .Item(index)
      .SelectNodes(path)
      .Item(sub_index)
      .GetAttribute(attribute);
}

// ---- channel import ----

ImportFault ImportGuide(Plugin& plugin) {
  // The folder and the file name are joined as they are, so XmltvFolder has to end in a separator.
  // This call asks for kIndexed, so the streamed passes are not tried.
  ImportFault fault = ImportFault::kNone;
  ImportGuideFile(plugin.platform.files, plugin.platform.clock,
                  plugin.config.XmltvFolder + "guide.xml", plugin.DatabasePath,
                  ChannelExtraction::kIndexed, &fault);
  return fault;
}

// Values without a case of their own end at the last return, so a failure is never turned into
// kNone.
ImportFault ImportFaultOf(WriteFailure failure) {
  switch (failure) {
    case WriteFailure::kNone:
      return ImportFault::kNone;
    case WriteFailure::kReadOnly:
      return ImportFault::kReadOnly;
    case WriteFailure::kDiskFull:
      return ImportFault::kDiskFull;
    case WriteFailure::kLocked:
      return ImportFault::kLocked;
    case WriteFailure::kDamaged:
      return ImportFault::kDatabaseDamaged;
    case WriteFailure::kOther:
      break;
  }
  return ImportFault::kWriteFailed;
}

bool ImportGuideFile(platform::FileSystem& files, common::Clock& clock,
                     const std::string& guide_path, const std::string& database_path,
                     ChannelExtraction extraction, ImportFault* fault) {
  // Stands in when the caller passes no fault, so that the code below can set result without
  // checking for null.
  ImportFault ignored;
  ImportFault& result = fault != nullptr ? *fault : ignored;
  // A guide that one pass cannot take, or an import that failed on the way, is read again as a
  // tree: never imported differently, and a failure is told as the tree import tells it.
  if (extraction == ChannelExtraction::kStreamed &&
      StreamGuideFile(files, clock, guide_path, database_path)) {
    result = ImportFault::kNone;
    return true;
  }
  // The guide is loaded before the database is opened, so one that does not parse costs no
  // database work.
  XmlDocument guide;
  if (!ReadGuideDocument(files, guide, guide_path)) {
    result =
        files.IsRegularFile(guide_path) ? ImportFault::kGuideUnusable : ImportFault::kGuideMissing;
    return false;
  }

  // One transaction from the clearing to the last row: until Close commits, readers see the
  // previous guide, and a failure or a crash leaves it in place.
  GuideDatabase database = OpenGuideDatabase(database_path);
  if (!database.IsOpen()) {
    result = ImportFault::kDatabaseUnusable;
    return false;
  }
  // Has to run before the two queries, which are then opened on the newly created tables and not
  // on the dropped ones.
  ClearGuideTables(database);
  Recordset senders = OpenQuery(database, "Select * from Sender", kDynaset);
  Recordset programme_rows = OpenQuery(database, "Select * from TVDaten", kDynaset);
  if (!senders.IsOpen() || !programme_rows.IsOpen()) {
    // Taken before Close and Rollback, so that the cause reported is the one that stopped the
    // opening. If no write failure was noted, kWriteFailed is reported, since a false return must
    // not come with kNone.
    const WriteFailure failure = database.write_failure();
    senders.Close();
    programme_rows.Close();
    database.Rollback();
    result = failure == WriteFailure::kNone ? ImportFault::kWriteFailed : ImportFaultOf(failure);
    return false;
  }

  // Empty from here on means the stylesheet way, whether the caller asked for it or the guide's
  // shape made the index unusable.
  std::optional<ChannelProgrammeIndex> index;
  if (extraction == ChannelExtraction::kIndexed) {
    index.emplace(guide);
    if (!index->usable()) index.reset();
  }
  // Both are filled anew for each channel on the stylesheet way and stay unused when there is an
  // index.
  XmlDocument stylesheet_document;
  XmlDocument channel_document;

  // The channel list is taken once; each entry is what item(i) of the lookup chain gives.
  const XmlNodeList channels =
      index ? index->channels() : guide.DocumentElement().GetElementsByTagName("channel");
  // A failed write ends the import: none of it is committed.
  for (int32_t i = 0; i < channels.Length() && database.write_failure() == WriteFailure::kNone;
       ++i) {
    // The position i links the tables: AddSenderRow stores i + 1 as the number, and the programme
    // rows carry the same number as text.
    const XmlNode channel = channels.Item(i);
    const std::string channel_id = channel.GetAttribute("id");
    AddSenderRow(senders, i, channel);
    if (index) {
      ImportProgrammeList(programme_rows, index->ProgrammesOf(channel_id), i, clock);
    } else {
      ExtractChannelDocument(guide, stylesheet_document, channel_document, channel_id);
      ImportChannelProgrammes(database, channel_document, i, clock);
    }
  }
  senders.Close();
  programme_rows.Close();
  // The loop also ends early on a failed write, so this check separates a finished import from a
  // broken one before anything is committed.
  if (database.write_failure() != WriteFailure::kNone) {
    result = ImportFaultOf(database.write_failure());
    database.Rollback();
    return false;
  }
  // The commit can itself fail, for instance on a full disk, so success is told from its result
  // and not from the loop having ended.
  result = ImportFaultOf(database.Commit());
  return result == ImportFault::kNone;
}

// Both tables are dropped and built again by selecting everything from a template table. That
// takes over the template's columns and any rows it has, so EmptyS and EmptyT must stay empty.
void ClearGuideTables(GuideDatabase& database) {
  database.TableDefsDelete("TVDaten");
  database.TableDefsDelete("Sender");
  ExecuteSql(database, "SELECT * INTO Sender FROM EmptyS;");
  ExecuteSql(database, "SELECT * INTO TVDaten FROM EmptyT;");
}

// ---- per-channel extraction ----

std::string ChannelStylesheet(std::string_view channel_id) {
  std::string text = "<?xml version='1.0' encoding='UTF-8'?>";
  text += "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" version='1.0'>";
  text += "<xsl:template match=\"tv\">";
  text += "<xsl:for-each select=\"channel\">";
  text += "<xsl:variable name=\"channel-id\" select=\"@id\"/>";
  // The id is quoted twice, from the inside out: first as an XPath literal, then for the attribute
  // around it. The id a"b gives the test $channel-id = 'a"b', whose double quote is then written
  // as &quot; so that it does not end the attribute.
  text += "<xsl:if test=\"" + EscapeAttribute("$channel-id = " + XPathLiteral(channel_id)) + "\">";
  text += "<tv generator-info-name=\"my listings generator\">";
  text += "<xsl:copy-of select=\".\"/>";
  // The path is absolute because the context node here is a channel, which does not hold the
  // programmes.
  text += "<xsl:for-each select=\"/tv/programme\">";
  text += "<xsl:if test=\"@channel = $channel-id\">";
  text += "<xsl:copy-of select=\".\"/>";
  text += "</xsl:if>";
  text += "</xsl:for-each></tv></xsl:if></xsl:for-each></xsl:template></xsl:stylesheet>";
  return text;
}

void ExtractChannelDocument(const XmlDocument& guide, XmlDocument& stylesheet_document,
                            XmlDocument& channel_document, std::string_view channel_id) {
  stylesheet_document.LoadXml(ChannelStylesheet(channel_id));
  channel_document.LoadXml(guide.TransformNode(stylesheet_document.DocumentElement()));
}

// Two walks fill the index, and their order matters: the channels create the entries, and the
// programmes are then only added to entries that exist. A programme without a channel attribute,
// or for a channel that is not listed, is therefore dropped, as the stylesheet drops it.
ChannelProgrammeIndex::ChannelProgrammeIndex(const XmlDocument& guide) {
  const XmlNode root = guide.DocumentElement();
  // The stylesheet's patterns name tv, channel and programme in no namespace.
  if (root.IsNull() || root.Name() != "tv" || root.raw()->ns != nullptr) return;
  usable_ = true;
  // These lists cover every depth, while the SelectNodes calls below take only direct children of
  // the root. channels_ needs the wide list, because ImportGuideFile numbers channels by it; the
  // entries need the narrow one, because the stylesheet looks only there.
  const std::vector<XmlNodeList> lists = root.GetElementsByTagNames({"channel", "programme"});
  channels_ = lists[0];
  const XmlNodeList channels = root.SelectNodes("channel");
  for (int32_t i = 0; i < channels.Length(); ++i) {
    const XmlNode channel = channels.Item(i);
    if (std::optional<std::string> id = AttributeInNoNamespace(channel, "id")) {
      Entry& entry = by_id_[*id];
      // For a repeated id the count rises and channel is overwritten; ProgrammesOf uses the entry
      // only at a count of 1, when channel is the sole one.
      ++entry.channel_count;
      entry.channel = channel;
    }
  }
  // Comparing this count with the one for all depths shows whether any programme sits deeper: 500
  // in total against 498 here means two nested ones, and ProgrammesOf must then search inside the
  // elements.
  const XmlNodeList programmes = root.SelectNodes("programme");
  // Programme elements anywhere but right below tv are rare; without them no copy holds more.
  nested_ = lists[1].Length() != programmes.Length();
  for (int32_t i = 0; i < programmes.Length(); ++i) {
    const XmlNode programme = programmes.Item(i);
    if (std::optional<std::string> id = AttributeInNoNamespace(programme, "channel")) {
      auto found = by_id_.find(*id);
      if (found != by_id_.end()) found->second.programmes.push_back(programme);
    }
  }
}

XmlNodeList ChannelProgrammeIndex::ProgrammesOf(std::string_view channel_id) const {
  // The ids passed in are Windows-1252, while the keys were copied from the tree as UTF-8, so an
  // id with an umlaut would not be found without the conversion.
  auto found = by_id_.find(common::Cp1252ToUtf8(channel_id));
  // No channel with the id gives no extract; two give two root elements, which do not parse.
  if (found == by_id_.end() || found->second.channel_count != 1) return {};
  const Entry& entry = found->second;
  // The extract's getElementsByTagName("programme"): inside the channel copy first, then each
  // programme copy and whatever programme elements it holds.
  std::vector<XmlNode> listed;
  listed.reserve(entry.programmes.size());
  // Adds only what lies inside the element; the element itself is added by the caller where it
  // belongs in the list.
  auto append_nested = [&listed](const XmlNode& element) {
    const XmlNodeList nested = element.GetElementsByTagName("programme");
    for (int32_t k = 0; k < nested.Length(); ++k) listed.push_back(nested.Item(k));
  };
  if (!nested_) {
    listed = entry.programmes;
    return XmlNodeList(std::move(listed));
  }
  // Keeps document order: if the channel holds P, and its programme A holds B, the list is P, A,
  // B. The order counts because ImportProgrammeList may end a show at the start of the next one
  // listed.
  append_nested(entry.channel);
  for (const XmlNode& programme : entry.programmes) {
    listed.push_back(programme);
    if (programme.raw()->children != nullptr) append_nested(programme);
  }
  return XmlNodeList(std::move(listed));
}

// ---- programme import ----

void ImportChannelProgrammes(GuideDatabase& database, const XmlDocument& channel_document,
                             int32_t channel_index, common::Clock& clock) {
  // Opens a recordset of its own, so on the stylesheet way the one ImportGuideFile holds on the
  // same table gets no rows.
  Recordset recordset = OpenQuery(database, "Select * from TVDaten", kDynaset);
  ImportProgrammeList(recordset,
                      channel_document.DocumentElement().GetElementsByTagName("programme"),
                      channel_index, clock);
  recordset.Close();
}

// Rows are written in list order, and the programme after j is looked at only when row j has no
// full stop. The last one has no successor, so next_start stays empty for it.
void ImportProgrammeList(Recordset& recordset, const XmlNodeList& programmes, int32_t channel_index,
                         common::Clock& clock) {
  const std::string channel_number = ChannelNumberText(channel_index);
  const int32_t count = programmes.Length();
  for (int32_t j = 0; j < count; ++j) {
    const ProgrammeRow row = ReadProgrammeRow(programmes.Item(j), clock);
    std::optional<std::string> next_start;
    if (NeedsNextStart(row) && j + 1 < count) {
      // Goes through the same conversion as the row's own start, so a borrowed end and the
      // following start agree.
      next_start = LocalGuideStamp(programmes.Item(j + 1).GetAttribute("start"), clock);
    }
    AddProgrammeRow(recordset, channel_number, row, next_start, clock);
  }
}

std::string ChannelNumberText(int32_t channel_index) {
  // Widened before adding 1, so the largest int32_t index does not overflow.
  return " " + NumberDigits(int64_t{channel_index} + 1);
}

// The fields are set between AddNew and Update, which stores the row. The number is an integer
// here but text with a leading space in TVDaten: index 0 gives 1 in this table and " 1" in the
// other.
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
  row.stop = LocalGuideStamp(programme.GetAttribute("stop"), clock);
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
  // The text of audio runs its children together, so the "yes" of a flag stands beside the wanted
  // word: " yes stereo " is cut to "stereo". Any "yes" inside a longer word goes too.
  row.audio = TrimSpaces(RemoveAll(children.first[F::kAudio].Text(), "yes"));
  return row;
}

// Only the length is tested: an absent stop and the twelve-digit "202401312015" both count as not
// full, while fourteen characters of any kind are accepted.
bool NeedsNextStart(const ProgrammeRow& row) { return row.stop.size() < 14; }

void AddProgrammeRow(Recordset& recordset, std::string_view channel_number, const ProgrammeRow& row,
                     const std::optional<std::string>& next_start, common::Clock& clock) {
  recordset.AddNew();
  SetFieldByName(recordset, "ID", channel_number);
  SetFieldByName(recordset, "sDatum", StampDateText(row.start));
  SetFieldByName(recordset, "sZeit", StampTimeText(row.start));
  // The same moment is stored three ways, as date text, time text and date value, all from one
  // stamp; the end fields below follow the same pattern and must share one stamp too.
  SetFieldByName(recordset, "start", StampValue(row.start, clock));
  // Without a full stop the next programme's start ends the show; the last programme keeps what
  // its own stop gives.
  const std::string& end = NeedsNextStart(row) && next_start ? *next_start : row.stop;
  SetFieldByName(recordset, "eDatum", StampDateText(end));
  SetFieldByName(recordset, "eZeit", StampTimeText(end));
  SetFieldByName(recordset, "Ende", StampValue(end, clock));
  SetFieldByName(recordset, "showview", row.showview);
  SetFieldByName(recordset, "Titel", row.title);
  SetFieldByName(recordset, "OTitel", row.original_title);
  SetFieldByName(recordset, "Desc", row.description);
  SetFieldByName(recordset, "Date", row.date);
  SetFieldByName(recordset, "Categorie", row.category);
  SetFieldByName(recordset, "Land", row.country);
  SetFieldByName(recordset, "episodenNr", row.episode);
  SetFieldByName(recordset, "subtitel", row.subtitle);
  SetFieldByName(recordset, "Credits", row.credits);
  SetFieldByName(recordset, "Audio", row.audio);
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
  // Each child adds a separator after its text, so a non-empty result has at least two characters
  // to cut: "A, B, " becomes "A, B". A child without text still leaves its separator.
  if (!joined.empty()) joined.resize(joined.size() - 2);
  return joined;
}

// Drops whatever follows the seconds, such as a zone offset: "20240131201500 +0100" becomes
// "20240131201500". A shorter attribute is kept whole.
std::string GuideStamp(std::string_view attribute) { return std::string(attribute.substr(0, 14)); }

// "20240131201500" gives "31/01/2024". Missing parts stay empty but the slashes remain, so an
// empty stamp gives "//".
std::string StampDateText(std::string_view stamp) {
  return Mid(stamp, 7, 2) + "/" + Mid(stamp, 5, 2) + "/" + Mid(stamp, 1, 4);
}

// "20240131201500" gives "20:15:00". The seconds are counted from the end, so a stamp holding only
// a date, "20240131", gives "::31".
std::string StampTimeText(std::string_view stamp) {
  return Mid(stamp, 9, 2) + ":" + Mid(stamp, 11, 2) + ":" + Right(stamp, 2);
}

}  // namespace tvguide
