#include "host/output/text_output.h"

#include "common/code_page.h"

namespace host {
namespace {

// Control characters other than line breaks and tabs would move a terminal's cursor or upset a
// bar's parser; they show as the replacement character. The five unassigned bytes of the code
// page arrive here as C1 controls.
bool IsControl(char32_t code_point) {
  return (code_point < 0x20 && code_point != '\n' && code_point != '\t') || code_point == 0x7F ||
         (code_point >= 0x80 && code_point < 0xA0);
}

}  // namespace

std::string DisplayText(std::string_view cp1252, bool line_breaks) {
  std::string text;
  text.reserve(cp1252.size());
  for (size_t i = 0; i < cp1252.size(); ++i) {
    if (line_breaks && cp1252[i] == '%' && i + 1 < cp1252.size() &&
        (cp1252[i + 1] == 'l' || cp1252[i + 1] == 'b')) {
      text += '\n';
      ++i;
      continue;
    }
    if (cp1252[i] == '\r') {
      // CR LF and a lone CR are one line break.
      if (i + 1 < cp1252.size() && cp1252[i + 1] == '\n') continue;
      text += '\n';
      continue;
    }
    text += cp1252[i];
  }
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    const char32_t code_point = common::Cp1252ToCodePoint(static_cast<unsigned char>(c));
    common::AppendUtf8(IsControl(code_point) ? U'\uFFFD' : code_point, out);
  }
  return out;
}

}  // namespace host
