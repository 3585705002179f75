// Writes a stream's lines to a descriptor on a thread of its own, so that a reader that stops
// reading holds up only that thread, never the loop that answers signals.
#ifndef HOST_OUTPUT_LINE_WRITER_H_
#define HOST_OUTPUT_LINE_WRITER_H_

#include <memory>
#include <string>
#include <thread>

namespace host {

class LineWriter {
 public:
  explicit LineWriter(int fd);
  // Finish(100) unless it ran.
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;

  // Queues text for writing. A text still waiting, not begun, is replaced: a reader that stalls
  // gets the latest line when it reads again, and nothing piles up meanwhile.
  void Put(std::string text);
  // Readable once a write has failed (the thread has then ended).
  int failed_fd() const;
  // The errno of the write that failed, 0 while none did.
  int error() const;
  // Waits at most timeout_ms for what is queued to be written, then ends the thread. False when
  // a write was still blocked: the thread is then left to itself, blocked in its write, until
  // the process ends.
  bool Finish(int timeout_ms);

 private:
  struct State;  // shared with the thread, which may outlive this object
  std::shared_ptr<State> state_;
  std::thread thread_;
};

}  // namespace host

#endif  // HOST_OUTPUT_LINE_WRITER_H_
