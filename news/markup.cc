#include "news/markup.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The tags the markup removal has deleted, each with the rounds it was deleted in (a tag can
// form again from the pieces around deleted ones and then be the first tag of a later round).
// Looked up by a hash of the text that grows from the end, so every "<" of a piece is a
// candidate at constant cost.
class TagRounds {
 public:
  static constexpr uint64_t kModulus = (uint64_t{1} << 61) - 1;

  static uint64_t MultiplyMod(uint64_t a, uint64_t b) {
#ifdef __SIZEOF_INT128__
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    const uint64_t sum =
        static_cast<uint64_t>(product & kModulus) + static_cast<uint64_t>(product >> 61);
#else
    // 32-bit targets: the 128-bit product from four 32-bit ones.
    const uint64_t a_lo = a & 0xffffffffu, a_hi = a >> 32;
    const uint64_t b_lo = b & 0xffffffffu, b_hi = b >> 32;
    const uint64_t p0 = a_lo * b_lo, p1 = a_lo * b_hi, p2 = a_hi * b_lo, p3 = a_hi * b_hi;
    const uint64_t middle = (p0 >> 32) + (p1 & 0xffffffffu) + (p2 & 0xffffffffu);
    const uint64_t low = (p0 & 0xffffffffu) | (middle << 32);
    const uint64_t high = p3 + (p1 >> 32) + (p2 >> 32) + (middle >> 32);
    const uint64_t sum = (low & kModulus) + ((high << 3) | (low >> 61));
#endif
    return sum >= kModulus ? sum - kModulus : sum;
  }

  // The hash of c followed by a text of `length` characters whose hash is `hash`;
  // `power` is kBase to the power of length.
  static uint64_t Prepend(uint64_t hash, uint64_t power, unsigned char c) {
    const uint64_t sum = hash + MultiplyMod(c + 1u, power);
    return sum >= kModulus ? sum - kModulus : sum;
  }
  static uint64_t NextPower(uint64_t power) { return MultiplyMod(power, kBase); }
  // The hash of a text of that hash followed by c.
  static uint64_t Append(uint64_t hash, unsigned char c) {
    const uint64_t sum = MultiplyMod(hash, kBase) + c + 1u;
    return sum >= kModulus ? sum - kModulus : sum;
  }

  int32_t rounds() const { return rounds_; }

  // The lengths of the tags so far, ascending, each with the last round a tag of it started.
  struct Length {
    size_t length;
    int32_t last_round;
  };
  const std::vector<Length>& lengths() const { return lengths_; }

  // Starts the next round with this tag.
  void StartRound(std::string_view tag) {
    ++rounds_;
    const auto length =
        std::lower_bound(lengths_.begin(), lengths_.end(), tag.size(),
                         [](const Length& known, size_t wanted) { return known.length < wanted; });
    if (length != lengths_.end() && length->length == tag.size()) {
      length->last_round = rounds_;
    } else {
      lengths_.insert(length, {tag.size(), rounds_});
    }
    uint64_t hash = 0, power = 1;
    for (size_t i = tag.size(); i-- > 0;) {
      hash = Prepend(hash, power, static_cast<unsigned char>(tag[i]));
      power = NextPower(power);
    }
    const uint64_t key = Key(hash, tag.size());
    Slot* slot = &slots_[SlotOf(key)];
    for (uint32_t id = slot->head; id != kNone; id = tags_[id].next) {
      Tag& known = tags_[id];
      if (TagText(known) == tag) {
        later_rounds_[LaterRounds(known)].push_back(rounds_);
        return;
      }
    }
    const uint32_t id = static_cast<uint32_t>(tags_.size());
    if (slot->head == kNone) {
      slot->check = static_cast<uint32_t>(key >> 32);
      if (++used_slots_ * 4 > slots_.size() * 3) {
        Grow();
        slot = &slots_[SlotOf(key)];
        slot->check = static_cast<uint32_t>(key >> 32);
      }
    }
    tags_.push_back({key, static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(tag.size()),
                     rounds_, kNone, slot->head});
    texts_.append(tag);
    slot->head = id;
  }

