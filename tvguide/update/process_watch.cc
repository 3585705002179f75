/*
 * Reduces the process table to the entries of one name and answers whether one is left, by way of
 * a collection walk made of callbacks. IsProcessRunning moves the matches into a ProcessSet,
 * WbemCollectionEnumerate copies them as variants into an array, and each variant is then tested
 * once more. The variants hold bare pointers into the set, so the set has to outlive the last look
 * at the array.
 */
#include "tvguide/update/process_watch.h"

#include <vector>

namespace tvguide {
namespace {

// The object set of one query: the matching processes, walked as a collection of objects. The
// set outlives every walk of it, so its one enumerator lives inside it.
class ProcessSet {
 public:
  // The callbacks capture nothing and reach the set only through self, which is why both self
  // pointers are set here.
  explicit ProcessSet(std::vector<platform::ProcessEntry> entries) : entries_(std::move(entries)) {
    collection_.self = this;
    collection_.enumerator = [](void* self) -> MeterEnumerator* {
      return &static_cast<ProcessSet*>(self)->enumerator_;
    };
    enumerator_.self = this;
    enumerator_.reset = [](void* self) {
      static_cast<ProcessSet*>(self)->position_ = 0;
      return int32_t{0};
    };
    enumerator_.next = [](void* self, MeterVariant* item) {
      ProcessSet* set = static_cast<ProcessSet*>(self);
      if (item == nullptr || set->position_ >= set->entries_.size()) return int32_t{1};
      *item = MeterVariant{};
      item->kind = kMeterVariantObject;
      // Stays valid because entries_ neither grows nor shrinks after construction.
      item->object = &set->entries_[set->position_++];
      return int32_t{0};
    };
    // Nothing to free: the enumerator is a member of the set.
    enumerator_.release = [](void*) {};
  }
  // A copy's self pointers would still lead to the original set.
  ProcessSet(const ProcessSet&) = delete;
  ProcessSet& operator=(const ProcessSet&) = delete;

  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  MeterCollection* NewEnum() { return &collection_; }

 private:
  std::vector<platform::ProcessEntry> entries_;
  size_t position_ = 0;
  MeterCollection collection_{};
  MeterEnumerator enumerator_{};
};

}  // namespace

bool IsProcessRunning(platform::ProcessTable& processes, const std::string& name) {
  std::vector<platform::ProcessEntry> found;
  for (platform::ProcessEntry& entry : processes.List()) {
    if (platform::ProcessNameMatches(entry, name)) found.push_back(std::move(entry));
  }
  ProcessSet set(std::move(found));
  const int32_t count = set.Count();
  if (count == 0) return false;

  std::vector<MeterVariant> elements(static_cast<size_t>(count));
  // Both bounds are inclusive: three matches give 1 to 3.
  MeterVariantArray items{1, count, elements.data()};
  if (WbemCollectionEnumerate(set.NewEnum(), &items) == 0) return false;

  bool running = false;
  for (const MeterVariant& item : elements) {
    if (item.kind == kMeterVariantEmpty) continue;
    if (item.kind != kMeterVariantObject || item.object == nullptr) break;
    // Every item is looked at, a match or not.
    if (platform::ProcessNameMatches(*static_cast<const platform::ProcessEntry*>(item.object),
                                     name)) {
      running = true;
    }
  }
  return running;
}

int32_t WbemCollectionEnumerate(MeterCollection* collection, MeterVariantArray* items) {
  if (collection == nullptr || collection->enumerator == nullptr) return 0;
  if (items == nullptr || items->elements == nullptr) return 0;
  if (items->upper_bound < items->lower_bound) return 0;

  MeterEnumerator* enumerator = collection->enumerator(collection->self);
  if (enumerator == nullptr) return 0;
  if (enumerator->next == nullptr || enumerator->reset == nullptr ||
      enumerator->reset(enumerator->self) != 0) {
    // An enumerator once obtained is released even when the walk cannot start.
    if (enumerator->release != nullptr) enumerator->release(enumerator->self);
    return 0;
  }
  // 64-bit positions: bounds near the ends of the 32-bit range must not wrap.
  const int64_t size = int64_t{items->upper_bound} - int64_t{items->lower_bound} + 1;
  for (int64_t index = 0; index < size; ++index) {
    // Fetched into a local first, so a next that reports the end leaves the array element as it
    // was.
    MeterVariant item{};
    if (enumerator->next(enumerator->self, &item) != 0) break;
    // Elements count from 0 whatever the lower bound: with bounds 1 to 3 the first item goes to
    // elements[0].
    items->elements[index] = item;
  }
  if (enumerator->release != nullptr) enumerator->release(enumerator->self);
  return -1;
}

}  // namespace tvguide
