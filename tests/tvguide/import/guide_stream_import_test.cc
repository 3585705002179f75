// The one-pass guide import against the tree import, which stays the reference: every real guide
// and generated ones of every awkward shape give the same rows either way, whether the passes over
// the file take them or leave them to the tree.
#include "tvguide/import/guide_stream_import.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "tests/support/test_support.h"
#include "tvguide/import/guide_import.h"
#include "tvguide/import/guide_tree_import.h"

namespace tvguide {
namespace {

using testing_support::ReadWholeFile;
using testing_support::TempDir;
using testing_support::TestDataPath;
using testing_support::WriteWholeFile;

// Every row of both tables in file order, each value with its type, as another process reads it.
std::vector<std::string> Dump(const std::string& path) {
  std::vector<std::string> rows;
  sqlite3* raw = nullptr;
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
  for (const char* table : {"Sender", "TVDaten"}) {
    const std::string sql = std::string("SELECT * FROM ") + table + " ORDER BY _rowid_";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      rows.push_back(std::string("no table ") + table);
      continue;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::string row = table;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* text = sqlite3_column_text(statement, i);
        row += "|" + std::to_string(sqlite3_column_type(statement, i)) + ":" +
               (text != nullptr ? reinterpret_cast<const char*>(text) : "");
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
  }
  return rows;
}

class GuideStreamImportTest : public ::testing::Test {
 protected:
  struct Outcome {
    bool streamed = false;  // the one pass took the guide
    bool refused = false;   // the one pass refused it for the tree import
    bool imported = false;  // the public import succeeded
  };

  // Imports the guide file through the tree, through the one pass and through the public import
  // (each into a guide holding the same earlier import) and expects the same tables every way.
  Outcome Compare(const std::string& guide_path, const std::string& what,
                  size_t piece_bytes = kGuidePieceBytes) {
    Outcome outcome;
    for (const std::string* database : {&tree_db_, &stream_db_, &public_db_}) {
      EXPECT_TRUE(WriteWholeFile(*database, ""));
      EXPECT_EQ(ImportGuideTree(fake_.platform.files, fake_.clock, earlier_, *database),
                ImportFault::kNone);
    }
    const bool tree = ImportGuideTree(fake_.platform.files, fake_.clock, guide_path, tree_db_) ==
                      ImportFault::kNone;
    const StreamOutcome pass = StreamGuideFileInPieces(fake_.platform.files, fake_.clock,
                                                       guide_path, stream_db_, piece_bytes);
    outcome.streamed = pass == StreamOutcome::kImported;
    outcome.refused = pass == StreamOutcome::kRefused;
    outcome.imported = ImportGuideFile(fake_.platform.files, fake_.clock, guide_path, public_db_) ==
                       ImportFault::kNone;
    EXPECT_EQ(outcome.imported, tree) << what;
    if (outcome.streamed) {
      EXPECT_TRUE(tree) << what;
    }
    if (outcome.refused) {
      EXPECT_FALSE(tree) << what;
    }
    const std::vector<std::string> expected = Dump(tree_db_);
    EXPECT_EQ(Dump(public_db_), expected) << what;
    // A guide the one pass leaves alone keeps the earlier tables there.
    EXPECT_EQ(Dump(stream_db_), outcome.streamed ? expected : Dump(earlier_db_)) << what;
    return outcome;
  }

  Outcome CompareText(const std::string& guide, const std::string& what,
                      size_t piece_bytes = kGuidePieceBytes) {
    EXPECT_TRUE(WriteWholeFile(guide_, guide));
    return Compare(guide_, what, piece_bytes);
  }

  void SetUp() override {
    ASSERT_TRUE(
        WriteWholeFile(earlier_,
                       "<tv><channel id='old'><display-name>Alt</display-name></channel>"
                       "<programme start='20261220200000' stop='20261220210000' channel='old'>"
                       "<title>Vorher</title></programme></tv>"));
    ASSERT_TRUE(WriteWholeFile(earlier_db_, ""));
    ASSERT_EQ(ImportGuideTree(fake_.platform.files, fake_.clock, earlier_, earlier_db_),
              ImportFault::kNone);
  }

