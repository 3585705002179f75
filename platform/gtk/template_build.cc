// Building a template dialog: the window, its font and the widget of each control.
#include <algorithm>

#include "platform/gtk/gtk_support.h"
#include "platform/gtk/template_dialog.h"

namespace platform {
namespace gtk_module {
namespace {

// No button inside this widget takes the focus (the arrow of an editable combo box sits in an
// inner box).
void KeepFocusOffButtons(GtkWidget* widget) {
  if (GTK_IS_BUTTON(widget)) gtk_widget_set_can_focus(widget, FALSE);
  // forall also visits a container's internal children, which gtk_container_foreach would leave
  // out.
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget), [](GtkWidget* child, gpointer) { KeepFocusOffButtons(child); },
        nullptr);
  }
}

}  // namespace

PixelRect TemplateDialog::Place(const ControlTemplate& source) const {
  PixelRect rect = ToPixels(source.rect, units_);
  // A negative size must not reach gtk_widget_set_size_request, where -1 means the natural size.
  rect.w = std::max(rect.w, 0);
  rect.h = std::max(rect.h, 0);
  if (source.kind == ControlKind::kDropList || source.kind == ControlKind::kDropCombo) {
    // The template height is the dropped list's; the box itself is one line.
    rect.h = std::min(rect.h, MulDiv(12, units_.y, 8));
  }
  return rect;
}

// The order matters: ApplyFont needs the window for measuring and sets units_, from which the
// sizes and positions that follow are computed. The controls need fixed_ to be placed in.
void TemplateDialog::Build(GtkWindow* parent, int serial) {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The widget name doubles as the CSS id: serial 3 gives "dlg3", and the rules for "#dlg3" reach
  // this dialog alone.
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
  // Template sizes count in quarters of units_.x and eighths of units_.y: a cx of 200 with
  // units_.x at 7 makes 350 pixels.
  gtk_widget_set_size_request(fixed_, MulDiv(template_.cx, units_.x, 4),
                              MulDiv(template_.cy, units_.y, 8));
  gtk_container_add(GTK_CONTAINER(window_), fixed_);

  // Frames first, so that the controls they surround are drawn over them.
  for (int pass = 0; pass < 2; ++pass) {
    for (const ControlTemplate& source : template_.controls) {
      const bool frame =
          source.kind == ControlKind::kGroupBox || source.kind == ControlKind::kEtched;
      // Pass 0 takes the frames and pass 1 the rest, since GtkFixed draws its children in the
      // order they were added.
      if (frame == (pass == 0)) AddControl(source);
    }
  }
  // Controls stay in template order for focus and lookups.
  std::stable_sort(controls_.begin(), controls_.end(), [&](const auto& a, const auto& b) {
    return a->source - template_.controls.data() < b->source - template_.controls.data();
  });
  GList* chain = nullptr;
  // Without an explicit chain GTK would order the Tab stops by position on screen instead of by
  // template order.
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

// Picks the font, measures it to set units_, and installs the style rules of this dialog. The same
// pixel size goes into measuring and into the CSS, or the controls would not fit their text.
void TemplateDialog::ApplyFont(const std::string& name) {
  GdkScreen* screen = gdk_screen_get_default();
  // GDK reports -1 when no resolution is set; 96 is used then.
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
    // This string belongs to the font description, so it is copied into family before the
    // description is freed.
    const char* desktop_family = pango_font_description_get_family(desktop);
    family = desktop_family != nullptr ? desktop_family : "Sans";
    const int size = pango_font_description_get_size(desktop);
    // Pango counts 1024 units to the point, and the sum rounds to the nearest: 10752 units, or
    // 10.5 points, give 11. Without a size it is 10.
    points = size > 0 ? (size + PANGO_SCALE / 2) / PANGO_SCALE : 10;
    pango_font_description_free(desktop);
  }
  if (points <= 0) points = 8;
  // A point is 1/72 inch: 9 points at 96 dpi are 12 pixels.
  const int pixels = MulDiv(points, static_cast<int>(dpi + 0.5), 72);

  PangoFontDescription* font = pango_font_description_new();
  pango_font_description_set_family(font, family.c_str());
  // An absolute size is in device units, so Pango does not apply the resolution a second time.
  pango_font_description_set_absolute_size(font, static_cast<double>(pixels) * PANGO_SCALE);
  // Upper and lower case letters are measured together, so that the width stands for an average
  // character and not for a single one.
  PangoLayout* layout = gtk_widget_create_pango_layout(
      window_, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
  pango_layout_set_font_description(layout, font);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  pango_font_description_free(font);
  // An empty measurement leaves units_ as it was, so that sizes are not computed from zero.
  if (width > 0 && height > 0) units_ = BaseUnitsFromExtent(width, height);

  const std::string id = "#" + name;
  std::string quoted_family;
  for (char c : family) {
    // A quote or backslash in the family name would end or alter the quoted CSS string, so both
    // are dropped.
    if (c != '"' && c != '\\') quoted_family += c;
  }
  const std::string px = std::to_string(pixels) + "px";
  // Each selector starts with the dialog's id because the rules are installed for the whole
  // screen. The small minimums and paddings undo those of the theme, which could otherwise push
  // controls beyond their template rectangles.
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
    // Added to the screen because a provider added to one widget's style context does not reach
    // its children.
    gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css_),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
}

GtkWidget* TemplateDialog::BuildLabel(const ControlTemplate& source, const std::string& utf8) {
  GtkWidget* widget = gtk_label_new(utf8.c_str());
  gtk_label_set_xalign(GTK_LABEL(widget), (source.style & kRight) != 0    ? 1.0f
                                          : (source.style & kCenter) != 0 ? 0.5f
                                                                          : 0.0f);
  gtk_label_set_yalign(GTK_LABEL(widget), 0.0f);
  gtk_label_set_line_wrap(GTK_LABEL(widget), TRUE);
  return widget;
}

