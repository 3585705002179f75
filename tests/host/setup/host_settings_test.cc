/*
 * Exercises the host's settings file, an INI file in which a section with a plug-in and a function
 * defines a meter while other sections belong to someone else. The file tests each take a fresh
 * temporary folder, derive the path from it, write raw text and then compare what the definition
 * functions and the plain profile reader make of the same file. Name checking is tested apart,
 * without a file.
 */
#include "host/setup/host_settings.h"

#include <gtest/gtest.h>

#include "platform/profile_file.h"
#include "tests/support/test_support.h"

namespace host {
namespace {

TEST(HostSettingsTest, DefinitionsRoundTripBesidePluginKeys) {
  testing_support::TempDir dir;
  const std::string path = SettingsPath(dir.path());
  ASSERT_TRUE(testing_support::WriteWholeFile(path, "; kept\n[Other]\nx=1\n[DLF]\nIsDLF=0\n"));
  MeterDefinition meter{"Abend", "tvguide", "GetSendung", 30000, "Heute Abend"};
  ASSERT_TRUE(WriteMeterDefinition(path, meter, {{"Sender", "3"}, {"TP", "1003"}}));

  const auto meters = ReadMeterDefinitions(path);
  ASSERT_EQ(meters.size(), 1u);  // neither Other nor DLF is a meter
  EXPECT_EQ(meters[0].name, "Abend");
  EXPECT_EQ(meters[0].function, "GetSendung");
  EXPECT_EQ(meters[0].interval_ms, 30000);
  EXPECT_EQ(meters[0].label, "Heute Abend");
  EXPECT_EQ(platform::ReadProfileString(path, "Abend", "Sender", "", 100), "3");
  EXPECT_EQ(platform::ReadProfileString(path, "Other", "x", "", 100), "1");
  EXPECT_NE(testing_support::ReadWholeFile(path).find("; kept"), std::string::npos);

  ASSERT_TRUE(RemoveMeterDefinition(path, "Abend"));
  EXPECT_TRUE(ReadMeterDefinitions(path).empty());
  EXPECT_EQ(platform::ReadProfileString(path, "Other", "x", "", 100), "1");
}

TEST(HostSettingsTest, IntervalThatIsNoPositiveNumberGivesTheDefault) {
  testing_support::TempDir dir;
  const std::string path = SettingsPath(dir.path());
  const std::pair<const char*, int64_t> cases[] = {{"0", 60000}, {"-5", 60000},    {"bald", 60000},
                                                   {"", 60000},  {nullptr, 60000}, {"250", 250}};
  for (const auto& [interval, expected] : cases) {
    SCOPED_TRACE(interval == nullptr ? "missing" : interval);
    std::string text = "[M]\nPlugin=tvguide\nFunction=GetSendung\n";
    // A null case leaves the Interval key out, while "" writes the key with nothing after the
    // equals sign; both must end at 60000.
    if (interval != nullptr) text += std::string("Interval=") + interval + "\n";
    ASSERT_TRUE(testing_support::WriteWholeFile(path, text));
    const auto meters = ReadMeterDefinitions(path);
    ASSERT_EQ(meters.size(), 1u);
    EXPECT_EQ(meters[0].interval_ms, expected);
    // The section is written as M and looked up as m, so finding a meter ignores case, and both
    // ways of reading must agree on the interval.
    EXPECT_EQ(FindMeterDefinition(path, "m")->interval_ms, expected);
  }
}

TEST(HostSettingsTest, MeterNames) {
  EXPECT_TRUE(IsValidMeterName("Ab Jetzt"));
  EXPECT_TRUE(IsValidMeterName("Laden.2"));
  // DLF is refused in either case because that section holds settings and is never listed as a
  // meter.
  for (const char* bad : {"", " lead", "trail ", "a]b", "a=b", "DLF", "dlf", "a\nb", "../x", "..",
                          "a/b", "a\\b", "a..b", "tab\there", "del\x7f"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(IsValidMeterName(bad));
  }
}

}  // namespace
}  // namespace host