  platform::FakePlatform fake_;
  TempDir dir_;
  std::string guide_ = dir_.File("guide.xml");
  std::string earlier_ = dir_.File("earlier.xml");
  std::string earlier_db_ = dir_.File("earlier.mdb");
  std::string tree_db_ = dir_.File("tree.mdb");
  std::string stream_db_ = dir_.File("stream.mdb");
  std::string public_db_ = dir_.File("public.mdb");
};

std::string Channel(const std::string& id, const std::string& name = "Kanal") {
  return "<channel id=\"" + id + "\"><display-name>" + name +
         "</display-name><icon src=\"http://x/" + id + ".png\"/></channel>\n";
}

// A programme of an hour from the hour; stop "" leaves the stop out.
std::string Programme(const std::string& channel, int hour, const std::string& title,
                      const char* stop = nullptr) {
  const std::string start = "202612201" + std::to_string(hour) + "0000 +0100";
  std::string text = "<programme start=\"" + start + "\"";
  if (stop == nullptr) {
    text += " stop=\"202612201" + std::to_string(hour + 1) + "0000 +0100\"";
  } else if (*stop != '\0') {
    text += std::string(" stop=\"") + stop + "\"";
  }
  return text + " channel=\"" + channel + "\"><title>" + title + "</title><sub-title>Teil " +
         std::to_string(hour) + "</sub-title><credits><actor>A</actor><actor>B</actor></credits>" +
         "<audio><stereo>yes</stereo></audio></programme>\n";
}

// `unit` repeated to at least `bytes`.
std::string RepeatedText(std::string_view unit, size_t bytes) {
  std::string text;
  text.reserve(bytes + unit.size());
  while (text.size() < bytes) text += unit;
  return text;
}

std::string Guide(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
         "<tv generator-info-name=\"test\">\n" +
         body + "</tv>\n";
}

TEST_F(GuideStreamImportTest, EveryRealGuide) {
  int streamed = 0;
  int guides = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TestDataPath("xmltv"))) {
    if (entry.path().extension() != ".xml") continue;
    ++guides;
    streamed += Compare(entry.path().string(), entry.path().filename().string()).streamed ? 1 : 0;
  }
  // Only a guide that does not parse goes to the tree.
  EXPECT_GT(guides, 15);
  EXPECT_EQ(streamed, guides - 1);
  for (const char* name : {"greek-xmltv_GREECE_el.xml", "iptvorg-magticom.ge.epg.xml",
                           "xmltv-simple.xml", "jellyfin-custom.xml"}) {
    EXPECT_TRUE(Compare(TestDataPath(std::string("xmltv/") + name), name).streamed) << name;
  }
}

