// Decoding of a response body into text, as the request component's "RESPONSETEXT" does.
#include <string>
#include <string_view>

#include "common/ascii_text.h"
#include "common/charset_name.h"
#include "common/code_page.h"
#include "news/feed_fetch.h"
#include "platform/charset.h"

namespace news {
namespace {

constexpr size_t kDeclarationWindow = 1024;

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t\r\n\"'");
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(" \t\r\n\"'");
  return text.substr(first, last - first + 1);
}

// The charset parameter of a Content-Type value, or "".
std::string CharsetOfContentType(std::string_view content_type) {
  size_t position = content_type.find(';');
  while (position != std::string_view::npos) {
    const size_t next = content_type.find(';', position + 1);
    const std::string_view parameter = Trim(
        content_type.substr(position + 1, next == std::string_view::npos ? std::string_view::npos
                                                                         : next - position - 1));
    const size_t equals = parameter.find('=');
    if (equals != std::string_view::npos &&
        common::LowerAscii(Trim(parameter.substr(0, equals))) == "charset") {
      return std::string(Trim(parameter.substr(equals + 1)));
    }
    position = next;
  }
  return "";
}

// The encoding named in an XML declaration at the start of body, or "".
std::string EncodingOfDeclaration(std::string_view body) {
  if (body.substr(0, 5) != "<?xml") return "";
  const std::string_view head = body.substr(0, std::min(body.size(), kDeclarationWindow));
  const size_t end = head.find("?>");
  if (end == std::string_view::npos) return "";
  const std::string_view declaration = head.substr(0, end);
  const size_t name = declaration.find("encoding");
  if (name == std::string_view::npos) return "";
  size_t position = declaration.find('=', name);
  if (position == std::string_view::npos) return "";
  position = declaration.find_first_not_of(" \t\r\n", position + 1);
  if (position == std::string_view::npos) return "";
  const char quote = declaration[position];
  if (quote != '"' && quote != '\'') return "";
  const size_t close = declaration.find(quote, position + 1);
  if (close == std::string_view::npos) return "";
  return std::string(declaration.substr(position + 1, close - position - 1));
}

std::string ValidUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size());
  size_t position = 0;
  while (position < bytes.size()) common::AppendUtf8(common::DecodeUtf8(bytes, position), text);
  return text;
}

// bytes in charset as UTF-8; false when the charset is unknown. Undecodable bytes become
// U+FFFD one at a time.
bool Decode(std::string_view bytes, const std::string& charset, std::string& text) {
  const std::string lower = common::LowerAscii(charset);
  if (lower == "utf-8" || lower == "utf8") {
    text = ValidUtf8(bytes);
    return true;
  }
  if (lower == "windows-1252" || lower == "cp1252" || lower == "x-cp1252") {
    text = common::Cp1252ToUtf8(bytes);  // the plug-in's own table, unassigned bytes included
    return true;
  }
  // The name comes from the server: only plain charset names reach the converter, never a
  // path or a conversion suffix.
  if (!common::IsPlainCharsetName(charset)) return false;
  std::optional<std::string> converted =
      platform::ConvertToUtf8(bytes, charset, "\xEF\xBF\xBD");  // U+FFFD for a bad byte
  if (!converted) return false;
  text = std::move(*converted);
  return true;
}

}  // namespace

std::string ResponseText(const std::string& body, const std::string& content_type) {
  std::string text;
  const std::string header_charset = CharsetOfContentType(content_type);
  std::string_view bytes = body;
  std::string bom_charset;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    bom_charset = "UTF-8";
  } else if (bytes.substr(0, 2) == "\xFF\xFE") {
    bom_charset = "UTF-16LE";
  } else if (bytes.substr(0, 2) == "\xFE\xFF") {
    bom_charset = "UTF-16BE";
  }
  if (!header_charset.empty() && Decode(bytes, header_charset, text)) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.erase(0, 3);  // a BOM is no text
    return text;
  }
  if (!bom_charset.empty()) {
    const size_t bom_size = bom_charset == "UTF-8" ? 3 : 2;
    if (Decode(bytes.substr(bom_size), bom_charset, text)) return text;
  }
  const std::string declared = EncodingOfDeclaration(bytes);
  if (!declared.empty() && Decode(bytes, declared, text)) return text;
  return ValidUtf8(bytes);
}

}  // namespace news