GtkWidget* TemplateDialog::BuildEdit(const ControlTemplate& source, const std::string& utf8,
                                     ControlWidget* c) {
  GtkWidget* widget = gtk_entry_new();
  gtk_entry_set_width_chars(GTK_ENTRY(widget), 1);
  gtk_entry_set_text(GTK_ENTRY(widget), utf8.c_str());
  if ((source.style & kCenter) != 0) gtk_entry_set_alignment(GTK_ENTRY(widget), 0.5f);
  if ((source.style & kRight) != 0) gtk_entry_set_alignment(GTK_ENTRY(widget), 1.0f);
  if ((source.style & kDigitsOnly) != 0) {
    gtk_entry_set_input_purpose(GTK_ENTRY(widget), GTK_INPUT_PURPOSE_DIGITS);
    g_signal_connect(widget, "insert-text", G_CALLBACK(OnInsertText), c);
  }
  g_signal_connect(widget, "changed", G_CALLBACK(OnEditChanged), c);
  return widget;
}

GtkWidget* TemplateDialog::BuildButton(const ControlTemplate& source, const std::string& utf8,
                                       ControlWidget* c) {
  GtkWidget* widget = nullptr;
  if (source.kind == ControlKind::kPushButton) {
    widget = gtk_button_new_with_label(utf8.c_str());
  } else if (source.kind == ControlKind::kCheck) {
    widget = gtk_check_button_new_with_label(utf8.c_str());
  } else {
    ControlWidget* previous = controls_.empty() ? nullptr : controls_.back().get();
    const bool continues = previous != nullptr && previous->source->kind == ControlKind::kRadio &&
                           previous->source + 1 == &source && (source.style & kGroupStart) == 0;
    if (continues) {
      c->none_radio = previous->none_radio;
    } else {
      // The hidden first member holds the group's "none checked" state.
      c->none_radio = gtk_radio_button_new(nullptr);
      gtk_widget_set_no_show_all(c->none_radio, TRUE);
      gtk_fixed_put(GTK_FIXED(fixed_), c->none_radio, 0, 0);
    }
    widget =
        gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(c->none_radio), utf8.c_str());
  }
  g_signal_connect(widget, "clicked", G_CALLBACK(OnClicked), c);
  return widget;
}

GtkWidget* TemplateDialog::BuildCombo(const ControlTemplate& source, ControlWidget* c) {
  GtkWidget* widget = nullptr;
  if (source.kind == ControlKind::kDropList) {
    widget = gtk_combo_box_text_new();
    c->inner = widget;
  } else {
    widget = gtk_combo_box_text_new_with_entry();
    c->inner = gtk_bin_get_child(GTK_BIN(widget));
    // One tab stop, the entry: the arrow button would be a second one.
    KeepFocusOffButtons(widget);
    gtk_entry_set_width_chars(GTK_ENTRY(c->inner), 1);
    g_signal_connect(c->inner, "changed", G_CALLBACK(OnComboEntryChanged), c);
  }
  g_signal_connect(widget, "changed", G_CALLBACK(OnComboChanged), c);
  if ((source.style & kExtendedUi) != 0) {
    g_signal_connect(c->inner, "key-press-event", G_CALLBACK(OnComboKey), c);
  }
  return widget;
}

GtkWidget* TemplateDialog::BuildListBox(const ControlTemplate& source, ControlWidget* c) {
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
  GtkWidget* widget = gtk_scrolled_window_new(nullptr, nullptr);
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
  return widget;
}

// A group box, or an etched line or rectangle.
GtkWidget* TemplateDialog::BuildFrame(const ControlTemplate& source, const std::string& utf8) {
  if (source.kind == ControlKind::kGroupBox) {
    return gtk_frame_new(utf8.empty() ? nullptr : utf8.c_str());
  }
  if (source.rect.h <= 2) return gtk_separator_new(GTK_ORIENTATION_HORIZONTAL);
  if (source.rect.w <= 2) return gtk_separator_new(GTK_ORIENTATION_VERTICAL);
  GtkWidget* widget = gtk_frame_new(nullptr);
  gtk_frame_set_shadow_type(GTK_FRAME(widget), GTK_SHADOW_ETCHED_IN);
  return widget;
}

void TemplateDialog::AddControl(const ControlTemplate& source) {
  auto control = std::make_unique<ControlWidget>();
  control->dialog = this;
  control->source = &source;
  control->caption = std::string(source.text);
  control->rect = Place(source);
  const std::string utf8 = ToUtf8(source.text);
  ControlWidget* c = control.get();
  GtkWidget* widget = nullptr;
  switch (source.kind) {
    case ControlKind::kLabel:
      widget = BuildLabel(source, utf8);
      break;
    case ControlKind::kEdit:
      widget = BuildEdit(source, utf8, c);
      break;
    case ControlKind::kPushButton:
    case ControlKind::kCheck:
    case ControlKind::kRadio:
      widget = BuildButton(source, utf8, c);
      break;
    case ControlKind::kDropList:
    case ControlKind::kDropCombo:
      widget = BuildCombo(source, c);
      break;
    case ControlKind::kListBox:
      widget = BuildListBox(source, c);
      break;
    case ControlKind::kGroupBox:
    case ControlKind::kEtched:
      widget = BuildFrame(source, utf8);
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

}  // namespace gtk_module
}  // namespace platform
