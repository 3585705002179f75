// The per-meter dialogs of the show meter (GetSendung) and the progress meter (ShowInProgress).
// Both edit the slot of CurrentMeterId directly: picks reach the slot at once, the two number
// boxes of the show meter dialog only with "Okay".
#include <string>

#include "common/number_text.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/dialogs/guide_dialogs.h"

namespace tvguide {
namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::Dialog;
using platform::DialogMessage;
using platform::DialogMessageType;
using platform::DialogTemplate;
using platform::kBnClicked;
using platform::kBold;
using platform::kCenter;
using platform::kExtendedUi;
using platform::kGroupStart;
using platform::kSelChange;

constexpr int kChannelBox = 1001;
constexpr int kFromBox = 1002;
constexpr int kToBox = 1013;
constexpr int kFromNow = 1003;
constexpr int kFromPrimetime = 1004;
constexpr int kTemplateBox = 1006;
constexpr int kOkay = 1007;
constexpr int kElapsedMinutes = 1014;
constexpr int kRemainingPercent = 1017;

// Combo heights are the dropped list's; the closed box is one line.
constexpr ControlTemplate kSendungControls[] = {
    {1018, ControlKind::kLabel, "Sender", {5, 4, 66, 8}, kBold},
    {kChannelBox, ControlKind::kDropCombo, "", {5, 13, 66, 75}, kExtendedUi},
    {1010, ControlKind::kLabel, "Sendung", {5, 29, 66, 8}},
    {1011, ControlKind::kLabel, "von", {5, 41, 13, 8}},
    {kFromBox, ControlKind::kEdit, "1", {19, 39, 17, 12}, kCenter},
    {1012, ControlKind::kLabel, "bis", {39, 41, 13, 8}},
    {kToBox, ControlKind::kEdit, "1", {53, 39, 18, 12}, kCenter},
    {kFromNow, ControlKind::kRadio, "Ab Jetzt", {5, 54, 66, 10}, kGroupStart},
    {kFromPrimetime, ControlKind::kRadio, "Ab Primetime", {5, 65, 66, 10}},
    {1019, ControlKind::kLabel, "Template", {5, 78, 66, 8}, kBold},
    {kTemplateBox, ControlKind::kDropCombo, "", {5, 87, 66, 75}, kExtendedUi},
    {kOkay, ControlKind::kPushButton, "Okay", {19, 100, 38, 12}},
};

constexpr ControlTemplate kProgressControls[] = {
    {1021, ControlKind::kLabel, "Sender", {5, 4, 66, 8}, kBold},
    {kChannelBox, ControlKind::kDropCombo, "", {5, 13, 66, 75}, kExtendedUi},
    {1014, ControlKind::kRadio, "Laufzeit", {5, 31, 66, 10}, kGroupStart},
    {1015, ControlKind::kRadio, "Restzeit", {5, 42, 66, 10}},
    {1016, ControlKind::kRadio, "% Laufzeit", {5, 53, 66, 10}},
    {1017, ControlKind::kRadio, "% Restzeit", {5, 64, 66, 10}},
    {kOkay, ControlKind::kPushButton, "Okay", {19, 81, 38, 12}},
};

constexpr DialogTemplate kSendungDialog = {"GetSendung", 76, 114, "Arial",         8,
                                           false,        0,  0,   kSendungControls};
constexpr DialogTemplate kProgressDialog = {"ShowInProgress", 76, 99, "Arial", 8, false, 0, 0,
                                            kProgressControls};

// Appends position 0 of every row of the query to the combo box, in the order returned.
void FillFromQuery(Plugin& plugin, Dialog& dialog, int id, const char* sql) {
  GuideDatabase database = OpenGuideDatabase(plugin.DatabasePath);
  Recordset rows = OpenQuery(database, sql, kSnapshot);
  const int32_t count = RecordCount(rows);
  for (int32_t i = 0; i < count; ++i) {
    dialog.Add(id, FieldText(rows, 0));
    rows.MoveNext();
  }
  rows.Close();
  database.Close();
}

// The 1-based position of the first template whose name, without surrounding spaces, is the
// slot's; 0 when none is.
int TemplatePosition(Plugin& plugin, const MeterSlot& slot) {
  const std::string wanted(dialog_internal::TrimSpaces(FieldString(slot.Template)));
  GuideDatabase database = OpenGuideDatabase(plugin.DatabasePath);
  Recordset rows = OpenQuery(database, "select Template from Template;", kSnapshot);
  const int32_t count = RecordCount(rows);
  int position = 0;
  for (int32_t i = 1; i <= count; ++i) {
    if (dialog_internal::TrimSpaces(FieldText(rows, 0)) == wanted) {
      position = i;
      break;
    }
    rows.MoveNext();
  }
  rows.Close();
  database.Close();
  return position;
}

// The channel entry of a slot; none for positions below 1.
int ChannelEntry(const MeterSlot& slot) { return slot.Sender >= 1 ? slot.Sender - 1 : -1; }

void OnChannelPicked(Dialog& dialog, MeterSlot& slot) {
  slot.Sender = dialog.Selection(kChannelBox) + 1;
}

}  // namespace

