// The "Configuration" dialog: the seven Config rows (saved on "Okay"), the display templates and
// the favourite words (written at once), a test download and an import of the existing guide.
#include <string>
#include <string_view>

#include "common/ascii_text.h"
#include "platform/path_text.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/dialogs/guide_dialogs.h"
#include "tvguide/plugin/guide_config_rows.h"
#include "tvguide/update/guide_update.h"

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
using platform::kDblClk;
using platform::kDigitsOnly;
using platform::kListScrolled;
using platform::kSelChange;
using platform::kVScroll;
using platform::MessageButtons;
using platform::MessageIcon;

constexpr int kFolderBox = 20001;
constexpr int kProgramBox = 20004;
constexpr int kParametersBox = 20005;
constexpr int kPrimetimeBox = 20007;
constexpr int kDirButton = 1026;
constexpr int kFileButton = 1010;
constexpr int kNameList = 131;
constexpr int kValueList = 132;
constexpr int kNameBox = 1018;
constexpr int kValueBox = 1021;
constexpr int kAddTemplate = 1024;
constexpr int kDeleteTemplate = 1023;
constexpr int kFavouriteList = 30007;
constexpr int kFavouriteBox = 30010;
constexpr int kAddFavourite = 30009;
constexpr int kDeleteFavourite = 30008;
constexpr int kTestDownload = 30013;
constexpr int kImportGuide = 30017;
constexpr int kOkay = 1002;

// Tells the host that the grabber program changed.
constexpr uint32_t kProgramChangedMessage = 40101;

constexpr char kEmptyInput[] = "Leere Eingabe";
constexpr char kTemplateExists[] =
    "Template schon vorhanden\r\n\xDC"
    "berschreiben?";

constexpr ControlTemplate kControls[] = {
    // Grabber settings.
    {1027, ControlKind::kLabel, "Path zur xmltv.dtd", {7, 5, 176, 8}, kBold},
    {kFolderBox, ControlKind::kEdit, "TextBox1", {7, 15, 146, 12}},
    {kDirButton, ControlKind::kPushButton, "Dir", {157, 15, 26, 12}},
    {1014, ControlKind::kLabel, "Grabber & Parameter", {7, 31, 176, 8}, kBold},
    {kProgramBox, ControlKind::kEdit, "TextBox1", {7, 41, 146, 12}},
    {kFileButton, ControlKind::kPushButton, "File", {157, 41, 26, 12}},
    {kParametersBox, ControlKind::kEdit, "TextBox1", {7, 56, 176, 12}},
    {1029, ControlKind::kLabel, "Aktualisierung alle", {7, 74, 72, 8}},
    {20002, ControlKind::kEdit, "5", {82, 72, 24, 12}, kDigitsOnly | kCenter},
    {1030, ControlKind::kLabel, "Tage", {110, 74, 30, 8}},
    {1031, ControlKind::kLabel, "Timezone", {7, 89, 72, 8}},
    {20003, ControlKind::kEdit, "GMT", {82, 87, 40, 12}, kCenter},
    {30016, ControlKind::kLabel, "Primetimestart", {7, 104, 72, 8}},
    {kPrimetimeBox, ControlKind::kEdit, "20:15", {82, 102, 40, 12}, kCenter},
    // Templates.
    {30011, ControlKind::kEtched, "", {4, 119, 182, 106}},
    {1019, ControlKind::kLabel, "Template", {9, 124, 52, 8}, kBold},
    {1020, ControlKind::kLabel, "Value", {63, 124, 118, 8}, kBold},
    {kNameList, ControlKind::kListBox, "", {9, 134, 52, 52}},
    {kValueList, ControlKind::kListBox, "", {63, 134, 118, 52}, kVScroll},
    {kNameBox, ControlKind::kEdit, "", {9, 190, 52, 12}},
    {kValueBox, ControlKind::kEdit, "", {63, 190, 118, 12}},
    {kAddTemplate, ControlKind::kPushButton, "Add/Edit", {9, 207, 84, 13}, kBold},
    {kDeleteTemplate, ControlKind::kPushButton, "Delete", {97, 207, 84, 13}, kBold},
    // Favourites.
    {30012, ControlKind::kEtched, "", {4, 229, 182, 72}},
    {1034, ControlKind::kLabel, "Favoriten", {9, 234, 80, 8}, kBold},
    {kFavouriteList, ControlKind::kListBox, "", {9, 244, 80, 52}, kVScroll},
    {kFavouriteBox, ControlKind::kEdit, "", {95, 244, 86, 12}},
    {kAddFavourite, ControlKind::kPushButton, "Add", {95, 259, 41, 13}, kBold},
    {kDeleteFavourite, ControlKind::kPushButton, "Delete", {140, 259, 41, 13}, kBold},
    {1033, ControlKind::kLabel, "Favoritenmarkierung", {95, 275, 86, 8}},
    {20006, ControlKind::kEdit, "", {95, 284, 86, 12}},
    // Actions.
    {kTestDownload, ControlKind::kPushButton, "Test DL", {7, 305, 56, 12}, kBold},
    {kImportGuide, ControlKind::kPushButton, "imp.Guide", {67, 305, 56, 12}, kBold},
    {kOkay, ControlKind::kPushButton, "Okay", {127, 305, 56, 12}, kBold},
};

