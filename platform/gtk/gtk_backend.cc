// The GTK 3 backend: dialogs from templates, message boxes and choosers. GTK is started here on
// first need and only used from the thread that started it.
#include "platform/gtk_backend.h"

#include <fnmatch.h>
#include <gtk/gtk.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/code_page.h"
#include "common/shielded.h"
#include "platform/gtk/gtk_support.h"
#include "platform/gtk/template_dialog.h"
#include "platform/gtk/window_probe.h"

namespace platform {
namespace gtk_module {
namespace {

gboolean RunWindowScript(gpointer data);

// Carries a script from the "draw" handler to the idle callback, on the heap because
// ScheduleScript has returned by then. The probe is borrowed and must outlive the callback.
struct PendingScript {
  WindowProbe* probe;
  GtkWindowScript script;
};

// Takes ownership of the PendingScript, so it must run once per object; G_SOURCE_REMOVE keeps GLib
// from calling again with the freed pointer.
gboolean RunWindowScript(gpointer data) {
  std::unique_ptr<PendingScript> pending(static_cast<PendingScript*>(data));
  common::ShieldedVoid([&] { pending->script(*pending->probe); });
  return G_SOURCE_REMOVE;
}

// Runs a script once a message box or chooser has drawn.
void ScheduleScript(GtkWidget* window, WindowProbe* probe, GtkWindowScript script) {
  if (!script) return;
  auto* pending = new PendingScript{probe, std::move(script)};
  // "draw" comes with every repaint, so the handler first disconnects itself, found by its data
  // pointer, which is unique to this call. The script is then queued as an idle callback, because
  // it may run the main loop or close the window, which must not happen in the middle of painting.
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
  // GTK can offer an entry that has no local file name; such an entry is turned down.
  if (info->filename == nullptr) return FALSE;
  const char* slash = std::strrchr(info->filename, '/');
  const char* base = slash == nullptr ? info->filename : slash + 1;
  // Only the last path component is matched, ignoring case: "*.exe" accepts "/opt/x/SETUP.EXE".
  if (fnmatch(pattern->c_str(), base, FNM_CASEFOLD) == 0) return TRUE;
  // Folders usually carry the execute bit too, so they are excluded from this second test.
  return g_file_test(info->filename, G_FILE_TEST_IS_EXECUTABLE) &&
         !g_file_test(info->filename, G_FILE_TEST_IS_DIR);
}

// A chosen path as Windows-1252; nullopt when it cannot be written so.
std::optional<std::string> ChosenPath(const gchar* path) {
  if (path == nullptr) return std::nullopt;
  // The check is a round trip: a path with a Cyrillic letter has no Windows-1252 form, comes back
  // different and is refused, instead of naming another file.
  const std::string text = common::Utf8ToCp1252(path);
  if (common::Cp1252ToUtf8(text) != path) return std::nullopt;
  return text;
}

// One object serves all windows. The window on top of windows_ becomes the parent of the next one,
// and a script left by SetNextScript is taken by the next window that runs, whichever kind it is.
class Backend final : public GtkBackend {
 public:
  bool Available() override {
    // The first call settles the matter: its thread becomes the GTK thread and its outcome is
    // kept, so a failed start is not tried again.
    if (!tried_) {
      tried_ = true;
      thread_ = std::this_thread::get_id();
      if (gdk_display_get_default() != nullptr) {
        ready_ = true;  // GTK already runs in this process
      } else {
        // GTK would otherwise switch the process locale (decimal commas under German).
        gtk_disable_setlocale();
        // Unlike gtk_init, this returns FALSE without a display instead of ending the process.
        ready_ = gtk_init_check(nullptr, nullptr) != FALSE;
      }
    }
    // Calls from another thread get false even when GTK is running, and the callers below then
    // return -1 or nullopt.
    return ready_ && std::this_thread::get_id() == thread_;
  }

  int RunDialog(const DialogTemplate& dialog, const DialogProcedure& procedure) override {
    if (!Available()) return -1;
    // Built before the push below, so Parent() is still the window underneath and not the dialog
    // itself. The new serial gives the dialog its own widget name for its style rules.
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
    // No message format is passed; the text goes into a label of its own further down.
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
    // With Yes and No the title bar offers no close button, as closing would be no clear answer.
    if (yes_no) gtk_window_set_deletable(GTK_WINDOW(box), FALSE);

    // The text sits in a scrolled area no taller than two thirds of the screen.
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    // The dialog's built-in labels are hidden, and no_show_all keeps a later show_all on a parent
    // from bringing them back.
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
    // No horizontal scrolling: the wrapped label sets the width, and just the height may scroll.
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled), FALSE);
    gtk_widget_set_halign(scrolled, GTK_ALIGN_FILL);
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    // Without the natural size being passed on, even a short text would open in a tiny scrolling
    // area.
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scrolled), TRUE);
    gtk_scrolled_window_set_max_content_height(GTK_SCROLLED_WINDOW(scrolled), MaxMessageHeight());
    gtk_container_add(GTK_CONTAINER(scrolled), label);
    gtk_box_pack_start(GTK_BOX(area), scrolled, TRUE, TRUE, 0);
    gtk_widget_show_all(scrolled);

