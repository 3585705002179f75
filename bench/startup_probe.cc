// One start-up measurement, run by startup_bench in a fresh process. Linked with nothing but libc
// and libdl, so that every library the plug-in needs is really loaded by its dlopen.
//   startup_probe PLUGIN.so SETTINGS.ini   prints "MICROSECONDS TEXT_LENGTH"
//   startup_probe --floor                   the same for dlopen of the libraries the plug-in
//                                           links: SQLite, libxml2, libxslt, libstdc++
//   startup_probe --core-floor              the same for SQLite and libstdc++ alone, all that a
//                                           show meter needs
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

}  // namespace

int main(int argc, char** argv) {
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
