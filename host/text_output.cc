/*
 * Turns Windows-1252 text into UTF-8, on request with each %l or %b as a newline; any other %,
 * even a final one, stays.
 */
#include "host/text_output.h"

#include "common/code_page.h"

namespace host {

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
    text += cp1252[i];
  }
  return common::Cp1252ToUtf8(text);
}

}  // namespace host
