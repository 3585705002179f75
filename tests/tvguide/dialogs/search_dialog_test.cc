// The programme search: its dialog, the exact result lines, and what a term finds.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/tvguide/guide_dialog_fixture.h"
#include "tvguide/dialogs/guide_dialogs.h"

namespace tvguide {
namespace {

using platform::DialogUser;
using testing::IsEmpty;

constexpr int kTermBox = 1017;
constexpr int kSearch = 1002;

// Day counts and times of the guide contain no digit 5 (22.12.2026 is day 46378, 20:00 is
// .833333333333333), so that a term of digits finds only what the test means.
class SearchTest : public GuideDialogFixture {
 protected:
  SearchTest() {
    AddChannel(1, "Eins");
    AddChannel(5, "Kanal");
    AddChannel(2, "ElfZeichen!");   // 11 characters
    AddChannel(3, "Dreizehn Zei");  // 12 characters
    AddShow(1, "23.12.2026 20:00", "23.12.2026 22:00", "Tatort", {{"Categorie", "Krimi"}});
    AddShow(5, "22.12.2026 16:00", "22.12.2026 20:00", "Wetter");
    AddShow(2, "22.12.2026 08:00", "22.12.2026 10:00", "Krimi am Morgen",
            {{"Categorie", "Krimi"}, {"Desc", "Ein Krimi"}});
    AddShow(3, "22.12.2026 20:00", "22.12.2026 22:00", "Nachrichten",
            {{"Desc", "\xE4rger im Amt"}});
    AddShow(9, "23.12.2026 08:00", "23.12.2026 10:00", "Ohne Sender");
  }

  // Runs the dialog with the term typed and "Search" clicked; the box shown, or "" for none.
  std::string SearchFor(const std::string& term) {
    fake().message_boxes.Clear();
    Script("Suche", [&](DialogUser& user) {
      user.Type(kTermBox, term);
      user.Click(kSearch);
    });
    ShowSearchDialog(plugin());
    const auto& boxes = fake().message_boxes.shown();
    EXPECT_EQ(boxes.size(), 1u);
    if (boxes.size() != 1) return "";
    EXPECT_EQ(boxes[0].buttons, platform::MessageButtons::kOk);
    if (boxes[0].caption == "Kein Ergebnis") {
      EXPECT_EQ(boxes[0].text, "Keinen entsprechenden Datensatz gefunden");
      return "";
    }
    EXPECT_EQ(boxes[0].caption, "Gefunden");
    return boxes[0].text;
  }
};

constexpr char kTatort[] = "Eins       23.12.2026 20:00:00 - Tatort\r";
constexpr char kWetter[] = "Kanal      22.12.2026 16:00:00 - Wetter\r";
constexpr char kMorgen[] = "ElfZeichen!22.12.2026 08:00:00 - Krimi am Morgen\r";
constexpr char kNachrichten[] = "Dreizehn Zei22.12.2026 20:00:00 - Nachrichten\r";
constexpr char kOhneSender[] = " 0         23.12.2026 08:00:00 - Ohne Sender\r";

TEST_F(SearchTest, ResultLinesInStartOrder) {
  struct Case {
    std::string term;
    std::string result;
  };
  const Case cases[] = {
      {"tatort", kTatort},
      // Several matching columns give one line; results run across channels by start.
      {"KRIMI", std::string(kMorgen) + kTatort},
      {"kRiMi aM", kMorgen},
      // Digits find the number texts: channel 5's programmes and nothing else here.
      {"5", kWetter},
      {" 9", kOhneSender},
      {".833333333333333", std::string(kWetter) + kNachrichten + kTatort},  // ends at 20:00 too
      // Only a to z compare without regard to case.
      {"\xC4RGER", ""},
      {"\xE4rger", kNachrichten},
      {"", ""},
      {"Gibt es nicht", ""},
      {"e", std::string(kMorgen) + kWetter + kNachrichten + kOhneSender},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.term);
    EXPECT_EQ(SearchFor(c.term), c.result);
  }
}

TEST_F(SearchTest, TheTermIsCutTo255Characters) {
  AddShow(1, "24.12.2026 20:00", "24.12.2026 22:00", std::string(255, 'x') + "y");
  // Not found by 255 letters x: a term cut shorter would find it too.
  AddShow(1, "24.12.2026 18:00", "24.12.2026 19:00", std::string(254, 'x') + "y");
  EXPECT_EQ(SearchProgrammes(plugin(), std::string(255, 'x') + "zzz"),
            "Eins       24.12.2026 20:00:00 - " + std::string(255, 'x') + "y\r");
}

// The columns from the channel number to the sub-title are searched, the later ones not.
TEST_F(SearchTest, SubTitleIsTheLastColumnSearched) {
  AddShow(1, "24.12.2026 20:00", "24.12.2026 22:00", "Serie",
          {{"subtitel", "Zwielicht"}, {"Audio", "Raumklang"}, {"OTitel", "Twilight"}});
  EXPECT_EQ(SearchProgrammes(plugin(), "zwielicht"), "Eins       24.12.2026 20:00:00 - Serie\r");
  EXPECT_EQ(SearchProgrammes(plugin(), "raumklang"), "");
  EXPECT_EQ(SearchProgrammes(plugin(), "twilight"), "");
}

TEST_F(SearchTest, ClosingRunsNoSearchAndAMissingGuideFindsNothing) {
  Script("Suche", [](DialogUser& user) {
    user.Type(kTermBox, "tatort");
    EXPECT_EQ(user.Focus(), kTermBox);
    user.Deactivate();
    user.Activate();
    EXPECT_EQ(user.Focus(), kTermBox);
    user.PressEnter();  // no default button: nothing happens
    EXPECT_TRUE(user.IsOpen());
    user.Close();
  });
  ShowSearchDialog(plugin());
  EXPECT_THAT(fake().message_boxes.shown(), IsEmpty());
  ASSERT_EQ(fake().dialogs.shown().size(), 1u);
  EXPECT_EQ(fake().dialogs.shown()[0].owner, kHostWindow);

  std::filesystem::remove(plugin().DatabasePath);
  EXPECT_EQ(SearchFor("tatort"), "");
  EXPECT_FALSE(std::filesystem::exists(plugin().DatabasePath));
}

}  // namespace
}  // namespace tvguide
