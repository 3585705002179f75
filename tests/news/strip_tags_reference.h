// The markup removal as it was first written, round by round over the whole text: the reference
// that the one-pass StripTags must equal on every input (tests and the fuzz target).
#ifndef TESTS_NEWS_STRIP_TAGS_REFERENCE_H_
#define TESTS_NEWS_STRIP_TAGS_REFERENCE_H_

#include <string>
#include <string_view>

namespace news {

inline void ReferenceReplaceAll(std::string& text, std::string_view from, size_t start) {
  size_t found = text.find(from, start);
  if (found == std::string::npos) return;
  std::string result(text, 0, found);
  size_t rest = found;
  while (found != std::string::npos) {
    result.append(text, rest, found - rest);
    rest = found + from.size();
    found = text.find(from, rest);
  }
  result.append(text, rest, std::string::npos);
  text = std::move(result);
}

inline std::string ReferenceStripTags(std::string_view text) {
  std::string result(text);
  size_t open = result.find('<');
  while (open != std::string::npos) {
    const size_t close = result.find('>', open);
    if (close == std::string::npos) {
      result.resize(open);
      break;
    }
    const std::string tag = result.substr(open, close - open + 1);
    ReferenceReplaceAll(result, tag, open);
    open = result.find('<', open);
  }
  return result;
}

}  // namespace news

#endif  // TESTS_NEWS_STRIP_TAGS_REFERENCE_H_
