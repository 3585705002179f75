/*
 * Describes two modal dialogs as constant control templates and drives each with a lambda that
 * reacts to its messages. The init message copies stored values into the boxes, and a later button
 * press copies the boxes back, so edits stay in the dialog until it is confirmed. For the meter
 * dialog the path is ShowSlot, then ApplyEnableRules on each command, then StoreSlot. The
 * disk-cache dialog moves a single plug-in-wide flag in the same way. Both lambdas carry their own
 * FocusMemory, and the value given to End tells confirmation from cancelling.
 */
#include "news/news_dialogs.h"

#include <string>
#include <string_view>

#include "news/feed_format.h"
#include "news/site_list.h"

namespace news {
namespace {

using platform::ControlKind;
using platform::ControlTemplate;
using platform::Dialog;
using platform::DialogMessage;
using platform::DialogMessageType;
using platform::DialogTemplate;
using platform::kCenter;
using platform::kExtendedUi;
using platform::kGroupStart;
using platform::kIdCancel;
using platform::kRight;
using platform::kVScroll;

// "News Settings". The ids of the two option groups double as the stored SiteType and Style.
constexpr int kSiteList = 1001;
// ShowSlot and StoreSlot use these values both as control ids and as slot contents, so renumbering
// one would also change how slots already stored are read.
constexpr int kNewsOption = kSiteTypeNews;            // 1003
constexpr int kFreestyleOption = kSiteTypeFreestyle;  // 1004
constexpr int kOkay = 1006;
constexpr int kStartBox = 1007;
constexpr int kEndBox = 1008;
constexpr int kTickerOption = kStyleTicker;  // 1011
constexpr int kListOption = kStyleList;      // 1012
constexpr int kStyleFrame = 1014;
constexpr int kKeyNodeBox = 1017;
constexpr int kKeyNodeLabel = 1018;
constexpr int kTemplateBox = 1019;
constexpr int kTemplateLabel = 1020;
constexpr int kFreestyleFrame = 1022;
constexpr int kRefreshBox = 1023;
constexpr int kFilterTextBox = 1031;
constexpr int kFilterHtmlCheck = 1033;
constexpr int kFilterWrapCheck = 1034;
constexpr int kReplaceCodesCheck = 1035;

// "Roz Config Settings".
constexpr int kDiskCacheCheck = 1029;
constexpr int kDiskCacheOk = 1030;

// A click on a push button arrives with code 0 (a click) or 1 (an accelerator).
bool IsButtonPress(const DialogMessage& message, int id) {
  return message.type == DialogMessageType::kCommand && message.id == id &&
         (message.code == 0 || message.code == 1);
}

// The id alone decides here; unlike IsButtonPress, the notification code is not looked at.
bool IsCancel(const DialogMessage& message) {
  return message.type == DialogMessageType::kCommand && message.id == kIdCancel;
}

// The texts given to the edits are working defaults: ShowSlot leaves "1", "item" and
// "<title>%l<link>" in place when the slot has nothing better. kGroupStart on "News" and on
// "Ticker" separates the two pairs of radio buttons, so the site type and the style are chosen
// independently.
constexpr ControlTemplate kSettingsControls[] = {
    {1002, ControlKind::kLabel, "News-Site", {8, 4, 42, 10}},
    {kSiteList, ControlKind::kDropList, "", {51, 2, 120, 75}, kVScroll | kExtendedUi},
    {kNewsOption, ControlKind::kRadio, "News", {9, 17, 42, 12}, kGroupStart},
    {kFreestyleOption, ControlKind::kRadio, "Freestyle", {52, 17, 42, 12}},
    {1021, ControlKind::kEtched, "", {7, 30, 175, 1}},
    {1009, ControlKind::kLabel, "Startline", {9, 38, 30, 10}},
    {kStartBox, ControlKind::kEdit, "1", {39, 36, 28, 12}, kCenter},
    {1010, ControlKind::kLabel, "Endline", {69, 38, 30, 10}},
    {kEndBox, ControlKind::kEdit, "0", {99, 36, 28, 12}, kCenter},
    {kStyleFrame, ControlKind::kGroupBox, "Style", {9, 52, 118, 18}},
    {kTickerOption, ControlKind::kRadio, "Ticker", {39, 58, 38, 10}, kGroupStart},
    {kListOption, ControlKind::kRadio, "List", {83, 58, 38, 10}},
    {kFreestyleFrame, ControlKind::kGroupBox, "Freestyleoption", {9, 72, 175, 68}},
    {kKeyNodeLabel, ControlKind::kLabel, "KeyNode", {13, 87, 32, 10}},
    {kKeyNodeBox, ControlKind::kEdit, "item", {45, 85, 134, 12}},
    {kTemplateLabel, ControlKind::kLabel, "Template", {13, 99, 30, 10}},
    {kTemplateBox, ControlKind::kEdit, "<title>%l<link>", {45, 97, 134, 12}},
    {1032, ControlKind::kLabel, "Flt String", {13, 111, 31, 10}},
    {kFilterTextBox, ControlKind::kEdit, "", {45, 109, 134, 12}},
    {kFilterHtmlCheck, ControlKind::kCheck, "Filter html", {45, 122, 46, 8}},
    {kFilterWrapCheck, ControlKind::kCheck, "Filter wrap", {91, 122, 48, 8}},
    // At 130, not 131: at 131 it covers the frame's bottom line at 6x12 base units.
    {kReplaceCodesCheck, ControlKind::kCheck, "Replace HtmlChar ", {45, 130, 94, 8}},
    {1026, ControlKind::kEtched, "", {9, 144, 112, 18}},
    {1024, ControlKind::kLabel, "Updateintervall", {13, 148, 58, 10}},
    {kRefreshBox, ControlKind::kEdit, "5", {75, 147, 21, 12}, kRight},
    {1025, ControlKind::kLabel, "min", {98, 148, 18, 10}, kRight},
    {kOkay, ControlKind::kPushButton, "Okay", {130, 145, 54, 16}},
};

constexpr DialogTemplate kSettingsDialog = {
    .caption = "News Settings",
    .cx = 190,
    .cy = 174,
    .font_face = "Arial",
    .font_points = 8,
    .close_box = true,
    .x = 280,
    .y = 223,
    .controls = kSettingsControls,
    .centred = false,
};

constexpr ControlTemplate kDiskCacheControls[] = {
    {kDiskCacheCheck, ControlKind::kCheck, "Save RDF/RSS on Disk", {0, 0, 96, 9}},
    {kDiskCacheOk, ControlKind::kPushButton, "OK", {58, 10, 38, 12}},
};

constexpr DialogTemplate kDiskCacheDialog = {
    .caption = "Roz Config Settings",
    .cx = 98,
    .cy = 23,
    .font_face = "Arial",
    .font_points = 8,
    .close_box = false,
    .x = 335,
    .y = 249,
    .controls = kDiskCacheControls,
    .centred = false,
};

// The control that had the focus when the dialog lost the activation gets it back on return.
class FocusMemory {
 public:
  // Must see each message, so both procedures call it before they look at the type themselves.
  void Track(Dialog& dialog, const DialogMessage& message) {
    if (message.type == DialogMessageType::kDeactivate) {
      saved_ = dialog.Focus();
    } else if (message.type == DialogMessageType::kActivate && saved_ != 0) {
      dialog.SetFocus(saved_);
    }
  }

