// The captions and initial texts of the guide's dialogs, byte for byte: users and their
// automation scripts find the controls by these texts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dialogs.h"
#include "tvguide/dialogs/guide_dialogs.h"

namespace tvguide {
namespace {

struct Expected {
  const platform::DialogTemplate& dialog;
  std::string_view caption;
  int cx, cy;
  std::map<int, std::string_view> texts;  // every control with a caption or initial text
};

TEST(DialogCaptionsTest, EveryControlShowsItsText) {
  const Expected dialogs[] = {
      {SendungDialogTemplate(),
       "GetSendung",
       76,
       114,
       {{1018, "Sender"},
        {1010, "Sendung"},
        {1011, "von"},
        {1002, "1"},
        {1012, "bis"},
        {1013, "1"},
        {1003, "Ab Jetzt"},
        {1004, "Ab Primetime"},
        {1019, "Template"},
        {1007, "Okay"}}},
      {ProgressDialogTemplate(),
       "ShowInProgress",
       76,
       99,
       {{1021, "Sender"},
        {1014, "Laufzeit"},
        {1015, "Restzeit"},
        {1016, "% Laufzeit"},
        {1017, "% Restzeit"},
        {1007, "Okay"}}},
      {ConfigurationDialogTemplate(),
       "Configuration",
       190,
       320,
       {{1027, "Path zur xmltv.dtd"},
        {1026, "Dir"},
        {1014, "Grabber & Parameter"},
        {1010, "File"},
        {1029, "Aktualisierung alle"},
        {20002, "5"},
        {1030, "Tage"},
        {1031, "Timezone"},
        {20003, "GMT"},
        {30016, "Primetimestart"},
        {20007, "20:15"},
        {1019, "Template"},
        {1020, "Value"},
        {1024, "Add/Edit"},
        {1023, "Delete"},
        {1034, "Favoriten"},
        {30009, "Add"},
        {30008, "Delete"},
        {1033, "Favoritenmarkierung"},
        {30013, "Test DL"},
        {30017, "imp.Guide"},
        {1002, "Okay"}}},
  };
  for (const Expected& expected : dialogs) {
    SCOPED_TRACE(std::string(expected.caption));
    EXPECT_EQ(expected.dialog.caption, expected.caption);
    EXPECT_EQ(expected.dialog.cx, expected.cx);
    EXPECT_EQ(expected.dialog.cy, expected.cy);
    EXPECT_EQ(expected.dialog.font_face, "Arial");
    EXPECT_EQ(expected.dialog.font_points, 8);
    std::map<int, std::string_view> seen;
    for (const platform::ControlTemplate& control : expected.dialog.controls) {
      // Boxes and lists filled at run time start empty, except the config boxes the rows fill.
      if (!control.text.empty()) seen.emplace(control.id, control.text);
    }
    for (const auto& [id, text] : expected.texts) {
      const auto found = seen.find(id);
      ASSERT_NE(found, seen.end()) << id;
      EXPECT_EQ(found->second, text) << id;
    }
  }
}

}  // namespace
}  // namespace tvguide
