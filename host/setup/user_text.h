// The user's own words on the command line: names checked before they are stored, typos matched
// to what was meant, and the user's texts made safe for a terminal.
#ifndef HOST_SETUP_USER_TEXT_H_
#define HOST_SETUP_USER_TEXT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The longest meter name in bytes: a file name holds at most 255, and the files mode writes
// NAME.txt through a temporary NAME.txt.tmpPID_RANDOM (up to 4 + 22 bytes past the name).
inline constexpr size_t kMaxMeterNameBytes = 255 - 4 - 22;

// Why a name cannot be a meter's (empty when it can): a name is also a section of the settings
// file and a file name, and is shown on terminals.
std::string MeterNameProblem(const std::string& name);

// The choice nearest to word by edit distance, letter case aside; empty when none is near
// enough to be what was meant.
std::string ClosestWord(std::string_view word, const std::vector<std::string>& choices);

// "a, b or c" (or "a, b and c").
std::string ChoiceList(const std::vector<std::string>& choices, const char* last = " or ");

// The user's UTF-8 as the Windows-1252 in which the plug-ins read their settings; nullopt when a
// character has no Windows-1252 form or the text is no UTF-8. ASCII stays as it is.
std::optional<std::string> ToWindows1252(std::string_view utf8);

// A UTF-8 text of the user's (a name, a label) for a terminal: control characters and bytes
// that are no UTF-8 show as U+FFFD, as in the meters' texts.
std::string ShownText(std::string_view utf8);

// The text, padded with blanks to width characters (code points) when it is shorter.
std::string PaddedTo(std::string_view utf8, size_t width);

// The text within rows lines of columns characters (code points): longer lines are cut, and
// when lines are left out the last row says how many.
std::string FitToTerminal(const std::string& text, size_t rows, size_t columns);

}  // namespace host

#endif  // HOST_SETUP_USER_TEXT_H_
