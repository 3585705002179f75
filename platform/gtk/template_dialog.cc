/*
 * Runs a modal dialog on GTK widgets: Run sends the init message, shows the window and spins a
 * nested main loop until End has been called. The procedure's calls look a control up by id and
 * change its widget under the Programmatic guard, which keeps the signal handlers quiet; changes
 * to a list then record the new state with Resync. The user-side calls go through UserTarget and
 * work outside that guard, so the handlers report them like real input. Messages reach the
 * procedure through Send, whose depth count holds back quitting the loop until the outermost
 * message has been handled.
 */
#include "platform/gtk/template_dialog.h"

#include <algorithm>
#include <cstdlib>

#include "common/shielded.h"
#include "platform/gtk/gtk_support.h"

namespace platform {
namespace gtk_module {

// The template and the procedure are held by reference, so both must outlive the dialog.
TemplateDialog::TemplateDialog(const DialogTemplate& dialog, const DialogProcedure& procedure,
                               GtkWindow* parent, int serial)
    : WindowProbe(nullptr), template_(dialog), procedure_(procedure) {
  Build(parent, serial);
}

// The idle source goes first because its callback holds a raw pointer to this object. The CSS
// provider is registered on the screen, not on the window, so destroying the window does not
// remove it.
TemplateDialog::~TemplateDialog() {
  if (idle_ != 0) g_source_remove(idle_);
  if (window_ != nullptr) gtk_widget_destroy(window_);
  gtk_module::Pump();
  if (css_ != nullptr) {
    gtk_style_context_remove_provider_for_screen(gdk_screen_get_default(),
                                                 GTK_STYLE_PROVIDER(css_));
    g_object_unref(css_);
  }
}

int TemplateDialog::Run(GtkWindowScript script) {
  Send({DialogMessageType::kInit});
  // The procedure may end the dialog while handling init; the window is then not shown and no loop
  // is created.
  if (ended_) return result_;
  // Any SetFocus call during init, even with id 0, counts as a choice and suppresses the default
  // focus.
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
  // Showing the window can already deliver messages that end the dialog. Quitting a loop that is
  // not yet running has no effect, so entering it after that would block; hence the test.
  if (!ended_) g_main_loop_run(loop_);
  g_main_loop_unref(loop_);
  // Cleared so that a later Quit does not touch the released loop.
  loop_ = nullptr;
  MarkClosed();
  return result_;
}

// Entries and drop lists are read live from their widgets. A list box has no text of its own, and
// the remaining kinds answer with the stored caption, which needs no conversion back from UTF-8.
std::string TemplateDialog::Text(int id) {
  ControlWidget* control = Find(id);
  if (control == nullptr) return "";
  switch (control->source->kind) {
    case ControlKind::kEdit:
      return FromUtf8(gtk_entry_get_text(GTK_ENTRY(control->inner)));
    case ControlKind::kDropCombo:
      return FromUtf8(gtk_entry_get_text(GTK_ENTRY(control->inner)));
    case ControlKind::kDropList: {
      // GTK returns a newly allocated string, or null with no active row; g_free accepts both.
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

void TemplateDialog::SetText(int id, std::string_view text) {
  ControlWidget* control = Find(id);
  if (control == nullptr) return;
  const std::string utf8 = ToUtf8(text);
  switch (control->source->kind) {
    case ControlKind::kEdit:
      // Setting the same text again emits no signal in GTK, so the change is sent by hand below,
      // after the entry holds the new text. The guard keeps a real change from being reported
      // twice.
      Programmatic([&] { gtk_entry_set_text(GTK_ENTRY(control->inner), utf8.c_str()); });
      Command(id, kEnChange);
      return;
    case ControlKind::kDropCombo:
      Programmatic([&] {
        gtk_entry_set_text(GTK_ENTRY(control->inner), utf8.c_str());
        // Writing into the entry can drop the active row, so the remembered selection is read
        // again. Otherwise a later pick of the old row would look unchanged and go unreported.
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

bool TemplateDialog::Checked(int id) {
  ControlWidget* control = Find(id);
  if (control == nullptr || !GTK_IS_TOGGLE_BUTTON(control->widget)) return false;
  return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(control->widget)) != FALSE;
}

void TemplateDialog::Check(int id, bool checked) {
  ControlWidget* control = Find(id);
  if (control == nullptr) return;
  const ControlKind kind = control->source->kind;
  if (kind != ControlKind::kCheck && kind != ControlKind::kRadio) return;
  Programmatic([&] {
    GtkToggleButton* button = GTK_TOGGLE_BUTTON(control->widget);
    // A GTK radio button cannot simply be switched off, because its group keeps one member active;
    // the hidden member takes over instead. The test for being active matters: with A checked,
    // Check(B, false) must leave A alone, not clear the group.
    if (kind == ControlKind::kRadio && !checked) {
      if (gtk_toggle_button_get_active(button)) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(control->none_radio), TRUE);
      }
    } else {
      gtk_toggle_button_set_active(button, checked ? TRUE : FALSE);
    }
  });
}

void TemplateDialog::Enable(int id, bool enabled) {
  ControlWidget* control = Find(id);
  if (control != nullptr) {
    Programmatic([&] { gtk_widget_set_sensitive(control->widget, enabled ? TRUE : FALSE); });
  }
}

// Returns the index of the new item, which equals the count before the insertion: with three items
// present the new one gets 3. The count is taken again to detect an insertion that did not happen,
// giving -1.
int TemplateDialog::Add(int id, std::string_view text) {
  ControlWidget* control = FindList(id);
  if (control == nullptr) return -1;
  const int count = Count(id);
  Insert(id, -1, text);
  return Count(id) > count ? count : -1;
}

void TemplateDialog::Insert(int id, int index, std::string_view text) {
  ControlWidget* control = FindList(id);
  if (control == nullptr) return;
  const int count = Count(id);
  // With three items the accepted positions are -1 to 3, where both -1 and 3 append; others are
  // ignored.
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
    // Inserting above the selected row moves its index. If row 2 is selected and a row goes in at
    // 0, the selection becomes 3; with a stale 2 remembered, the user's next pick of row 2 would
    // be taken for no change.
    Resync(*control);
  });
}

void TemplateDialog::Delete(int id, int index) {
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

void TemplateDialog::Clear(int id) {
  ControlWidget* control = FindList(id);
  if (control == nullptr) return;
  Programmatic([&] {
    if (control->store != nullptr) {
      gtk_list_store_clear(control->store);
    } else {
      gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(control->widget));
      // Removing the rows leaves the text in the entry, so it is emptied separately.
      if (control->source->kind == ControlKind::kDropCombo) {
        gtk_entry_set_text(GTK_ENTRY(control->inner), "");
      }
    }
    Resync(*control);
  });
}

// Returns -1 for an id that is not a list, which callers can tell from 0 for an empty list. Model
// covers both list boxes and combos.
int TemplateDialog::Count(int id) {
  ControlWidget* control = FindList(id);
  if (control == nullptr) return -1;
  return gtk_tree_model_iter_n_children(Model(*control), nullptr);
}

std::string TemplateDialog::ItemText(int id, int index) {
  ControlWidget* control = FindList(id);
  if (control == nullptr || index < 0) return "";
  GtkTreeModel* model = Model(*control);
  GtkTreeIter iter;
  // An index past the end fails here, so only negative values need the earlier test.
  if (!gtk_tree_model_iter_nth_child(model, &iter, nullptr, index)) return "";
  gchar* text = nullptr;
  // The model hands out a copy of the string, which is freed below.
  gtk_tree_model_get(model, &iter, 0, &text, -1);
  std::string out = FromUtf8(text);
  g_free(text);
  return out;
}

int TemplateDialog::Selection(int id) {
  ControlWidget* control = FindList(id);
  return control == nullptr ? -1 : CurrentSelection(*control);
}

void TemplateDialog::Select(int id, int index) {
  ControlWidget* control = FindList(id);
  if (control == nullptr) return;
  // An index out of range clears the selection instead of being ignored.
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
      // Deactivating the row does not empty the entry, so its old text would remain visible.
      if (index < 0 && control->source->kind == ControlKind::kDropCombo) {
        gtk_entry_set_text(GTK_ENTRY(control->inner), "");
      }
    }
    Resync(*control);
  });
}

int TemplateDialog::TopIndex(int id) {
  ControlWidget* control = FindList(id);
  if (control == nullptr || control->store == nullptr) return -1;
  // Before layout the adjustment cannot hold the position, so the waiting value is reported and
  // the procedure reads back what it set.
  if (control->pending_top >= 0) return control->pending_top;
  return CurrentTop(*control);
}

void TemplateDialog::SetTopIndex(int id, int index) {
  ControlWidget* control = FindList(id);
  if (control == nullptr || control->store == nullptr) return;
  GtkAdjustment* adjustment = Adjustment(*control);
  if (gtk_adjustment_get_page_size(adjustment) <= 0) {
    // Not laid out yet: applied once the list has its size.
    control->pending_top = std::clamp(index, 0, std::max(0, Count(id) - 1));
    return;
  }
  Programmatic([&] {
    // The adjustment counts pixels: with rows 13 pixels high, index 4 means 52. It limits the
    // value to its own range, so the top row actually reached is read back instead of storing the
    // index.
    gtk_adjustment_set_value(adjustment, static_cast<double>(std::max(0, index)) * row_height_);
    control->last_top = CurrentTop(*control);
  });
}

// Focus may sit on a child inside a control's widget, such as the entry of a combo, so ancestors
// are checked as well. Returns 0 when no control of the dialog has the focus.
int TemplateDialog::Focus() {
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

void TemplateDialog::SetFocus(int id) {
  focus_set_ = true;
  if (id == 0) {
    gtk_window_set_focus(GTK_WINDOW(window_), nullptr);
    return;
  }
  ControlWidget* control = Find(id);
  if (control != nullptr && control->inner != nullptr) gtk_widget_grab_focus(control->inner);
}

// The first result stands and later calls are ignored. Inside a message the loop is left running,
// and Send quits it once the outermost procedure call has returned.
void TemplateDialog::End(int result) {
  if (ended_) return;
  ended_ = true;
  result_ = result;
  if (depth_ == 0) Quit();
}

// Replaces the whole text instead of appending to it. A digits-only control given "1a2" ends up
// with "12". The entry is set without the guard, so its change handler notifies the procedure.
void TemplateDialog::Type(int id, std::string_view text) {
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
  gtk_module::Pump();
}

void TemplateDialog::Click(int id) {
  ControlWidget* control = UserTarget(id);
  if (control == nullptr || !GTK_IS_BUTTON(control->widget)) return;
  gtk_widget_grab_focus(control->widget);
  gtk_button_clicked(GTK_BUTTON(control->widget));
  gtk_module::Pump();
}

// Choosing the row that is already selected sends no notification, since the handlers compare it
// with last_selection.
void TemplateDialog::Choose(int id, int index) {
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
  gtk_module::Pump();
}

void TemplateDialog::DoubleClick(int id, int index) {
  ControlWidget* control = UserTarget(id);
  if (control == nullptr || control->store == nullptr || index < 0 || index >= Count(id)) return;
  gtk_widget_grab_focus(control->inner);
  // On a row already selected, selecting it again reports nothing, and this reset makes
  // OnRowActivated send the pick before the double-click. On another row OnListSelection sends the
  // pick and marks it, so only the double-click follows.
  control->last_list_code = -1;  // a fresh press, as from the mouse
  GtkTreePath* path = gtk_tree_path_new_from_indices(index, -1);
  gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(control->inner)), path);
  gtk_tree_view_row_activated(GTK_TREE_VIEW(control->inner), path,
                              gtk_tree_view_get_column(GTK_TREE_VIEW(control->inner), 0));
  gtk_tree_path_free(path);
  gtk_module::Pump();
}

