/*
 * Passes messages to the host through one callback shared by the whole process; Send answers 0
 * without calling anything while no callback is set or when the window is 0.
 */
#include "platform/posix/posix_services.h"

namespace platform {
namespace {

class PosixHostChannelImpl final : public HostChannel {
 public:
  void SetCallback(HostCallback callback) override { callback_ = callback; }
  intptr_t Send(intptr_t window, uint32_t message, intptr_t wparam, intptr_t lparam) override {
    if (window == 0 || callback_ == nullptr) return 0;
    return callback_(window, message, wparam, lparam);
  }

 private:
  HostCallback callback_ = nullptr;
};

}  // namespace

HostChannel& PosixHostChannel() {
  static PosixHostChannelImpl host;
  return host;
}

}  // namespace platform
