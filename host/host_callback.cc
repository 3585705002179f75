/*
 * Answers the messages plug-ins send to the host and collects their redraw requests. Plug-in
 * threads enter through Procedure, while the host sets the answers and fetches the requests
 * through the other functions. All of them share one HostAnswers object and take its mutex.
 */
#include "host/host_callback.h"

#include <algorithm>
#include <mutex>

namespace host {
namespace {

// The plug-ins call in from their own threads (one per library), so every answer is taken under
// the lock.
struct HostAnswers {
  std::mutex mutex;
  intptr_t state_answer = 1;
  std::string folder;
  std::vector<intptr_t> redraw;
  std::vector<ReceivedMessage> received;
  std::function<void()> on_redraw;
};

HostAnswers& Answers() {
  // Allocated once and not freed, so a plug-in thread that calls in during process exit still
  // finds the mutex.
  static HostAnswers* answers = new HostAnswers;
  return *answers;
}

intptr_t Procedure(intptr_t window, uint32_t message, intptr_t, intptr_t) {
  HostAnswers& answers = Answers();
  std::lock_guard<std::mutex> lock(answers.mutex);
  // The log stops growing at 10000 entries; later messages are still answered.
  if (answers.received.size() < 10000) answers.received.push_back({window, message});
  switch (message) {
    case kHostStateQueryMessage:
      return answers.state_answer;
    case kHostFolderMessage:
      // Stays valid: the folder is set once, before any plug-in is called.
      return reinterpret_cast<intptr_t>(answers.folder.c_str());
    case kHostRedrawMessage:
      if (std::find(answers.redraw.begin(), answers.redraw.end(), window) == answers.redraw.end()) {
        answers.redraw.push_back(window);
        // Runs with the mutex held, so a listener must not call this module's functions, which
        // would lock it again. It fires once per window until TakeRedrawRequests empties the list.
        if (answers.on_redraw) answers.on_redraw();
      }
      return 0;
    default:
      return 0;
  }
}

}  // namespace

void SetHostAnswers(intptr_t state_answer, const std::string& folder) {
  HostAnswers& answers = Answers();
  std::lock_guard<std::mutex> lock(answers.mutex);
  answers.state_answer = state_answer;
  answers.folder = folder;
  // "/srv/m" becomes "/srv/m/", and an empty folder becomes "/".
  if (answers.folder.empty() || answers.folder.back() != '/') answers.folder += '/';
}

HostCallback HostWindowProcedure() { return &Procedure; }

void SetRedrawListener(std::function<void()> listener) {
  HostAnswers& answers = Answers();
  std::lock_guard<std::mutex> lock(answers.mutex);
  answers.on_redraw = std::move(listener);
}

std::vector<intptr_t> TakeRedrawRequests() {
  HostAnswers& answers = Answers();
  std::lock_guard<std::mutex> lock(answers.mutex);
  std::vector<intptr_t> taken;
  // The swap hands over the list and empties it in one step, so a window can ask again right
  // afterwards.
  taken.swap(answers.redraw);
  return taken;
}

std::vector<ReceivedMessage> ReceivedMessages() {
  HostAnswers& answers = Answers();
  std::lock_guard<std::mutex> lock(answers.mutex);
  return answers.received;
}

}  // namespace host