TEST_F(GuideStreamImportTest, GeneratedShapes) {
  const std::string plain = Channel("a") + Channel("b") + Programme("a", 0, "A0") +
                            Programme("a", 1, "A1") + Programme("b", 0, "B0");
  struct Case {
    const char* what;
    std::string guide;
    bool streamed;
    bool refused = false;  // refused by the pass, as the tree refuses it
  } cases[] = {
      {"plain", Guide(plain), true},
      {"programmes before their channels",
       Guide(Programme("a", 0, "A0") + Programme("b", 0, "B0") + Channel("a") + Channel("b")),
       true},
      {"programmes before their channels, one id twice",
       Guide(Programme("a", 0, "A0") + Programme("b", 0, "B0") + Programme("a", 1, "A1", "") +
             Channel("a") + Channel("b") + Channel("a", "Zweiter")),
       true},
      {"channels between programmes",
       Guide(Channel("a") + Programme("a", 0, "A0") + Channel("b") + Programme("b", 0, "B0")),
       true},
      {"a channel's programmes in two runs",
       Guide(Channel("a") + Channel("b") + Programme("a", 0, "A0") + Programme("b", 0, "B0") +
             Programme("a", 1, "A1")),
       true},
      {"channel order differs from programme order",
       Guide(Channel("a") + Channel("b") + Programme("b", 0, "B0") + Programme("a", 0, "A0")),
       true},
      {"duplicate ids get no programmes",
       Guide(Channel("a") + Channel("b") + Channel("a", "Zweiter") + Programme("a", 0, "A0") +
             Programme("b", 0, "B0")),
       true},
      {"unknown channels",
       Guide(Channel("a") + Programme("x", 0, "X0") + Programme("a", 0, "A0") +
             Programme("y", 1, "Y1") + Programme("a", 1, "A1") + "<programme start='1'/>"),
       true},
      {"missing stops, also at the end of each channel",
       Guide(Channel("a") + Channel("b") + Programme("a", 0, "A0", "") +
             Programme("a", 1, "A1", "2026") + Programme("a", 2, "A2", "") +
             Programme("x", 3, "X3") + Programme("b", 0, "B0", "") + Programme("b", 1, "B1", "")),
       true},
      {"missing stops, sorted by time",
       Guide(Channel("a") + Channel("b") + Programme("a", 0, "A0", "") +
             Programme("b", 0, "B0", "") + Programme("a", 1, "A1", "") +
             Programme("b", 1, "B1", "1") + Programme("a", 2, "A2", "")),
       true},
      {"no channels", Guide(Programme("a", 0, "A0")), true},
      {"nothing at all", Guide(""), true},
      {"a programme inside a channel",
       Guide("<channel id=\"a\">" + Programme("a", 0, "A0") + "</channel>" +
             Programme("a", 1, "A1")),
       false},
      {"a channel inside another element", Guide("<x>" + Channel("a") + "</x>" + plain), false},
      {"root in a namespace",
       "<tv xmlns=\"urn:tv\">" + Channel("a") + Programme("a", 0, "A0") + "</tv>", false},
      {"root of another name", "<guide>" + plain + "</guide>", false},
      {"default namespace below the root",
       Guide("<channel xmlns=\"urn:x\" id=\"a\"/>" + Programme("a", 0, "A0") +
             "<x:programme xmlns:x=\"urn:x\" channel=\"a\" start=\"1\"/>"),
       true},
      // The text is narrowed before it is parsed: both ids read "?".
      {"an id outside the code page and its narrowed twin",
       Guide(Channel("\xE4\xB8\xAD") + Channel("?") + Programme("?", 0, "Q") +
             Programme("\xE4\xB8\xAD", 1, "Z")),
       true},
      {"an id outside the code page alone",
       Guide(Channel("\xE4\xB8\xAD") + Programme("\xE4\xB8\xAD", 1, "Z")), true},
      {"comments, texts and other elements between",
       Guide("<!-- c -->text" + Channel("a") + "<foo><bar/></foo><?pi x?>" +
             Programme("a", 0, "A0") + "<![CDATA[z]]>" + Programme("a", 1, "A1")),
       true},
      {"CR LF line ends, umlauts and a character outside the code page",
       "<?xml version=\"1.0\"?>\r\n<tv>\r\n" + Channel("a", "S\xC3\xBC\x64\r\nwest") +
           Programme("a", 0, "K\xC3\xA4se \xE2\x82\xAC \xE4\xB8\xAD\r") + "</tv>\r\n\r\n",
       true},
      {"broken UTF-8 before a tag",
       Guide(Channel("a", "x\xC3") + Programme("a", 0, "\xFF\xFE") + Programme("a", 1, "\xE2\x82")),
       true},
      {"byte 26 ends the text", Guide(plain) + "\x1A<garbage", true},
      {"byte 26 inside", Guide(Channel("a") + "\x1A" + Programme("a", 0, "A0")), false},
      {"UTF-8 mark", "\xEF\xBB\xBF" + Guide(plain), true},
      {"declared Windows-1252",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?><tv>" + Channel("a", "\x80\x81") +
           Programme("a", 0, "\x9F\r\n") + "</tv>",
       true},
      {"declared Latin-1",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><tv>" + Channel("a", "S\xFC\x64") +
           Programme("a", 0, "K\xE4se") + "</tv>",
       true},
      {"UTF-16", std::string("\xFF\xFE<\0t\0v\0/\0>\0", 12), false},
      {"no root", "<?xml version=\"1.0\"?><!-- nothing -->", false},
      {"cut off", Guide(plain).substr(0, 150), false},
      {"an undeclared prefix", Guide(Channel("a") + "<x:y/>"), false},
      // The rules of the tree import's parser hold for the one pass too.
      {"a declared entity", "<!DOCTYPE tv [<!ENTITY e 'x'>]>" + Guide(Channel("a", "&e;")), false},
      {"an external entity",
       "<!DOCTYPE tv [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><tv><channel id='&e;'/></tv>",
       false},
      {"a text above the parser's limit",
       Guide(Channel("a") + "<programme channel='a'><desc>" + std::string(12u << 20, 'y') +
             "</desc></programme>"),
       false},
      {"no markup at all", std::string(3u << 20, '\x01'), false},
      // Beyond what the pass holds uncut: a text no parser takes is refused at once; what may
      // still parse is left to the tree.
      {"one text over many pieces",
       Guide(Channel("a") + "<programme channel='a'><desc>" + std::string(17u << 20, 'y') +
             "</desc></programme>"),
       false, true},
      {"only blanks as far as the pass holds a text",
       Guide(Channel("a") + "<programme channel='a'><desc>" + std::string(17u << 20, ' ') +
             "y</desc></programme>"),
       false},
      {"an attribute value after a >",
       Guide(Channel("a") + "<programme channel='a' x='>" + std::string(17u << 20, 'y') + "'/>"),
       false, true},
      {"blanks after the root", Guide(plain) + std::string(17u << 20, ' '), false},
      {"references that shorten the text",
       Guide(Channel("a") + "<programme channel='a'><desc>" + RepeatedText("&amp;", 17u << 20) +
             "</desc></programme>"),
       false},
      {"marks without a place to cut", Guide(plain + "\n" + RepeatedText("<x/>\n", 17u << 20)),
       false},
  };
  for (const Case& c : cases) {
    const Outcome outcome = CompareText(c.guide, c.what);
    EXPECT_EQ(outcome.streamed, c.streamed) << c.what;
    EXPECT_EQ(outcome.refused, c.refused) << c.what;
  }
}

