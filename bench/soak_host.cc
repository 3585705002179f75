// The soak run's host (bench/soak.sh starts it): every meter of a host folder called in turn, each
// call timed, the guide file aged once a minute so the download meter has the grabber run and the
// guide imported again. Once a minute one line: resident memory, open descriptors, calls, the
// longest call, zombie children, meters whose text says something went wrong.
//   soak_host HOST_FOLDER PLUGIN_FOLDER MINUTES
#include <dirent.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "host/runner/meter_runner.h"
#include "host/setup/host_settings.h"

namespace {

long ResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

int OpenDescriptors() {
  int count = 0;
  if (DIR* folder = opendir("/proc/self/fd")) {
    while (readdir(folder) != nullptr) ++count;
    closedir(folder);
  }
  return count - 3;  // ".", ".." and the folder's own
}

// Children of this process that ended and were not waited for.
int Zombies() {
  int count = 0;
  const std::string me = std::to_string(getpid());
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return -1;
  while (const dirent* entry = readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string text;
    if (!std::getline(stat, text)) continue;
    const size_t close = text.rfind(')');
    if (close == std::string::npos || close + 4 > text.size()) continue;
    char state = 0;
    char parent[32] = {0};
    if (std::sscanf(text.c_str() + close + 2, "%c %31s", &state, parent) == 2 && state == 'Z' &&
        me == parent) {
      ++count;
    }
  }
  closedir(proc);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: soak_host HOST_FOLDER PLUGIN_FOLDER MINUTES\n");
    return 2;
  }
  const std::string folder = argv[1];
  const int minutes = std::atoi(argv[3]);
  host::RunnerOptions options;
  options.host_folder = folder;
  options.plugin_folder = argv[2];
  // The answer of a host that waits for the grabber: the download meter then checks the guide's
  // age on every call instead of once a day, so the aged guide is grabbed and imported again.
  options.state_answer = 0;
  // As meterhost's live, stream and files views run them: each library on a worker of its own.
  options.threaded = true;
  std::string error;
  const auto meters = host::ReadMeterDefinitions(host::SettingsPath(folder));
  std::unique_ptr<host::MeterRunner> runner = host::MeterRunner::Start(options, meters, &error);
  if (!runner) {
    std::fprintf(stderr, "soak_host: %s\n", error.c_str());
    return 1;
  }
  const std::string guide = folder + "/xmltv/guide.xml";
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  std::printf("minute rss_kib fds calls longest_call_ms zombies failed_texts guide_grabbed\n");
  int failures = 0;
  for (int minute = 1; minute <= minutes; ++minute) {
    const auto minute_end = start + std::chrono::minutes(minute);
    long calls = 0;
    double longest_ms = 0;
    int failed_texts = 0;
    // Older than any update interval: the next check of the download meter runs the grabber.
    const timeval old_times[2] = {{1, 0}, {1, 0}};
    utimes(guide.c_str(), old_times);
    while (Clock::now() < minute_end) {
      const auto round_start = Clock::now();
      for (size_t i = 0; i < runner->size(); ++i) {
        const auto before = Clock::now();
        runner->Call(i, host::MeterRunner::NowMs());
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - before).count();
        longest_ms = std::max(longest_ms, ms);
        ++calls;
        const std::string& text = runner->text(i);
        if (text.find("Fehler") != std::string::npos ||
            text.find("fehlgeschlagen") != std::string::npos) {
          ++failed_texts;
        }
      }
      std::this_thread::sleep_until(round_start + std::chrono::milliseconds(100));
    }
    const int zombies = Zombies();
    if (zombies != 0) ++failures;
    // Written again by the grabber since it was aged.
    struct stat info {};
    const bool grabbed = stat(guide.c_str(), &info) == 0 && info.st_mtime > 1;
    std::printf("%d %ld %d %ld %.1f %d %d %d\n", minute, ResidentKib(), OpenDescriptors(), calls,
                longest_ms, zombies, failed_texts, grabbed ? 1 : 0);
    std::fflush(stdout);
  }
  runner.reset();
  return failures == 0 ? 0 : 1;
}
