// Warnings about a meter's settings that would give an empty or wrong text: keys its function
// does not read, codes outside their choices, a site, template or channel that does not exist.
// The meter is stored as given all the same (a host may keep keys of its own there).
#ifndef HOST_SETUP_SETTING_CHECKS_H_
#define HOST_SETUP_SETTING_CHECKS_H_

#include <string>
#include <utility>
#include <vector>

#include "host/setup/host_settings.h"

namespace host {

// One line per problem, naming the meter, the key and the valid choices. given_keys are the
// keys the user just gave, in Windows-1252 as stored (checked for names the function does not
// read); the values are checked as the settings file holds them.
std::vector<std::string> MeterSettingWarnings(
    const std::string& host_folder, const MeterDefinition& meter,
    const std::vector<std::pair<std::string, std::string>>& given_keys = {});

bool IsNewsPlugin(const std::string& plugin);
// The address of the site the news plug-in finds by this name (Windows-1252), UTF-8; empty when
// there is none.
std::string SiteAddress(const std::string& host_folder, const std::string& site_cp1252);

}  // namespace host

#endif  // HOST_SETUP_SETTING_CHECKS_H_
