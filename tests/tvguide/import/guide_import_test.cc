/*
 * Tests the guide import from the bytes of the file to the rows in the database. The small helpers
 * for stamps, lookups and the reading of documents are tested by tables of cases. The tree import
 * is then held to the slower stylesheet import: both must find the same programmes for each
 * channel and write the same rows. The fixture writes a guide, imports it and reads the result
 * through a separate SQLite connection, so the tests see what was really committed. The remaining
 * tests cover failures, time zones and real guide files.
 */
#include "tvguide/import/guide_import.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"
#include "tests/tvguide/import/channel_stylesheet.h"
#include "tvguide/import/guide_stamp.h"
#include "tvguide/import/guide_tree_import.h"
#include "tvguide/import/programme_rows.h"

namespace tvguide {
namespace {

using common::XmlDocument;
using common::XmlNodeList;
using testing_support::TempDir;
using testing_support::TestDataPath;
using testing_support::WriteWholeFile;
using Rows = std::vector<std::vector<std::string>>;

// A plain connection to the file, as another process would read it.
Rows QueryFile(const std::string& path, const std::string& sql) {
  // Returns each row as texts. A query that does not compile gives one row with the error message,
  // so a comparison fails and shows the reason.
  Rows rows;
  sqlite3* raw = nullptr;
  // A read-only connection can neither create an absent file nor change the one under test.
  sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
  sqlite3_stmt* statement_raw = nullptr;
  if (sqlite3_prepare_v2(raw, sql.c_str(), -1, &statement_raw, nullptr) != SQLITE_OK) {
    return {{"error: " + std::string(sqlite3_errmsg(raw))}};
  }
  // Declared after the connection and therefore destroyed before it. sqlite3_close refuses to
  // close a connection that still has statements.
  std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> statement(statement_raw,
                                                                       sqlite3_finalize);
  while (sqlite3_step(statement_raw) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(statement_raw); ++i) {
      const unsigned char* text = sqlite3_column_text(statement_raw, i);
      // SQLite gives a null pointer for NULL and an empty text for "". Writing NULL as a word
      // keeps the two apart in the expected rows.
      row.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    rows.push_back(row);
  }
  return rows;
}

void ExecOnFile(const std::string& path, const std::string& sql) {
  sqlite3* raw = nullptr;
  sqlite3_open(path.c_str(), &raw);
  std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, sqlite3_close);
  // This assertion leaves only the helper when it fails; the calling test goes on.
  ASSERT_EQ(sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
}

class GuideImportTest : public ::testing::Test {
 protected:
  // An empty file is a valid empty database to SQLite, so each test starts without rows.
  void SetUp() override { ASSERT_TRUE(WriteWholeFile(database_, "")); }

  // How a test imports: through the tree the rows are decided by, or through the per-channel
  // stylesheets the tree import is held to.
  enum class Way { kTree, kStylesheet };
  // Writes the guide to the same file each time and imports it into the same database. A second
  // call in one test therefore replaces the rows of the first, which several tests rely on. Faults
  // become false; a test that needs the kind of fault calls ImportGuideFile itself.
  bool Import(std::string_view guide, Way way = Way::kTree) {
    EXPECT_TRUE(WriteWholeFile(guide_, guide));
    const ImportFault fault =
        way == Way::kTree
            ? ImportGuideTree(fake_.platform.files, fake_.clock, guide_, database_)
            : ImportGuideThroughStylesheets(fake_.platform.files, fake_.clock, guide_, database_);
    return fault == ImportFault::kNone;
  }
  Rows Query(const std::string& sql) { return QueryFile(database_, sql); }
  Rows Senders() { return Query("SELECT ID, SenderID, SenderName, IconLink FROM Sender"); }
  // Ordering by _rowid_ gives the rows as they were appended, so the tests also check the order in
  // which the import writes them.
  Rows Shows(const std::string& columns) {
    return Query("SELECT " + columns + " FROM TVDaten ORDER BY _rowid_");
  }

  platform::FakePlatform fake_;
  TempDir dir_;
  std::string guide_ = dir_.File("guide.xml");
  std::string database_ = dir_.File("TV.mdb");
};

// Latin-1 text as UTF-16 with a byte-order mark.
std::string Utf16(std::string_view latin1, bool big_endian = false) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char c : latin1) {
    if (big_endian) bytes += '\0';
    bytes += c;
    if (!big_endian) bytes += '\0';
  }
  return bytes;
}

// Code points as UTF-32, after an optional byte-order mark.
std::string Utf32(std::u32string_view text, bool big_endian, bool mark = true) {
  std::string bytes;
  auto put = [&](char32_t unit) {
    // Writes the four bytes lowest first, or highest first for big-endian. U+20AC gives AC 20 00
    // 00 or 00 00 20 AC. The byte-order mark goes through the same steps, so its order fits the
    // text.
    for (int i = 0; i < 4; ++i) {
      const int shift = big_endian ? 24 - 8 * i : 8 * i;
      bytes += static_cast<char>((unit >> shift) & 0xFF);
    }
  };
  if (mark) put(0xFEFF);
  for (char32_t c : text) put(c);
  return bytes;
}

