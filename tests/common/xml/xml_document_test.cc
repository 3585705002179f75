/*
 * Checks the XML document class from loading to saving: strict and recovering parsing, files and
 * fetched addresses, searches by tag name and by pattern, node access and stylesheet
 * transformation. Texts go in and come out as Windows-1252, while LoadBytes and files are decoded
 * by what the document itself declares. A load replaces the content as a whole, and a failed one
 * leaves the document empty with an error code. Nodes and lists stay usable after their document
 * has changed or gone. Most tests parse a small literal and compare what the nodes return; some
 * use feed files from the test data folder.
 */
#include "common/xml/xml_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace common {
namespace {

using testing_support::TempDir;
using testing_support::WriteWholeFile;

// The third item sits inside the second, so a search through all descendants finds three items and
// a search through the channel's children two. Tests below count on this and on the total of
// eleven elements.
constexpr char kFeed[] =
    "<?xml version=\"1.0\"?>"
    "<rss xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
    "<channel><title> Nachrichten </title>"
    "<item id=\"a\"><title>Eins</title><dc:date>2024-01-01</dc:date></item>"
    "<item id=\"b\"><title>Zwei</title><dc:date>2024-01-02</dc:date>"
    "<item id=\"inner\"><title>Drei</title></item></item>"
    "</channel></rss>";

// Uses EXPECT because ASSERT cannot leave a function that returns a value. After a failed load the
// test goes on with an empty document.
XmlDocument Parsed(std::string_view text) {
  XmlDocument document;
  EXPECT_TRUE(document.LoadXml(text)) << document.ParseErrorReason();
  return document;
}

TEST(XmlDocumentTest, LoadXmlReplacesAndAFailedLoadLeavesNothing) {
  XmlDocument document;
  EXPECT_TRUE(document.IsEmpty());
  // A document that has not loaded anything already reports an error code, so code 0 means that a
  // load succeeded.
  EXPECT_NE(document.ParseErrorCode(), 0);

  ASSERT_TRUE(document.LoadXml("<a><b/></a>"));
  EXPECT_EQ(document.ParseErrorCode(), 0);
  EXPECT_EQ(document.ParseErrorReason(), "");
  EXPECT_EQ(document.DocumentElement().Name(), "a");

  ASSERT_TRUE(document.LoadXml("<c/>"));
  EXPECT_EQ(document.DocumentElement().Name(), "c");

  for (const char* bad : {"", "<a>", "<a></b>", "text only", "<a/><b/>", "<?xml version='1.0'?>",
                          "<a><undeclared:b/></a>"}) {
    // Loaded anew for each bad text, so that the checks below show the old content being dropped
    // and not merely an empty document staying empty.
    ASSERT_TRUE(document.LoadXml("<c/>"));
    EXPECT_FALSE(document.LoadXml(bad)) << bad;
    EXPECT_TRUE(document.IsEmpty()) << bad;
    EXPECT_TRUE(document.DocumentElement().IsNull()) << bad;
    EXPECT_EQ(document.GetElementsByTagName("c").Length(), 0) << bad;
    EXPECT_NE(document.ParseErrorCode(), 0) << bad;
    // The unreachable code is kept for sources that could not be read. A text that was read but is
    // malformed must report another one.
    EXPECT_NE(document.ParseErrorCode(), kXmlUnreachableError) << bad;
    EXPECT_NE(document.ParseErrorReason(), "") << bad;
  }
}

// Documents read files only through the file layer.
const FileReader& ReadFiles() {
  // Built on the first call and kept for the rest of the process, so the returned reference stays
  // valid.
  static const FileReader read = platform::FileReaderOf(platform::NativeFiles());
  return read;
}

TEST(XmlDocumentTest, LoadOfFilesAndAddresses) {
  TempDir dir;
  XmlDocument document;
  EXPECT_FALSE(document.Load(dir.File("missing.xml"), ReadFiles()));
  EXPECT_EQ(document.ParseErrorCode(), kXmlUnreachableError);

  ASSERT_TRUE(WriteWholeFile(dir.File("feed.xml"), "<rss><item/></rss>"));
  EXPECT_TRUE(document.Load(dir.File("feed.xml"), ReadFiles()));
  EXPECT_EQ(document.ParseErrorCode(), 0);
  std::string backslashed = dir.File("feed.xml");
  // Paths written with backslashes must open the same file on every platform the test runs on.
  for (char& c : backslashed) {
    if (c == '/') c = '\\';
  }
  EXPECT_TRUE(document.Load(backslashed, ReadFiles()));

  // Without a fetcher an address is refused with a code of its own, and is not looked up as a file
  // name.
  EXPECT_FALSE(document.Load("http://example.invalid/feed.xml", ReadFiles()));
  EXPECT_EQ(document.ParseErrorCode(), kXmlNoFetcherError);
  EXPECT_TRUE(document.IsEmpty());

  std::vector<std::string> asked;
  UrlFetchResult answer;
  // Captures by reference: each change to answer below takes effect at the next load, and asked
  // collects the addresses in call order.
  UrlFetcher fetch = [&](const std::string& address) {
    asked.push_back(address);
    return answer;
  };
  answer.unreachable = true;
  EXPECT_FALSE(document.Load("http://example.invalid/a", ReadFiles(), fetch));
  EXPECT_EQ(document.ParseErrorCode(), kXmlUnreachableError);
  // Not unreachable, yet without a document: the load fails, but under a different code than a
  // source that did not answer.
  answer = {false, false, ""};
  EXPECT_FALSE(document.Load("https://example.invalid/b", ReadFiles(), fetch));
  EXPECT_NE(document.ParseErrorCode(), 0);
  EXPECT_NE(document.ParseErrorCode(), kXmlUnreachableError);
  // Fetched bytes are decoded by their own declaration, here ISO-8859-1. The scheme is recognised
  // in capitals as well, and the address reaches the fetcher unchanged.
  answer = {false, true, "<?xml version='1.0' encoding='ISO-8859-1'?><t>\xE4</t>"};
  EXPECT_TRUE(document.Load("HTTP://example.invalid/c", ReadFiles(), fetch));
  EXPECT_EQ(document.DocumentElement().Text(), "\xE4");
  answer = {false, true, "<not xml"};
  EXPECT_FALSE(document.Load("http://example.invalid/d", ReadFiles(), fetch));
  EXPECT_NE(document.ParseErrorCode(), kXmlUnreachableError);
  // Four entries for four loads: a failed load is not tried again, and the load without a fetcher
  // left no trace.
  EXPECT_EQ(asked,
            (std::vector<std::string>{"http://example.invalid/a", "https://example.invalid/b",
                                      "HTTP://example.invalid/c", "http://example.invalid/d"}));
}

TEST(XmlDocumentTest, TextsCrossInWindows1252) {
  struct Case {
    const char* name;
    std::string bytes;
    bool raw;  // LoadBytes: decoded by the document's own declaration
    const char* text;
  };
  const Case cases[] = {
      {"utf8 bytes", "<t>\xC3\xA4 \xE2\x82\xAC</t>", true, "\xE4 \x80"},
      {"utf8 bom", "\xEF\xBB\xBF<t>\xC3\xBC</t>", true, "\xFC"},
      {"latin1 declared", "<?xml version='1.0' encoding='ISO-8859-1'?><t>\xA3</t>", true, "\xA3"},
      {"cp1252 declared", "<?xml version='1.0' encoding='windows-1252'?><t>\x80</t>", true, "\x80"},
      {"outside the page", "<t>\xCE\xB1\xCE\xB2</t>", true, "??"},
      {"character reference", "<t>&#228;&#x3B1;&amp;</t>", true, "\xE4?&"},
      // Text handed in is already single-byte; a declared encoding does not change it.
      {"text with declaration", "<?xml version='1.0' encoding='UTF-8'?><t>\xE4</t>", false, "\xE4"},
  };
  for (const Case& c : cases) {
    XmlDocument document;
    const bool loaded = c.raw ? document.LoadBytes(c.bytes) : document.LoadXml(c.bytes);
    ASSERT_TRUE(loaded) << c.name << ": " << document.ParseErrorReason();
    EXPECT_EQ(document.DocumentElement().Text(), c.text) << c.name;
  }

  // Element and attribute names cross the same border as texts, in searches and in results.
  XmlDocument document = Parsed("<t \xE4=\"\xFC\"><\xF6>x</\xF6></t>");
  EXPECT_EQ(document.DocumentElement().GetAttribute("\xE4"), "\xFC");
  EXPECT_EQ(document.GetElementsByTagName("\xF6").Item(0).Name(), "\xF6");
}

TEST(XmlDocumentTest, ElementsByTagNameInDocumentOrderWithConstantTimeItem) {
  XmlDocument document = Parsed(kFeed);
  XmlNodeList items = document.GetElementsByTagName("item");
  ASSERT_EQ(items.Length(), 3);
  EXPECT_EQ(items.Item(0).GetAttribute("id"), "a");
  EXPECT_EQ(items.Item(1).GetAttribute("id"), "b");
  EXPECT_EQ(items.Item(2).GetAttribute("id"), "inner");
  // An index outside the list gives a null node on either side, so a loop may run past the end
  // without a check.
  EXPECT_TRUE(items.Item(3).IsNull());
  EXPECT_TRUE(items.Item(-1).IsNull());

  // The qualified name as written; the local name alone does not match.
  XmlNodeList dates = document.DocumentElement().GetElementsByTagName("dc:date");
  ASSERT_EQ(dates.Length(), 2);
  EXPECT_EQ(dates.Item(1).Text(), "2024-01-02");
  EXPECT_EQ(document.GetElementsByTagName("date").Length(), 0);
  EXPECT_EQ(document.GetElementsByTagName("Item").Length(), 0);

  // On an element: descendants only, not the element itself.
  EXPECT_EQ(items.Item(1).GetElementsByTagName("item").Length(), 1);
  EXPECT_EQ(items.Item(1).GetElementsByTagName("title").Length(), 2);
  // The star counts every element of the feed, the root included, because the search starts at the
  // document and not at an element.
  EXPECT_EQ(document.GetElementsByTagName("*").Length(), 11);

  // A null node and an empty document answer with empty lists, so callers can chain calls without
  // testing each step.
  XmlNode null_node;
  EXPECT_EQ(null_node.GetElementsByTagName("item").Length(), 0);
  EXPECT_EQ(XmlDocument().GetElementsByTagName("item").Length(), 0);
}

TEST(XmlDocumentTest, PatternsCountIndexesFromZero) {
  struct Case {
    const char* pattern;
    const char* xpath;
  };
  // A bracket holding nothing but digits and blanks is an index and goes up by one, since XPath
  // counts from 1: "item[ 9 ]/title[19]" becomes "item[10]/title[20]". Brackets within quotes,
  // negative numbers and expressions stay as they are. Indexes inside a condition are raised too,
  // and an unclosed bracket is still translated, which leaves the refusal to the XPath parser.
  const Case cases[] = {
      {"item", "item"},
      {"channel/item[0]", "channel/item[1]"},
      {"item[ 9 ]/title[19]", "item[10]/title[20]"},
      {"item[@id='x[0]']", "item[@id='x[0]']"},
      {"item[@id=\"]\"][1]", "item[@id=\"]\"][2]"},
      {"item[position()=1]", "item[position()=1]"},
      {"item[title[0]='a']", "item[title[1]='a']"},
      {"item[last()]", "item[last()]"},
      {"item[-1]", "item[-1]"},
      {"a]", "a]"},
      {"a[0", "a[1"},
  };
  for (const Case& c : cases) EXPECT_EQ(PatternToXPath(c.pattern), c.xpath) << c.pattern;

  XmlDocument document = Parsed(kFeed);
  XmlNode root = document.DocumentElement();
  EXPECT_EQ(root.SelectSingleNode("channel/item[0]/title").Text(), "Eins");
  EXPECT_EQ(root.SelectSingleNode("channel/item[1]/title").Text(), "Zwei");
  // The feed's third item is a child of the second, not of the channel, so the path ends in a null
  // node.
  EXPECT_TRUE(root.SelectSingleNode("channel/item[2]").IsNull());
  EXPECT_EQ(root.SelectSingleNode("channel/item/dc:date").Text(), "2024-01-01");
  EXPECT_EQ(root.SelectSingleNode("channel/item[@id='b']/item/title").Text(), "Drei");
  EXPECT_EQ(root.SelectSingleNode("channel/item/@id").Text(), "a");
  EXPECT_EQ(document.SelectSingleNode("rss/channel/title").Text(), "Nachrichten");
  // The title of the channel and those of the three items; the leading slashes search at every
  // depth.
  EXPECT_EQ(document.SelectNodes("//title").Length(), 4);

  XmlNode channel = root.SelectSingleNode("channel");
  XmlNodeList items = channel.SelectNodes("item");  // children only
  ASSERT_EQ(items.Length(), 2);
  EXPECT_EQ(items.Item(1).GetAttribute("id"), "b");
  EXPECT_EQ(channel.SelectNodes("item/title").Item(1).Text(), "Zwei");

  // Malformed patterns and unknown prefixes give empty results instead of an error. So does
  // "count(item)", which is valid XPath but yields a number where nodes are wanted.
  for (const char* bad : {"", "item[", "///", "undeclared:item", "count(item)", "item]"}) {
    EXPECT_EQ(channel.SelectNodes(bad).Length(), 0) << bad;
    EXPECT_TRUE(channel.SelectSingleNode(bad).IsNull()) << bad;
  }
  EXPECT_TRUE(XmlNode().SelectSingleNode("item").IsNull());
}

// Where XPath's name tests select by namespace, names compare as written instead.
TEST(XmlDocumentTest, PatternNamesAsWrittenTranslation) {
  struct Case {
    const char* pattern;
    const char* xpath;
  };
  // In XPath 1.0 a name without a prefix matches only elements in no namespace, so each element
  // name turns into a test on name(). An attribute without a prefix has no namespace and can stay
  // as it is. Functions, axes, variables, node tests and quoted text are left alone. Words such as
  // "and" or "div" are operators only after an operand: "and/or" and "ancestor :: div[0]" contain
  // them as names.
  const Case cases[] = {
      {"item", "*[name()='item']"},
      {"channel/item[0]", "*[name()='channel']/*[name()='item'][1]"},
      {"dc:date", "*[name()='dc:date']"},
      {"//item[@id='x[0]' and title]", "//*[name()='item'][@id='x[0]' and *[name()='title']]"},
      {"item[title[0]='a' or dc:date]/@rdf:about",
       "*[name()='item'][*[name()='title'][1]='a' or *[name()='dc:date']]/@*[name()='rdf:about']"},
      {"item/@id", "*[name()='item']/@id"},
      {"../title|./link", "../*[name()='title']|./*[name()='link']"},
      {"*/text()", "*/text()"},
      {"dc:*", "dc:*"},
      {"item[position() mod 2 = 1]", "*[name()='item'][position() mod 2 = 1]"},
      {"item[count(*) * 2 > 1.5]", "*[name()='item'][count(*) * 2 > 1.5]"},
      {"child::item/attribute::rdf:about",
       "child::*[name()='item']/attribute::*[name()='rdf:about']"},
      {"ancestor :: div[0]", "ancestor :: *[name()='div'][1]"},
      {"item[contains(title, 'and div')]",
       "*[name()='item'][contains(*[name()='title'], 'and div')]"},
      {"item[$v]", "*[name()='item'][$v]"},
      {"text", "*[name()='text']"},
      {"and/or", "*[name()='and']/*[name()='or']"},
      {"a]", "*[name()='a']]"},
  };
  for (const Case& c : cases) EXPECT_EQ(PatternToXPath(c.pattern, true), c.xpath) << c.pattern;
}

// An RSS 1.0 (RDF) feed puts its elements in a default namespace; patterns find them by the
// names as written, as GetElementsByTagName does.
TEST(XmlDocumentTest, PatternsFindNamesInADefaultNamespace) {
  // The folder is a string literal supplied by the build; the std::string around it makes the
  // joining with + possible.
  const std::string feeds = std::string(METERS_TEST_DATA_DIR) + "/feeds/wellformed/";
  XmlDocument heise;
  ASSERT_TRUE(heise.Load(feeds + "miniflux-rdf_UTF8.xml", ReadFiles()));
  XmlNode rdf = heise.DocumentElement();
  // Both sides would also agree if neither found anything, so the next check asks for more than
  // two items.
  EXPECT_EQ(rdf.SelectNodes("item").Length(), heise.GetElementsByTagName("item").Length());
  EXPECT_GT(rdf.SelectNodes("item").Length(), 2);
  EXPECT_EQ(rdf.SelectSingleNode("channel/title").Text(), "heise online News");
  // Index 1 is the second item. The literal is split after the escape because the b that follows
  // is a hex digit and would be taken into it.
  EXPECT_EQ(heise.SelectSingleNode("rdf:RDF/item[1]/title").Text(),
            "Mega-Deal: IBM \xFC"
            "bernimmt Red Hat");
  // SelectChild also counts from zero, so it must reach the same item as the pattern above.
  EXPECT_EQ(rdf.SelectChild("item", 1).SelectSingleNode("title").Text(),
            "Mega-Deal: IBM \xFC"
            "bernimmt Red Hat");
  EXPECT_EQ(rdf.SelectNodes("//item/link").Length(), rdf.SelectNodes("item").Length());

  XmlDocument rome;
  ASSERT_TRUE(rome.Load(feeds + "rome-rss_1.0.xml", ReadFiles()));
  XmlNode root = rome.DocumentElement();
  EXPECT_EQ(root.SelectSingleNode("channel/title").Text(), "rss_1.0.channel.title");
  EXPECT_EQ(root.SelectSingleNode("channel/rometest:test").Text(), "test");
  // The index is raised behind a prefixed name too: rdf:li[1] is the second entry of the sequence.
  EXPECT_EQ(root.SelectSingleNode("channel/items/rdf:Seq/rdf:li[1]").GetAttribute("resource"),
            "rss_1.0.channel.items[1]^rdf:resource");
  EXPECT_EQ(root.SelectSingleNode("item[1]/@rdf:about").Text(),
            "rss_1.0.channel.items[1]^rdf:resource");
  EXPECT_EQ(root.SelectNodes("item[@rdf:about]").Length(), 2);
  EXPECT_EQ(root.SelectSingleNode("item[0]/link").Text(), "rss_1.0.item[0].link");
  EXPECT_TRUE(root.SelectSingleNode("rss:item").IsNull());  // no such prefix in the feed

  XmlDocument modules;
  ASSERT_TRUE(modules.Load(feeds + "fp-rss1.0withModules.xml", ReadFiles()));
  XmlNode modules_root = modules.DocumentElement();
  EXPECT_EQ(modules_root.SelectSingleNode("channel/dc:date").Text(), "2002-09-28T20:01:19Z");
  EXPECT_EQ(modules_root.SelectSingleNode("item/title").Text(), "Test Item - RSS 1.0");
  // <link> and <l:link> share the local name; each pattern finds only its own.
  ASSERT_EQ(modules_root.SelectNodes("item/link").Length(), 1);
  EXPECT_EQ(modules_root.SelectSingleNode("item/link").Text(),
            "http://www.pocketsoap.com/weblog/rssTests/rss1.0withModules.xml#1");
  EXPECT_EQ(modules_root.SelectNodes("item/l:link[@l:type='text/html']").Length(), 1);
  EXPECT_EQ(modules_root.SelectNodes("//dcterms:modified").Length(), 2);
}

// The names as written, not the namespaces: an Atom-like document with a default namespace, a
// prefix bound to the same namespace and one prefix bound to two.
TEST(XmlDocumentTest, PatternsMatchNamesNotNamespaces) {
  XmlDocument atom = Parsed(
      "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:a=\"http://www.w3.org/2005/Atom\">"
      "<title>Feed</title>"
      "<entry><title>Eins</title><link href=\"http://e/1\"/></entry>"
      "<a:entry><a:title>Zwei</a:title></a:entry>"
      "<entry xmlns:x=\"urn:one\"><title>Drei</title><x:y>1</x:y>"
      "<link xmlns:x=\"urn:two\" x:rel=\"r\" href=\"http://e/3\"><x:y>2</x:y></link></entry>"
      "</feed>");
  XmlNode feed = atom.DocumentElement();
  // The element written as a:entry is in the same namespace but is not counted, since its name is
  // written differently.
  EXPECT_EQ(feed.SelectNodes("entry").Length(), 2);
  EXPECT_EQ(feed.SelectNodes("a:entry").Length(), 1);
  // SelectChild goes by the written name as well. It passes over a:entry and finds the third entry
  // element as the second of its name.
  EXPECT_EQ(feed.SelectChild("entry", 1).SelectSingleNode("title").Text(), "Drei");
  EXPECT_EQ(feed.SelectSingleNode("a:entry/a:title").Text(), "Zwei");
  EXPECT_EQ(atom.SelectSingleNode("feed/title").Text(), "Feed");
  EXPECT_EQ(feed.SelectNodes("entry/link").Item(0).GetAttribute("href"), "http://e/1");
  EXPECT_EQ(feed.SelectSingleNode("entry[1]/link/@href").Text(), "http://e/3");
  // Both x:y elements are found although the prefix stands for a different namespace in each
  // place. An XPath lookup with one binding for x could match just one of them.
  EXPECT_EQ(feed.SelectNodes("//x:y").Length(), 2);
  EXPECT_EQ(feed.SelectNodes("entry/link[@x:rel='r']").Length(), 1);
  // Feed, Eins and Drei; the a:title element is left out.
  EXPECT_EQ(feed.SelectNodes("//title").Length(), 3);
  EXPECT_EQ(feed.SelectNodes("*").Length(), 4);

  // Without a default namespace: a prefix bound twice, and two prefixes for one namespace.
  XmlDocument rebound = Parsed(
      "<r xmlns:x=\"urn:one\" xmlns:a=\"urn:u\" xmlns:b=\"urn:u\"><x:y>1</x:y><a:z/><b:z/>"
      "<s xmlns:x=\"urn:two\"><x:y>2</x:y></s></r>");
  EXPECT_EQ(rebound.SelectNodes("//x:y").Length(), 2);
  EXPECT_EQ(rebound.SelectSingleNode("r/s/x:y").Text(), "2");
  EXPECT_EQ(rebound.SelectNodes("r/a:z").Length(), 1);
  EXPECT_EQ(rebound.SelectNodes("r/b:z").Length(), 1);

  // A document without a default namespace keeps XPath's own name tests.
  XmlDocument plain = Parsed(kFeed);
  EXPECT_EQ(plain.DocumentElement().SelectNodes("channel/item/dc:date").Length(), 2);
  EXPECT_EQ(plain.DocumentElement().SelectNodes("channel/item[1]/item").Length(), 1);
}

TEST(XmlDocumentTest, TextAttributesAndChildren) {
  XmlDocument document = Parsed(
      "<credits>\n  <director> A </director>\n  <actor>B<![CDATA[ & b]]></actor>\n"
      "  <!-- note --><actor>C<x>c</x></actor>\n</credits>");
  XmlNode credits = document.DocumentElement();
  // White space between elements is not kept, so the children are the four nodes written.
  XmlNodeList children = credits.ChildNodes();
  // Asserted, because the items are then taken by position.
  ASSERT_EQ(children.Length(), 4);
  EXPECT_EQ(children.Item(0).Text(), "A");
  EXPECT_EQ(children.Item(1).Text(), "B & b");
  EXPECT_EQ(children.Item(2).Name(), "#comment");
  EXPECT_EQ(children.Item(3).Text(), "Cc");
  // White space is trimmed at the two ends of the joined text only: the blank after the A comes
  // from inside the director element and stays.
  EXPECT_EQ(credits.Text(), "A B & bCc");  // comments are no text
  EXPECT_EQ(credits.FirstChild().NextSibling().FirstChild().Name(), "#text");
  // Nodes compare equal when they stand for the same place in the document, even if they were
  // reached in different ways.
  EXPECT_EQ(credits.FirstChild().Parent(), credits);

  XmlDocument spaced = Parsed("<t a='1' b=''><v>  </v><w>  x  y \n</w></t>");
  XmlNode t = spaced.DocumentElement();
  EXPECT_EQ(t.GetAttribute("a"), "1");
  EXPECT_EQ(t.GetAttribute("b"), "");
  EXPECT_TRUE(t.HasAttribute("b"));
  // A missing attribute and an empty one both read as empty text; HasAttribute tells them apart.
  EXPECT_EQ(t.GetAttribute("c"), "");
  EXPECT_FALSE(t.HasAttribute("c"));
  EXPECT_EQ(t.SelectSingleNode("v").Text(), "");
  // The outer blanks and the line break go, while the two blanks between x and y stay.
  EXPECT_EQ(t.SelectSingleNode("w").Text(), "x  y");
  // A long text crosses the parser's input chunks and stays one text.
  const std::string long_text(3u << 20, 'l');
  XmlDocument long_document = Parsed("<t>" + long_text + "<![CDATA[" + long_text + "]]></t>");
  EXPECT_EQ(long_document.DocumentElement().Text(), long_text + long_text);
  EXPECT_EQ(long_document.DocumentElement().ChildNodes().Length(), 2);

  EXPECT_EQ(XmlNode().Text(), "");
  EXPECT_EQ(XmlNode().GetAttribute("a"), "");
  EXPECT_EQ(XmlNode().ChildNodes().Length(), 0);
}

TEST(XmlDocumentTest, NodesOutliveTheirDocumentsContent) {
  XmlNode title;
  XmlNodeList items;
  {
    XmlDocument document = Parsed(kFeed);
    title = document.SelectSingleNode("rss/channel/title");
    items = document.GetElementsByTagName("item");
    // The content is replaced while title and items still refer to the old one, and the closing
    // brace then destroys the document itself. Both times the nodes must keep their content alive.
    ASSERT_TRUE(document.LoadXml("<other/>"));
    EXPECT_EQ(title.Text(), "Nachrichten");
  }
  EXPECT_EQ(title.Text(), "Nachrichten");
  EXPECT_EQ(items.Item(2).SelectSingleNode("title").Text(), "Drei");
}

TEST(XmlDocumentTest, SavedTextIsUtf8) {
  XmlDocument document = Parsed("<t a=\"\xE4\">\xFC &amp; \x80</t>");
  const std::string written = document.SavedText();
  EXPECT_NE(written.find("encoding=\"UTF-8\""), std::string::npos) << written;
  EXPECT_NE(written.find("<t a=\"\xC3\xA4\">\xC3\xBC &amp; \xE2\x82\xAC</t>"), std::string::npos)
      << written;
  XmlDocument reread;
  // The saved text has to go back in through LoadBytes. LoadXml would take its UTF-8 bytes for
  // single Windows-1252 characters and turn 0xC3 0xBC into two letters.
  ASSERT_TRUE(reread.LoadBytes(written));
  EXPECT_EQ(reread.DocumentElement().Text(), "\xFC & \x80");

  EXPECT_EQ(XmlDocument().SavedText(), "");
}

TEST(XmlDocumentTest, TransformNode) {
  XmlDocument source = Parsed("<tv><p c='a'>1</p><p c='b'>2</p><p c='a'>\xE4</p></tv>");
  XmlDocument style = Parsed(
      "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" version='1.0'>"
      "<xsl:template match=\"tv\"><out><xsl:copy-of select=\"p[@c='a']\"/></out></xsl:template>"
      "</xsl:stylesheet>");
  // The result comes back in Windows-1252 like any other text, so the third paragraph keeps its
  // single byte 0xE4.
  const std::string output = source.TransformNode(style);
  EXPECT_NE(output.find("<out><p c=\"a\">1</p><p c=\"a\">\xE4</p></out>"), std::string::npos)
      << output;
  // The root element of a stylesheet serves as well as its document.
  EXPECT_EQ(source.TransformNode(style.DocumentElement()), output);
  XmlDocument latin1_output = Parsed(
      "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" version='1.0'>"
      "<xsl:output encoding='ISO-8859-1'/><xsl:template match=\"tv\"><o>"
      "<xsl:value-of select=\"p[3]\"/>\x80</o></xsl:template></xsl:stylesheet>");
  // The euro sign, byte 0x80, does not exist in ISO-8859-1 and still comes back as that byte. So
  // the declared output encoding does not limit the returned text.
  EXPECT_NE(source.TransformNode(latin1_output).find("<o>\xE4\x80</o>"), std::string::npos);

  // A document that is no stylesheet, an empty stylesheet and an empty source give an empty text.
  EXPECT_EQ(source.TransformNode(Parsed("<not-a-stylesheet/>")), "");
  EXPECT_EQ(source.TransformNode(XmlDocument()), "");
  EXPECT_EQ(XmlDocument().TransformNode(style), "");

  // A stylesheet cannot read other files.
  XmlDocument reader = Parsed(
      "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" version='1.0'>"
      "<xsl:template match=\"/\"><x><xsl:copy-of select=\"document('/etc/passwd')\"/></x>"
      "</xsl:template></xsl:stylesheet>");
  // On Unix-like systems that file has an entry for root. The stylesheet does not contain the
  // word, so finding it would mean that the file was read.
  EXPECT_EQ(source.TransformNode(reader).find("root"), std::string::npos);

  // Stripping white space works on a copy; nodes taken before stay intact.
  XmlDocument spaced = Parsed("<tv><p>a</p><v> </v></tv>");
  // Taken before the transformation, so that the checks below can tell the same node from a new
  // one in its place.
  XmlNode blank = spaced.SelectSingleNode("tv/v").FirstChild();
  ASSERT_EQ(blank.Name(), "#text");
  XmlDocument strip = Parsed(
      "<xsl:stylesheet xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" version='1.0'>"
      "<xsl:strip-space elements='*'/><xsl:template match=\"/\"><n><xsl:value-of "
      "select=\"count(//v/node())\"/></n></xsl:template></xsl:stylesheet>");
  // A count of 0 shows that the blank text was stripped for the transformation, while the next
  // line finds it still in the source.
  EXPECT_NE(spaced.TransformNode(strip).find("<n>0</n>"), std::string::npos);
  EXPECT_EQ(spaced.SelectSingleNode("tv/v").FirstChild(), blank);
  EXPECT_EQ(blank.Parent().Name(), "v");
}

struct HostileCase {
  const char* name;
  std::string bytes;
};

// Builds each input in memory, and two tests run through the list, one strict and one in recovery.
// The name of a case is more than a label: the tests compare it to treat "network dtd" and "50 MB
// single text" differently, so a renamed case needs the same change there.
std::vector<HostileCase> HostileCases() {
  std::string bomb =
      "<?xml version='1.0'?><!DOCTYPE lolz [<!ENTITY lol 'lol'>"
      "<!ENTITY lol1 '&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;'>";
  // Every level refers ten times to the one below, so lol9 stands for 10 to the 9th copies of
  // "lol", about 3 GB from a text of a few hundred bytes.
  for (int i = 2; i <= 9; ++i) {
    bomb += "<!ENTITY lol" + std::to_string(i) + " '";
    for (int j = 0; j < 10; ++j) bomb += "&lol" + std::to_string(i - 1) + ";";
    bomb += "'>";
  }
  bomb += "]><lolz>&lol9;</lolz>";

  std::string deep;
  // The elements are not closed, so this input is malformed as well as deep.
  for (int i = 0; i < 100000; ++i) deep += "<a>";

  std::string huge_text = "<t>" + std::string(50u << 20, 'x') + "</t>";

  std::string garbage;
  // The fixed seed gives the same bytes in each run, and the unsigned state may wrap around. The
  // top byte is used because the low bits of such a generator repeat after short periods.
  uint32_t state = 12345;
  for (int i = 0; i < (1 << 20); ++i) {
    state = state * 1103515245u + 12345u;
    garbage += static_cast<char>(state >> 24);
  }

  const std::string full = kFeed;
  return {
      {"truncated", full.substr(0, full.size() / 2)},
      {"entity bomb", bomb},
      {"external entity",
       "<?xml version='1.0'?><!DOCTYPE t [<!ENTITY e SYSTEM 'file:///etc/passwd'>]><t>&e;</t>"},
      {"external parameter entity",
       "<?xml version='1.0'?><!DOCTYPE t [<!ENTITY % p SYSTEM 'file:///etc/passwd'>%p;]><t/>"},
      {"network dtd", "<!DOCTYPE t SYSTEM 'http://127.0.0.1:9/x.dtd'><t>&nbsp;</t>"},
      {"deep nesting", deep},
      {"50 MB single text", huge_text},
      {"binary garbage", garbage},
  };
}

// Hostile documents fail to load at once; each leaves the document empty.
TEST(XmlDocumentTest, HostileInputsFail) {
  for (const HostileCase& c : HostileCases()) {
    for (bool as_text : {true, false}) {
      XmlDocument document;
      // Gives the document content to lose, so that an empty one afterwards is the work of the
      // failed load.
      ASSERT_TRUE(document.LoadXml("<previous/>"));
      const bool loaded = as_text ? document.LoadXml(c.bytes) : document.LoadBytes(c.bytes);
      // Safe to read after a failed load as well: the root is then a null node with an empty text.
      const std::string text = document.DocumentElement().Text();
      EXPECT_EQ(text.find("root:"), std::string::npos) << c.name;
      // The outcome of the load is left open for this case; what counts is that the text stays
      // empty.
      if (std::string_view(c.name) == "network dtd") {
        // An external DTD is never fetched; the undeclared reference just stays unexpanded.
        EXPECT_EQ(text, "") << c.name;
        continue;
      }
      EXPECT_FALSE(loaded) << c.name;
      EXPECT_TRUE(document.IsEmpty()) << c.name;
      EXPECT_NE(document.ParseErrorCode(), 0) << c.name;
    }
  }
}

// In recovery a text that is not well-formed is read as far as it can be: what comes before
// and after a fault stays, and the fault is named.
TEST(XmlDocumentTest, RecoveryReadsPastFaults) {
  // In "unclosed element" the second t takes the third one inside, so its text is "bd" and the
  // inner element still appears on its own as "d". In "truncated" the letter after the last open
  // tag is lost, which leaves an empty title behind the bar.
  struct Case {
    const char* name;
    std::string text;
    std::string titles;  // of every <t>, joined by "|"
  } cases[] = {
      {"bad character reference", "<r><t>a</t><t>b &#xD800; c</t><t>d</t></r>", "a|b  c|d"},
      {"undeclared entity", "<r><t>a</t><t>&auml;</t><t>d</t></r>", "a||d"},
      {"unclosed element", "<r><t>a</t><t>b<t>d</t></r>", "a|bd|d"},
      {"truncated", "<r><t>a</t><t>b", "a|"},
      {"stray ampersand", "<r><t>a & b</t><t>d</t></r>", "a  b|d"},
  };
  for (const Case& c : cases) {
    XmlDocument strict;
    // Shows that the text really is malformed and that recovery is off unless it is asked for.
    EXPECT_FALSE(strict.LoadXml(c.text)) << c.name;
    XmlDocument document;
    document.SetRecovery(true);
    // SetRecovery must come before the load, since it changes how the text is parsed.
    ASSERT_TRUE(document.LoadXml(c.text)) << c.name;
    EXPECT_EQ(document.ParseErrorCode(), 0) << c.name;
    // The error code stays 0 after a recovered load, so RecoveredFault is the one sign that
    // something was skipped.
    EXPECT_NE(document.RecoveredFault(), "") << c.name;
    std::string titles;
    const XmlNodeList list = document.GetElementsByTagName("t");
    for (int32_t i = 0; i < list.Length(); ++i) titles += (i > 0 ? "|" : "") + list.Item(i).Text();
    EXPECT_EQ(titles, c.titles) << c.name;
  }
  // A clean text names no fault, and a text without a root element still fails.
  XmlDocument document;
  document.SetRecovery(true);
  ASSERT_TRUE(document.LoadXml("<r><t>a</t></r>"));
  EXPECT_EQ(document.RecoveredFault(), "");
  EXPECT_FALSE(document.LoadXml("no markup at all"));
  EXPECT_TRUE(document.IsEmpty());
  // No root element means no document, so the failed load reports its error in the usual way and
  // leaves no recovered fault.
  EXPECT_EQ(document.RecoveredFault(), "");
}

// Recovery keeps every rule against hostile input: nothing fetched or expanded, and the limit on
// one text still refuses the document.
TEST(XmlDocumentTest, HostileInputsInRecovery) {
  for (const HostileCase& c : HostileCases()) {
    XmlDocument document;
    document.SetRecovery(true);
    // Whether recovery makes a document of the other inputs is left open, so the result is checked
    // for the oversized text only.
    const bool loaded = document.LoadBytes(c.bytes);
    const std::string text = document.DocumentElement().Text();
    EXPECT_EQ(text.find("root:"), std::string::npos) << c.name;
    // An expanded entity bomb would reach gigabytes, so this bound separates a harmless remainder
    // from an expansion.
    EXPECT_LT(text.size(), 4096u) << c.name;
    if (std::string_view(c.name) == "50 MB single text") {
      EXPECT_FALSE(loaded);
      EXPECT_TRUE(document.IsEmpty());
    }
  }
}

}  // namespace
}  // namespace common
