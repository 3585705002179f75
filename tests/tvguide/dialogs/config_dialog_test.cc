// The configuration dialog against the scripted fake: the seven Config boxes, templates and
// favourites written at once (names with apostrophes included), the two template lists kept in
// step, the choosers, and the test download and import buttons.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/tvguide/guide_dialog_fixture.h"
#include "tests/tvguide/guide_update_fixture.h"
#include "tvguide/dialogs/guide_dialogs.h"

namespace tvguide {
namespace {

using platform::DialogUser;
using platform::MessageAnswer;
using testing::ElementsAre;
using testing::IsEmpty;

// Control ids by which the scripts address the dialog. The ids 20001 to 20007 are also the keys of
// the rows in Config, so a box and its row share a number.
constexpr int kFolderBox = 20001;
constexpr int kProgramBox = 20004;
constexpr int kParametersBox = 20005;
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
constexpr int kOkay = 1002;

// \xDC is the capital U with umlaut in Windows-1252. The literal is split behind it because a hex
// escape takes in every hex digit that follows, and the b and e of the next word are hex digits.
constexpr char kOverwrite[] =
    "Template schon vorhanden\r\n\xDC"
    "berschreiben?";

using Table = std::vector<std::vector<std::string>>;

// Tests drive the dialog through Run, with a script playing the user, and judge it by what the
// boxes show, what the tables hold and which message boxes the fake recorded. Checks inside a
// script see the state while the dialog is open; checks after Run see what closing it left behind.
class ConfigDialogTest : public GuideDialogFixture {
 protected:
  // Opens the dialog, runs the script and ends it with "Okay" unless the script did.
  void Run(platform::DialogScript script) {
    // The script has to be registered before the call below opens the dialog.
    Script("Configuration", [script](DialogUser& user) {
      script(user);
      if (user.IsOpen()) user.Click(kOkay);
    });
    ShowConfigurationDialog(plugin());
  }

  std::vector<std::string> Items(DialogUser& user, int id) {
    std::vector<std::string> items;
    for (int i = 0; i < user.Count(id); ++i) items.push_back(user.ItemText(id, i));
    return items;
  }

  // There is no ORDER BY in these queries, so the expected lists rely on rows coming back in the
  // order they were added.
  Table Templates() { return Rows("select Template, TemplateValue from Template;"); }
  Table Favourites() { return Rows("select * from Favorit;"); }
  Table Config() { return Rows("select * from Config;"); }

