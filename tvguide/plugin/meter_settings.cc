#include "tvguide/plugin/meter_settings.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/number_text.h"
#include "platform/profile_file.h"

namespace tvguide {
namespace {

// The host's settings reads go through a buffer of 1000 characters.
constexpr size_t kReadBuffer = 1000;

// Decimal digits with "-" for negatives and nothing else.
std::string IntegerText(int32_t value) { return std::to_string(value); }

}  // namespace

void SaveMeterSettings(Plugin& plugin, int32_t meter_id, const std::string& settings_path,
                       const std::string& section) {
  const MeterSlot* slot = plugin.FindSlot(meter_id);
  if (slot == nullptr) return;
  platform::WriteProfileString(settings_path, section, "Sender", IntegerText(slot->Sender));
  platform::WriteProfileString(settings_path, section, "TP", IntegerText(slot->TP));
  platform::WriteProfileString(settings_path, section, "Template", FieldString(slot->Template));
  platform::WriteProfileString(settings_path, section, "v", IntegerText(slot->v));
  platform::WriteProfileString(settings_path, section, "b", IntegerText(slot->b));
  platform::WriteProfileString(settings_path, section, "LZRZ", IntegerText(slot->LZRZ));
}

void LoadMeterSettings(Plugin& plugin, int32_t meter_id, const std::string& settings_path,
                       const std::string& section) {
  MeterSlot* slot = plugin.FindSlot(meter_id);
  if (slot == nullptr) return;
  // Cached times and texts go too, so the meter looks its data up again on the next call.
  std::memset(slot, 0, sizeof(MeterSlot));
  // One read of the file for the six keys: a meter's start reads nothing else before its text.
  const std::vector<std::string> values = platform::ReadProfileStrings(
      settings_path, section,
      {{"Sender", ""}, {"TP", ""}, {"Template", ""}, {"v", "1"}, {"b", "1"}, {"LZRZ", ""}},
      kReadBuffer);
  slot->Sender = common::LeadingInteger(values[0]);
  slot->TP = common::LeadingInteger(values[1]);
  CopyToField(slot->Template, values[2]);
  slot->v = common::LeadingInteger(values[3]);
  slot->b = common::LeadingInteger(values[4]);
  slot->LZRZ = common::LeadingInteger(values[5]);
}

}  // namespace tvguide
