#include "news/site_list.h"

#include <cmath>
#include <map>

#include "common/ascii_text.h"
#include "common/date_time.h"
#include "common/number_text.h"
#include "platform/profile_file.h"

namespace news {
namespace {

constexpr size_t kSiteSectionBuffer = 20000;
constexpr size_t kSettingsBuffer = 1000;
constexpr size_t kMaxPath = 255;

// The nearest integer, halves to even; 0 for values no integer type holds.
int64_t RoundHalfEven(double value) {
  // This has to come before the cast: converting a double outside the int64_t range is undefined,
  // and 9.0e18 lies just below that limit (about 9.22e18).
  if (!std::isfinite(value) || std::fabs(value) >= 9.0e18) return 0;
  const double floor = std::floor(value);
  const double diff = value - floor;
  int64_t result = static_cast<int64_t>(floor);
  // 2.5 has the even floor 2 and stays 2; 3.5 has the odd floor 3 and becomes 4; -2.5 has the
  // floor -3 and becomes -2.
  if (diff > 0.5 || (diff == 0.5 && (result % 2 != 0))) result += 1;
  return result;
}

}  // namespace

std::string_view TrimBlanks(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  // The result is a view into the caller's text and lives no longer than that text. Once a first
  // character is found, the search for the last one cannot fail.
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

double NewsNumber(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos) return 0;
  return common::LeadingNumber(text.substr(first));
}

int32_t NewsInteger32(std::string_view text) {
  return static_cast<int32_t>(static_cast<uint32_t>(RoundHalfEven(NewsNumber(text))));
}

int16_t NewsInteger16(std::string_view text) {
  // Going through the unsigned type keeps the low 16 bits: 70000 becomes 4464 and 40000 becomes
  // -25536.
  return static_cast<int16_t>(static_cast<uint16_t>(RoundHalfEven(NewsNumber(text))));
}

std::string SiteFilePath(const Plugin& plugin) {
  // No separator is added, so HostFolder has to end in one.
  std::string path = plugin.HostFolder + "plugins/Rendel/Rendel2.ini";
  if (path.size() > kMaxPath) path.resize(kMaxPath);
  return path;
}

void LoadSiteList(Plugin& plugin) {
  const std::string path = SiteFilePath(plugin);
  const platform::ProfileSection section =
      platform::ReadProfileSection(path, "Sites", kSiteSectionBuffer);
  const std::string_view text =
      std::string_view(section.data).substr(0, std::min(section.delivered, section.data.size()));
  // Leaving before the clear keeps what the table held. A table that is still empty makes the next
  // LoadNewsSettings try again.
  if (text.empty()) return;

  plugin.NewsSiteTable.clear();
  // The placeholder at index 0 lets FindSite start at 1, and it also makes the table non-empty,
  // which LoadNewsSettings takes as already loaded.
  plugin.NewsSiteTable.emplace_back();
  size_t position = 0;
  while (position < text.size()) {
    // Lines end in a zero character: "A=x", zero, "B=y", zero gives site 1 with name A and address
    // x, and site 2 with name B and address y.
    const size_t zero = text.find('\0', position);
    if (zero == std::string_view::npos) break;  // a line cut off by the buffer
    const std::string_view line = text.substr(position, zero - position);
    const size_t equals = line.find('=');
    NewsSite site;
    // Only the first '=' splits, so an address may contain more of them. Without one, equals is
    // npos, the whole line becomes the name and the address stays empty.
    site.name = std::string(line.substr(0, std::min(equals, line.size())).substr(0, kSiteNameMax));
    if (equals != std::string_view::npos) {
      site.address = std::string(line.substr(equals + 1).substr(0, kSiteAddressMax));
    }
    plugin.NewsSiteTable.push_back(std::move(site));
    position = zero + 1;
  }
  for (size_t i = 1; i < plugin.NewsSiteTable.size(); ++i) {
    NewsSite& site = plugin.NewsSiteTable[i];
    // The date is looked up under the name as stored, that is after the cut to kSiteNameMax. A
    // text without a number gives 0.
    site.lastDL =
        NewsNumber(platform::ReadProfileString(path, "LastDL", site.name, "", kSettingsBuffer));
  }
}

int16_t FindSite(const Plugin& plugin, std::string_view name) {
  const std::string wanted = common::UpperAscii(TrimBlanks(name));
  if (wanted.empty()) return -1;
  for (size_t i = 1; i < plugin.NewsSiteTable.size(); ++i) {
    if (common::UpperAscii(TrimBlanks(plugin.NewsSiteTable[i].name)) == wanted) {
      return static_cast<int16_t>(i);
    }
  }
  return -1;
}

void MarkDownloaded(Plugin& plugin, int32_t site_index) {
  NewsSite* site = plugin.FindSiteRecord(site_index);
  if (site == nullptr) return;
  common::Clock& clock = plugin.platform.clock;
  // The date counts in days of 1440 minutes, so 5.0 / 1440.0 is five minutes. The current time
  // passes through its text form and is no finer than that text.
  site->lastDL = common::ParseDateTime(common::NowText(clock), clock) + 5.0 / 1440.0;
  platform::WriteProfileString(SiteFilePath(plugin), "lastDL", TrimBlanks(site->name),
                               common::NumberText(site->lastDL));
}

void LoadNewsSettings(Plugin& plugin, int32_t meter_id, const std::string& settings_path,
                      const std::string& section) {
  // Has to run before FindSite below, which would answer -1 for any name while the table is empty.
  if (plugin.NewsSiteTable.empty()) LoadSiteList(plugin);
  NewsSlot* slot = plugin.FindSlot(meter_id);
  if (slot == nullptr) return;
  *slot = NewsSlot{};
  auto read = [&](std::string_view key, std::string_view default_value) {
    return platform::ReadProfileString(settings_path, section, key, default_value, kSettingsBuffer);
  };
  slot->SiteType = NewsInteger16(read("SiteType", "1003"));
  const std::string site_name = read("SiteName", "");
  CopyToField(slot->SiteName, site_name);
  // Searches with the name as read, not with the copy in the slot's field.
  slot->SiteIndex = FindSite(plugin, site_name);
  CopyToField(slot->StartZeile, TrimBlanks(read("StartZeile", "1")));
  CopyToField(slot->EndZeile, TrimBlanks(read("EndZeile", "1")));
  slot->Style = NewsInteger16(read("Style", "0"));
  CopyToField(slot->KeyNode, read("KeyNode", "item"));
  CopyToField(slot->Template, read("Template", "<title>%l<link>"));
  slot->Refreshrate = NewsInteger16(read("Refreshrate", "5"));
  // A meter whose site is not in the list has no site record to take its interval.
  if (NewsSite* site = plugin.FindSiteRecord(slot->SiteIndex)) {
    // The interval belongs to the site, so when several meters show the same site, the one loaded
    // last sets it.
    site->Refreshrate = slot->Refreshrate;
  }
  // This value belongs to the plug-in and has its own section, so loading any meter replaces it
  // for all of them.
  plugin.IsDLF = NewsInteger32(
      platform::ReadProfileString(settings_path, "DLF", "IsDLF", "0", kSettingsBuffer));
  CopyToField(slot->RS, read("RS", ""));
  slot->FLTHTML = NewsInteger32(read("FLTHTML", "0"));
  slot->FLTWrap = NewsInteger32(read("FLTWrap", "0"));
  slot->FLTHTMLCode = NewsInteger32(read("FLTHTMLCode", "0"));
}

void SaveNewsSettings(Plugin& plugin, int32_t meter_id, const std::string& settings_path,
                      const std::string& section) {
  const NewsSlot* slot = plugin.FindSlot(meter_id);
  if (slot == nullptr) return;
  // Written without entries first, so that sites no meter uses any more drop out. The names and
  // IsDLF go into the same section and therefore have to follow.
  platform::WriteProfileSection(settings_path, "DLF", {});
  // Meters whose site is not in the list (index -1) have nothing to note.
  std::map<int16_t, std::string> in_use;
  // Goes over all slots, not just this meter's, because the section is shared. The map keeps one
  // name per site: slots with the indexes 3, 3 and 1 leave two entries, written in the order 1, 3.
  for (const NewsSlot& each : plugin.NewsSlotTable) {
    if (each.SiteIndex < 0) continue;
    in_use[each.SiteIndex] = std::string(TrimBlanks(FieldString(each.SiteName)));
  }
  for (const auto& [index, name] : in_use) {
    if (!name.empty()) platform::WriteProfileString(settings_path, "DLF", name, "1");
  }
  platform::WriteProfileString(settings_path, "DLF", "IsDLF", std::to_string(plugin.IsDLF));

  auto write = [&](std::string_view key, std::string_view value) {
    platform::WriteProfileString(settings_path, section, key, value);
  };
  write("SiteType", std::to_string(slot->SiteType));
  write("SiteName", FieldString(slot->SiteName));
  write("StartZeile", FieldString(slot->StartZeile));
  write("EndZeile", FieldString(slot->EndZeile));
  write("Style", std::to_string(slot->Style));
  write("KeyNode", FieldString(slot->KeyNode));
  write("Template", FieldString(slot->Template));
  write("Refreshrate", std::to_string(slot->Refreshrate));
  write("RS", FieldString(slot->RS));
  write("FLTHtml", std::to_string(slot->FLTHTML));
  write("FLTWrap", std::to_string(slot->FLTWrap));
  write("FLTHTMLCode", std::to_string(slot->FLTHTMLCode));
}

}  // namespace news
