/*
 * Compares a meter's stored settings with what its function reads and with the channels, templates
 * and sites that exist, and collects a sentence for each mismatch. MeterSettingWarnings creates a
 * Checker for one call; its Run first looks up the keys known for the plug-in and function, then
 * checks key names, then values. Values come from the settings file, so the meter has to be
 * written there before it is checked. They are converted from Windows-1252 and are compared and
 * shown as UTF-8.
 */
#include "host/setup/setting_checks.h"

#include <charconv>
#include <cstdlib>
#include <optional>

#include "common/ascii_text.h"
#include "common/code_page.h"
#include "host/setup/guide_setup.h"
#include "host/setup/preflight.h"
#include "host/setup/user_text.h"
#include "platform/profile_file.h"

namespace host {
namespace {

// The lines of the site file's section as the news plug-in reads it (20000 characters).
std::vector<std::string> SiteLines(const std::string& host_folder) {
  return platform::ReadProfileSection(host_folder + "/plugins/Rendel/Rendel2.ini", "Sites", 20000)
      .Lines();
}

// A line without "=" is returned whole, since substr accepts npos as a length. The result points
// into the line and must not outlive it.
std::string_view NameOf(std::string_view line) { return line.substr(0, line.find('=')); }

// The keys each meter function reads; the tvguide plug-in saves all six for every meter.
const std::vector<std::string> kShowKeys = {"Sender", "TP", "Template", "v", "b"};
const std::vector<std::string> kProgressKeys = {"Sender", "LZRZ"};
const std::vector<std::string> kNewsKeys = {"SiteType", "SiteName", "StartZeile", "EndZeile",
                                            "Style",    "KeyNode",  "Template",   "Refreshrate",
                                            "RS",       "FLTHtml",  "FLTWrap",    "FLTHTMLCode"};
const std::vector<std::string> kHostKeys = {"Plugin", "Function", "Interval", "Label"};

// An empty list and no list mean different things. Download reads no keys, so a foreign key given
// for it draws a warning; nullopt, also the result for an unlisted function of a known plug-in,
// makes Run stop without a word.
std::optional<std::vector<std::string>> KeysRead(const MeterDefinition& meter) {
  if (IsGuidePlugin(meter.plugin)) {
    if (meter.function == "GetSendung") return kShowKeys;
    if (meter.function == "ShowInProgress") return kProgressKeys;
    if (meter.function == "Download") return std::vector<std::string>{};
  }
  if (IsNewsPlugin(meter.plugin) && meter.function == "GetNews") return kNewsKeys;
  return std::nullopt;  // a plug-in of someone else's: nothing known
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& known : names) {
    if (common::EqualsIgnoringAsciiCase(known, name)) return true;
  }
  return false;
}

// The whole text apart from surrounding blanks has to be the number: " 1003 " gives 1003, while
// "1003x", "+5" and empty text give nullopt.
std::optional<long> Number(const std::string& text) {
  const std::string_view trimmed = common::TrimBlanks(text);
  long value = 0;
  const auto [end, error] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
  if (error != std::errc() || end != trimmed.data() + trimmed.size()) return std::nullopt;
  return value;
}

// One permitted number of a setting, with the words that follow it in a warning.
struct Code {
  long value;
  const char* meaning;
};

std::string CodeChoices(const std::vector<Code>& codes) {
  std::vector<std::string> choices;
  for (const Code& code : codes) choices.push_back(std::to_string(code.value) + " " + code.meaning);
  return ChoiceList(choices);
}

// Gathers the warnings for one meter. They pile up in the object, so a second Run on it would
// return the earlier ones again; a new Checker is made for each call.
class Checker {
 public:
  Checker(const std::string& host_folder, const MeterDefinition& meter)
      : folder_(host_folder), meter_(meter) {}

  // A missing key gives the same empty text as a key stored empty; Has tells the two apart.
  std::string Value(const std::string& key) const {
    return common::Cp1252ToUtf8(
        platform::ReadProfileString(SettingsPath(folder_), meter_.name, key, "", 1000));
  }
  // The odd default comes back when the key is missing, which sets that case apart from a key that
  // is stored with an empty value.
  bool Has(const std::string& key) const {
    return platform::ReadProfileString(SettingsPath(folder_), meter_.name, key, "\x01", 16) !=
           "\x01";
  }
  void Warn(const std::string& text) {
    warnings_.push_back("meter " + ShownText(meter_.name) + ": " + text);
  }

