// The host's side of the window messages: the callback every loaded plug-in gets. The plug-ins
// call it from inside their exports, on their own threads; it is safe from any thread.
#ifndef HOST_RUNNER_HOST_CALLBACK_H_
#define HOST_RUNNER_HOST_CALLBACK_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "include/meter_plugin.h"

namespace host {

// 39999 answers state_answer; 40024 answers the address of the folder text, which always ends
// with "/". Both stay in force until the next call.
void SetHostAnswers(intptr_t state_answer, const std::string& folder);

// The callback to hand to sethostcallback.
HostCallback HostWindowProcedure();

// Called, on the plug-in's thread, when a window asks for a redraw that is not yet pending.
// Empty: nobody listens.
void SetRedrawListener(std::function<void()> listener);

// The windows that asked for a redraw (40052) since the last call, in order, without repeats.
std::vector<intptr_t> TakeRedrawRequests();

// A feed a plug-in took despite faults (40200): the site's name and the fault, Windows-1252.
struct FeedFault {
  std::string site;
  std::string fault;
};
// Those told since the last call, in order, each once.
std::vector<FeedFault> TakeFeedFaults();

// Every message received, for diagnostics and tests.
struct ReceivedMessage {
  intptr_t window;
  uint32_t message;
};
std::vector<ReceivedMessage> ReceivedMessages();

}  // namespace host

#endif  // HOST_RUNNER_HOST_CALLBACK_H_
