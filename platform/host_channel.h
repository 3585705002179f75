// Window messages to the host, through the callback it registers with sethostcallback.
#ifndef PLATFORM_HOST_CHANNEL_H_
#define PLATFORM_HOST_CHANNEL_H_

#include <cstdint>

#include "include/meter_plugin.h"

namespace platform {

class HostChannel {
 public:
  virtual ~HostChannel() = default;
  virtual void SetCallback(HostCallback callback) = 0;
  // The host's answer; 0 for window 0 or when no callback is registered.
  virtual intptr_t Send(intptr_t window, uint32_t message, intptr_t wparam, intptr_t lparam) = 0;
};

}  // namespace platform

#endif  // PLATFORM_HOST_CHANNEL_H_
