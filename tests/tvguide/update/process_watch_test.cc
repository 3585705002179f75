#include "tvguide/update/process_watch.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "tests/support/child_processes.h"
#include "tests/support/test_support.h"

namespace tvguide {
namespace {

// A collection of numbered items that counts what is asked of it.
class CountingCollection {
 public:
  explicit CountingCollection(int items) : items_(items) {
    collection_.self = this;
    collection_.enumerator = [](void* self) -> MeterEnumerator* {
      auto* owner = static_cast<CountingCollection*>(self);
      return owner->offer_enumerator_ ? &owner->enumerator_ : nullptr;
    };
    enumerator_.self = this;
    enumerator_.reset = [](void* self) {
      auto* owner = static_cast<CountingCollection*>(self);
      owner->position_ = 0;
      return owner->reset_fails_ ? int32_t{1} : int32_t{0};
    };
    enumerator_.next = [](void* self, MeterVariant* item) {
      auto* owner = static_cast<CountingCollection*>(self);
      ++owner->nexts_;
      if (owner->position_ >= owner->items_) return int32_t{1};
      *item = MeterVariant{kMeterVariantNumber, ++owner->position_, nullptr, nullptr};
      return int32_t{0};
    };
    enumerator_.release = [](void* self) { ++static_cast<CountingCollection*>(self)->releases_; };
  }

  MeterCollection* get() { return &collection_; }
  void OfferNoEnumerator() { offer_enumerator_ = false; }
  void FailReset() { reset_fails_ = true; }
  int nexts() const { return nexts_; }
  int releases() const { return releases_; }

 private:
  MeterCollection collection_{};
  MeterEnumerator enumerator_{};
  int items_;
  int position_ = 0;
  int nexts_ = 0;
  int releases_ = 0;
  bool offer_enumerator_ = true;
  bool reset_fails_ = false;
};

// Numbers of the elements; -7 marks an element the walk left alone.
std::vector<int64_t> Numbers(const std::vector<MeterVariant>& elements) {
  std::vector<int64_t> numbers;
  for (const MeterVariant& element : elements) {
    numbers.push_back(element.kind == kMeterVariantNumber ? element.number : -7);
  }
  return numbers;
}

TEST(WbemCollectionEnumerateTest, FillsUpToTheSmallerOfArrayAndCollection) {
  struct Case {
    int items;
    int32_t lower_bound;
    int elements;
    std::vector<int64_t> filled;
    int nexts;
  } cases[] = {
      {5, 1, 3, {1, 2, 3}, 3},  // items beyond the array are not fetched
      {2, 1, 3, {1, 2, -7}, 3},   {0, 1, 2, {-7, -7}, 1},
      {4, 0, 4, {1, 2, 3, 4}, 4}, {1, -3, 1, {1}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.items);
    CountingCollection collection(c.items);
    std::vector<MeterVariant> elements(static_cast<size_t>(c.elements));
    MeterVariantArray items{c.lower_bound, c.lower_bound + c.elements - 1, elements.data()};
    EXPECT_EQ(WbemCollectionEnumerate(collection.get(), &items), -1);
    EXPECT_EQ(Numbers(elements), c.filled);
    EXPECT_EQ(collection.nexts(), c.nexts);
    EXPECT_EQ(collection.releases(), 1);
  }
}

TEST(WbemCollectionEnumerateTest, ExportWalksTheSameWay) {
  CountingCollection collection(5);
  std::vector<MeterVariant> elements(3);
  MeterVariantArray items{1, 3, elements.data()};
  EXPECT_EQ(::WBEMCOLLECTION_ENUMERATE(collection.get(), &items), -1);
  EXPECT_EQ(Numbers(elements), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(::WBEMCOLLECTION_ENUMERATE(nullptr, &items), 0);
}

TEST(WbemCollectionEnumerateTest, WalksThatCannotStart) {
  std::vector<MeterVariant> elements(2);
  MeterVariantArray items{1, 2, elements.data()};
  EXPECT_EQ(WbemCollectionEnumerate(nullptr, &items), 0);

  CountingCollection collection(3);
  EXPECT_EQ(WbemCollectionEnumerate(collection.get(), nullptr), 0);
  MeterVariantArray empty{0, -1, elements.data()};
  EXPECT_EQ(WbemCollectionEnumerate(collection.get(), &empty), 0);
  MeterVariantArray no_storage{1, 2, nullptr};
  EXPECT_EQ(WbemCollectionEnumerate(collection.get(), &no_storage), 0);
  EXPECT_EQ(collection.releases(), 0);

  CountingCollection failing(3);
  failing.FailReset();
  EXPECT_EQ(WbemCollectionEnumerate(failing.get(), &items), 0);
  EXPECT_EQ(failing.nexts(), 0);
  EXPECT_EQ(failing.releases(), 1);

  CountingCollection closed(3);
  closed.OfferNoEnumerator();
  EXPECT_EQ(WbemCollectionEnumerate(closed.get(), &items), 0);
  EXPECT_EQ(Numbers(elements), (std::vector<int64_t>{-7, -7}));
}

TEST(IsProcessRunningTest, NameIgnoresCase) {
  platform::FakeProcessTable processes;
  EXPECT_FALSE(IsProcessRunning(processes, "xmltv.exe"));
  processes.SetRunning("perl");
  processes.SetRunning("XMLTV.EXE");
  processes.SetRunning("xmltv.exe");
  EXPECT_TRUE(IsProcessRunning(processes, "xmltv.exe"));
  EXPECT_FALSE(IsProcessRunning(processes, "xmltv"));
  EXPECT_FALSE(IsProcessRunning(processes, ""));
  processes.Stop("XMLTV.EXE");
  EXPECT_TRUE(IsProcessRunning(processes, "xmltv.exe"));
  processes.Stop("xmltv.exe");
  EXPECT_FALSE(IsProcessRunning(processes, "xmltv.exe"));
}

TEST(IsProcessRunningTest, SeesARealProcessUntilItEnds) {
  testing_support::TempDir dir;
  const std::string program = dir.File("WATCHED.EXE");
  std::filesystem::copy_file("/bin/sleep", program);
  // Another name than the grabber's, so that hosts tested beside it do not see a grabber run;
  // only this test's own children, so that tests beside it cannot interfere.
  testing_support::OwnChildrenProcessTable table;
  const std::optional<int64_t> pid = table.Spawn({{program, "600"}, "", ""});
  ASSERT_TRUE(pid.has_value());
  EXPECT_TRUE(IsProcessRunning(table, "watched.exe"));
  kill(static_cast<pid_t>(*pid), SIGKILL);
  ASSERT_TRUE(testing_support::BlockUntilEnded(*pid));
  EXPECT_FALSE(IsProcessRunning(table, "watched.exe"));  // ended, though not yet reaped
  table.Wait(*pid);
  EXPECT_TRUE(testing_support::ZombieChildren().empty());
}

}  // namespace
}  // namespace tvguide
