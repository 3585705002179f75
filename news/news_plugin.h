// The plug-in-wide state of the news plug-in: the meter tables, the site list with one feed
// document per site, and the values taken from the host.
#ifndef NEWS_NEWS_PLUGIN_H_
#define NEWS_NEWS_PLUGIN_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "news/feed_validators.h"
#include "news/news_slot.h"
#include "platform/platform.h"

namespace common {
class XmlDocument;
}  // namespace common

namespace news {

inline constexpr size_t kSiteNameMax = 100;     // characters kept of a site's name
inline constexpr size_t kSiteAddressMax = 255;  // characters kept of a site's address

struct NewsSite {
  std::string name;           // the key of the site's line; compared without surrounding blanks
  std::string address;        // the feed's URL or file path
  int16_t Refreshrate = 0;    // minutes; the Refreshrate stored last by a meter showing the site
  int64_t NextFetchTime = 0;  // tick count (ms) when the feed is due again; 0 = due now
  // The feed loaded last, or none. Shared so that a formatting run keeps the document it reads
  // alive even if a fetch replaces it meanwhile.
  std::shared_ptr<common::XmlDocument> FeedDocument;
  double lastDL = 0;  // OleDate: in disk-cache mode no download before this moment
  // Of the answer that gave FeedDocument; in disk-cache mode also kept beside the cache file.
  FeedValidators validators;
};

// The text a meter's items were formatted to, with what it was made from: kept while the site's
// document is the same object (a 304 keeps it) and the meter's settings are byte for byte the same.
struct FormattedItems {
  std::weak_ptr<const common::XmlDocument> document;
  NewsSlot slot{};
  std::string text;
};

class Plugin {
 public:
  explicit Plugin(platform::Platform& platform) : platform(platform) {}
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // The records of a meter id that dllstartup handed out, or nullptr for any other id.
  NewsSlot* FindSlot(int32_t meter_id) {
    if (meter_id < 1 || meter_id > MeterCount) return nullptr;
    if (static_cast<size_t>(meter_id) >= NewsSlotTable.size()) return nullptr;
    return &NewsSlotTable[static_cast<size_t>(meter_id)];
  }
  NewsOutput* FindOutput(int32_t meter_id) {
    if (meter_id < 1 || meter_id > MeterCount) return nullptr;
    if (static_cast<size_t>(meter_id) >= NewsOutputTable.size()) return nullptr;
    return &NewsOutputTable[static_cast<size_t>(meter_id)];
  }
  // The site of an index, or nullptr for -1, 0 (the empty entry) and indexes past the table.
  NewsSite* FindSiteRecord(int32_t site_index) {
    if (site_index < 1 || static_cast<size_t>(site_index) >= NewsSiteTable.size()) return nullptr;
    return &NewsSiteTable[static_cast<size_t>(site_index)];
  }

  platform::Platform& platform;

  intptr_t HostWindow = 0;
  std::string HostFolder;                   // ends with "/" once the host has answered
  int32_t MeterCount = 0;                   // ids handed out
  int32_t IsDLF = 0;                        // 1 = fetched feeds are also kept on disk
  std::vector<NewsSlot> NewsSlotTable;      // indexed by meter id; entry 0 belongs to no meter
  std::vector<NewsOutput> NewsOutputTable;  // indexed like NewsSlotTable
  std::vector<NewsSite> NewsSiteTable;      // entry 0 is empty; sites of the site file from 1

  // Indexed by meter id; grows as meters format.
  std::vector<FormattedItems> FormattedTable;
};

// dllstartup: the next meter id; grows both tables to it, takes the host window and asks the host
// for its folder (message 40024).
int32_t StartMeter(Plugin& plugin, intptr_t host_window);
// pastemeter: copies the whole slot, growing only NewsSlotTable to the target id.
void PasteMeter(Plugin& plugin, int32_t source_meter_id, int32_t target_meter_id);
// dllshutdown: zeroes the meter's slot and output; the id is not handed out again.
void ShutdownMeter(Plugin& plugin, int32_t meter_id);

}  // namespace news

#endif  // NEWS_NEWS_PLUGIN_H_