  // The effect is a phrase that continues the sentence: TP=5 with "selects no shows" reads "TP=5
  // selects no shows; TP is ..." followed by the choices. A value that is no number matches no
  // code and is reported as well.
  void CheckCode(const std::string& key, const std::vector<Code>& codes, const char* effect) {
    const std::string value = Value(key);
    const auto number = Number(value);
    for (const Code& code : codes) {
      if (number && *number == code.value) return;
    }
    Warn(key + "=" + ShownText(value) + " " + effect + "; " + key + " is " + CodeChoices(codes));
  }

  // Missing, non-numeric, zero and negative values are all reported.
  void CheckCount(const std::string& key) {
    const auto number = Number(Value(key));
    if (!number || *number < 1) {
      Warn(key + "=" + ShownText(Value(key)) + " shows nothing; " + key +
           " is a position in the list of shows, from 1");
    }
  }

  void CheckChannel() {
    const std::vector<GuideChannel> channels = GuideChannels(GuideDatabasePath(folder_));
    if (channels.empty()) return;  // nothing imported yet: nothing to check against
    const auto number = Number(Value("Sender"));
    for (const GuideChannel& channel : channels) {
      if (number && *number == channel.number) return;
    }
    // The list is not empty here, so front and back exist. GuideChannels orders by number, which
    // makes them the lowest and highest channel.
    Warn("Sender=" + ShownText(Value("Sender")) + " is no channel of the guide; it has " +
         std::to_string(channels.front().number) + " (" + ShownText(channels.front().name) +
         ") to " + std::to_string(channels.back().number) + " (" + ShownText(channels.back().name) +
         "): meterhost channels lists them");
  }

  void CheckTemplate() {
    std::vector<std::string> names;
    for (const auto& [name, text] : GuideTemplates(GuideDatabasePath(folder_))) {
      names.push_back(name);
    }
    const std::string value(common::TrimBlanks(Value("Template")));
    // Letter case is ignored for ASCII letters only; an accented letter has to match exactly.
    if (Contains(names, value)) return;
    const std::string closest = ClosestWord(value, names);
    Warn("Template=" + ShownText(value) + " is no template of the guide" +
         (closest.empty() ? "" : " (did you mean " + closest + "?)") +
         (names.empty() ? "; there are none yet: meterhost template add"
                        : "; the templates are " + ShownText(ChoiceList(names))));
  }

  void CheckSite() {
    std::vector<std::string> names;
    for (const std::string& line : SiteLines(folder_)) {
      // The site file is Windows-1252 while Value gives UTF-8, so names are converted before they
      // are compared.
      names.push_back(common::Cp1252ToUtf8(common::TrimBlanks(NameOf(line))));
    }
    const std::string value(common::TrimBlanks(Value("SiteName")));
    if (Contains(names, value)) return;
    const std::string closest = ClosestWord(value, names);
    Warn("SiteName=" + ShownText(value) + " is no site" +
         (closest.empty() ? "" : " (did you mean " + closest + "?)") +
         (names.empty() ? "; there are none yet: meterhost site add NAME URL"
                        : "; the sites are " + ShownText(ChoiceList(names))));
  }

  // The keys given; without any, those of the section that neither the host nor the plug-in
  // writes there itself (the plug-in saves all of its keys for every meter).
  std::vector<std::string> KeysToCheck(
      const std::vector<std::pair<std::string, std::string>>& given) const {
    std::vector<std::string> names;
    for (const auto& [key, value] : given) names.push_back(key);
    // Keys the user just gave are all checked, even those the plug-in would save by itself,
    // because a given key that the function ignores is worth a warning.
    if (!given.empty()) return names;
    // Run has already returned for plug-ins without a key list, so whatever is not the guide here
    // is the news plug-in. For the guide, the five show keys and LZRZ make up the six it saves,
    // and a progress meter that holds a saved TP is not reported.
    std::vector<std::string> saved = kNewsKeys;
    if (IsGuidePlugin(meter_.plugin)) {
      saved = kShowKeys;
      saved.push_back("LZRZ");
    }
    for (const std::string& line :
         platform::ReadProfileSection(SettingsPath(folder_), meter_.name, 65536).Lines()) {
      const std::string key(common::TrimBlanks(NameOf(line)));
      // Host keys such as Interval still get into the list here; Run passes over them.
      if (!key.empty() && !Contains(saved, key)) names.push_back(key);
    }
    return names;
  }

