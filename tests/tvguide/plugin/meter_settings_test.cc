/*
 * Checks how a meter's settings are written to and read back from one section of an INI file. The
 * fixture starts two meters on a fake platform; the round trip saves the first and loads into the
 * second, so the values seen there must have travelled through the file. Load plants leftovers in
 * the second slot beforehand, which also shows what loading resets. The other tests write the file
 * by hand to fix how odd, missing and overlong values are read.
 */
#include "tvguide/plugin/meter_settings.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/fake/fake_platform.h"
#include "platform/profile_file.h"
#include "tests/support/test_support.h"
#include "tvguide/plugin/plugin.h"

namespace tvguide {
namespace {

using testing_support::ReadWholeFile;
using testing_support::WriteWholeFile;

class MeterSettingsTest : public ::testing::Test {
 protected:
  MeterSettingsTest() : plugin_(fake_.platform) {
    first_ = StartMeter(plugin_, 0);
    second_ = StartMeter(plugin_, 0);
  }
  // Dereferences without a check, so pass only an id that StartMeter returned.
  MeterSlot& Slot(int32_t meter) { return *plugin_.FindSlot(meter); }
  // Loads the section into the second meter, whose slot holds leftovers that loading must clear.
  MeterSlot& Load(const std::string& section = "Meter1") {
    MeterSlot& slot = Slot(second_);
    slot.ShowEnd = 12345.5;
    slot.v = 9;
    CopyToField(slot.OutputText, "old text");
    LoadMeterSettings(plugin_, second_, path_, section);
    return slot;
  }

  // Construction order matters: path_ is named from dir_, and plugin_ is built on fake_'s
  // platform.
  testing_support::TempDir dir_;
  std::string path_ = dir_.File("settings.ini");
  platform::FakePlatform fake_;
  Plugin plugin_;
  int32_t first_ = 0;
  int32_t second_ = 0;
};

TEST_F(MeterSettingsTest, SaveAndLoadKeepTheSixValuesAndNothingElse) {
  // The save must leave its surroundings alone: an unrelated key in the same section, a comment,
  // and a Sender key in another section.
  ASSERT_TRUE(WriteWholeFile(path_, "[Meter1]\nFont=Arial\n; a comment\n[Other]\nSender=99\n"));
  MeterSlot& slot = Slot(first_);
  slot.Sender = 7;
  slot.TP = 1003;
  CopyToField(slot.Template, "Abend");
  slot.v = 1;
  slot.b = 3;
  slot.LZRZ = -1;
  // Not among the saved values: after loading it must be 0, neither this 40000 nor the 12345.5
  // that Load plants.
  slot.ShowEnd = 40000;
  SaveMeterSettings(plugin_, first_, path_, "Meter1");

  EXPECT_EQ(platform::ReadProfileString(path_, "Meter1", "Template", "", 100), "Abend");
  EXPECT_EQ(platform::ReadProfileString(path_, "Meter1", "TP", "", 100), "1003");
  EXPECT_EQ(platform::ReadProfileString(path_, "Meter1", "LZRZ", "", 100), "-1");
  EXPECT_EQ(platform::ReadProfileString(path_, "Meter1", "Font", "", 100), "Arial");
  EXPECT_EQ(platform::ReadProfileString(path_, "Other", "Sender", "", 100), "99");
  EXPECT_NE(ReadWholeFile(path_).find("; a comment"), std::string::npos);

  const MeterSlot& loaded = Load();
  EXPECT_EQ(loaded.Sender, 7);
  EXPECT_EQ(loaded.TP, 1003);
  EXPECT_EQ(FieldString(loaded.Template), "Abend");
  EXPECT_EQ(loaded.v, 1);
  EXPECT_EQ(loaded.b, 3);
  EXPECT_EQ(loaded.LZRZ, -1);
  EXPECT_EQ(double{loaded.ShowEnd}, 0);
  EXPECT_EQ(FieldString(loaded.OutputText), "");
}

// Halves go to the even neighbour, so 2.5 becomes 2 but 3.5 becomes 4; text without a leading
// number, such as abc, reads as 0.
TEST_F(MeterSettingsTest, NumbersAreLeadingNumbersHalvesToEven) {
  ASSERT_TRUE(WriteWholeFile(path_,
                             "[Meter1]\r\nSender= 12\r\nTP=1004 Primetime\r\nv=2.5\r\nb=3.5\r\n"
                             "LZRZ=abc\r\nTemplate=  Abend  \r\n"));
  const MeterSlot& slot = Load();
  EXPECT_EQ(slot.Sender, 12);
  EXPECT_EQ(slot.TP, 1004);
  EXPECT_EQ(slot.v, 2);
  EXPECT_EQ(slot.b, 4);
  EXPECT_EQ(slot.LZRZ, 0);
  EXPECT_EQ(FieldString(slot.Template), "Abend");  // CR LF and blanks gone
}

TEST_F(MeterSettingsTest, MissingKeysTakeTheirDefaults) {
  ASSERT_TRUE(WriteWholeFile(path_, "[Meter1]\nTP=1003\n"));
  for (const char* section : {"Meter1", "NoSuchSection"}) {
    const MeterSlot& slot = Load(section);
    EXPECT_EQ(slot.Sender, 0) << section;
    // Load sets v to 9 in each round, so this 1 is a default written by loading.
    EXPECT_EQ(slot.v, 1) << section;
    EXPECT_EQ(slot.b, 1) << section;
    EXPECT_EQ(FieldString(slot.Template), "") << section;
  }
  LoadMeterSettings(plugin_, second_, dir_.File("missing.ini"), "Meter1");
  EXPECT_EQ(Slot(second_).b, 1);
}

TEST_F(MeterSettingsTest, LongTemplateKeepsSixtyThreeCharacters) {
  const std::string name(80, 'T');
  ASSERT_TRUE(WriteWholeFile(path_, "[Meter1]\nTemplate=" + name + "\n"));
  EXPECT_EQ(FieldString(Load().Template), name.substr(0, 63));
}

TEST_F(MeterSettingsTest, UnwritableFileStaysAsItWas) {
  SaveMeterSettings(plugin_, first_, dir_.File("no-such-folder/settings.ini"), "Meter1");
  EXPECT_FALSE(testing_support::ReadWholeFile(dir_.File("no-such-folder/settings.ini")).size());
  // Just two meters were started, and nothing in this test wrote path_ before.
  SaveMeterSettings(plugin_, 77, path_, "Meter1");  // no such meter
  EXPECT_EQ(ReadWholeFile(path_), "");
}

}  // namespace
}  // namespace tvguide
