// The thread runtime linked into the library keeps data per thread that called into it (a
// duplicate of the thread's handle, an event) and frees it when the thread ends, from the
// library's thread-storage callbacks. A host thread that unloads the library lives on, so its data
// would stay behind: the callbacks are run for it here, as the loader would at its end. Then the
// runtime's data for the whole process goes, which it would keep to the process's end.
#include "platform/library_unload.h"

#include <windows.h>

#include "platform/win32/this_module.h"

// The thread runtime's own release (scripts/thread_runtime/thread_release.c).
extern "C" void meters_release_thread_runtime(void);

namespace platform {
namespace {

bool ProcessIsEnding() {
  using Query = BOOLEAN(WINAPI*)();
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto query = ntdll == nullptr ? nullptr
                                      : reinterpret_cast<Query>(reinterpret_cast<void (*)()>(
                                            GetProcAddress(ntdll, "RtlDllShutdownInProgress")));
  // Unknown: do nothing, as at the process's end.
  return query == nullptr || query() != FALSE;
}

}  // namespace

void ReleaseThreadStateAtUnload() {
  if (ProcessIsEnding()) return;
  HMODULE module = ThisModule();
  if (module == nullptr) return;
  const auto* base = reinterpret_cast<const unsigned char*>(module);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  if (nt->Signature != IMAGE_NT_SIGNATURE) return;
  const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_TLS];
  if (entry.VirtualAddress == 0 || entry.Size < sizeof(IMAGE_TLS_DIRECTORY)) return;
  const auto* tls = reinterpret_cast<const IMAGE_TLS_DIRECTORY*>(base + entry.VirtualAddress);
  // AddressOfCallBacks holds an address, not a relative one; the list ends with a null entry.
  auto* callbacks = reinterpret_cast<PIMAGE_TLS_CALLBACK*>(tls->AddressOfCallBacks);
  for (; callbacks != nullptr && *callbacks != nullptr; ++callbacks) {
    (*callbacks)(module, DLL_THREAD_DETACH, nullptr);
  }
  // Last: the thread's end above still used the runtime's key table.
  meters_release_thread_runtime();
}

}  // namespace platform
