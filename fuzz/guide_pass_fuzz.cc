// The one-pass guide import against the tree import on well-formed guides generated from the
// input: every encoding the pass reads, every line-end style, indentation or none, channels and
// programmes in any order, duplicate and unknown ids, missing stops, texts with umlauts, the euro
// sign, characters outside the code page, references, comments and CDATA, read in pieces of any
// size. The pass either gives exactly the tree's tables, or it leaves the guide to the tree and
// the generator made one of the shapes it is allowed to leave (a nested element, a byte 26 inside
// the text, a first piece too small to tell the encoding); a guide the tree refuses the pass never
// takes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/guide_contents.h"
#include "tvguide/import/guide_stream_import.h"
#include "tvguide/import/guide_tree_import.h"

namespace {

// The input as a stream of choices; zeros once it is used up.
class Choices {
 public:
  Choices(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  unsigned Byte() { return at_ < size_ ? data_[at_++] : 0; }
  unsigned Below(unsigned n) { return n == 0 ? 0 : Byte() % n; }
  bool OneIn(unsigned n) { return Below(n) == 0; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

enum class Encoding { kUtf8, kUtf8Mark, kUtf8Undeclared, kLatin1, kCp1252 };

// A text in the guide's encoding: "ü" and "€" as the encoding writes them; characters outside
// Windows-1252 only in UTF-8 (else as references).
std::string Text(Choices& choices, Encoding encoding) {
  const bool utf8 = encoding != Encoding::kLatin1 && encoding != Encoding::kCp1252;
  std::string text;
  const unsigned parts = choices.Below(5);
  for (unsigned i = 0; i < parts; ++i) {
    switch (choices.Below(13)) {
      case 0:
        text += utf8 ? "S\xC3\xBC\x64" : "S\xFC\x64";
        break;
      case 1:
        text += encoding == Encoding::kLatin1 ? "&#x20AC;" : utf8 ? "\xE2\x82\xAC" : "\x80";
        break;
      case 2:
        text += utf8 ? "\xE4\xB8\xAD" : "&#x4E2D;";
        break;
      case 3:
        text += "&amp; &lt;x&gt;";
        break;
      case 4:
        text += "<![CDATA[a<b]]>";
        break;
      case 5:
        text += "<!-- c -->";
        break;
      case 6:
        text += " yes ";
        break;
      case 10:
        // 0x80 to 0x9F: control characters in ISO-8859-1, "€" to "Ÿ" in Windows-1252.
        text += utf8 ? "\xC2\x80\xC2\x9F" : "\x80\x9F";
        break;
      case 7:
        text += "\n";
        break;
      case 8:
        text += std::string(choices.Below(200), 'x');
        break;
      default:
        text += "Wort" + std::to_string(choices.Below(10)) + " ";
        break;
    }
  }
  return text;
}

std::string Stamp(Choices& choices, int minute) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "202701%02d%02d%02d00", 1 + minute / 1440 % 28,
                minute / 60 % 24, minute % 60);
  switch (choices.Below(6)) {
    case 0:
      return std::string(digits).substr(0, 12) + " +0100";
    case 1:
      return digits;
    case 2:
      return std::string(digits) + " -0530";
    default:
      return std::string(digits) + " +0000";
  }
}

struct Generated {
  std::string guide;
  bool may_leave = false;  // a shape the pass leaves to the tree
};

Generated Generate(Choices& choices) {
  Generated out;
  const auto encoding = static_cast<Encoding>(choices.Below(5));
  const char* const line_ends[] = {"\n", "\r\n", "\r"};
  const std::string line_end = line_ends[choices.Below(3)];
  const bool indent = choices.OneIn(2);
  const int channels = static_cast<int>(choices.Below(6));
  const int ids = channels + 2;  // some programmes name no channel
  std::string channel_text;
  for (int c = 0; c < channels; ++c) {
    // Now and then two channels share an id.
    const int id = choices.OneIn(6) ? static_cast<int>(choices.Below(channels)) : c;
    channel_text += "<channel id=\"k" + std::to_string(id) + "\"><display-name>" +
                    Text(choices, encoding) + "</display-name>";
    if (choices.OneIn(2)) channel_text += "<icon src=\"http://x/" + std::to_string(c) + "\"/>";
    channel_text += "</channel>\n";
  }
  std::string programme_text;
  const int programmes = static_cast<int>(choices.Below(40));
  const bool by_time = choices.OneIn(2);
  for (int p = 0; p < programmes; ++p) {
    const int id = by_time ? p % ids : static_cast<int>(choices.Below(ids));
    const int minute = p * 30;
    std::string programme = "<programme start=\"" + Stamp(choices, minute) + "\"";
    if (!choices.OneIn(4)) programme += " stop=\"" + Stamp(choices, minute + 30) + "\"";
    programme += " channel=\"k" + std::to_string(id) + "\">";
    programme += "<title>" + Text(choices, encoding) + "</title>";
    if (choices.OneIn(3)) programme += "<title lang=\"en\">" + Text(choices, encoding) + "</title>";
    if (choices.OneIn(2)) programme += "<desc>" + Text(choices, encoding) + "</desc>";
    if (choices.OneIn(3)) {
      programme += "<credits><actor>" + Text(choices, encoding) + "</actor><director>" +
                   Text(choices, encoding) + "</director></credits>";
    }
    if (choices.OneIn(3)) programme += "<audio><stereo>yes</stereo></audio>";
    if (choices.OneIn(4)) programme += "<category>" + Text(choices, encoding) + "</category>";
    programme += "</programme>\n";
    if (choices.OneIn(40)) {
      programme = "<x>" + programme + "</x>\n";  // only the tree lists it
      out.may_leave = true;
    }
    programme_text += programme;
  }
  std::string body;
  switch (choices.Below(3)) {
    case 0:
      body = channel_text + programme_text;
      break;
    case 1:
      body = programme_text + channel_text;
      break;
    default: {
      // Channels between programmes, each element whole.
      const size_t programme_cut = std::min(
          programme_text.find("<programme", programme_text.size() / 2), programme_text.size());
      const size_t channel_cut =
          std::min(channel_text.find("<channel", channel_text.size() / 2), channel_text.size());
      body = channel_text.substr(0, channel_cut) + programme_text.substr(0, programme_cut) +
             channel_text.substr(channel_cut) + programme_text.substr(programme_cut);
      break;
    }
  }
  std::string head;
  switch (encoding) {
    case Encoding::kUtf8:
      head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
      break;
    case Encoding::kUtf8Mark:
      head = "\xEF\xBB\xBF<?xml version=\"1.0\"?>";
      break;
    case Encoding::kUtf8Undeclared:
      break;
    case Encoding::kLatin1:
      head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
      break;
    case Encoding::kCp1252:
      head = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>";
      break;
  }
  std::string text = head + "\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n<tv>\n" + body + "</tv>\n";
  if (choices.OneIn(8)) text += "\x1A<after the end";
  // Line ends and indentation as chosen, outside the texts' own line ends too.
  for (char c : text) {
    if (c == '\n') {
      out.guide += line_end;
    } else if (c == '<' && indent) {
      out.guide += "  <";
    } else {
      out.guide += c;
    }
  }
  if (choices.OneIn(20)) {
    // A byte 26 inside the text ends it there: the tree refuses what is left open.
    out.guide.insert(choices.Below(static_cast<unsigned>(out.guide.size()) + 1), "\x1A");
    out.may_leave = true;
  }
  return out;
}

size_t PieceBytes(Choices& choices) {
  switch (choices.Below(4)) {
    case 0:
      return 1 + choices.Below(16);
    case 1:
      return 16 + choices.Below(256);
    case 2:
      return 256 + choices.Below(256) * 16;
    default:
      return tvguide::kGuidePieceBytes;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::FakePlatform platform;
  const std::string& folder = fuzzing::TempFolder();
  Choices choices(data, size);
  const size_t piece_bytes = PieceBytes(choices);
  const Generated generated = Generate(choices);
  const std::string guide = folder + "/guide.xml";
  const std::string tree_database = folder + "/tree.mdb";
  const std::string pass_database = folder + "/pass.mdb";
  FUZZ_CHECK(fuzzing::WriteFile(guide, generated.guide));
  FUZZ_CHECK(fuzzing::WriteFile(tree_database, ""));
  FUZZ_CHECK(fuzzing::WriteFile(pass_database, ""));
  const bool tree = tvguide::ImportGuideTree(platform.files, platform.clock, guide,
                                             tree_database) == tvguide::ImportFault::kNone;
  const tvguide::StreamOutcome pass = tvguide::StreamGuideFileInPieces(
      platform.files, platform.clock, guide, pass_database, piece_bytes);
  if (pass == tvguide::StreamOutcome::kRefused) {
    FUZZ_CHECK(!tree);
  } else if (pass == tvguide::StreamOutcome::kImported) {
    FUZZ_CHECK(tree);
    FUZZ_CHECK(testing_support::GuideContents(pass_database) ==
               testing_support::GuideContents(tree_database));
  } else if (tree) {
    // Left to the tree: only a shape the pass does not read, or a first piece too small to show
    // the encoding.
    FUZZ_CHECK(generated.may_leave || piece_bytes < 16);
  }
  return 0;
}
