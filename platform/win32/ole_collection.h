// The walk of an automation collection for WBEMCOLLECTION_ENUMERATE on Windows.
#ifndef PLATFORM_WIN32_OLE_COLLECTION_H_
#define PLATFORM_WIN32_OLE_COLLECTION_H_

#include <cstdint>

namespace platform {

// collection: an IUnknown* that offers IEnumVARIANT; items: a SAFEARRAY** of VARIANTs with one
// dimension. Fills the array from its lower bound with the enumerator's items (full copies)
// until either ends; -1 when the walk ran, 0 when it could not start (no collection, no
// elements, no enumerator, a failed Reset).
int32_t EnumerateOleCollection(void* collection, void** items);

}  // namespace platform

#endif  // PLATFORM_WIN32_OLE_COLLECTION_H_
