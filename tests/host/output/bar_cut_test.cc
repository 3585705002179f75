// i3blocks keeps 1023 bytes of a text: the host's own cut, checked at every byte around that
// limit against a plain model, takes whole characters and whole escapes only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/code_page.h"
#include "host/output/bar_output.h"

namespace host {
namespace {

constexpr size_t kTextBytes = 1023;

// What one Windows-1252 character becomes in the text i3blocks gets.
std::string Piece(char c, bool json) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return json ? "&quot;" : "\"";
    case '\\':
      return json ? "&#92;" : "\\";
    default:
      return common::Cp1252ToUtf8(std::string(1, c));
  }
}

// The model: pieces are taken whole while they fit.
std::string ModelCut(const std::string& cp1252, bool json) {
  std::string kept;
  for (char c : cp1252) {
    const std::string piece = Piece(c, json);
    if (kept.size() + piece.size() > kTextBytes) break;
    kept += piece;
  }
  return kept;
}

TEST(BarCutTest, I3blocksCutsAtWholePiecesOnEveryByteAroundTheLimit) {
  const BarMarks marks{{"GetNews"}, std::nullopt, false};
  // Escapes of 4, 5 and 6 bytes, characters of 2 and 3 bytes (ü, the euro sign, the low quote).
  const std::vector<std::string> specials = {"&",    "<",    ">",    "\"",     "\\",
                                             "\xFC", "\x80", "\x84", "&\x80&", "\xFC<"};
  for (const bool json : {false, true}) {
    const BarFormat format = json ? BarFormat::kI3blocksJson : BarFormat::kI3blocks;
    for (const std::string& special : specials) {
      for (size_t before = kTextBytes - 12; before <= kTextBytes + 1; ++before) {
        const std::string text = std::string(before, 'a') + special + std::string(20, 'b');
        const std::string cut = ModelCut(text, json);
        const std::string expected =
            json ? "{\"full_text\": \"" + cut + "\", \"markup\": \"pango\"}" : cut;
        EXPECT_EQ(BarLine(text, format, 0, marks), expected)
            << (json ? "json, " : "") << before << " bytes before \"" << special << "\"";
      }
    }
  }
}

}  // namespace
}  // namespace host