// Ends before the root element, so a test appends its own tv element. The DTD it names does not
// lie beside the test's guide.
constexpr char kHead[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n";

// Three channels whose ids do not sort like their order; programmes a, b, a and one of an
// unknown channel.
constexpr char kThreeChannels[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
    "<tv>\n"
    "  <channel id=\"zdf.de\"><display-name>ZDF</display-name><display-name>Zweites</display-name>"
    "<icon src=\"zdf.png\"/><icon src=\"other.png\"/></channel>\n"
    "  <channel id=\"ard.de\"><display-name>Das Erste</display-name></channel>\n"
    "  <channel id=\"arte.de\"/>\n"
    "  <programme start=\"20050105201500 +0100\" stop=\"20050105213000 +0100\" "
    "channel=\"zdf.de\"><title>Erste</title></programme>\n"
    "  <programme start=\"20050105200000\" stop=\"20050105201500\" channel=\"ard.de\">"
    "<title>Tagesschau</title></programme>\n"
    "  <programme start=\"20050105213000 +0100\" channel=\"zdf.de\"><title>Zweite</title>"
    "</programme>\n"
    "  <programme start=\"20050105220000\" stop=\"2005\" channel=\"zdf.de\"><title>Dritte</title>"
    "</programme>\n"
    "  <programme start=\"20050105230000\" channel=\"zdf.de\"><title>Vierte</title></programme>\n"
    "  <programme start=\"20050105200000\" stop=\"20050105210000\" channel=\"nowhere\">"
    "<title>Verirrt</title></programme>\n"
    "  <programme start=\"20050106000000\" stop=\"20050106010000\" channel=\"arte.de\">"
    "<title>Arte</title></programme>\n"
    "</tv>\n";

// The stamp is the first 14 characters, whatever they are. The date takes fixed positions; the
// time takes the hour and minute by position but the seconds from the end. So 200501052015 +0100
// is cut to "200501052015 +", and its last two characters, a space and a plus, land where the
// seconds belong. Empty text gives only the separators.
TEST(GuideStampTest, PiecesByPosition) {
  struct Case {
    const char* attribute;
    const char* stamp;
    const char* date;
    const char* time;
  };
  const Case cases[] = {
      {"20050105201500 +0100", "20050105201500", "05/01/2005", "20:15:00"},
      {"20050105201500", "20050105201500", "05/01/2005", "20:15:00"},
      {"200501052015", "200501052015", "05/01/2005", "20:15:15"},  // seconds: last two
      {"200501052015 +0100", "200501052015 +", "05/01/2005", "20:15: +"},
      {"", "", "//", "::"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GuideStamp(c.attribute), c.stamp) << c.attribute;
    EXPECT_EQ(StampDateText(GuideStamp(c.attribute)), c.date) << c.attribute;
    EXPECT_EQ(StampTimeText(GuideStamp(c.attribute)), c.time) << c.attribute;
  }
}

// The stamp, checking that the form that also reads its seconds gives the same stamp and what
// SecondsOfStamp reads of it.
std::string LocalStampAndSeconds(const char* attribute, common::Clock& clock) {
  // Runs each case through both forms of LocalGuideStamp, so that a change to one of them alone
  // fails here.
  const std::string stamp = LocalGuideStamp(attribute, clock);
  StampSeconds seconds;
  EXPECT_EQ(LocalGuideStamp(attribute, clock, seconds), stamp) << attribute;
  const StampSeconds read = SecondsOfStamp(attribute, stamp);
  EXPECT_EQ(seconds.instant, read.instant) << attribute;
  EXPECT_EQ(seconds.wall, read.wall) << attribute;
  return stamp;
}

TEST(GuideStampTest, OffsetsGiveTheLocalTimeOfTheInstant) {
  platform::FakeClock clock;
  // Without a zone offset in the clock, a stamp in universal time comes back unchanged.
  EXPECT_EQ(LocalStampAndSeconds("20050105191500 +0000", clock), "20050105191500");  // no zone
  clock.SetZoneOffset(60);
  // The zone is now 60 minutes ahead. 23:15 at -0500 is 04:15 universal time on the next day and
  // so 05:15 local time. 20:15 at +0530 is 14:45 universal time, so 15:45. Where the offset is
  // malformed or out of range, or the day does not exist, the result is the first 14 characters as
  // written, with no attempt at a conversion.
  const struct {
    const char* attribute;
    const char* stamp;
  } cases[] = {
      {"20050105191500 +0000", "20050105201500"},
      {"20050105201500 +0100", "20050105201500"},  // a guide in local time stays as written
      {"20050105231500 -0500", "20050106051500"},
      {"20050105201500+0530", "20050105154500"},
      {"20051231233000 +0000  ", "20060101003000"},
      {"200501051915 +0000", "20050105201500"},  // minutes only: second 0
      {"20050105201500", "20050105201500"},      // no offset: as written
      {"200501052015", "200501052015"},
      {"20050105201500 BST", "20050105201500"},
      {"20050105201500 +01", "20050105201500"},
      {"20050105201500 +2400", "20050105201500"},
      {"20050105201500 +0100x", "20050105201500"},
      {"20050132201500 +0000", "20050132201500"},  // no such day
      {"2005010520150 +0000", "2005010520150 "},
      {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LocalStampAndSeconds(c.attribute, clock), c.stamp) << c.attribute;
}

TEST_F(GuideImportTest, ReadGuideDocumentDecodesCutsAndNarrows) {
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
    const char* title;  // of the first title element
  };
  // The expected titles are single bytes of windows-1252, whatever the encoding of the file: the
  // euro sign is 80 in hex, a with two dots E4. A character without a place in that code page
  // becomes a question mark. Where loads is false the title is empty, because the document must be
  // empty too.
  const Case cases[] = {
      {"doctype naming a missing dtd", std::string(kHead) + "<tv><title>x</title></tv>", true, "x"},
      {"utf-8 umlaut", std::string(kHead) + "<tv><title>K\xC3\xA4se \xE2\x82\xAC</title></tv>",
       true, "K\xE4se \x80"},
      {"no declaration is utf-8", "<tv><title>\xC3\xBC</title></tv>", true, "\xFC"},
      {"utf-8 byte-order mark", "\xEF\xBB\xBF<?xml version='1.0'?><tv><title>\xC3\xB6</title></tv>",
       true, "\xF6"},
      {"iso-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?><tv><title>\xE4\xA3</title></tv>",
       true, "\xE4\xA3"},
      // 0x80 to 0x9F are control characters in ISO-8859-1, not the code page's signs.
      {"iso-8859-1 control range",
       "<?xml version='1.0' encoding='ISO-8859-1'?><tv><title>a\x80\x9F</title></tv>", true, "a??"},
      {"windows-1252",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?><tv><title>\x80\x9C</title></tv>", true,
       "\x80\x9C"},
      {"utf-16 with mark", Utf16("<tv><title>\xE4\xFF</title></tv>"), true, "\xE4\xFF"},
      {"utf-16be with mark", Utf16("<tv><title>\xFC</title></tv>", true), true, "\xFC"},
      {"iso-8859-15 by the converter",
       "<?xml version='1.0' encoding='ISO-8859-15'?><tv><title>\xA4</title></tv>", true, "\x80"},
      // A suffix would make the converter transliterate; the name is refused, as an unknown one.
      {"iso-8859-15 with a conversion suffix",
       "<?xml version='1.0' encoding='ISO-8859-15//TRANSLIT'?><tv><title>\xA4</title></tv>", true,
       "\xA4"},
      {"utf-32 with mark", Utf32(U"<tv><title>\u00E4\u20AC\U0001F600</title></tv>", false), true,
       "\xE4\x80?"},
      {"utf-32be with mark", Utf32(U"<tv><title>\u00FC\u2019</title></tv>", true), true,
       "\xFC\x92"},
      {"utf-32 without mark",
       Utf32(U"<?xml version='1.0'?><tv><title>\u00F6</title></tv>", false, false), true, "\xF6"},
      {"utf-32 beyond unicode",
       Utf32(std::u32string(U"<tv><title>a") + char32_t{0x110000} + U"b</title></tv>", false), true,
       "a?b"},
      {"outside the code page", "<tv><title>\xCE\x91\xCE\xA0</title></tv>", true, "??"},
      {"invalid utf-8 byte",
       "<tv><title>a\xFF"
       "b</title></tv>",
       true, "a?b"},
      {"ctrl-z ends the text", "<tv><title>z</title></tv>\x1A<broken", true, "z"},
      {"comment with <tv before the root", "<!-- <tv> --><tv><title>c</title></tv>", false, ""},
      {"no root at all", "<?xml version='1.0'?><guide/>", false, ""},
      {"empty file", "", false, ""},
      {"not well-formed", std::string(kHead) + "<tv><title>x</tv>", false, ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteWholeFile(guide_, c.bytes));
    XmlDocument document;
    // The document already holds another guide, so a failed read has to clear it. Otherwise the
    // old title would turn up in the checks below.
    ASSERT_TRUE(document.LoadXml("<previous><title>old</title></previous>"));
    EXPECT_EQ(ReadGuideDocument(fake_.platform.files, document, guide_), c.loads) << c.name;
    // Ties the return value to the state of the document: false goes with an empty document, true
    // with a filled one.
    EXPECT_EQ(document.IsEmpty(), !c.loads) << c.name;
    EXPECT_EQ(document.GetElementsByTagName("title").Item(0).Text(), c.title) << c.name;
  }

  XmlDocument document;
  // A path without a file behaves like an unreadable guide: false, and an empty document.
  EXPECT_FALSE(ReadGuideDocument(fake_.platform.files, document, dir_.File("missing.xml")));
  EXPECT_TRUE(document.IsEmpty());
}

TEST_F(GuideImportTest, LineEndsBecomeCrLf) {
  // A lone CR ends a line; CR LF is one line end; a lone LF stays in the line. The parser then
  // reads every line end as LF.
  ASSERT_TRUE(WriteWholeFile(guide_, "<tv a='1'>\r<d>one\rtwo\r\nthree\nfour</d>\r\n</tv>\r\n"));
  XmlDocument document;
  ASSERT_TRUE(ReadGuideDocument(fake_.platform.files, document, guide_));
  // All three kinds of line end come out as one LF. Were CR LF taken as two line ends, an empty
  // line would stand between two and three.
  EXPECT_EQ(document.GetElementsByTagName("d").Item(0).Text(), "one\ntwo\nthree\nfour");
}

TEST(GuideLookupTest, NodeTextAndAttributeChains) {
  XmlDocument guide;
  ASSERT_TRUE(guide.LoadXml(
      "<tv><channel id='a'><display-name>A1</display-name><display-name>A2</display-name>"
      "<icon src='a.png'/></channel><channel id='b'/></tv>"));
  // The first index picks the channel, the second the child element within it. An index past the
  // end at either level gives an empty text, as does a channel without such children, so callers
  // need no check of their own.
  EXPECT_EQ(XmlNodeText(guide, "channel", 0, "display-name", 0), "A1");
  EXPECT_EQ(XmlNodeText(guide, "channel", 0, "display-name", 1), "A2");
  EXPECT_EQ(XmlNodeText(guide, "channel", 0, "display-name", 2), "");
  EXPECT_EQ(XmlNodeText(guide, "channel", 1, "display-name", 0), "");
  EXPECT_EQ(XmlNodeText(guide, "channel", 2, "display-name", 0), "");
  EXPECT_EQ(XmlNodeAttribute(guide, "channel", 0, "icon", 0, "src"), "a.png");
  // An absent attribute and an absent element both read as empty text.
  EXPECT_EQ(XmlNodeAttribute(guide, "channel", 0, "icon", 0, "width"), "");
  EXPECT_EQ(XmlNodeAttribute(guide, "channel", 1, "icon", 0, "src"), "");
  EXPECT_EQ(XmlNodeText(XmlDocument(), "channel", 0, "display-name", 0), "");
}

TEST(ChannelStylesheetTest, PlainIdGivesTheFixedTextAndOthersAreEscaped) {
  // Compares the whole text, so a change to the stylesheet for plain ids shows up here, even one
  // that would extract the same.
  EXPECT_EQ(ChannelStylesheet("ard.de"),
            "<?xml version='1.0' encoding='UTF-8'?><xsl:stylesheet "
            "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" version='1.0'>"
            "<xsl:template match=\"tv\"><xsl:for-each select=\"channel\">"
            "<xsl:variable name=\"channel-id\" select=\"@id\"/>"
            "<xsl:if test=\"$channel-id = 'ard.de'\">"
            "<tv generator-info-name=\"my listings generator\"><xsl:copy-of select=\".\"/>"
            "<xsl:for-each select=\"/tv/programme\"><xsl:if test=\"@channel = $channel-id\">"
            "<xsl:copy-of select=\".\"/></xsl:if></xsl:for-each></tv></xsl:if></xsl:for-each>"
            "</xsl:template></xsl:stylesheet>");

  struct Case {
    const char* id;
    const char* test;
  };
  // Each id goes through two steps: first it is quoted for XPath, then escaped for the attribute.
  // An apostrophe followed by a double quote needs concat, and has no empty argument before the
  // apostrophe. The > in R&B <1> stays as it is, since XML allows it in an attribute value.
  const Case cases[] = {
      {"it's", "test=\"$channel-id = &quot;it's&quot;\""},
      {"say \"hi\"", "test=\"$channel-id = 'say &quot;hi&quot;'\""},
      {"a'b\"c", "test=\"$channel-id = concat('a', &quot;'&quot;, 'b&quot;c')\""},
      {"'", "test=\"$channel-id = &quot;'&quot;\""},
      {"'\"", "test=\"$channel-id = concat(&quot;'&quot;, '&quot;')\""},
      {"R&B <1>", "test=\"$channel-id = 'R&amp;B &lt;1>'\""},
  };
  for (const Case& c : cases) {
    const std::string text = ChannelStylesheet(c.id);
    EXPECT_NE(text.find(c.test), std::string::npos) << c.id << "\n" << text;
    XmlDocument parsed;
    // Also proves that the escaped id leaves the stylesheet well-formed XML.
    EXPECT_TRUE(parsed.LoadXml(text)) << c.id;
  }
}

// The guide the extraction and index cases work on: duplicate ids, a channel without
// programmes, programmes of unknown channels, ids with quotes, "&" and "<", a channel without id,
// a programme without channel, and programme elements nested where the extract still lists them.
constexpr char kAwkwardGuide[] =
    "<tv>"
    "<channel id='a'><display-name>A</display-name></channel>"
    "<channel id='b'/>"
    "<channel id='dup'/><channel id='dup'/>"
    "<channel id=\"it's\"/><channel id=\"'\"/>"
    "<channel id='say &quot;hi&quot;'/>"
    "<channel id='both &apos;&quot;'/>"
    "<channel id='R&amp;B &lt;1&gt;'/>"
    "<channel id='tab&#9;id'/>"
    "<channel id=''/>"
    "<channel><display-name>no id</display-name></channel>"
    "<channel id='lonely'/>"
    "<channel id='nest'><programme channel='x'>inside the channel</programme></channel>"
    "<programme start='1' channel='a'>a1</programme>"
    "<programme start='2' channel='b'>b1</programme>"
    "<programme start='3' channel='a'>a2<programme channel='none'>inner</programme></programme>"
    "<programme start='4' channel='dup'>dup</programme>"
    "<programme start='5' channel=\"it's\">apostrophe</programme>"
    "<programme start='5' channel=\"'\">lone apostrophe</programme>"
    "<programme start='6' channel='say &quot;hi&quot;'>quote</programme>"
    "<programme start='7' channel='both &apos;&quot;'>both</programme>"
    "<programme start='8' channel='R&amp;B &lt;1&gt;'>markup</programme>"
    "<programme start='9' channel='tab&#9;id'>tab</programme>"
    "<programme start='10' channel=''>empty id</programme>"
    "<programme start='11'>no channel</programme>"
    "<programme start='12' channel='unknown'>stray</programme>"
    "<programme start='13' channel='nest'>nest</programme>"
    "<x-wrapper><programme start='14' channel='a'>wrapped</programme></x-wrapper>"
    "</tv>";

// The extract holds copies of the guide's elements, so the lists are compared by their markup and
// not by node.
std::vector<std::string> MarkupOf(const XmlNodeList& list) {
  std::vector<std::string> markup;
  for (int32_t i = 0; i < list.Length(); ++i) markup.push_back(list.Item(i).Xml());
  return markup;
}

// The index's lists against the stylesheet's extract, for every channel of a guide and a few
// ids that are none.
void ExpectIndexMatchesStylesheet(const XmlDocument& guide, const std::string& label) {
  ChannelProgrammeIndex index(guide);
  // Without a usable index there is nothing to compare. The assertion leaves this helper, and the
  // calling test goes on with its next guide.
  ASSERT_TRUE(index.usable()) << label;
  // In the awkward guide "unknown" and "none" occur on programmes but on no channel. Both ways
  // must give nothing for them, although an index keyed by the programmes' ids alone would find
  // some.
  std::vector<std::string> ids = {"", "unknown", "none"};
  const XmlNodeList channels = guide.DocumentElement().GetElementsByTagName("channel");
  // A repeated id is checked once for each of its channels. A channel without the attribute adds
  // another empty id.
  for (int32_t i = 0; i < channels.Length(); ++i)
    ids.push_back(channels.Item(i).GetAttribute("id"));
  XmlDocument stylesheet;
  XmlDocument extract;
  for (const std::string& id : ids) {
    // Both documents are refilled for each id. An id with no channel or with several leaves the
    // extract empty, and the expected list is then empty as well.
    ExtractChannelDocument(guide, stylesheet, extract, id);
    const XmlNodeList expected = extract.DocumentElement().GetElementsByTagName("programme");
    EXPECT_EQ(MarkupOf(index.ProgrammesOf(id)), MarkupOf(expected)) << label << " id " << id;
  }
}

TEST(ChannelExtractionTest, ExtractHoldsOneChannelAndItsProgrammesInFileOrder) {
  XmlDocument guide;
  ASSERT_TRUE(guide.LoadXml(kAwkwardGuide));
  XmlDocument stylesheet;
  XmlDocument extract;
  // Runs the extraction into the shared extract document and leaves it filled, so the lines after
  // a call can look at the document itself.
  auto titles = [&](std::string_view id) {
    ExtractChannelDocument(guide, stylesheet, extract, id);
    std::vector<std::string> texts;
    const XmlNodeList programmes = extract.DocumentElement().GetElementsByTagName("programme");
    for (int32_t i = 0; i < programmes.Length(); ++i) texts.push_back(programmes.Item(i).Text());
    return texts;
  };
  using Texts = std::vector<std::string>;
  // The search by tag name goes below the top level, so the programme nested in a2 counts again on
  // its own, and the text of a2 includes its text. The one inside x-wrapper is absent: the
  // stylesheet copies only direct children of tv.
  EXPECT_EQ(titles("a"), (Texts{"a1", "a2inner", "inner"}));
  EXPECT_EQ(extract.DocumentElement().GetAttribute("generator-info-name"), "my listings generator");
  EXPECT_EQ(extract.GetElementsByTagName("channel").Item(0).GetAttribute("id"), "a");
  EXPECT_EQ(titles("lonely"), Texts{});
  EXPECT_FALSE(extract.IsEmpty());  // the channel alone
  EXPECT_EQ(titles("dup"), Texts{});
  EXPECT_TRUE(extract.IsEmpty());  // two root elements do not parse
  // Fills the extract again, so that the check for an empty document after the unknown id starts
  // from a document with content.
  ASSERT_EQ(titles("a").size(), 3u);
  EXPECT_EQ(titles("unknown"), Texts{});
  EXPECT_TRUE(extract.IsEmpty());  // nothing of channel a survives
  EXPECT_EQ(titles("it's"), Texts{"apostrophe"});
  EXPECT_EQ(titles("'"), Texts{"lone apostrophe"});
  EXPECT_EQ(titles("say \"hi\""), Texts{"quote"});
  EXPECT_EQ(titles("both '\""), Texts{"both"});
  EXPECT_EQ(titles("R&B <1>"), Texts{"markup"});
  // Works only because the tab is written as a character reference; a raw one would reach XPath as
  // a space.
  EXPECT_EQ(titles("tab\tid"), Texts{"tab"});
  // Only the channel with an empty id matches. The channel without an id and the programme without
  // a channel attribute give empty node-sets, which compare equal to nothing.
  EXPECT_EQ(titles(""), Texts{"empty id"});

  ExpectIndexMatchesStylesheet(guide, "awkward guide");
}

TEST(ChannelExtractionTest, IndexMatchesStylesheetOnEveryGuideFile) {
  platform::FakePlatform fake;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TestDataPath("xmltv"))) {
    if (entry.path().extension() != ".xml") continue;
    // Counted before the file is read, so guides that do not load are part of the total too,
    // though they are not compared.
    ++files;
    XmlDocument guide;
    if (!ReadGuideDocument(fake.platform.files, guide, entry.path().string())) continue;
    ExpectIndexMatchesStylesheet(guide, entry.path().filename().string());
  }
  // Guards against passing on an empty or shortened folder. Adding or removing a guide file means
  // changing this number.
  EXPECT_EQ(files, 20);
}

