#include "tvguide/import/guide_tree_import.h"

#include <libxml/tree.h>

#include <optional>

#include "common/code_page.h"
#include "tvguide/import/guide_stamp.h"
#include "tvguide/import/guide_text.h"
#include "tvguide/import/programme_rows.h"

namespace tvguide {

using common::XmlDocument;
using common::XmlNode;
using common::XmlNodeList;

bool ReadGuideDocument(platform::FileSystem& files, XmlDocument& document,
                       const std::string& path) {
  std::optional<std::string> bytes = files.ReadFile(path, kMaxGuideFileBytes);
  if (!bytes) {
    document.LoadUtf8("");  // leaves the document empty
    return false;
  }
  size_t body_start = 0;
  std::optional<std::string> decoded = DecodeGuideBytes(*bytes, body_start);
  std::string_view text;
  if (decoded) {
    bytes.reset();  // the file's bytes are not needed while the tree is built
    text = *decoded;
  } else {
    text = std::string_view(*bytes).substr(body_start);  // parsed where it lies
  }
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

ImportFault ImportGuideTree(platform::FileSystem& files, common::Clock& clock,
                            const std::string& guide_path, const std::string& database_path) {
  XmlDocument guide;
  if (!ReadGuideDocument(files, guide, guide_path)) {
    return files.IsRegularFile(guide_path) ? ImportFault::kGuideUnusable
                                           : ImportFault::kGuideMissing;
  }

  // One transaction from the clearing to the last row: until Close commits, readers see the
  // previous guide, and a failure or a crash leaves it in place.
  GuideDatabase database = OpenGuideDatabase(database_path);
  if (!database.IsOpen()) {
    return ImportFault::kDatabaseUnusable;
  }
  ClearGuideTables(database);
  Recordset senders = OpenQuery(database, "Select * from Sender", kDynaset);
  Recordset programme_rows = OpenQuery(database, "Select * from TVDaten", kDynaset);
  if (!senders.IsOpen() || !programme_rows.IsOpen()) {
    const WriteFailure failure = database.write_failure();
    senders.Close();
    programme_rows.Close();
    database.Rollback();
    return failure == WriteFailure::kNone ? ImportFault::kWriteFailed : ImportFaultOf(failure);
  }

  const ChannelProgrammeIndex index(guide);
  // A failed write ends the import: none of it is committed.
  for (int32_t i = 0;
       i < index.channels().Length() && database.write_failure() == WriteFailure::kNone; ++i) {
    const XmlNode channel = index.channels().Item(i);
    AddSenderRow(senders, i, channel);
    ImportProgrammeList(programme_rows, index.ProgrammesOf(channel.GetAttribute("id")), i, clock);
  }
  senders.Close();
  programme_rows.Close();
  if (database.write_failure() != WriteFailure::kNone) {
    const ImportFault fault = ImportFaultOf(database.write_failure());
    database.Rollback();
    return fault;
  }
  return ImportFaultOf(database.Commit());
}

ChannelProgrammeIndex::ChannelProgrammeIndex(const XmlDocument& guide) {
  const XmlNode root = guide.DocumentElement();
  if (root.IsNull()) return;
  // The extract's patterns name tv, channel and programme in no namespace: under any other root
  // the channels are listed, but no extract holds a programme.
  if (root.Name() != "tv" || root.raw()->ns != nullptr) {
    channels_ = root.GetElementsByTagName("channel");
    return;
  }
  usable_ = true;
  const std::vector<XmlNodeList> lists = root.GetElementsByTagNames({"channel", "programme"});
  channels_ = lists[0];
  const XmlNodeList channels = root.SelectNodes("channel");
  for (int32_t i = 0; i < channels.Length(); ++i) {
    const XmlNode channel = channels.Item(i);
    if (std::optional<std::string> id = AttributeInNoNamespace(channel, "id")) {
      Entry& entry = by_id_[*id];
      ++entry.channel_count;
      entry.channel = channel;
    }
  }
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
  if (!usable_) return {};
  auto found = by_id_.find(common::Cp1252ToUtf8(channel_id));
  // No channel with the id gives no extract; two give two root elements, which do not parse.
  if (found == by_id_.end() || found->second.channel_count != 1) return {};
  const Entry& entry = found->second;
  // The extract's getElementsByTagName("programme"): inside the channel copy first, then each
  // programme copy and whatever programme elements it holds.
  std::vector<XmlNode> listed;
  listed.reserve(entry.programmes.size());
  auto append_nested = [&listed](const XmlNode& element) {
    const XmlNodeList nested = element.GetElementsByTagName("programme");
    for (int32_t k = 0; k < nested.Length(); ++k) listed.push_back(nested.Item(k));
  };
  if (!nested_) {
    listed = entry.programmes;
    return XmlNodeList(std::move(listed));
  }
  append_nested(entry.channel);
  for (const XmlNode& programme : entry.programmes) {
    listed.push_back(programme);
    if (programme.raw()->children != nullptr) append_nested(programme);
  }
  return XmlNodeList(std::move(listed));
}

void ImportProgrammeList(Recordset& recordset, const XmlNodeList& programmes, int32_t channel_index,
                         common::Clock& clock) {
  ProgrammeRowWriter writer(recordset);
  const int32_t count = programmes.Length();
  for (int32_t j = 0; j < count; ++j) {
    const ProgrammeRow row = ReadProgrammeRow(programmes.Item(j), clock);
    std::optional<std::string> next_start;
    if (NeedsNextStart(row) && j + 1 < count) {
      next_start = LocalGuideStamp(programmes.Item(j + 1).GetAttribute("start"), clock);
    }
    writer.Add(channel_index, row, next_start ? &*next_start : nullptr, clock);
  }
}

}  // namespace tvguide
