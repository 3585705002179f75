/*
 * Turns a meter's Windows-1252 text into the UTF-8 that a desktop bar or widget reads. Both entry
 * points convert with DisplayText, cap the length and escape last, so the cap counts visible
 * characters and never cuts an escape in half. Bar lines also have their line breaks joined;
 * widget texts keep them.
 */
#include "host/bar_output.h"

#include "host/text_output.h"

namespace host {
namespace {

// Dropping "\r" makes "a\r\nb" into "a b" with one blank; a lone "\r" vanishes without one.
std::string JoinLines(std::string_view text) {
  std::string joined;
  joined.reserve(text.size());
  for (char c : text) {
    if (c == '\r') continue;
    joined += c == '\n' ? ' ' : c;
  }
  return joined;
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  size_t pos = 0;
  while ((pos = text.find(from, pos)) != std::string::npos) {
    text.replace(pos, from.size(), to);
    // Continues behind the inserted text: "%%{" contains "%{" again, so searching from the same
    // place would never end. For the same reason from must not be empty.
    pos += to.size();
  }
  return text;
}

std::string EscapeFor(std::string text, BarFormat format) {
  switch (format) {
    case BarFormat::kPolybar:
      return ReplaceAll(std::move(text), "%{", "%%{");
    case BarFormat::kConky:
      return ReplaceAll(std::move(text), "$", "$$");
    default:
      return text;
  }
}

}  // namespace

std::string CapCharacters(std::string_view utf8, size_t max_chars) {
  if (max_chars == 0) return std::string(utf8);
  size_t count = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
    // Continuation bytes (10xxxxxx) don't count. With a cap of 2, "aüb" is cut at index 3, where
    // the third character starts, which keeps both bytes of "ü".
    if ((byte & 0xC0) != 0x80) {
      if (count == max_chars) return std::string(utf8.substr(0, i));
      ++count;
    }
  }
  return std::string(utf8);
}

std::string EscapePango(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string JsonString(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      // The comparison needs the unsigned byte: as a signed char, UTF-8 bytes from 0x80 up would
      // be negative and land here too.
      out += "\\t";
    } else if (byte < 0x20) {
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string BarLine(std::string_view cp1252, BarFormat format, size_t max_chars,
                    std::string_view css_class) {
  const std::string full = DisplayText(cp1252, true);
  const std::string line = CapCharacters(JoinLines(full), max_chars);
  switch (format) {
    case BarFormat::kWaybar:
      // Pango escaping comes first, as the bar undoes the JSON layer before it reads the markup.
      // The tooltip keeps the uncapped text with its line breaks.
      return "{\"text\": " + JsonString(EscapePango(line)) +
             ", \"tooltip\": " + JsonString(EscapePango(full)) +
             ", \"class\": " + JsonString(css_class) + "}";
    case BarFormat::kI3blocksJson:
      return "{\"full_text\": " + JsonString(line) + "}";
    default:
      return EscapeFor(line, format);
  }
}

std::string WidgetText(std::string_view cp1252, BarFormat format, size_t max_chars) {
  return EscapeFor(CapCharacters(DisplayText(cp1252, true), max_chars), format);
}

}  // namespace host
