// The GTK signals of a template dialog, turned into the platform's notifications.

#include "common/shielded.h"
#include "platform/gtk/gtk_support.h"
#include "platform/gtk/template_dialog.h"

namespace platform {
namespace gtk_module {

// Switching a radio button emits the signal for the member being turned off as well, so that one
// is filtered out.
void TemplateDialog::OnClicked(GtkButton* button, gpointer data) {
  auto* c = static_cast<ControlWidget*>(data);
  if (!c->dialog->User()) return;
  // Only the button that is checked after the click reports it.
  if (c->source->kind == ControlKind::kRadio &&
      !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) {
    return;
  }
  // PressEnter watches this count to learn that its key has produced a click.
  ++c->dialog->clicks_;
  c->dialog->Command(c->source->id, kBnClicked);
}

void TemplateDialog::OnEditChanged(GtkEditable*, gpointer data) {
  auto* c = static_cast<ControlWidget*>(data);
  // SetText sends this notification itself, so guarded changes are skipped here.
  if (c->dialog->User()) c->dialog->Command(c->source->id, kEnChange);
}

// Keeps an entry to digits by replacing the insertion: "12a3" is inserted as "123". Text made of
// digits alone passes through to GTK unchanged. Bytes of multi-byte UTF-8 characters lie outside
// the range '0' to '9', so testing byte by byte is enough.
void TemplateDialog::OnInsertText(GtkEditable* editable, gchar* text, gint length, gint* position,
                                  gpointer data) {
  auto* c = static_cast<ControlWidget*>(data);
  if (c->dialog->programmatic_ > 0) return;
  std::string digits;
  // GTK passes a negative length for text that ends at its terminating null.
  const size_t size = length < 0 ? std::char_traits<char>::length(text) : size_t(length);
  for (size_t i = 0; i < size; ++i) {
    if (text[i] >= '0' && text[i] <= '9') digits += text[i];
  }
  if (digits.size() == size) return;
  // The handler is blocked during its own insertion so that it does not run again. That insertion
  // advances position, and stopping the emission afterwards keeps the unfiltered text out.
  g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(OnInsertText), data);
  gtk_editable_insert_text(editable, digits.c_str(), static_cast<gint>(digits.size()), position);
  g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(OnInsertText), data);
  g_signal_stop_emission_by_name(editable, "insert-text");
}

void TemplateDialog::OnComboChanged(GtkComboBox* combo, gpointer data) {
  auto* c = static_cast<ControlWidget*>(data);
  const int active = gtk_combo_box_get_active(combo);
  if (!c->dialog->User()) return;
  if (active < 0) {
    // No row is active, for instance after typing in the entry. Forgetting the old row lets a
    // later pick of the same one be reported.
    c->last_selection = -1;
    return;
  }
  if (active == c->last_selection) return;
  c->last_selection = active;
  c->dialog->Command(c->source->id, kSelChange);
}

void TemplateDialog::OnComboEntryChanged(GtkEditable*, gpointer data) {
  auto* c = static_cast<ControlWidget*>(data);
  if (!c->dialog->User()) return;
  // A pick writes the entry too; only typing leaves no entry active.
  if (gtk_combo_box_get_active(GTK_COMBO_BOX(c->widget)) >= 0) return;
  c->last_selection = -1;
  c->dialog->Command(c->source->id, kCbnEditChange);
}

// Plain Down opens the list, and returning TRUE keeps GTK from handling the key further. With the
// modifier held, the key is left to GTK.
gboolean TemplateDialog::OnComboKey(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto* c = static_cast<ControlWidget*>(data);
  if ((event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_KP_Down) &&
      (event->state & GDK_MOD1_MASK) == 0) {
    gtk_combo_box_popup(GTK_COMBO_BOX(c->widget));
    return TRUE;
  }
  return FALSE;
}

void TemplateDialog::OnListSelection(GtkTreeSelection*, gpointer data) {
  auto* c = static_cast<ControlWidget*>(data);
  TemplateDialog* dialog = c->dialog;
  const int selection = dialog->CurrentSelection(*c);
  if (!dialog->User()) return;
  // GTK may emit this signal although the selection is the same, so it is compared with the
  // remembered row. A lost selection is recorded but not reported.
  if (selection == c->last_selection) return;
  c->last_selection = selection;
  if (selection < 0) return;
  // Tells OnRowActivated that this pick has already been sent.
  c->last_list_code = kSelChange;
  dialog->Command(c->source->id, kSelChange);
}

gboolean TemplateDialog::OnListPress(GtkWidget*, GdkEventButton* event, gpointer data) {
  // A double-click brings a plain press for each of its clicks, so the code is cleared at the
  // second one too. Returning FALSE lets the tree view handle the press.
  if (event->type == GDK_BUTTON_PRESS) static_cast<ControlWidget*>(data)->last_list_code = -1;
  return FALSE;
}

void TemplateDialog::OnRowActivated(GtkTreeView*, GtkTreePath*, GtkTreeViewColumn*, gpointer data) {
  auto* c = static_cast<ControlWidget*>(data);
  TemplateDialog* dialog = c->dialog;
  if (!dialog->User()) return;
  // The platform reports the pick of a double-click even on the selected entry.
  if (c->last_list_code != kSelChange) dialog->Command(c->source->id, kSelChange);
  c->last_list_code = kDblClk;
  // The procedure may have ended the dialog while handling the pick, so the state is tested again.
  if (dialog->User()) dialog->Command(c->source->id, kDblClk);
}

