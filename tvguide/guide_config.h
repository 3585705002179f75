// GuideConfig: the plug-in-wide configuration rows kept in memory.
#ifndef TVGUIDE_GUIDE_CONFIG_H_
#define TVGUIDE_GUIDE_CONFIG_H_

#include <cstdint>
#include <string>

namespace tvguide {

class GuideDatabase;
class Plugin;

struct GuideConfig {
  std::string XmltvFolder;         // 20001, at most 255 characters, ends with a separator
  int32_t UpdateIntervalDays = 0;  // 20002
  std::string GrabberProgram;      // 20004, at most 255
  std::string GrabberParameters;   // 20005, at most 255
  std::string FavouriteMarker;     // 20006, at most 15
  std::string PrimetimeStart;      // 20007, at most 7
};

// Reads the items 20001, 20004, 20002, 20005, 20006, 20007 of table Config into plugin.config,
// texts cut to their lengths; a missing row reads " 0" (0 for 20002). False when the database did
// not open (every item then reads as missing).
bool LoadGuideConfig(Plugin& plugin);

// The TemplateValue of the Template row named by the meter's Template field (surrounding blanks
// removed); " 0" when no row has that name.
std::string LookupTemplateText(Plugin& plugin, int32_t meter_id);
// The same on an open of the guide.
std::string LookupTemplateText(Plugin& plugin, int32_t meter_id, GuideDatabase& database);

}  // namespace tvguide

#endif  // TVGUIDE_GUIDE_CONFIG_H_
