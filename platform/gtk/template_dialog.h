// A dialog built from its template: the platform's dialog calls on GTK widgets, the user's side
// for tests, and the GTK signals turned into the platform's notifications. GTK's own signals
// differ from the platform's notifications (programmatic changes emit, same-text changes do not);
// every handler therefore checks the programmatic guard, and the control calls send what the
// platform sends themselves.
#ifndef PLATFORM_GTK_TEMPLATE_DIALOG_H_
#define PLATFORM_GTK_TEMPLATE_DIALOG_H_

#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dialogs.h"
#include "platform/gtk/window_probe.h"

namespace platform {
namespace gtk_module {

class TemplateDialog;

// One control of the template and its widgets.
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
                 int serial);
  ~TemplateDialog() override;
  TemplateDialog(const TemplateDialog&) = delete;
  TemplateDialog& operator=(const TemplateDialog&) = delete;

  GtkWidget* window() const { return window_; }
  bool ended() const { return ended_; }
  int result() const { return result_; }

  // Init, initial focus, then the window; returns once the procedure has ended the dialog.
  int Run(GtkWindowScript script);

  // Dialog
  std::string Text(int id) override;
  void SetText(int id, std::string_view text) override;
  bool Checked(int id) override;
  void Check(int id, bool checked) override;
  void Enable(int id, bool enabled) override;
  int Add(int id, std::string_view text) override;
  void Insert(int id, int index, std::string_view text) override;
  void Delete(int id, int index) override;
  void Clear(int id) override;
  int Count(int id) override;
  std::string ItemText(int id, int index) override;
  int Selection(int id) override;
  void Select(int id, int index) override;
  int TopIndex(int id) override;
  void SetTopIndex(int id, int index) override;
  int Focus() override;
  void SetFocus(int id) override;
  void End(int result) override;

  // DialogUser: the widgets are driven as a user would, outside the programmatic guard.
  void Type(int id, std::string_view text) override;
  void Click(int id) override;
  void Choose(int id, int index) override;
  void DoubleClick(int id, int index) override;
  void Scroll(int id, int top_index) override;
  void FocusOn(int id) override;
  void Deactivate() override;
  void Activate() override;
  void Close() override;
  void PressEnter() override;
  void PressEscape() override;

  bool IsOpen() override { return !ended_; }
  bool Exists(int id) override { return Find(id) != nullptr; }
  bool Enabled(int id) override;

  // GtkWindowProbe
  std::string WidgetType(int id) override;
  std::string WidgetText(int id) override;
  PixelRect Geometry(int id) override;
  PixelRect WindowGeometry() override;
  BaseUnits Units() override { return units_; }

 private:
  // The pixel rectangle a control takes on the dialog.
  PixelRect Place(const ControlTemplate& source) const;
  void Build(GtkWindow* parent, int serial);
  // Base units from the resolved template font, and a CSS for this window only.
  void ApplyFont(const std::string& name);
  void AddControl(const ControlTemplate& source);
  // The widget of each control kind, its signals connected.
  GtkWidget* BuildLabel(const ControlTemplate& source, const std::string& utf8);
  GtkWidget* BuildEdit(const ControlTemplate& source, const std::string& utf8, ControlWidget* c);
  GtkWidget* BuildButton(const ControlTemplate& source, const std::string& utf8, ControlWidget* c);
  GtkWidget* BuildCombo(const ControlTemplate& source, ControlWidget* c);
  GtkWidget* BuildListBox(const ControlTemplate& source, ControlWidget* c);
  static GtkWidget* BuildFrame(const ControlTemplate& source, const std::string& utf8);
  ControlWidget* Find(int id);
  ControlWidget* FindList(int id);
  ControlWidget* UserTarget(int id);
  GtkTreeModel* Model(const ControlWidget& control);
  static GtkAdjustment* Adjustment(const ControlWidget& control);
  int CurrentSelection(const ControlWidget& control);
  int CurrentTop(const ControlWidget& control) const;

  // After a programmatic change: what the handlers compare the next user change with.
  void Resync(ControlWidget& control);

  template <typename Fn>
  void Programmatic(Fn&& fn) {
    ++programmatic_;
    fn();
    --programmatic_;
  }

  void Send(const DialogMessage& message);
  void Command(int id, int code) { Send({DialogMessageType::kCommand, id, code}); }
  void Quit();
  void FocusFirst();
  bool User() const { return programmatic_ == 0 && !ended_; }

  // GTK signals.
  static void OnClicked(GtkButton* button, gpointer data);
  static void OnEditChanged(GtkEditable*, gpointer data);
  static void OnInsertText(GtkEditable* editable, gchar* text, gint length, gint* position,
                           gpointer data);
  static void OnComboChanged(GtkComboBox* combo, gpointer data);
  static void OnComboEntryChanged(GtkEditable*, gpointer data);
  static gboolean OnComboKey(GtkWidget*, GdkEventKey* event, gpointer data);
  static void OnListSelection(GtkTreeSelection*, gpointer data);
  static gboolean OnListPress(GtkWidget*, GdkEventButton* event, gpointer data);
  static void OnRowActivated(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer data);
  static void OnScrolled(GtkAdjustment*, gpointer data);
  static void OnListAllocated(GtkWidget*, GdkRectangle*, gpointer data) { ApplyPendingTop(data); }
  static void OnListRealized(GtkWidget*, gpointer data) { ApplyPendingTop(data); }

  // A top index set before the list was laid out; the tree view keeps a value only once it is
  // realized and allocated.
  static void ApplyPendingTop(gpointer data);
  static gboolean MaySelect(GtkTreeSelection*, GtkTreeModel*, GtkTreePath*, gboolean selected,
                            gpointer data);
  static void OnListGrabFocus(GtkWidget*, gpointer data);
  static void OnListGrabbedFocus(GtkWidget*, gpointer data);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean OnKey(GtkWidget* window, GdkEventKey* event, gpointer data);
  static void OnActive(GObject* window, GParamSpec*, gpointer data);
  static gboolean OnFirstDraw(GtkWidget* window, cairo_t*, gpointer data);
  static gboolean RunScript(gpointer data);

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

}  // namespace gtk_module
}  // namespace platform

#endif  // PLATFORM_GTK_TEMPLATE_DIALOG_H_