  // The list is not emptied between checks, so the counts within a test add up.
  const std::vector<platform::ShownMessageBox>& Boxes() { return fake().message_boxes.shown(); }
};

TEST_F(ConfigDialogTest, BoxesShowTheRowsInTableOrderAndOkaySavesThem) {
  AddConfig(20001, "/srv/xmltv/");
  AddConfig(20002, "3");
  AddConfig(20003, "MEZ");
  AddConfig(20004, "/usr/bin/tv_grab_de");
  AddConfig(20005, "--days 3");
  // Six rows: the last box shows what a missing row reads as.
  AddConfig(20006, "*");
  // Both values differ from what the table holds, so the checks at the end can tell a field that
  // was taken over from one left alone.
  plugin().config.PrimetimeStart = "19:00";
  plugin().config.GrabberProgram = "kept";
  Run([&](DialogUser& user) {
    EXPECT_EQ(user.Text(20001), "/srv/xmltv/");
    EXPECT_EQ(user.Text(20002), "3");
    EXPECT_EQ(user.Text(20003), "MEZ");
    EXPECT_EQ(user.Text(20004), "/usr/bin/tv_grab_de");
    EXPECT_EQ(user.Text(20005), "--days 3");
    EXPECT_EQ(user.Text(20006), "*");
    EXPECT_EQ(user.Text(20007), " 0");
    user.Type(20007, "20:15:00 Uhr");
    // Nothing is written before "Okay".
    EXPECT_EQ(Config().size(), 6u);
  });
  // Okay writes a row for each box, so the missing seventh row now exists. The table keeps all
  // twelve characters typed, whereas the copy in memory ends after seven: "20:15:00 Uhr" becomes
  // "20:15:0".
  EXPECT_THAT(Config(),
              ElementsAre(ElementsAre("20001", "/srv/xmltv/"), ElementsAre("20002", "3"),
                          ElementsAre("20003", "MEZ"), ElementsAre("20004", "/usr/bin/tv_grab_de"),
                          ElementsAre("20005", "--days 3"), ElementsAre("20006", "*"),
                          ElementsAre("20007", "20:15:00 Uhr")));
  // Only the primetime start is taken into memory, cut to seven characters.
  EXPECT_EQ(plugin().config.PrimetimeStart, "20:15:0");
  EXPECT_EQ(plugin().config.GrabberProgram, "kept");
  EXPECT_EQ(fake().dialogs.shown().back().owner, kHostWindow);
  EXPECT_EQ(fake().dialogs.shown().back().result, 1);
}

TEST_F(ConfigDialogTest, TheFolderIsSavedEndingWithASeparator) {
  struct Case {
    const char* typed;
    const char* saved;
  };
  // A separator is added only if the text does not end with one, so an empty folder is saved as
  // "/" and "/" stays as it is.
  const Case cases[] = {
      {"/srv/xmltv", "/srv/xmltv/"}, {"/srv/xmltv/", "/srv/xmltv/"}, {"", "/"}, {"/", "/"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Run([&](DialogUser& user) { user.Type(kFolderBox, c.typed); });
    const Table rows = Config();
    // Stops the test here on a wrong count, because the rows are indexed below.
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0][1], c.saved);
    // An empty table gave " 0" in every box; the saved rows come back into the same boxes.
    EXPECT_EQ(rows[1][1], " 0");
    // Opening and saving without typing must change nothing; a folder that already ends with a
    // separator gains no second one. Box 20001 belongs to rows[0] and box 20007 to rows[6].
    Run([&](DialogUser& user) {
      for (int id = 20001; id <= 20007; ++id) EXPECT_EQ(user.Text(id), rows[id - 20001][1]);
      user.Click(kOkay);
    });
    EXPECT_EQ(Config(), rows);
  }
}

TEST_F(ConfigDialogTest, AnApostropheNameIsAddedFoundOverwrittenAndDeleted) {
  AddTemplate("Kurz", "[Titel]");
  // Pasted unescaped into a statement, an apostrophe in this name would end the string early and
  // break or change the SQL. The name therefore has to survive adding, finding, overwriting and
  // deleting.
  const std::string name = "Tom's '; DROP TABLE Template; --";
  Run([&](DialogUser& user) {
    EXPECT_THAT(Items(user, kNameList), ElementsAre("Kurz"));
    user.Type(kNameBox, name);
    user.Type(kValueBox, "[Titel] alt");
    user.Click(kAddTemplate);
    EXPECT_THAT(Items(user, kNameList), ElementsAre("Kurz", name));
    EXPECT_THAT(Items(user, kValueList), ElementsAre("[Titel]", "[Titel] alt"));
    EXPECT_EQ(user.Text(kNameBox), "");
    EXPECT_EQ(user.Text(kValueBox), "");
    EXPECT_THAT(Templates(),
                ElementsAre(ElementsAre("Kurz", "[Titel]"), ElementsAre(name, "[Titel] alt")));

    // Found again: asked with the name as title; No leaves everything as it is.
    user.DoubleClick(kNameList, 1);
    EXPECT_EQ(user.Text(kNameBox), name);
    EXPECT_EQ(user.Text(kValueBox), "[Titel] alt");
    user.Type(kValueBox, "[Titel] neu");
    // The answer is queued before the click, because the click itself raises the question.
    fake().message_boxes.AnswerNext(MessageAnswer::kNo);
    user.Click(kAddTemplate);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, kOverwrite);
    EXPECT_EQ(Boxes()[0].caption, name);
    EXPECT_EQ(Boxes()[0].buttons, platform::MessageButtons::kYesNo);
    EXPECT_EQ(user.Text(kNameBox), name);
    EXPECT_EQ(user.Text(kValueBox), "[Titel] neu");
    EXPECT_THAT(Items(user, kValueList), ElementsAre("[Titel]", "[Titel] alt"));
    EXPECT_THAT(Templates(),
                ElementsAre(ElementsAre("Kurz", "[Titel]"), ElementsAre(name, "[Titel] alt")));

    // Yes overwrites the row and the line.
    fake().message_boxes.AnswerNext(MessageAnswer::kYes);
    // Nothing needs typing again: after the No, the boxes still hold the name and the new text.
    user.Click(kAddTemplate);
    EXPECT_THAT(Items(user, kNameList), ElementsAre("Kurz", name));
    EXPECT_THAT(Items(user, kValueList), ElementsAre("[Titel]", "[Titel] neu"));
    EXPECT_EQ(user.Text(kNameBox), "");
    EXPECT_EQ(user.Text(kValueBox), "");
    EXPECT_THAT(Templates(),
                ElementsAre(ElementsAre("Kurz", "[Titel]"), ElementsAre(name, "[Titel] neu")));

    // The overwrite emptied the boxes, so the line to delete is picked in the list.
    user.Choose(kNameList, 1);
    user.Click(kDeleteTemplate);
    EXPECT_THAT(Items(user, kNameList), ElementsAre("Kurz"));
    EXPECT_THAT(Items(user, kValueList), ElementsAre("[Titel]"));
    EXPECT_THAT(Templates(), ElementsAre(ElementsAre("Kurz", "[Titel]")));
  });
  // Two questions in all. Adding the new name and deleting it asked nothing.
  EXPECT_EQ(Boxes().size(), 2u);
}

