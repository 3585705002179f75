// The profile-file module on a site file whose "Sites" section fills a 20000-character buffer.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/profile_file.h"

namespace {

// Keeps a temporary folder with one INI file for as long as the object lives; the destructor
// removes the file first, because rmdir only takes an empty folder.
struct SiteFile {
  SiteFile() {
    char pattern[] = "/tmp/profile-bench-XXXXXX";
    folder = mkdtemp(pattern);
    path = folder + "/Rendel2.ini";
    std::string text = "[Sites]\n";
    std::string last_dl = "[LastDL]\n";
    // Only the [Sites] text is measured, so the loop stops at the first size of 24000 or more,
    // well past the 20000 characters the benchmark asks for. [LastDL] gets the same keys in the
    // same order.
    for (int i = 0; text.size() < 24000; ++i) {
      const std::string name = "site" + std::to_string(i);
      text += name + "=http://example.org/feeds/" + std::to_string(i * 7919) + "/rss.xml\n";
      last_dl += name + "= 46378.8368055556\n";
      ++sites;
    }
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before a benchmark reads it.
    std::ofstream(path, std::ios::binary) << text << "\n[DLF]\nIsDLF=1\n" << last_dl;
  }
  ~SiteFile() {
    unlink(path.c_str());
    rmdir(folder.c_str());
  }
  std::string folder;
  std::string path;
  int sites = 0;
};

SiteFile& File() {
  static SiteFile file;
  return file;
}

void BM_ReadSitesSection(benchmark::State& state) {
  for (auto _ : state) {
    const platform::ProfileSection section =
        platform::ReadProfileSection(File().path, "Sites", 20000);
    benchmark::DoNotOptimize(section.Lines().size());
  }
}
BENCHMARK(BM_ReadSitesSection)->Unit(benchmark::kMicrosecond);

void BM_ReadOneKey(benchmark::State& state) {
  // The highest key stands on the last line of the file, behind all of [Sites] and [DLF].
  const std::string last = "site" + std::to_string(File().sites - 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(platform::ReadProfileString(File().path, "lastdl", last, "", 1000));
  }
}
BENCHMARK(BM_ReadOneKey)->Unit(benchmark::kMicrosecond);

void BM_WriteOneKey(benchmark::State& state) {
  for (auto _ : state) {
    // The new value is as long as the one it replaces, 17 characters with the leading space.
    benchmark::DoNotOptimize(
        platform::WriteProfileString(File().path, "lastDL", "site7", " 46378.8402777778"));
  }
}
BENCHMARK(BM_WriteOneKey)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
