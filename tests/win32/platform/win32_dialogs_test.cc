// The Win32 dialogs as the system lays them out: the client area and every control where the
// template's dialog units put them, with the base units of the dialog's own font.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <optional>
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

// A dialog that is not centred has its client area at its template's place from the owner's
// client origin, and is pushed inside the work area when that place is not.
TEST(Win32DialogsTest, DialogNotCentredSitsAtItsPlaceFromTheOwner) {
  DialogTemplate placed = dialog_sample::kDialog;
  placed.centred = false;
  placed.x = 20;
  placed.y = 10;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const struct {
    const char* name;
    POINT owner_at;
  } cases[] = {
      {"room for it", {work.left + 100, work.top + 80}},
      {"owner near the work area's corner", {work.right - 60, work.bottom - 60}},
  };
  for (const auto& c : cases) {
    HWND owner = CreateWindowExW(0, L"STATIC", L"Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                 c.owner_at.x, c.owner_at.y, 300, 200, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    RECT dialog_rect{};
    POINT dialog_client{0, 0};
    RECT offset{};
    SetNextWin32DialogScript([&](DialogUser& user) {
      HWND dialog = GetActiveWindow();
      GetWindowRect(dialog, &dialog_rect);
      ClientToScreen(dialog, &dialog_client);
      offset = Pixels(dialog, {placed.x, placed.y, 0, 0});
      user.Click(dialog_sample::kOkay);
    });
    Win32Dialogs().RunDialog(
        placed,
        [](Dialog& d, const DialogMessage& m) {
          if (m.type == DialogMessageType::kCommand && m.id == dialog_sample::kOkay) d.End(1);
        },
        reinterpret_cast<intptr_t>(owner));
    POINT origin{0, 0};
    ClientToScreen(owner, &origin);
    DestroyWindow(owner);
    const POINT wanted{origin.x + offset.left, origin.y + offset.top};
    const LONG width = dialog_rect.right - dialog_rect.left;
    const LONG height = dialog_rect.bottom - dialog_rect.top;
    const bool fits = wanted.x + width <= work.right && wanted.y + height <= work.bottom;
    if (fits) {
      EXPECT_EQ(dialog_client.x, wanted.x) << c.name;
      EXPECT_EQ(dialog_client.y, wanted.y) << c.name;
    } else {
      // The system keeps a margin of its own there.
      EXPECT_LT(dialog_client.x, wanted.x) << c.name;
      EXPECT_LT(dialog_client.y, wanted.y) << c.name;
    }
    EXPECT_GE(dialog_rect.left, work.left) << c.name;
    EXPECT_GE(dialog_rect.top, work.top) << c.name;
    EXPECT_LE(dialog_rect.right, work.right) << c.name;
    EXPECT_LE(dialog_rect.bottom, work.bottom) << c.name;
  }
}

// What the chooser on screen saw: its owner and whether the dialog behind it took input.
struct ChooserSeen {
  HWND chooser = nullptr;
  HWND owner = nullptr;
  bool dialog_enabled = true;
};
ChooserSeen g_seen;
HWND g_dialog = nullptr;
HHOOK g_hook = nullptr;

// Runs in the chooser's own message loop: looks, then cancels the chooser as a user would.
void CALLBACK LookAndCancel(HWND, UINT, UINT_PTR timer, DWORD) {
  KillTimer(nullptr, timer);
  g_seen.owner = GetWindow(g_seen.chooser, GW_OWNER);
  g_seen.dialog_enabled = IsWindowEnabled(g_dialog) != FALSE;
  PostMessageW(g_seen.chooser, WM_COMMAND, IDCANCEL, 0);
}

LRESULT CALLBACK WatchActivation(int code, WPARAM wparam, LPARAM lparam) {
  const HWND window = reinterpret_cast<HWND>(wparam);
  if (code == HCBT_ACTIVATE && window != g_dialog && g_seen.chooser == nullptr &&
      (GetWindowLongW(window, GWL_STYLE) & WS_CHILD) == 0) {
    g_seen.chooser = window;
    SetTimer(nullptr, 0, 10, LookAndCancel);
  }
  return CallNextHookEx(g_hook, code, wparam, lparam);
}

TEST(Win32DialogsTest, ChoosersAreOwnedByTheDialogWhichTakesNoInputMeanwhile) {
  const DialogTemplate& sample = dialog_sample::kDialog;
  const struct {
    const char* name;
    std::function<std::optional<std::string>()> open;
  } choosers[] = {
      {"folder", [] { return Win32Dialogs().ChooseFolder(); }},
      {"file",
       [] {
         return Win32Dialogs().ChooseOpenFile({"Programme (*.exe)", "*.exe"}, 127);
       }},
  };
  for (const auto& chooser : choosers) {
    g_seen = {};
    std::optional<std::string> chosen = "not asked";
    bool enabled_after = false;
    SetNextWin32DialogScript([&](DialogUser& user) {
      g_dialog = GetActiveWindow();
      g_hook = SetWindowsHookExW(WH_CBT, WatchActivation, nullptr, GetCurrentThreadId());
      user.Click(dialog_sample::kOkay);
      UnhookWindowsHookEx(g_hook);
      enabled_after = IsWindowEnabled(g_dialog) != FALSE;
    });
    Win32Dialogs().RunDialog(
        sample,
        [&](Dialog& d, const DialogMessage& m) {
          if (m.type != DialogMessageType::kCommand || m.id != dialog_sample::kOkay) return;
          chosen = chooser.open();
          d.End(1);
        },
        0);
    ASSERT_NE(g_seen.chooser, nullptr) << chooser.name;
    EXPECT_EQ(g_seen.owner, g_dialog) << chooser.name;
    EXPECT_FALSE(g_seen.dialog_enabled) << chooser.name;
    EXPECT_EQ(chosen, std::nullopt) << chooser.name;
    EXPECT_TRUE(enabled_after) << chooser.name;
  }
}

}  // namespace
}  // namespace platform