const DialogTemplate& SendungDialogTemplate() { return kSendungDialog; }
const DialogTemplate& ProgressDialogTemplate() { return kProgressDialog; }

void ShowSendungDialog(Plugin& plugin) {
  const int32_t meter_id = plugin.CurrentMeterId;
  if (plugin.FindSlot(meter_id) == nullptr) return;
  dialog_internal::FocusMemory focus;
  // The slot is looked up on every message: nothing may keep an address into the table.
  auto procedure = [&](Dialog& dialog, const DialogMessage& message) {
    focus.Track(dialog, message);
    MeterSlot* slot = plugin.FindSlot(meter_id);
    if (slot == nullptr) return;
    if (message.type == DialogMessageType::kInit) {
      FillFromQuery(plugin, dialog, kChannelBox, "select Sendername from Sender;");
      FillFromQuery(plugin, dialog, kTemplateBox, "select Template from Template");
      dialog.SetText(kFromBox, common::NumberText(slot->v));
      dialog.SetText(kToBox, common::NumberText(slot->b));
      dialog.Select(kChannelBox, ChannelEntry(*slot));
      dialog.Select(kTemplateBox, TemplatePosition(plugin, *slot) - 1);
      if (slot->TP == kFromNow || slot->TP == kFromPrimetime) dialog.Check(slot->TP, true);
      return;
    }
    if (message.type != DialogMessageType::kCommand) return;
    switch (message.id) {
      case kChannelBox:
        if (message.code == kSelChange) OnChannelPicked(dialog, *slot);
        break;
      case kFromNow:
      case kFromPrimetime:
        if (message.code == kBnClicked) slot->TP = message.id;
        break;
      case kTemplateBox:
        if (message.code == kSelChange) {
          CopyToField(slot->Template,
                      dialog.ItemText(kTemplateBox, dialog.Selection(kTemplateBox)));
        }
        break;
      case kOkay: {
        if (message.code != kBnClicked) break;
        slot->v = common::LeadingInteger(dialog.Text(kFromBox));
        const std::string to = dialog.Text(kToBox);
        // The unrounded value decides, so 2.6 against 3 gives 3.
        slot->b = common::LeadingNumber(to) >= slot->v ? common::LeadingInteger(to) : slot->v;
        dialog.End(1);
        break;
      }
    }
  };
  plugin.platform.dialogs.RunDialog(kSendungDialog, procedure, plugin.HostWindow);
}

void ShowProgressDialog(Plugin& plugin) {
  const int32_t meter_id = plugin.CurrentMeterId;
  if (plugin.FindSlot(meter_id) == nullptr) return;
  dialog_internal::FocusMemory focus;
  auto procedure = [&](Dialog& dialog, const DialogMessage& message) {
    focus.Track(dialog, message);
    MeterSlot* slot = plugin.FindSlot(meter_id);
    if (slot == nullptr) return;
    if (message.type == DialogMessageType::kInit) {
      FillFromQuery(plugin, dialog, kChannelBox, "select Sendername from Sender;");
      dialog.Select(kChannelBox, ChannelEntry(*slot));
      if (slot->LZRZ >= kElapsedMinutes && slot->LZRZ <= kRemainingPercent) {
        dialog.Check(slot->LZRZ, true);
      }
      return;
    }
    if (message.type != DialogMessageType::kCommand) return;
    if (message.id == kChannelBox && message.code == kSelChange) {
      OnChannelPicked(dialog, *slot);
    } else if (message.id >= kElapsedMinutes && message.id <= kRemainingPercent &&
               message.code == kBnClicked) {
      slot->LZRZ = message.id;
    } else if (message.id == kOkay && message.code == kBnClicked) {
      dialog.End(1);
    }
  };
  plugin.platform.dialogs.RunDialog(kProgressDialog, procedure, plugin.HostWindow);
}

}  // namespace tvguide
