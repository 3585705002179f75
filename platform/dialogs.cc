/*
 * Converts dialog units to pixels with the base units of a font, and tells which control kinds can
 * hold the keyboard focus. The pixel conversion sends each coordinate through the same rounded
 * division, so its rounding rule decides the layout.
 */
#include "platform/dialogs.h"

#include <cstdint>

namespace platform {

int MulDiv(int a, int b, int c) {
  if (c == 0) return 0;
  // The product needs 64 bits, since two ints can overflow one. Rounding works on the magnitude:
  // for -5 * 1 / 2, 5 plus half 1 is 6, 6 / 2 is 3, and the sign makes it -3.
  const int64_t product = static_cast<int64_t>(a) * b;
  const int64_t half = (c < 0 ? -static_cast<int64_t>(c) : c) / 2;
  const bool negative = (product < 0) != (c < 0);
  const int64_t magnitude = (product < 0 ? -product : product) + half;
  const int64_t quotient = magnitude / (c < 0 ? -static_cast<int64_t>(c) : c);
  return static_cast<int>(negative ? -quotient : quotient);
}

BaseUnits BaseUnitsFromExtent(int width_of_52_letters, int height) {
  // A width of 312 gives 312 / 26 = 12, then (12 + 1) / 2 = 6; each division drops its remainder.
  return {(width_of_52_letters / 26 + 1) / 2, height};
}

PixelRect ToPixels(const DluRect& rect, BaseUnits units) {
  return {MulDiv(rect.x, units.x, 4), MulDiv(rect.y, units.y, 8), MulDiv(rect.w, units.x, 4),
          MulDiv(rect.h, units.y, 8)};
}

bool ControlTakesFocus(ControlKind kind) {
  switch (kind) {
    case ControlKind::kEdit:
    case ControlKind::kPushButton:
    case ControlKind::kRadio:
    case ControlKind::kCheck:
    case ControlKind::kDropList:
    case ControlKind::kDropCombo:
    case ControlKind::kListBox:
      return true;
    default:
      return false;
  }
}

}  // namespace platform