    const int response = RunGtkDialog(box);
    gtk_widget_destroy(box);
    // Lets GTK handle the events of the destroyed window, so that it leaves the screen before the
    // caller goes on.
    Pump();
    switch (response) {
      case GTK_RESPONSE_YES:
        return MessageAnswer::kYes;
      case GTK_RESPONSE_NO:
        return MessageAnswer::kNo;
      // Other responses, such as the delete event, count as No in a Yes/No box and as OK
      // otherwise.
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
    // SIZE_MAX means that a folder path has no length limit.
    return RunChooser(chooser, SIZE_MAX);
  }

  std::optional<std::string> ChooseOpenFile(const FileFilter& filter, size_t max_chars) override {
    if (!Available()) return std::nullopt;
    // The title is two literals because a hex escape takes in every hex digit that follows: the
    // "ff" would become part of "\x96".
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
      // The filter lives on after this call, so it gets its own copy of the pattern, which GTK
      // frees through the last argument.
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
    // A moved-from std::function has an unspecified state, hence the explicit reset; otherwise the
    // script might run again in the next window.
    GtkWindowScript script = std::move(next_script_);
    next_script_ = nullptr;
    return script;
  }

  int MaxMessageHeight() const {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display != nullptr) monitor = gdk_display_get_monitor(display, 0);
    // Stands in when no monitor is found: 768 * 2 / 3 - 120 gives 392 pixels.
    GdkRectangle area{0, 0, 1024, 768};
    if (monitor != nullptr) gdk_monitor_get_workarea(monitor, &area);
    return area.height * 2 / 3 - 120;  // room for the buttons and the caption
  }

  // A modal GtkDialog in its own loop; the script, if any, runs once it is on screen, and a
  // window its script leaves open is answered as closed.
  int RunGtkDialog(GtkWidget* dialog) {
    // Pushed while the dialog runs, so that a window opened by the script gets it as parent.
    windows_.push_back(GTK_WINDOW(dialog));
    WindowProbe probe(dialog);
    bool responded = false;
    const gulong handler = g_signal_connect(
        dialog, "response",
        G_CALLBACK(+[](GtkDialog*, gint, gpointer data) { *static_cast<bool*>(data) = true; }),
        &responded);
    GtkWindowScript script = TakeScript();
    if (script) {
      // The references captured here stay valid because the script runs inside gtk_dialog_run
      // below. The responded flag prevents a second response when the script has already pressed a
      // button.
      ScheduleScript(dialog, &probe, [&, script](GtkWindowProbe& p) {
        script(p);
        if (!responded) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT);
      });
    }
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    // The handler writes to a local variable, while the dialog lives on until the caller destroys
    // it.
    g_signal_handler_disconnect(dialog, handler);
    probe.MarkClosed();
    windows_.pop_back();
    return response;
  }

  // Takes over the chooser and destroys it whatever the answer; the path has to be read before
  // that.
  std::optional<std::string> RunChooser(GtkWidget* chooser, size_t max_chars) {
    std::optional<std::string> chosen;
    if (RunGtkDialog(chooser) == GTK_RESPONSE_ACCEPT) {
      gchar* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser));
      chosen = ChosenPath(path);
      g_free(path);
    }
    gtk_widget_destroy(chooser);
    Pump();
    // The length is counted after conversion, at one byte per character; a path of exactly
    // max_chars passes.
    if (chosen && chosen->size() > max_chars) return std::nullopt;
    return chosen;
  }

  bool tried_ = false;
  bool ready_ = false;
  std::thread::id thread_;
  int serial_ = 0;
  // Open windows, the innermost last. The pointers are borrowed, so each push needs its pop before
  // the window is destroyed.
  std::vector<GtkWindow*> windows_;
  GtkWindowScript next_script_;
};

}  // namespace
}  // namespace gtk_module
}  // namespace platform

// C linkage and default visibility keep the symbol findable by its plain name. The object is never
// deleted, so no destructor touches GTK at process exit.
extern "C" __attribute__((visibility("default"))) platform::GtkBackend* meters_gtk_backend() {
  static platform::GtkBackend* backend = new platform::gtk_module::Backend;
  return backend;
}
