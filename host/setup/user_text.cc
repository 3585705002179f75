/*
 * Checks text from the user and shapes text for the terminal. Names and shown text are decoded one
 * code point at a time, with DecodeUtf8 moving the position forward; malformed bytes and control
 * characters make a name invalid but are merely replaced in shown text. Padding and cutting count
 * code points, while the word comparison counts bytes.
 */
#include "host/setup/user_text.h"

#include <algorithm>

#include "common/code_page.h"
#include "host/setup/host_settings.h"

namespace host {
namespace {

// Besides the ASCII controls and DEL this covers 0x80 to 0x9F, where 0x9B can start a terminal
// command sequence.
bool IsControl(char32_t code_point) {
  return code_point < 0x20 || code_point == 0x7F || (code_point >= 0x80 && code_point < 0xA0);
}

// A malformed sequence decodes as U+FFFD too; only the real U+FFFD is three bytes EF BF BD.
bool IsMalformed(std::string_view text, size_t start, size_t end, char32_t code_point) {
  return code_point == U'\uFFFD' && text.substr(start, end - start) != "\xEF\xBF\xBD";
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Counts the single-byte insertions, deletions and changes that turn a into b, ignoring ASCII
// case. One row is enough: after round i, row[j] is the distance between the first i bytes of a
// and the first j of b.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      const size_t change = LowerAscii(a[i - 1]) == LowerAscii(b[j - 1]) ? 0 : 1;
      // row[j] is still the value of the round before and row[j - 1] already that of this one;
      // diagonal keeps the earlier row[j - 1], which has been overwritten.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + change});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string MeterNameProblem(const std::string& name) {
  if (name.size() > kMaxMeterNameBytes) {
    return "is " + std::to_string(name.size()) + " bytes long; a meter name holds at most " +
           std::to_string(kMaxMeterNameBytes) + " (it becomes a file name)";
  }
  // Runs before IsValidMeterName, which looks at single bytes and would let malformed UTF-8 and
  // the controls from 0x80 through.
  for (size_t pos = 0; pos < name.size();) {
    const size_t start = pos;
    const char32_t code_point = common::DecodeUtf8(name, pos);
    if (IsMalformed(name, start, pos, code_point)) return "is not valid UTF-8";
    if (IsControl(code_point)) return "holds a control character";
  }
  if (!IsValidMeterName(name)) {
    return "cannot name a meter (no brackets, \"=\", \"/\", \"\\\", \"..\", blanks at either "
           "end, and not DLF)";
  }
  return "";
}

std::string ClosestWord(std::string_view word, const std::vector<std::string>& choices) {
  std::string best;
  // Sets how far off a suggestion may be: a 4-byte word allows a distance of 2, a 12-byte word 4.
  // Beyond that the result is empty, and on a tie the earlier choice stays.
  size_t best_distance = std::max<size_t>(2, word.size() / 3) + 1;
  for (const std::string& choice : choices) {
    const size_t distance = EditDistance(word, choice);
    if (distance < best_distance) {
      best_distance = distance;
      best = choice;
    }
  }
  return best;
}

std::string ChoiceList(const std::vector<std::string>& choices, const char* last) {
  std::string list;
  for (size_t i = 0; i < choices.size(); ++i) {
    // With " and " as last, three choices read "a, b and c" and two read "a and b".
    if (i > 0) list += i + 1 == choices.size() ? last : ", ";
    list += choices[i];
  }
  return list;
}

std::optional<std::string> ToWindows1252(std::string_view utf8) {
  std::string text = common::Utf8ToCp1252(utf8);
  // A character that Windows-1252 lacks does not survive the way back, so the text is refused
  // instead of being stored altered.
  if (common::Cp1252ToUtf8(text) != utf8) return std::nullopt;
  return text;
}

std::string ShownText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    const size_t start = pos;
    const char32_t code_point = common::DecodeUtf8(utf8, pos);
    if (IsMalformed(utf8, start, pos, code_point) || IsControl(code_point)) {
      common::AppendUtf8(U'\uFFFD', out);
    } else {
      out.append(utf8.substr(start, pos - start));
    }
  }
  return out;
}

std::string PaddedTo(std::string_view utf8, size_t width) {
  size_t characters = 0;
  // Continuation bytes (binary 10xxxxxx) are not counted, so "Länge" is five characters in six
  // bytes.
  for (unsigned char c : utf8) characters += (c & 0xC0) != 0x80;
  std::string out(utf8);
  if (characters < width) out.append(width - characters, ' ');
  return out;
}

std::string FitToTerminal(const std::string& text, size_t rows, size_t columns) {
  auto cut_line = [columns](std::string_view line) {
    size_t characters = 0;
    for (size_t i = 0; i < line.size(); ++i) {
      const bool lead = (static_cast<unsigned char>(line[i]) & 0xC0) != 0x80;
      // Cuts before the first byte of the character that no longer fits, so no character is split.
      if (lead && ++characters > columns) return std::string(line.substr(0, i));
    }
    return std::string(line);
  };
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(cut_line(std::string_view(text).substr(start, end - start)));
    // A line break at the very end adds no empty line.
    start = end + 1;
  }
  if (rows == 0) return "";
  std::string out;
  const bool cut = lines.size() > rows;
  // The note takes a row of its own: 30 lines in 10 rows give 9 lines and "(21 more lines".
  const size_t shown = cut ? rows - 1 : lines.size();
  for (size_t i = 0; i < shown; ++i) out += lines[i] + "\n";
  if (cut) {
    out += cut_line("(" + std::to_string(lines.size() - shown) +
                    " more lines; a taller terminal shows them)") +
           "\n";
  }
  return out;
}

}  // namespace host
