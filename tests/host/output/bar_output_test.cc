/*
 * Sends Windows-1252 texts through BarLine and WidgetText and reads the results back with small
 * models of the bars' own parsers, so the hostile-text tests judge what a bar would show, not how
 * the text was escaped. Shown picks the model for a format; for the JSON formats JsonReader first
 * takes the line apart and ReadPango then reads the string found in it. A model gives up with
 * nullopt as soon as part of the text would act as markup, a variable or a command, so nullopt
 * means that an escape is missing or broken. The remaining tests pin exact bytes for caps, cuts,
 * line breaks, marks and control characters.
 */
#include "host/output/bar_output.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "common/code_page.h"

namespace host {
namespace {

// Readers that follow each bar's documented rules for the text it is given. Each returns what
// the bar shows, or nullopt when the bar would read part of the text as markup or a command.

// Pango markup (waybar, i3bar with markup=pango): "<" opens an element; "&" opens one of the
// five entities or a character reference.
std::optional<std::string> ReadPango(std::string_view text) {
  // The order is free: each entity ends in ";", so none is the beginning of another.
  static const std::pair<std::string_view, char> kEntities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '<') return std::nullopt;
    if (text[i] != '&') {
      shown += text[i];
      continue;
    }
    bool known = false;
    for (const auto& [entity, c] : kEntities) {
      if (text.substr(i, entity.size()) == entity) {
        shown += c;
        // Stops on the entity's ";" and leaves the last step to the loop: "&amp;" at 0 sets i to
        // 4, and reading goes on at 5. The decoded character is not read again, so "&amp;lt;"
        // shows as "&lt;" and does not become "<".
        i += entity.size() - 1;
        known = true;
        break;
      }
    }
    // Decimal references only: in "&#92;" the ";" is at 4, the digits are "92" and a backslash is
    // shown. "&#x3C;" is refused for its "x".
    if (!known && text.substr(i, 2) == "&#") {
      const size_t end = text.find(';', i);
      // "&#;" has to be refused here, because std::stoul throws on an empty string.
      if (end == std::string_view::npos || end == i + 2) return std::nullopt;
      const std::string digits(text.substr(i + 2, end - i - 2));
      if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
      common::AppendUtf8(static_cast<char32_t>(std::stoul(digits)), shown);
      i = end;
      known = true;
    }
    if (!known) return std::nullopt;
  }
  return shown;
}

// polybar 3.6: "%{" opens a formatting tag wherever it stands (also after "%"); the word joiner
// the host puts between them does not show.
std::optional<std::string> ReadPolybar(std::string_view text) {
  // Must look at the text before the joiners are erased: without its joiner, a correctly escaped
  // "50%{F#f00}" would hold "%{" again.
  if (text.find("%{") != std::string_view::npos) return std::nullopt;
  std::string shown(text);
  // The three bytes are U+2060 in UTF-8.
  for (size_t at; (at = shown.find("\xE2\x81\xA0")) != std::string::npos;) shown.erase(at, 3);
  return shown;
}

// conky's parsed ${catp}: "$$" is a dollar, any other "$" a variable; "\#" is a hash, any other
// "#" starts a comment.
std::optional<std::string> ReadConky(std::string_view text) {
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '$') {
      // Dollars are taken in pairs from the left: "$$$" is one dollar and then a lone "$", which
      // is refused.
      if (i + 1 == text.size() || text[i + 1] != '$') return std::nullopt;
      shown += '$';
      ++i;
    } else if (text[i] == '#') {
      // Only a bare hash gets here, since the next branch steps over the hash that follows a
      // backslash.
      return std::nullopt;
    } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '#') {
      // A backslash before anything but a hash stands for itself. In a\\#b the first one is kept
      // and the second takes the hash with it, which shows a\#b.
      shown += '#';
      ++i;
    } else {
      shown += text[i];
    }
  }
  return shown;
}

// A JSON object of strings, numbers, true/false and arrays of strings, as the bars read it.
class JsonReader {
 public:
  // Keeps a view only, so the text must outlive the reader.
  explicit JsonReader(std::string_view text) : text_(text) {}
  // Wants at least one field, so "{}" gives nullopt. Values come back as plain strings, which
  // makes 42 and "42" look alike, and the last of two equal keys wins.
  std::optional<std::map<std::string, std::string>> Object() {
    std::map<std::string, std::string> fields;
    if (!Take('{')) return std::nullopt;
    do {
      auto key = String();
      if (!key || !Take(':')) return std::nullopt;
      auto value = Value();
      if (!value) return std::nullopt;
      fields[*key] = *value;
    } while (Take(','));
    // Nothing may follow the closing brace. This catches a text that ends the object early and
    // starts another, as the "json" entry of kHostile tries to.
    if (!Take('}') || pos_ != text_.size()) return std::nullopt;
    return fields;
  }

