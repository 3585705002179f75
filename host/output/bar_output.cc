#include "host/output/bar_output.h"

#include "host/output/text_output.h"

namespace host {
namespace {

// U+2060 WORD JOINER: invisible, and polybar reads "%" WORD JOINER "{" as plain text, where both
// "%{" and "%%{" open a tag.
constexpr char kWordJoiner[] = "\xE2\x81\xA0";

// i3blocks 1.4 keeps at most 1023 bytes of a text.
constexpr size_t kI3blocksTextBytes = 1023;

std::string JoinLines(std::string_view text) {
  std::string joined;
  joined.reserve(text.size());
  for (char c : text) joined += c == '\n' || c == '\t' ? ' ' : c;
  return joined;
}

std::string EscapePolybar(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '{') out += kWordJoiner;
  }
  return out;
}

// conky's parsed forms read "$" as a variable and "#" as the start of a comment; "$$" and "\#"
// are their literal forms.
std::string EscapeConky(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '$') {
      out += "$$";
    } else if (c == '#') {
      out += "\\#";
    } else {
      out += c;
    }
  }
  return out;
}

std::string EscapeFor(std::string_view text, BarFormat format) {
  switch (format) {
    case BarFormat::kPolybar:
      return EscapePolybar(text);
    case BarFormat::kConky:
      return EscapeConky(text);
    case BarFormat::kI3blocks:
    case BarFormat::kI3blocksJson:
    case BarFormat::kWaybar:
      return EscapePango(text);
    case BarFormat::kPlain:
      break;
  }
  return std::string(text);
}

// i3blocks 1.4 ends a JSON string at the first quote, escaped or not, and so reads no escapes
// at all: quotes and backslashes go as character references, which Pango reads.
std::string WithoutJsonEscapes(std::string_view pango) {
  std::string out;
  out.reserve(pango.size());
  for (char c : pango) {
    if (c == '"') {
      out += "&quot;";
    } else if (c == '\\') {
      out += "&#92;";
    } else {
      out += c;
    }
  }
  return out;
}

// Cuts escaped Pango text to at most max_bytes, never inside a UTF-8 sequence or an entity, so
// that what a bar cuts off itself never leaves half an escape.
std::string CutPango(std::string text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  const size_t amp = text.rfind('&', end == 0 ? 0 : end - 1);
  if (amp != std::string::npos && text.find(';', amp) >= end) end = amp;
  text.resize(end);
  return text;
}

std::string WaybarClass(const std::vector<std::string>& classes) {
  if (classes.size() == 1) return JsonString(classes[0]);
  std::string list = "[";
  for (size_t i = 0; i < classes.size(); ++i) list += (i > 0 ? ", " : "") + JsonString(classes[i]);
  return list + "]";
}

}  // namespace

std::string CapCharacters(std::string_view utf8, size_t max_chars) {
  if (max_chars == 0) return std::string(utf8);
  size_t count = 0;
  for (size_t i = 0; i < utf8.size(); ++i) {
    const auto byte = static_cast<unsigned char>(utf8[i]);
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
                    const BarMarks& marks) {
  const std::string full = DisplayText(cp1252, true);
  // Escaped after the cut, so that no escape is cut in half.
  const std::string line = EscapeFor(CapCharacters(JoinLines(full), max_chars), format);
  switch (format) {
    case BarFormat::kWaybar: {
      std::string json = "{\"text\": " + JsonString(line) +
                         ", \"tooltip\": " + JsonString(EscapePango(full)) +
                         ", \"class\": " + WaybarClass(marks.classes);
      if (marks.percentage) json += ", \"percentage\": " + std::to_string(*marks.percentage);
      return json + "}";
    }
    case BarFormat::kI3blocksJson: {
      // The block's own markup setting does not matter: the line says how to read it.
      std::string json =
          "{\"full_text\": " + JsonString(CutPango(WithoutJsonEscapes(line), kI3blocksTextBytes)) +
          ", \"markup\": \"pango\"";
      // i3blocks 1.4 takes the value as a text and passes it on to i3bar as true.
      if (marks.urgent) json += ", \"urgent\": \"true\"";
      return json + "}";
    }
    case BarFormat::kI3blocks:
      return CutPango(line, kI3blocksTextBytes);
    default:
      return line;
  }
}

std::string WidgetText(std::string_view cp1252, BarFormat format, size_t max_chars) {
  return EscapeFor(CapCharacters(DisplayText(cp1252, true), max_chars), format);
}

}  // namespace host