TEST(ChannelExtractionTest, OtherRootsAreLeftToTheStylesheet) {
  XmlDocument guide;
  ASSERT_TRUE(guide.LoadXml("<tvx><channel id='a'/></tvx>"));
  // The index does not serve a root with another name, but it still lists the channels, so they
  // can be numbered without it.
  EXPECT_FALSE(ChannelProgrammeIndex(guide).usable());
  EXPECT_EQ(ChannelProgrammeIndex(guide).channels().Length(), 1);
  // The root is called tv here but lies in a namespace. In XSLT 1.0 the pattern "tv" matches only
  // an element without one, so the stylesheet's template does not apply.
  ASSERT_TRUE(guide.LoadXml("<tv xmlns='urn:x'><channel id='a'/><programme channel='a'/></tv>"));
  EXPECT_FALSE(ChannelProgrammeIndex(guide).usable());
  // What the stylesheet extracts there: no programme.
  XmlDocument stylesheet;
  XmlDocument extract;
  ExtractChannelDocument(guide, stylesheet, extract, "a");
  EXPECT_EQ(extract.DocumentElement().GetElementsByTagName("programme").Length(), 0);
  // An unusable index gives an empty list, the same as the stylesheet's result.
  EXPECT_EQ(ChannelProgrammeIndex(guide).ProgrammesOf("a").Length(), 0);
}

