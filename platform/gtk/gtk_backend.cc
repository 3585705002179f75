// The GTK 3 backend: dialogs from templates, message boxes and choosers. GTK is started here on
// first need and only used from the thread that started it. GTK's own signals differ from the
// platform's notifications (programmatic changes emit, same-text changes do not); every handler
// below therefore checks the programmatic guard, and the control calls send what the platform
// sends themselves.
#include "platform/gtk_backend.h"

#include <fnmatch.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/code_page.h"
#include "common/shielded.h"

namespace platform {
namespace {

std::string ToUtf8(std::string_view text) { return common::Cp1252ToUtf8(text); }
std::string FromUtf8(const char* text) { return text == nullptr ? "" : common::Utf8ToCp1252(text); }

// Both "\r\n" and a lone "\r" end a line.
std::string Lines(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

void Pump() {
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

// Runs the main loop until done() or the time is up.
// How long a scripted step waits for the toolkit to settle; generous, since a loaded machine
// running sanitizer builds in parallel can take seconds.
constexpr int kSettleMs = 20000;

bool PumpUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

// A caption as a file name: letters and digits kept, anything else '_'.
std::string FileNameOf(std::string_view caption) {
  std::string name;
  for (char c : caption) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += plain ? c : '_';
  }
  return name.empty() ? "dialog" : name;
}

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
  const bool saved = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return saved;
}

// What the screen shows in this rectangle, read from the root window as a user sees it.
std::vector<uint32_t> ScreenArea(const PixelRect& rect, const std::string& screen_png) {
  std::vector<uint32_t> pixels;
  GdkWindow* root = gdk_get_default_root_window();
  if (root == nullptr) return pixels;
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
  for (int y = std::max(rect.y, 0); y < std::min(rect.y + rect.h, height); ++y) {
    for (int x = std::max(rect.x, 0); x < std::min(rect.x + rect.w, width); ++x) {
      const guchar* p = data + y * stride + x * channels;
      pixels.push_back(uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
    }
  }
  g_object_unref(screen);
  return pixels;
}

// Sends a synthetic key press to a toplevel, as the keyboard would.
void SendKey(GtkWidget* window, guint keyval) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window == nullptr) return;
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  event->key.window = GDK_WINDOW(g_object_ref(gdk_window));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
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
  gtk_widget_event(window, event);
  gdk_event_free(event);
}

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
  void Close() override {
    if (window_ != nullptr) gtk_window_close(GTK_WINDOW(window_));
    platform::Pump();
  }
  void PressEnter() override { SendKey(window_, GDK_KEY_Return), platform::Pump(); }
  void PressEscape() override { SendKey(window_, GDK_KEY_Escape), platform::Pump(); }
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
  PixelRect WindowGeometry() override {
    PixelRect rect;
    GdkWindow* gdk_window = gtk_widget_get_window(window_);
    if (gdk_window == nullptr) return rect;
    gdk_window_get_origin(gdk_window, &rect.x, &rect.y);
    rect.w = gdk_window_get_width(gdk_window);
    rect.h = gdk_window_get_height(gdk_window);
    return rect;
  }
  BaseUnits Units() override { return {}; }
  std::string AllTexts() override {
    std::string texts;
    CollectTexts(window_, texts);
    return texts;
  }
  int MessageAreaHeight() override {
    GtkWidget* scrolled = FindScrolled(window_);
    return scrolled == nullptr ? 0 : gtk_widget_get_allocated_height(scrolled);
  }
  bool SavePng(const std::string& path) override { return SaveWindowPng(window_, path); }
  std::vector<uint32_t> ScreenPixels(const std::string& screen_png) override {
    return ScreenArea(WindowProbe::WindowGeometry(), screen_png);
  }
  void MoveTo(int x, int y) override {
    gtk_window_move(GTK_WINDOW(window_), x, y);
    PumpUntil(
        [&] {
          const PixelRect at = WindowProbe::WindowGeometry();
          return at.x == x && at.y == y;
        },
        kSettleMs);
  }
  unsigned long XWindow() override {
    GdkWindow* gdk_window = gtk_widget_get_window(window_);
    return gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)
               ? static_cast<unsigned long>(gdk_x11_window_get_xid(gdk_window))
               : 0;
  }
  void Respond(int response) override {
    if (GTK_IS_DIALOG(window_)) gtk_dialog_response(GTK_DIALOG(window_), response);
    platform::Pump();
  }
  void SelectPath(const std::string& path) override {
    if (!GTK_IS_FILE_CHOOSER(window_)) return;
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(window_);
    const bool folder =
        gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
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
      PumpUntil([&] { return std::chrono::steady_clock::now() >= pause; }, 1000);
    }
  }
  std::string FilterName() override {
    if (!GTK_IS_FILE_CHOOSER(window_)) return "";
    GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(window_));
    return filter == nullptr ? "" : FromUtf8(gtk_file_filter_get_name(filter));
  }
  bool FilterAccepts(const std::string& path) override {
    if (!GTK_IS_FILE_CHOOSER(window_)) return false;
    GtkFileFilter* filter = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(window_));
    if (filter == nullptr) return true;
    const size_t slash = path.find_last_of('/');
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    GtkFileFilterInfo info{};
    info.contains =
        static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME);
    info.filename = path.c_str();
    info.display_name = base.c_str();
    return gtk_file_filter_filter(filter, &info) != FALSE;
  }
  void Pump() override { platform::Pump(); }
  bool WaitClosed(int timeout_ms) override {
    return PumpUntil([&] { return !IsOpen(); }, timeout_ms);
  }

  void MarkClosed() { open_ = false; }

 protected:
  GtkWidget* window_;
  bool open_ = true;
};

struct ControlWidget;

class TemplateDialog;

struct ControlWidget {
  TemplateDialog* dialog = nullptr;
  const ControlTemplate* source = nullptr;
  GtkWidget* widget = nullptr;  // placed on the dialog
  GtkWidget* inner = nullptr;   // takes focus and input: entry, tree view, button, combo
  GtkListStore* store = nullptr;
  GtkWidget* none_radio = nullptr;  // the group's hidden member, checked to mean "none"
  PixelRect rect;
  std::string caption;  // Windows-1252
  int last_selection = -1;
  int last_top = 0;
  int pending_top = -1;
  int last_list_code = -1;
  bool focusing = false;  // a list taking the focus selects nothing
};

