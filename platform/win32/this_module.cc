#include "platform/win32/this_module.h"

namespace platform {

HMODULE ThisModule() {
  HMODULE module = nullptr;
  // The address of this function lies in the module that linked it; its count stays as it is.
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&ThisModule), &module);
  return module;
}

}  // namespace platform