// The line that changes is the template's own, whatever is selected.
TEST_F(ConfigDialogTest, OverwritingChangesTheTemplatesOwnLine) {
  AddTemplate("Kurz", "[Titel]");
  AddTemplate("Abend", "[Showstart]");
  // The table finds names in any letter case; the line changed is still the template's own.
  const struct {
    int selected;
    const char* name;
  } cases[] = {{-1, "Abend"}, {0, "Abend"}, {0, "aBEND"}};
  for (const auto& [selected, name] : cases) {
    SCOPED_TRACE(name);
    Run([&](DialogUser& user) {
      if (selected >= 0) user.Choose(kNameList, selected);
      user.Type(kNameBox, name);
      user.Type(kValueBox, "[Showstart] " + std::to_string(selected));
      fake().message_boxes.AnswerNext(MessageAnswer::kYes);
      user.Click(kAddTemplate);
      // The list keeps the spelling Abend, even when aBEND was typed.
      EXPECT_THAT(Items(user, kNameList), ElementsAre("Kurz", "Abend"));
      EXPECT_THAT(Items(user, kValueList),
                  ElementsAre("[Titel]", "[Showstart] " + std::to_string(selected)));
    });
    // Overwriting leaves the row in its place, so Abend is still the second row of the table.
    EXPECT_EQ(Templates()[1][1], "[Showstart] " + std::to_string(selected));
  }
}

TEST_F(ConfigDialogTest, EmptyInputsStoreNothing) {
  struct Case {
    const char* name;
    const char* text;
  };
  Run([&](DialogUser& user) {
    // An empty name, a name of blanks and a text of blanks all count as empty. The third case
    // shows that a proper name alone is not enough.
    for (const Case& c : {Case{"", "[Titel]"}, Case{"   ", "[Titel]"}, Case{"Neu", "  "}}) {
      SCOPED_TRACE(c.name);
      user.Type(kNameBox, c.name);
      user.Type(kValueBox, c.text);
      user.Click(kAddTemplate);
      // The boxes keep what was typed.
      EXPECT_EQ(user.Text(kNameBox), c.name);
      EXPECT_EQ(user.Text(kValueBox), c.text);
      EXPECT_EQ(user.Count(kNameList), 0);
    }
    user.Type(kFavouriteBox, "  ");
    user.Click(kAddFavourite);
    EXPECT_EQ(user.Text(kFavouriteBox), "  ");
    EXPECT_EQ(user.Count(kFavouriteList), 0);
  });
  // Three template attempts and one favourite, with one message box for each.
  ASSERT_EQ(Boxes().size(), 4u);
  for (const auto& box : Boxes()) {
    EXPECT_EQ(box.text, "Leere Eingabe");
    EXPECT_EQ(box.buttons, platform::MessageButtons::kOk);
  }
  EXPECT_THAT(Templates(), IsEmpty());
  EXPECT_THAT(Favourites(), IsEmpty());
}

