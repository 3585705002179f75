// A guide whose declared encoding the converter does not take is read as Windows-1252, not as
// ISO-8859-1: the signs that only the code page has (euro sign, low and curly quotes) survive.
#include <gtest/gtest.h>

#include <string>

#include "platform/fake/fake_platform.h"
#include "tests/support/test_support.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/import/guide_import.h"
#include "tvguide/import/guide_tree_import.h"

namespace tvguide {
namespace {

using testing_support::TempDir;
using testing_support::WriteWholeFile;

// Windows-1252: euro sign, low quote, curly quotes, dagger, a-umlaut.
constexpr char kTitle[] = "\x80 \x84\x93\x94 \x86 \xE4";

TEST(GuideUnknownEncodingTest, ReadAsWindows1252ThroughTreeAndImport) {
  const char* const names[] = {
      "x-no-such-charset",                             // unknown to the converter
      "ISO-8859-15//TRANSLIT",                         // a suffix: refused, as an unknown name
      "a-name-far-longer-than-any-charset-name-is-1",  // beyond the longest plain name
      "UTF-7 ",                                        // a blank: no plain name
  };
  platform::FakePlatform fake;
  TempDir dir;
  const std::string guide = dir.File("guide.xml");
  const std::string database = dir.File("TV.mdb");
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(WriteWholeFile(
        guide, std::string("<?xml version='1.0' encoding='") + name +
                   "'?><tv><channel id='c'><display-name>" + kTitle +
                   "</display-name></channel><programme start='20050105201500' channel='c'>"
                   "<title>" +
                   kTitle + "</title></programme></tv>"));
    common::XmlDocument document;
    ASSERT_TRUE(ReadGuideDocument(fake.platform.files, document, guide));
    EXPECT_EQ(document.GetElementsByTagName("title").Item(0).Text(), kTitle);

    ASSERT_TRUE(WriteWholeFile(database, ""));
    ASSERT_EQ(ImportGuideFile(fake.platform.files, fake.clock, guide, database),
              ImportFault::kNone);
    GuideDatabase opened = OpenGuideDatabase(database);
    Recordset shows = OpenQuery(opened, "SELECT Titel FROM TVDaten", kSnapshot);
    EXPECT_EQ(FieldText(shows, 0), kTitle);
    Recordset senders = OpenQuery(opened, "SELECT SenderName FROM Sender", kSnapshot);
    EXPECT_EQ(FieldText(senders, 0), kTitle);
  }
}

}  // namespace
}  // namespace tvguide