void TemplateDialog::Scroll(int id, int top_index) {
  ControlWidget* control = UserTarget(id);
  if (control == nullptr || control->store == nullptr) return;
  gtk_adjustment_set_value(Adjustment(*control),
                           static_cast<double>(std::max(0, top_index)) * row_height_);
  gtk_module::Pump();
}

void TemplateDialog::FocusOn(int id) {
  ControlWidget* control = UserTarget(id);
  if (control != nullptr && ControlTakesFocus(control->source->kind)) {
    gtk_widget_grab_focus(control->inner);
  }
  gtk_module::Pump();
}

void TemplateDialog::Deactivate() {
  if (ended_) return;
  SendFocusChange(window_, false);
  gtk_module::Pump();
}

void TemplateDialog::Activate() {
  if (ended_) return;
  SendFocusChange(window_, true);
  gtk_module::Pump();
}

void TemplateDialog::Close() {
  if (ended_) return;
  WindowProbe::Close();
}

void TemplateDialog::PressEnter() {
  if (ended_) return;
  // A focused button clicks when the key is released, a moment later.
  const int clicks = clicks_;
  // Both the click count and the focused widget are read before the key is sent, because handling
  // it may already click the button or move the focus.
  const bool on_button = GTK_IS_BUTTON(gtk_window_get_focus(GTK_WINDOW(window_)));
  WindowProbe::PressEnter();
  // Without a focused button, Enter is handled as a key and no click is to be expected, so there
  // is nothing to wait for.
  if (on_button) PumpUntil([&] { return clicks_ != clicks || ended_; }, kSettleMs);
}

