// The configuration and template rows of the guide database, read for the plug-in.
#ifndef TVGUIDE_PLUGIN_GUIDE_CONFIG_ROWS_H_
#define TVGUIDE_PLUGIN_GUIDE_CONFIG_ROWS_H_

#include <cstdint>
#include <string>

#include "tvguide/database/guide_database.h"
#include "tvguide/plugin/plugin.h"

namespace tvguide {

// Reads the items 20001, 20004, 20002, 20005, 20006, 20007 of table Config into plugin.config,
// texts cut to their lengths; a missing row reads " 0" (0 for 20002). False when the database did
// not open (every item then reads as missing).
bool LoadGuideConfig(Plugin& plugin);

// The TemplateValue of the Template row named by the meter's Template field (surrounding blanks
// removed); " 0" when no row has that name.
std::string LookupTemplateText(Plugin& plugin, int32_t meter_id);
// The same on an open of the guide.
std::string LookupTemplateText(Plugin& plugin, int32_t meter_id, GuideDatabase& database);
// The same, read once while the file is unchanged (plugin.kept_rows).
const std::string& KeptTemplateText(Plugin& plugin, int32_t meter_id, GuideDatabase& database);

}  // namespace tvguide

#endif  // TVGUIDE_PLUGIN_GUIDE_CONFIG_ROWS_H_
