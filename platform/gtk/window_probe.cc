/*
 * Lets a test drive and inspect one GTK toplevel from inside the process. Keys and focus changes
 * are built as GDK events and handed to GTK directly, texts and heights are read by walking the
 * widget tree, and pictures come from redrawing the window or from the root window. SendKey and
 * SendFocusChange leave the event loop alone; the probe methods that press keys, close or answer
 * run it afterwards, so that queued work is handled before the test looks again.
 */
#include "platform/gtk/window_probe.h"

#include <algorithm>
#include <chrono>

#include "platform/gtk/gtk_support.h"

namespace platform {
namespace gtk_module {
namespace {

// Walks the tree depth first and joins the texts with newlines: labels Save?, Yes and No give
// three lines. Button captions are found because a button is a container around its label. Only a
// label's own visible flag counts, not its parents'.
void CollectTexts(GtkWidget* widget, std::string& out) {
  if (GTK_IS_LABEL(widget) && gtk_widget_get_visible(widget)) {
    if (!out.empty()) out += '\n';
    out += FromUtf8(gtk_label_get_text(GTK_LABEL(widget)));
  }
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr; child = child->next) {
      CollectTexts(GTK_WIDGET(child->data), out);
    }
    // The list is the caller's to free, the widgets in it stay the container's.
    g_list_free(children);
  }
}

GtkWidget* FindScrolled(GtkWidget* widget) {
  if (GTK_IS_SCROLLED_WINDOW(widget)) return widget;
  GtkWidget* found = nullptr;
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr && found == nullptr; child = child->next) {
      found = FindScrolled(GTK_WIDGET(child->data));
    }
    g_list_free(children);
  }
  return found;
}

// What the screen shows in this rectangle, read from the root window as a user sees it.
std::vector<uint32_t> ScreenArea(const PixelRect& rect, const std::string& screen_png) {
  std::vector<uint32_t> pixels;
  GdkWindow* root = gdk_get_default_root_window();
  if (root == nullptr) return pixels;
  // Waits until the display server has handled the drawing requests sent so far; the picture could
  // miss them otherwise.
  gdk_display_sync(gdk_display_get_default());
  GdkPixbuf* screen = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root),
                                                 gdk_window_get_height(root));
  if (screen == nullptr) return pixels;
  if (!screen_png.empty()) gdk_pixbuf_save(screen, screen_png.c_str(), "png", nullptr, nullptr);
  const int width = gdk_pixbuf_get_width(screen);
  const int height = gdk_pixbuf_get_height(screen);
  const int channels = gdk_pixbuf_get_n_channels(screen);
  const int stride = gdk_pixbuf_get_rowstride(screen);
  const guchar* data = gdk_pixbuf_read_pixels(screen);
  // Clipped to the screen: x -10 with w 100 reads columns 0 to 89, so the result can hold fewer
  // than w * h pixels.
  for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.h, height); ++y) {
    for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.w, width); ++x) {
      // Rows may be padded, so they are stride bytes apart, not width * channels; a fourth channel
      // is skipped.
      const guchar* p = data + y * stride + x * channels;
      pixels.push_back(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
    }
  }
  g_object_unref(screen);
  return pixels;
}

}  // namespace

bool SaveWindowPng(GtkWidget* window, const std::string& path) {
  // Drawn into an image of its own rather than read back from the screen, where a window of
  // another program may lie on top of it, not yet painted.
  const int width = gtk_widget_get_allocated_width(window);
  const int height = gtk_widget_get_allocated_height(window);
  if (!gtk_widget_get_realized(window) || width <= 0 || height <= 0) return false;
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(window, cr);
  cairo_destroy(cr);
  // A surface that could not be created carries an error status, which ends up here as false.
  const bool saved = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return saved;
}

// Sends a synthetic key press to a toplevel, as the keyboard would.
void SendKey(GtkWidget* window, guint keyval, guint state) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window == nullptr) return;
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  // gdk_event_free drops a reference to the window, so the event needs one of its own.
  event->key.window = GDK_WINDOW(g_object_ref(gdk_window));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  event->key.state = state;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  // The first key that yields keyval lends its code; without one the code stays 0.
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()),
                                        keyval, &keys, &count) &&
      count > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
  }
  g_free(keys);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  if (seat != nullptr) gdk_event_set_device(event, gdk_seat_get_keyboard(seat));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