void TemplateDialog::PressEscape() {
  if (!ended_) WindowProbe::PressEscape();
}

bool TemplateDialog::Enabled(int id) {
  ControlWidget* control = Find(id);
  return control != nullptr && gtk_widget_get_sensitive(control->widget);
}

std::string TemplateDialog::WidgetType(int id) {
  ControlWidget* control = Find(id);
  if (control == nullptr) return "";
  // A list box is a tree view inside a scrolled window; the tree view is the one named.
  return G_OBJECT_TYPE_NAME(control->store != nullptr ? control->inner : control->widget);
}

// Reads what the widget really shows, unlike Text, which answers from the stored caption for
// labels and buttons.
std::string TemplateDialog::WidgetText(int id) {
  ControlWidget* control = Find(id);
  if (control == nullptr) return "";
  GtkWidget* widget = control->widget;
  if (GTK_IS_LABEL(widget)) return FromUtf8(gtk_label_get_text(GTK_LABEL(widget)));
  if (GTK_IS_BUTTON(widget)) return FromUtf8(gtk_button_get_label(GTK_BUTTON(widget)));
  if (GTK_IS_ENTRY(control->inner)) return FromUtf8(gtk_entry_get_text(GTK_ENTRY(control->inner)));
  if (GTK_IS_FRAME(widget)) return FromUtf8(gtk_frame_get_label(GTK_FRAME(widget)));
  if (GTK_IS_COMBO_BOX_TEXT(widget)) return Text(id);
  return "";
}