std::string ManyActors(int count) {
  std::string actors;
  actors.reserve(static_cast<size_t>(count) * 4);
  for (int i = 0; i < count; ++i) actors += "<a/>";
  return actors;
}

// The one pass reads the parser's events without a tree: each programme's texts must still be
// what the tree holds, white space between elements dropped where the tree's parse drops it, a
// text of adjacent pieces one node, every kind of node a credits item.
TEST_F(GuideStreamImportTest, TextsAsTheTreeHoldsThem) {
  const std::string start = "<programme channel=\"a\" start=\"20261220100000 +0100\"";
  auto programme = [&start](const std::string& inside, const std::string& attributes = "") {
    return start + attributes + ">" + inside + "</programme>\n";
  };
  struct Case {
    const char* what;
    std::string programme;
    bool streamed;
  } cases[] = {
      {"blank texts alone and beside CDATA",
       programme("<title>   </title><desc> <![CDATA[ x ]]> </desc><date>\n</date>"), true},
      {"blanks between elements of mixed content",
       programme("<desc>a<b/> <c/>b</desc><title><b>x</b> <i>y</i></title>"
                 "<sub-title><b/>a<c/> <d/></sub-title><country><b/>\xC3\xA4<c/> <d/></country>"
                 "<category><b/> a<c/> <d/></category><episode-num><b/>a <c/> <d/></episode-num>"),
       true},
      {"a blank from a reference is kept",
       programme("<title>&#32;</title><credits><actor>A</actor>&#32;<actor>B</actor> </credits>"),
       true},
      {"xml:space keeps the blanks",
       programme("<credits xml:space=\"preserve\">\n <actor>A</actor>\n <actor>B</actor>\n"
                 "</credits><desc xml:space=\"default\"><b/> <c/></desc>"),
       true},
      {"every kind of node in the credits",
       programme("<credits>x<![CDATA[y]]><![CDATA[y2]]><!-- c --><?p d?><actor>A<b>B</b>"
                 "<![CDATA[C]]></actor>z&amp;w<actor/></credits><credits><actor>no</actor>"
                 "</credits>"),
       true},
      {"credits inside another child, a third title",
       programme("<title>T<credits><actor>A</actor></credits></title><title>O</title>"
                 "<title>3</title><audio> <stereo>yes</stereo> <x>yes</x></audio>"),
       true},
      {"references in attributes",
       programme("<title>t</title>",
                 " stop=\"20261220110000 +0100\" showview=\"&#x4E00;&amp;&lt;&#38;\t\n&quot;\""),
       true},
      {"deep inside a child", programme("<desc>" + std::string(200 * 3, ' ') + "</desc>"), true},
      // Empty items cost the pass memory too: beyond its bound the guide goes to the tree.
      {"more credits than the pass holds for one programme",
       programme("<credits>" + ManyActors(2200000) + "</credits>"), false},
      {"namespaced children",
       Channel("a") + programme("<x:title xmlns:x=\"urn:x\">X</x:title><title>T</title>"), false},
  };
  for (Case& c : cases) {
    std::string guide = c.programme.starts_with("<channel") ? Guide(c.programme)
                                                            : Guide(Channel("a") + c.programme);
    // Nesting of 200 elements (within the parser's limit).
    const std::string deep = std::string(200 * 3, ' ');
    if (const size_t at = guide.find(deep); at != std::string::npos) {
      std::string nested;
      for (int i = 0; i < 200; ++i) nested += "<b>";
      nested += "z \xC3\xBC";
      for (int i = 0; i < 200; ++i) nested += "</b> ";
      guide.replace(at, deep.size(), nested);
    }
    EXPECT_EQ(CompareText(guide, c.what).streamed, c.streamed) << c.what;
  }
}

