#include "host/host_callback.h"

#include <algorithm>

namespace host {
namespace {

struct HostAnswers {
  intptr_t state_answer = 1;
  std::string folder;
  std::vector<intptr_t> redraw;
  std::vector<ReceivedMessage> received;
};

HostAnswers& Answers() {
  static HostAnswers* answers = new HostAnswers;
  return *answers;
}

intptr_t Procedure(intptr_t window, uint32_t message, intptr_t, intptr_t) {
  HostAnswers& answers = Answers();
  if (answers.received.size() < 10000) answers.received.push_back({window, message});
  switch (message) {
    case kHostStateQueryMessage:
      return answers.state_answer;
    case kHostFolderMessage:
      return reinterpret_cast<intptr_t>(answers.folder.c_str());
    case kHostRedrawMessage:
      if (std::find(answers.redraw.begin(), answers.redraw.end(), window) == answers.redraw.end()) {
        answers.redraw.push_back(window);
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace

void SetHostAnswers(intptr_t state_answer, const std::string& folder) {
  HostAnswers& answers = Answers();
  answers.state_answer = state_answer;
  answers.folder = folder;
  if (answers.folder.empty() || answers.folder.back() != '/') answers.folder += '/';
}

HostCallback HostWindowProcedure() { return &Procedure; }

std::vector<intptr_t> TakeRedrawRequests() {
  std::vector<intptr_t> taken;
  taken.swap(Answers().redraw);
  return taken;
}

std::vector<ReceivedMessage> ReceivedMessages() { return Answers().received; }

}  // namespace host