constexpr DialogTemplate kConfigurationDialog = {"Configuration", 190, 320, "Arial",  8,
                                                 false,           0,   0,   kControls};

// Texts end with this separator wherever a folder is meant.
constexpr char kSeparator = '/';

std::string Cut(std::string text, size_t length) {
  if (text.size() > length) text.resize(length);
  return text;
}

class ConfigurationDialog {
 public:
  explicit ConfigurationDialog(Plugin& plugin) : plugin_(plugin) {}

  void Handle(Dialog& dialog, const DialogMessage& message) {
    focus_.Track(dialog, message);
    if (message.type == DialogMessageType::kInit) {
      FillLists(dialog);
      LoadBoxes(dialog);
      return;
    }
    if (message.type != DialogMessageType::kCommand) return;
    const int id = message.id;
    const int code = message.code;
    if (id == kNameList || id == kValueList) {
      if (code == kSelChange || code == kListScrolled || code == kDblClk) {
        KeepListsInStep(dialog, id);
      }
      if (code == kDblClk) {
        dialog.SetText(kNameBox, dialog.ItemText(kNameList, dialog.Selection(kNameList)));
        dialog.SetText(kValueBox, dialog.ItemText(kValueList, dialog.Selection(kValueList)));
      }
      return;
    }
    if (id == kFavouriteList) {
      if (code == kDblClk) {
        dialog.SetText(kFavouriteBox,
                       dialog.ItemText(kFavouriteList, dialog.Selection(kFavouriteList)));
      }
      return;
    }
    if (code != kBnClicked) return;
    switch (id) {
      case kAddTemplate:
        AddTemplate(dialog);
        break;
      case kDeleteTemplate:
        DeleteTemplate(dialog);
        break;
      case kAddFavourite:
        AddFavourite(dialog);
        break;
      case kDeleteFavourite:
        DeleteFavourite(dialog);
        break;
      case kDirButton:
        ChooseFolder(dialog);
        break;
      case kFileButton:
        ChooseProgram(dialog);
        break;
      case kTestDownload:
        TestDownload(dialog);
        break;
      case kImportGuide:
        RunGuideUpdate(plugin_, kImportNow);
        break;
      case kOkay:
        Save(dialog);
        dialog.End(1);
        break;
    }
  }

 private:
  void FillLists(Dialog& dialog) {
    GuideDatabase database = OpenGuideDatabase(plugin_.DatabasePath);
    Recordset templates =
        OpenQuery(database, "Select Template, TemplateValue from Template", kSnapshot);
    const int32_t template_count = RecordCount(templates);
    for (int32_t i = 0; i < template_count; ++i) {
      dialog.Add(kNameList, FieldText(templates, 0));
      dialog.Add(kValueList, FieldText(templates, 1));
      templates.MoveNext();
    }
    templates.Close();
    Recordset favourites = OpenQuery(database, "Select * from Favorit;", kSnapshot);
    const int32_t favourite_count = RecordCount(favourites);
    for (int32_t i = 0; i < favourite_count; ++i) {
      dialog.Add(kFavouriteList, FieldText(favourites, 0));
      favourites.MoveNext();
    }
    favourites.Close();
    database.Close();
  }

