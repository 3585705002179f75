// The interface of the GTK module (meters_gtk.so). The module is loaded on first need, so that
// nothing else links GTK; this header names no GTK type. The module's one export,
// `meters_gtk_backend`, returns the process's backend.
#ifndef PLATFORM_GTK_BACKEND_H_
#define PLATFORM_GTK_BACKEND_H_

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialog_user.h"
#include "platform/dialogs.h"
#include "platform/message_boxes.h"

namespace platform {

// A window the backend shows, seen from a test while it is on screen.
class GtkWindowProbe : public DialogUser {
 public:
  // The GTK type of the control's widget ("GtkEntry", ...), "" for an unknown id.
  virtual std::string WidgetType(int id) = 0;
  // The text the widget shows, converted back to Windows-1252.
  virtual std::string WidgetText(int id) = 0;
  // The control's allocation inside the window's content area.
  virtual PixelRect Geometry(int id) = 0;
  // The window's content: position on the screen and size.
  virtual PixelRect WindowGeometry() = 0;
  // The base units measured from the template's font.
  virtual BaseUnits Units() = 0;
  // Every text the window shows (labels and buttons), in widget order, Windows-1252.
  virtual std::string AllTexts() = 0;
  // The height of the scrolled area holding a message box's text, 0 when it has none.
  virtual int MessageAreaHeight() = 0;
  virtual bool SavePng(const std::string& path) = 0;
  // The window's area as the screen shows it, read back from the root window (0xRRGGBB, row by
  // row; empty when it cannot be read). With a path, the whole screen is also saved there as PNG.
  virtual std::vector<uint32_t> ScreenPixels(const std::string& screen_png) = 0;
  // Answers a message box or chooser as its button would (a GtkResponseType value).
  virtual void Respond(int response) = 0;
  // A chooser: selects this file or folder (UTF-8 path) before Respond.
  virtual void SelectPath(const std::string& path) = 0;
  // A chooser: the name of its current file filter, and whether that filter shows the file.
  virtual std::string FilterName() = 0;
  virtual bool FilterAccepts(const std::string& path) = 0;
  // The Tab key, as the keyboard sends it (Shift held when backwards).
  virtual void PressTab(bool backwards) = 0;
  // Handles pending events; with a timeout, runs until the window closed or the time is up.
  virtual void Pump() = 0;
  virtual bool WaitClosed(int timeout_ms) = 0;
};

// Responses for GtkWindowProbe::Respond (the values of GtkResponseType).
inline constexpr int kResponseAccept = -3;
inline constexpr int kResponseDeleteEvent = -4;
inline constexpr int kResponseOk = -5;
inline constexpr int kResponseCancel = -6;
inline constexpr int kResponseYes = -8;
inline constexpr int kResponseNo = -9;

using GtkWindowScript = std::function<void(GtkWindowProbe&)>;

class GtkBackend {
 public:
  virtual ~GtkBackend() = default;
  // Opens the display on first use; false without one, and on any thread but the first caller's.
  virtual bool Available() = 0;
  virtual int RunDialog(const DialogTemplate& dialog, const DialogProcedure& procedure) = 0;
  // nullopt when it could not be shown.
  virtual std::optional<MessageAnswer> ShowMessage(std::string_view text, std::string_view caption,
                                                   MessageButtons buttons, MessageIcon icon) = 0;
  virtual std::optional<std::string> ChooseFolder() = 0;
  virtual std::optional<std::string> ChooseOpenFile(const FileFilter& filter, size_t max_chars) = 0;
  // Tests: the next window shown (dialog, message box or chooser) runs this script once it is on
  // screen. A window still open when its script returns is closed: a dialog then answers -1.
  virtual void SetNextScript(GtkWindowScript script) = 0;
};

// The module's file name, looked for in the folder of the library that loads it.
inline constexpr const char* kGtkModuleName = "meters_gtk.so";
// The module's export: extern "C" platform::GtkBackend* meters_gtk_backend();
inline constexpr const char* kGtkModuleEntry = "meters_gtk_backend";

// The process's backend, loading the module on first call; null when the module or GTK is
// missing. Defined in platform_posix.
GtkBackend* LoadGtkBackend();

}  // namespace platform

#endif  // PLATFORM_GTK_BACKEND_H_
