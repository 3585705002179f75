/*
 * Turns a meter's text into marks for a bar. MarksForMeter enters the function name as the first
 * class, then reads the text for two functions: a Download text is matched against fixed German
 * phrases and may add a state class, a ShowInProgress text yields a figure when the display is in
 * percent. Text that matches nothing adds nothing, so the bar still gets the plain function class.
 */
#include "host/output/meter_state.h"

#include <charconv>
#include <string>

namespace host {
namespace {

enum class DownloadState { kUnknown, kLoading, kCurrent, kFailed };

// The status texts of the guide's update cycle, Windows-1252 as the plug-in returns them.
DownloadState StateOfDownloadText(std::string_view text) {
  if (text == "Bin am laden. Bitte warten....") return DownloadState::kLoading;
  if (text == "Daten sind noch aktuell" || text == "Download abgeschlossen") {
    return DownloadState::kCurrent;
  }
  if (text == "xmltv.dtd nicht im angegebenen Verzeichniss" ||
      text == "Das Programm liegt nicht im angegebenen Verzeichniss") {
    return DownloadState::kFailed;
  }
  // A failed import or grabber run ("Import fehlgeschlagen: ", "Grabber fehlgeschlagen (Status
  // 2): " and the cause, then the time of the next try), a grabber that was not started, and a
  // guide database the update cannot use (its path and why).
  if (text.find("fehlgeschlagen") != std::string_view::npos) return DownloadState::kFailed;
  if (text.starts_with("Grabber nicht gestartet")) return DownloadState::kFailed;
  // Matched at the end of the text, since a path comes before them. Two literals are split after
  // their hex escape because an escape takes in every hex digit that follows: the "d" of "digt"
  // and the "ff" of "ffnen" would become part of the number.
  static constexpr std::string_view kDatabaseFaults[] = {" fehlt",
                                                         " ist keine Datenbank",
                                                         " ist besch\xE4"
                                                         "digt",
                                                         " ist von einem anderen Programm gesperrt",
                                                         " geh\xF6rt zu einem anderen Programm",
                                                         " l\xE4sst sich nicht \xF6"
                                                         "ffnen"};
  for (std::string_view fault : kDatabaseFaults) {
    // The length test comes first: for a text shorter than the phrase the subtraction would wrap
    // round.
    if (text.size() >= fault.size() && text.substr(text.size() - fault.size()) == fault) {
      return DownloadState::kFailed;
    }
  }
  return DownloadState::kUnknown;
}

// Skips leading blanks and reads the number in front, whatever follows it, then clamps it to
// 0..100: "  42 %" gives 42, "-5" gives 0 and "130" gives 100. A text without a leading number, or
// with one too large for an int, gives no value.
std::optional<int> Percentage(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && text[start] == ' ') ++start;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
  if (error != std::errc() || start == text.size()) return std::nullopt;
  (void)end;
  return value < 0 ? 0 : value > 100 ? 100 : value;
}

}  // namespace

bool IsPercentDisplay(int display_kind) { return display_kind == 1016 || display_kind == 1017; }

BarMarks MarksForMeter(std::string_view function, bool percent_display, std::string_view cp1252) {
  BarMarks marks;
  marks.classes.emplace_back(function);
  if (function == "Download") {
    switch (StateOfDownloadText(cp1252)) {
      case DownloadState::kLoading:
        marks.classes.emplace_back("loading");
        break;
      case DownloadState::kCurrent:
        marks.classes.emplace_back("current");
        break;
      case DownloadState::kFailed:
        marks.classes.emplace_back("failed");
        marks.urgent = true;
        break;
      case DownloadState::kUnknown:
        break;
    }
  } else if (function == "ShowInProgress" && percent_display) {
    marks.percentage = Percentage(cp1252);
  }
  return marks;
}

}  // namespace host