 private:
  // 0 means that no control is remembered yet; the first activation then leaves the focus where
  // the dialog put it.
  int saved_ = 0;
};

// Plain byte order, as the text comparison of the settings has it.
bool SortsBefore(std::string_view a, std::string_view b) { return a.compare(b) < 0; }

// Fills the boxes from the slot. The edits' change notifications run the enable rules, and the
// interval box is always filled last, so the rules hold for the final state when the dialog shows.
void ShowSlot(Plugin& plugin, Dialog& dialog, const NewsSlot& slot) {
  // Entry 0 of the table is the empty site, so the loop starts at 1 and list row n shows site n +
  // 1.
  if (plugin.NewsSiteTable.empty()) LoadSiteList(plugin);
  for (size_t i = 1; i < plugin.NewsSiteTable.size(); ++i) {
    dialog.Add(kSiteList, plugin.NewsSiteTable[i].name);
  }
  // Starting state, overridden just below by what the slot holds.
  dialog.Select(kSiteList, 0);
  dialog.Check(kNewsOption, true);

  dialog.Check(slot.SiteType == kSiteTypeFreestyle ? kFreestyleOption : kNewsOption, true);
  // Turns the site index back into a row: index 3 selects row 2, while 0 and the unresolved -1
  // fall back to the first row.
  dialog.Select(kSiteList, slot.SiteIndex > 0 ? slot.SiteIndex - 1 : 0);

  const std::string start = FieldString(slot.StartZeile);
  // An empty start, "0" or "1" does not sort after "1", so the box keeps the "1" from the
  // template; "12" replaces it.
  if (SortsBefore("1", start)) dialog.SetText(kStartBox, start);

  // An empty end line counts as "1". Only the box gets it: the slot changes with "Okay" alone.
  const std::string stored_end = FieldString(slot.EndZeile);
  const std::string_view end =
      TrimBlanks(stored_end).empty() ? std::string_view("1") : std::string_view(stored_end);
  // A number range whose end sorts before its start as text opens as the start line alone.
  const std::string_view start_trimmed = TrimBlanks(start);
  // With start "5" and end "3" both boxes show 5. The order is that of text, not of numbers, so
  // "10" also counts as lying before "9".
  const bool end_first =
      IsLineNumberText(start_trimmed) && SortsBefore(TrimBlanks(end), start_trimmed);
  dialog.SetText(kEndBox, end_first ? std::string_view(start) : end);

  // A slot with the single style checks neither option, because that style has no button of its
  // own.
  if (slot.Style == kStyleTicker || slot.Style == kStyleList) dialog.Check(slot.Style, true);

  const std::string key_node = FieldString(slot.KeyNode);
  // StoreSlot empties this field and the template for News meters. Skipping blank values here
  // means that switching such a meter to Freestyle starts from the default texts and not from
  // empty boxes.
  if (!TrimBlanks(key_node).empty()) dialog.SetText(kKeyNodeBox, TrimBlanks(key_node));
  const std::string item_template = FieldString(slot.Template);
  if (!TrimBlanks(item_template).empty()) {
    dialog.SetText(kTemplateBox, TrimBlanks(item_template));
  }

  dialog.SetText(kFilterTextBox, FieldString(slot.RS));
  dialog.Check(kFilterHtmlCheck, slot.FLTHTML == 1);
  dialog.Check(kFilterWrapCheck, slot.FLTWrap == 1);
  dialog.Check(kReplaceCodesCheck, slot.FLTHTMLCode == 1);

  dialog.SetText(kRefreshBox, std::to_string(slot.Refreshrate));
}

// Compares the numbers read from both texts, unlike the text order used in ShowSlot. Equal lines
// give false: 3 to 3 is one line, not a range.
bool EndAfterStart(std::string_view start, std::string_view end) {
  return NewsNumber(end) > NewsNumber(start);
}

// Run on every command: the style options need a range of lines and no Freestyle layout; the
// Freestyle boxes need Freestyle.
void ApplyEnableRules(Dialog& dialog) {
  // Reads the boxes and not the slot, so the rules follow edits that are not stored yet.
  const bool range = EndAfterStart(dialog.Text(kStartBox), dialog.Text(kEndBox));
  for (int id : {kTickerOption, kListOption, kStyleFrame}) dialog.Enable(id, range);
  const bool freestyle = dialog.Checked(kFreestyleOption);
  for (int id : {kKeyNodeBox, kTemplateBox, kKeyNodeLabel, kTemplateLabel, kFreestyleFrame}) {
    dialog.Enable(id, freestyle);
  }
  if (freestyle) {
    for (int id : {kTickerOption, kListOption, kStyleFrame}) dialog.Enable(id, false);
  }
}

// Copies the boxes into the slot, the interval into the site record, and makes the meter due.
// Several steps read back fields written just before, so their order matters.
void StoreSlot(Plugin& plugin, Dialog& dialog, NewsSlot& slot, int32_t meter_id) {
  // The single style stands unless the line range further down turns it into a list or ticker.
  slot.Style = kStyleSingle;
  if (dialog.Checked(kNewsOption)) slot.SiteType = kSiteTypeNews;
  if (dialog.Checked(kFreestyleOption)) slot.SiteType = kSiteTypeFreestyle;

  CopyToField(slot.SiteName, dialog.Text(kSiteList));
  // Looks up the name as the field holds it, so index and stored name agree even if the field
  // could not take the whole text.
  slot.SiteIndex = FindSite(plugin, FieldString(slot.SiteName));
  // The interval is kept twice. GetNews calculates due times from the copy in the site record, so
  // a change made for one meter also affects the others showing that site.
  slot.Refreshrate = NewsInteger16(dialog.Text(kRefreshBox));
  // A name not in the list has no site record to take the interval.
  if (NewsSite* site = plugin.FindSiteRecord(slot.SiteIndex)) site->Refreshrate = slot.Refreshrate;

  CopyToField(slot.StartZeile, dialog.Text(kStartBox));
  CopyToField(slot.EndZeile, dialog.Text(kEndBox));
  // Tests the stored fields, not the boxes, so the style matches the lines the meter will work
  // with. If neither style option is checked, a range becomes a ticker.
  if (EndAfterStart(FieldString(slot.StartZeile), FieldString(slot.EndZeile))) {
    slot.Style = dialog.Checked(kListOption) ? kStyleList : kStyleTicker;
  }

  const bool freestyle = dialog.Checked(kFreestyleOption);
  CopyToField(slot.KeyNode, freestyle ? dialog.Text(kKeyNodeBox) : "");
  CopyToField(slot.Template, freestyle ? dialog.Text(kTemplateBox) : "");

  // GetNews returns its old text while the tick count is below DueTime; 0 makes its next call
  // recompute. The site's NextFetchTime is untouched, so the new settings may be applied to the
  // feed already loaded.
  if (NewsOutput* output = plugin.FindOutput(meter_id)) output->DueTime = 0;

  CopyToField(slot.RS, dialog.Text(kFilterTextBox));
  slot.FLTHTML = dialog.Checked(kFilterHtmlCheck) ? 1 : 0;
  slot.FLTWrap = dialog.Checked(kFilterWrapCheck) ? 1 : 0;
  slot.FLTHTMLCode = dialog.Checked(kReplaceCodesCheck) ? 1 : 0;
}

}  // namespace

const DialogTemplate& NewsSettingsDialogTemplate() { return kSettingsDialog; }
const DialogTemplate& DiskCacheDialogTemplate() { return kDiskCacheDialog; }

// Builds a procedure with its own focus state for one run of the dialog. It captures the plug-in
// by reference and the meter by id.
platform::DialogProcedure NewsSettingsProcedure(Plugin& plugin, int32_t meter_id) {
  // The slot is looked up on every message: nothing keeps an address into the table.
  return [&plugin, meter_id, focus = FocusMemory()](Dialog& dialog,
                                                    const DialogMessage& message) mutable {
    // Comes before the slot lookup, so the focus is tracked even when the id has no slot.
    focus.Track(dialog, message);
    NewsSlot* slot = plugin.FindSlot(meter_id);
    if (slot == nullptr) return;
    if (message.type == DialogMessageType::kInit) {
      ShowSlot(plugin, dialog, *slot);
      return;
    }
    if (message.type != DialogMessageType::kCommand) return;
    ApplyEnableRules(dialog);
    if (IsButtonPress(message, kOkay)) {
      // The values must be read while the dialog is still open, hence storing comes before End.
      StoreSlot(plugin, dialog, *slot, meter_id);
      dialog.End(1);
    } else if (IsCancel(message)) {
      dialog.End(kIdCancel);
    }
  };
}

// Needs no meter id, because IsDLF applies to the whole plug-in. The flag changes on "OK" alone;
// cancelling ends the dialog without touching it.
platform::DialogProcedure DiskCacheProcedure(Plugin& plugin) {
  return [&plugin, focus = FocusMemory()](Dialog& dialog, const DialogMessage& message) mutable {
    focus.Track(dialog, message);
    if (message.type == DialogMessageType::kInit) {
      // Exactly 1 shows as checked, matching the test for disk-cache mode in RefreshSite.
      dialog.Check(kDiskCacheCheck, plugin.IsDLF == 1);
    } else if (IsButtonPress(message, kDiskCacheOk)) {
      plugin.IsDLF = dialog.Checked(kDiskCacheCheck) ? 1 : 0;
      dialog.End(0);
    } else if (IsCancel(message)) {
      dialog.End(kIdCancel);
    }
  };
}

// Checks the id up front, since the procedure does nothing beyond focus tracking without a slot
// and the dialog would open unfilled.
int32_t NewsSettingsDialog(Plugin& plugin, int32_t meter_id) {
  if (plugin.FindSlot(meter_id) == nullptr) return -1;
  return plugin.platform.dialogs.RunDialog(kSettingsDialog, NewsSettingsProcedure(plugin, meter_id),
                                           plugin.HostWindow);
}

int32_t DiskCacheDialog(Plugin& plugin) {
  return plugin.platform.dialogs.RunDialog(kDiskCacheDialog, DiskCacheProcedure(plugin),
                                           plugin.HostWindow);
}

}  // namespace news
