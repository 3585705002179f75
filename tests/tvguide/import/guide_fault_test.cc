// The guide database when things go wrong around it: an import killed at any point, a full disk,
// a read-only file or folder, a file replaced under the meters. The database always passes
// SQLite's integrity check and holds the old guide or the new one, never a mix.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "platform/fake/fake_platform.h"
#include "platform/profile_file.h"
#include "tests/support/guide_contents.h"
#include "tests/support/test_support.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/import/guide_import.h"

namespace tvguide {
namespace {

using testing_support::ReadWholeFile;
using testing_support::TempDir;
using testing_support::TestDataPath;
using testing_support::WriteWholeFile;

std::string Contents(const std::string& database) {
  return testing_support::GuideContents(database);
}

bool IntegrityOk(const std::string& contents) {
  return testing_support::GuideIntegrityOk(contents);
}

// Reads through the same calls as the product. When there is no row to read, the result is " 0",
// the text the tests below compare with.
std::string FirstChannel(const std::string& database) {
  GuideDatabase opened = OpenGuideDatabase(database);
  const std::string name =
      FieldText(OpenQuery(opened, "SELECT SenderID FROM Sender ORDER BY ID", kSnapshot), 0);
  opened.Close();
  return name;
}

class GuideFaultTest : public ::testing::Test {
 protected:
  // A database holding a small guide (one channel) at `path`; its contents.
  std::string MakeOldGuide(const std::string& path) {
    // SQLite takes a file of no bytes as an empty database, so the first import starts from
    // nothing.
    EXPECT_TRUE(WriteWholeFile(path, ""));
    EXPECT_TRUE(Import(TestDataPath("xmltv/jellyfin-MultilanguageData.xml"), path));
    const std::string contents = Contents(path);
    // Looks for a separator line followed by a row that starts with ID 1. Without a channel in the
    // old guide, the later comparisons of old and new contents would prove little.
    EXPECT_NE(contents.find("\n--\n1|"), std::string::npos) << "the old guide has no channel";
    return contents;
  }
  bool Import(const std::string& guide, const std::string& database) {
    return ImportGuideFile(fake_.files, fake_.clock, guide, database) == ImportFault::kNone;
  }

  platform::FakePlatform fake_;
  TempDir dir_;
  std::string database_ = dir_.File("TV.mdb");
  std::string big_guide_ = TestDataPath("xmltv/jellyfin-UK_Data.xml");
};

TEST_F(GuideFaultTest, ImportKilledAtAnyPointLeavesTheOldOrTheNewGuide) {
  const std::string old_path = dir_.File("old.mdb");
  const std::string old_contents = MakeOldGuide(old_path);
  // Kept as bytes so that each round below starts from an identical file.
  const std::string old_bytes = ReadWholeFile(old_path);
  ASSERT_TRUE(IntegrityOk(old_contents));
  const std::string fresh = dir_.File("fresh.mdb");
  // The timed import runs on a copy of the old database, so it does the same work as the children:
  // replacing the small guide by the big one.
  ASSERT_TRUE(WriteWholeFile(fresh, old_bytes));
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(Import(big_guide_, fresh));
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - started);
  const std::string new_contents = Contents(fresh);
  // If both guides read alike, the loop could not tell which of them a kill left behind.
  ASSERT_NE(new_contents, old_contents);

  // Kills spread over the whole import and a little after it.
  const int64_t span = std::min<int64_t>(took.count() * 11 / 10, 3'000'000);
  // The fixed seed gives the same numbers in each run, but the delays also depend on the measured
  // span.
  std::mt19937 random(20261222);
  int old_seen = 0, new_seen = 0;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    // A journal left by the last round's child belongs to that round's file. SQLite would play it
    // back into the fresh copy and spoil it. In the first round there is nothing to remove, which
    // is no error.
    std::filesystem::remove(database_ + "-journal");
    ASSERT_TRUE(WriteWholeFile(database_, old_bytes));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const bool imported = Import(big_guide_, database_);
      // _exit ends the child without the destructors and exit handlers it took over from the test
      // process, which still needs its folder.
      _exit(imported ? 0 : 1);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % span));
    // A child that has already finished is not reaped until waitpid, so its pid still belongs to
    // it and the signal does no harm.
    kill(child, SIGKILL);
    int status = 0;
    // Only after this is the child surely gone and its file locks released, so the database can be
    // read.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string contents = Contents(database_);
    ASSERT_TRUE(IntegrityOk(contents)) << contents.substr(0, 200);
    if (contents == old_contents) {
      ++old_seen;
    } else {
      ASSERT_EQ(contents, new_contents) << "neither the old nor the new guide";
      ++new_seen;
    }
  }
  // If no round kept the old guide, every kill came after the commit and the loop tested nothing.
  // The new guide need not turn up, since all kills may fall before the commit.
  EXPECT_GT(old_seen, 0);
}

