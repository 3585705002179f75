/*
 * Checks a dialog as GTK really shows it against its template and returns each difference as a
 * line of text; an empty list is a pass. The on-screen checks load the GTK backend, queue a script
 * and run the dialog, and the script then reads the live window through a probe. One check
 * compares widgets, texts and geometry, the other walks the Tab key through the controls. A
 * missing backend, display or window is reported as a problem too, so a check that never ran
 * cannot look like a pass.
 */
#include "platform/fake/gtk_template_check.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gtk_backend.h"

namespace platform {

const char* GtkWidgetTypeOf(const ControlTemplate& control) {
  switch (control.kind) {
    case ControlKind::kLabel:
      return "GtkLabel";
    case ControlKind::kEdit:
      return "GtkEntry";
    case ControlKind::kPushButton:
      return "GtkButton";
    case ControlKind::kRadio:
      return "GtkRadioButton";
    case ControlKind::kCheck:
      return "GtkCheckButton";
    case ControlKind::kDropList:
    case ControlKind::kDropCombo:
      return "GtkComboBoxText";
    case ControlKind::kListBox:
      return "GtkTreeView";
    case ControlKind::kGroupBox:
      return "GtkFrame";
    case ControlKind::kEtched:
      // A rectangle at most 2 dialog units thick in either direction is a line, anything larger a
      // box: 100 by 1 gives a separator, 100 by 40 a frame.
      return control.rect.h <= 2 || control.rect.w <= 2 ? "GtkSeparator" : "GtkFrame";
  }
  return "";
}

// Works out the expected stops from template order and the live enabled and checked states, then
// presses Tab once per stop and compares the two sequences.
std::vector<std::string> CheckTabOrder(GtkWindowProbe& probe, const DialogTemplate& dialog) {
  std::vector<int> stops;
  const auto& controls = dialog.controls;
  for (size_t i = 0; i < controls.size(); ++i) {
    const ControlTemplate& control = controls[i];
    // Enabled is asked of the live window, since the procedure may have changed it while the
    // dialog started.
    if (!ControlTakesFocus(control.kind) || !probe.Enabled(control.id)) continue;
    if (control.kind == ControlKind::kRadio) {
      // The group: this button and the option buttons after it up to the next group start.
      size_t end = i + 1;
      while (end < controls.size() && controls[end].kind == ControlKind::kRadio &&
             (controls[end].style & kGroupStart) == 0) {
        ++end;
      }
      const auto checked =
          std::find_if(controls.begin() + i, controls.begin() + end,
                       [&](const ControlTemplate& c) { return probe.Checked(c.id); });
      // A group with a checked button is one stop, at that button, or none if that button is
      // disabled. With no button checked, control falls through and each enabled button becomes a
      // stop of its own.
      if (checked != controls.begin() + end) {
        if (probe.Enabled(checked->id)) stops.push_back(checked->id);
        // The loop's own increment then lands on the first control after the group. For option
        // buttons at indexes 3 to 5, end is 6, i becomes 5 and the loop goes on at 6.
        i = end - 1;
        continue;
      }
    }
    stops.push_back(control.id);
  }
  if (stops.empty()) return {};
  const std::string where = std::string(dialog.caption) + ": ";
  std::string expected;
  std::string visited;
  probe.FocusOn(stops.front());
  // Read back rather than assumed, so a first control that did not take the focus shows up as a
  // difference.
  visited = std::to_string(probe.Focus());
  for (int stop : stops) expected += (expected.empty() ? "" : " ") + std::to_string(stop);
  for (size_t i = 0; i < stops.size(); ++i) {
    probe.PressTab(false);
    visited += " " + std::to_string(probe.Focus());
  }
  // There are as many presses as stops, so the last one must wrap round: stops 10, 20 and 30
  // expect "10 20 30 10".
  expected += " " + std::to_string(stops.front());
  if (visited != expected) return {where + "Tab visits " + visited + ", expected " + expected};
  return {};
}

std::vector<std::string> CheckTemplateOnScreen(const DialogTemplate& dialog,
                                               const DialogProcedure& procedure,
                                               const std::string& png_path) {
  std::vector<std::string> problems;
  // Set before the backend loads, so that GTK starts with them: settings stay in memory and the
  // accessibility bridge stays off. The last argument 0 keeps a value the environment already has.
  setenv("GSETTINGS_BACKEND", "memory", 0);
  setenv("NO_AT_BRIDGE", "1", 0);
  GtkBackend* gtk = LoadGtkBackend();
  if (gtk == nullptr || !gtk->Available()) return {"no GTK module or no display"};
  const std::string where = std::string(dialog.caption) + ": ";
  bool shown = false;
  // The script captures locals by reference, so it has to run inside the RunDialog call below.
  gtk->SetNextScript([&](GtkWindowProbe& probe) {
    shown = true;
    const BaseUnits units = probe.Units();
    const PixelRect window = probe.WindowGeometry();
    // Dialog units are quarters of the base width and eighths of the base height. With base units
    // of 8 by 16, a 200 by 100 template must give a 400 by 200 pixel window.
    if (window.w != MulDiv(dialog.cx, units.x, 4) || window.h != MulDiv(dialog.cy, units.y, 8)) {
      problems.push_back(where + "window is " + std::to_string(window.w) + " x " +
                         std::to_string(window.h));
    }
    for (const ControlTemplate& control : dialog.controls) {
      const std::string name = where + "control " + std::to_string(control.id) + ": ";
      const std::string type = probe.WidgetType(control.id);
      if (type != GtkWidgetTypeOf(control)) {
        problems.push_back(name + "widget " + type + ", not " + GtkWidgetTypeOf(control));
        // With the wrong widget, text and geometry would only add follow-on problems, so the check
        // moves to the next control.
        continue;
      }
      // Only these kinds show the template's text as a fixed caption; the content of edits and
      // lists is not compared.
      const bool captioned =
          control.kind == ControlKind::kLabel || control.kind == ControlKind::kPushButton ||
          control.kind == ControlKind::kCheck || control.kind == ControlKind::kRadio ||
          control.kind == ControlKind::kGroupBox;
      if (captioned && probe.WidgetText(control.id) != control.text) {
        problems.push_back(name + "shows \"" + probe.WidgetText(control.id) + "\"");
      }
      PixelRect expected = ToPixels(control.rect, units);
      if (control.kind == ControlKind::kDropList || control.kind == ControlKind::kDropCombo) {
        // A drop-down's template height can include its opened list, so the closed box is held to
        // 12 dialog units. With a base height of 16, a height of 60 units is cut from 120 to 24
        // pixels.
        expected.h = std::min(expected.h, MulDiv(12, units.y, 8));
      }
      const PixelRect got = probe.Geometry(control.id);
      // The position must match exactly, while the size may exceed the template by up to 4 pixels
      // but never fall short: an expected width of 100 accepts 100 to 104.
      if (got.x != expected.x || got.y != expected.y || got.w < expected.w ||
          got.w > expected.w + 4 || got.h < expected.h || got.h > expected.h + 4) {
        problems.push_back(name + "at " + std::to_string(got.x) + "," + std::to_string(got.y) +
                           " " + std::to_string(got.w) + "x" + std::to_string(got.h) +
                           ", expected " + std::to_string(expected.x) + "," +
                           std::to_string(expected.y) + " " + std::to_string(expected.w) + "x" +
                           std::to_string(expected.h));
      }
    }
    if (!png_path.empty() && !probe.SavePng(png_path)) {
      problems.push_back(where + "could not save " + png_path);
    }
  });
  gtk->RunDialog(dialog, procedure);
  // The flag is set only inside the script, so it tells a dialog that passed from one whose script
  // never ran.
  if (!shown) problems.push_back(where + "the dialog did not show");
  return problems;
}

}  // namespace platform

namespace platform {

std::vector<std::string> CheckTabOrderOnScreen(const DialogTemplate& dialog,
                                               const DialogProcedure& procedure) {
  setenv("GSETTINGS_BACKEND", "memory", 0);
  setenv("NO_AT_BRIDGE", "1", 0);
  GtkBackend* gtk = LoadGtkBackend();
  if (gtk == nullptr || !gtk->Available()) return {"no GTK module or no display"};
  // Starts out as a failure that the script replaces with the real result; if the script never
  // runs, this message is what the caller gets.
  std::vector<std::string> problems = {std::string(dialog.caption) + ": the dialog did not show"};
  gtk->SetNextScript([&](GtkWindowProbe& probe) { problems = CheckTabOrder(probe, dialog); });
  gtk->RunDialog(dialog, procedure);
  return problems;
}

}  // namespace platform
