/*
 * Sets up the plug-in's shared state and hands out the meter ids that index its slot table. The
 * constructor settles the host folder and the database path; StartMeter then gives out ids from 1
 * upward, and FindSlot turns an id back into its slot. Slot 0 exists but is never handed out.
 * Growing the table can move it, so a pointer from FindSlot must not be held across a StartMeter
 * call.
 */
#include "tvguide/plugin/plugin.h"

#include <cstring>

namespace tvguide {
namespace {

constexpr char kHostKey[] = "Software\\Serious Samurize\\General";

std::string TwoDigits(int value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

std::string FourDigits(int value) {
  std::string text = std::to_string(value);
  while (text.size() < 4) text.insert(text.begin(), '0');
  return text;
}

}  // namespace

Plugin::Plugin(platform::Platform& platform) : platform(platform), MeterSlotTable(2) {
  std::memset(MeterSlotTable.data(), 0, MeterSlotTable.size() * sizeof(MeterSlot));
  // The platform reads the value into a 256-byte buffer.
  HostFolder = platform.registry.ReadString(kHostKey, "DirPath").value_or("");
  // Cut before DatabasePath is built, so the path uses the shortened folder. Without a registry
  // value the folder is empty and the path starts at its separator.
  if (HostFolder.size() > 255) HostFolder.resize(255);
    // With the system's separator: the path is shown in the meters' status texts.
#ifdef _WIN32
  DatabasePath = HostFolder + "\\plugins\\Lumora\\TV.mdb";
#else
  DatabasePath = HostFolder + "/plugins/Lumora/TV.mdb";
#endif
}

MeterSlot* Plugin::FindSlot(int32_t meter_id) {
  if (meter_id < 1 || meter_id > MeterCount) return nullptr;
  if (static_cast<size_t>(meter_id) >= MeterSlotTable.size()) return nullptr;
  return &MeterSlotTable[static_cast<size_t>(meter_id)];
}

int32_t StartMeter(Plugin& plugin, intptr_t host_window) {
  plugin.MeterCount += 1;
  // The id is also the index, so the table needs MeterCount + 1 entries: the initial 2 cover id 1,
  // and id 2 grows the table to 3.
  if (plugin.MeterSlotTable.size() <= static_cast<size_t>(plugin.MeterCount)) {
    plugin.MeterSlotTable.resize(static_cast<size_t>(plugin.MeterCount) + 1, MeterSlot{});
  }
  plugin.HostWindow = host_window;
  return plugin.MeterCount;
}

void PasteMeter(Plugin& plugin, int32_t source_meter_id, int32_t target_meter_id) {
  const MeterSlot* source = plugin.FindSlot(source_meter_id);
  MeterSlot* target = plugin.FindSlot(target_meter_id);
  // memcpy must not get overlapping ranges, so pasting a meter onto itself ends here.
  if (source == nullptr || target == nullptr || source == target) return;
  std::memcpy(target, source, sizeof(MeterSlot));
}

std::string GetInfo(Plugin& plugin, int32_t index) {
  switch (index) {
    case 0:
      return "Lumora";
    case 1:
      return "Quillon";
    case 2:
      return "02.1";
    case 4: {
      const common::SystemTime today = plugin.platform.clock.LocalNow();
      std::string month = plugin.platform.locale.MonthName(today.wMonth);
      if (month.size() > 19) month.resize(19);
      return month + " " + TwoDigits(today.wDay) + " " + FourDigits(today.wYear);
    }
    default:
      return "";
  }
}

int32_t HostStateQuery(Plugin& plugin) {
  // Asks the window passed to the latest StartMeter, since each start replaces HostWindow.
  return static_cast<int32_t>(
      plugin.platform.host.Send(plugin.HostWindow, kHostStateQueryMessage, 0, 0));
}

}  // namespace tvguide
