#include "platform/charset.h"

#include <windows.h>

#include <cstdint>

#include "common/ascii_text.h"

namespace platform {
namespace {

struct NamedCodePage {
  const char* name;
  UINT code_page;
};

// The names feeds and guides declare, lower case, with the system's code page of each.
constexpr NamedCodePage kCodePages[] = {
    {"utf-8", CP_UTF8},     {"utf8", CP_UTF8},      {"us-ascii", 20127},    {"ascii", 20127},
    {"iso-8859-1", 28591},  {"latin1", 28591},      {"iso-8859-2", 28592},  {"iso-8859-3", 28593},
    {"iso-8859-4", 28594},  {"iso-8859-5", 28595},  {"iso-8859-6", 28596},  {"iso-8859-7", 28597},
    {"iso-8859-8", 28598},  {"iso-8859-9", 28599},  {"iso-8859-13", 28603}, {"iso-8859-15", 28605},
    {"windows-1250", 1250}, {"windows-1251", 1251}, {"windows-1252", 1252}, {"windows-1253", 1253},
    {"windows-1254", 1254}, {"windows-1255", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257},
    {"windows-1258", 1258}, {"cp1252", 1252},       {"koi8-r", 20866},      {"koi8-u", 21866},
    {"shift_jis", 932},     {"euc-jp", 20932},      {"gb2312", 936},        {"gbk", 936},
    {"big5", 950},          {"euc-kr", 949},        {"ibm850", 850},        {"cp850", 850},
    {"ibm437", 437},        {"cp437", 437},         {"macintosh", 10000},
};

// Calls the converter twice, first to measure and then to fill. Empty input returns early because
// the system call rejects a length of zero. Passing the length keeps a terminator out of the
// result and lets embedded zeros through.
std::string Utf8FromWide(const std::wstring& wide) {
  if (wide.empty()) return "";
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size > 0 ? size : 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

// UTF-16 by hand: the system's converter has no code page for it. A lone surrogate or a cut-off
// unit becomes the replacement.
std::string FromUtf16(std::string_view bytes, bool little_endian, std::string_view replacement) {
  std::wstring wide;
  std::string utf8;
  size_t pos = 0;
  // Joins two bytes into one unit: 41 00 in little-endian order and 00 41 in big-endian order both
  // give 0x0041. The caller must make sure that at + 1 is in range.
  auto unit = [&](size_t at) {
    const auto a = static_cast<unsigned char>(bytes[at]);
    const auto b = static_cast<unsigned char>(bytes[at + 1]);
    return static_cast<wchar_t>(little_endian ? (b << 8 | a) : (a << 8 | b));
  };
  // Stops before an unpaired last byte: five bytes give two units and leave pos at 4, which the
  // check below turns into one replacement.
  for (; pos + 1 < bytes.size(); pos += 2) wide.push_back(unit(pos));
  utf8 = Utf8FromWide(wide);
  if (pos < bytes.size()) utf8 += replacement;
  return utf8;
}

}  // namespace

std::optional<std::string> ConvertToUtf8(std::string_view bytes, const std::string& charset,
                                         std::string_view replacement) {
  const std::string name = common::LowerAscii(charset);
  if (name == "utf-16le") return FromUtf16(bytes, true, replacement);
  if (name == "utf-16be" || name == "utf-16") return FromUtf16(bytes, false, replacement);
  UINT code_page = 0;
  for (const NamedCodePage& known : kCodePages) {
    if (name == known.name) code_page = known.code_page;
  }
  if (code_page == 0 || !IsValidCodePage(code_page)) return std::nullopt;
  if (bytes.empty()) return std::string();
  // Bytes the code page cannot map become the system's replacement character.
  const int size = static_cast<int>(bytes.size());
  std::wstring wide(bytes.size(), L'\0');
  const int made = MultiByteToWideChar(code_page, 0, bytes.data(), size, wide.data(), size);
  wide.resize(made > 0 ? static_cast<size_t>(made) : 0);
  return Utf8FromWide(wide);
}

}  // namespace platform
