#include <windows.h>

#include "platform/win32/win32_services.h"

namespace platform {
namespace {

// The host is a window: its messages are real window messages.
class Win32HostChannelImpl final : public HostChannel {
 public:
  void SetCallback(HostCallback) override {}
  intptr_t Send(intptr_t window, uint32_t message, intptr_t wparam, intptr_t lparam) override {
    HWND hwnd = reinterpret_cast<HWND>(window);
    if (hwnd == nullptr || !IsWindow(hwnd)) return 0;
    return static_cast<intptr_t>(
        SendMessageA(hwnd, message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam)));
  }
};

}  // namespace

HostChannel& Win32HostChannel() {
  static Win32HostChannelImpl host;
  return host;
}

}  // namespace platform
