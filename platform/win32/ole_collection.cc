/*
 * Copies the items of an automation collection into the caller's array of VARIANTs. The array is
 * checked before the enumerator is requested, so a refusal there leaves nothing to release; from
 * then on every way out releases the enumerator.
 */
#include "platform/automation_collection.h"

#include <windows.h>
// After windows.h:
#include <oaidl.h>
#include <oleauto.h>

namespace platform {

int32_t EnumerateOleCollection(void* collection, void** items) {
  auto* unknown = static_cast<IUnknown*>(collection);
  if (unknown == nullptr || items == nullptr || *items == nullptr) return 0;
  SAFEARRAY* array = static_cast<SAFEARRAY*>(*items);
  LONG lower = 0;
  LONG upper = -1;
  VARTYPE type = VT_EMPTY;
  // An array with bounds 0 and -1 has no elements and is refused here.
  if (SafeArrayGetDim(array) != 1 || FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
      FAILED(SafeArrayGetUBound(array, 1, &upper)) || upper < lower ||
      FAILED(SafeArrayGetVartype(array, &type)) || type != VT_VARIANT) {
    return 0;
  }
  IEnumVARIANT* enumerator = nullptr;
  if (FAILED(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator))) ||
      enumerator == nullptr) {
    return 0;
  }
  if (FAILED(enumerator->Reset())) {
    enumerator->Release();
    return 0;
  }
  // 64-bit positions: an upper bound at the end of the 32-bit range must not wrap.
  for (int64_t index = lower; index <= upper; ++index) {
    VARIANT item;
    VariantInit(&item);
    ULONG fetched = 0;
    // Next returns S_FALSE once the collection runs out; elements not reached keep what they held.
    if (enumerator->Next(1, &item, &fetched) != S_OK || fetched != 1) {
      VariantClear(&item);
      break;
    }
    LONG position = static_cast<LONG>(index);
    SafeArrayPutElement(array, &position, &item);  // copies the variant
    // The array owns its copy, so this one must be cleared each round or its string or object
    // would leak.
    VariantClear(&item);
  }
  enumerator->Release();
  return -1;
}

}  // namespace platform