// Mounts a tmpfs of 1 MB for the test, when it runs as root and may mount.
class SmallDiskTest : public GuideFaultTest {
 protected:
  void SetUp() override {
    // A skip in SetUp still runs TearDown, so mounted_ stays false until the mount has worked.
    if (geteuid() != 0) GTEST_SKIP() << "a 1 MB tmpfs needs root";
    mount_point_ = dir_.File("disk");
    std::filesystem::create_directory(mount_point_);
    if (mount("tmpfs", mount_point_.c_str(), "tmpfs", 0, "size=1m") != 0) {
      GTEST_SKIP() << "this system does not let the tests mount a tmpfs";
    }
    mounted_ = true;
  }
  void TearDown() override {
    // Detaching works even while a file on the mount is still open. It must come before dir_ is
    // destroyed, as the mount point lies inside that folder.
    if (mounted_) umount2(mount_point_.c_str(), MNT_DETACH);
  }
  // Fills the disk with a file until no byte more fits.
  void FillDisk() {
    FILE* filler = std::fopen((mount_point_ + "/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::string block(4096, 'x');
    // A short write means that the disk has no room for another block of 4096 bytes.
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size()) {
    }
    std::fclose(filler);
    std::filesystem::resize_file(mount_point_ + "/filler",
                                 std::filesystem::file_size(mount_point_ + "/filler"));
  }

  std::string mount_point_;
  bool mounted_ = false;
};

TEST_F(SmallDiskTest, FullDiskKeepsTheOldGuideTheSettingsAndTheFeedCache_NeedsRootForA1MbTmpfs) {
  const std::string database = mount_point_ + "/TV.mdb";
  const std::string old_contents = MakeOldGuide(database);
  ASSERT_TRUE(IntegrityOk(old_contents));
  const std::string settings = mount_point_ + "/Rendel2.ini";
  ASSERT_TRUE(platform::WriteProfileString(settings, "Sites", "news", "http://a/rss"));
  ASSERT_TRUE(platform::WriteProfileString(settings, "LastDL", "news", "46378.8"));
  const std::string settings_before = ReadWholeFile(settings);
  const std::string cache = mount_point_ + "/news.xml";
  ASSERT_TRUE(fake_.files.WriteFileAtomic(cache, "<rss/>"));
  // Everything that must survive is written before this call. From here on the writes need more
  // room than is left, and each must fail with its old file unchanged.
  FillDisk();

  EXPECT_FALSE(Import(big_guide_, database));
  EXPECT_EQ(Contents(database), old_contents);
  // The value of 8192 bytes is as long as two of the filler's blocks, so the new settings cannot
  // fit into a little space left over.
  EXPECT_FALSE(platform::WriteProfileString(settings, "LastDL", "news", std::string(8192, '4')));
  EXPECT_FALSE(
      platform::WriteProfileSection(settings, "Sites", {"news=" + std::string(8192, 'h')}));
  // The registry stand-in's one write: removing a key's section.
  EXPECT_FALSE(platform::DeleteProfileSection(settings, "Sites"));
  EXPECT_EQ(ReadWholeFile(settings), settings_before);
  EXPECT_FALSE(fake_.files.WriteFileAtomic(cache, std::string(8192, 'x')));
  EXPECT_EQ(ReadWholeFile(cache), "<rss/>");
  EXPECT_FALSE(Import(TestDataPath("xmltv/xmltv-test.xml"), database));
  EXPECT_EQ(Contents(database), old_contents);
  // Nothing half-written is left beside the files.
  for (const auto& entry : std::filesystem::directory_iterator(mount_point_)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "TV.mdb" || name == "Rendel2.ini" || name == "news.xml" ||
                name == "filler" || name == "TV.mdb-journal")
        << name;
  }
}