  std::vector<std::string> Run(const std::vector<std::pair<std::string, std::string>>& given) {
    const auto keys = KeysRead(meter_);
    if (!keys) return warnings_;
    for (const std::string& key : KeysToCheck(given)) {
      if (Contains(*keys, key) || Contains(kHostKeys, key)) continue;
      const std::string closest = ClosestWord(key, *keys);
      // For a ShowInProgress meter given LZRS, the closest key is LZRZ at one changed letter, so
      // the warning asks "did you mean LZRZ?" and ends with "(they read Sender and LZRZ)".
      Warn(ShownText(common::Cp1252ToUtf8(key)) + " is no setting of " + meter_.function +
           " meters" + (closest.empty() ? "" : " (did you mean " + closest + "?)") +
           (keys->empty() ? " (they read none)"
                          : " (they read " + ChoiceList(*keys, " and ") + ")"));
    }
    if (IsGuidePlugin(meter_.plugin) && meter_.function == "GetSendung") {
      CheckChannel();
      CheckCode("TP",
                {{1003, "(from now on, \"Ab Jetzt\")"},
                 {1004, "(from today's primetime on, \"Ab Primetime\")"}},
                "selects no shows");
      CheckCount("v");
      CheckCount("b");
      const auto first = Number(Value("v")), last = Number(Value("b"));
      // A v below 1 has been reported by CheckCount, so the order is compared only from 1 up. v=5
      // with b=3 warns; v=5 with b=5 is a list of one show.
      if (first && last && *first >= 1 && *last < *first) {
        Warn("b=" + std::to_string(*last) + " is before v=" + std::to_string(*first) +
             "; b is the position of the last show to list");
      }
      CheckTemplate();
    } else if (IsGuidePlugin(meter_.plugin) && meter_.function == "ShowInProgress") {
      CheckChannel();
      CheckCode("LZRZ",
                {{1014, "(elapsed minutes)"},
                 {1015, "(remaining minutes)"},
                 {1016, "(elapsed percent)"},
                 {1017, "(remaining percent)"}},
                "shows nothing");
    } else if (IsNewsPlugin(meter_.plugin)) {
      CheckSite();
      // A section without them gets the plug-in's defaults: news layout, one item.
      const long site_type = Has("SiteType") ? Number(Value("SiteType")).value_or(0) : 1003;
      if (site_type != 1004) {
        CheckCode("SiteType", {{1003, "(news, a built-in layout)"}, {1004, "(freestyle)"}},
                  "shows nothing");
      }
      // Style is looked at only with the built-in layout, 1003, and only when the section holds
      // the key, as a missing one leaves the plug-in's default in force.
      if (site_type == 1003 && Has("Style")) {
        CheckCode("Style", {{0, "(one item)"}, {1011, "(ticker)"}, {1012, "(list)"}},
                  "shows \"Fehler\"");
      }
    }
    return warnings_;
  }

 private:
  // Both references are borrowed from the caller and have to stay valid for as long as the Checker
  // is used.
  const std::string& folder_;
  const MeterDefinition& meter_;
  std::vector<std::string> warnings_;
};

}  // namespace

bool IsNewsPlugin(const std::string& plugin) {
  const std::string file = "Rendel2.so";
  // As in IsGuidePlugin, the size test guards the subtraction, and a full path to the library
  // counts as well as the short name.
  return plugin == "news" || (plugin.size() >= file.size() &&
                              plugin.compare(plugin.size() - file.size(), file.size(), file) == 0);
}

std::string SiteAddress(const std::string& host_folder, const std::string& site_cp1252) {
  for (const std::string& line : SiteLines(host_folder)) {
    const size_t equals = line.find('=');
    if (equals != std::string::npos &&
        common::EqualsIgnoringAsciiCase(common::TrimBlanks(NameOf(line)),
                                        common::TrimBlanks(site_cp1252))) {
      // Everything after the first "=" belongs to the address, so one that ends in "?id=7" stays
      // whole. The first line with a matching name wins.
      return common::Cp1252ToUtf8(common::TrimBlanks(std::string_view(line).substr(equals + 1)));
    }
  }
  return "";
}

std::vector<std::string> MeterSettingWarnings(
    const std::string& host_folder, const MeterDefinition& meter,
    const std::vector<std::pair<std::string, std::string>>& given_keys) {
  return Checker(host_folder, meter).Run(given_keys);
}

}  // namespace host