PixelRect TemplateDialog::Geometry(int id) {
  ControlWidget* control = Find(id);
  if (control == nullptr) return {};
  PixelRect rect;
  gtk_widget_translate_coordinates(control->widget, fixed_, 0, 0, &rect.x, &rect.y);
  rect.w = gtk_widget_get_allocated_width(control->widget);
  rect.h = gtk_widget_get_allocated_height(control->widget);
  return rect;
}

// The size is that of the area holding the controls, matching the origin used by Geometry; the
// position comes from the base class.
PixelRect TemplateDialog::WindowGeometry() {
  PixelRect rect = WindowProbe::WindowGeometry();
  rect.w = gtk_widget_get_allocated_width(fixed_);
  rect.h = gtk_widget_get_allocated_height(fixed_);
  return rect;
}

// Id 0 stands for no control, so controls with that id cannot be looked up. Among duplicate ids
// the first in the list wins.
ControlWidget* TemplateDialog::Find(int id) {
  if (id == 0) return nullptr;
  for (const auto& control : controls_) {
    if (control->source->id == id) return control.get();
  }
  return nullptr;
}

ControlWidget* TemplateDialog::FindList(int id) {
  ControlWidget* control = Find(id);
  if (control == nullptr) return nullptr;
  const ControlKind kind = control->source->kind;
  return kind == ControlKind::kListBox || kind == ControlKind::kDropList ||
                 kind == ControlKind::kDropCombo
             ? control
             : nullptr;
}

