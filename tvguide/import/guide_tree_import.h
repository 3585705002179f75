// The guide import through a tree of the whole file. It reads every shape of guide and is the
// reference the one pass is held to; the import's entry (tvguide/import/guide_import.h) takes it
// only for the shapes the pass does not read.
#ifndef TVGUIDE_IMPORT_GUIDE_TREE_IMPORT_H_
#define TVGUIDE_IMPORT_GUIDE_TREE_IMPORT_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/clock.h"
#include "common/xml/xml_document.h"
#include "platform/file_system.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/import/import_fault.h"

namespace tvguide {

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

// Imports the guide file through its tree in one transaction: kNone when the new tables were
// committed, else why not (the tables are then as before).
ImportFault ImportGuideTree(platform::FileSystem& files, common::Clock& clock,
                            const std::string& guide_path, const std::string& database_path);

// Each channel's programme list as an extract of that channel would list it (the channel element
// with that id and every programme of the id, in file order), for every channel at once: the
// guide is walked once and each channel's list comes from the index.
class ChannelProgrammeIndex {
 public:
  explicit ChannelProgrammeIndex(const common::XmlDocument& guide);

  // False for a root that is not a plain tv element: its channels are listed, and none has a
  // programme.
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

// Appends one TVDaten row per programme of the list, on an open TVDaten recordset; start and stop
// are taken through LocalGuideStamp.
void ImportProgrammeList(Recordset& recordset, const common::XmlNodeList& programmes,
                         int32_t channel_index, common::Clock& clock);

}  // namespace tvguide

#endif  // TVGUIDE_IMPORT_GUIDE_TREE_IMPORT_H_