class TemplateDialog final : public Dialog, public WindowProbe {
 public:
  TemplateDialog(const DialogTemplate& dialog, const DialogProcedure& procedure, GtkWindow* parent,
                 int serial)
      : WindowProbe(nullptr), template_(dialog), procedure_(procedure) {
    Build(parent, serial);
  }
  ~TemplateDialog() override {
    if (idle_ != 0) g_source_remove(idle_);
    if (window_ != nullptr) gtk_widget_destroy(window_);
    platform::Pump();
    if (css_ != nullptr) {
      gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(),
                                                   GTK_STYLE_PROVIDER(css_));
      g_object_unref(css_);
    }
  }
  TemplateDialog(const TemplateDialog&) = delete;
  TemplateDialog& operator=(const TemplateDialog&) = delete;

  GtkWidget* window() const { return window_; }
  bool ended() const { return ended_; }
  int result() const { return result_; }

  // Init, initial focus, then the window; returns once the procedure has ended the dialog.
  int Run(GtkWindowScript script) {
    Send({DialogMessageType::kInit});
    if (ended_) return result_;
    if (!focus_set_) FocusFirst();
    loop_ = g_main_loop_new(nullptr, FALSE);
    script_ = std::move(script);
    // METERS_DIALOG_SNAPSHOT_DIR: each dialog saves a PNG named after its caption there once it
    // is on screen, for looking at dialogs opened by another process.
    if (const char* folder = std::getenv("METERS_DIALOG_SNAPSHOT_DIR"); folder && *folder) {
      snapshot_ = std::string(folder) + "/" + FileNameOf(template_.caption) + ".png";
    }
    if (script_ || !snapshot_.empty()) {
      draw_handler_ = g_signal_connect_after(window_, "draw", G_CALLBACK(OnFirstDraw), this);
    }
    gtk_widget_show_all(window_);
    if (!ended_) g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    MarkClosed();
    return result_;
  }

  // Dialog
  std::string Text(int id) override {
    ControlWidget* control = Find(id);
    if (control == nullptr) return "";
    switch (control->source->kind) {
      case ControlKind::kEdit:
        return FromUtf8(gtk_entry_get_text(GTK_ENTRY(control->inner)));
      case ControlKind::kDropCombo:
        return FromUtf8(gtk_entry_get_text(GTK_ENTRY(control->inner)));
      case ControlKind::kDropList: {
        gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(control->widget));
        std::string out = FromUtf8(text);
        g_free(text);
        return out;
      }
      case ControlKind::kListBox:
        return "";
      default:
        return control->caption;
    }
  }

  void SetText(int id, std::string_view text) override {
    ControlWidget* control = Find(id);
    if (control == nullptr) return;
    const std::string utf8 = ToUtf8(text);
    switch (control->source->kind) {
      case ControlKind::kEdit:
        Programmatic([&] { gtk_entry_set_text(GTK_ENTRY(control->inner), utf8.c_str()); });
        Command(id, kEnChange);
        return;
      case ControlKind::kDropCombo:
        Programmatic([&] {
          gtk_entry_set_text(GTK_ENTRY(control->inner), utf8.c_str());
          control->last_selection = gtk_combo_box_get_active(GTK_COMBO_BOX(control->widget));
        });
        Command(id, kCbnEditChange);
        return;
      case ControlKind::kDropList:
      case ControlKind::kListBox:
        return;
      case ControlKind::kLabel:
        control->caption = std::string(text);
        gtk_label_set_text(GTK_LABEL(control->widget), utf8.c_str());
        return;
      case ControlKind::kGroupBox:
      case ControlKind::kEtched:
        control->caption = std::string(text);
        if (GTK_IS_FRAME(control->widget)) {
          gtk_frame_set_label(GTK_FRAME(control->widget), utf8.empty() ? nullptr : utf8.c_str());
        }
        return;
      default:
        control->caption = std::string(text);
        Programmatic([&] { gtk_button_set_label(GTK_BUTTON(control->widget), utf8.c_str()); });
        return;
    }
  }

  bool Checked(int id) override {
    ControlWidget* control = Find(id);
    if (control == nullptr || !GTK_IS_TOGGLE_BUTTON(control->widget)) return false;
    return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(control->widget)) != FALSE;
  }

  void Check(int id, bool checked) override {
    ControlWidget* control = Find(id);
    if (control == nullptr) return;
    const ControlKind kind = control->source->kind;
    if (kind != ControlKind::kCheck && kind != ControlKind::kRadio) return;
    Programmatic([&] {
      GtkToggleButton* button = GTK_TOGGLE_BUTTON(control->widget);
      if (kind == ControlKind::kRadio && !checked) {
        if (gtk_toggle_button_get_active(button)) {
          gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control->none_radio), TRUE);
        }
      } else {
        gtk_toggle_button_set_active(button, checked ? TRUE : FALSE);
      }
    });
  }

  void Enable(int id, bool enabled) override {
    ControlWidget* control = Find(id);
    if (control != nullptr) {
      Programmatic([&] { gtk_widget_set_sensitive(control->widget, enabled ? TRUE : FALSE); });
    }
  }

  int Add(int id, std::string_view text) override {
    ControlWidget* control = FindList(id);
    if (control == nullptr) return -1;
    const int count = Count(id);
    Insert(id, -1, text);
    return Count(id) > count ? count : -1;
  }

  void Insert(int id, int index, std::string_view text) override {
    ControlWidget* control = FindList(id);
    if (control == nullptr) return;
    const int count = Count(id);
    if (index < -1 || index > count) return;
    if (index == -1) index = count;
    const std::string utf8 = ToUtf8(text);
    Programmatic([&] {
      if (control->store != nullptr) {
        GtkTreeIter iter;
        gtk_list_store_insert(control->store, &iter, index);
        gtk_list_store_set(control->store, &iter, 0, utf8.c_str(), -1);
      } else {
        gtk_combo_box_text_insert_text(GTK_COMBO_BOX_TEXT(control->widget), index, utf8.c_str());
      }
      Resync(*control);
    });
  }

  void Delete(int id, int index) override {
    ControlWidget* control = FindList(id);
    if (control == nullptr || index < 0 || index >= Count(id)) return;
    Programmatic([&] {
      if (control->store != nullptr) {
        GtkTreeIter iter;
        if (gtk_tree_model_iter_nth_child(GTK_TREE_MODEL(control->store), &iter, nullptr, index)) {
          gtk_list_store_remove(control->store, &iter);
        }
      } else {
        gtk_combo_box_text_remove(GTK_COMBO_BOX_TEXT(control->widget), index);
      }
      Resync(*control);
    });
  }

  void Clear(int id) override {
    ControlWidget* control = FindList(id);
    if (control == nullptr) return;
    Programmatic([&] {
      if (control->store != nullptr) {
        gtk_list_store_clear(control->store);
      } else {
        gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(control->widget));
        if (control->source->kind == ControlKind::kDropCombo) {
          gtk_entry_set_text(GTK_ENTRY(control->inner), "");
        }
      }
      Resync(*control);
    });
  }

  int Count(int id) override {
    ControlWidget* control = FindList(id);
    if (control == nullptr) return -1;
    return gtk_tree_model_iter_n_children(Model(*control), nullptr);
  }

  std::string ItemText(int id, int index) override {
    ControlWidget* control = FindList(id);
    if (control == nullptr || index < 0) return "";
    GtkTreeModel* model = Model(*control);
    GtkTreeIter iter;
    if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, index)) return "";
    gchar* text = nullptr;
    gtk_tree_model_get(model, &iter, 0, &text, -1);
    std::string out = FromUtf8(text);
    g_free(text);
    return out;
  }

  int Selection(int id) override {
    ControlWidget* control = FindList(id);
    return control == nullptr ? -1 : CurrentSelection(*control);
  }

  void Select(int id, int index) override {
    ControlWidget* control = FindList(id);
    if (control == nullptr) return;
    if (index < 0 || index >= Count(id)) index = -1;
    Programmatic([&] {
      if (control->store != nullptr) {
        GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(control->inner));
        if (index < 0) {
          gtk_tree_selection_unselect_all(selection);
        } else {
          GtkTreePath* path = gtk_tree_path_new_from_indices(index, -1);
          gtk_tree_selection_select_path(selection, path);
          gtk_tree_path_free(path);
        }
      } else {
        gtk_combo_box_set_active(GTK_COMBO_BOX(control->widget), index);
        if (index < 0 && control->source->kind == ControlKind::kDropCombo) {
          gtk_entry_set_text(GTK_ENTRY(control->inner), "");
        }
      }
      Resync(*control);
    });
  }

  int TopIndex(int id) override {
    ControlWidget* control = FindList(id);
    if (control == nullptr || control->store == nullptr) return -1;
    if (control->pending_top >= 0) return control->pending_top;
    return CurrentTop(*control);
  }

  void SetTopIndex(int id, int index) override {
    ControlWidget* control = FindList(id);
    if (control == nullptr || control->store == nullptr) return;
    GtkAdjustment* adjustment = Adjustment(*control);
    if (gtk_adjustment_get_page_size(adjustment) <= 0) {
      // Not laid out yet: applied once the list has its size.
      control->pending_top = std::clamp(index, 0, std::max(0, Count(id) - 1));
      return;
    }
    Programmatic([&] {
      gtk_adjustment_set_value(adjustment, static_cast<double>(std::max(0, index)) * row_height_);
      control->last_top = CurrentTop(*control);
    });
  }

  int Focus() override {
    GtkWidget* focused = gtk_window_get_focus(GTK_WINDOW(window_));
    if (focused == nullptr) return 0;
    for (const auto& control : controls_) {
      if (focused == control->widget || focused == control->inner ||
          gtk_widget_is_ancestor(focused, control->widget)) {
        return control->source->id;
      }
    }
    return 0;
  }

  void SetFocus(int id) override {
    focus_set_ = true;
    if (id == 0) {
      gtk_window_set_focus(GTK_WINDOW(window_), nullptr);
      return;
    }
    ControlWidget* control = Find(id);
    if (control != nullptr && control->inner != nullptr) gtk_widget_grab_focus(control->inner);
  }

  void End(int result) override {
    if (ended_) return;
    ended_ = true;
    result_ = result;
    if (depth_ == 0) Quit();
  }

  // DialogUser: the widgets are driven as a user would, outside the programmatic guard.
  void Type(int id, std::string_view text) override {
    ControlWidget* control = UserTarget(id);
    if (control == nullptr) return;
    const ControlKind kind = control->source->kind;
    if (kind != ControlKind::kEdit && kind != ControlKind::kDropCombo) return;
    gtk_widget_grab_focus(control->inner);
    std::string typed;
    for (char c : text) {
      if ((control->source->style & kDigitsOnly) == 0 || (c >= '0' && c <= '9')) typed += c;
    }
    gtk_entry_set_text(GTK_ENTRY(control->inner), ToUtf8(typed).c_str());
    platform::Pump();
  }

  void Click(int id) override {
    ControlWidget* control = UserTarget(id);
    if (control == nullptr || !GTK_IS_BUTTON(control->widget)) return;
    gtk_widget_grab_focus(control->widget);
    gtk_button_clicked(GTK_BUTTON(control->widget));
    platform::Pump();
  }

  void Choose(int id, int index) override {
    ControlWidget* control = UserTarget(id);
    if (control == nullptr || FindList(id) == nullptr || index < 0 || index >= Count(id)) return;
    gtk_widget_grab_focus(control->inner);
    if (control->store != nullptr) {
      GtkTreePath* path = gtk_tree_path_new_from_indices(index, -1);
      gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(control->inner)),
                                     path);
      gtk_tree_path_free(path);
    } else {
      gtk_combo_box_set_active(GTK_COMBO_BOX(control->widget), index);
    }
    platform::Pump();
  }

  void DoubleClick(int id, int index) override {
    ControlWidget* control = UserTarget(id);
    if (control == nullptr || control->store == nullptr || index < 0 || index >= Count(id)) return;
    gtk_widget_grab_focus(control->inner);
    control->last_list_code = -1;  // a fresh press, as from the mouse
    GtkTreePath* path = gtk_tree_path_new_from_indices(index, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(control->inner)),
                                   path);
    gtk_tree_view_row_activated(GTK_TREE_VIEW(control->inner), path,
                                gtk_tree_view_get_column(GTK_TREE_VIEW(control->inner), 0));
    gtk_tree_path_free(path);
    platform::Pump();
  }

  void Scroll(int id, int top_index) override {
    ControlWidget* control = UserTarget(id);
    if (control == nullptr || control->store == nullptr) return;
    gtk_adjustment_set_value(Adjustment(*control),
                             static_cast<double>(std::max(0, top_index)) * row_height_);
    platform::Pump();
  }

  void FocusOn(int id) override {
    ControlWidget* control = UserTarget(id);
    if (control != nullptr && ControlTakesFocus(control->source->kind)) {
      gtk_widget_grab_focus(control->inner);
    }
    platform::Pump();
  }

  void Deactivate() override {
    if (ended_) return;
    SendFocusChange(window_, false);
    platform::Pump();
  }
  void Activate() override {
    if (ended_) return;
    SendFocusChange(window_, true);
    platform::Pump();
  }
  void Close() override {
    if (ended_) return;
    WindowProbe::Close();
  }
  void PressEnter() override {
    if (ended_) return;
    // A focused button clicks when the key is released, a moment later.
    const int clicks = clicks_;
    const bool on_button = GTK_IS_BUTTON(gtk_window_get_focus(GTK_WINDOW(window_)));
    WindowProbe::PressEnter();
    if (on_button) PumpUntil([&] { return clicks_ != clicks || ended_; }, kSettleMs);
  }
  void PressEscape() override {
    if (!ended_) WindowProbe::PressEscape();
  }

  bool IsOpen() override { return !ended_; }
  bool Exists(int id) override { return Find(id) != nullptr; }
  bool Enabled(int id) override {
    ControlWidget* control = Find(id);
    return control != nullptr && gtk_widget_get_sensitive(control->widget);
  }

  // GtkWindowProbe
  std::string WidgetType(int id) override {
    ControlWidget* control = Find(id);
    if (control == nullptr) return "";
    return G_OBJECT_TYPE_NAME(control->store != nullptr ? control->inner : control->widget);
  }

  std::string WidgetText(int id) override {
    ControlWidget* control = Find(id);
    if (control == nullptr) return "";
    GtkWidget* widget = control->widget;
    if (GTK_IS_LABEL(widget)) return FromUtf8(gtk_label_get_text(GTK_LABEL(widget)));
    if (GTK_IS_BUTTON(widget)) return FromUtf8(gtk_button_get_label(GTK_BUTTON(widget)));
    if (GTK_IS_ENTRY(control->inner))
      return FromUtf8(gtk_entry_get_text(GTK_ENTRY(control->inner)));
    if (GTK_IS_FRAME(widget)) return FromUtf8(gtk_frame_get_label(GTK_FRAME(widget)));
    if (GTK_IS_COMBO_BOX_TEXT(widget)) return Text(id);
    return "";
  }

  PixelRect Geometry(int id) override {
    ControlWidget* control = Find(id);
    if (control == nullptr) return {};
    PixelRect rect;
    gtk_widget_translate_coordinates(control->widget, fixed_, 0, 0, &rect.x, &rect.y);
    rect.w = gtk_widget_get_allocated_width(control->widget);
    rect.h = gtk_widget_get_allocated_height(control->widget);
    return rect;
  }

  PixelRect WindowGeometry() override {
    PixelRect rect = WindowProbe::WindowGeometry();
    rect.w = gtk_widget_get_allocated_width(fixed_);
    rect.h = gtk_widget_get_allocated_height(fixed_);
    return rect;
  }

  BaseUnits Units() override { return units_; }

 private:
  // The pixel rectangle a control takes on the dialog.
  PixelRect Place(const ControlTemplate& source) const {
    PixelRect rect = ToPixels(source.rect, units_);
    rect.w = std::max(rect.w, 0);
    rect.h = std::max(rect.h, 0);
    if (source.kind == ControlKind::kDropList || source.kind == ControlKind::kDropCombo) {
      // The template height is the dropped list's; the box itself is one line.
      rect.h = std::min(rect.h, MulDiv(12, units_.y, 8));
    }
    return rect;
  }

  void Build(GtkWindow* parent, int serial) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    const std::string name = "dlg" + std::to_string(serial);
    gtk_widget_set_name(window_, name.c_str());
    gtk_window_set_title(GTK_WINDOW(window_), ToUtf8(template_.caption).c_str());
    gtk_window_set_modal(GTK_WINDOW(window_), TRUE);
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    gtk_window_set_deletable(GTK_WINDOW(window_), template_.close_box ? TRUE : FALSE);
    gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    if (parent != nullptr) gtk_window_set_transient_for(GTK_WINDOW(window_), parent);

    ApplyFont(name);
    row_height_ = std::max(1, units_.y);

    fixed_ = gtk_fixed_new();
    gtk_widget_set_size_request(fixed_, MulDiv(template_.cx, units_.x, 4),
                                MulDiv(template_.cy, units_.y, 8));
    gtk_container_add(GTK_CONTAINER(window_), fixed_);

    // Frames first, so that the controls they surround are drawn over them.
    for (int pass = 0; pass < 2; ++pass) {
      for (const ControlTemplate& source : template_.controls) {
        const bool frame =
            source.kind == ControlKind::kGroupBox || source.kind == ControlKind::kEtched;
        if (frame == (pass == 0)) AddControl(source);
      }
    }
    // Controls stay in template order for focus and lookups.
    std::stable_sort(controls_.begin(), controls_.end(), [&](const auto& a, const auto& b) {
      return a->source - template_.controls.data() < b->source - template_.controls.data();
    });
    GList* chain = nullptr;
    for (const auto& control : controls_) {
      if (ControlTakesFocus(control->source->kind)) chain = g_list_append(chain, control->widget);
    }
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_container_set_focus_chain(GTK_CONTAINER(fixed_), chain);
    G_GNUC_END_IGNORE_DEPRECATIONS
    g_list_free(chain);

    g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKey), this);
    g_signal_connect(window_, "notify::is-active", G_CALLBACK(OnActive), this);
  }

  // Base units from the resolved template font, and a CSS for this window only.
  void ApplyFont(const std::string& name) {
    GdkScreen* screen = gdk_screen_get_default();
    double dpi = screen != nullptr ? gdk_screen_get_resolution(screen) : -1;
    if (dpi <= 0) dpi = 96;
    std::string family(template_.font_face);
    int points = template_.font_points;
    if (family.empty()) {
      // The desktop's font, as the platform uses its system font.
      gchar* setting = nullptr;
      g_object_get(gtk_settings_get_default(), "gtk-font-name", &setting, nullptr);
      PangoFontDescription* desktop = pango_font_description_from_string(setting ? setting : "");
      g_free(setting);
      const char* desktop_family = pango_font_description_get_family(desktop);
      family = desktop_family != nullptr ? desktop_family : "Sans";
      const int size = pango_font_description_get_size(desktop);
      points = size > 0 ? (size + PANGO_SCALE / 2) / PANGO_SCALE : 10;
      pango_font_description_free(desktop);
    }
    if (points <= 0) points = 8;
    const int pixels = MulDiv(points, static_cast<int>(dpi + 0.5), 72);

    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, family.c_str());
    pango_font_description_set_absolute_size(font, static_cast<double>(pixels) * PANGO_SCALE);
    PangoLayout* layout = gtk_widget_create_pango_layout(
        window_, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    pango_layout_set_font_description(layout, font);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout, &width, &height);
    g_object_unref(layout);
    pango_font_description_free(font);
    if (width > 0 && height > 0) units_ = BaseUnitsFromExtent(width, height);

    const std::string id = "#" + name;
    std::string quoted_family;
    for (char c : family) {
      if (c != '"' && c != '\\') quoted_family += c;
    }
    const std::string px = std::to_string(pixels) + "px";
    const std::string css =
        id + ", " + id + " * { font-family: \"" + quoted_family + "\"; font-size: " + px + "; }\n" +
        id + " .bold, " + id + " .bold label { font-weight: 700; }\n" + id + " entry, " + id +
        " combobox entry { min-height: 0; padding: 0 2px; }\n" + id + " button { min-height: 0; " +
        "min-width: 0; padding: 0 2px; }\n" + id + " combobox button { padding: 0 2px; }\n" + id +
        " checkbutton, " + id + " radiobutton { min-height: 0; padding: 0; }\n" + id + " check, " +
        id + " radio { min-width: 10px; min-height: 10px; margin: 0 3px 0 0; }\n" + id +
        " treeview { -GtkTreeView-vertical-separator: 0; -GtkTreeView-expander-size: 8; }\n" + id +
        " scrollbar slider { min-width: 6px; min-height: 6px; }\n";
    css_ = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css_, css.c_str(), -1, nullptr);
    if (screen != nullptr) {
      gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css_),
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    }
  }

  void AddControl(const ControlTemplate& source) {
    auto control = std::make_unique<ControlWidget>();
    control->dialog = this;
    control->source = &source;
    control->caption = std::string(source.text);
    control->rect = Place(source);
    const std::string utf8 = ToUtf8(source.text);
    ControlWidget* c = control.get();
    GtkWidget* widget = nullptr;
    switch (source.kind) {
      case ControlKind::kLabel: {
        widget = gtk_label_new(utf8.c_str());
        gtk_label_set_xalign(GTK_LABEL(widget), (source.style & kRight) != 0    ? 1.0f
                                                : (source.style & kCenter) != 0 ? 0.5f
                                                                                : 0.0f);
        gtk_label_set_yalign(GTK_LABEL(widget), 0.0f);
        gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
        break;
      }
      case ControlKind::kEdit: {
        widget = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(widget), 1);
        gtk_entry_set_text(GTK_ENTRY(widget), utf8.c_str());
        if ((source.style & kCenter) != 0) gtk_entry_set_alignment(GTK_ENTRY(widget), 0.5f);
        if ((source.style & kRight) != 0) gtk_entry_set_alignment(GTK_ENTRY(widget), 1.0f);
        if ((source.style & kDigitsOnly) != 0) {
          gtk_entry_set_input_purpose(GTK_ENTRY(widget), GTK_INPUT_PURPOSE_DIGITS);
          g_signal_connect(widget, "insert-text", G_CALLBACK(OnInsertText), c);
        }
        g_signal_connect(widget, "changed", G_CALLBACK(OnEditChanged), c);
        break;
      }
      case ControlKind::kPushButton:
      case ControlKind::kCheck:
      case ControlKind::kRadio: {
        if (source.kind == ControlKind::kPushButton) {
          widget = gtk_button_new_with_label(utf8.c_str());
        } else if (source.kind == ControlKind::kCheck) {
          widget = gtk_check_button_new_with_label(utf8.c_str());
        } else {
          ControlWidget* previous = controls_.empty() ? nullptr : controls_.back().get();
          const bool continues =
              previous != nullptr && previous->source->kind == ControlKind::kRadio &&
              previous->source + 1 == &source && (source.style & kGroupStart) == 0;
          if (continues) {
            c->none_radio = previous->none_radio;
          } else {
            // The hidden first member holds the group's "none checked" state.
            c->none_radio = gtk_radio_button_new(nullptr);
            gtk_widget_set_no_show_all(c->none_radio, TRUE);
            gtk_fixed_put(GTK_FIXED(fixed_), c->none_radio, 0, 0);
          }
          widget = gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(c->none_radio),
                                                               utf8.c_str());
        }
        g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), c);
        break;
      }
      case ControlKind::kDropList:
      case ControlKind::kDropCombo: {
        if (source.kind == ControlKind::kDropList) {
          widget = gtk_combo_box_text_new();
          c->inner = widget;
        } else {
          widget = gtk_combo_box_text_new_with_entry();
          c->inner = gtk_bin_get_child(GTK_BIN(widget));
          gtk_entry_set_width_chars(GTK_ENTRY(c->inner), 1);
          g_signal_connect(c->inner, "changed", G_CALLBACK(OnComboEntryChanged), c);
        }
        g_signal_connect(widget, "changed", G_CALLBACK(OnComboChanged), c);
        if ((source.style & kExtendedUi) != 0) {
          g_signal_connect(c->inner, "key-press-event", G_CALLBACK(OnComboKey), c);
        }
        break;
      }
      case ControlKind::kListBox: {
        c->store = gtk_list_store_new(1, G_TYPE_STRING);
        GtkWidget* tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(c->store));
        g_object_unref(c->store);
        gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(tree), FALSE);
        gtk_tree_view_set_enable_search(GTK_TREE_VIEW(tree), FALSE);
        GtkCellRenderer* renderer = gtk_cell_renderer_text_new();
        gtk_cell_renderer_set_padding(renderer, 2, 0);
        gtk_cell_renderer_set_fixed_size(renderer, -1, row_height_);
        GtkTreeViewColumn* column =
            gtk_tree_view_column_new_with_attributes("", renderer, "text", 0, nullptr);
        gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_append_column(GTK_TREE_VIEW(tree), column);
        gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(tree), TRUE);
        widget = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(
            GTK_SCROLLED_WINDOW(widget), GTK_POLICY_NEVER,
            (source.style & kVScroll) != 0 ? GTK_POLICY_ALWAYS : GTK_POLICY_EXTERNAL);
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(widget), FALSE);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(widget), GTK_SHADOW_IN);
        gtk_container_add(GTK_CONTAINER(widget), tree);
        c->inner = tree;
        c->widget = widget;
        g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree)), "changed",
                         G_CALLBACK(OnListSelection), c);
        g_signal_connect(tree, "row-activated", G_CALLBACK(OnRowActivated), c);
        g_signal_connect(tree, "button-press-event", G_CALLBACK(OnListPress), c);
        GtkAdjustment* adjustment = Adjustment(*c);
        g_signal_connect(adjustment, "value-changed", G_CALLBACK(OnScrolled), c);
        g_signal_connect_after(tree, "size-allocate", G_CALLBACK(OnListAllocated), c);
        g_signal_connect_after(tree, "realize", G_CALLBACK(OnListRealized), c);
        // Focusing a list without a cursor would select its first entry; the platform does not.
        gtk_tree_selection_set_select_function(gtk_tree_view_get_selection(GTK_TREE_VIEW(tree)),
                                               MaySelect, c, nullptr);
        g_signal_connect(tree, "grab-focus", G_CALLBACK(OnListGrabFocus), c);
        g_signal_connect_after(tree, "grab-focus", G_CALLBACK(OnListGrabbedFocus), c);
        break;
      }
      case ControlKind::kGroupBox:
        widget = gtk_frame_new(utf8.empty() ? nullptr : utf8.c_str());
        break;
      case ControlKind::kEtched:
        if (source.rect.h <= 2) {
          widget = gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
        } else if (source.rect.w <= 2) {
          widget = gtk_separator_new(GTK_ORIENTATION_VERTICAL);
        } else {
          widget = gtk_frame_new(nullptr);
          gtk_frame_set_shadow_type(GTK_FRAME(widget), GTK_SHADOW_ETCHED_IN);
        }
        break;
    }
    if (c->inner == nullptr) c->inner = widget;
    if ((source.style & kBold) != 0) {
      gtk_style_context_add_class(gtk_widget_get_style_context(widget), "bold");
    }
    c->widget = widget;
    gtk_widget_set_size_request(widget, c->rect.w, c->rect.h);
    gtk_fixed_put(GTK_FIXED(fixed_), widget, c->rect.x, c->rect.y);
    controls_.push_back(std::move(control));
  }

  ControlWidget* Find(int id) {
    if (id == 0) return nullptr;
    for (const auto& control : controls_) {
      if (control->source->id == id) return control.get();
    }
    return nullptr;
  }

  ControlWidget* FindList(int id) {
    ControlWidget* control = Find(id);
    if (control == nullptr) return nullptr;
    const ControlKind kind = control->source->kind;
    return kind == ControlKind::kListBox || kind == ControlKind::kDropList ||
                   kind == ControlKind::kDropCombo
               ? control
               : nullptr;
  }

  ControlWidget* UserTarget(int id) {
    if (ended_) return nullptr;
    ControlWidget* control = Find(id);
    if (control == nullptr || !gtk_widget_is_sensitive(control->widget)) return nullptr;
    return control;
  }

  GtkTreeModel* Model(const ControlWidget& control) {
    return control.store != nullptr ? GTK_TREE_MODEL(control.store)
                                    : gtk_combo_box_get_model(GTK_COMBO_BOX(control.widget));
  }

  static GtkAdjustment* Adjustment(const ControlWidget& control) {
    return gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(control.widget));
  }

  int CurrentSelection(const ControlWidget& control) {
    if (control.store == nullptr) return gtk_combo_box_get_active(GTK_COMBO_BOX(control.widget));
    GtkTreeModel* model = nullptr;
    GtkTreeIter iter;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(control.inner)),
                                         &model, &iter)) {
      return -1;
    }
    GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
    const int index = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return index;
  }

  int CurrentTop(const ControlWidget& control) const {
    return static_cast<int>(gtk_adjustment_get_value(Adjustment(control)) / row_height_);
  }

  // After a programmatic change: what the handlers compare the next user change with.
  void Resync(ControlWidget& control) {
    control.last_selection = CurrentSelection(control);
    if (control.store != nullptr) control.last_top = CurrentTop(control);
  }

  template <typename Fn>
  void Programmatic(Fn&& fn) {
    ++programmatic_;
    fn();
    --programmatic_;
  }

  void Send(const DialogMessage& message) {
    if (ended_ && depth_ == 0) return;
    ++depth_;
    common::ShieldedVoid([&] {
      if (procedure_) procedure_(*this, message);
    });
    --depth_;
    if (ended_ && depth_ == 0) Quit();
  }

  void Command(int id, int code) { Send({DialogMessageType::kCommand, id, code}); }

  void Quit() {
    if (loop_ != nullptr) g_main_loop_quit(loop_);
  }

  void FocusFirst() {
    for (const auto& control : controls_) {
      if (ControlTakesFocus(control->source->kind) && gtk_widget_get_sensitive(control->widget)) {
        gtk_widget_grab_focus(control->inner);
        return;
      }
    }
  }

  bool User() const { return programmatic_ == 0 && !ended_; }

  static void OnClicked(GtkButton* button, gpointer data) {
    auto* c = static_cast<ControlWidget*>(data);
    if (!c->dialog->User()) return;
    // Only the button that is checked after the click reports it.
    if (c->source->kind == ControlKind::kRadio &&
        !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) {
      return;
    }
    ++c->dialog->clicks_;
    c->dialog->Command(c->source->id, kBnClicked);
  }

  static void OnEditChanged(GtkEditable*, gpointer data) {
    auto* c = static_cast<ControlWidget*>(data);
    if (c->dialog->User()) c->dialog->Command(c->source->id, kEnChange);
  }

  static void OnInsertText(GtkEditable* editable, gchar* text, gint length, gint* position,
                           gpointer data) {
    auto* c = static_cast<ControlWidget*>(data);
    if (c->dialog->programmatic_ > 0) return;
    std::string digits;
    const size_t size = length < 0 ? std::char_traits<char>::length(text) : size_t(length);
    for (size_t i = 0; i < size; ++i) {
      if (text[i] >= '0' && text[i] <= '9') digits += text[i];
    }
    if (digits.size() == size) return;
    g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(OnInsertText), data);
    gtk_editable_insert_text(editable, digits.c_str(), static_cast<gint>(digits.size()), position);
    g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(OnInsertText), data);
    g_signal_stop_emission_by_name(editable, "insert-text");
  }

  static void OnComboChanged(GtkComboBox* combo, gpointer data) {
    auto* c = static_cast<ControlWidget*>(data);
    const int active = gtk_combo_box_get_active(combo);
    if (!c->dialog->User()) return;
    if (active < 0) {
      c->last_selection = -1;
      return;
    }
    if (active == c->last_selection) return;
    c->last_selection = active;
    c->dialog->Command(c->source->id, kSelChange);
  }

  static void OnComboEntryChanged(GtkEditable*, gpointer data) {
    auto* c = static_cast<ControlWidget*>(data);
    if (!c->dialog->User()) return;
    // A pick writes the entry too; only typing leaves no entry active.
    if (gtk_combo_box_get_active(GTK_COMBO_BOX(c->widget)) >= 0) return;
    c->last_selection = -1;
    c->dialog->Command(c->source->id, kCbnEditChange);
  }

  static gboolean OnComboKey(GtkWidget*, GdkEventKey* event, gpointer data) {
    auto* c = static_cast<ControlWidget*>(data);
    if ((event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_KP_Down) &&
        (event->state & GDK_MOD1_MASK) == 0) {
      gtk_combo_box_popup(GTK_COMBO_BOX(c->widget));
      return TRUE;
    }
    return FALSE;
  }

  static void OnListSelection(GtkTreeSelection*, gpointer data) {
    auto* c = static_cast<ControlWidget*>(data);
    TemplateDialog* dialog = c->dialog;
    const int selection = dialog->CurrentSelection(*c);
    if (!dialog->User()) return;
    if (selection == c->last_selection) return;
    c->last_selection = selection;
    if (selection < 0) return;
    c->last_list_code = kSelChange;
    dialog->Command(c->source->id, kSelChange);
  }

  static gboolean OnListPress(GtkWidget*, GdkEventButton* event, gpointer data) {
    if (event->type == GDK_BUTTON_PRESS) static_cast<ControlWidget*>(data)->last_list_code = -1;
    return FALSE;
  }

  static void OnRowActivated(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer data) {
    auto* c = static_cast<ControlWidget*>(data);
    TemplateDialog* dialog = c->dialog;
    if (!dialog->User()) return;
    // The platform reports the pick of a double-click even on the selected entry.
    if (c->last_list_code != kSelChange) dialog->Command(c->source->id, kSelChange);
    c->last_list_code = kDblClk;
    if (dialog->User()) dialog->Command(c->source->id, kDblClk);
  }

  static void OnScrolled(GtkAdjustment*, gpointer data) {
    auto* c = static_cast<ControlWidget*>(data);
    TemplateDialog* dialog = c->dialog;
    const int top = dialog->CurrentTop(*c);
    if (top == c->last_top) return;
    c->last_top = top;
    if (!dialog->User()) return;
    c->last_list_code = kListScrolled;
    dialog->Command(c->source->id, kListScrolled);
  }

  static void OnListAllocated(GtkWidget*, GdkRectangle*, gpointer data) { ApplyPendingTop(data); }
  static void OnListRealized(GtkWidget*, gpointer data) { ApplyPendingTop(data); }

  // A top index set before the list was laid out; the tree view keeps a value only once it is
  // realized and allocated.
  static void ApplyPendingTop(gpointer data) {
    auto* c = static_cast<ControlWidget*>(data);
    GtkAdjustment* adjustment = Adjustment(*c);
    if (c->pending_top < 0 || !gtk_widget_get_realized(c->inner) ||
        gtk_adjustment_get_page_size(adjustment) <= 0) {
      return;
    }
    const int top = c->pending_top;
    c->pending_top = -1;
    c->dialog->Programmatic([&] {
      gtk_adjustment_set_value(adjustment, static_cast<double>(top) * c->dialog->row_height_);
      c->last_top = c->dialog->CurrentTop(*c);
    });
  }

  static gboolean MaySelect(GtkTreeSelection*, GtkTreeModel*, GtkTreePath*, gboolean selected,
                            gpointer data) {
    return selected || !static_cast<ControlWidget*>(data)->focusing;
  }

  static void OnListGrabFocus(GtkWidget*, gpointer data) {
    static_cast<ControlWidget*>(data)->focusing = true;
  }

  static void OnListGrabbedFocus(GtkWidget*, gpointer data) {
    static_cast<ControlWidget*>(data)->focusing = false;
  }

  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    auto* dialog = static_cast<TemplateDialog*>(data);
    if (!dialog->ended_) dialog->Command(kIdCancel, 0);
    return TRUE;  // only the procedure ends the dialog
  }

  static gboolean OnKey(GtkWidget* window, GdkEventKey* event, gpointer data) {
    auto* dialog = static_cast<TemplateDialog*>(data);
    if (dialog->ended_) return TRUE;
    if (event->keyval == GDK_KEY_Escape) {
      dialog->Command(kIdCancel, 0);
      return TRUE;
    }
    if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
      if (GTK_IS_BUTTON(gtk_window_get_focus(GTK_WINDOW(window)))) return FALSE;
      dialog->Command(kIdOk, 0);
      return TRUE;
    }
    return FALSE;
  }

  static void OnActive(GObject* window, GParamSpec*, gpointer data) {
    auto* dialog = static_cast<TemplateDialog*>(data);
    const bool active = gtk_window_is_active(GTK_WINDOW(window)) != FALSE;
    if (active == dialog->active_ || dialog->ended_) return;
    dialog->active_ = active;
    dialog->Send({active ? DialogMessageType::kActivate : DialogMessageType::kDeactivate});
  }

  static gboolean OnFirstDraw(GtkWidget* window, cairo_t*, gpointer data) {
    auto* dialog = static_cast<TemplateDialog*>(data);
    g_signal_handler_disconnect(window, dialog->draw_handler_);
    dialog->draw_handler_ = 0;
    dialog->idle_ = g_idle_add(RunScript, dialog);
    return FALSE;
  }

  static gboolean RunScript(gpointer data) {
    auto* dialog = static_cast<TemplateDialog*>(data);
    dialog->idle_ = 0;
    if (!dialog->snapshot_.empty()) SaveWindowPng(dialog->window_, dialog->snapshot_);
    if (!dialog->script_) return G_SOURCE_REMOVE;
    GtkWindowScript script = std::move(dialog->script_);
    dialog->script_ = nullptr;
    common::ShieldedVoid([&] {
      if (script) script(*dialog);
    });
    if (!dialog->ended_) dialog->End(-1);  // left open by its script
    return G_SOURCE_REMOVE;
  }

  const DialogTemplate& template_;
  const DialogProcedure& procedure_;
  GtkWidget* fixed_ = nullptr;
  GtkCssProvider* css_ = nullptr;
  GMainLoop* loop_ = nullptr;
  BaseUnits units_;
  int row_height_ = 13;
  std::vector<std::unique_ptr<ControlWidget>> controls_;
  GtkWindowScript script_;
  gulong draw_handler_ = 0;
  guint idle_ = 0;
  std::string snapshot_;
  int programmatic_ = 0;
  int depth_ = 0;
  int clicks_ = 0;
  bool focus_set_ = false;
  bool active_ = false;
  bool ended_ = false;
  int result_ = -1;
};

