/*
 * Drives the plug-in's exported functions as a host would, on a fake platform. Load resets the
 * shared plug-in instance that the exported functions and PluginForTesting work on, so whatever
 * the plug-in reads at its start, such as the registry, must be prepared before Load. Slots are
 * compared as raw bytes: FillSlot writes a pattern and SlotBytes takes a snapshot, so a change in
 * any field shows up without naming it.
 */
#include "tvguide/plugin/plugin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "include/meter_plugin.h"
#include "platform/fake/fake_platform.h"
#include "platform/platform.h"
#include "tests/support/test_support.h"
#include "tvguide/plugin_testing.h"

namespace tvguide {
namespace {

using testing::IsEmpty;

constexpr char kHostKey[] = "Software\\Serious Samurize\\General";
// For tests that start two meters: 3 is the first id past the end, and the extremes catch index
// arithmetic that overflows. 0 is a special case, because the table does have a slot 0 although no
// meter gets that id.
constexpr int32_t kNeverHandedOut[] = {
    0, -1, 3, 1000000, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::min()};

class PluginTest : public testing::Test {
 protected:
  // A fresh library load on the fakes; the test then sets up two meters.
  Plugin& Load() { return ResetPluginForTesting(fake_.platform); }

  // The step of 7 makes neighbouring bytes differ: seed 5 gives 5, 12, 19 and so on, wrapping at
  // 256. The id indexes the table unchecked, so the slot must exist.
  void FillSlot(int32_t meter_id, unsigned char seed) {
    auto* bytes = reinterpret_cast<unsigned char*>(&PluginForTesting().MeterSlotTable[meter_id]);
    for (size_t i = 0; i < sizeof(MeterSlot); ++i) {
      bytes[i] = static_cast<unsigned char>(seed + i * 7);
    }
  }

  // Returns a copy, so a snapshot stays valid when the table grows afterwards.
  std::vector<unsigned char> SlotBytes(size_t index) {
    const auto* bytes =
        reinterpret_cast<const unsigned char*>(&PluginForTesting().MeterSlotTable[index]);
    return std::vector<unsigned char>(bytes, bytes + sizeof(MeterSlot));
  }

