#include "news/markup.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace news {
namespace {

// Replaces every non-overlapping occurrence of from (not empty), left to right, starting the
// search at start; the scan continues after each inserted replacement, so a replacement never
// takes part in a later match of the same call.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to, size_t start = 0) {
  size_t found = text.find(from, start);
  if (found == std::string::npos) return;
  std::string result(text, 0, found);
  size_t rest = found;
  while (found != std::string::npos) {
    result.append(text, rest, found - rest);
    result.append(to);
    rest = found + from.size();
    found = text.find(from, rest);
  }
  result.append(text, rest, std::string::npos);
  text = std::move(result);
}

// The HTML 4.01 entity names of the Latin-1 characters 162 to 255, in code order, each ended
// by ";".
constexpr std::string_view kLatin1EntityNames =
    "cent;pound;curren;yen;brvbar;sect;uml;copy;ordf;laquo;not;shy;reg;macr;deg;plusmn;sup2;"
    "sup3;acute;micro;para;middot;cedil;sup1;ordm;raquo;frac14;frac12;frac34;iquest;Agrave;"
    "Aacute;Acirc;Atilde;Auml;Aring;AElig;Ccedil;Egrave;Eacute;Ecirc;Euml;Igrave;Iacute;Icirc;"
    "Iuml;ETH;Ntilde;Ograve;Oacute;Ocirc;Otilde;Ouml;times;Oslash;Ugrave;Uacute;Ucirc;Uuml;"
    "Yacute;THORN;szlig;agrave;aacute;acirc;atilde;auml;aring;aelig;ccedil;egrave;eacute;ecirc;"
    "euml;igrave;iacute;icirc;iuml;eth;ntilde;ograve;oacute;ocirc;otilde;ouml;divide;oslash;"
    "ugrave;uacute;ucirc;uuml;yacute;thorn;yuml;";
constexpr int kFirstNamedCode = 162;
static_assert(std::count(kLatin1EntityNames.begin(), kLatin1EntityNames.end(), ';') ==
              255 - kFirstNamedCode + 1);

void CutToNamedMax(std::string& text) {
  if (text.size() > kNamedEntityTextMax) text.resize(kNamedEntityTextMax);
}

}  // namespace

std::string StripTags(std::string_view text) {
  std::string result(text);
  // Everything before the first "<" never changes again, so each round searches from there.
  size_t open = result.find('<');
  while (open != std::string::npos) {
    const size_t close = result.find('>', open);
    if (close == std::string::npos) {
      result.resize(open);
      break;
    }
    const std::string tag = result.substr(open, close - open + 1);
    ReplaceAll(result, tag, "", open);
    open = result.find('<', open);
  }
  return result;
}

std::string RemoveLineFeeds(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (c != '\n') result.push_back(c);
  }
  return result;
}

std::string DecodeNumericEntities(std::string_view text) {
  std::string result(text);
  if (result.find("&#") == std::string::npos) return result;
  char reference[7] = {'&', '#', '0', '0', '0', ';', '\0'};
  for (int code = 9; code <= 255; ++code) {
    reference[2] = static_cast<char>('0' + code / 100);
    reference[3] = static_cast<char>('0' + code / 10 % 10);
    reference[4] = static_cast<char>('0' + code % 10);
    const char byte = static_cast<char>(static_cast<unsigned char>(code));
    ReplaceAll(result, std::string_view(reference, 6), std::string_view(&byte, 1));
  }
  return result;
}

std::string DecodeNamedEntities(std::string_view text) {
  std::string result(text.substr(0, kNamedEntityTextMax));
  if (result.find('&') == std::string::npos) return result;
  const auto replace = [&result](std::string_view reference, int code) {
    const char byte = static_cast<char>(static_cast<unsigned char>(code));
    ReplaceAll(result, reference, std::string_view(&byte, 1));
    CutToNamedMax(result);
  };
  replace("&quot;", 34);
  replace("&amp;", 38);
  replace("&nbsp;", 160);
  std::string reference;
  size_t name_start = 0;
  for (int code = kFirstNamedCode; name_start < kLatin1EntityNames.size(); ++code) {
    const size_t name_end = kLatin1EntityNames.find(';', name_start);
    reference.clear();
    reference.push_back('&');
    reference.append(kLatin1EntityNames.substr(name_start, name_end - name_start + 1));
    replace(reference, code);
    name_start = name_end + 1;
  }
  return result;
}

std::string RemoveText(std::string_view text, std::string_view search) {
  std::string result(text);
  if (!search.empty()) ReplaceAll(result, search, "");
  return result;
}

}  // namespace news
