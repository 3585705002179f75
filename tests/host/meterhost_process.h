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

// What meterhost gets as standard input.
enum class MeterhostInput {
  kPipe,        // a pipe the test writes and holds open (closing it ends the input)
  kSharedPipe,  // likewise, and the test keeps a reader of it too, as a bar's other block would
  kTerminal,    // a pseudo terminal the test types into
};

// A meterhost process whose standard output is read through a pipe.
class MeterhostProcess {
 public:
  MeterhostProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   MeterhostInput input = MeterhostInput::kPipe);
  ~MeterhostProcess();
  MeterhostProcess(const MeterhostProcess&) = delete;
  MeterhostProcess& operator=(const MeterhostProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The next whole line of output; "" when none came within timeout_ms or the output ended.
  std::string ReadLine(int timeout_ms);
  // Reads lines until one is this line; false when none came within timeout_ms or the output ended.
  bool ReadUntil(const std::string& line, int timeout_ms);
  void Signal(int signal_number);
  void CloseInput();
  bool WriteInput(const std::string& text);
  // kSharedPipe: what is left in the pipe for the other reader, without waiting.
  std::string ReadBackInput();
  // The bar going away: nobody reads meterhost's output any more.
  void CloseOutput();
  // A bar that stops reading but keeps its end open: Wait no longer drains the output.
  void StallOutput() { stalled_ = true; }
  // Waits at most timeout_ms for the end; kills it after that. The exit code or -1.
  int Wait(int timeout_ms);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int in_ = -1;
  int in_reader_ = -1;
  std::string buffer_;
  bool output_ended_ = false;
  bool stalled_ = false;
  bool reaped_ = false;
};

// Runs meterhost to its end (killed after timeout_ms).
Finished RunMeterhost(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      int timeout_ms);

// Runs meterhost to its end with its standard output opened for writing on output_path, or
// closed when output_path is empty; out stays empty.
Finished RunMeterhostWithOutput(const std::vector<std::string>& args,
                                const std::vector<std::string>& env, const std::string& output_path,
                                int timeout_ms);

bool ProcessExists(pid_t pid);

}  // namespace testing_support

#endif  // TESTS_HOST_METERHOST_PROCESS_H_
