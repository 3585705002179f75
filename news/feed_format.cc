#include "news/feed_format.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/ascii_text.h"
#include "common/xml/xml_document.h"
#include "news/markup.h"
#include "news/news_slot.h"
#include "news/site_list.h"

namespace news {
namespace {

constexpr size_t kAttributeListMax = 127;
constexpr std::string_view kLineNumberMark = "Line#:";
constexpr std::string_view kAttributeMark = "MyAttribut:";

// Lines are no longer started once the output holds this much. Later lines can change the stored
// first 2047 characters only through feed texts that spell out the template's own tags, and
// without a bound an absurd line range (16-bit numbers, no lower bound) makes every tag rescan
// megabytes of output.
constexpr size_t kOutputWorkMax = 256 * 1024;

std::string DecimalText(int32_t value) {
  char buffer[16];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, end);
}

// The output under construction. Every replacement works on the whole text, as a value inserted
// earlier may itself hold the text of a later tag. A searched text that starts with "<" is looked
// for from the first "<" on; the part before it cannot hold one. And each searched text keeps
// the position before which the text holds no copy of it: the text before a change stays, so
// each line's replacements look at what changed since their last search and not at every line
// before it.
class Output {
 public:
  void Append(std::string_view text) {
    Changed(text_.size());
    text_.append(text);
  }

  void ReplaceAll(std::string_view from, std::string_view to) {
    if (from.empty()) return;
    plain_ = text_.find('<', plain_);
    if (plain_ == std::string::npos) plain_ = text_.size();
    const size_t searched = SearchedText(from);
    const size_t start = std::max(from.front() == '<' ? plain_ : 0, clean_[searched]);
    size_t found = text_.find(from, start);
    if (found == std::string::npos) {
      clean_[searched] = std::max(clean_[searched], CleanBefore(text_.size(), from.size()));
      return;
    }
    // Only the part from the first match on is rebuilt; the text before it stays in place.
    const size_t first = found;
    std::string tail;
    size_t rest = found;
    while (found != std::string::npos) {
      tail.append(text_, rest, found - rest);
      tail.append(to);
      rest = found + from.size();
      found = text_.find(from, rest);
    }
    tail.append(text_, rest, std::string::npos);
    text_.resize(first);
    text_.append(tail);
    plain_ = std::min(plain_, start);
    Changed(first);
    // Before the first match there was none, and a new one can only reach into the change.
    clean_[searched] = CleanBefore(first, from.size());
  }

  size_t size() const { return text_.size(); }
  std::string& text() { return text_; }

 private:
  // No copy of a text of `length` characters starts before the returned position when the text
  // from `position` on is all that may hold one.
  static size_t CleanBefore(size_t position, size_t length) {
    return position >= length ? position - length + 1 : 0;
  }

  size_t SearchedText(std::string_view from) {
    const auto [entry, added] = searched_.try_emplace(std::string(from), lengths_.size());
    if (added) {
      lengths_.push_back(from.size());
      clean_.push_back(0);
    }
    return entry->second;
  }

  // The text changed from `position` on.
  void Changed(size_t position) {
    for (size_t i = 0; i < clean_.size(); ++i) {
      clean_[i] = std::min(clean_[i], CleanBefore(position, lengths_[i]));
    }
  }

  std::string text_;
  size_t plain_ = 0;  // text_ before this position holds no "<"
  std::unordered_map<std::string, size_t> searched_;
  std::vector<size_t> lengths_;  // per searched text
  std::vector<size_t> clean_;    // per searched text: text_ holds no copy starting before this
};

struct LineRange {
  int32_t start = 0;
  int32_t end = 0;
};

LineRange ChooseLines(const NewsSlot& slot, const common::XmlNodeList& items, bool is_path) {
  const std::string start_text(TrimBlanks(FieldString(slot.StartZeile)));
  const std::string end_text(TrimBlanks(FieldString(slot.EndZeile)));
  LineRange range;
  if (IsLineNumberText(start_text)) {
    range.start = NewsInteger16(start_text);
    range.end = std::max<int32_t>(NewsInteger16(end_text), range.start);
    if (!is_path) {
      // Clamped from above only: 0 and negative lines stay and give empty values.
      range.start = std::min(range.start, items.Length());
      range.end = std::min(range.end, items.Length());
    }
  } else if (IsPlainWord(start_text)) {
    const std::string wanted = common::UpperAscii(end_text);
    for (int32_t k = 0; k < items.Length(); ++k) {
      const std::string value = items.Item(k).GetAttribute(start_text);
      if (!value.empty() && common::UpperAscii(value).find(wanted) != std::string::npos) {
        range.start = range.end = k + 1;
      }
    }
  }
  return range;
}

// The values of the attribute list's names, each ended by ";", each followed by a blank.
std::string AttributeText(std::string_view attribute_list, const common::XmlNode& item) {
  std::string text;
  size_t name_start = 0;
  for (size_t end = attribute_list.find(';'); end != std::string_view::npos;
       end = attribute_list.find(';', name_start)) {
    text.append(item.GetAttribute(attribute_list.substr(name_start, end - name_start)));
    text.push_back(' ');
    name_start = end + 1;
  }
  return text;
}

// The position written after "Line#:" (from 1, returned from 0), and the tag without the blank
// in front of the mark, the mark, the number and its ";" (the rest of the tag without ";").
int32_t TakeLineNumber(std::string& tag) {
  const size_t mark = tag.find(kLineNumberMark);
  const size_t number_start = mark + kLineNumberMark.size();
  const size_t semicolon = tag.find(';', number_start);
  const size_t number_end = semicolon == std::string::npos ? tag.size() : semicolon;
  const int32_t number =
      NewsInteger32(std::string_view(tag).substr(number_start, number_end - number_start));
  const size_t cut_start = mark > 0 && tag[mark - 1] == ' ' ? mark - 1 : mark;
  const size_t cut_end = semicolon == std::string::npos ? tag.size() : semicolon + 1;
  tag.erase(cut_start, cut_end - cut_start);
  return number > 0 ? number - 1 : -1;  // every position below 0 names no node
}

}  // namespace

