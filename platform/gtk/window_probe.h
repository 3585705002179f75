// The probe a test drives a shown window with, for message boxes and choosers; the template
// dialogs extend it. Also the window-wide steps a test takes: pictures and synthetic keys.
#ifndef PLATFORM_GTK_WINDOW_PROBE_H_
#define PLATFORM_GTK_WINDOW_PROBE_H_

#include <gtk/gtk.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gtk/gtk_support.h"
#include "platform/gtk_backend.h"

namespace platform {
namespace gtk_module {

// Draws the window into an image of its own and saves it as PNG.
bool SaveWindowPng(GtkWidget* window, const std::string& path);
// Sends a synthetic key press to a toplevel, as the keyboard would.
void SendKey(GtkWidget* window, guint keyval, guint state = 0);
void SendFocusChange(GtkWidget* window, bool in);

// The probe of a message box or chooser: only the window-wide parts apply.
class WindowProbe : public GtkWindowProbe {
 public:
  explicit WindowProbe(GtkWidget* window) : window_(window) {}

  void Type(int, std::string_view) override {}
  void Click(int) override {}
  void Choose(int, int) override {}
  void DoubleClick(int, int) override {}
  void Scroll(int, int) override {}
  void FocusOn(int) override {}
  void Deactivate() override {}
  void Activate() override {}
  void Close() override;
  void PressEnter() override { SendKey(window_, GDK_KEY_Return), gtk_module::Pump(); }
  void PressEscape() override { SendKey(window_, GDK_KEY_Escape), gtk_module::Pump(); }
  void PressTab(bool backwards) override;
  bool IsOpen() override { return open_; }
  bool Exists(int) override { return false; }
  std::string Text(int) override { return ""; }
  bool Checked(int) override { return false; }
  bool Enabled(int) override { return false; }
  int Count(int) override { return -1; }
  std::string ItemText(int, int) override { return ""; }
  int Selection(int) override { return -1; }
  int TopIndex(int) override { return -1; }
  int Focus() override { return 0; }

  std::string WidgetType(int) override { return ""; }
  std::string WidgetText(int) override { return ""; }
  PixelRect Geometry(int) override { return {}; }
  PixelRect WindowGeometry() override;
  BaseUnits Units() override { return {}; }
  std::string AllTexts() override;
  int MessageAreaHeight() override;
  bool SavePng(const std::string& path) override { return SaveWindowPng(window_, path); }
  std::vector<uint32_t> ScreenPixels(const std::string& screen_png) override;
  void Respond(int response) override;
  void SelectPath(const std::string& path) override;
  std::string FilterName() override;
  bool FilterAccepts(const std::string& path) override;
  void Pump() override { gtk_module::Pump(); }
  bool WaitClosed(int timeout_ms) override;
  void MarkClosed() { open_ = false; }

 protected:
  GtkWidget* window_;
  bool open_ = true;
};

}  // namespace gtk_module
}  // namespace platform

#endif  // PLATFORM_GTK_WINDOW_PROBE_H_