ControlWidget* TemplateDialog::UserTarget(int id) {
  if (ended_) return nullptr;
  ControlWidget* control = Find(id);
  // Unlike Enabled, this also requires the parents to be sensitive, as input from a real user
  // would.
  if (control == nullptr || !gtk_widget_is_sensitive(control->widget)) return nullptr;
  return control;
}

// A non-null store marks a list box; a combo keeps its rows in its own model.
GtkTreeModel* TemplateDialog::Model(const ControlWidget& control) {
  return control.store != nullptr ? GTK_TREE_MODEL(control.store)
                                  : gtk_combo_box_get_model(GTK_COMBO_BOX(control.widget));
}

GtkAdjustment* TemplateDialog::Adjustment(const ControlWidget& control) {
  return gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(control.widget));
}

int TemplateDialog::CurrentSelection(const ControlWidget& control) {
  if (control.store == nullptr) return gtk_combo_box_get_active(GTK_COMBO_BOX(control.widget));
  GtkTreeModel* model = nullptr;
  GtkTreeIter iter;
  if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(control.inner)),
                                       &model, &iter)) {
    return -1;
  }
  GtkTreePath* path = gtk_tree_model_get_path(model, &iter);
  // The list is flat, so the first path index is the row number.
  const int index = gtk_tree_path_get_indices(path)[0];
  gtk_tree_path_free(path);
  return index;
}

// The division drops a partly scrolled row: at 30 pixels with rows of 13, the top index is 2.
int TemplateDialog::CurrentTop(const ControlWidget& control) const {
  return static_cast<int>(gtk_adjustment_get_value(Adjustment(control)) / row_height_);
}

void TemplateDialog::Resync(ControlWidget& control) {
  control.last_selection = CurrentSelection(control);
  if (control.store != nullptr) control.last_top = CurrentTop(control);
}

// Calls nest when the procedure changes a control that sends a notification of its own. After End
// such nested messages are still delivered until the outermost call unwinds; messages arriving
// later are dropped. The depth must be restored on the way out, or the loop would not quit.
void TemplateDialog::Send(const DialogMessage& message) {
  if (ended_ && depth_ == 0) return;
  ++depth_;
  common::ShieldedVoid([&] {
    if (procedure_) procedure_(*this, message);
  });
  --depth_;
  if (ended_ && depth_ == 0) Quit();
}

void TemplateDialog::Quit() {
  // During init there is no loop yet; Run checks ended_ itself.
  if (loop_ != nullptr) g_main_loop_quit(loop_);
}

// Takes the first control in order that accepts focus and is enabled; if there is none, the focus
// stays as it was.
void TemplateDialog::FocusFirst() {
  for (const auto& control : controls_) {
    if (ControlTakesFocus(control->source->kind) && gtk_widget_get_sensitive(control->widget)) {
      gtk_widget_grab_focus(control->inner);
      return;
    }
  }
}

}  // namespace gtk_module
}  // namespace platform
