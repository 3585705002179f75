// The commands that set a host folder up: init (folder, guide database, grabber) and the news
// site list.
#ifndef HOST_SETUP_COMMANDS_H_
#define HOST_SETUP_COMMANDS_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/commands.h"

namespace host {

struct InitOptions {
  std::string grabber;                            // a path, or a program name found in PATH
  std::optional<std::string> grabber_parameters;  // may hold "<$guide.xml>"
  std::string guide_folder;                       // where guide.xml goes; default FOLDER/xmltv
};

// Creates what is missing and keeps what is there: folders, guide database, registry entry,
// the guide's configuration rows and the templates "Kurz" and "Lang"; the grabber settings
// given replace the old ones. Copies an installed xmltv.dtd into the guide folder when it has
// none.
int InitCommand(const HostContext& context, const InitOptions& options);

// The news site file (plugins/Rendel/Rendel2.ini of the host folder), section "Sites".
int SiteAddCommand(const HostContext& context, const std::string& name, const std::string& url);
int SiteListCommand(const HostContext& context, bool names_only);
int SiteRemoveCommand(const HostContext& context, const std::string& name);
// The guide's channels with the numbers meters name in Sender=; its display templates and
// favourites, which the configuration dialog edits too. Names and texts are UTF-8 here and
// Windows-1252 in the guide.
int ChannelsCommand(const HostContext& context);
int TemplateListCommand(const HostContext& context);
int TemplateAddCommand(const HostContext& context, const std::string& name,
                       const std::string& text);
int TemplateRemoveCommand(const HostContext& context, const std::string& name);
int FavouriteListCommand(const HostContext& context);
int FavouriteAddCommand(const HostContext& context, const std::string& word);
int FavouriteRemoveCommand(const HostContext& context, const std::string& word);

// Why the news plug-in could not fetch from this address (empty when it can try): only http
// and https.
std::string SiteAddressProblem(std::string_view url);

}  // namespace host

#endif  // HOST_SETUP_COMMANDS_H_
