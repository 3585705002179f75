// The walk of a host's automation collection for WBEMCOLLECTION_ENUMERATE on Windows, where the
// host hands in system objects; only platform/win32 knows their types.
#ifndef PLATFORM_AUTOMATION_COLLECTION_H_
#define PLATFORM_AUTOMATION_COLLECTION_H_

#include <cstdint>

namespace platform {

#ifdef _WIN32
// collection: an IUnknown* that offers IEnumVARIANT; items: a SAFEARRAY** of VARIANTs with one
// dimension. Fills the array from its lower bound with the enumerator's items (full copies)
// until either ends; -1 when the walk ran, 0 when it could not start (no collection, no
// elements, no enumerator, a failed Reset).
int32_t EnumerateOleCollection(void* collection, void** items);
#endif

}  // namespace platform

#endif  // PLATFORM_AUTOMATION_COLLECTION_H_
