// The Win32 dialogs as the system lays them out: the client area and every control where the
// template's dialog units put them, with the base units of the dialog's own font.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/win32/dialog_script.h"
#include "platform/win32/win32_services.h"
#include "tests/platform/dialog_sample.h"

namespace platform {
namespace {

// The template rectangle in pixels, as the system converts dialog units for this dialog.
RECT Pixels(HWND dialog, const DluRect& units) {
  RECT rect{units.x, units.y, units.x + units.w, units.y + units.h};
  MapDialogRect(dialog, &rect);
  return rect;
}

TEST(Win32DialogsTest, ControlsSitWhereTheTemplatePutsThem) {
  const DialogTemplate& sample = dialog_sample::kDialog;
  std::string report;
  SetNextWin32DialogScript([&](DialogUser& user) {
    HWND dialog = GetActiveWindow();
    ASSERT_NE(dialog, nullptr);
    RECT client{};
    GetClientRect(dialog, &client);
    const RECT size = Pixels(dialog, {0, 0, sample.cx, sample.cy});
    EXPECT_EQ(client.right, size.right);
    EXPECT_EQ(client.bottom, size.bottom);
    wchar_t caption[64] = {};
    GetWindowTextW(dialog, caption, 64);
    EXPECT_EQ(Cp1252FromWide(caption), std::string(sample.caption));
    for (const ControlTemplate& control : sample.controls) {
      HWND item = GetDlgItem(dialog, control.id);
      ASSERT_NE(item, nullptr) << control.id;
      RECT placed{};
      GetWindowRect(item, &placed);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&placed), 2);
      const RECT wanted = Pixels(dialog, control.rect);
      EXPECT_EQ(placed.left, wanted.left) << control.id;
      EXPECT_EQ(placed.top, wanted.top) << control.id;
      // An etched line keeps room for its two-pixel edge, as the system draws it.
      const int slack = control.kind == ControlKind::kEtched ? 2 : 0;
      EXPECT_NEAR(placed.right, wanted.right, slack) << control.id;
      // A combo box is as high as its edit part; the template's height is the dropped list's.
      if (control.kind != ControlKind::kDropList && control.kind != ControlKind::kDropCombo) {
        EXPECT_NEAR(placed.bottom, wanted.bottom, slack) << control.id;
      }
      EXPECT_EQ(user.Text(control.id), control.kind == ControlKind::kListBox ||
                                               control.kind == ControlKind::kDropList ||
                                               control.kind == ControlKind::kDropCombo
                                           ? ""
                                           : std::string(control.text))
          << control.id;
    }
    RECT units{0, 0, 4, 8};
    MapDialogRect(dialog, &units);
    report = std::to_string(units.right) + " x " + std::to_string(units.bottom);
    user.Click(dialog_sample::kOkay);
  });
  const int result = Win32Dialogs().RunDialog(
      sample,
      [](Dialog& d, const DialogMessage& m) {
        if (m.type == DialogMessageType::kCommand && m.id == dialog_sample::kOkay) d.End(7);
      },
      0);
  EXPECT_EQ(result, 7);
  std::printf("base units of the sample's font under this system: %s\n", report.c_str());
}

}  // namespace
}  // namespace platform
