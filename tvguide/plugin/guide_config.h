// GuideConfig: the plug-in-wide configuration rows kept in memory.
#ifndef TVGUIDE_PLUGIN_GUIDE_CONFIG_H_
#define TVGUIDE_PLUGIN_GUIDE_CONFIG_H_

#include <cstdint>
#include <string>

namespace tvguide {

struct GuideConfig {
  std::string XmltvFolder;         // 20001, at most 255 characters, ends with a separator
  int32_t UpdateIntervalDays = 0;  // 20002
  std::string GrabberProgram;      // 20004, at most 255
  std::string GrabberParameters;   // 20005, at most 255
  std::string FavouriteMarker;     // 20006, at most 15
  std::string PrimetimeStart;      // 20007, at most 7
};

}  // namespace tvguide

#endif  // TVGUIDE_PLUGIN_GUIDE_CONFIG_H_