TEST_F(GuideImportTest, ChannelsAreNumberedInFileOrder) {
  ASSERT_TRUE(Import(kThreeChannels));
  const Rows expected = {{"1", "zdf.de", "ZDF", "zdf.png"},
                         {"2", "ard.de", "Das Erste", ""},
                         {"3", "arte.de", "", ""}};
  EXPECT_EQ(Senders(), expected);
  // The rows are grouped by channel in the order of the channel elements, not in the order of the
  // programmes in the file: Tagesschau is second there but comes after the four of zdf.de. The
  // programme of the unknown channel is dropped, which leaves six of seven.
  EXPECT_EQ(Shows("ID, Titel"), (Rows{{"1", "Erste"},
                                      {"1", "Zweite"},
                                      {"1", "Dritte"},
                                      {"1", "Vierte"},
                                      {"2", "Tagesschau"},
                                      {"3", "Arte"}}));
  // A second import replaces the rows. Six programmes and not twelve show that the tables were
  // cleared, and the numbering starts at 1 again.
  ASSERT_TRUE(Import(kThreeChannels));
  EXPECT_EQ(Senders(), expected);
  EXPECT_EQ(Query("SELECT count(*) FROM TVDaten"), (Rows{{"6"}}));
}

TEST_F(GuideImportTest, ProgrammeFieldsAndStamps) {
  // The whole part counts days and the fraction is the time of day: 20:15 is 20.25 / 24 = 0.84375.
  // A programme that lacks a usable stop takes the start of the next one of its channel; where
  // there is none, eDatum and eZeit stay NULL while Ende is 0.
  ASSERT_TRUE(Import(kThreeChannels));
  // sDatum and eDatum hold day counts, sZeit and eZeit fractions of a day, start and Ende both.
  EXPECT_EQ(
      Shows("sDatum, sZeit, start, eDatum, eZeit, Ende"),
      (Rows{
          // the offset changes nothing
          {"38357", "0.84375", "38357.84375", "38357", "0.895833333333333", "38357.8958333333"},
          // no stop: the next programme's start
          {"38357", "0.895833333333333", "38357.8958333333", "38357", "0.916666666666667",
           "38357.9166666667"},
          // a stop shorter than 14 characters: the same
          {"38357", "0.916666666666667", "38357.9166666667", "38357", "0.958333333333333",
           "38357.9583333333"},
          // the last programme without stop: no end
          {"38357", "0.958333333333333", "38357.9583333333", "NULL", "NULL", "0"},
          {"38357", "0.833333333333333", "38357.8333333333", "38357", "0.84375", "38357.84375"},
          {"38358", "0", "38358", "38358", "0.0416666666666667", "38358.0416666667"},
      }));
}

