// Meter texts for desktop bars and widgets: one line each, UTF-8, escaped so that the bar, set up
// as the README shows, displays every character of the text and reads none of it as markup.
#ifndef HOST_OUTPUT_BAR_OUTPUT_H_
#define HOST_OUTPUT_BAR_OUTPUT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class BarFormat {
  kPlain,         // the text as it is, for terminals and scripts
  kWaybar,        // {"text", "tooltip", "class", "percentage"}, Pango markup escaped
  kI3blocks,      // one line, Pango markup escaped (the block sets markup=pango)
  kI3blocksJson,  // {"full_text", "markup": "pango", "urgent"}, Pango markup escaped
  kPolybar,       // one line, every "%{" broken so that polybar reads no formatting tag
  kConky,         // "$" and "#" escaped for conky's parsed ${catp}
};

// What a bar may show besides the text: a state to style by and a figure for gauges.
struct BarMarks {
  std::vector<std::string> classes;  // CSS classes (waybar); the first is the meter function
  std::optional<int> percentage;     // 0 to 100
  bool urgent = false;               // something failed
};

// Cuts to at most max_chars characters (0 = no cap), never inside a UTF-8 sequence.
std::string CapCharacters(std::string_view utf8, size_t max_chars);

std::string EscapePango(std::string_view utf8);
std::string JsonString(std::string_view utf8);  // with its quotes

// The line a bar reads for a meter's Windows-1252 text (line breaks joined by " "), without the
// final newline.
std::string BarLine(std::string_view cp1252, BarFormat format, size_t max_chars,
                    const BarMarks& marks);

// The text for a file a widget reads: UTF-8 with real line breaks, escaped for the format.
std::string WidgetText(std::string_view cp1252, BarFormat format, size_t max_chars);

}  // namespace host

#endif  // HOST_OUTPUT_BAR_OUTPUT_H_