void SendFocusChange(GtkWidget* window, bool in) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window == nullptr) return;
  GdkEvent* event = gdk_event_new(GDK_FOCUS_CHANGE);
  event->focus_change.window = GDK_WINDOW(g_object_ref(gdk_window));
  event->focus_change.send_event = TRUE;
  event->focus_change.in = in ? TRUE : FALSE;
  // Runs the window's focus handlers before returning; the desktop's real focus does not move.
  gtk_widget_event(window, event);
  gdk_event_free(event);
}

void WindowProbe::Close() {
  // GTK only queues the close request here, so the window sees it during Pump.
  if (window_ != nullptr) gtk_window_close(GTK_WINDOW(window_));
  gtk_module::Pump();
}

void WindowProbe::PressTab(bool backwards) {
  // Shift turns Tab into ISO_Left_Tab on a real keyboard, so backwards needs both that keyval and
  // the mask.
  SendKey(window_, backwards ? GDK_KEY_ISO_Left_Tab : GDK_KEY_Tab, backwards ? GDK_SHIFT_MASK : 0);
  gtk_module::Pump();
}

PixelRect WindowProbe::WindowGeometry() {
  PixelRect rect;
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (gdk_window == nullptr) return rect;
  gdk_window_get_origin(gdk_window, &rect.x, &rect.y);
  rect.w = gdk_window_get_width(gdk_window);
  rect.h = gdk_window_get_height(gdk_window);
  return rect;
}

std::string WindowProbe::AllTexts() {
  std::string texts;
  CollectTexts(window_, texts);
  return texts;
}

int WindowProbe::MessageAreaHeight() {
  GtkWidget* scrolled = FindScrolled(window_);
  return scrolled == nullptr ? 0 : gtk_widget_get_allocated_height(scrolled);
}

std::vector<uint32_t> WindowProbe::ScreenPixels(const std::string& screen_png) {
  // Named with its class to skip virtual dispatch: a subclass that overrides WindowGeometry does
  // not change the area read.
  return ScreenArea(WindowProbe::WindowGeometry(), screen_png);
}

void WindowProbe::Respond(int response) {
  if (GTK_IS_DIALOG(window_)) gtk_dialog_response(GTK_DIALOG(window_), response);
  gtk_module::Pump();
}

void WindowProbe::SelectPath(const std::string& path) {
  if (!GTK_IS_FILE_CHOOSER(window_)) return;
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(window_);
  const bool folder = gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
  auto chosen_is_path = [&] {
    gchar* chosen = gtk_file_chooser_get_filename(chooser);
    const bool there = chosen != nullptr && path == chosen;
    g_free(chosen);
    return there;
  };
  // The chooser loads folders asynchronously and may move the selection when the listing
  // arrives, so the path is set again until it has stayed chosen for a while.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSettleMs);
  int steady_rounds = 0;
  // Five matching rounds in a row, about 200 ms at 40 ms each, end the wait; one mismatch starts
  // the count again. When kSettleMs runs out first, the method returns without telling the caller.
  while (steady_rounds < 5 && std::chrono::steady_clock::now() < end) {
    if (!chosen_is_path()) {
      steady_rounds = 0;
      if (folder) {
        gtk_file_chooser_set_current_folder(chooser, path.c_str());
      } else {
        gtk_file_chooser_set_filename(chooser, path.c_str());
      }
    } else {
      ++steady_rounds;
    }
    const auto pause = std::chrono::steady_clock::now() + std::chrono::milliseconds(40);
    // Runs the event loop during the pause, since a plain sleep would hold up the folder loading
    // waited for.
    PumpUntil([&] { return std::chrono::steady_clock::now() >= pause; }, 1000);
  }
}

std::string WindowProbe::FilterName() {
  if (!GTK_IS_FILE_CHOOSER(window_)) return "";
  GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(window_));
  return filter == nullptr ? "" : FromUtf8(gtk_file_filter_get_name(filter));
}

bool WindowProbe::FilterAccepts(const std::string& path) {
  if (!GTK_IS_FILE_CHOOSER(window_)) return false;
  GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(window_));
  if (filter == nullptr) return true;
  const size_t slash = path.find_last_of('/');
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  GtkFileFilterInfo info{};
  // The flags tell GTK which fields are filled in; for /tmp/a.txt the display name is a.txt. Both
  // pointers borrow strings that outlive the call.
  info.contains =
      static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME);
  info.filename = path.c_str();
  info.display_name = base.c_str();
  return gtk_file_filter_filter(filter, &info) != FALSE;
}

bool WindowProbe::WaitClosed(int timeout_ms) {
  return PumpUntil([&] { return !IsOpen(); }, timeout_ms);
}

}  // namespace gtk_module
}  // namespace platform
