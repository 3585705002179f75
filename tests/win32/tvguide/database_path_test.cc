// On Windows the guide database's path, as the status texts show it, has the system's separator
// throughout, whatever the host folder.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/fake/fake_platform.h"
#include "tvguide/plugin/plugin.h"
#include "tvguide/update/guide_update.h"

namespace tvguide {
namespace {

// The host folder value, under whichever key the plug-in reads it from.
class HostFolderRegistry final : public platform::Registry {
 public:
  explicit HostFolderRegistry(std::string folder) : folder_(std::move(folder)) {}
  std::optional<std::string> ReadString(std::string_view, std::string_view name) override {
    if (name == "DirPath") return folder_;
    return std::nullopt;
  }
  bool OpenKey(intptr_t, std::string_view) override { return false; }
  int32_t DeleteKey(intptr_t, std::string_view) override { return 0; }

 private:
  std::string folder_;
};

TEST(WindowsDatabasePathTest, HasBackslashesInThePathAndTheStatusText) {
  const struct {
    const char* host_folder;
    const char* database;
  } cases[] = {
      {"C:\\Program Files (x86)\\Host", "C:\\Program Files (x86)\\Host\\plugins\\Lumora\\TV.mdb"},
      {"D:\\J\xF6rg M\xFCller", "D:\\J\xF6rg M\xFCller\\plugins\\Lumora\\TV.mdb"},
      {"", "\\plugins\\Lumora\\TV.mdb"},  // no host folder: the current drive's root
  };
  for (const auto& c : cases) {
    platform::FakePlatform fake;
    HostFolderRegistry registry(c.host_folder);
    const platform::Platform& f = fake.platform;
    platform::Platform services{f.clock,     f.ticks,         f.locale,  registry, f.files,
                                f.processes, f.message_boxes, f.dialogs, f.host,   f.http};
    const Plugin plugin(services);
    EXPECT_EQ(plugin.DatabasePath, c.database);
    EXPECT_EQ(DatabaseFaultText(plugin.DatabasePath, DatabaseFault::kMissing),
              std::string(c.database) + " fehlt");
  }
}

}  // namespace
}  // namespace tvguide
