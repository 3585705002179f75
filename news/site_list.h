// The site list (the plug-in's own site file) and the per-meter settings in the host's settings
// file.
#ifndef NEWS_SITE_LIST_H_
#define NEWS_SITE_LIST_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "news/news_plugin.h"

namespace news {

// HostFolder + "plugins/Rendel/Rendel2.ini", cut to 255 characters.
std::string SiteFilePath(const Plugin& plugin);

// Fills NewsSiteTable from section "Sites" (read into 20000 characters) and the next-download
// dates from section "LastDL". An empty or missing section leaves the table empty.
void LoadSiteList(Plugin& plugin);

// The first site whose name equals name (surrounding blanks and ASCII case ignored), or -1.
// Entry 0 and the empty name never match.
int16_t FindSite(const Plugin& plugin, std::string_view name);

// Next-download date = now + 5 minutes, written to section "lastDL" of the site file.
void MarkDownloaded(Plugin& plugin, int32_t site_index);

// src_load_settings / src_save_settings of a meter that dllstartup handed out.
void LoadNewsSettings(Plugin& plugin, int32_t meter_id, const std::string& settings_path,
                      const std::string& section);
void SaveNewsSettings(Plugin& plugin, int32_t meter_id, const std::string& settings_path,
                      const std::string& section);

// Numbers of settings and site files: leading blanks, tabs and line feeds skipped, the leading
// decimal number read, the rest ignored; no number gives 0.
double NewsNumber(std::string_view text);
// NewsNumber to the nearest integer, halves to even; a 16-bit field keeps the low 16 bits.
int32_t NewsInteger32(std::string_view text);
int16_t NewsInteger16(std::string_view text);

// Without leading and trailing blanks and tabs.
std::string_view TrimBlanks(std::string_view text);

}  // namespace news

#endif  // NEWS_SITE_LIST_H_