TEST_F(GuideImportTest, ChildFieldsCreditsAndAudio) {
  ASSERT_TRUE(
      Import(std::string(kHead) +
             "<tv><channel id='c'/>"
             "<programme start='20050105201500' stop='20050105220000' channel='c' showview='1234'>"
             "<title lang='de'>Titel</title><title lang='en'>Original</title><title>Dritter</title>"
             "<sub-title>Folge</sub-title><desc>Erste</desc><desc lang='en'>Second</desc>"
             "<credits><director>A</director><actor>B</actor><actor role='x'>C</actor></credits>"
             "<date>2004</date><category>Krimi</category><category>Serie</category>"
             "<country>DE</country><episode-num system='onscreen'>S1E2</episode-num>"
             "<audio><present>yes</present><stereo>stereo</stereo></audio></programme>"
             "<programme start='20050105220000' stop='20050105230000' channel='c'>"
             "<title>Nur einer</title><credits/><audio><stereo>Yes</stereo></audio></programme>"
             "<programme start='20050105230000' stop='20050105233000' channel='c'>"
             "<title>Ohne</title><credits> </credits></programme>"
             "</tv>"));
  // The first title goes to Titel, the second to OTitel, and a third is dropped. Of repeated
  // descriptions and categories only the first counts. Credits joins the children's texts with a
  // comma and a space, whatever their element names. Audio takes the text of stereo and not that
  // of present. Elements that are absent or hold only blanks give empty text, not NULL.
  EXPECT_EQ(Shows("showview, Titel, OTitel, subtitel, Desc, Date, Categorie, Land, episodenNr, "
                  "Credits, Audio"),
            (Rows{{"1234", "Titel", "Original", "Folge", "Erste", "2004", "Krimi", "DE", "S1E2",
                   "A, B, C", "stereo"},
                  {"", "Nur einer", "", "", "", "", "", "", "", "", "Yes"},
                  {"", "Ohne", "", "", "", "", "", "", "", "", ""}}));
}