TEST_F(ConfigDialogTest, TemplateListsKeepSelectionAndFirstLineTogether) {
  // T0 to T11 with matching texts: until something is deleted, the number in a name equals its
  // line index, which makes a shifted pair easy to spot.
  for (int i = 0; i < 12; ++i) AddTemplate("T" + std::to_string(i), "Wert " + std::to_string(i));
  Run([&](DialogUser& user) {
    // Each step acts on one list and reads the other, once in either direction, for the selection
    // as well as for the first visible line.
    user.Choose(kNameList, 4);
    EXPECT_EQ(user.Selection(kValueList), 4);
    user.Choose(kValueList, 7);
    EXPECT_EQ(user.Selection(kNameList), 7);
    user.Scroll(kValueList, 3);
    EXPECT_EQ(user.TopIndex(kNameList), 3);
    user.Scroll(kNameList, 5);
    EXPECT_EQ(user.TopIndex(kValueList), 5);
    // A double click in the value list has to fill both boxes, not just the one for the text.
    user.DoubleClick(kValueList, 9);
    EXPECT_EQ(user.Selection(kNameList), 9);
    EXPECT_EQ(user.Text(kNameBox), "T9");
    EXPECT_EQ(user.Text(kValueBox), "Wert 9");
    // Deleting keeps the lines paired.
    user.Click(kDeleteTemplate);
    EXPECT_EQ(user.Count(kNameList), 11);
    EXPECT_EQ(user.ItemText(kNameList, 9), "T10");
    EXPECT_EQ(user.ItemText(kValueList, 9), "Wert 10");
    EXPECT_EQ(user.TopIndex(kNameList), user.TopIndex(kValueList));
    // Nothing selected: no line goes, only rows with an empty name would.
    user.Click(kDeleteTemplate);
    EXPECT_EQ(user.Count(kNameList), 11);
  });
  // Twelve rows less one: the second delete, with nothing selected, removed none.
  EXPECT_EQ(Templates().size(), 11u);
}

TEST_F(ConfigDialogTest, FavouritesAreAddedOnceCopiedAndDeleted) {
  AddFavourite("Tatort");
  Run([&](DialogUser& user) {
    EXPECT_THAT(Items(user, kFavouriteList), ElementsAre("Tatort"));
    user.Type(kFavouriteBox, "Rock'n'Roll");
    user.Click(kAddFavourite);
    EXPECT_EQ(user.Text(kFavouriteBox), "");
    // An existing word: the box empties, nothing else happens.
    user.Type(kFavouriteBox, "Rock'n'Roll");
    user.Click(kAddFavourite);
    EXPECT_EQ(user.Text(kFavouriteBox), "");
    EXPECT_THAT(Items(user, kFavouriteList), ElementsAre("Tatort", "Rock'n'Roll"));
    // Copies the word back into the box and leaves its line as the one the delete button removes.
    user.DoubleClick(kFavouriteList, 1);
    EXPECT_EQ(user.Text(kFavouriteBox), "Rock'n'Roll");
    user.Click(kDeleteFavourite);
    EXPECT_THAT(Items(user, kFavouriteList), ElementsAre("Tatort"));
  });
  EXPECT_THAT(Favourites(), ElementsAre(ElementsAre("Tatort")));
  // A favourite that already exists is passed over silently, whereas an existing template name
  // raises a question.
  EXPECT_THAT(Boxes(), IsEmpty());
}

