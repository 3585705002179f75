// One start-up measurement, run by startup_bench in a fresh process. Linked with nothing but libc
// and libdl, so that every library the plug-in needs is really loaded by its dlopen.
//   startup_probe PLUGIN.so SETTINGS.ini   prints "MICROSECONDS TEXT_LENGTH"
//   startup_probe --floor                   the same for dlopen of the libraries the plug-in
//                                           links: SQLite, libxml2, libxslt, libstdc++
//   startup_probe --core-floor              the same for SQLite and libstdc++ alone, all that a
//                                           show meter needs
//   startup_probe --query-floor GUIDE       the core floor, then the show meter's query on the
//                                           guide (a fresh connection: the schema read, the
//                                           statement prepared), channel 75 and the moment
//                                           bound, stepped to the third show, every column read
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "include/meter_plugin.h"

namespace {

double NowUs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

intptr_t AnswerHost(intptr_t, uint32_t message, intptr_t, intptr_t) {
  return message == kHostStateQueryMessage ? 1 : 0;
}

template <typename Fn>
Fn Symbol(void* library, const char* name) {
  return reinterpret_cast<Fn>(dlsym(library, name));
}

// The local time as a day count from 30.12.1899, as the meter binds it.
double LocalDayCount() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  const double days_to_1970 = 25569;
  return days_to_1970 + static_cast<double>(now + local.tm_gmtoff) / 86400;
}

// SQLite through dlsym: the probe links nothing but libc and libdl.
struct sqlite3;
struct sqlite3_stmt;

// The meter's query on a fresh connection; the bytes and numbers read, or -1.
double RunShowQuery(void* sqlite, const char* guide) {
  const auto open =
      Symbol<int (*)(const char*, sqlite3**, int, const char*)>(sqlite, "sqlite3_open_v2");
  const auto prepare = Symbol<int (*)(sqlite3*, const char*, int, sqlite3_stmt**, const char**)>(
      sqlite, "sqlite3_prepare_v2");
  const auto bind_int = Symbol<int (*)(sqlite3_stmt*, int, int)>(sqlite, "sqlite3_bind_int");
  const auto bind_double =
      Symbol<int (*)(sqlite3_stmt*, int, double)>(sqlite, "sqlite3_bind_double");
  const auto step = Symbol<int (*)(sqlite3_stmt*)>(sqlite, "sqlite3_step");
  const auto columns = Symbol<int (*)(sqlite3_stmt*)>(sqlite, "sqlite3_column_count");
  const auto type = Symbol<int (*)(sqlite3_stmt*, int)>(sqlite, "sqlite3_column_type");
  const auto text =
      Symbol<const unsigned char* (*)(sqlite3_stmt*, int)>(sqlite, "sqlite3_column_text");
  const auto bytes = Symbol<int (*)(sqlite3_stmt*, int)>(sqlite, "sqlite3_column_bytes");
  const auto number = Symbol<double (*)(sqlite3_stmt*, int)>(sqlite, "sqlite3_column_double");
  sqlite3* db = nullptr;
  sqlite3_stmt* statement = nullptr;
  constexpr int kReadWrite = 2;
  constexpr int kRow = 100;
  constexpr int kText = 3;
  if (open(guide, &db, kReadWrite, nullptr) != 0 ||
      prepare(db,
              "SELECT * FROM TVDaten WHERE TVDaten.ID=? AND (eDatum + eZeit)>? ORDER BY "
              "TVDaten.SDatum, TVDaten.SZeit;",
              -1, &statement, nullptr) != 0) {
    return -1;
  }
  bind_int(statement, 1, 75);
  bind_double(statement, 2, LocalDayCount());
  double read = 0;
  for (int row = 0; row < 3 && step(statement) == kRow; ++row) {
    for (int column = 0; column < columns(statement); ++column) {
      if (type(statement, column) == kText) {
        read += bytes(statement, column) + (text(statement, column) != nullptr);
      } else {
        read += number(statement, column);
      }
    }
  }
  return read;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && strcmp(argv[1], "--query-floor") == 0) {
    const double start = NowUs();
    void* sqlite = dlopen("libsqlite3.so.0", RTLD_NOW | RTLD_LOCAL);
    if (sqlite == nullptr || dlopen("libstdc++.so.6", RTLD_NOW | RTLD_LOCAL) == nullptr) return 1;
    if (RunShowQuery(sqlite, argv[2]) <= 0) return 1;
    printf("%.1f 0\n", NowUs() - start);
    return 0;
  }
  const bool core = argc == 2 && strcmp(argv[1], "--core-floor") == 0;
  if (core || (argc == 2 && strcmp(argv[1], "--floor") == 0)) {
    const double start = NowUs();
    static const char* const kNames[] = {"libsqlite3.so.0", "libstdc++.so.6", "libxml2.so.2",
                                         "libxslt.so.1"};
    for (const char* name : kNames) {
      if (core && strncmp(name, "libxml2", 7) == 0) break;
      if (dlopen(name, RTLD_NOW | RTLD_LOCAL) == nullptr) return 1;
    }
    printf("%.1f 0\n", NowUs() - start);
    return 0;
  }
  if (argc != 3) return 2;
  const double start = NowUs();
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return 1;
  Symbol<SetHostCallbackFn>(library, "sethostcallback")(&AnswerHost);
  const int32_t meter = Symbol<DllStartupFn>(library, "dllstartup")(1, 0);
  Symbol<SettingsFn>(library, "src_load_settings")(meter, argv[2], "Meter");
  const char* text = Symbol<MeterFunctionFn>(library, "GetSendung")(meter);
  const double elapsed = NowUs() - start;
  printf("%.1f %zu\n", elapsed, strlen(text));
  return 0;
}