  // The rows in the table's order, one per box; a missing row shows " 0".
  void LoadBoxes(Dialog& dialog) {
    GuideDatabase database = OpenGuideDatabase(plugin_.DatabasePath);
    Recordset rows = OpenQuery(database, "Select * from Config", kSnapshot);
    for (int id = 20001; id <= 20007; ++id) {
      std::string text = FieldText(rows, 1);
      if (id == kFolderBox || id == kProgramBox) text = ShowPath(id, std::move(text));
      dialog.SetText(id, text);
      rows.MoveNext();
    }
    rows.Close();
    database.Close();
  }

  // A path box shows the stored bytes as the text they are on this system. One that cannot be
  // shown so shows its bytes, and is saved as it was unless the user changes it.
  std::string ShowPath(int id, std::string stored) {
    PathBox& box = id == kFolderBox ? folder_ : program_;
    box.shown = platform::PathAsDialogText(stored).value_or(stored);
    box.stored = std::move(stored);
    return box.shown;
  }
  std::string PathIn(Dialog& dialog, int id) {
    const PathBox& box = id == kFolderBox ? folder_ : program_;
    std::string text = dialog.Text(id);
    return text == box.shown ? box.stored : platform::DialogTextAsPath(text);
  }

  // A template's name and text stand on the same line of the two lists, selected together.
  void KeepListsInStep(Dialog& dialog, int source) {
    if (syncing_) return;
    syncing_ = true;
    const int other = source == kNameList ? kValueList : kNameList;
    const int selection = dialog.Selection(source);
    if (dialog.Selection(other) != selection) dialog.Select(other, selection);
    const int top = dialog.TopIndex(source);
    if (dialog.TopIndex(other) != top) dialog.SetTopIndex(other, top);
    syncing_ = false;
  }

  void AddTemplate(Dialog& dialog) {
    const std::string name = dialog.Text(kNameBox);
    const std::string text = dialog.Text(kValueBox);
    if (dialog_internal::TrimSpaces(name).empty() || dialog_internal::TrimSpaces(text).empty()) {
      ShowEmptyInput();
      return;
    }
    // The question is asked with the database closed, so that nothing stays locked meanwhile.
    const bool exists = TemplateExists(name);
    if (exists &&
        plugin_.platform.message_boxes.Show(kTemplateExists, name, MessageButtons::kYesNo,
                                            MessageIcon::kNone) != platform::MessageAnswer::kYes) {
      return;
    }
    GuideDatabase database = OpenGuideDatabase(plugin_.DatabasePath);
    Recordset rows =
        OpenQuery(database, "select * from Template where Template=?;", kDynaset, {name});
    if (exists) {
      rows.Edit();
      SetFieldByName(rows, "TemplateValue", text);
      rows.Update();
      const int entry = ListEntryOf(dialog, name);
      dialog.Delete(kValueList, entry);
      dialog.Insert(kValueList, entry, text);
    } else {
      rows.AddNew();
      SetFieldByName(rows, "Template", name);
      SetFieldByName(rows, "TemplateValue", text);
      rows.Update();
      dialog.Add(kNameList, name);
      dialog.Add(kValueList, text);
    }
    rows.Close();
    database.Close();
    dialog.SetText(kNameBox, "");
    dialog.SetText(kValueBox, "");
    KeepListsInStep(dialog, kNameList);
  }

  bool TemplateExists(const std::string& name) {
    GuideDatabase database = OpenGuideDatabase(plugin_.DatabasePath);
    Recordset rows =
        OpenQuery(database, "select * from Template where Template=?;", kSnapshot, {name});
    const bool exists = RecordCount(rows) > 0;
    rows.Close();
    database.Close();
    return exists;
  }

  // The line of the template the name denotes (names match as the table compares them); the
  // selected line when the list does not show it.
  static int ListEntryOf(Dialog& dialog, std::string_view name) {
    const int count = dialog.Count(kNameList);
    for (int i = 0; i < count; ++i) {
      if (dialog.ItemText(kNameList, i) == name) return i;
    }
    for (int i = 0; i < count; ++i) {
      if (common::EqualsIgnoringAsciiCase(dialog.ItemText(kNameList, i), name)) return i;
    }
    return dialog.Selection(kNameList);
  }

  void DeleteTemplate(Dialog& dialog) {
    const int entry = dialog.Selection(kNameList);
    const std::string name = dialog.ItemText(kNameList, entry);
    dialog.Delete(kNameList, entry);
    dialog.Delete(kValueList, entry);
    GuideDatabase database = OpenGuideDatabase(plugin_.DatabasePath);
    ExecuteSql(database, "DELETE FROM Template WHERE Template=?;", {name});
    database.Close();
    KeepListsInStep(dialog, kNameList);
  }

