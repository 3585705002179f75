#include "tvguide/meters/show_template.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "common/date_time.h"
#include "common/number_text.h"

namespace tvguide {
namespace {

// Every occurrence from the first one at position, left to right, without searching the
// inserted value again.
void ReplaceFrom(std::string& text, size_t position, std::string_view token,
                 std::string_view value) {
  while (position != std::string::npos) {
    text.replace(position, token.size(), value);
    position = text.find(token, position + value.size());
  }
}

enum Token : size_t {
  kShowstart,
  kShowende,
  kShowview,
  kTitel,
  kDescription,
  kJahr,
  kLand,
  kCategorie,
  kCredits,
  kEpisodenNr,
  kSubtitel,
  kShowlaenge,
  kAudio,
  kTokenCount
};

// In the order they are replaced.
constexpr std::string_view kTokens[kTokenCount] = {
    "[Showstart]", "[Showende]", "[Showview]",   "[Titel]",    "[Description]",  "[Jahr]", "[Land]",
    "[Categorie]", "[Credits]",  "[EpisodenNr]", "[Subtitel]", "[Showl\xE4nge]", "[Audio]"};

// The recordset's field of each token that stands for a field as it is read.
constexpr int32_t kTokenFields[kTokenCount] = {-1, -1, 5, 6, 7, 8, 9, 10, 11, 12, 13, -1, 16};

double LengthInMinutes(double start_date, double start_time, double end_date, double end_time) {
  return ((end_time + end_date) - (start_time + start_date)) * 24 * 60;
}

// The tokens one after the other; a token's value is asked for only when the text holds it, so
// that a template reads no field it does not show.
template <typename Value>
std::string Expand(std::string_view template_text, const Value& value) {
  std::string text(template_text);
  for (size_t token = 0; token < kTokenCount; ++token) {
    const size_t first = text.find(kTokens[token]);
    if (first != std::string::npos) ReplaceFrom(text, first, kTokens[token], value(token));
  }
  return text;
}

}  // namespace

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
  return Expand(template_text, [&](size_t token) -> std::string {
    switch (token) {
      case kShowstart:
        return common::FormatHourMinute(common::LeadingNumber(fields.start_time));
      case kShowende:
        return common::FormatHourMinute(common::LeadingNumber(fields.end_time));
      case kShowview:
        return fields.showview;
      case kTitel:
        return fields.title;
      case kDescription:
        return fields.description;
      case kJahr:
        return fields.year;
      case kLand:
        return fields.country;
      case kCategorie:
        return fields.category;
      case kCredits:
        return fields.credits;
      case kEpisodenNr:
        return fields.episode;
      case kSubtitel:
        return fields.subtitle;
      case kShowlaenge:
        return WholeNumberText(LengthInMinutes(fields.start_date, fields.start_day_time,
                                               fields.end_date, fields.end_day_time));
      default:
        return fields.audio;
    }
  });
}

std::string ExpandShowTemplate(std::string_view template_text, Recordset& records) {
  // Each field read only when its token is in the text, at the positions ShowFields names.
  return Expand(template_text, [&](size_t token) -> std::string {
    switch (token) {
      case kShowstart:
        return common::FormatHourMinute(FieldLeadingNumber(records, 2));
      case kShowende:
        return common::FormatHourMinute(FieldLeadingNumber(records, 4));
      case kShowlaenge:
        return WholeNumberText(LengthInMinutes(FieldNumber(records, 1), FieldNumber(records, 2),
                                               FieldNumber(records, 3), FieldNumber(records, 4)));
      default:
        return FieldText(records, kTokenFields[token]);
    }
  });
}

}  // namespace tvguide
