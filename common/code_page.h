// Windows-1252, the single-byte code page of every plug-in text, and its conversions.
#ifndef COMMON_CODE_PAGE_H_
#define COMMON_CODE_PAGE_H_

#include <string>
#include <string_view>

namespace common {

// The Unicode code point of a Windows-1252 byte. The five bytes the table leaves unassigned
// (81, 8D, 8F, 90, 9D) map to the C1 controls of the same value.
char32_t Cp1252ToCodePoint(unsigned char byte);

// The Windows-1252 byte of a code point, or '?' when it has no single-byte form.
char CodePointToCp1252(char32_t code_point);

std::string Cp1252ToUtf8(std::string_view text);

// Malformed UTF-8 sequences become '?' one byte at a time; nothing is dropped silently.
std::string Utf8ToCp1252(std::string_view text);

std::u16string Cp1252ToUtf16(std::string_view text);
std::string Utf16ToCp1252(std::u16string_view text);

// Decodes one UTF-8 sequence at text[pos]; advances pos. Returns U+FFFD for a malformed one.
char32_t DecodeUtf8(std::string_view text, size_t& pos);
void AppendUtf8(char32_t code_point, std::string& out);

}  // namespace common

#endif  // COMMON_CODE_PAGE_H_
