#include "tvguide/meters/show_template.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "common/date_time.h"
#include "common/number_text.h"

namespace tvguide {
namespace {

// Every occurrence, left to right, without searching the inserted value again.
void ReplaceAll(std::string& text, std::string_view token, std::string_view value) {
  size_t position = text.find(token);
  while (position != std::string::npos) {
    text.replace(position, token.size(), value);
    position = text.find(token, position + value.size());
  }
}

}  // namespace

ShowFields ReadShowFields(Recordset& records) {
  ShowFields fields;
  fields.start_time = FieldText(records, 2);
  fields.end_time = FieldText(records, 4);
  fields.showview = FieldText(records, 5);
  fields.title = FieldText(records, 6);
  fields.description = FieldText(records, 7);
  fields.year = FieldText(records, 8);
  fields.country = FieldText(records, 9);
  fields.category = FieldText(records, 10);
  fields.credits = FieldText(records, 11);
  fields.episode = FieldText(records, 12);
  fields.subtitle = FieldText(records, 13);
  fields.audio = FieldText(records, 16);
  fields.start_date = FieldNumber(records, 1);
  fields.start_day_time = FieldNumber(records, 2);
  fields.end_date = FieldNumber(records, 3);
  fields.end_day_time = FieldNumber(records, 4);
  return fields;
}

std::string WholeNumberText(double value) {
  if (std::isnan(value)) return "0";
  const double nearest = std::nearbyint(value);  // default rounding: halves to even
  int64_t whole;
  if (nearest >= 9.2e18) {
    whole = INT64_MAX;
  } else if (nearest <= -9.2e18) {
    whole = INT64_MIN;
  } else {
    whole = static_cast<int64_t>(nearest);
  }
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), whole);
  return std::string(buffer, result.ptr);
}

std::string ExpandShowTemplate(std::string_view template_text, const ShowFields& fields) {
  const double minutes =
      ((fields.end_day_time + fields.end_date) - (fields.start_day_time + fields.start_date)) * 24 *
      60;
  const std::string start = common::FormatHourMinute(common::LeadingNumber(fields.start_time));
  const std::string end = common::FormatHourMinute(common::LeadingNumber(fields.end_time));
  const std::string length = WholeNumberText(minutes);

  const std::pair<std::string_view, std::string_view> tokens[] = {
      {"[Showstart]", start},
      {"[Showende]", end},
      {"[Showview]", fields.showview},
      {"[Titel]", fields.title},
      {"[Description]", fields.description},
      {"[Jahr]", fields.year},
      {"[Land]", fields.country},
      {"[Categorie]", fields.category},
      {"[Credits]", fields.credits},
      {"[EpisodenNr]", fields.episode},
      {"[Subtitel]", fields.subtitle},
      {"[Showl\xE4nge]", length},
      {"[Audio]", fields.audio},
  };
  std::string text(template_text);
  for (const auto& [token, value] : tokens) ReplaceAll(text, token, value);
  return text;
}

std::string ExpandShowTemplate(std::string_view template_text, Recordset& records) {
  return ExpandShowTemplate(template_text, ReadShowFields(records));
}

}  // namespace tvguide
