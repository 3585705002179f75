// The programme search: a one-line dialog asks for a term, every programme row is searched for it
// and the matches are shown in a message box. Nothing is written.
#include <map>
#include <string>
#include <string_view>

#include "common/ascii_text.h"
#include "common/date_time.h"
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

constexpr int kTermBox = 1017;
constexpr int kSearchButton = 1002;

constexpr ControlTemplate kControls[] = {
    {kTermBox, ControlKind::kEdit, "", {4, 3, 100, 12}},
    {kSearchButton, ControlKind::kPushButton, "Search", {108, 3, 33, 12}},
};

// The desktop's dialog font, with a close box.
constexpr DialogTemplate kSearchDialog = {"Suche", 145, 18, "", 8, true, 0, 0, kControls};

constexpr size_t kTermLength = 255;
constexpr size_t kChannelWidth = 11;
// ID to subtitel: the columns a term is looked for in.
constexpr int32_t kSearchedColumns = 14;

bool Matches(const Recordset& programme, const std::string& upper_term) {
  for (int32_t position = 0; position < kSearchedColumns; ++position) {
    // Only a to z change, as the comparison has always treated them.
    const std::string field = common::UpperAscii(FieldText(programme, position));
    if (field.find(upper_term) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

const DialogTemplate& SearchDialogTemplate() { return kSearchDialog; }

std::string SearchProgrammes(Plugin& plugin, std::string_view term) {
  const std::string upper_term = common::UpperAscii(term.substr(0, kTermLength));
  std::string result;
  GuideDatabase database = OpenGuideDatabase(plugin.DatabasePath);
  Recordset programmes = OpenQuery(
      database, "Select * from TVDaten ORDER BY TVDaten.SDatum, TVDaten.SZeit;", kDynaset);
  const int32_t count = RecordCount(programmes);
  // Channel names by the programme's channel number; the table does not change during a search.
  std::map<double, std::string> channel_names;
  for (int32_t i = 0; i < count; ++i) {
    // An empty term is in every text, yet finds nothing.
    if (!upper_term.empty() && Matches(programmes, upper_term)) {
      const double channel = FieldNumber(programmes, 0);
      auto found = channel_names.find(channel);
      if (found == channel_names.end()) {
        Recordset sender =
            OpenQuery(database, "select * from Sender where ID=?;", kSnapshot, {channel});
        found = channel_names.emplace(channel, FieldText(sender, 2)).first;
        sender.Close();
      }
      std::string line = found->second;
      if (line.size() < kChannelWidth) line.resize(kChannelWidth, ' ');
      line += common::FormatDateTime(common::LeadingNumber(FieldText(programmes, 1)) +
                                     common::LeadingNumber(FieldText(programmes, 2)));
      line += " - ";
      line += FieldText(programmes, 6);
      line += '\r';
      result += line;
    }
    programmes.MoveNext();
  }
  programmes.Close();
  database.Close();
  return result;
}

void ShowSearchDialog(Plugin& plugin) {
  dialog_internal::FocusMemory focus;
  bool search = false;
  std::string term;
  auto procedure = [&](Dialog& dialog, const DialogMessage& message) {
    focus.Track(dialog, message);
    if (message.type != DialogMessageType::kCommand) return;
    if (message.id == kSearchButton && message.code == platform::kBnClicked) {
      term = dialog.Text(kTermBox);
      search = true;
      dialog.End(1);
    } else if (message.id == platform::kIdCancel) {
      dialog.End(platform::kIdCancel);
    }
  };
  plugin.platform.dialogs.RunDialog(kSearchDialog, procedure, plugin.HostWindow);
  if (!search) return;
  const std::string result = SearchProgrammes(plugin, term);
  if (result.empty()) {
    plugin.platform.message_boxes.Show("Keinen entsprechenden Datensatz gefunden", "Kein Ergebnis",
                                       platform::MessageButtons::kOk, platform::MessageIcon::kNone);
  } else {
    plugin.platform.message_boxes.Show(result, "Gefunden", platform::MessageButtons::kOk,
                                       platform::MessageIcon::kNone);
  }
}

}  // namespace tvguide
