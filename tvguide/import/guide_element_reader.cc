#include "tvguide/import/guide_element_reader.h"

#include "common/ascii_text.h"
#include "common/code_page.h"
#include "tvguide/import/guide_stamp.h"
#include "tvguide/import/stop_stamp.h"

namespace tvguide {
namespace {

using Attributes = common::XmlEventParser::Attributes;
using Content = common::XmlEventParser::Content;

// The texts one element may hold for its row; a bigger one is left to the tree.
constexpr size_t kMaxElementTextBytes = size_t{64} << 20;
// What an empty item counts towards that bound: about its storage on a 64-bit system, the same
// on every system so that a guide takes the same way everywhere.
constexpr size_t kItemBytes = 32;

bool IsText(Content kind) { return kind == Content::kText || kind == Content::kCdata; }

// GetAttribute: the value narrowed to Windows-1252, "" when absent.
void NarrowedAttribute(const Attributes& attributes, std::string_view name, std::string& out) {
  const std::string_view value = attributes.Plain(name).value_or(std::string_view());
  if (common::IsAscii(value)) {
    out.assign(value);
  } else {
    out = common::Utf8ToCp1252(value);
  }
}

void PlainValue(const Attributes& attributes, std::string_view name,
                std::optional<std::string>& out) {
  const std::optional<std::string_view> value = attributes.Plain(name);
  if (!value) {
    out.reset();
  } else if (out) {
    out->assign(*value);
  } else {
    out.emplace(*value);
  }
}

}  // namespace

GuideElementReader::GuideElementReader(GuideElementSink& sink, common::Clock& clock)
    : sink_(sink), clock_(clock) {}

bool GuideElementReader::Refuse() {
  sink_.NeedsTree();
  return false;
}

bool GuideElementReader::Collect(std::string& into, std::string_view text) {
  collected_ += text.size();
  if (collected_ > kMaxElementTextBytes) return Refuse();
  into += text;
  return true;
}

bool GuideElementReader::StartElement(int depth, std::string_view name, const char* prefix,
                                      const char* uri, const Attributes& attributes) {
  if (depth == 1) {
    plain_root_ = name == "tv" && prefix == nullptr && uri == nullptr;
    return true;
  }
  const bool as_written = prefix == nullptr;
  const bool row_element = as_written && (name == "channel" || name == "programme");
  if (depth > 2) {
    // The tree import lists channel and programme elements at any depth; the pass reads them
    // only right below the root.
    if (row_element) return Refuse();
    if (kind_ == Kind::kOther) return true;
    // The tree's name tests for a namespaced child differ from the plain names read here (the
    // element itself may have a namespace: it is known by its name as written).
    if (uri != nullptr) return Refuse();
    return StartChild(depth, name, attributes);
  }
  collected_ = 0;
  if (!row_element) {
    kind_ = Kind::kOther;
    return true;
  }
  if (name == "channel") {
    kind_ = Kind::kChannel;
    NarrowedAttribute(attributes, "id", channel_.id);
    PlainValue(attributes, "id", channel_.plain_id);
    channel_.icon.clear();
    name_text_.clear();
    name_seen_ = icon_seen_ = in_name_ = false;
    return true;
  }
  kind_ = Kind::kProgramme;
  PlainValue(attributes, "channel", programme_.channel);
  NarrowedAttribute(attributes, "start", start_);
  NarrowedAttribute(attributes, "stop", stop_);
  FitText(attributes.Plain("showview").value_or(std::string_view()), programme_.row->showview);
  for (std::string& text : texts_) text.clear();
  seen_ = 0;
  open_field_ = -1;
  credits_depth_ = 0;
  credits_done_ = in_credit_element_ = false;
  credit_count_ = 0;
  return true;
}

bool GuideElementReader::NewCredit() {
  // Empty items cost memory too: they count towards the element's bound.
  collected_ += kItemBytes;
  if (collected_ > kMaxElementTextBytes) return Refuse();
  if (credits_.size() <= credit_count_) credits_.emplace_back();
  credits_[credit_count_++].clear();
  return true;
}

bool GuideElementReader::StartChild(int depth, std::string_view name,
                                    const Attributes& attributes) {
  if (kind_ == Kind::kChannel) {
    if (depth != 3) return true;
    if (name == "display-name" && !name_seen_) {
      name_seen_ = in_name_ = true;
    } else if (name == "icon" && !icon_seen_) {
      icon_seen_ = true;
      NarrowedAttribute(attributes, "src", channel_.icon);
    }
    return true;
  }
  if (depth == 3) {
    // What SelectNodes(name).Item(0) gives, and Item(1) for the title.
    static constexpr std::string_view kNames[] = {"title",   "desc",        "date",      "category",
                                                  "country", "episode-num", "sub-title", "audio"};
    for (int f = 0; f < static_cast<int>(std::size(kNames)); ++f) {
      if (name != kNames[f]) continue;
      if (!(seen_ & (1u << f))) {
        seen_ |= 1u << f;
        open_field_ = f;
      } else if (f == kTitle && !(seen_ & (1u << kSecondTitle))) {
        seen_ |= 1u << kSecondTitle;
        open_field_ = kSecondTitle;
      }
      break;
    }
  }
  if (credits_depth_ == 0 && name == "credits") {
    credits_depth_ = depth;
  } else if (credits_depth_ > 0 && !credits_done_ && depth == credits_depth_ + 1) {
    // An element child of the credits: one item, its text.
    if (!NewCredit()) return false;
    in_credit_element_ = true;
  }
  return true;
}

bool GuideElementReader::ContentNode(int depth, Content kind, std::string_view text,
                                     bool continues) {
  if (kind_ == Kind::kChannel) {
    return !(in_name_ && IsText(kind)) || Collect(name_text_, text);
  }
  if (kind_ != Kind::kProgramme || depth < 2) return true;
  if (open_field_ >= 0 && IsText(kind) && !Collect(texts_[open_field_], text)) return false;
  if (credits_depth_ == 0 || credits_done_) return true;
  if (depth == credits_depth_) {
    // A node right below the credits is an item of its own, unless it continues a text.
    if ((!continues || credit_count_ == 0) && !NewCredit()) return false;
    return Collect(credits_[credit_count_ - 1], text);
  }
  if (depth > credits_depth_ && in_credit_element_ && IsText(kind)) {
    return Collect(credits_[credit_count_ - 1], text);
  }
  return true;
}

bool GuideElementReader::EndElement(int depth) {
  if (depth == 1) return true;
  if (depth > 2) {
    if (kind_ == Kind::kChannel && depth == 3) in_name_ = false;
    if (kind_ != Kind::kProgramme) return true;
    if (depth == 3) open_field_ = -1;
    if (depth == credits_depth_) credits_done_ = true;
    if (depth == credits_depth_ + 1) in_credit_element_ = false;
    return true;
  }
  const Kind kind = kind_;
  kind_ = Kind::kNone;
  switch (kind) {
    case Kind::kChannel:
      return EndChannel();
    case Kind::kProgramme:
      return EndProgramme();
    default:
      return sink_.TakeOther();
  }
}

bool GuideElementReader::EndChannel() {
  SetFieldText(name_text_, scratch_);
  channel_.name = common::Utf8ToCp1252(scratch_);
  return sink_.TakeChannel(channel_);
}

bool GuideElementReader::EndProgramme() {
  ProgrammeRow& row = *programme_.row;
  // A programme mostly starts where the one before it stopped: that stamp is converted once.
  StampSeconds start_seconds;
  if (last_stop_known_ && start_ == last_stop_) {
    row.start = last_local_stop_;
    start_seconds = last_stop_seconds_;
  } else {
    row.start = LocalGuideStamp(start_, clock_, start_seconds);
  }
  last_local_stop_ = LocalGuideStamp(stop_, clock_, last_stop_seconds_);
  last_stop_.swap(stop_);
  last_stop_known_ = true;
  row.stop = StopInStartOffset(start_seconds, last_stop_seconds_, last_local_stop_);
  MoveFieldText(texts_[kTitle], row.title);
  MoveFieldText(texts_[kSecondTitle], row.original_title);
  MoveFieldText(texts_[kDesc], row.description);
  MoveFieldText(texts_[kDate], row.date);
  MoveFieldText(texts_[kCategory], row.category);
  MoveFieldText(texts_[kCountry], row.country);
  MoveFieldText(texts_[kEpisode], row.episode);
  MoveFieldText(texts_[kSubTitle], row.subtitle);
  MoveFieldText(texts_[kAudio], row.audio);
  TrimAudio(row.audio);
  row.credits.clear();
  for (size_t k = 0; k < credit_count_; ++k) {
    if (k > 0) row.credits += ", ";
    SetFieldText(credits_[k], scratch_);
    row.credits += scratch_;
  }
  return sink_.TakeProgramme(programme_);
}

}  // namespace tvguide