  // The first round from `from` on (and before `before`) whose tag is `candidate`, whose hash is
  // given; 0 when there is none.
  int32_t FirstRound(std::string_view candidate, uint64_t hash, int32_t from,
                     int32_t before) const {
    for (uint32_t id = slots_[SlotOf(Key(hash, candidate.size()))].head; id != kNone;
         id = tags_[id].next) {
      const Tag& known = tags_[id];
      if (known.length != candidate.size()) continue;
      int32_t round = known.first_round;
      if (round < from) {
        if (known.later == kNone) continue;
        const std::vector<int32_t>& later = later_rounds_[known.later];
        const auto found = std::lower_bound(later.begin(), later.end(), from);
        if (found == later.end()) continue;
        round = *found;
      }
      if (round < before && TagText(known) == candidate) return round;
    }
    return 0;
  }

 private:
  static constexpr uint64_t kBase = 0x1F3A5C7E9B2D4F61ull % kModulus;
  static constexpr uint32_t kNone = UINT32_MAX;

  struct Tag {
    uint64_t key;
    uint32_t offset, length;
    int32_t first_round;
    uint32_t later;  // index into later_rounds_, or kNone
    uint32_t next;   // the next tag of the same key, or kNone
  };

  // An open-addressing index from key to the first tag of that key.
  struct Slot {
    uint32_t check = 0;  // the key's high half; the low half chose the slot
    uint32_t head = kNone;
  };

  // The slot holding key, else the empty slot where it would go.
  size_t SlotOf(uint64_t key) const {
    const size_t mask = slots_.size() - 1;
    const uint32_t check = static_cast<uint32_t>(key >> 32);
    size_t i = static_cast<size_t>(key) & mask;
    while (slots_[i].head != kNone && slots_[i].check != check) i = (i + 1) & mask;
    return i;
  }

  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.head != kNone) slots_[SlotOf(tags_[slot.head].key)] = slot;
    }
  }

  static uint64_t Key(uint64_t hash, size_t length) {
    const uint64_t mixed = (hash ^ static_cast<uint64_t>(length)) * 0x9E3779B97F4A7C15ull;
    return mixed ^ (mixed >> 29);
  }
  std::string_view TagText(const Tag& tag) const {
    return std::string_view(texts_).substr(tag.offset, tag.length);
  }
  uint32_t LaterRounds(Tag& tag) {
    if (tag.later == kNone) {
      tag.later = static_cast<uint32_t>(later_rounds_.size());
      later_rounds_.emplace_back();
    }
    return tag.later;
  }

  int32_t rounds_ = 0;
  std::vector<Length> lengths_;
  std::vector<Tag> tags_;
  std::string texts_;
  std::vector<std::vector<int32_t>> later_rounds_;
  std::vector<Slot> slots_ = std::vector<Slot>(64);
  size_t used_slots_ = 0;
};

// The remains of deleted pieces that have not yet joined a piece that stays, in text order,
// each part with the round after which it joins the piece to its right. A part joins after the
// parts to its right that were deleted in earlier rounds, so the rounds never grow from the
// front to the back. The text starts with a "<" when there is any.
class PendingText {
 public:
  bool empty() const { return text_.empty(); }

