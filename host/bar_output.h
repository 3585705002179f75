// Meter texts for desktop bars and widgets: one line each, UTF-8, escaped for the consumer.
#ifndef HOST_BAR_OUTPUT_H_
#define HOST_BAR_OUTPUT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace host {

enum class BarFormat {
  kPlain,         // the text; polybar (tail = true) and i3blocks (interval=persist)
  kWaybar,        // {"text": ..., "tooltip": ..., "class": ...} with Pango markup escaped
  kI3blocksJson,  // {"full_text": ..., "short_text": ...}
  kPolybar,       // plain, with polybar's "%{" formatting tags made literal
  kConky,         // plain, with "$" doubled for conky's parsed forms (${catp}, ${execp})
};

// Cuts to at most max_chars characters (0 = no cap), never inside a UTF-8 sequence.
std::string CapCharacters(std::string_view utf8, size_t max_chars);

std::string EscapePango(std::string_view utf8);
std::string JsonString(std::string_view utf8);  // with its quotes

// The line a bar reads for a meter's Windows-1252 text (line breaks joined by " "), without the
// final newline.
std::string BarLine(std::string_view cp1252, BarFormat format, size_t max_chars,
                    std::string_view css_class);

// The text for a file a widget reads: UTF-8 with real line breaks, escaped for the format.
std::string WidgetText(std::string_view cp1252, BarFormat format, size_t max_chars);

}  // namespace host

#endif  // HOST_BAR_OUTPUT_H_