gboolean RunWindowScript(gpointer data);

struct PendingScript {
  WindowProbe* probe;
  GtkWindowScript script;
};

gboolean RunWindowScript(gpointer data) {
  std::unique_ptr<PendingScript> pending(static_cast<PendingScript*>(data));
  common::ShieldedVoid([&] { pending->script(*pending->probe); });
  return G_SOURCE_REMOVE;
}

// Runs a script once a message box or chooser has drawn.
void ScheduleScript(GtkWidget* window, WindowProbe* probe, GtkWindowScript script) {
  if (!script) return;
  auto* pending = new PendingScript{probe, std::move(script)};
  g_signal_connect_data(window, "draw",
                        G_CALLBACK(+[](GtkWidget* widget, cairo_t*, gpointer data) -> gboolean {
                          g_signal_handlers_disconnect_matched(widget, G_SIGNAL_MATCH_DATA, 0, 0,
                                                               nullptr, nullptr, data);
                          g_idle_add(RunWindowScript, data);
                          return FALSE;
                        }),
                        pending, nullptr, G_CONNECT_AFTER);
}

// The accepted file of the "Programme" filter: the pattern, or any executable file.
gboolean AcceptProgram(const GtkFileFilterInfo* info, gpointer data) {
  const auto* pattern = static_cast<const std::string*>(data);
  if (info->filename == nullptr) return FALSE;
  const char* slash = std::strrchr(info->filename, '/');
  const char* base = slash == nullptr ? info->filename : slash + 1;
  if (fnmatch(pattern->c_str(), base, FNM_CASEFOLD) == 0) return TRUE;
  return g_file_test(info->filename, G_FILE_TEST_IS_EXECUTABLE) &&
         !g_file_test(info->filename, G_FILE_TEST_IS_DIR);
}

