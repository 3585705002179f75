/*
 * Takes the HostChannel through three stages, no callback, EchoHost registered, callback cleared,
 * and counts calls so that a 0 answered by the channel itself can be told from a call that reached
 * EchoHost.
 */
#include "platform/host_channel.h"

#include <gtest/gtest.h>

#include "platform/platform.h"

namespace platform {
namespace {

int calls = 0;

intptr_t EchoHost(intptr_t window, uint32_t message, intptr_t wparam, intptr_t lparam) {
  ++calls;
  return window + message + wparam + lparam;
}

TEST(HostChannelTest, AnswersThroughTheRegisteredCallback) {
  HostChannel& host = NativePlatform().host;
  calls = 0;
  EXPECT_EQ(host.Send(5, 39999, 0, 0), 0);  // nothing registered yet
  host.SetCallback(&EchoHost);
  EXPECT_EQ(host.Send(5, 39999, 1, 2), 5 + 39999 + 1 + 2);
  EXPECT_EQ(host.Send(0, 39999, 0, 0), 0);  // window 0 never reaches the host
  EXPECT_EQ(calls, 1);
  host.SetCallback(nullptr);
  EXPECT_EQ(host.Send(5, 39999, 0, 0), 0);
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace platform