 private:
  void Blanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  // Moves past c only when it is there; on a miss just blanks are skipped, so a caller can go on
  // to try another character.
  bool Take(char c) {
    Blanks();
    if (pos_ < text_.size() && text_[pos_] == c) return ++pos_, true;
    return false;
  }
  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (pos_ < text_.size() && text_[pos_] != '"') {
      const char c = text_[pos_++];
      // The cast matters where char is signed: the first byte of "ü", 0xC3, would be negative and
      // pass for a control character.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return std::nullopt;
      const char e = text_[pos_++];
      if (e == 'n') {
        out += '\n';
      } else if (e == 't') {
        out += '\t';
      } else if (e == 'u' && pos_ + 4 <= text_.size()) {
        common::AppendUtf8(std::stoi(std::string(text_.substr(pos_, 4)), nullptr, 16), out);
        pos_ += 4;
      } else if (e == '"' || e == '\\' || e == '/') {
        out += e;
      } else {
        return std::nullopt;
      }
    }
    // The loop ends at a quote or at the end of the text; only the quote makes a complete string.
    if (!Take('"')) return std::nullopt;
    return out;
  }
  // An array becomes its items joined by blanks: ["Download", "failed"] reads as "Download
  // failed".
  std::optional<std::string> Value() {
    Blanks();
    if (pos_ < text_.size() && text_[pos_] == '"') return String();
    if (Take('[')) {
      std::string joined;
      do {
        auto item = String();
        if (!item) return std::nullopt;
        joined += (joined.empty() ? "" : " ") + *item;
      } while (Take(','));
      if (!Take(']')) return std::nullopt;
      return joined;
    }
    const size_t start = pos_;
    // Takes a run of the characters that numbers, true and false consist of, without checking
    // their order; an empty run is no value.
    while (pos_ < text_.size() &&
           std::string_view("0123456789-truefals").find(text_[pos_]) != std::string_view::npos) {
      ++pos_;
    }
    if (pos_ == start) return std::nullopt;
    return std::string(text_.substr(start, pos_ - start));
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// nullopt stands for an unreadable line as well as for a missing key.
std::optional<std::string> JsonField(const std::string& line, const std::string& key) {
  auto fields = JsonReader(line).Object();
  if (!fields || fields->count(key) == 0) return std::nullopt;
  return (*fields)[key];
}

// What the bar shows for a line of the format, read by that bar's rules.
std::optional<std::string> Shown(BarFormat format, const std::string& line) {
  switch (format) {
    case BarFormat::kPlain:
      return line;
    case BarFormat::kWaybar: {
      auto text = JsonField(line, "text");
      auto tooltip = JsonField(line, "tooltip");
      // The tooltip has to be readable markup too, but only the text is handed back for
      // comparison.
      if (!text || !tooltip || !ReadPango(*tooltip)) return std::nullopt;
      return ReadPango(*text);
    }
    case BarFormat::kI3blocks:
      return ReadPango(line);
    case BarFormat::kI3blocksJson: {
      // i3blocks 1.4 ends a string at any quote, so no text may need a JSON escape.
      if (line.find('\\') != std::string::npos) return std::nullopt;
      // An empty optional is unequal to any string, so a missing field or an unreadable line also
      // ends here.
      if (JsonField(line, "markup") != "pango") return std::nullopt;
      auto text = JsonField(line, "full_text");
      return text ? ReadPango(*text) : std::nullopt;
    }
    case BarFormat::kPolybar:
      return ReadPolybar(line);
    case BarFormat::kConky:
      return ReadConky(line);
  }
  return std::nullopt;
}

// Has to stand before kHostile, which copies it: globals of one source file are initialized in the
// order of their definitions. The tag comes after 5000 characters, so formats that do not cut must
// still escape that far into a text.
const std::string kLong = std::string(5000, 'x') + "%{A1:id:}";

// Windows-1252 texts as a feed or a guide may deliver them, and what every bar must show.
const struct {
  const char* name;
  std::string cp1252;
  // UTF-8 as shown on one line: "\r\n", "%l" and a tab each become one blank.
  std::string shown;
} kHostile[] = {
    {"action", "Titel %{A1:touch /tmp/x:}klick%{A}", "Titel %{A1:touch /tmp/x:}klick%{A}"},
    {"colour", "%{F#f00}rot%{F-}", "%{F#f00}rot%{F-}"},
    {"escaped tag", "%%{B#000} 100%", "%%{B#000} 100%"},
    {"conky variable", "${exec id} $USER $$", "${exec id} $USER $$"},
    {"hash", "Platz #1 der Charts", "Platz #1 der Charts"},
    {"backslash hash", "a\\#b\\", "a\\#b\\"},
    {"pango", "<b>fett</b> <span foreground='red'>x</span>",
     "<b>fett</b> <span foreground='red'>x</span>"},
    {"ampersand", "A & B &amp; C &#60;", "A & B &amp; C &#60;"},
    {"json", "\"}, {\"full_text\": \"x\\", "\"}, {\"full_text\": \"x\\"},
    {"line breaks", "eins\r\nzwei\rdrei\nvier%lf\xFCnf\t6", "eins zwei drei vier f\xC3\xBCnf 6"},
    {"controls", "a\x01\x1b[31mb\x7f", "a\xEF\xBF\xBD\xEF\xBF\xBD[31mb\xEF\xBF\xBD"},
    {"unassigned bytes", "\x81\x8D\x8F\x90\x9D \x80",
     "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xE2\x82\xAC"},
    {"long", kLong, kLong},
};

// A new format needs an entry here and a case in Shown, or no hostile text reaches it.
const BarFormat kFormats[] = {BarFormat::kPlain,        BarFormat::kWaybar,  BarFormat::kI3blocks,
                              BarFormat::kI3blocksJson, BarFormat::kPolybar, BarFormat::kConky};

TEST(BarOutputTest, HostileTextsShowAsTextInEveryBar) {
  BarMarks marks;
  marks.classes = {"GetNews"};
  for (const auto& c : kHostile) {
    for (BarFormat format : kFormats) {
      SCOPED_TRACE(std::string(c.name) + " in format " + std::to_string(static_cast<int>(format)));
      const std::string line = BarLine(c.cp1252, format, 0, marks);
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos);  // one line, one update
      const auto shown = Shown(format, line);
      ASSERT_TRUE(shown.has_value()) << line.substr(0, 200);
      if (format == BarFormat::kI3blocks || format == BarFormat::kI3blocksJson) {
        // i3blocks keeps 1023 bytes of a text; the host cuts first, at a whole escape.
        EXPECT_EQ(c.shown.substr(0, shown->size()), *shown);
        // The prefix check alone would accept an empty line. A short text must be there whole; a
        // long one may lose a little below 1023 bytes to a piece that did not fit.
        EXPECT_GE(shown->size(), std::min<size_t>(c.shown.size(), 1000));
      } else {
        EXPECT_EQ(*shown, c.shown);
      }
    }
  }
}

