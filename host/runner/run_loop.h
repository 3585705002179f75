// The host's main loop: calls meters when due, wakes for signals, keys and a bar that ended.
#ifndef HOST_RUNNER_RUN_LOOP_H_
#define HOST_RUNNER_RUN_LOOP_H_

#include <functional>
#include <memory>
#include <vector>

#include "host/runner/meter_runner.h"

namespace host {

struct LoopOptions {
  // Called after each round with the meters whose text changed or that asked for a redraw
  // (empty on a plain wake-up). False from it ends the loop.
  std::function<bool(const std::vector<size_t>& changed)> on_round;
  // Reads standard input away and ends the loop at its end. Only when asked: a bar may send
  // clicks there that are not ours to read.
  bool end_with_input = false;
  // Ends the loop when the reader of standard output goes away (a bar that ended), at once and
  // even while there is nothing to write.
  bool end_with_output = false;
  // Ends the loop when this descriptor turns readable (-1: none), such as a writer that failed.
  int end_fd = -1;
  // Reads keys from a terminal; "q" ends the loop.
  bool quit_key = false;
  // SIGUSR1 calls these meters at once.
  std::vector<size_t> call_on_usr1;
  // Ends the loop after this many milliseconds (0 = never).
  uint64_t run_for_ms = 0;
};

// Runs until SIGINT, SIGTERM, SIGHUP, "q", the end of input or output, end_fd, or on_round says
// stop. Returns 0.
int RunLoop(MeterRunner& runner, const LoopOptions& options);

// Ends a run: the meters are shut down and no descendant is left. A plug-in still inside a call
// after a short wait is not waited for: the process then ends here, with code, without
// unloading anything.
int EndRun(std::unique_ptr<MeterRunner> runner, int code);

// Installs the handlers RunLoop listens to; call once before plug-ins start children.
void InstallSignalHandlers();

// Makes this process adopt its orphaned descendants, then, at the end, ends and reaps them, so
// no grabber outlives the host.
void AdoptDescendants();
void EndDescendants();

}  // namespace host

#endif  // HOST_RUNNER_RUN_LOOP_H_