// A guide of many pieces: the cuts between them must never change the text, whatever lies at a
// cut (line ends, umlauts, characters the code page lacks, tags without indentation). Small
// pieces put as many cuts into a small guide as 1 MiB pieces into a big one.
TEST_F(GuideStreamImportTest, BigGuidesReadInPieces) {
  struct Encoding {
    const char* declaration;
    const char* name;   // "Süd"
    const char* title;  // a character outside ASCII and one outside the code page
  } const encodings[] = {
      {"UTF-8", "S\xC3\xBC\x64", "T\xC3\xA4g \xE4\xB8\xAD"},
      {"ISO-8859-1", "S\xFC\x64", "T\xE4g \x80"},
      {"windows-1252", "S\xFC\x64", "T\xE4g \x80\x81"},
  };
  constexpr int kChannels = 6;
  constexpr int kPerChannel = 25;
  int variant = 0;
  for (const Encoding& encoding : encodings) {
    for (const char* line_end : {"\n", "\r\n", "\r"}) {
      const bool indent = variant % 2 == 1;  // tags with and without indentation
      // Once for each encoding the programmes come sorted by time, so the rows are held; that
      // guide also has a duplicate channel id and programmes of unknown channels.
      const bool by_time = variant++ % 3 == 0;
      std::string body;
      for (int c = 0; c < kChannels; ++c) body += Channel("k" + std::to_string(c), encoding.name);
      if (by_time) body += Channel("k2", "Zweiter");
      for (int i = 0; i < kChannels * kPerChannel; ++i) {
        const int c = by_time ? i % kChannels : i / kPerChannel;
        const int p = by_time ? i / kChannels : i % kPerChannel;
        std::string programme = Programme("k" + std::to_string(c), p % 9,
                                          encoding.title + std::string(" ") + std::to_string(p),
                                          p % 7 == 0 ? "" : nullptr);
        if (by_time && p % 5 == 0) programme += Programme("unknown", p % 9, "U");
        for (char ch : programme) {
          if (ch == '\n') {
            body += line_end;
          } else if (ch == '<' && indent) {
            body += "  <";
          } else {
            body += ch;
          }
        }
      }
      const std::string head = std::string("<?xml version=\"1.0\" encoding=\"") +
                               encoding.declaration + "\"?>" + line_end + "<tv>";
      const std::string guide = head + body + "</tv>" + line_end;
      const std::string what = std::string(encoding.declaration) + ", line end " +
                               (line_end[0] == '\n' ? "LF"
                                : line_end[1]       ? "CR LF"
                                                    : "CR") +
                               (indent ? ", indented" : "") + (by_time ? ", by time" : "");
      for (const size_t piece : {size_t{97}, size_t{1000}, size_t{4093}}) {
        ASSERT_GT(guide.size(), 8 * piece);
        EXPECT_TRUE(CompareText(guide, what, piece).streamed) << what << ", pieces of " << piece;
      }
      if (variant == 1) {
        // A byte 26 ends the text, also pieces after the first: past the end is no text, and in
        // the middle it leaves elements open.
        EXPECT_TRUE(CompareText(guide + "\x1A<garbage", what + ", byte 26 after", 1000).streamed);
        EXPECT_FALSE(CompareText(head + body.substr(0, body.size() / 2) + "\x1A" + body, what, 1000)
                         .streamed);
        // A nested element deep in the guide leaves it to the tree.
        EXPECT_FALSE(CompareText(head + body + "<x>" + Programme("k1", 3, "N") + "</x></tv>",
                                 what + ", nested", 1000)
                         .streamed);
      }
    }
  }
}

}  // namespace
}  // namespace tvguide
