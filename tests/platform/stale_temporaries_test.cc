// A writer killed during an atomic write leaves its temporary beside the file; the next write of
// that file removes such remains, but only its own kind and only old ones.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "platform/platform.h"
#include "platform/temporary_names.h"
#include "tests/support/test_support.h"

namespace platform {
namespace {

using testing_support::TempDir;
using testing_support::WriteWholeFile;

static_assert(kStaleTemporarySeconds < 24 * 1000 * 3600, "the old remains below are old enough");

std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

TEST(StaleTemporariesTest, NextWriteRemovesOnlyOldTemporariesOfThatFile) {
  TempDir dir;
  const std::string cache = dir.File("news.xml");
  struct Left {
    const char* name;
    bool old;
    bool removed;
  };
  const Left left[] = {
      {"news.xml.tmp4242_17", true, true},       // a killed write of this file
      {"news.xml.tmp1_3993429161", true, true},  // another one
      {"news.xml.tmp4243_18", false, false},     // a write that may still be under way
      {"other.xml.tmp4242_17", true, false},     // another file's
      {"news.xml.tmp", true, false},             // not a name of ours
      {"news.xml.tmp12_x", true, false},
      {"news.xml.tmp4242_17.bak", true, false},
      {"news.xml.bak", true, false},
  };
  ASSERT_TRUE(NativeFiles().WriteFileAtomic(cache, "old"));
  for (const Left& l : left) {
    const std::string path = dir.File(l.name);
    ASSERT_TRUE(WriteWholeFile(path, "remains"));
    // Aged against the file's own write time, so the clock of the test plays no part; by far
    // more than the limit, so that a clock moved by a year does not either.
    if (l.old) {
      std::filesystem::last_write_time(
          path, std::filesystem::last_write_time(path) - std::chrono::hours(24 * 1000));
    }
  }
  ASSERT_TRUE(NativeFiles().WriteFileAtomic(cache, "new"));
  std::set<std::string> expected = {"news.xml"};
  for (const Left& l : left) {
    if (!l.removed) expected.insert(l.name);
  }
  EXPECT_EQ(Names(dir.path()), expected);
  EXPECT_EQ(NativeFiles().ReadFile(cache, 10), "new");
}

}  // namespace
}  // namespace platform
