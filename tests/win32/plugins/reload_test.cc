// A host that reloads its plug-ins (after a change of settings) must not grow: each DLL, loaded,
// used the way a host uses it and unloaded again and again, leaves the process's handles,
// thread-storage indexes and memory where they were.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h:
#include <psapi.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "include/meter_plugin.h"
#include "tests/scenario/scenario_platform.h"
#include "tests/support/test_support.h"

namespace {

using scenario::FeedServer;
using scenario::Host;
using scenario::Library;

struct Usage {
  DWORD handles = 0;
  size_t heap_bytes = 0;     // busy blocks of every heap of the process
  size_t private_bytes = 0;  // the process's committed private memory
  DWORD tls_index = 0;       // the lowest free thread-storage index
};

size_t HeapBytes() {
  HANDLE heaps[256];
  const DWORD count = GetProcessHeaps(256, heaps);
  size_t busy = 0;
  for (DWORD i = 0; i < count && i < 256; ++i) {
    if (!HeapLock(heaps[i])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[i], &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) busy += entry.cbData;
    }
    HeapUnlock(heaps[i]);
  }
  return busy;
}

// The process's open handles. Wine answers the count with 0; there the handle values are probed,
// which are small multiples of 4.
DWORD HandleCount() {
  DWORD count = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &count) && count > 0) return count;
  for (uintptr_t value = 4; value < (1u << 18); value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

Usage Measure() {
  Usage usage;
  usage.handles = HandleCount();
  usage.heap_bytes = HeapBytes();
  usage.tls_index = TlsAlloc();
  TlsFree(usage.tls_index);
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  if (K32GetProcessMemoryInfo(GetCurrentProcess(),
                              reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters)) {
    usage.private_bytes = counters.PagefileUsage;
  }
  return usage;
}

class ReloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(temp_.path()).make_preferred().string();
    std::filesystem::create_directories(folder_ + "\\plugins\\Lumora");
    std::filesystem::create_directories(folder_ + "\\plugins\\Rendel");
    ASSERT_TRUE(testing_support::WriteWholeFile(folder_ + "\\plugins\\Lumora\\TV.mdb", ""));
    ASSERT_NE(server_.port(), 0);
    ASSERT_TRUE(testing_support::WriteWholeFile(
        folder_ + "\\plugins\\Rendel\\Rendel2.ini",
        "[Sites]\r\nDemo=http://127.0.0.1:" + std::to_string(server_.port()) + "/feed.xml\r\n"));
    settings_ = folder_ + "\\host.ini";
    ASSERT_TRUE(testing_support::WriteWholeFile(
        settings_,
        "[News]\r\nSiteType=1003\r\nSiteName=Demo\r\nStartZeile=1\r\nEndZeile=2\r\nStyle=0\r\n"
        "Refreshrate=5\r\n"));
    host_ = std::make_unique<Host>(folder_);
    ASSERT_TRUE(host_->Start());
  }

  // Rounds of round(); the growth between the end of a few rounds (the system's own caches
  // warmed up) and the end of all of them.
  void ExpectFlat(const char* library, const std::function<void(const Library&)>& round) {
    constexpr int kWarmUp = 5;
    constexpr int kRounds = 50;
    const std::string path = std::string(METERS_PLUGIN_DIR) + "/" + library;
    Usage before;
    for (int i = 0; i < kRounds; ++i) {
      if (i == kWarmUp) before = Measure();
      Library loaded;
      ASSERT_TRUE(loaded.Open(path)) << path;
      round(loaded);
    }
    const Usage after = Measure();
    const int rounds = kRounds - kWarmUp;
    std::printf("%s over %d rounds: %+ld handles, %+ld heap bytes, %+ld private bytes, %+ld tls\n",
                library, rounds,
                static_cast<long>(after.handles) - static_cast<long>(before.handles),
                static_cast<long>(after.heap_bytes) - static_cast<long>(before.heap_bytes),
                static_cast<long>(after.private_bytes) - static_cast<long>(before.private_bytes),
                static_cast<long>(after.tls_index) - static_cast<long>(before.tls_index));
    // A leak of one handle, one storage index or 2 KiB a round shows; the system's own noise
    // does not. Storage indexes run out after about a thousand, and then the runtime aborts.
    EXPECT_LT(static_cast<long>(after.handles) - static_cast<long>(before.handles), rounds / 2);
    EXPECT_LT(static_cast<long>(after.tls_index) - static_cast<long>(before.tls_index), rounds / 2);
    EXPECT_LT(static_cast<long>(after.heap_bytes) - static_cast<long>(before.heap_bytes),
              rounds * 2048L);
    EXPECT_LT(static_cast<long>(after.private_bytes) - static_cast<long>(before.private_bytes),
              rounds * 16384L);
  }

  testing_support::TempDir temp_;
  std::string folder_;
  std::string settings_;
  FeedServer server_{
      "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Demo</title>"
      "<item><title>Erste</title><description>Eins</description></item>"
      "<item><title>Zweite</title><description>Zwei</description></item>"
      "</channel></rss>"};
  std::unique_ptr<Host> host_;
};

TEST_F(ReloadTest, GuideLibraryWithItsDatabaseUsedLeavesNothingBehind) {
  ExpectFlat(scenario::kGuideLibrary, [&](const Library& guide) {
    auto dllstartup = guide.Get<DllStartupFn>("dllstartup");
    auto dllshutdown = guide.Get<MeterIdFn>("dllshutdown");
    auto get_sendung = guide.Get<MeterFunctionFn>("GetSendung");
    auto in_progress = guide.Get<MeterFunctionFn>("ShowInProgress");
    ASSERT_TRUE(dllstartup && dllshutdown && get_sendung && in_progress);
    const int32_t show = dllstartup(host_->window(), 0);
    const int32_t progress = dllstartup(host_->window(), 0);
    get_sendung(show);
    in_progress(progress);
    host_->Pump();
    for (int32_t id : {show, progress}) dllshutdown(id);
  });
}

TEST_F(ReloadTest, NewsLibraryAfterAFetchLeavesNothingBehind) {
  // A fetch makes the thread runtime set up its key table (for the parser's and the runtime's
  // per-thread data), whose lock holds two semaphores: released at unload like the rest.
  ExpectFlat(scenario::kNewsLibrary, [&](const Library& news) {
    auto dllstartup = news.Get<DllStartupFn>("dllstartup");
    auto dllshutdown = news.Get<MeterIdFn>("dllshutdown");
    auto load_settings = news.Get<SettingsFn>("src_load_settings");
    auto get_news = news.Get<MeterFunctionFn>("GetNews");
    ASSERT_TRUE(dllstartup && dllshutdown && load_settings && get_news);
    const int32_t id = dllstartup(host_->window(), 0);
    load_settings(id, settings_.c_str(), "News");
    std::string text;
    host_->Every(20, 500, [&] {
      text = get_news(id);
      return text.empty();
    });
    EXPECT_NE(text.find("Erste"), std::string::npos) << text;
    dllshutdown(id);
  });
}

}  // namespace