  void AddFavourite(Dialog& dialog) {
    const std::string word = dialog.Text(kFavouriteBox);
    if (dialog_internal::TrimSpaces(word).empty()) {
      ShowEmptyInput();
      return;
    }
    GuideDatabase database = OpenGuideDatabase(plugin_.DatabasePath);
    Recordset rows = OpenQuery(database, "select * from Favorit where Fav=?;", kDynaset, {word});
    if (RecordCount(rows) == 0) {
      rows.AddNew();
      SetFieldByName(rows, "Fav", word);
      rows.Update();
      dialog.Add(kFavouriteList, word);
    }
    rows.Close();
    database.Close();
    dialog.SetText(kFavouriteBox, "");
  }

  void DeleteFavourite(Dialog& dialog) {
    const int entry = dialog.Selection(kFavouriteList);
    const std::string word = dialog.ItemText(kFavouriteList, entry);
    dialog.Delete(kFavouriteList, entry);
    GuideDatabase database = OpenGuideDatabase(plugin_.DatabasePath);
    ExecuteSql(database, "DELETE FROM Favorit WHERE Fav=?;", {word});
    database.Close();
  }

  void ChooseFolder(Dialog& dialog) {
    const std::optional<std::string> folder = plugin_.platform.dialogs.ChooseFolder();
    if (!folder) return;
    const std::string path = *folder + kSeparator;
    if (path.size() > 1) dialog.SetText(kFolderBox, path);
  }

  void ChooseProgram(Dialog& dialog) {
    const std::optional<std::string> path =
        plugin_.platform.dialogs.ChooseOpenFile({"Programme (*.exe)", "*.exe"}, 127);
    if (!path) return;
    dialog.SetText(kProgramBox, *path);
    plugin_.platform.host.Send(plugin_.HostWindow, kProgramChangedMessage, 0, 0);
  }

  // One grabber run with the values on screen; the stored ones come back afterwards.
  void TestDownload(Dialog& dialog) {
    std::string folder = PathIn(dialog, kFolderBox);
    if (folder.empty() || folder.back() != kSeparator) folder += kSeparator;
    GuideConfig& config = plugin_.config;
    config.XmltvFolder = Cut(std::move(folder), 255);
    config.GrabberProgram = Cut(PathIn(dialog, kProgramBox), 255);
    config.GrabberParameters = Cut(dialog.Text(kParametersBox), 255);
    RunGuideUpdate(plugin_, kStartNow);
    LoadGuideConfig(plugin_);
  }

  void Save(Dialog& dialog) {
    GuideDatabase database = OpenGuideDatabase(plugin_.DatabasePath);
    ExecuteSql(database, "Delete * from Config;");
    Recordset rows = OpenQuery(database, "Select * from Config;", kDynaset);
    for (int id = 20001; id <= 20007; ++id) {
      std::string text =
          id == kFolderBox || id == kProgramBox ? PathIn(dialog, id) : dialog.Text(id);
      if (id == kFolderBox && (text.empty() || text.back() != kSeparator)) text += kSeparator;
      rows.AddNew();
      SetFieldAt(rows, 0, id);
      SetFieldAt(rows, 1, text);
      rows.Update();
    }
    rows.Close();
    database.Close();
    plugin_.config.PrimetimeStart = Cut(dialog.Text(kPrimetimeBox), 7);
  }

  void ShowEmptyInput() {
    plugin_.platform.message_boxes.Show(kEmptyInput, "", MessageButtons::kOk, MessageIcon::kNone);
  }

  struct PathBox {
    std::string stored;  // the bytes of the path, as the row holds them
    std::string shown;   // the box's text for them
  };

  Plugin& plugin_;
  PathBox folder_, program_;
  dialog_internal::FocusMemory focus_;
  bool syncing_ = false;
};

}  // namespace

const DialogTemplate& ConfigurationDialogTemplate() { return kConfigurationDialog; }

void ShowConfigurationDialog(Plugin& plugin) {
  ConfigurationDialog state(plugin);
  plugin.platform.dialogs.RunDialog(
      kConfigurationDialog,
      [&state](Dialog& dialog, const DialogMessage& message) { state.Handle(dialog, message); },
      plugin.HostWindow);
}

}  // namespace tvguide