TEST_F(GuideImportTest, EmptyGuideEmptiesBothTablesAndBadGuidesChangeNothing) {
  ASSERT_TRUE(Import(kThreeChannels));
  // Taken once after a good import, as the state that each bad guide below must leave untouched.
  const Rows senders = Senders();
  const Rows shows = Shows("*");
  ASSERT_EQ(shows.size(), 6u);

  // Entity a has 10 characters, and each of b to j stands for ten of the one before. Expanded, j
  // would be 10 to the power of 10 characters, so the parser has to refuse it and not build the
  // text.
  std::string bomb = "<!DOCTYPE tv [<!ENTITY a 'aaaaaaaaaa'>";
  for (int i = 1; i < 10; ++i) {
    bomb += "<!ENTITY " + std::string(1, static_cast<char>('a' + i)) + " '";
    for (int j = 0; j < 10; ++j) bomb += "&" + std::string(1, static_cast<char>('a' + i - 1)) + ";";
    bomb += "'>";
  }
  bomb += "]><tv><channel id='x'>&j;</channel></tv>";
  std::string garbage;
  uint32_t state = 99;
  for (int i = 0; i < 200000; ++i) {
    // Simple arithmetic from a fixed start, so the 200000 bytes are the same in each run. The
    // unsigned state wraps around by definition.
    state = state * 1664525u + 1013904223u;
    garbage += static_cast<char>(state >> 24);
  }
  const std::string full = kThreeChannels;
  // The ways a guide can be bad: cut off in the middle, an entity that grows without measure, an
  // entity from a file, a single text of 50 MB, random bytes, a comment that contains <tv> before
  // the root, and text without markup. Each must be refused before any row changes.
  const std::string bad_guides[] = {
      full.substr(0, full.size() / 2),
      bomb,
      "<!DOCTYPE tv [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><tv><channel id='&e;'/></tv>",
      "<tv><channel id='x'/><programme channel='x'><desc>" + std::string(50u << 20, 'y') +
          "</desc></programme></tv>",
      garbage,
      "<!-- <tv> --><tv><channel id='x'/></tv>",
      "no guide here",
  };
  for (const std::string& bad : bad_guides) {
    EXPECT_FALSE(Import(bad)) << bad.substr(0, 60);
    EXPECT_EQ(Senders(), senders) << bad.substr(0, 60);
    // All columns are compared, so even one changed field in an old row is noticed.
    EXPECT_EQ(Shows("*"), shows) << bad.substr(0, 60);
  }
  // A guide that is not there has a fault of its own, which the bool of Import would hide.
  EXPECT_EQ(ImportGuideFile(fake_.platform.files, fake_.clock, dir_.File("none.xml"), database_),
            ImportFault::kGuideMissing);
  EXPECT_EQ(Senders(), senders);

  // A well-formed guide without channels is no fault. It succeeds and leaves both tables empty,
  // unlike the bad guides above.
  ASSERT_TRUE(Import(std::string(kHead) + "<tv generator-info-name='x'></tv>"));
  EXPECT_EQ(Senders(), Rows{});
  EXPECT_EQ(Shows("*"), Rows{});
}