std::string FormatFeedItems(const common::XmlDocument* feed, const NewsSlot& slot,
                            std::string_view item_template, std::string_view key) {
  item_template = item_template.substr(0, kFeedTemplateMax);
  const common::XmlDocument empty_feed;
  const common::XmlDocument& document = feed != nullptr ? *feed : empty_feed;

  const size_t key_split = key.find(';');
  const std::string element_name(key.substr(0, key_split));
  const std::string_view attribute_list =
      key_split == std::string_view::npos ? std::string_view()
                                          : key.substr(key_split + 1).substr(0, kAttributeListMax);
  const bool is_path = element_name.find('/') != std::string::npos;

  // The document does not change during a run, so the list of items is taken once.
  const common::XmlNodeList items = document.GetElementsByTagName(element_name);
  const common::XmlNode root = document.DocumentElement();
  const LineRange range = ChooseLines(slot, items, is_path);

  Output output;
  for (int32_t line = range.start; line <= range.end && output.size() < kOutputWorkMax; ++line) {
    const int32_t position = line - 1;
    const common::XmlNode item = items.Item(position);
    // Element tags of a path key read the item that the path with the index [position]
    // selects; no node sits at a negative position, so those lines skip the query.
    common::XmlNode line_item = item;
    if (is_path) {
      line_item = position < 0
                      ? common::XmlNode()
                      : root.SelectSingleNode(element_name + "[" + DecimalText(position) + "]");
    }
    output.Append(AttributeText(attribute_list, item));
    output.Append(item_template);

    size_t scan = 0;
    for (;;) {
      const size_t open = item_template.find('<', scan);
      if (open == std::string_view::npos) break;
      const size_t close = item_template.find('>', open + 1);
      // A "<" without a ">" stays in the copy as literal text, with everything after it.
      if (close == std::string_view::npos) break;
      scan = close + 1;
      std::string tag(item_template.substr(open + 1, close - open - 1));

      int32_t node_position = 0;
      if (tag.find(kLineNumberMark) != std::string::npos) {
        const std::string old_tag = tag;
        node_position = TakeLineNumber(tag);
        output.ReplaceAll(old_tag, tag);
      }
      const std::string wrapped = "<" + tag + ">";

      const size_t attribute_mark = tag.find(kAttributeMark);
      if (attribute_mark != std::string::npos) {
        const std::string attribute_name = tag.substr(attribute_mark + kAttributeMark.size());
        const std::string pattern = attribute_mark > 0 && tag[attribute_mark - 1] == ' '
                                        ? tag.substr(0, attribute_mark - 1)
                                        : tag;
        const std::string value =
            item.SelectNodes(pattern).Item(node_position).GetAttribute(attribute_name);
        output.ReplaceAll(wrapped, value);
        continue;
      }

      std::string value;
      if (!line_item.Text().empty()) {
        value = tag.find('/') != std::string::npos
                    ? line_item.SelectSingleNode(tag).Text()
                    : line_item.GetElementsByTagName(tag).Item(node_position).Text();
        if (slot.FLTHTML == 1) value = StripTags(value);
        if (slot.FLTWrap == 1) value = RemoveLineFeeds(value);
      }
      output.ReplaceAll(wrapped, value);
    }
  }

  std::string text = std::move(output.text());
  if (slot.FLTHTMLCode == 1) text = DecodeNamedEntities(DecodeNumericEntities(text));
  if (text.size() > kNewsTextSize - 1) text.resize(kNewsTextSize - 1);
  return text;
}

bool IsLineNumberText(std::string_view text) {
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || c == '+' || c == ',' || c == '-' || c == '.' || c == '/' ||
           c == 'E' || c == 'e';
  });
}

bool IsPlainWord(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  });
}

}  // namespace news
