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

// Dialog units in pixels as the system maps them: a horizontal unit is a quarter, a vertical
// unit an eighth of the font's base unit, rounded to the nearest pixel.
int Pixels(int units, int base, int parts) { return (units * base * 2 + parts) / (parts * 2); }

struct PixelBox {
  int left, top, right, bottom;
};

bool Overlap(const PixelBox& a, const PixelBox& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

PixelBox ToPixels(const DluRect& rect, int base_x, int base_y) {
  return {Pixels(rect.x, base_x, 4), Pixels(rect.y, base_y, 8), Pixels(rect.x + rect.w, base_x, 4),
          Pixels(rect.y + rect.h, base_y, 8)};
}

// The two-pixel lines a frame draws: at its edges, a group box's top one through the middle of
// its caption (a line of the font's height).
std::vector<PixelBox> FrameLines(const ControlTemplate& frame, int base_x, int base_y) {
  const PixelBox r = ToPixels(frame.rect, base_x, base_y);
  const int top = frame.kind == ControlKind::kGroupBox ? r.top + base_y / 2 - 1 : r.top;
  return {{r.left, top, r.right, top + 2},
          {r.left, r.bottom - 2, r.right, r.bottom},
          {r.left, top, r.left + 2, r.bottom},
          {r.right - 2, top, r.right, r.bottom}};
}

// The font base units the dialogs must be sound at: the usual 96 DPI ones of two fonts, and
// 120 DPI.
constexpr struct { int x, y; } kBaseUnits[] = {{6, 12}, {6, 13}, {7, 16}, {8, 16}};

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
    if (radio && !previous_radio && (control.style & kGroupStart) == 0) {
      problems.push_back(where + Name(control) +
                         " starts a group of option buttons without "
                         "kGroupStart");
    }
    previous_radio = radio;
    for (size_t j = 0; j < i; ++j) {
      const ControlTemplate& other = dialog.controls[j];
      const DluRect other_rect = Footprint(other);
      if (!Overlap(rect, other_rect)) continue;
      const bool framed = (IsFrame(other.kind) && Contains(other_rect, rect)) ||
                          (IsFrame(control.kind) && Contains(rect, other_rect));
      if (!framed) {
        problems.push_back(where + Name(other) + " and " + Name(control) + " overlap");
      }
    }
  }
  // Rounded to pixels, a control that keeps clear of a frame's edge in dialog units may still
  // cover the line drawn there.
  for (const auto& base : kBaseUnits) {
    for (const ControlTemplate& frame : dialog.controls) {
      if (!IsFrame(frame.kind)) continue;
      const std::vector<PixelBox> lines = FrameLines(frame, base.x, base.y);
      for (const ControlTemplate& control : dialog.controls) {
        const DluRect footprint = Footprint(control);
        // Half in a frame is an overlap already.
        if (IsFrame(control.kind) ||
            (Overlap(frame.rect, footprint) && !Contains(frame.rect, footprint)))
          continue;
        const PixelBox placed = ToPixels(footprint, base.x, base.y);
        bool covers = false;
        for (const PixelBox& line : lines) covers = covers || Overlap(placed, line);
        if (covers) {
          problems.push_back(where + Name(control) + " covers a line of " + Name(frame) + " at " +
                             std::to_string(base.x) + "x" + std::to_string(base.y) + " base units");
        }
      }
    }
  }
  return problems;
}

}  // namespace platform