#ifndef _WIN32
// Linux paths are UTF-8 bytes; the dialog's text is Windows-1252. A home such as /home/höme
// shows as typed, and what is typed or chosen is stored as the file system's bytes.
TEST_F(ConfigDialogTest, PathsShowAsTheSystemsTextAndAreSavedAsItsBytes) {
  const std::string home = "/home/h\xC3\xB6m\xC3\xA9-J\xC3\xBCrgen";  // UTF-8
  AddConfig(20001, home + "/xmltv/");
  AddConfig(20002, "2");  // the rows fill the boxes in table order
  AddConfig(20003, "GMT");
  AddConfig(20004, home + "/bin/grab");
  Run([&](DialogUser& user) {
    // Each two-byte letter shows as one Windows-1252 byte: C3 B6 becomes F6, C3 A9 becomes E9 and
    // C3 BC becomes FC.
    EXPECT_EQ(user.Text(kFolderBox), "/home/h\xF6m\xE9-J\xFCrgen/xmltv/");
    EXPECT_EQ(user.Text(kProgramBox), "/home/h\xF6m\xE9-J\xFCrgen/bin/grab");
  });
  // Saved untouched, the rows keep their bytes.
  EXPECT_EQ(Config()[0][1], home + "/xmltv/");
  EXPECT_EQ(Config()[3][1], home + "/bin/grab");

  // The chooser answers in the dialog's encoding, like typed text. Saving has to turn FC back into
  // C3 BC and F6 into C3 B6, or the stored path would name another folder on disk.
  fake().dialogs.AnswerFolder("/srv/M\xFCnchen");
  Run([&](DialogUser& user) {
    user.Type(kProgramBox, "/opt/K\xF6ln/grab");
    user.Click(1026);
  });
  EXPECT_EQ(Config()[0][1], "/srv/M\xC3\xBCnchen/");
  EXPECT_EQ(Config()[3][1], "/opt/K\xC3\xB6ln/grab");

  // Bytes that are no UTF-8, or a character Windows-1252 lacks: shown as bytes, kept as they are.
  for (const std::string& stored : {std::string("/srv/\xFF/"), std::string("/srv/\xE2\x98\x83/")}) {
    {
      // The old rows have to go first, because AddConfig adds a row and the boxes fill in table
      // order: a leftover row would land in the folder box.
      GuideDatabase database = OpenGuideDatabase(plugin().DatabasePath);
      ExecuteSql(database, "Delete * from Config;");
      database.Close();
    }
    AddConfig(20001, stored);
    // The empty script makes this a plain open and Okay. FF cannot occur in UTF-8, and E2 98 83 is
    // a valid character with no Windows-1252 byte; converting either on the way in or out would
    // damage the stored path.
    Run([](DialogUser&) {});
    EXPECT_EQ(Config()[0][1], stored);
  }
}
#endif

TEST_F(ConfigDialogTest, ChoosersFillTheirBoxes) {
  // Answers are used up in order, one for each click: four for the folder button 1026, three for
  // the program button 1010. nullopt stands for a chooser closed without a choice.
  fake().dialogs.AnswerFolder("/srv/tv");
  fake().dialogs.AnswerFolder("/");
  fake().dialogs.AnswerFolder("");
  fake().dialogs.AnswerFolder(std::nullopt);
  fake().dialogs.AnswerFile("/usr/bin/tv_grab_de");
  fake().dialogs.AnswerFile(std::nullopt);
  fake().dialogs.AnswerFile("/" + std::string(127, 'x'));  // 128 characters: nothing chosen
  Run([&](DialogUser& user) {
    user.Click(1026);
    EXPECT_EQ(user.Text(kFolderBox), "/srv/tv/");
    user.Click(1026);
    // The chooser appends the separator to whatever folder it got, so "/" becomes "//". Saving, by
    // contrast, adds one only where it is missing.
    EXPECT_EQ(user.Text(kFolderBox), "//");
    user.Click(1026);  // an empty answer chooses nothing
    EXPECT_EQ(user.Text(kFolderBox), "//");
    user.Click(1026);
    EXPECT_EQ(user.Text(kFolderBox), "//");
    user.Click(1010);
    EXPECT_EQ(user.Text(kProgramBox), "/usr/bin/tv_grab_de");
    user.Click(1010);
    user.Click(1010);
    // Neither the cancelled choice nor the path of 128 characters, one more than max_chars,
    // replaces the program chosen first.
    EXPECT_EQ(user.Text(kProgramBox), "/usr/bin/tv_grab_de");
  });
  ASSERT_EQ(fake().dialogs.file_requests().size(), 3u);
  EXPECT_EQ(fake().dialogs.file_requests()[0].filter_name, "Programme (*.exe)");
  EXPECT_EQ(fake().dialogs.file_requests()[0].pattern, "*.exe");
  EXPECT_EQ(fake().dialogs.file_requests()[0].max_chars, 127u);
  // The host hears of the one program that was chosen.
  ASSERT_EQ(fake().host.CountSent(40101), 1u);
  // The fake records other messages as well, so the loop picks out those with this number.
  for (const auto& sent : fake().host.sent()) {
    if (sent.message != 40101) continue;
    EXPECT_EQ(sent.window, kHostWindow);
    EXPECT_EQ(sent.wparam, 0);
    EXPECT_EQ(sent.lparam, 0);
  }
}

