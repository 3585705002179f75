// Loads the built plug-ins as a host would and checks what they export.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "include/meter_plugin.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::ScopedEnv;
using testing_support::TempDir;

const std::set<std::string> kGuideExports = {"sethostcallback",
                                             "dlltype",
                                             "init",
                                             "getparam",
                                             "getinfo",
                                             "dllstartup",
                                             "dllshutdown",
                                             "pastemeter",
                                             "configure",
                                             "source_configure",
                                             "src_load_settings",
                                             "src_save_settings",
                                             "GetSendung",
                                             "ShowInProgress",
                                             "Download",
                                             "actionsprovided",
                                             "action",
                                             "WBEMCOLLECTION_ENUMERATE",
                                             "DELREGKEY"};

const std::set<std::string> kNewsExports = {
    "sethostcallback",   "init",       "dlltype",          "dllstartup",
    "dllshutdown",       "getparam",   "source_configure", "src_load_settings",
    "src_save_settings", "pastemeter", "configure",        "GetNews"};

std::string PluginPath(const char* name) { return std::string(METERS_PLUGIN_DIR) + "/" + name; }

struct PipeClose {
  void operator()(FILE* pipe) const { pclose(pipe); }
};

// The functions the library's dynamic symbol table defines, as nm lists them.
std::set<std::string> DefinedFunctions(const std::string& library) {
  std::set<std::string> names;
  const std::string command = "nm -D --defined-only '" + library + "'";
  std::unique_ptr<FILE, PipeClose> pipe(popen(command.c_str(), "r"));
  if (!pipe) return names;
  char line[4096];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    char type = 0;
    char name[4000] = {};
    // "address type name", the address missing for some symbol kinds.
    if (std::sscanf(line, "%*s %c %3999s", &type, name) != 2 &&
        std::sscanf(line, "%c %3999s", &type, name) != 2) {
      continue;
    }
    // Only code symbols count; linker-made data symbols may appear beside them.
    if (type != 'T' && type != 'W' && type != 'i') continue;
    std::string symbol = name;
    symbol = symbol.substr(0, symbol.find('@'));
    names.insert(symbol);
  }
  return names;
}

// A loaded plug-in stays loaded: its platform services live for the whole process, as they do
// in a host, and unloading would leave them unreachable.
struct LibraryKeep {
  void operator()(void*) const {}
};
using Library = std::unique_ptr<void, LibraryKeep>;

template <typename Fn>
Fn Symbol(void* library, const char* name) {
  return reinterpret_cast<Fn>(dlsym(library, name));
}

class AbiTest : public testing::Test {
 protected:
  // The library start reads the registry: point it at a file of the test's own.
  TempDir dir_;
  std::string registry_ = dir_.File("registry.ini");
  ScopedEnv registry_env_{"HOST_REGISTRY", registry_.c_str()};
};

