#include "news/news_meter.h"

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "common/date_time.h"
#include "include/meter_plugin.h"
#include "news/feed_fetch.h"
#include "news/feed_format.h"
#include "news/markup.h"
#include "news/site_list.h"

namespace news {
namespace {

constexpr int64_t kMinuteMs = 60000;

struct Layout {
  const char* template_text;
  const char* key;
};

// The built-in layouts of News meters, by Style; nullptr for a Style that has none.
const Layout* BuiltInLayout(int16_t style) {
  static constexpr Layout kSingle{"<title>%l<link>", "item"};
  static constexpr Layout kTicker{"<title> * ", "item"};
  static constexpr Layout kList{"<title>%b", "item"};
  switch (style) {
    case kStyleSingle:
      return &kSingle;
    case kStyleTicker:
      return &kTicker;
    case kStyleList:
      return &kList;
    default:
      return nullptr;
  }
}

// Brings the site up to date before a meter recomputes. The site's next fetch time ends 10 ms
// before the meter's due time of the same call, so a due meter always finds its site due.
void RefreshSite(Plugin& plugin, int32_t site_index, int64_t tick) {
  NewsSite* site = plugin.FindSiteRecord(site_index);
  if (site == nullptr) return;
  const int64_t interval = int64_t{site->Refreshrate} * kMinuteMs;
  if (plugin.IsDLF == 0) {
    if (tick > site->NextFetchTime) {
      FetchFeed(plugin, site_index);
      if ((site = plugin.FindSiteRecord(site_index)) == nullptr) return;
      site->NextFetchTime = tick + interval - 10;
    }
  } else if (plugin.IsDLF == 1) {
    common::Clock& clock = plugin.platform.clock;
    if (common::ParseDateTime(common::NowText(clock), clock) > site->lastDL) {
      if (!FetchFeed(plugin, site_index)) LoadCachedFeed(plugin, site_index);
      if ((site = plugin.FindSiteRecord(site_index)) == nullptr) return;
      site->NextFetchTime = tick + interval - 10;
    }
    if (tick > site->NextFetchTime) LoadCachedFeed(plugin, site_index);
  }
}

// The meter's items as its site type formats them; nullopt for a type that formats nothing.
std::optional<std::string> FormatForSlot(const common::XmlDocument* feed, const NewsSlot& slot) {
  if (slot.SiteType == kSiteTypeNews) {
    const Layout* layout = BuiltInLayout(slot.Style);
    if (layout == nullptr) return "Fehler";
    return FormatFeedItems(feed, slot, layout->template_text, layout->key);
  }
  if (slot.SiteType == kSiteTypeFreestyle) {
    return FormatFeedItems(feed, slot, FieldString(slot.Template), FieldString(slot.KeyNode));
  }
  return std::nullopt;
}

// FormatForSlot, kept for the meter while the document and the settings stay the same: a due
// fetch answered 304 keeps the document, and formatting a large feed costs more than that fetch.
std::optional<std::string> Formatted(Plugin& plugin, int32_t meter_id,
                                     const std::shared_ptr<common::XmlDocument>& feed,
                                     const NewsSlot& slot) {
  if (feed == nullptr) return FormatForSlot(nullptr, slot);
  const auto index = static_cast<size_t>(meter_id);
  if (plugin.FormattedTable.size() <= index) plugin.FormattedTable.resize(index + 1);
  FormattedItems& kept = plugin.FormattedTable[index];
  if (kept.document.lock() == feed && std::memcmp(&kept.slot, &slot, sizeof slot) == 0) {
    return kept.text;
  }
  std::optional<std::string> text = FormatForSlot(feed.get(), slot);
  if (!text) return text;
  kept = FormattedItems{feed, slot, *text};
  return text;
}

}  // namespace

const char* GetNews(Plugin& plugin, int32_t meter_id) {
  NewsSlot* slot = plugin.FindSlot(meter_id);
  NewsOutput* output = plugin.FindOutput(meter_id);
  if (slot == nullptr || output == nullptr) return "";
  const int64_t tick = static_cast<int64_t>(plugin.platform.ticks.NowMs());
  if (tick < output->DueTime) return output->Text;

  if (slot->SiteIndex == -1) slot->SiteIndex = FindSite(plugin, FieldString(slot->SiteName));
  const int32_t site_index = slot->SiteIndex;
  if (plugin.FindSiteRecord(site_index) == nullptr) {
    // No site record: nothing to fetch and no interval; the meter stays empty and looks again
    // at its next call.
    output->Text[0] = '\0';
    return output->Text;
  }

  RefreshSite(plugin, site_index, tick);
  // A message box shown while refreshing lets the host run other exports meanwhile, which may
  // have grown the tables.
  slot = plugin.FindSlot(meter_id);
  output = plugin.FindOutput(meter_id);
  if (slot == nullptr || output == nullptr || plugin.FindSiteRecord(site_index) == nullptr) {
    return "";
  }

  // Held for the run, so the document stays alive whatever happens to the site meanwhile.
  const std::shared_ptr<common::XmlDocument> feed = plugin.FindSiteRecord(site_index)->FeedDocument;
  if (const std::optional<std::string> text = Formatted(plugin, meter_id, feed, *slot)) {
    CopyToField(output->Text, *text);
  }

  plugin.platform.host.Send(plugin.HostWindow, kHostRedrawMessage, 0, 0);
  slot = plugin.FindSlot(meter_id);
  output = plugin.FindOutput(meter_id);
  const NewsSite* site = plugin.FindSiteRecord(site_index);
  if (slot == nullptr || output == nullptr || site == nullptr) return "";

  const std::string rs = FieldString(slot->RS);
  if (!rs.empty()) CopyToField(output->Text, RemoveText(FieldString(output->Text), rs));

  output->DueTime = tick + int64_t{site->Refreshrate} * kMinuteMs;
  return output->Text;
}

}  // namespace news
