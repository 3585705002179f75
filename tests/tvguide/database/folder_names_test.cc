// The guide database in host folders whose names hold letters beyond ASCII and blanks: paths are
// Windows-1252 as the host hands them, and the database engine takes UTF-8 names on Windows.
#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "tests/support/test_support.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/database/guide_database_check.h"

namespace tvguide {
namespace {

// Folder names as a Windows user's would be: o-umlaut, the euro sign and a low quotation mark
// (the two last in 0x80-0x9F, where Windows-1252 and Latin-1 part), and blanks.
constexpr const char* kFolderNames[] = {"J\xF6rg M\xFCller", "Preis \x80", "\x84Zitat\x93",
                                        "mit Leerzeichen"};

TEST(GuideDatabaseFolderNamesTest, OpensTheFileTheFolderNameNames) {
  platform::FileSystem& files = platform::NativeFiles();
  for (const char* name : kFolderNames) {
    SCOPED_TRACE(name);
    testing_support::TempDir dir;
    const std::string folder = dir.path() + "/" + name + "/plugins/Lumora";
    ASSERT_TRUE(files.CreateDirectories(folder));
    const std::string path = folder + "/TV.mdb";
    ASSERT_TRUE(files.WriteFileAtomic(path, ""));
    {
      GuideDatabase database = OpenGuideDatabase(path);
      EXPECT_TRUE(database.IsOpen());
      database.Close();
    }
    // The empty file got its tables: the engine opened this file, not one of a garbled name.
    const std::optional<std::string> bytes = files.ReadFile(path, size_t{1} << 24);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->substr(0, 15), "SQLite format 3");
    EXPECT_EQ(CheckGuideDatabase(files, path), DatabaseFault::kNone);
  }
}

}  // namespace
}  // namespace tvguide
