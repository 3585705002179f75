// The built library as a host loads it: the real services, a loopback feed, a full unload.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "include/meter_plugin.h"
#include "tests/news/test_http_server.h"
#include "tests/support/test_support.h"

namespace {

// Host hands out the address of this text, so it must be set before the library asks and stay
// unchanged while the library may read it.
std::string g_host_folder;
std::atomic<int> g_redraws{0};

// Plays the host: a folder request gets the text's address packed into the integer result, a
// redraw request is only counted, and other messages get 0.
intptr_t Host(intptr_t, uint32_t message, intptr_t, intptr_t) {
  if (message == kHostFolderMessage) return reinterpret_cast<intptr_t>(g_host_folder.c_str());
  if (message == kHostRedrawMessage) ++g_redraws;
  return 0;
}

// dlsym gives an untyped address, so Fn has to match the export's real signature; nothing checks
// the cast.
template <typename Fn>
Fn Bind(void* library, const char* name) {
  return reinterpret_cast<Fn>(dlsym(library, name));
}

TEST(LoadedPluginTest, ShowsAFeedThroughTheRealServices) {
  const std::string path = std::string(METERS_PLUGIN_DIR) + "/Rendel2.so";
  ASSERT_TRUE(std::filesystem::exists(path)) << "not built: " << path;
  // Keeps a proxy set in the environment from taking the loopback request.
  testing_support::ScopedEnv no_proxy("no_proxy", "127.0.0.1");
  testing_support::TempDir dir;
  testing_support::TestHttpServer server;
  ASSERT_TRUE(server.ok());
  testing_support::TestRoute feed;
  feed.content_type = "application/rss+xml";
  // The literal is split before "e" because "e" is a hex digit and would be read into the \xDF
  // escape.
  feed.body =
      "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel>"
      "<item><title>Gr\xFC\xDF"
      "e</title><link>L1</link></item>"
      "<item><title>Zwei</title><link>L2</link></item></channel></rss>";
  server.Serve("/feed", feed);
  std::filesystem::create_directories(dir.File("plugins/Rendel"));
  ASSERT_TRUE(testing_support::WriteWholeFile(dir.File("plugins/Rendel/Rendel2.ini"),
                                              "[Sites]\nnews=" + server.Url("/feed") + "\n"));
  const std::string settings = dir.File("settings.ini");
  ASSERT_TRUE(testing_support::WriteWholeFile(
      settings, "[m]\nSiteName=news\nStartZeile=1\nEndZeile=2\nStyle=1011\n"));
  g_host_folder = dir.path();  // without the trailing separator the plug-in adds
  g_redraws = 0;

  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  Bind<SetHostCallbackFn>(library, "sethostcallback")(&Host);
  const int32_t id = Bind<DllStartupFn>(library, "dllstartup")(0x10, 0);
  EXPECT_EQ(id, 1);
  Bind<SettingsFn>(library, "src_load_settings")(id, settings.c_str(), "m");
  const auto get_news = Bind<MeterFunctionFn>(library, "GetNews");
  EXPECT_STREQ(get_news(id),
               "Gr\xFC\xDF"
               "e * Zwei * ");
  EXPECT_EQ(g_redraws.load(), 1);
  EXPECT_STREQ(get_news(id),
               "Gr\xFC\xDF"
               "e * Zwei * ");  // not due again for five minutes
  // Two reads but one request: the second text came from what the first had kept.
  EXPECT_EQ(server.CountRequests("/feed"), 1);
  EXPECT_EQ(g_redraws.load(), 1);

  Bind<SettingsFn>(library, "src_save_settings")(id, settings.c_str(), "m");
  EXPECT_NE(testing_support::ReadWholeFile(settings).find("[DLF]"), std::string::npos);
  // Takes the callback into this test away before the library is unloaded.
  Bind<SetHostCallbackFn>(library, "sethostcallback")(nullptr);
  EXPECT_EQ(dlclose(library), 0);
}

}  // namespace