// A chosen path as Windows-1252; nullopt when it cannot be written so.
std::optional<std::string> ChosenPath(const gchar* path) {
  if (path == nullptr) return std::nullopt;
  const std::string text = common::Utf8ToCp1252(path);
  if (common::Cp1252ToUtf8(text) != path) return std::nullopt;
  return text;
}

class Backend final : public GtkBackend {
 public:
  bool Available() override {
    if (!tried_) {
      tried_ = true;
      thread_ = std::this_thread::get_id();
      if (gdk_display_get_default() != nullptr) {
        ready_ = true;  // GTK already runs in this process
      } else {
        // GTK would otherwise switch the process locale (decimal commas under German).
        gtk_disable_setlocale();
        ready_ = gtk_init_check(nullptr, nullptr) != FALSE;
      }
    }
    return ready_ && std::this_thread::get_id() == thread_;
  }

  int RunDialog(const DialogTemplate& dialog, const DialogProcedure& procedure) override {
    if (!Available()) return -1;
    TemplateDialog running(dialog, procedure, Parent(), ++serial_);
    windows_.push_back(GTK_WINDOW(running.window()));
    const int result = running.Run(TakeScript());
    windows_.pop_back();
    return result;
  }

  std::optional<MessageAnswer> ShowMessage(std::string_view text, std::string_view caption,
                                           MessageButtons buttons, MessageIcon icon) override {
    if (!Available()) return std::nullopt;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    const char* icon_name = nullptr;
    switch (icon) {
      case MessageIcon::kStop:
        type = GTK_MESSAGE_ERROR;
        icon_name = "dialog-error";
        break;
      case MessageIcon::kQuestion:
        type = GTK_MESSAGE_QUESTION;
        icon_name = "dialog-question";
        break;
      case MessageIcon::kExclamation:
        type = GTK_MESSAGE_WARNING;
        icon_name = "dialog-warning";
        break;
      case MessageIcon::kInformation:
        type = GTK_MESSAGE_INFO;
        icon_name = "dialog-information";
        break;
      case MessageIcon::kNone:
        break;
    }
    const bool yes_no = buttons == MessageButtons::kYesNo;
    GtkWidget* box = gtk_message_dialog_new(Parent(), GTK_DIALOG_MODAL, type,
                                            yes_no ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, nullptr);
    gtk_window_set_title(GTK_WINDOW(box), ToUtf8(caption).c_str());
    gtk_window_set_position(
        GTK_WINDOW(box), Parent() != nullptr ? GTK_WIN_POS_CENTER_ON_PARENT : GTK_WIN_POS_CENTER);
    if (icon_name != nullptr) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      GtkWidget* image = gtk_image_new_from_icon_name(icon_name, GTK_ICON_SIZE_DIALOG);
      gtk_message_dialog_set_image(GTK_MESSAGE_DIALOG(box), image);
      gtk_widget_show(image);
      G_GNUC_END_IGNORE_DEPRECATIONS
    }
    if (yes_no) gtk_window_set_deletable(GTK_WINDOW(box), FALSE);