  platform::FakePlatform fake_;
};

// The table starts with two slots, 0 and 1, so the first meter fits without growth. After that
// each start adds one slot: ids 1, 2 and 3 leave sizes 2, 3 and 4.
TEST_F(PluginTest, HandsOutMeterIdsAndGrowsTheTable) {
  Plugin& plugin = Load();
  EXPECT_EQ(plugin.MeterSlotTable.size(), 2u);
  EXPECT_EQ(plugin.MeterCount, 0);
  EXPECT_EQ(dllstartup(11, 0), 1);
  EXPECT_EQ(plugin.MeterSlotTable.size(), 2u);
  EXPECT_EQ(dllstartup(12, 0), 2);
  EXPECT_EQ(plugin.MeterSlotTable.size(), 3u);
  FillSlot(2, 5);
  const std::vector<unsigned char> second = SlotBytes(2);
  EXPECT_EQ(dllshutdown(2), 0);
  // Shutting down meter 2 does not free its id; the next start gets 3.
  EXPECT_EQ(dllstartup(13, 0), 3);
  EXPECT_EQ(plugin.MeterSlotTable.size(), 4u);
  // The window of the latest start replaces the earlier 11 and 12.
  EXPECT_EQ(plugin.HostWindow, 13);
  // Shut-down slots and grown-over slots keep their bytes; new ones start zero-filled.
  EXPECT_EQ(SlotBytes(2), second);
  EXPECT_EQ(SlotBytes(3), std::vector<unsigned char>(sizeof(MeterSlot), 0));
}

TEST_F(PluginTest, AnswersTheFixedTexts) {
  Load();
  EXPECT_EQ(dlltype(), 5);
  EXPECT_STREQ(init(), "GetSendung|ShowInProgress|Download");
  EXPECT_STREQ(actionsprovided(), "5001|");
  // The element type is spelled out because a braced list that mixes string literals with nullptr
  // gives the compiler no single type to deduce.
  for (const char* name : std::initializer_list<const char*>{"GetSendung", "ShowInProgress",
                                                             "Download", "Other", "", nullptr}) {
    EXPECT_STREQ(getparam(name), "");
  }
  // Index 4 is left out because it answers with today's date, which has its own test. Indexes
  // without a text, -1 included, must give an empty string and not null.
  const struct {
    int32_t index;
    const char* text;
  } cases[] = {{0, "Lumora"}, {1, "Quillon"}, {2, "02.1"}, {3, ""},
               {5, ""},       {6, ""},        {7, ""},     {-1, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_STREQ(getinfo(c.index), c.text);
  }
  // 1234 is not the 5001 announced above; it must be answered with 0 and without a message box.
  EXPECT_EQ(action(0, 1234, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
  EXPECT_THAT(fake_.message_boxes.shown(), IsEmpty());
}

// The text is month name, two-digit day and year, so the 5th reads 05. The clock is moved after
// Load, so getinfo has to read it on each call.
TEST_F(PluginTest, TodayWithTheLocaleMonthName) {
  fake_.locale.names = {"Januar", "Februar", "M\xE4rz",   "April",   "Mai",      "Juni",
                        "Juli",   "August",  "September", "Oktober", "November", "Dezember"};
  Load();
  fake_.clock.Set(2026, 12, 22, 20, 30, 0);
  EXPECT_STREQ(getinfo(4), "Dezember 22 2026");
  fake_.clock.Set(2006, 1, 5, 0, 0, 0);
  EXPECT_STREQ(getinfo(4), "Januar 05 2006");
  fake_.clock.Set(2006, 3, 5, 0, 0, 0);
  EXPECT_STREQ(getinfo(4), "M\xE4rz 05 2006");
  // The name is cut to 19 characters.
  fake_.locale.names[2] = std::string(30, 'x');
  EXPECT_EQ(std::string(getinfo(4)), std::string(19, 'x') + " 05 2006");
}

TEST_F(PluginTest, PasteCopiesTheWholeSlot) {
  Load();
  dllstartup(1, 0);
  dllstartup(1, 0);
  // Slot 2 is still zero-filled here, so the equality below can only come from the copy.
  FillSlot(1, 3);
  const std::vector<unsigned char> source = SlotBytes(1);
  EXPECT_EQ(pastemeter(1, 2), 0);
  EXPECT_EQ(SlotBytes(2), source);
  // Source and target may be the same slot, which must then keep its bytes.
  EXPECT_EQ(pastemeter(1, 1), 0);
  EXPECT_EQ(SlotBytes(1), source);
}

TEST_F(PluginTest, RefusesIdsNeverHandedOut) {
  const testing_support::TempDir dir;
  const std::string settings = dir.File("settings.ini");
  Load();
  dllstartup(1, 0);
  dllstartup(1, 0);
  // Slot 0 is watched too: a plain bounds check would accept id 0 and let a call write there.
  FillSlot(0, 1);
  FillSlot(1, 2);
  FillSlot(2, 3);
  const std::vector<unsigned char> before[] = {SlotBytes(0), SlotBytes(1), SlotBytes(2)};
  for (int32_t id : kNeverHandedOut) {
    SCOPED_TRACE(id);
    EXPECT_STREQ(GetSendung(id), "");
    EXPECT_STREQ(ShowInProgress(id), "");
    EXPECT_STREQ(Download(id), "");
    EXPECT_EQ(src_save_settings(id, settings.c_str(), "Meter"), 0);
    EXPECT_EQ(src_load_settings(id, settings.c_str(), "Meter"), 0);
    EXPECT_EQ(pastemeter(id, 1), 0);
    EXPECT_EQ(pastemeter(1, id), 0);
    // With a valid id this name would ask for a dialog; a refused id must return before that.
    EXPECT_EQ(source_configure(id, "GetSendung"), 0);
    EXPECT_EQ(dllshutdown(id), 0);
  }
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(SlotBytes(i), before[i]);
  EXPECT_EQ(PluginForTesting().MeterSlotTable.size(), 3u);
  EXPECT_EQ(PluginForTesting().CurrentMeterId, 0);
  EXPECT_FALSE(std::filesystem::exists(settings));
  EXPECT_THAT(fake_.message_boxes.shown(), IsEmpty());
}

TEST_F(PluginTest, SourceConfigureSetsTheCurrentMeter) {
  Plugin& plugin = Load();
  dllstartup(1, 0);
  dllstartup(1, 0);
  // Names other than the two meter names show no dialog; the fake fails on any unscripted one.
  EXPECT_EQ(source_configure(2, "getsendung"), 0);
  EXPECT_EQ(plugin.CurrentMeterId, 2);
  EXPECT_EQ(source_configure(1, "Download"), 0);
  EXPECT_EQ(plugin.CurrentMeterId, 1);
  // A null name still selects the meter.
  EXPECT_EQ(source_configure(2, nullptr), 0);
  EXPECT_EQ(plugin.CurrentMeterId, 2);
}

// The folder is read when the plug-in starts, hence a new Load after each registry change. An
// entry of 300 characters is cut to 255, and without the key the folder is empty, which leaves a
// path that begins at /plugins.
TEST_F(PluginTest, DatabasePathFollowsTheHostFolder) {
  fake_.registry.SetString(kHostKey, "DirPath", "/some/folder");
  Plugin& with_folder = Load();
  EXPECT_EQ(with_folder.HostFolder, "/some/folder");
  EXPECT_EQ(with_folder.DatabasePath, "/some/folder/plugins/Lumora/TV.mdb");

  fake_.registry.SetString(kHostKey, "DirPath", std::string(300, 'd'));
  EXPECT_EQ(Load().HostFolder, std::string(255, 'd'));

  fake_.registry.keys.clear();
  Plugin& without = Load();
  EXPECT_EQ(without.HostFolder, "");
  EXPECT_EQ(without.DatabasePath, "/plugins/Lumora/TV.mdb");
  EXPECT_THAT(fake_.message_boxes.shown(), IsEmpty());
}

// The same through the registry file that HOST_REGISTRY names, as the library start reads it.
TEST_F(PluginTest, DatabasePathFromTheRegistryFile) {
  const testing_support::TempDir dir;
  const std::string file = dir.File("registry.ini");
  const testing_support::ScopedEnv registry_env("HOST_REGISTRY", file.c_str());
  const platform::Platform& fakes = fake_.platform;
  // Everything stays fake except the registry. The members are filled by position, so the native
  // registry has to remain fourth.
  platform::Platform with_file{
      fakes.clock, fakes.ticks,     fakes.locale,        platform::NativePlatform().registry,
      fakes.files, fakes.processes, fakes.message_boxes, fakes.dialogs,
      fakes.host,  fakes.http};
  ASSERT_TRUE(testing_support::WriteWholeFile(
      file, "[Software\\Serious Samurize\\General]\nDirPath=/some/folder\n"));
  EXPECT_EQ(Plugin(with_file).DatabasePath, "/some/folder/plugins/Lumora/TV.mdb");
  // With the file gone, a new plug-in falls back to the empty folder, and reading must not create
  // the file.
  std::filesystem::remove(file);
  EXPECT_EQ(Plugin(with_file).DatabasePath, "/plugins/Lumora/TV.mdb");
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_THAT(fake_.message_boxes.shown(), IsEmpty());
}

// A result of 0 does not prove a deletion: a missing key, another root and null arguments give 0
// as well. That is why the test also opens the keys to see whether they are still there.
TEST_F(PluginTest, DeletesRegistryKeysWithoutSubkeys) {
  fake_.registry.SetString("Software\\Lumora\\Old", "x", "1");
  fake_.registry.SetString("Software\\Lumora\\Parent", "x", "1");
  fake_.registry.SetString("Software\\Lumora\\Parent\\Child", "x", "1");
  Load();
  intptr_t root = HKEY_CURRENT_USER_VALUE;
  const char* missing = "Software\\Lumora\\Missing";
  EXPECT_EQ(DELREGKEY(&root, &missing), 0);
  const char* parent = "Software\\Lumora\\Parent";
  // Refused because Child lies below it; the key itself must survive.
  EXPECT_NE(DELREGKEY(&root, &parent), 0);
  EXPECT_TRUE(fake_.registry.OpenKey(root, parent));
  const char* old = "Software\\Lumora\\Old";
  // Any root but the current user's is answered with 0 and left untouched, so the key under the
  // user's root is still there.
  intptr_t other_root = static_cast<intptr_t>(0x80000002);
  EXPECT_EQ(DELREGKEY(&other_root, &old), 0);
  EXPECT_TRUE(fake_.registry.OpenKey(root, old));
  EXPECT_EQ(DELREGKEY(&root, &old), 0);
  EXPECT_FALSE(fake_.registry.OpenKey(root, old));
  EXPECT_EQ(DELREGKEY(nullptr, &old), 0);
  EXPECT_EQ(DELREGKEY(&root, nullptr), 0);
  // Both arguments are passed by address, so null can occur at two levels: the pointer itself, or
  // the path it points to.
  const char* null_path = nullptr;
  EXPECT_EQ(DELREGKEY(&root, &null_path), 0);
}

intptr_t RecordingCallback(intptr_t, uint32_t, intptr_t, intptr_t) { return 1; }

TEST_F(PluginTest, AsksTheHostThroughItsCallback) {
  Plugin& plugin = Load();
  sethostcallback(&RecordingCallback);
  EXPECT_EQ(fake_.host.callback(), &RecordingCallback);
  // The host would already answer 1, so the 0 below comes from the missing window.
  fake_.host.Answer(kHostStateQueryMessage, 1);
  // Before the first dllstartup there is no window.
  EXPECT_EQ(HostStateQuery(plugin), 0);
  dllstartup(77, 0);
  EXPECT_EQ(HostStateQuery(plugin), 1);
  ASSERT_FALSE(fake_.host.sent().empty());
  const platform::SentHostMessage& last = fake_.host.sent().back();
  EXPECT_EQ(last.window, 77);
  EXPECT_EQ(last.message, 39999u);
  EXPECT_EQ(last.wparam, 0);
  EXPECT_EQ(last.lparam, 0);
  sethostcallback(nullptr);
  EXPECT_EQ(fake_.host.callback(), nullptr);
}

}  // namespace
}  // namespace tvguide
