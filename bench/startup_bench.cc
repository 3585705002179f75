// Start-up of the TV guide plug-in: from dlopen to the first GetSendung text, each run in a fresh
// process (startup_probe), beside the floors: dlopen of the libraries the plug-in cannot do
// without, and the same followed by the show meter's query on a fresh connection to the guide (what
// any program answering the meter from that database has to do).
//   startup_bench [RUNS] [PLUGIN.so ...]   default: 31 runs of the plug-in of this build
// Several plug-ins are measured in turns in the same run, so a before/after pair shares the
// machine's load. The guide is the show meters' benchmark guide, starting 7 days before today.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/sample_guide.h"
#include "common/date_time.h"
#include "platform/platform.h"
#include "tvguide/database/guide_database.h"

namespace {

// Runs the probe in a fresh process; a plug-in path of "--floor", "--core-floor" or
// "--query-floor GUIDE" measures that floor. Microseconds, or -1 when the probe failed.
double MeasureInChild(const std::string& plugin, const std::string& settings, size_t* length) {
  const std::string command = std::string(METERS_STARTUP_PROBE) + " " +
                              (plugin.rfind("--", 0) == 0 ? plugin : plugin + " " + settings);
  FILE* probe = popen(command.c_str(), "r");
  if (probe == nullptr) return -1;
  double us = -1;
  *length = 0;
  if (std::fscanf(probe, "%lf %zu", &us, length) != 2) us = -1;
  return pclose(probe) == 0 ? us : -1;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 31;
  std::vector<std::string> plugins;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i == 1 && arg.find_first_not_of("0123456789") == std::string::npos) {
      runs = std::stoi(arg);
    } else {
      plugins.push_back(arg);
    }
  }
  if (plugins.empty()) plugins.push_back(METERS_PLUGIN_DIR "/Lumorav2.1.so");

  char pattern[] = "/tmp/startup-bench-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  std::filesystem::create_directories(folder + "/plugins/Lumora");
  const std::string registry = folder + "/registry.ini";
  std::ofstream(registry) << "[Software\\Serious Samurize\\General]\nDirPath=" << folder << "\n";
  setenv("HOST_REGISTRY", registry.c_str(), 1);
  const std::string settings = folder + "/meter.ini";
  std::ofstream(settings) << "[Meter]\nSender=75\nTP=1003\nTemplate=Abend\nv=1\nb=3\nLZRZ=1016\n";

  const std::string guide = folder + "/plugins/Lumora/TV.mdb";
  tvguide::CreateGuideDatabaseFile(guide);
  const double week_ago =
      *common::SystemTimeToOleDate(platform::NativePlatform().clock.LocalNow()) - 7;
  common::SystemTime first = common::OleDateToSystemTime(week_ago);
  first.wHour = first.wMinute = first.wSecond = first.wMilliseconds = 0;
  bench::FillGuide(guide, first);

  std::vector<std::vector<double>> times(plugins.size() + 3);
  std::vector<size_t> lengths(plugins.size(), 0);
  for (int run = 0; run < runs + 1; ++run) {  // the first round only warms the file cache
    size_t length = 0;
    const double floor = MeasureInChild("--floor", settings, &length);
    const double core_floor = MeasureInChild("--core-floor", settings, &length);
    const double query_floor = MeasureInChild("--query-floor " + guide, settings, &length);
    if (query_floor < 0) {
      std::fprintf(stderr, "the query floor failed\n");
      return 1;
    }
    if (run > 0) times[plugins.size() + 1].push_back(core_floor);
    if (run > 0) times[plugins.size() + 2].push_back(query_floor);
    if (run > 0) times[0].push_back(floor);
    for (size_t i = 0; i < plugins.size(); ++i) {
      const double us = MeasureInChild(plugins[i], settings, &length);
      if (us < 0) {
        std::fprintf(stderr, "cannot load %s\n", plugins[i].c_str());
        return 1;
      }
      lengths[i] = length;
      if (run > 0) times[i + 1].push_back(us);
    }
  }
  std::printf("%d runs each, medians, microseconds from dlopen to the first text\n", runs);
  const double core_floor = Median(times[plugins.size() + 1]);
  std::printf("%10.0f  floor: dlopen of SQLite and libstdc++\n", core_floor);
  std::printf("%10.0f  floor: dlopen of SQLite, libxml2, libxslt, libstdc++\n", Median(times[0]));
  const double query_floor = Median(times[plugins.size() + 2]);
  std::printf("%10.0f  floor: the first, then the meter's query on a fresh connection\n",
              query_floor);
  for (size_t i = 0; i < plugins.size(); ++i) {
    const double us = Median(times[i + 1]);
    std::printf("%10.0f  %.2f x the first floor, %.2f x the query floor  %s (text of %zu bytes)\n",
                us, us / core_floor, us / query_floor, plugins[i].c_str(), lengths[i]);
  }
  std::filesystem::remove_all(folder);
  return 0;
}
