// The show meter at a meter's pace: GetSendung through the plug-in's exports, called as a host
// calls it (dlopen, sethostcallback, dllstartup, src_load_settings), with pauses between calls and
// the real clock, so that every call's moment is a new second. The host answers 2, so every call
// looks the shows up (none is answered from the cached text). The floor, in turns in the same
// process: the bare query on a connection that stays open, prepared once, the channel and the
// moment bound anew, stepped to the b-th show with every column read as stored.
//   show_meter_pace_bench [ROUNDS [PAUSE_MS [B [PLUGIN.so ...]]]]   default: 21 1000 3
// Several plug-ins are measured in turns, so that a pair shares the machine's load. The guide is
// the show meters' benchmark guide, starting 7 days before today.
#include <dlfcn.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/sample_guide.h"
#include "common/date_time.h"
#include "include/meter_plugin.h"
#include "platform/posix/posix_services.h"
#include "tvguide/database/guide_database.h"

namespace {

using Clock = std::chrono::steady_clock;

double Microseconds(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

intptr_t AnswerTwo(intptr_t, uint32_t message, intptr_t, intptr_t) {
  return message == kHostStateQueryMessage ? 2 : 0;
}

struct Meter {
  void* library = nullptr;
  MeterFunctionFn get_sendung = nullptr;
  int32_t id = 0;
};

template <typename Fn>
Fn Symbol(void* library, const char* name) {
  return reinterpret_cast<Fn>(dlsym(library, name));
}

bool Load(const std::string& path, const std::string& settings, Meter& meter) {
  meter.library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (meter.library == nullptr) return false;
  Symbol<SetHostCallbackFn>(meter.library, "sethostcallback")(&AnswerTwo);
  meter.id = Symbol<DllStartupFn>(meter.library, "dllstartup")(1, 0);
  Symbol<SettingsFn>(meter.library, "src_load_settings")(meter.id, settings.c_str(), "Meter");
  meter.get_sendung = Symbol<MeterFunctionFn>(meter.library, "GetSendung");
  return meter.get_sendung != nullptr;
}

// The floor's statement: the meter's query with the channel and the moment bound.
class BareQuery {
 public:
  BareQuery(const std::string& guide, int shows) : shows_(shows) {
    sqlite3_open_v2(guide.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_prepare_v2(db_,
                       "SELECT * FROM TVDaten WHERE TVDaten.ID=? AND (eDatum + eZeit)>? ORDER BY "
                       "TVDaten.SDatum, TVDaten.SZeit;",
                       -1, &statement_, nullptr);
  }
  ~BareQuery() {
    sqlite3_finalize(statement_);
    sqlite3_close(db_);
  }
  bool ok() const { return statement_ != nullptr; }

  // Bytes and numbers read, so that nothing is left out.
  double Run(double now) {
    double read = 0;
    sqlite3_reset(statement_);
    sqlite3_bind_int(statement_, 1, 75);
    sqlite3_bind_double(statement_, 2, now);
    for (int row = 0; row < shows_ && sqlite3_step(statement_) == SQLITE_ROW; ++row) {
      for (int column = 0; column < sqlite3_column_count(statement_); ++column) {
        if (sqlite3_column_type(statement_, column) == SQLITE_TEXT) {
          read += static_cast<double>(sqlite3_column_bytes(statement_, column)) +
                  (sqlite3_column_text(statement_, column) != nullptr);
        } else {
          read += sqlite3_column_double(statement_, column);
        }
      }
    }
    sqlite3_reset(statement_);  // ends the read, as a call that is done would
    return read;
  }

 private:
  sqlite3* db_ = nullptr;
  sqlite3_stmt* statement_ = nullptr;
  int shows_;
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 21;
  const int pause_ms = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int b = argc > 3 ? std::atoi(argv[3]) : 3;
  std::vector<std::string> plugins;
  for (int i = 4; i < argc; ++i) plugins.push_back(argv[i]);
  if (plugins.empty()) plugins.push_back(METERS_PLUGIN_DIR "/Lumorav2.1.so");

  char pattern[] = "/tmp/show-meter-pace-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  std::filesystem::create_directories(folder + "/plugins/Lumora");
  const std::string registry = folder + "/registry.ini";
  std::ofstream(registry) << "[Software\\Serious Samurize\\General]\nDirPath=" << folder << "\n";
  setenv("HOST_REGISTRY", registry.c_str(), 1);
  const std::string settings = folder + "/meter.ini";
  std::ofstream(settings) << "[Meter]\nSender=75\nTP=1003\nTemplate=Abend\nv=1\nb=" << b
                          << "\nLZRZ=1016\n";
  const std::string guide = folder + "/plugins/Lumora/TV.mdb";
  tvguide::CreateGuideDatabaseFile(guide);
  common::Clock& clock = platform::PosixClock();
  const double week_ago = *common::SystemTimeToOleDate(clock.LocalNow()) - 7;
  common::SystemTime first = common::OleDateToSystemTime(week_ago);
  first.wHour = first.wMinute = first.wSecond = first.wMilliseconds = 0;
  bench::FillGuide(guide, first);

  std::vector<Meter> meters(plugins.size());
  for (size_t i = 0; i < plugins.size(); ++i) {
    if (!Load(plugins[i], settings, meters[i])) {
      std::fprintf(stderr, "cannot load %s\n", plugins[i].c_str());
      return 1;
    }
  }
  BareQuery bare(guide, b);
  if (!bare.ok()) {
    std::fprintf(stderr, "cannot prepare the bare query\n");
    return 1;
  }

  std::vector<std::vector<double>> times(plugins.size() + 1);
  std::vector<std::string> texts(plugins.size());
  double read = 0;
  for (int round = 0; round < rounds + 1; ++round) {  // the first round only warms up
    for (size_t turn = 0; turn <= plugins.size(); ++turn) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
      const Clock::time_point start = Clock::now();
      if (turn == 0) {
        read += bare.Run(*common::SystemTimeToOleDate(clock.LocalNow()));
      } else {
        texts[turn - 1] = meters[turn - 1].get_sendung(meters[turn - 1].id);
      }
      if (round > 0) times[turn].push_back(Microseconds(Clock::now() - start));
    }
  }
  if (read <= 0) std::fprintf(stderr, "the bare query read nothing\n");
  std::printf("%d rounds, %d ms apart, v 1 b %d, medians in microseconds\n", rounds, pause_ms, b);
  const double floor = Median(times[0]);
  std::printf("%10.1f  floor: the bare query, prepared once, values bound\n", floor);
  for (size_t i = 0; i < plugins.size(); ++i) {
    const double us = Median(times[i + 1]);
    std::printf("%10.1f  %.2f x floor  GetSendung of %s (text of %zu bytes)\n", us, us / floor,
                plugins[i].c_str(), texts[i].size());
  }
  std::filesystem::remove_all(folder);
  return 0;
}