TEST(BarOutputTest, WidgetFilesOfHostileTextsShowAsText) {
  for (const auto& c : kHostile) {
    SCOPED_TRACE(c.name);
    const std::string text = WidgetText(c.cp1252, BarFormat::kConky, 0);
    const auto read = ReadConky(text);
    ASSERT_TRUE(read.has_value()) << text.substr(0, 200);
    // Plain output of the same text is the yardstick: once unescaped, conky's must not differ from
    // it. Unlike BarLine, WidgetText keeps line breaks.
    EXPECT_EQ(*read, WidgetText(c.cp1252, BarFormat::kPlain, 0));
  }
  EXPECT_EQ(WidgetText("a%lb%bc\r\nd", BarFormat::kPlain, 0), "a\nb\nc\nd");
  EXPECT_EQ(WidgetText("$x #1%ly", BarFormat::kConky, 0), "$$x \\#1\ny");
}

// A cap of 0 means no cap. Characters are counted before escaping, so "&&&" capped at 2 gives two
// whole entities, ten bytes.
TEST(BarOutputTest, CapCountsCharactersAndNeverSplitsASequenceOrAnEscape) {
  const struct {
    const char* text;
    size_t cap;
    const char* expected;
  } cases[] = {
      {"abc", 0, "abc"},
      {"abc", 2, "ab"},
      {"\xC3\xA4\xC3\xB6\xC3\xBC", 2, "\xC3\xA4\xC3\xB6"},  // three umlauts, two kept whole
      {"a\xE2\x82\xAC"
       "b",
       2, "a\xE2\x82\xAC"},  // the euro sign is one character
      {"ab", 5, "ab"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CapCharacters(c.text, c.cap), c.expected);
  }
  const BarMarks marks{{"GetNews"}, std::nullopt, false};
  EXPECT_EQ(BarLine("&&&", BarFormat::kI3blocks, 2, marks), "&amp;&amp;");
  // The cap drops the brace first, so no joiner is needed after "%".
  EXPECT_EQ(BarLine("a%{F}", BarFormat::kPolybar, 2, marks), "a%");
  EXPECT_EQ(BarLine("$$$", BarFormat::kConky, 1, marks), "$$");
  // i3blocks' own cut at 1023 bytes would leave half an escape or half a character.
  std::string amps;
  // 204 escapes of 5 bytes make 1020; one more would make 1025.
  for (int i = 0; i < 204; ++i) amps += "&amp;";
  EXPECT_EQ(BarLine(std::string(400, '&'), BarFormat::kI3blocks, 0, marks), amps);
  std::string umlauts;
  // 511 characters of 2 bytes make 1022; one more would make 1024.
  for (int i = 0; i < 511; ++i) umlauts += "\xC3\xBC";
  EXPECT_EQ(BarLine(std::string(600, '\xFC'), BarFormat::kI3blocks, 0, marks), umlauts);
}

