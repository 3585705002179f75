/*
 * Checks a dialog template in one pass over its controls and collects a line of text for each
 * problem instead of stopping at the first. Each control is tested by itself, against the control
 * just before it for option groups, and against all earlier ones for overlaps. Positions are
 * compared with the space a control takes while the dialog is at rest, so an open drop-down list
 * does not count.
 */
#include "platform/fake/dialog_template_check.h"

#include <set>

namespace platform {
namespace {

// The height a combo box takes on the dialog when closed.
constexpr int kComboClosedHeight = 12;

bool IsFrame(ControlKind kind) {
  return kind == ControlKind::kGroupBox || kind == ControlKind::kEtched;
}

bool IsCombo(ControlKind kind) {
  return kind == ControlKind::kDropList || kind == ControlKind::kDropCombo;
}

// A combo box's rect.h is its dropped height, so one given as 80 units counts as 12 here.
DluRect Footprint(const ControlTemplate& control) {
  DluRect rect = control.rect;
  if (IsCombo(control.kind) && rect.h > kComboClosedHeight) rect.h = kComboClosedHeight;
  return rect;
}

bool Overlap(const DluRect& a, const DluRect& b) {
  // The comparisons are strict, so controls that only touch are apart: one from x 0 with width 10
  // and one at x 10 do not overlap.
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

bool Contains(const DluRect& outer, const DluRect& inner) {
  // Shared edges are allowed, so a control that fills its frame still counts as inside.
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

std::string Name(const ControlTemplate& control) {
  return "control " + std::to_string(control.id) + " \"" + std::string(control.text) + "\"";
}

}  // namespace

std::vector<std::string> CheckDialogTemplate(const DialogTemplate& dialog) {
  std::vector<std::string> problems;
  const std::string where = std::string(dialog.caption) + ": ";
  const DluRect client{0, 0, dialog.cx, dialog.cy};
  std::set<int> ids;
  bool previous_radio = false;
  for (size_t i = 0; i < dialog.controls.size(); ++i) {
    const ControlTemplate& control = dialog.controls[i];
    if (control.id != 0 && control.id != -1 && !ids.insert(control.id).second) {
      problems.push_back(where + "id " + std::to_string(control.id) + " used twice");
    }
    const DluRect rect = Footprint(control);
    if (rect.w < 0 || rect.h < 0 || !Contains(client, rect)) {
      problems.push_back(where + Name(control) + " lies outside the dialog");
    }
    if (IsCombo(control.kind) && control.rect.h < 10) {
      problems.push_back(where + Name(control) + " is lower than one line");
    }
    const bool radio = control.kind == ControlKind::kRadio;
    // Only the first button after another kind of control is tested. A second group that follows
    // the first directly looks like one run here, and a missing kGroupStart on it goes unnoticed.
    if (radio && !previous_radio && (control.style & kGroupStart) == 0) {
      problems.push_back(where + Name(control) +
                         " starts a group of option buttons without "
                         "kGroupStart");
    }
    previous_radio = radio;
    // Comparing with earlier controls only reports each pair once and never compares a control
    // with itself.
    for (size_t j = 0; j < i; ++j) {
      const ControlTemplate& other = dialog.controls[j];
      const DluRect other_rect = Footprint(other);
      if (!Overlap(rect, other_rect)) continue;
      // The frame may come before or after its content in the template. Two frames pass when one
      // holds the other, but not when they cross.
      const bool framed = (IsFrame(other.kind) && Contains(other_rect, rect)) ||
                          (IsFrame(control.kind) && Contains(rect, other_rect));
      if (!framed) {
        problems.push_back(where + Name(other) + " and " + Name(control) + " overlap");
      }
    }
  }
  return problems;
}

}  // namespace platform