TEST_F(SmallDiskTest, ReadOnlyDatabaseFileAndFolderKeepTheOldGuide_NeedsRootForA1MbTmpfs) {
  const std::string old_contents = MakeOldGuide(mount_point_ + "/TV.mdb");
  // The same files seen through a read-only mount of the folder.
  const std::string read_only = dir_.File("read-only");
  std::filesystem::create_directory(read_only);
  ASSERT_EQ(mount(mount_point_.c_str(), read_only.c_str(), nullptr, MS_BIND, nullptr), 0);
  // Linux ignores the read-only flag when a bind mount is made, so a second call has to set it on
  // the existing mount.
  const bool remounted =
      mount(nullptr, read_only.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  const std::string database = read_only + "/TV.mdb";
  if (remounted) {
    EXPECT_FALSE(Import(TestDataPath("xmltv/xmltv-test.xml"), database));
    // The meters still read the guide.
    const std::string first = FirstChannel(mount_point_ + "/TV.mdb");
    // First shows that the guide can be read by the writable path, so that two equal failures do
    // not pass as a match in the next check.
    EXPECT_NE(first, " 0");
    EXPECT_EQ(FirstChannel(database), first);
  }
  // Unmounted before the assertion, which would leave the test and keep the mount inside the
  // temporary folder.
  umount2(read_only.c_str(), MNT_DETACH);
  ASSERT_TRUE(remounted) << "the bind mount could not be made read-only";
  EXPECT_EQ(Contents(mount_point_ + "/TV.mdb"), old_contents);
}

// As root every file is writable, so only a mount makes a read-only one (the test above).
TEST_F(GuideFaultTest, ReadOnlyDatabaseFileOrFolderKeepsTheOldGuide_NeedsAnotherUserThanRoot) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes to read-only files and folders";
  const std::string folder = dir_.File("ro");
  std::filesystem::create_directory(folder);
  const std::string database = folder + "/TV.mdb";
  const std::string old_contents = MakeOldGuide(database);
  // The first round protects only the file, the second only the folder, where SQLite then cannot
  // create its journal.
  for (const bool whole_folder : {false, true}) {
    SCOPED_TRACE(whole_folder ? "folder" : "file");
    chmod(whole_folder ? folder.c_str() : database.c_str(), whole_folder ? 0555 : 0444);
    EXPECT_FALSE(Import(TestDataPath("xmltv/xmltv-test.xml"), database));
    // Both modes are put back whichever was changed, so the next round differs in one thing only
    // and the folder can be deleted at the end.
    chmod(folder.c_str(), 0755);
    chmod(database.c_str(), 0644);
    EXPECT_EQ(Contents(database), old_contents);
  }
}

TEST_F(GuideFaultTest, DatabaseReplacedWhileTheMetersRunIsReadAfresh) {
  const std::string other = dir_.File("other.mdb");
  ASSERT_TRUE(WriteWholeFile(other, ""));
  ASSERT_TRUE(Import(TestDataPath("xmltv/xmltv-test.xml"), other));
  MakeOldGuide(database_);
  const auto first_channel = [this] {
    GuideDatabase opened = OpenGuideDatabase(database_);
    const std::string name =
        FieldText(OpenQuery(opened, "SELECT SenderName FROM Sender ORDER BY ID", kSnapshot), 0);
    opened.Close();
    return name;
  };
  const std::string before = first_channel();
  // Replaced while a recordset is open: that open goes on reading the file it opened.
  GuideDatabase held = OpenGuideDatabase(database_);
  Recordset shows = OpenQuery(held, "SELECT SenderName FROM Sender ORDER BY ID", kSnapshot);
  ASSERT_EQ(FieldText(shows, 0), before);
  // rename puts another file under the name, while an open descriptor stays with the old one. So
  // the held recordset must still give the old channel, and only a new open sees the other guide.
  ASSERT_EQ(std::rename(other.c_str(), database_.c_str()), 0);
  EXPECT_EQ(FieldText(shows, 0), before);
  shows.MoveNext();
  shows.Close();
  held.Close();
  EXPECT_NE(first_channel(), before);
  // Replaced by something that is no database at all: nothing to read, nothing written.
  ASSERT_TRUE(WriteWholeFile(dir_.File("junk"), std::string(5000, '\x17')));
  ASSERT_EQ(std::rename(dir_.File("junk").c_str(), database_.c_str()), 0);
  EXPECT_EQ(first_channel(), " 0");
  // The failed open must not have treated the junk as an empty database and written a new one over
  // it.
  EXPECT_EQ(ReadWholeFile(database_), std::string(5000, '\x17'));
}

}  // namespace
}  // namespace tvguide
