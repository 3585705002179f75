#include "host/runner/host_callback.h"

#include <algorithm>
#include <cstring>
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
  std::vector<FeedFault> feed_faults;
  std::vector<ReceivedMessage> received;
  std::function<void()> on_redraw;
};

// A text a plug-in passed by address, cut to a length a message needs.
std::string PassedText(intptr_t address) {
  if (address == 0) return "";
  const char* text = reinterpret_cast<const char*>(address);
  return std::string(text, strnlen(text, 1000));
}

HostAnswers& Answers() {
  static HostAnswers* answers = new HostAnswers;
  return *answers;
}

intptr_t Procedure(intptr_t window, uint32_t message, intptr_t wparam, intptr_t lparam) {
  HostAnswers& answers = Answers();
  std::lock_guard<std::mutex> lock(answers.mutex);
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
        if (answers.on_redraw) answers.on_redraw();
      }
      return 0;
    case kHostFeedFaultMessage: {
      FeedFault told{PassedText(wparam), PassedText(lparam)};
      // Kept once each, and few: a feed refetched on every interval tells the same again.
      const bool known = std::any_of(
          answers.feed_faults.begin(), answers.feed_faults.end(),
          [&](const FeedFault& f) { return f.site == told.site && f.fault == told.fault; });
      if (!known && answers.feed_faults.size() < 100) answers.feed_faults.push_back(told);
      return 0;
    }
    default:
      return 0;
  }
}

// What the plug-ins' threads have queued in one of the answers' lists, the list left empty.
template <typename T>
std::vector<T> TakeQueued(std::vector<T> HostAnswers::*queue) {
  HostAnswers& answers = Answers();
  std::lock_guard<std::mutex> lock(answers.mutex);
  std::vector<T> taken;
  taken.swap(answers.*queue);
  return taken;
}

}  // namespace

void SetHostAnswers(intptr_t state_answer, const std::string& folder) {
  HostAnswers& answers = Answers();
  std::lock_guard<std::mutex> lock(answers.mutex);
  answers.state_answer = state_answer;
  answers.folder = folder;
  if (answers.folder.empty() || answers.folder.back() != '/') answers.folder += '/';
}

HostCallback HostWindowProcedure() { return &Procedure; }

void SetRedrawListener(std::function<void()> listener) {
  HostAnswers& answers = Answers();
  std::lock_guard<std::mutex> lock(answers.mutex);
  answers.on_redraw = std::move(listener);
}

std::vector<intptr_t> TakeRedrawRequests() { return TakeQueued(&HostAnswers::redraw); }

std::vector<FeedFault> TakeFeedFaults() { return TakeQueued(&HostAnswers::feed_faults); }

std::vector<ReceivedMessage> ReceivedMessages() {
  HostAnswers& answers = Answers();
  std::lock_guard<std::mutex> lock(answers.mutex);
  return answers.received;
}

}  // namespace host