// "%l" turns into a blank in waybar's text but stays a line break in its tooltip. The i3blocks
// JSON writes quotes and backslashes as Pango references, and polybar's joiner appears only where
// "%" meets "{".
TEST(BarOutputTest, GoodTextsPerConsumer) {
  const BarMarks marks{{"GetSendung"}, std::nullopt, false};
  const struct {
    BarFormat format;
    const char* cp1252;
    const char* expected;
  } cases[] = {
      {BarFormat::kPlain,
       "20:15 Tatort%l21:45 M\xFC"
       "ll",
       "20:15 Tatort 21:45 M\xC3\xBCll"},
      {BarFormat::kWaybar, "A & B <i>%lC",
       "{\"text\": \"A &amp; B &lt;i&gt; C\", \"tooltip\": \"A &amp; B &lt;i&gt;\\nC\", "
       "\"class\": \"GetSendung\"}"},
      {BarFormat::kI3blocksJson, "say \"hi\"\\",
       "{\"full_text\": \"say &quot;hi&quot;&#92;\", \"markup\": \"pango\"}"},
      {BarFormat::kPolybar, "50%{F#f00}", "50%\xE2\x81\xA0{F#f00}"},
      {BarFormat::kPolybar, "20:15 Tagesschau 100%", "20:15 Tagesschau 100%"},
      {BarFormat::kPolybar, "100%{", "100%\xE2\x81\xA0{"},  // a tag opening at the very end
      {BarFormat::kConky, "costs $5 #1", "costs $$5 \\#1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cp1252);
    EXPECT_EQ(BarLine(c.cp1252, c.format, 0, marks), c.expected);
  }
}

// A single class is written as a string, several as an array. The urgent mark appears only in the
// i3blocks JSON, as the string "true", while waybar learns of the failure from the class and gets
// its percentage as a bare number.
TEST(BarOutputTest, StatesAndFiguresForTheBars) {
  const BarMarks failed{{"Download", "failed"}, std::nullopt, true};
  EXPECT_EQ(BarLine("x", BarFormat::kWaybar, 0, failed),
            "{\"text\": \"x\", \"tooltip\": \"x\", \"class\": [\"Download\", \"failed\"]}");
  EXPECT_EQ(BarLine("x", BarFormat::kI3blocksJson, 0, failed),
            "{\"full_text\": \"x\", \"markup\": \"pango\", \"urgent\": \"true\"}");
  const BarMarks progress{{"ShowInProgress"}, 42, false};
  EXPECT_EQ(BarLine("42", BarFormat::kWaybar, 0, progress),
            "{\"text\": \"42\", \"tooltip\": \"42\", \"class\": \"ShowInProgress\", "
            "\"percentage\": 42}");
}

TEST(BarOutputTest, JsonEscapesControlCharacters) {
  // The explicit length is needed in the next line, where the literal starts with a zero byte that
  // would otherwise end the string at once.
  EXPECT_EQ(JsonString(std::string("a\x01\tb", 4)), "\"a\\u0001\\tb\"");
  EXPECT_EQ(JsonString(std::string("\0\x1F\x20\x7F", 4)), "\"\\u0000\\u001f \x7F\"");
}

}  // namespace
}  // namespace host
