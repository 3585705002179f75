// Meter texts as the host shows them: UTF-8, with the plug-ins' line-break codes.
#ifndef HOST_OUTPUT_TEXT_OUTPUT_H_
#define HOST_OUTPUT_TEXT_OUTPUT_H_

#include <string>
#include <string_view>

namespace host {

// A meter's Windows-1252 text in UTF-8; "%l" and "%b" become line breaks when asked. CR LF and
// CR are line breaks; other control characters show as U+FFFD.
std::string DisplayText(std::string_view cp1252, bool line_breaks);

}  // namespace host

#endif  // HOST_OUTPUT_TEXT_OUTPUT_H_