    // The text sits in a scrolled area no taller than two thirds of the screen.
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* child = children; child != nullptr; child = child->next) {
      gtk_widget_hide(GTK_WIDGET(child->data));
      gtk_widget_set_no_show_all(GTK_WIDGET(child->data), TRUE);
    }
    g_list_free(children);
    GtkWidget* label = gtk_label_new(ToUtf8(Lines(text)).c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(label), 100);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled), FALSE);
    gtk_widget_set_halign(scrolled, GTK_ALIGN_FILL);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), MaxMessageHeight());
    gtk_container_add(GTK_CONTAINER(scrolled), label);
    gtk_box_pack_start(GTK_BOX(area), scrolled, TRUE, TRUE, 0);
    gtk_widget_show_all(scrolled);

    const int response = RunGtkDialog(box);
    gtk_widget_destroy(box);
    Pump();
    switch (response) {
      case GTK_RESPONSE_YES:
        return MessageAnswer::kYes;
      case GTK_RESPONSE_NO:
        return MessageAnswer::kNo;
      default:
        return yes_no ? MessageAnswer::kNo : MessageAnswer::kOk;
    }
  }

  std::optional<std::string> ChooseFolder() override {
    if (!Available()) return std::nullopt;
    GtkWidget* chooser = gtk_file_chooser_dialog_new(
        "Ordner w\xC3\xA4hlen", Parent(), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
        GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    return RunChooser(chooser, SIZE_MAX);
  }

  std::optional<std::string> ChooseOpenFile(const FileFilter& filter, size_t max_chars) override {
    if (!Available()) return std::nullopt;
    GtkWidget* chooser = gtk_file_chooser_dialog_new(
        "\xC3\x96"
        "ffnen",
        Parent(), GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancel", GTK_RESPONSE_CANCEL, "_Open",
        GTK_RESPONSE_ACCEPT, nullptr);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    // It opens in the current folder, not in the recent files.
    gchar* current = g_get_current_dir();
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), current);
    g_free(current);
    if (!filter.name.empty() || !filter.pattern.empty()) {
      GtkFileFilter* file_filter = gtk_file_filter_new();
      gtk_file_filter_set_name(file_filter, ToUtf8(filter.name).c_str());
      gtk_file_filter_add_custom(file_filter, GTK_FILE_FILTER_FILENAME, AcceptProgram,
                                 new std::string(filter.pattern),
                                 [](gpointer data) { delete static_cast<std::string*>(data); });
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), file_filter);
      gtk_file_chooser_set_filter(GTK_FILE_CHOOSER(chooser), file_filter);
    }
    return RunChooser(chooser, max_chars);
  }

  void SetNextScript(GtkWindowScript script) override { next_script_ = std::move(script); }

 private:
  GtkWindow* Parent() const { return windows_.empty() ? nullptr : windows_.back(); }

  GtkWindowScript TakeScript() {
    GtkWindowScript script = std::move(next_script_);
    next_script_ = nullptr;
    return script;
  }

  int MaxMessageHeight() const {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle area{0, 0, 1024, 768};
    if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
    return area.height * 2 / 3 - 120;  // room for the buttons and the caption
  }

  // A modal GtkDialog in its own loop; the script, if any, runs once it is on screen, and a
  // window its script leaves open is answered as closed.
  int RunGtkDialog(GtkWidget* dialog) {
    windows_.push_back(GTK_WINDOW(dialog));
    WindowProbe probe(dialog);
    bool responded = false;
    const gulong handler = g_signal_connect(
        dialog, "response",
        G_CALLBACK(+[](GtkDialog*, gint, gpointer data) { *static_cast<bool*>(data) = true; }),
        &responded);
    GtkWindowScript script = TakeScript();
    if (script) {
      ScheduleScript(dialog, &probe, [&, script](GtkWindowProbe& p) {
        script(p);
        if (!responded) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
      });
    }
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    g_signal_handler_disconnect(dialog, handler);
    probe.MarkClosed();
    windows_.pop_back();
    return response;
  }

  std::optional<std::string> RunChooser(GtkWidget* chooser, size_t max_chars) {
    std::optional<std::string> chosen;
    if (RunGtkDialog(chooser) == GTK_RESPONSE_ACCEPT) {
      gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
      chosen = ChosenPath(path);
      g_free(path);
    }
    gtk_widget_destroy(chooser);
    Pump();
    if (chosen && chosen->size() > max_chars) return std::nullopt;
    return chosen;
  }

  bool tried_ = false;
  bool ready_ = false;
  std::thread::id thread_;
  int serial_ = 0;
  std::vector<GtkWindow*> windows_;
  GtkWindowScript next_script_;
};

}  // namespace
}  // namespace platform

extern "C" __attribute__((visibility("default"))) platform::GtkBackend* meters_gtk_backend() {
  static platform::GtkBackend* backend = new platform::Backend;
  return backend;
}
