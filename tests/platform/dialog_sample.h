// A dialog with every kind of control, shared by the dialog tests.
#ifndef TESTS_PLATFORM_DIALOG_SAMPLE_H_
#define TESTS_PLATFORM_DIALOG_SAMPLE_H_

#include "platform/dialogs.h"

namespace dialog_sample {

using platform::ControlKind;

// A test finds a widget, and a dialog procedure recognises a command, by the number its template
// row carries. The ids run from 100 to 112 without a gap and each belongs to one row of kControls,
// so a new control needs a number of its own.
inline constexpr int kName = 100;
inline constexpr int kEdit = 101;
inline constexpr int kDigits = 102;
inline constexpr int kCheck = 103;
inline constexpr int kRadioNow = 104;
inline constexpr int kRadioLater = 105;
inline constexpr int kDropList = 106;
inline constexpr int kDropCombo = 107;
inline constexpr int kFrame = 108;
inline constexpr int kList = 109;
inline constexpr int kScrollList = 110;
inline constexpr int kLine = 111;
inline constexpr int kOkay = 112;

// The row order is the tab order the tests expect. Rectangles are x, y, width and height in dialog
// units, not pixels. The 60 units of height of the two drop controls are not that of the closed
// control, for which the position test expects 12. Literals are split after a hex escape because
// the escape would swallow a following hex digit, such as the "e" after \xDF.
inline constexpr platform::ControlTemplate kControls[] = {
    {kName,
     ControlKind::kLabel,
     "Gr\xFC"
     "\xDF"
     "e",
     {4, 4, 40, 10},
     platform::kBold},
    {kEdit, ControlKind::kEdit, "start", {46, 2, 60, 12}},
    {kDigits, ControlKind::kEdit, "5", {112, 2, 30, 12}, platform::kDigitsOnly | platform::kCenter},
    {kCheck, ControlKind::kCheck, "Filter html", {4, 18, 60, 10}},
    {kRadioNow, ControlKind::kRadio, "Ab Jetzt", {4, 30, 50, 10}, platform::kGroupStart},
    {kRadioLater, ControlKind::kRadio, "Ab Primetime", {60, 30, 64, 10}},
    {kDropList, ControlKind::kDropList, "", {4, 44, 80, 60}, platform::kExtendedUi},
    {kDropCombo, ControlKind::kDropCombo, "", {90, 44, 80, 60}},
    {kFrame, ControlKind::kGroupBox, "Grabber & Parameter", {2, 60, 180, 60}},
    {kList, ControlKind::kListBox, "", {6, 70, 80, 44}},
    {kScrollList, ControlKind::kListBox, "", {90, 70, 86, 44}, platform::kVScroll},
    {kLine, ControlKind::kEtched, "", {2, 124, 180, 1}},
    {kOkay, ControlKind::kPushButton, "Okay", {130, 130, 50, 14}, platform::kBold},
};

// At base units of 6 x 13, the width of 186 units becomes 186 * 6 / 4 = 279 pixels. The caption
// also names the snapshot file, where its space and its \xDC each turn into an underscore.
inline constexpr platform::DialogTemplate kDialog{.caption =
                                                      "Muster \xDC"
                                                      "bersicht",
                                                  .cx = 186,
                                                  .cy = 150,
                                                  .font_face = "Arial",
                                                  .font_points = 8,
                                                  .close_box = true,
                                                  .controls = kControls};

// Twelve entries, enough to scroll the lists.
inline void FillLists(platform::Dialog& dialog) {
  static const char* const kItems[] = {"Eins",
                                       "Zwei",
                                       "Drei",
                                       "Vier",
                                       "F\xFC"
                                       "nf",
                                       "Sechs",
                                       "Sieben",
                                       "Acht",
                                       "Neun",
                                       "Zehn",
                                       "Elf",
                                       "Zw\xF6"
                                       "lf"};
  // Every list gets the items in the same order, so index 0 is "Eins" in each. Select an entry
  // only after this has run.
  for (const char* item : kItems) {
    for (int id : {kDropList, kDropCombo, kList, kScrollList}) dialog.Add(id, item);
  }
}

}  // namespace dialog_sample

#endif  // TESTS_PLATFORM_DIALOG_SAMPLE_H_
