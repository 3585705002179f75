// The export WBEMCOLLECTION_ENUMERATE over the real automation types: a collection that offers
// IEnumVARIANT and a SAFEARRAY of VARIANTs passed by reference.
#include <windows.h>
// After windows.h:
#include <gtest/gtest.h>
#include <oaidl.h>
#include <oleauto.h>

#include <vector>

#include "include/meter_plugin.h"

namespace {

// Numbers 1..count, one per Next; counts its references so that the test sees it released.
class NumberEnumerator final : public IEnumVARIANT {
 public:
  // With offers false the object refuses IEnumVARIANT but still answers as IUnknown; with resets
  // false its Reset reports failure. These are the two ways a walk can fail to start.
  explicit NumberEnumerator(int count, bool offers = true, bool resets = true)
      : count_(count), offers_(offers), resets_(resets) {}

  // One pointer serves both interfaces because IEnumVARIANT derives from IUnknown. Each success
  // adds a reference that the caller has to release, and a refusal clears the output pointer.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (id == IID_IUnknown || (offers_ && id == IID_IEnumVARIANT)) {
      *out = static_cast<IEnumVARIANT*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // Nothing is deleted at zero, because the tests keep these objects on the stack.
  ULONG STDMETHODCALLTYPE Release() override { return --references_; }
  // Hands out as many numbers as are left and returns S_FALSE when that is fewer than wanted. With
  // a count of 2 and 3 wanted, the items are 1 and 2 and fetched becomes 2.
  HRESULT STDMETHODCALLTYPE Next(ULONG wanted, VARIANT* items, ULONG* fetched) override {
    ULONG given = 0;
    while (given < wanted && next_ < count_) {
      VariantInit(&items[given]);
      items[given].vt = VT_I4;
      items[given].lVal = ++next_;
      ++given;
    }
    if (fetched != nullptr) *fetched = given;
    return given == wanted ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
  // The position goes back to the start even when failure is reported.
  HRESULT STDMETHODCALLTYPE Reset() override {
    next_ = 0;
    return resets_ ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumVARIANT**) override { return E_NOTIMPL; }

  ULONG references() const { return references_; }

 private:
  int count_;
  bool offers_;
  bool resets_;
  int next_ = 0;
  // The first reference belongs to the test, so balanced AddRef and Release calls end at 1 again.
  ULONG references_ = 1;
};

// The array's elements as numbers; -1 for an element that holds none.
std::vector<long> Numbers(SAFEARRAY* array) {
  // With the upper bound preset below the lower one, the loop does not run if neither bound can be
  // read.
  LONG lower = 0, upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  std::vector<long> numbers;
  for (LONG i = lower; i <= upper; ++i) {
    VARIANT item;
    VariantInit(&item);
    // SafeArrayGetElement copies the element, so the VariantClear below frees the copy and leaves
    // the array intact.
    SafeArrayGetElement(array, &i, &item);
    numbers.push_back(item.vt == VT_I4 ? item.lVal : -1);
    VariantClear(&item);
  }
  return numbers;
}

TEST(OleEnumerateTest, FillsTheArrayFromItsLowerBoundAsFarAsBothGo) {
  struct Case {
    int collection;
    std::vector<long> expected;
  };
  // Five numbers stop at the array's end, two leave the third element empty, and none leaves all
  // three empty; Numbers shows an empty element as -1.
  for (const Case& c : {Case{5, {1, 2, 3}}, Case{2, {1, 2, -1}}, Case{0, {-1, -1, -1}}}) {
    SAFEARRAYBOUND bounds{3, 1};  // elements 1 to 3, as the process watch sizes it
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bounds);
    ASSERT_NE(array, nullptr);
    NumberEnumerator collection(c.collection);
    EXPECT_EQ(WBEMCOLLECTION_ENUMERATE(static_cast<IUnknown*>(&collection),
                                       reinterpret_cast<void**>(&array)),
              -1);
    EXPECT_EQ(Numbers(array), c.expected) << c.collection << " items";
    EXPECT_EQ(collection.references(), 1u) << "the enumerator is released";
    SafeArrayDestroy(array);
  }
}

TEST(OleEnumerateTest, AWalkThatCannotStartGivesZero) {
  SAFEARRAYBOUND bounds{2, 1};
  SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 1, &bounds);
  // A vector without elements has no place for even the first number.
  SAFEARRAY* empty = SafeArrayCreateVector(VT_VARIANT, 0, 0);
  NumberEnumerator plain(3);
  NumberEnumerator no_enumerator(3, false);
  NumberEnumerator no_reset(3, true, false);
  EXPECT_EQ(WBEMCOLLECTION_ENUMERATE(nullptr, reinterpret_cast<void**>(&array)), 0);
  EXPECT_EQ(WBEMCOLLECTION_ENUMERATE(static_cast<IUnknown*>(&plain), nullptr), 0);
  EXPECT_EQ(
      WBEMCOLLECTION_ENUMERATE(static_cast<IUnknown*>(&plain), reinterpret_cast<void**>(&empty)),
      0);
  EXPECT_EQ(WBEMCOLLECTION_ENUMERATE(static_cast<IUnknown*>(&no_enumerator),
                                     reinterpret_cast<void**>(&array)),
            0);
  EXPECT_EQ(
      WBEMCOLLECTION_ENUMERATE(static_cast<IUnknown*>(&no_reset), reinterpret_cast<void**>(&array)),
      0);
  // The failed Reset comes after the interface was obtained, so the reference has to be given back
  // on this path too.
  EXPECT_EQ(no_reset.references(), 1u);
  // Both elements are still empty, so none of the failed calls wrote to the array.
  EXPECT_EQ(Numbers(array), (std::vector<long>{-1, -1}));
  SafeArrayDestroy(array);
  SafeArrayDestroy(empty);
}

}  // namespace