TEST_F(ConfigDialogTest, TestDownloadRunsWithTheBoxesThenReloadsTheStoredRows) {
  testing_support::TempDir grabber;
  ASSERT_TRUE(testing_support::WriteWholeFile(grabber.File("xmltv.dtd"), "<!-- dtd -->\n"));
  ASSERT_TRUE(testing_support::WriteWholeFile(grabber.File("grab.sh"), "#!/bin/sh\n"));
  chmod(grabber.File("grab.sh").c_str(), 0755);
  // The stored values differ from what is typed below, so each check shows whether the boxes or
  // the table supplied a value.
  AddConfig(20001, "/stored/");
  AddConfig(20002, "4");
  AddConfig(20003, "GMT");
  AddConfig(20004, "/stored/grab");
  AddConfig(20005, "--stored");
  AddConfig(20006, "*");
  AddConfig(20007, "20:15");
  Run([&](DialogUser& user) {
    // A folder without xmltv.dtd: the grabber check reports the folder it was given.
    user.Type(kFolderBox, "/nowhere/xmltv");
    user.Click(30013);
    ASSERT_EQ(Boxes().size(), 1u);
    // rfind from position 0 tests for a prefix. The typed folder had no separator at the end; the
    // reported one does.
    EXPECT_EQ(Boxes()[0].text.rfind("xmltvpath: /nowhere/xmltv/\r\n", 0), 0u) << Boxes()[0].text;
    // After the failed check, memory holds the stored folder and not the one just tried, and no
    // process was started.
    EXPECT_EQ(plugin().config.XmltvFolder, "/stored/");
    EXPECT_THAT(fake().processes.started(), IsEmpty());

    user.Type(kFolderBox, grabber.path());
    user.Type(kProgramBox, grabber.File("grab.sh"));
    user.Type(kParametersBox, "--days 1");
    user.Click(30013);
    // Must hold before started()[0] is read after the dialog has closed.
    ASSERT_EQ(fake().processes.started().size(), 1u);
    EXPECT_TRUE(plugin().DownloadRunning);
    // The process was started with the typed program and parameters, yet memory is already back to
    // the stored rows, the interval of 4 days included. A test download thus leaves no unsaved
    // settings behind.
    EXPECT_EQ(plugin().config.GrabberProgram, "/stored/grab");
    EXPECT_EQ(plugin().config.GrabberParameters, "--stored");
    EXPECT_EQ(plugin().config.UpdateIntervalDays, 4);
    user.Click(kOkay);
  });
  const auto& started = fake().processes.started()[0];
  // The arguments are joined into one text, so the search for "--days 1" holds whether the
  // parameters arrive as one argument or as two.
  std::string command;
  for (const auto& argument : started.argv) command += argument + " ";
  EXPECT_NE(command.find("grab.sh"), std::string::npos) << command;
  EXPECT_NE(command.find("--days 1"), std::string::npos) << command;
}

TEST_F(ConfigDialogTest, ImportGuideImportsTheExistingFile) {
  testing_support::TempDir folder;
  ASSERT_TRUE(testing_support::WriteWholeFile(folder.File("xmltv.dtd"), "<!-- dtd -->\n"));
  ASSERT_TRUE(testing_support::WriteWholeFile(folder.File("guide.xml"), kSmallGuide));
  // The folder is the only setting stored: the import finds guide.xml there and needs no grabber
  // program.
  AddConfig(20001, folder.path() + "/");
  Run([&](DialogUser& user) {
    user.Click(30017);
    // The rows are counted inside the script, so the import has to be complete when the click
    // returns, without waiting for Okay.
    EXPECT_EQ(Rows("select SenderName from Sender;").size(), 2u);
    EXPECT_EQ(Rows("select * from TVDaten;").size(), 3u);
  });
  // Importing an existing file must not raise the flag that the test download sets.
  EXPECT_FALSE(plugin().DownloadRunning);
}

}  // namespace
}  // namespace tvguide
