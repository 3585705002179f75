// The guide import: guide.xml becomes the Sender and TVDaten tables.
//
// The guide file is decoded by its own encoding, narrowed to Windows-1252 and cut before its root
// element, so its DOCTYPE is never read. The whole import, clearing included, is one database
// transaction: a guide that does not load, or an import that stops half-way, leaves the previous
// tables whole, and another reader sees either the old guide or the new one.
//
// By default the file is read in passes that turn each element into its row as it is parsed
// (tvguide/guide_stream_import.h); the tree read here stays the reference and takes every guide
// those passes do not model.
#ifndef TVGUIDE_GUIDE_IMPORT_H_
#define TVGUIDE_GUIDE_IMPORT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/clock.h"
#include "common/xml_document.h"
#include "platform/file_system.h"
#include "tvguide/guide_database.h"

namespace tvguide {

class Plugin;

// The biggest guide file the import reads.
inline constexpr size_t kMaxGuideFileBytes = size_t{1} << 30;

// Reads the guide file into document: lines end at CR (a following LF belongs to the line end),
// a byte 26 ends the text, lines are joined with CR LF, and everything before the first "<tv" is
// dropped. True when the rest parsed; on false the document is empty.
bool ReadGuideDocument(platform::FileSystem& files, common::XmlDocument& document,
                       const std::string& path);

// The text of document/tag[index]/path[sub_index] (the path relative to the element), or "".
std::string XmlNodeText(const common::XmlDocument& document, std::string_view tag, int32_t index,
                        std::string_view path, int32_t sub_index);
// The attribute of that node, or "".
std::string XmlNodeAttribute(const common::XmlDocument& document, std::string_view tag,
                             int32_t index, std::string_view path, int32_t sub_index,
                             std::string_view attribute);

// Why an import left the tables as they were.
enum class ImportFault {
  kNone,              // imported
  kGuideMissing,      // no guide file
  kGuideUnusable,     // it cannot be read or does not parse (truncated, not XML)
  kDatabaseUnusable,  // the database does not open (CheckGuideDatabase tells why)
  kReadOnly,          // the database cannot be written
  kDiskFull,
  kLocked,           // another program holds the database
  kDatabaseDamaged,  // the database turned out damaged while writing
  kWriteFailed,      // any other failed write
};

// Imports plugin.config.XmltvFolder + "guide.xml" into the database at plugin.DatabasePath.
// kNone when the guide loaded and the new tables were committed; otherwise the tables are as
// before.
ImportFault ImportGuide(Plugin& plugin);
// How ImportGuideFile takes each channel's programmes out of the guide.
enum class ChannelExtraction {
  kStreamed,    // in passes over the file (StreamGuideFile), else as kIndexed
  kIndexed,     // from a ChannelProgrammeIndex built once
  kStylesheet,  // through ChannelStylesheet and the transform, once per channel
};

// The same for any guide file and database file: true when imported, else why not in *fault.
bool ImportGuideFile(platform::FileSystem& files, common::Clock& clock,
                     const std::string& guide_path, const std::string& database_path,
                     ChannelExtraction extraction = ChannelExtraction::kStreamed,
                     ImportFault* fault = nullptr);
// The fault of a failed write of the import.
ImportFault ImportFaultOf(WriteFailure failure);

// Drops TVDaten and Sender and recreates them empty from EmptyT and EmptyS, inside the
// database's open transaction.
void ClearGuideTables(GuideDatabase& database);

// The stylesheet that extracts one channel and its programmes from a guide. The id is escaped
// for the attribute and written as a safe XPath literal; an id without ' " & < gives the plain
// text.
std::string ChannelStylesheet(std::string_view channel_id);

// Fills channel_document with the stylesheet's output for the id (through stylesheet_document):
// one channel element with that id gives it and its programmes in file order; none or several
// give an empty document.
void ExtractChannelDocument(const common::XmlDocument& guide,
                            common::XmlDocument& stylesheet_document,
                            common::XmlDocument& channel_document, std::string_view channel_id);

// The programme lists ExtractChannelDocument would give, for every channel at once: the guide is
// walked once and each channel's list comes from the index.
class ChannelProgrammeIndex {
 public:
  explicit ChannelProgrammeIndex(const common::XmlDocument& guide);

  // False when the guide has a shape the index does not model (a root that is not a plain tv
  // element); callers then extract through the stylesheet.
  bool usable() const { return usable_; }
  // What getElementsByTagName("channel") on the root lists, taken in the same walk.
  const common::XmlNodeList& channels() const { return channels_; }
  // The elements getElementsByTagName("programme") lists on the extract of the channel id.
  common::XmlNodeList ProgrammesOf(std::string_view channel_id) const;

 private:
  struct Entry {
    int32_t channel_count = 0;
    common::XmlNode channel;
    std::vector<common::XmlNode> programmes;
  };
  bool usable_ = false;
  bool nested_ = false;  // programme elements below other elements than tv
  common::XmlNodeList channels_;
  std::unordered_map<std::string, Entry> by_id_;  // UTF-8 ids as in the tree
};

// Appends one TVDaten row per programme element of the channel document; start and stop are
// taken through LocalGuideStamp.
void ImportChannelProgrammes(GuideDatabase& database, const common::XmlDocument& channel_document,
                             int32_t channel_index, common::Clock& clock);
// The same for a programme list, on an open TVDaten recordset.
void ImportProgrammeList(Recordset& recordset, const common::XmlNodeList& programmes,
                         int32_t channel_index, common::Clock& clock);

// The row-deciding steps both ways of reading a guide share.

// The attribute in no namespace, as XPath's @name reads it (UTF-8), or nullopt when absent.
std::optional<std::string> AttributeInNoNamespace(const common::XmlNode& node, const char* name);

// The ID text of a channel's programme rows: " " and the channel's number (index + 1).
std::string ChannelNumberText(int32_t channel_index);
// Appends the Sender row of the channel element at index (numbered index + 1).
void AddSenderRow(Recordset& senders, int32_t channel_index, const common::XmlNode& channel);

// What one programme element gives its row; start and stop through LocalGuideStamp.
struct ProgrammeRow {
  std::string start;
  std::string stop;
  std::string showview, title, original_title, description, date, category, country, episode,
      subtitle, credits, audio;
};
ProgrammeRow ReadProgrammeRow(const common::XmlNode& programme, common::Clock& clock);
// True when the row ends at the next programme's start (its stop is not a full stamp).
bool NeedsNextStart(const ProgrammeRow& row);
// Appends the row; next_start is the start of the channel's next programme, if it has one.
void AddProgrammeRow(Recordset& recordset, std::string_view channel_number, const ProgrammeRow& row,
                     const std::optional<std::string>& next_start, common::Clock& clock);

// The texts of the children of the programme's first credits element, joined by ", ".
std::string JoinCredits(const common::XmlNode& programme);

// The first 14 characters of a start or stop attribute.
std::string GuideStamp(std::string_view attribute);
// day "/" month "/" year and hour ":" minute ":" second of a stamp; the second is the stamp's
// last two characters.
std::string StampDateText(std::string_view stamp);
std::string StampTimeText(std::string_view stamp);

}  // namespace tvguide

#endif  // TVGUIDE_GUIDE_IMPORT_H_
