/*
 * Reads the configuration and the display templates of the guide database into the plug-in.
 * LoadGuideConfig opens the database itself and fills plugin.config with one query per item. The
 * template lookups share one path: the meter's slot gives a trimmed name, and that name selects
 * the row whose text is returned. They differ in who opens the database and in whether the text is
 * remembered in plugin.kept_rows.
 */
#include "tvguide/plugin/guide_config_rows.h"

#include <string_view>
#include <utility>

#include "common/number_text.h"

namespace tvguide {
namespace {

// The length counts bytes: a PrimetimeStart of "20:15:00" (8 long, limit 7) is kept as "20:15:0".
std::string Cut(std::string text, size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

std::string_view TrimSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

bool LoadGuideConfig(Plugin& plugin) {
  GuideDatabase database = OpenGuideDatabase(plugin.DatabasePath);
  // A failed open does not end the load: the loop still runs and overwrites every setting.
  const bool opened = database.IsOpen();
  // The item order is the one the settings have always been read in.
  for (const int item : {20001, 20004, 20002, 20005, 20006, 20007}) {
    Recordset row = OpenQuery(
        database, "select * from Config where FN='" + std::to_string(item) + "';", kSnapshot);
    std::string value = FieldText(row, 1);
    row.Close();
    GuideConfig& config = plugin.config;
    switch (item) {
      case 20001:
        config.XmltvFolder = Cut(std::move(value), 255);
        break;
      case 20002:
        config.UpdateIntervalDays = common::LeadingInteger(value);
        break;
      case 20004:
        config.GrabberProgram = Cut(std::move(value), 255);
        break;
      case 20005:
        config.GrabberParameters = Cut(std::move(value), 255);
        break;
      case 20006:
        config.FavouriteMarker = Cut(std::move(value), 15);
        break;
      case 20007:
        config.PrimetimeStart = Cut(std::move(value), 7);
        break;
    }
  }
  database.Close();
  return opened;
}

namespace {

std::string TemplateName(Plugin& plugin, int32_t meter_id) {
  const MeterSlot* slot = plugin.FindSlot(meter_id);
  // The trimmed view points into a temporary, so it is copied to a string within the same
  // expression. An unknown meter id gives an empty name.
  return std::string(TrimSpaces(slot ? FieldString(slot->Template) : std::string()));
}

std::string ReadTemplateText(GuideDatabase& database, const std::string& name) {
  Recordset templates =
      OpenQuery(database, "select * from Template where Template=?;", kSnapshot, {name});
  std::string text = FieldText(templates, 2);
  templates.Close();
  return text;
}

}  // namespace

std::string LookupTemplateText(Plugin& plugin, int32_t meter_id, GuideDatabase& database) {
  return ReadTemplateText(database, TemplateName(plugin, meter_id));
}

// The reference points into kept.templates, so a later call that adds a template or finds the file
// changed can invalidate it.
const std::string& KeptTemplateText(Plugin& plugin, int32_t meter_id, GuideDatabase& database) {
  KeptRows& kept = plugin.kept_rows;
  // Must come before the search, or a text from an earlier state of the file could be returned.
  kept.Renew(database);
  std::string name = TemplateName(plugin, meter_id);
  for (const auto& [kept_name, text] : kept.templates) {
    if (kept_name == name) return text;
  }
  std::string text = ReadTemplateText(database, name);
  return kept.templates.emplace_back(std::move(name), std::move(text)).second;
}

std::string LookupTemplateText(Plugin& plugin, int32_t meter_id) {
  GuideDatabase database = OpenGuideDatabase(plugin.DatabasePath);
  std::string text = LookupTemplateText(plugin, meter_id, database);
  database.Close();
  return text;
}

}  // namespace tvguide