void TemplateDialog::OnScrolled(GtkAdjustment*, gpointer data) {
  auto* c = static_cast<ControlWidget*>(data);
  TemplateDialog* dialog = c->dialog;
  const int top = dialog->CurrentTop(*c);
  if (top == c->last_top) return;
  // Stored before the guard is tested, so a programmatic scroll is not mistaken for the user's
  // later. Movement within one row changes nothing: with rows of 13 pixels, 26 and 30 both give
  // top row 2.
  c->last_top = top;
  if (!dialog->User()) return;
  c->last_list_code = kListScrolled;
  dialog->Command(c->source->id, kListScrolled);
}

void TemplateDialog::ApplyPendingTop(gpointer data) {
  auto* c = static_cast<ControlWidget*>(data);
  GtkAdjustment* adjustment = Adjustment(*c);
  if (c->pending_top < 0 || !gtk_widget_get_realized(c->inner) ||
      gtk_adjustment_get_page_size(adjustment) <= 0) {
    return;
  }
  const int top = c->pending_top;
  // Cleared before the scroll, so that a signal raised by it finds nothing left to apply.
  c->pending_top = -1;
  c->dialog->Programmatic([&] {
    gtk_adjustment_set_value(adjustment, static_cast<double>(top) * c->dialog->row_height_);
    c->last_top = c->dialog->CurrentTop(*c);
  });
}

gboolean TemplateDialog::MaySelect(GtkTreeSelection*, GtkTreeModel*, GtkTreePath*,
                                   gboolean selected, gpointer data) {
  // GTK passes the row's current state: a selected row may be deselected at any time, while
  // selecting one is refused as long as the list is taking the focus.
  return selected || !static_cast<ControlWidget*>(data)->focusing;
}

void TemplateDialog::OnListGrabFocus(GtkWidget*, gpointer data) {
  static_cast<ControlWidget*>(data)->focusing = true;
}

void TemplateDialog::OnListGrabbedFocus(GtkWidget*, gpointer data) {
  static_cast<ControlWidget*>(data)->focusing = false;
}

gboolean TemplateDialog::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* dialog = static_cast<TemplateDialog*>(data);
  if (!dialog->ended_) dialog->Command(kIdCancel, 0);
  // TRUE also stops GTK from destroying the window, which the destructor does.
  return TRUE;  // only the procedure ends the dialog
}

gboolean TemplateDialog::OnKey(GtkWidget* window, GdkEventKey* event, gpointer data) {
  auto* dialog = static_cast<TemplateDialog*>(data);
  if (dialog->ended_) return TRUE;
  if (event->keyval == GDK_KEY_Escape) {
    dialog->Command(kIdCancel, 0);
    return TRUE;
  }
  if (event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter) {
    // Left to GTK, so that Enter clicks the focused button instead of sending kIdOk.
    if (GTK_IS_BUTTON(gtk_window_get_focus(GTK_WINDOW(window)))) return FALSE;
    dialog->Command(kIdOk, 0);
    return TRUE;
  }
  return FALSE;
}

void TemplateDialog::OnActive(GObject* window, GParamSpec*, gpointer data) {
  auto* dialog = static_cast<TemplateDialog*>(data);
  const bool active = gtk_window_is_active(GTK_WINDOW(window)) != FALSE;
  // The property can be notified without a real change. Since active_ starts out false, no
  // deactivation is sent before the first activation.
  if (active == dialog->active_ || dialog->ended_) return;
  dialog->active_ = active;
  dialog->Send({active ? DialogMessageType::kActivate : DialogMessageType::kDeactivate});
}

// Runs once: it disconnects itself and moves the work to an idle callback, so that neither the
// snapshot nor the script runs inside drawing.
gboolean TemplateDialog::OnFirstDraw(GtkWidget* window, cairo_t*, gpointer data) {
  auto* dialog = static_cast<TemplateDialog*>(data);
  g_signal_handler_disconnect(window, dialog->draw_handler_);
  dialog->draw_handler_ = 0;
  dialog->idle_ = g_idle_add(RunScript, dialog);
  return FALSE;
}

gboolean TemplateDialog::RunScript(gpointer data) {
  auto* dialog = static_cast<TemplateDialog*>(data);
  // The source goes away when this returns, so the destructor must not remove it again by its id.
  dialog->idle_ = 0;
  if (!dialog->snapshot_.empty()) SaveWindowPng(dialog->window_, dialog->snapshot_);
  // Shown for a snapshot alone, the dialog stays open for its user.
  if (!dialog->script_) return G_SOURCE_REMOVE;
  GtkWindowScript script = std::move(dialog->script_);
  dialog->script_ = nullptr;
  common::ShieldedVoid([&] {
    if (script) script(*dialog);
  });
  if (!dialog->ended_) dialog->End(-1);  // left open by its script
  return G_SOURCE_REMOVE;
}

}  // namespace gtk_module
}  // namespace platform