TEST_F(GuideImportTest, ImportThatCannotRebuildTheTablesKeepsTheOldOnes) {
  ASSERT_TRUE(Import(kThreeChannels));
  const Rows senders = Senders();
  // Without this table the import can no longer finish. It must report the failure and leave all
  // three channels and six programmes in place.
  ExecOnFile(database_, "DROP TABLE EmptyT");
  EXPECT_FALSE(Import(kThreeChannels));
  EXPECT_EQ(Senders(), senders);
  EXPECT_EQ(Query("SELECT count(*) FROM TVDaten"), (Rows{{"6"}}));
}

TEST_F(GuideImportTest, OtherReadersSeeTheOldGuideUntilTheCommit) {
  ASSERT_TRUE(Import(kThreeChannels));
  const Rows senders = Senders();
  // Takes the steps of an import by hand, to stop in the middle and look at the file from a second
  // connection.
  GuideDatabase database = OpenGuideDatabase(database_);
  ClearGuideTables(database);
  Recordset rows = OpenQuery(database, "Select * from Sender", kDynaset);
  rows.AddNew();
  SetFieldByName(rows, "id", 1);
  SetFieldByName(rows, "SenderID", "new.de");
  rows.Update();
  rows.Close();
  EXPECT_EQ(Senders(), senders);  // the clearing belongs to the open transaction
  // No commit is called here: closing the database is what makes the new row visible to others.
  // Code that gives up on an import must therefore roll back before it closes.
  database.Close();
  // Fields that were not set between AddNew and Update are NULL in the file. The shows are gone as
  // well, since the clearing took effect together with the new row.
  EXPECT_EQ(Senders(), (Rows{{"1", "new.de", "NULL", "NULL"}}));
  EXPECT_EQ(Shows("*"), Rows{});
}

#ifndef _WIN32  // the zone is set through TZ
// Under the user's zone with summer time: a universal-time guide lands on local times, one in
// local time imports exactly as it did before offsets were read.

TEST_F(GuideImportTest, StampsWithOffsetsAreStoredInTheLocalZone) {
  // Must be set before the clock is used and stay set for the whole test, as the native clock
  // takes the zone from it.
  testing_support::ScopedEnv zone("TZ", "Europe/Berlin");
  common::Clock& berlin = platform::NativePlatform().clock;
  // Imports through ImportGuideFile, with the clock as a parameter, so one guide can be stored
  // under two zones and the rows compared.
  auto import_with = [&](common::Clock& clock, std::string_view guide) {
    EXPECT_TRUE(WriteWholeFile(guide_, guide));
    EXPECT_EQ(ImportGuideFile(fake_.platform.files, clock, guide_, database_), ImportFault::kNone);
    return Shows("sDatum, sZeit, eDatum, eZeit, start, Ende");
  };
  // Berlin is one hour ahead in January and two in July, so both 19:15 and 18:15 universal time
  // become 20:15. The second programme has no stop and ends at the third one's start, 01:30 on 25
  // October. The third lasts 90 minutes, from 23:30 to 01:00 universal time; ending it at 03:00
  // keeps that length, while the clock on the wall, already put back, shows 02:00.
  const std::string universal =
      std::string(kHead) +
      "<tv><channel id='a'/>"
      "<programme start='20260105191500 +0000' stop='20260105230000 +0000'"
      " channel='a'/>"
      "<programme start='20260701181500 +0000' channel='a'/>"
      "<programme start='20261024233000 +0000' stop='20261025010000 "
      "+0000' channel='a'/></tv>";
  // Day counts: 46027 is 5 January 2026, 46204 1 July, 46320 25 October; 0.84375 is 20:15.
  EXPECT_EQ(import_with(berlin, universal),
            (Rows{{"46027", "0.84375", "46028", "0", "46027.84375", "46028"},
                  {"46204", "0.84375", "46320", "0.0625", "46204.84375", "46320.0625"},
                  // 01:30 summer time to 02:00 after the clock went back: the stop in summer time.
                  {"46320", "0.0625", "46320", "0.125", "46320.0625", "46320.125"}}));

  // These offsets are the ones Berlin has at those dates, so the conversion must change nothing.
  // The third programme lies in the hour that occurs twice: start and stop read the same but are
  // an hour apart. The fourth has no offsets and is taken as written.
  const std::string local = std::string(kHead) +
                            "<tv><channel id='a'/>"
                            "<programme start='20260105201500 +0100' stop='20260105230000 +0100'"
                            " channel='a'/>"
                            "<programme start='20260701201500 +0200' channel='a'/>"
                            "<programme start='20261025020000 +0200' stop='20261025020000 +0100'"
                            " channel='a'/>"
                            "<programme start='20261025030000' stop='20261025040000' channel='a'/>"
                            "</tv>";
  platform::FakeClock no_zone;
  const Rows as_written = import_with(no_zone, local);
  // Checks the reference itself: 20:15 was stored as written, so the comparison with Berlin below
  // has a sound base.
  EXPECT_EQ(as_written.at(0).at(1), "0.84375");
  EXPECT_EQ(import_with(berlin, local), as_written);
  EXPECT_EQ(import_with(berlin, kThreeChannels), import_with(no_zone, kThreeChannels));
}
#endif

TEST_F(GuideImportTest, UmlautsArriveAsSingleBytes) {
  ASSERT_TRUE(Import(std::string(kHead) +
                     "<tv><channel id=\"it's.de\"><display-name>S\xC3\xBC"
                     "d</display-name>"
                     "</channel><programme start='20050105201500' channel=\"it's.de\">"
                     "<title>K\xC3\xA4se</title></programme></tv>"));
  // One sender and one show give a single joined row. In the file the umlauts are UTF-8: C3 BC and
  // C3 A4. The channel id with an apostrophe must have found its programme, or there would be no
  // row at all.
  EXPECT_EQ(Query("SELECT hex(SenderName), hex(Titel), Sender.ID FROM Sender, TVDaten"),
            (Rows{{"53C3BC64", "4BC3A47365", "1"}}));
  GuideDatabase database = OpenGuideDatabase(database_);
  Recordset shows = OpenQuery(database, "SELECT Titel FROM TVDaten", kSnapshot);
  // The same title read through the guide database comes back in the code page, with one byte for
  // the umlaut. The conversion takes place between this layer and the file.
  EXPECT_EQ(FieldText(shows, 0), "K\xE4se");
}

