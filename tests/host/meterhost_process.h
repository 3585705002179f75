// Runs the built meterhost as a separate process, with its own host folder and registry.
#ifndef TESTS_HOST_METERHOST_PROCESS_H_
#define TESTS_HOST_METERHOST_PROCESS_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

struct Finished {
  int exit_code = -1;  // -1 when it had to be killed
  std::string out;
  std::string err;
};

// A meterhost process whose standard output is read through a pipe; standard input is a pipe
// the test holds open (closing it is the bar going away).
class MeterhostProcess {
 public:
  MeterhostProcess(const std::vector<std::string>& args, const std::vector<std::string>& env);
  ~MeterhostProcess();
  MeterhostProcess(const MeterhostProcess&) = delete;
  MeterhostProcess& operator=(const MeterhostProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The next whole line of output; "" when none came within timeout_ms or the output ended.
  std::string ReadLine(int timeout_ms);
  void Signal(int signal_number);
  void CloseInput();
  // Waits at most timeout_ms for the end; kills it after that. The exit code or -1.
  int Wait(int timeout_ms);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
  std::string buffer_;
  bool reaped_ = false;
};

// Runs meterhost to its end (killed after timeout_ms).
Finished RunMeterhost(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      int timeout_ms);

bool ProcessExists(pid_t pid);

}  // namespace testing_support

#endif  // TESTS_HOST_METERHOST_PROCESS_H_