TEST_F(AbiTest, GuidePluginExportsExactlyItsTable) {
  const std::string path = PluginPath("Lumorav2.1.so");
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_EQ(DefinedFunctions(path), kGuideExports);

  ASSERT_TRUE(testing_support::WriteWholeFile(
      registry_, "[Software\\Serious Samurize\\General]\nDirPath=" + dir_.path() + "\n"));
  // A copy, so that the meter ids below start from a fresh load in any test order.
  const std::string copy = dir_.File("Lumorav2.1.so");
  std::filesystem::copy_file(path, copy);
  Library library(dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  for (const std::string& name : kGuideExports) {
    EXPECT_NE(dlsym(library.get(), name.c_str()), nullptr) << name;
  }
  EXPECT_EQ(dlsym(library.get(), "GetNews"), nullptr);

  const auto startup = Symbol<DllStartupFn>(library.get(), "dllstartup");
  const auto shutdown = Symbol<MeterIdFn>(library.get(), "dllshutdown");
  const auto info = Symbol<GetInfoFn>(library.get(), "getinfo");
  ASSERT_TRUE(startup && shutdown && info);
  EXPECT_EQ(startup(1, 0), 1);
  EXPECT_EQ(startup(1, 0), 2);
  EXPECT_EQ(shutdown(2), 0);
  EXPECT_EQ(startup(1, 0), 3);
  EXPECT_STREQ(Symbol<TextFn>(library.get(), "init")(), "GetSendung|ShowInProgress|Download");
  EXPECT_EQ(Symbol<DllTypeFn>(library.get(), "dlltype")(), 5);
  EXPECT_STREQ(info(0), "Lumora");

  // Today under the environment as the test found it: the user's month name, dd and yyyy.
  const auto today = [] {
    const common::SystemTime now = platform::NativePlatform().clock.LocalNow();
    char digits[16];
    std::snprintf(digits, sizeof digits, " %02u %04u", unsigned{now.wDay}, unsigned{now.wYear});
    return platform::NativePlatform().locale.MonthName(now.wMonth) + digits;
  };
  const std::string before = today();
  const std::string text = info(4);
  const std::string after = today();
  EXPECT_TRUE(text == before || text == after) << text;

  // Under a German LC_TIME the names are German, in Windows-1252; the process locale stays.
  const char* const german[] = {"Januar",    "Februar", "M\xE4rz",  "April",
                                "Mai",       "Juni",    "Juli",     "August",
                                "September", "Oktober", "November", "Dezember"};
  const std::string process_locale = setlocale(LC_ALL, nullptr);
  ScopedEnv german_time("LC_ALL", "de_DE.UTF-8");
  const auto german_today = [&] {
    const common::SystemTime now = platform::NativePlatform().clock.LocalNow();
    char digits[16];
    std::snprintf(digits, sizeof digits, " %02u %04u", unsigned{now.wDay}, unsigned{now.wYear});
    return german[now.wMonth - 1] + std::string(digits);
  };
  const std::string german_before = german_today();
  const std::string german_text = info(4);
  const std::string german_after = german_today();
  EXPECT_TRUE(german_text == german_before || german_text == german_after) << german_text;
  EXPECT_EQ(setlocale(LC_ALL, nullptr), process_locale);
}

// Fixed texts, copied meters and refused ids through the loaded library. Ids are taken from
// what dllstartup hands out here, so the order of the tests in one process does not matter.
TEST_F(AbiTest, GuidePluginAnswersAsLoaded) {
  Library library(dlopen(PluginPath("Lumorav2.1.so").c_str(), RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  void* const lib = library.get();
  const auto info = Symbol<GetInfoFn>(lib, "getinfo");
  const auto param = Symbol<GetParamFn>(lib, "getparam");
  const auto startup = Symbol<DllStartupFn>(lib, "dllstartup");
  const auto paste = Symbol<PasteMeterFn>(lib, "pastemeter");
  const auto load = Symbol<SettingsFn>(lib, "src_load_settings");
  const auto save = Symbol<SettingsFn>(lib, "src_save_settings");
  ASSERT_TRUE(info && param && startup && paste && load && save);

  EXPECT_STREQ(Symbol<TextFn>(lib, "actionsprovided")(), "5001|");
  EXPECT_STREQ(info(1), "Quillon");
  EXPECT_STREQ(info(2), "02.1");
  EXPECT_STREQ(info(7), "");
  for (const char* name : {"GetSendung", "ShowInProgress", "Download", "Other"}) {
    EXPECT_STREQ(param(name), "") << name;
  }

  // Settings loaded into one meter and pasted over another come back out of the other.
  const std::string settings = dir_.File("settings.ini");
  ASSERT_TRUE(testing_support::WriteWholeFile(
      settings, "[A]\nSender=7\nTP=1003\nTemplate=Abend\nv=2\nb=3\nLZRZ=1015\n"));
  const int32_t source = startup(1, 0);
  const int32_t target = startup(1, 0);
  EXPECT_EQ(load(source, settings.c_str(), "A"), 0);
  EXPECT_EQ(paste(source, target), 0);
  EXPECT_EQ(save(target, settings.c_str(), "B"), 0);
  EXPECT_NE(testing_support::ReadWholeFile(settings).find(
                "[B]\nSender=7\nTP=1003\nTemplate=Abend\nv=2\nb=3\nLZRZ=1015\n"),
            std::string::npos);

  const std::string before = testing_support::ReadWholeFile(settings);
  for (const int32_t id : {0, -1, target + 1, 1 << 30}) {
    SCOPED_TRACE(id);
    for (const char* meter : {"GetSendung", "ShowInProgress", "Download"}) {
      EXPECT_STREQ(Symbol<MeterFunctionFn>(lib, meter)(id), "") << meter;
    }
    EXPECT_EQ(paste(id, target), 0);
    EXPECT_EQ(paste(source, id), 0);
    EXPECT_EQ(save(id, settings.c_str(), "C"), 0);
    EXPECT_EQ(load(id, settings.c_str(), "A"), 0);
  }
  EXPECT_EQ(testing_support::ReadWholeFile(settings), before);
}

TEST_F(AbiTest, NewsPluginExportsExactlyItsTable) {
  const std::string path = PluginPath("Rendel2.so");
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_EQ(DefinedFunctions(path), kNewsExports);
  Library library(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(library, nullptr) << dlerror();
  for (const std::string& name : kNewsExports) {
    EXPECT_NE(dlsym(library.get(), name.c_str()), nullptr) << name;
  }
  EXPECT_EQ(dlsym(library.get(), "GetSendung"), nullptr);
}

// The guide plug-in never fetches: loading it must not bring in the HTTP library and the thirty
// libraries that come with it, which cost most of its start-up.
TEST_F(AbiTest, GuidePluginLoadsNoHttpLibrary) {
  const std::string command = "readelf -d '" + PluginPath("Lumorav2.1.so") + "'";
  std::unique_ptr<FILE, PipeClose> pipe(popen(command.c_str(), "r"));
  ASSERT_TRUE(pipe);
  char line[4096];
  while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
    EXPECT_EQ(std::string(line).find("libcurl"), std::string::npos) << line;
  }

  // Another test of this program may have loaded the news plug-in, and a loaded HTTP library never
  // leaves the process: the load is watched in a fresh run of this program with this test alone.
  if (std::getenv("METERS_ABI_FRESH_PROCESS") == nullptr) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string fresh = "METERS_ABI_FRESH_PROCESS=1 '" + self +
                              "' --gtest_filter=AbiTest.GuidePluginLoadsNoHttpLibrary 2>&1";
    std::unique_ptr<FILE, PipeClose> run(popen(fresh.c_str(), "r"));
    ASSERT_TRUE(run);
    std::string output;
    while (std::fgets(line, sizeof line, run.get()) != nullptr) output += line;
    EXPECT_EQ(pclose(run.release()), 0) << output;
    return;
  }
  auto http_loaded = [] { return dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD) != nullptr; };
  ASSERT_FALSE(http_loaded());  // this test program links no HTTP library itself
  std::filesystem::copy_file(PluginPath("Lumorav2.1.so"), dir_.File("Lumorav2.1.so"));
  Library guide(dlopen(dir_.File("Lumorav2.1.so").c_str(), RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(guide, nullptr) << dlerror();
  EXPECT_NE(Symbol<MeterFunctionFn>(
                guide.get(), "GetSendung")(Symbol<DllStartupFn>(guide.get(), "dllstartup")(1, 0)),
            nullptr);
  EXPECT_FALSE(http_loaded());
}

// The meters run where no toolkit is installed: GTK comes only with the dialog module, which is
// loaded when a dialog is first shown, and never leaves the process.
TEST_F(AbiTest, MetersNeedNoToolkit) {
  const std::string binaries[] = {PluginPath("Lumorav2.1.so"), PluginPath("Rendel2.so"),
                                  std::string(METERS_BINARY_DIR) + "/meterhost"};
  for (const std::string& binary : binaries) {
    ASSERT_TRUE(std::filesystem::exists(binary)) << binary;
    const std::string command = "readelf -d '" + binary + "'";
    std::unique_ptr<FILE, PipeClose> pipe(popen(command.c_str(), "r"));
    ASSERT_TRUE(pipe);
    int needed = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
      const std::string text = line;
      if (text.find("(NEEDED)") == std::string::npos) continue;
      ++needed;
      EXPECT_EQ(text.find("libgtk"), std::string::npos) << binary << ": " << text;
      EXPECT_EQ(text.find("libgdk"), std::string::npos) << binary << ": " << text;
    }
    EXPECT_GT(needed, 0) << binary;
  }

  // Copies of the libraries, so that these loads are their own whatever else the process
  // holds; the dialog module beside them is the build's.
  for (const char* name : {"Lumorav2.1.so", "Rendel2.so"}) {
    std::filesystem::copy_file(PluginPath(name), dir_.File(name));
  }
  std::filesystem::create_symlink(PluginPath("meters_gtk.so"), dir_.File("meters_gtk.so"));
  auto toolkit_loaded = [] { return dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_NOLOAD) != nullptr; };
  // Once in, the toolkit stays for the rest of the process (see below).
  const bool toolkit_before = toolkit_loaded();

  // Both plug-ins started and their meters run: still no toolkit in the process.
  Library guide(dlopen(dir_.File("Lumorav2.1.so").c_str(), RTLD_NOW | RTLD_LOCAL));
  ASSERT_NE(guide, nullptr) << dlerror();
  EXPECT_NE(Symbol<MeterFunctionFn>(
                guide.get(), "GetSendung")(Symbol<DllStartupFn>(guide.get(), "dllstartup")(1, 0)),
            nullptr);
  void* news = dlopen(dir_.File("Rendel2.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(news, nullptr) << dlerror();
  EXPECT_NE(
      Symbol<MeterFunctionFn>(news, "GetNews")(Symbol<DllStartupFn>(news, "dllstartup")(1, 0)),
      nullptr);
  if (!toolkit_before) {
    EXPECT_FALSE(toolkit_loaded());
  }

  // A dialog brings the toolkit in through its module, which stays when the library that loaded
  // it goes: a toolkit unloaded and loaded again would crash.
  ScopedEnv no_display("DISPLAY", nullptr);
  ScopedEnv no_wayland("WAYLAND_DISPLAY", nullptr);
  EXPECT_EQ(Symbol<ConfigureFn>(news, "configure")(), 0);  // no display: nothing shown
  EXPECT_TRUE(toolkit_loaded());
  EXPECT_EQ(dlclose(news), 0);
  EXPECT_EQ(dlopen(dir_.File("Rendel2.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);  // gone
  EXPECT_NE(dlopen(dir_.File("meters_gtk.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
  EXPECT_TRUE(toolkit_loaded());
}

}  // namespace