  // Settles the next piece (it ends with ">"; when nothing is pending it starts with "<").
  void Settle(std::string_view piece, TagRounds& tags) {
    const size_t piece_start = text_.size();
    Append(piece);
    // The piece as it stood in each round: its own text up to the round after which the last
    // part joined it, then with the parts that joined it in front. Every "<" starts a candidate
    // that could have been deleted from the round after the part it lies in joined on. In the
    // piece itself each "<" is tried, walking back from its end.
    int32_t best_round = 0;
    size_t best_length = 0;
    const auto try_candidate = [&](size_t at, uint64_t hash, int32_t from) {
      const std::string_view candidate = std::string_view(text_).substr(at);
      const int32_t round =
          tags.FirstRound(candidate, hash, from, best_round == 0 ? INT32_MAX : best_round);
      if (round != 0) {
        best_round = round;
        best_length = candidate.size();
      }
    };
    uint64_t hash = 0, power = 1;
    for (size_t i = text_.size(); i-- > piece_start;) {
      const unsigned char c = static_cast<unsigned char>(text_[i]);
      hash = TagRounds::Prepend(hash, power, c);
      power = TagRounds::NextPower(power);
      if (c == '<') try_candidate(i, hash, 1);
    }
    // Into the pending parts only as far as a tag of some length reaches, so remains that
    // stay pending are not walked again by every later piece.
    const std::vector<TagRounds::Length>& lengths = tags.lengths();
    size_t part = parts_.size();
    for (auto length = std::upper_bound(
             lengths.begin(), lengths.end(), text_.size() - piece_start,
             [](size_t wanted, const TagRounds::Length&known) { return wanted < known.length; });
         length != lengths.end() && length->length <= text_.size(); ++length) {
      const size_t at = text_.size() - length->length;
      while (part > 0 && parts_[part - 1].start > at) --part;
      const int32_t from = parts_[part - 1].round + 1;
      if (from > tags.rounds() || (best_round != 0 && from >= best_round)) break;
      if (length->last_round < from || text_[at] != '<') continue;
      try_candidate(at, HashOf(at), from);
    }
    if (best_round == 0) {
      // Kept through every round so far, with every pending part joined and a "<" at the front:
      // the whole text is the first tag of the next round.
      tags.StartRound(text_);
      Resize(0);
      parts_.clear();
      return;
    }
    Resize(text_.size() - best_length);
    size_t start = piece_start;
    while (!parts_.empty() && parts_.back().round < best_round) {
      start = parts_.back().start;
      parts_.pop_back();
    }
    if (start < text_.size()) parts_.push_back({start, best_round});
  }

 private:
  struct Part {
    size_t start;
    int32_t round;
  };
  void Append(std::string_view piece) {
    for (const char c : piece) {
      prefix_.push_back(TagRounds::Append(prefix_.back(), static_cast<unsigned char>(c)));
      if (powers_.size() < prefix_.size()) powers_.push_back(TagRounds::NextPower(powers_.back()));
    }
    text_.append(piece);
  }
  void Resize(size_t size) {
    text_.resize(size);
    prefix_.resize(size + 1);
  }
  // The hash of the text from `at` to its end.
  uint64_t HashOf(size_t at) const {
    const uint64_t head = TagRounds::MultiplyMod(prefix_[at], powers_[text_.size() - at]);
    const uint64_t whole = prefix_[text_.size()];
    return whole >= head ? whole - head : whole + TagRounds::kModulus - head;
  }

  std::string text_;
  std::vector<uint64_t> prefix_ = {0};  // the hash of each prefix of text_
  std::vector<uint64_t> powers_ = {1};  // the base's powers
  std::vector<Part> parts_;
};

}  // namespace

std::string StripTags(std::string_view text) {
  // The rule deletes, round by round, the first tag of the text from the whole text. A tag holds
  // no ">" but its last character, so every copy of it is the end of a piece of the text that
  // ends at a ">", and the pieces settle from left to right: a piece loses its end in the first
  // of the rounds already started by the pieces before it whose tag it ends with at that round,
  // or else, holding a "<", starts the next round with its own tag; its remains join the next
  // piece once its round is over. So one pass over the pieces gives what the rounds give.
  std::string result;
  TagRounds tags;
  PendingText pending;
  size_t begin = 0;
  for (size_t close = text.find('>'); close != std::string_view::npos;
       close = text.find('>', begin)) {
    std::string_view piece = text.substr(begin, close + 1 - begin);
    begin = close + 1;
    if (pending.empty()) {
      // Nothing before this piece holds a "<": what comes before its first one stays.
      const size_t first = piece.find('<');
      result.append(piece.substr(0, first));
      if (first == std::string_view::npos) continue;
      piece.remove_prefix(first);
    }
    pending.Settle(piece, tags);
  }
  // The rest holds no ">": the first "<" left in the text cuts it there.
  if (pending.empty()) {
    const std::string_view rest = text.substr(begin);
    result.append(rest.substr(0, rest.find('<')));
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
