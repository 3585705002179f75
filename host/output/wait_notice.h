// A line on standard error, when it is a terminal, that says what a command waits for and since
// when, so that a one-shot command blocked on a grabber does not look hung.
#ifndef HOST_OUTPUT_WAIT_NOTICE_H_
#define HOST_OUTPUT_WAIT_NOTICE_H_

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace host {

class WaitNotice {
 public:
  // Shows "meterhost: waiting for <what> (N s)" from the first second on, updated every second;
  // nothing when standard error is no terminal.
  explicit WaitNotice(std::string what);
  // Clears the line again.
  ~WaitNotice();
  WaitNotice(const WaitNotice&) = delete;
  WaitNotice& operator=(const WaitNotice&) = delete;

 private:
  void Run();

  std::string what_;
  std::mutex mutex_;
  std::condition_variable done_changed_;
  bool done_ = false;
  bool shown_ = false;
  std::thread thread_;
};

}  // namespace host

#endif  // HOST_OUTPUT_WAIT_NOTICE_H_
