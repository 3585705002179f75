// Text comparisons that fold only the letters A to Z, as the plug-ins' names and keywords need:
// a Windows-1252 or UTF-8 byte past 0x7F compares as it is.
#ifndef COMMON_ASCII_TEXT_H_
#define COMMON_ASCII_TEXT_H_

#include <string>
#include <string_view>

namespace common {

// a to z made A to Z, and the other way round; every other byte stays as it is.
char ToUpperAscii(char c);
char ToLowerAscii(char c);
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix);
bool ContainsIgnoringAsciiCase(std::string_view text, std::string_view part);

// True when no byte of the text is past 0x7F: it reads the same in Windows-1252 and UTF-8.
bool IsAscii(std::string_view text);

// The text without leading and trailing spaces and tabs.
std::string_view TrimBlanks(std::string_view text);

}  // namespace common

#endif  // COMMON_ASCII_TEXT_H_