TEST_F(GuideImportTest, BothExtractionsWriteTheSameRows) {
  // The awkward guide brings in repeated ids, quotes and nested programmes; the real files bring
  // in size and other encodings.
  std::vector<std::string> guides = {kThreeChannels, kAwkwardGuide};
  for (const char* name : {"greek-xmltv_GREECE_el.xml", "jellyfin-UK_Data.xml",
                           "xmltv-dtd-example.xml", "iptvorg-magticom.ge.epg.xml"}) {
    guides.push_back(testing_support::ReadWholeFile(TestDataPath(std::string("xmltv/") + name)));
  }
  for (const std::string& guide : guides) {
    ASSERT_TRUE(Import(guide, Way::kStylesheet));
    // Kept before the second import, which overwrites the same tables. The stylesheet's rows are
    // the measure and the tree import must match them in every column.
    const Rows senders = Senders();
    const Rows shows = Shows("*");
    ASSERT_TRUE(Import(guide, Way::kTree));
    EXPECT_EQ(Senders(), senders) << guide.substr(0, 200);
    EXPECT_EQ(Shows("*"), shows) << guide.substr(0, 200);
  }
}

TEST_F(GuideImportTest, EveryRealGuideImports) {
  for (const auto& entry : std::filesystem::directory_iterator(TestDataPath("xmltv"))) {
    if (entry.path().extension() != ".xml") continue;
    const bool broken = entry.path().filename() == "ektotv-broken.xml";
    // Exactly one file, ektotv-broken.xml, has to be refused; all others must import. The database
    // is reused, so each guide also replaces the rows of the one before.
    EXPECT_EQ(ImportGuideFile(fake_.platform.files, fake_.clock, entry.path().string(),
                              database_) == ImportFault::kNone,
              !broken)
        << entry.path();
  }
}

TEST_F(GuideImportTest, KnownRowsOfRealGuides) {
  // Each call replaces the guide in the database, so the checks after it concern only the file
  // named last.
  auto import_file = [&](const char* name) {
    return ImportGuideFile(fake_.platform.files, fake_.clock,
                           TestDataPath(std::string("xmltv/") + name),
                           database_) == ImportFault::kNone;
  };
  ASSERT_TRUE(import_file("greek-xmltv_GREECE_el.xml"));
  // A count of 110 with IDs from 1 to 110 fits a numbering that starts at 1 and leaves no gap.
  EXPECT_EQ(Query("SELECT count(*), min(ID), max(ID) FROM Sender"), (Rows{{"110", "1", "110"}}));
  // Greek lies outside the code page.
  EXPECT_EQ(
      Query(
          "SELECT count(*) FROM TVDaten WHERE Titel = '...\x3F\x3F\x3F \x3F\x3F\x3F \x3F\x3F\x3F'"),
      (Rows{{"1"}}));
  EXPECT_EQ(Query("SELECT count(*) FROM TVDaten"), (Rows{{"1898"}}));

  ASSERT_TRUE(import_file("jellyfin-UK_Data.xml"));
  EXPECT_EQ(Senders().at(0),
            (std::vector<std::string>{"1", "UK_RT_2667", "BBC1 HD", "Logo_UK_RT_2667"}));
  // Five senders remain of the 110 before, so nothing of the Greek guide is left.
  EXPECT_EQ(Query("SELECT count(*) FROM Sender"), (Rows{{"5"}}));
  // Declared ISO-8859-1, so the three bytes EF BF BD read as three characters.
  EXPECT_EQ(Query("SELECT count(*) FROM TVDaten WHERE \"Desc\" LIKE "
                  "'%budget of \xC3\xAF\xC2\xBF\xC2\xBD"
                  "500,000%'"),
            (Rows{{"1"}}));

  ASSERT_TRUE(import_file("xmltv-dtd-example.xml"));
  EXPECT_EQ(
      Senders(),
      (Rows{{"1", "channel-one.tv", "Channel One", "https://example.com/channel_one_icon.jpg"},
            {"2", "channel-two.tv", "Channel Two: Minimum valid channel", ""}}));
  const Rows shows =
      Shows("ID, Titel, subtitel, showview, Desc, episodenNr, Audio, eDatum, Credits");
  ASSERT_EQ(shows.size(), 2u);  // the programme without channel is not imported
  // Credits is long, so it is left out here by stopping one column early. The two checks below
  // look at its beginning and its end.
  EXPECT_EQ(std::vector<std::string>(shows[0].begin(), shows[0].end() - 1),
            (std::vector<std::string>{"1", "Programme One", "Pilot", "12345",
                                      "This programme entry showcases all possible features of "
                                      "the DTD",
                                      "S01E01", "Dolby Digital", "44651"}));
  EXPECT_TRUE(shows[0].back().starts_with("Samuel Jones, David Thompson, Ryan Lee"))
      << shows[0].back();
  EXPECT_TRUE(shows[0].back().ends_with(", Lucas Martin, Emily Parker, Oliver Nelson"));
  // The last programme of its channel without stop has no end.
  EXPECT_EQ(shows[1], (std::vector<std::string>{"2", "Programme Two: The minimum valid programme",
                                                "", "", "", "", "", "NULL", ""}));

  ASSERT_TRUE(import_file("xmltv-test.xml"));
  // The same text in Titel and OTitel comes from the guide's first two title elements; the import
  // does not merge equal ones.
  EXPECT_EQ(Shows("ID, sZeit, Titel, OTitel"),
            (Rows{{"1", "0.689965277777778", "blah", "blah"}}));  // 16:33:33
}

}  // namespace
}  // namespace tvguide
