#include "news/news_plugin.h"

#include <cstring>

#include "include/meter_plugin.h"

namespace news {
namespace {

// Far above any real number of meters; keeps a stray target id from allocating gigabytes.
constexpr int32_t kMaxMeterId = 1 << 16;
// A host folder longer than this is not a folder the host would answer with.
constexpr size_t kMaxHostFolder = 4096;

void GrowSlots(Plugin& plugin, int32_t meter_id) {
  if (plugin.NewsSlotTable.size() <= static_cast<size_t>(meter_id)) {
    plugin.NewsSlotTable.resize(static_cast<size_t>(meter_id) + 1, NewsSlot{});
  }
}

}  // namespace

int32_t StartMeter(Plugin& plugin, intptr_t host_window) {
  plugin.MeterCount += 1;
  const int32_t id = plugin.MeterCount;
  GrowSlots(plugin, id);
  if (plugin.NewsOutputTable.size() <= static_cast<size_t>(id)) {
    plugin.NewsOutputTable.resize(static_cast<size_t>(id) + 1, NewsOutput{});
  }
  plugin.HostWindow = host_window;
  const intptr_t answer = plugin.platform.host.Send(host_window, kHostFolderMessage, 0, 0);
  const char* folder = reinterpret_cast<const char*>(answer);
  plugin.HostFolder = folder == nullptr ? "" : std::string(folder, strnlen(folder, kMaxHostFolder));
  // Every path below the folder is built by appending, so it has to end in a separator.
  if (!plugin.HostFolder.empty() && plugin.HostFolder.back() != '/' &&
      plugin.HostFolder.back() != '\\') {
    plugin.HostFolder += '/';
  }
  return id;
}

void PasteMeter(Plugin& plugin, int32_t source_meter_id, int32_t target_meter_id) {
  if (source_meter_id < 0 || static_cast<size_t>(source_meter_id) >= plugin.NewsSlotTable.size())
    return;
  if (target_meter_id < 0 || target_meter_id > kMaxMeterId) return;
  GrowSlots(plugin, target_meter_id);
  // Copy by value: growing the table may have moved the source.
  const NewsSlot source = plugin.NewsSlotTable[static_cast<size_t>(source_meter_id)];
  plugin.NewsSlotTable[static_cast<size_t>(target_meter_id)] = source;
}

void ShutdownMeter(Plugin& plugin, int32_t meter_id) {
  if (meter_id < 0) return;
  const size_t index = static_cast<size_t>(meter_id);
  if (index < plugin.NewsSlotTable.size()) plugin.NewsSlotTable[index] = NewsSlot{};
  if (index < plugin.NewsOutputTable.size()) plugin.NewsOutputTable[index] = NewsOutput{};
  if (index < plugin.FormattedTable.size()) plugin.FormattedTable[index] = FormattedItems{};
}

}  // namespace news
