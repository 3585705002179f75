// Settings of the TV guide that the host writes into the guide database itself, where a user
// would otherwise need the plug-in's configuration dialog: the configuration rows, the display
// templates and the favourites.
#ifndef HOST_SETUP_GUIDE_SETUP_H_
#define HOST_SETUP_GUIDE_SETUP_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace host {

// The two display templates the README and the demo use (Windows-1252). Neither ends with a
// line break, so the favourite marker the plug-in appends stays on the line of the last show.
inline constexpr char kShortTemplateName[] = "Kurz";
inline constexpr char kShortTemplate[] = " [Showstart] [Titel]";
inline constexpr char kLongTemplateName[] = "Lang";
inline constexpr char kLongTemplate[] =
    "%l[Showstart]-[Showende] [Titel] ([Categorie], [Showl\xE4nge] min)";

// The guide database of a host folder.
inline std::string GuideDatabasePath(const std::string& host_folder) {
  return host_folder + "/plugins/Lumora/TV.mdb";
}

struct GuideSettings {
  // Config rows by number (20001 folder, 20002 days, 20004 program, 20005 parameters, ...).
  std::vector<std::pair<int, std::string>> config;
  std::vector<std::pair<std::string, std::string>> templates;  // name, text
  std::vector<std::string> favourites;
};

// Config rows of a new guide: the plug-in reads a missing row as " 0".
GuideSettings DefaultGuideSettings();

// Writes the settings into the guide database (whose tables exist), texts given in
// Windows-1252. With replace, every config row, template and favourite is replaced by these;
// without it, only rows named in `overrides` replace what is there, and the rest is added only
// where missing. False with a message on a database error.
bool WriteGuideSettings(const std::string& database, const GuideSettings& settings, bool replace,
                        const std::vector<int>& overrides, std::string* error);

// True when the guide database holds at least one imported programme; false also when it cannot
// be read.
bool GuideHasShows(const std::string& database);

struct GuideChannel {
  int number = 0;    // what a meter's Sender= names
  std::string id;    // the XMLTV channel id
  std::string name;  // UTF-8
};
// The guide's channels by number; empty also when the database cannot be read.
std::vector<GuideChannel> GuideChannels(const std::string& database);
// The display templates (name, text) and the favourites, UTF-8, in table order.
std::vector<std::pair<std::string, std::string>> GuideTemplates(const std::string& database);
std::vector<std::string> GuideFavourites(const std::string& database);
// Adds the template, or gives the one of that name (letter case aside) the text; Windows-1252.
bool SetGuideTemplate(const std::string& database, const std::string& name, const std::string& text,
                      std::string* error);
// Adds the favourite unless it is there, letter case aside (Windows-1252).
bool AddGuideFavourite(const std::string& database, const std::string& word, std::string* error);
// Removes the template or favourite of that name, letter case aside; false with a message when
// there is none or the database cannot be written.
bool RemoveGuideTemplate(const std::string& database, const std::string& name, std::string* error);
bool RemoveGuideFavourite(const std::string& database, const std::string& word, std::string* error);

// The value of one config row, or nullopt (Windows-1252).
std::optional<std::string> ReadGuideConfig(const std::string& database, int number);

}  // namespace host

#endif  // HOST_SETUP_GUIDE_SETUP_H_
