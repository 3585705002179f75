// The news settings dialog and the disk-cache dialog against the scripted fake: what they show
// for a slot, the enable rules after every command, what "Okay" stores, and that anything but
// "Okay" / "OK" changes nothing.
#include "news/news_dialogs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "include/meter_plugin.h"
#include "news/site_list.h"
#include "platform/fake/dialog_template_check.h"
#include "tests/news/news_fixture.h"

namespace {

using news::CopyToField;
using news::FieldString;
using news::NewsSlot;
using news_testing::kHostWindow;
using news_testing::NewsFixture;
using platform::DialogUser;

// The fake finds the script for a dialog by this caption, so both texts must match the templates
// exactly.
constexpr char kSettings[] = "News Settings";
constexpr char kDiskCache[] = "Roz Config Settings";

// Control ids of "News Settings".
constexpr int kSiteList = 1001;
// The ids of the two layout buttons are also the values kept in SiteType: 1003 for "News", 1004
// for Freestyle.
constexpr int kNews = 1003;
constexpr int kFreestyle = 1004;
constexpr int kOkay = 1006;
constexpr int kStart = 1007;
constexpr int kEnd = 1008;
// In the same way the slot's Style holds the id of the chosen option, 1011 or 1012, or 0 for none.
constexpr int kTicker = 1011;
constexpr int kList = 1012;
constexpr int kStyleFrame = 1014;
constexpr int kKeyNode = 1017;
constexpr int kKeyNodeLabel = 1018;
constexpr int kTemplate = 1019;
constexpr int kTemplateLabel = 1020;
constexpr int kFreestyleFrame = 1022;
constexpr int kRefresh = 1023;
constexpr int kFilterText = 1031;
constexpr int kFilterHtml = 1033;
constexpr int kFilterWrap = 1034;
constexpr int kReplaceCodes = 1035;
// "Roz Config Settings".
constexpr int kSaveOnDisk = 1029;
constexpr int kOk = 1030;

// Checks the templates as data, without opening a dialog; the caption in the message tells which
// of the two failed.
TEST(NewsDialogTemplates, LayoutIsSound) {
  for (const platform::DialogTemplate* dialog :
       {&news::NewsSettingsDialogTemplate(), &news::DiskCacheDialogTemplate()}) {
    EXPECT_THAT(platform::CheckDialogTemplate(*dialog), testing::IsEmpty()) << dialog->caption;
  }
}

// Gives each test a registered meter and a file of three sites. The helpers differ in how the
// dialog ends: Shown closes it and so stores nothing, Okay presses the button that stores, and
// Settings leaves the ending to the script.
class NewsDialogsTest : public NewsFixture {
 protected:
  void SetUp() override {
    // The meter must exist first, since Slot() looks its entry up by this id. The sites are only
    // written to the file here; opening the settings dialog reads them, so a test can still
    // replace the file before that.
    meter_ = dllstartup(kHostWindow, 0);
    WriteSites({"Zeit=http://z", "Heise=http://h", "Golem=http://g"});
  }

  // Returns the live entry, so tests both prepare the dialog's input and read its result through
  // it; at() throws for an id without a slot.
  NewsSlot& Slot() { return plugin_->NewsSlotTable.at(static_cast<size_t>(meter_)); }

  // Runs the settings dialog with the script; the script must end it.
  int Settings(platform::DialogScript script) {
    fake_.dialogs.Script(kSettings, std::move(script));
    return news::NewsSettingsDialog(*plugin_, meter_);
  }

  // Opens the dialog on the slot as it stands and runs check on what it shows, then closes it.
  void Shown(const std::function<void(DialogUser&)>& check) {
    // Capturing check by reference works because the script has finished by the time Settings
    // returns.
    Settings([&](DialogUser& user) {
      check(user);
      user.Close();
    });
  }

  // Opens the dialog, runs act, presses "Okay".
  int Okay(const std::function<void(DialogUser&)>& act) {
    // Returns the dialog's result, which is 1 when "Okay" ended it.
    return Settings([&](DialogUser& user) {
      act(user);
      user.Click(kOkay);
    });
  }

  int32_t meter_ = 0;
};

// SiteIndex counts from 1 and the list from 0: index 3 selects entry 2. Both 0 and -1 fall back to
// the first entry, while 9 is past the three sites and leaves the list without a selection.
TEST_F(NewsDialogsTest, SiteListInFileOrderAndSiteTypeAndSelectionFromTheSlot) {
  struct Case {
    int16_t site_type;
    int16_t site_index;
    bool freestyle;
    int selection;
  };
  const Case cases[] = {
      {0, 0, false, 0},      // a fresh slot: "News" and the first site
      {1003, 3, false, 2},   // site 3 is the third entry
      {1004, 2, true, 1},    //
      {1004, -1, true, 0},   // a name not in the list
      {1005, 1, false, 0},   // any other type shows "News"
      {1003, 9, false, -1},  // an index past the list selects nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.site_type << " / " << c.site_index);
    Slot().SiteType = c.site_type;
    Slot().SiteIndex = c.site_index;
    Shown([&](DialogUser& user) {
      // A failed ASSERT leaves only this lambda, so Shown still closes the dialog.
      ASSERT_EQ(user.Count(kSiteList), 3);
      EXPECT_EQ(user.ItemText(kSiteList, 0), "Zeit");
      EXPECT_EQ(user.ItemText(kSiteList, 2), "Golem");
      EXPECT_EQ(user.Selection(kSiteList), c.selection);
      EXPECT_EQ(user.Checked(kFreestyle), c.freestyle);
      EXPECT_EQ(user.Checked(kNews), !c.freestyle);
    });
  }
}

// The boxes are filled by comparing texts, not numbers. A start line is shown if it sorts after
// "1", otherwise "1" is shown: "-2" becomes "1" because "-" sorts before digits. The end line must
// sort after the start line or the start line is repeated, so 2 to 10 opens as 2 to 2.
TEST_F(NewsDialogsTest, LineBoxesFromTheSlot) {
  struct Case {
    const char* start;
    const char* end;
    const char* shown_start;
    const char* shown_end;
  };
  const Case cases[] = {
      {"", "", "1", "1"},    // an empty end line shows "1"
      {"0", "5", "1", "5"},  // only texts sorting after "1" are shown
      {"1", "1", "1", "1"},
      {"-2", "3", "1", "3"},
      {"10", "20", "10", "20"},
      {"2", "10", "2", "2"},  // "10" sorts before "2": the start line alone
      {"5", "", "5", "5"},    // "1" sorts before "5"
      {"5", "  ", "5", "5"},
      {"3", "1", "3", "3"},
      {"category", "sport", "category", "sport"},  // an attribute search is no line number
      {"category", "", "category", "1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.start << "\" \"" << c.end << '"');
    CopyToField(Slot().StartZeile, c.start);
    CopyToField(Slot().EndZeile, c.end);
    Shown([&](DialogUser& user) {
      EXPECT_EQ(user.Text(kStart), c.shown_start);
      EXPECT_EQ(user.Text(kEnd), c.shown_end);
    });
    // Showing changes nothing in the slot.
    EXPECT_EQ(FieldString(Slot().EndZeile), c.end);
  }
}

// Only 1011 and 1012 check an option. Other values, even the neighbouring 1013, leave both options
// clear instead of falling back to one of them.
TEST_F(NewsDialogsTest, StyleOptionFromTheSlot) {
  struct Case {
    int16_t style;
    bool ticker;
    bool list;
  };
  const Case cases[] = {{0, false, false},
                        {1011, true, false},
                        {1012, false, true},
                        {1005, false, false},
                        {1013, false, false}};
  // A real range keeps the style options enabled for each row.
  CopyToField(Slot().StartZeile, "1");
  CopyToField(Slot().EndZeile, "5");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Slot().Style = c.style;
    Shown([&](DialogUser& user) {
      EXPECT_EQ(user.Checked(kTicker), c.ticker);
      EXPECT_EQ(user.Checked(kList), c.list);
    });
  }
}

TEST_F(NewsDialogsTest, FreestyleAndFilterBoxesFromTheSlot) {
  // A fresh slot: the initial texts stay where the slot has none.
  Shown([&](DialogUser& user) {
    // The initial texts of the boxes are a working Freestyle example, not empty fields.
    EXPECT_EQ(user.Text(kKeyNode), "item");
    EXPECT_EQ(user.Text(kTemplate), "<title>%l<link>");
    EXPECT_EQ(user.Text(kFilterText), "");
    EXPECT_EQ(user.Text(kRefresh), "0");
    EXPECT_FALSE(user.Checked(kFilterHtml));
    EXPECT_FALSE(user.Checked(kFilterWrap));
    EXPECT_FALSE(user.Checked(kReplaceCodes));
  });

  // The three texts are treated differently: the key node loses its outer blanks, a template of
  // blanks counts as none and keeps the initial text, and the filter text keeps its blanks because
  // they are part of what is searched for.
  CopyToField(Slot().KeyNode, "  entry;id; ");
  CopyToField(Slot().Template, "   ");
  CopyToField(Slot().RS, " | ");
  Slot().FLTHTML = 1;
  Slot().FLTWrap = 2;  // only 1 checks a box
  Slot().FLTHTMLCode = 1;
  // A negative rate is shown as it stands, not raised to 0.
  Slot().Refreshrate = -3;
  Shown([&](DialogUser& user) {
    EXPECT_EQ(user.Text(kKeyNode), "entry;id;");
    EXPECT_EQ(user.Text(kTemplate), "<title>%l<link>");
    EXPECT_EQ(user.Text(kFilterText), " | ");
    EXPECT_EQ(user.Text(kRefresh), "-3");
    EXPECT_TRUE(user.Checked(kFilterHtml));
    EXPECT_FALSE(user.Checked(kFilterWrap));
    EXPECT_TRUE(user.Checked(kReplaceCodes));
  });
}

// The enabled state of the style and the Freestyle controls.
struct Enabled {
  bool style;
  bool freestyle;
};

// The controls of a group, with their labels and frame, must switch together, so one flag
// describes each group. The loops name the control in the message, since a bare true/false
// mismatch would not tell which one is wrong.
void ExpectEnabled(DialogUser& user, Enabled expected) {
  for (int id : {kTicker, kList, kStyleFrame}) {
    EXPECT_EQ(user.Enabled(id), expected.style) << "control " << id;
  }
  for (int id : {kKeyNode, kKeyNodeLabel, kTemplate, kTemplateLabel, kFreestyleFrame}) {
    EXPECT_EQ(user.Enabled(id), expected.freestyle) << "control " << id;
  }
  // The filter boxes inside the Freestyle frame stay usable for both layouts.
  for (int id : {kFilterText, kFilterHtml, kFilterWrap, kReplaceCodes, kRefresh, kOkay}) {
    EXPECT_TRUE(user.Enabled(id)) << "control " << id;
  }
}

// The rules work on what the boxes show, not on the slot: 2 to 10 is displayed as 2 to 2 and so
// counts as no range. The comparison takes fractions, which makes 1 to 1.5 a range. Nothing is
// clicked here, so the states come from opening the dialog alone.
TEST_F(NewsDialogsTest, EnableRulesHoldWhenTheDialogShows) {
  struct Case {
    int16_t site_type;
    const char* start;
    const char* end;
    Enabled enabled;
  };
  const Case cases[] = {
      {1003, "1", "5", {true, false}},
      {1003, "1", "1", {false, false}},
      {1003, "2", "10", {false, false}},  // shown as 2 to 2
      {1003, "1", "1.5", {true, false}},
      {1004, "1", "5", {false, true}},  // Freestyle has no style options
      {1004, "1", "1", {false, true}},
      {0, "", "", {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.site_type << " \"" << c.start << "\" \"" << c.end << '"');
    Slot().SiteType = c.site_type;
    CopyToField(Slot().StartZeile, c.start);
    CopyToField(Slot().EndZeile, c.end);
    Shown([&](DialogUser& user) { ExpectEnabled(user, c.enabled); });
  }
}

// One dialog goes through all the steps, so each state builds on the boxes and buttons left by the
// step before.
TEST_F(NewsDialogsTest, EnableRulesRunOnEveryCommand) {
  CopyToField(Slot().StartZeile, "1");
  CopyToField(Slot().EndZeile, "1");
  Slot().SiteType = 1003;
  Shown([&](DialogUser& user) {
    ExpectEnabled(user, {false, false});
    user.Type(kEnd, "4");
    ExpectEnabled(user, {true, false});
    user.Click(kFreestyle);
    ExpectEnabled(user, {false, true});
    // With Freestyle chosen the end line has no influence: neither 0, which is no range, nor 9,
    // which is one, changes a group.
    user.Type(kEnd, "0");
    ExpectEnabled(user, {false, true});
    user.Type(kEnd, "9");
    ExpectEnabled(user, {false, true});
    user.Click(kNews);  // the range rule enables the style options again
    ExpectEnabled(user, {true, false});
    // Commands compare numbers, unlike the filling of the boxes: 12 to 9 is no range, although
    // "12" sorts before "9" as text.
    user.Type(kStart, "12");
    ExpectEnabled(user, {false, false});
    user.Type(kStart, "  3abc");  // the leading number counts
    ExpectEnabled(user, {true, false});
    // Commands from controls without a part in the rules run them too and must leave the result as
    // it was.
    user.Click(kFilterWrap);
    ExpectEnabled(user, {true, false});
    user.Choose(kSiteList, 2);
    ExpectEnabled(user, {true, false});
  });
}

TEST_F(NewsDialogsTest, OkayStoresEveryBox) {
  // Loads the sites beforehand, so the rates checked below belong to entries that existed before
  // the dialog opened.
  news::LoadSiteList(*plugin_);
  // A value other than 0, so that the reset by "Okay" can be seen.
  plugin_->FindOutput(meter_)->DueTime = 123456;
  Slot().SiteType = 1003;
  EXPECT_EQ(Okay([](DialogUser& user) {
              // Entry 2 is the third site, which the slot has to keep as name "Golem" and as
              // SiteIndex 3.
              user.Choose(kSiteList, 2);
              user.Click(kFreestyle);
              user.Type(kStart, " 2 ");
              user.Type(kEnd, "4");
              user.Type(kKeyNode, "entry;id;");
              user.Type(kTemplate, "<title> <summary>");
              user.Type(kFilterText, " | ");
              user.Click(kFilterHtml);
              user.Click(kReplaceCodes);
              user.Type(kRefresh, "7.5");
            }),
            1);
  const NewsSlot& slot = Slot();
  EXPECT_EQ(slot.SiteType, 1004);
  EXPECT_EQ(FieldString(slot.SiteName), "Golem");
  EXPECT_EQ(slot.SiteIndex, 3);
  EXPECT_EQ(FieldString(slot.StartZeile), " 2 ");  // as typed
  EXPECT_EQ(FieldString(slot.EndZeile), "4");
  EXPECT_EQ(slot.Style, 1011);  // a range with no option checked
  EXPECT_EQ(FieldString(slot.KeyNode), "entry;id;");
  EXPECT_EQ(FieldString(slot.Template), "<title> <summary>");
  EXPECT_EQ(FieldString(slot.RS), " | ");
  EXPECT_EQ(slot.FLTHTML, 1);
  EXPECT_EQ(slot.FLTWrap, 0);
  EXPECT_EQ(slot.FLTHTMLCode, 1);
  EXPECT_EQ(slot.Refreshrate, 8);  // halves to even
  // The rate goes to the chosen site as well as to the slot, and site 1 must not pick it up.
  EXPECT_EQ(plugin_->NewsSiteTable[3].Refreshrate, 8);
  EXPECT_EQ(plugin_->NewsSiteTable[1].Refreshrate, 0);
  EXPECT_EQ(plugin_->FindOutput(meter_)->DueTime, 0);
  EXPECT_EQ(fake_.dialogs.shown().back().owner, kHostWindow);
}

// A range needs an end number above the start number. Without one the stored style is 0 even if an
// option was checked; with one it is the checked option, or 1011 if there is none. 2 to 1.5 stores
// 0, 1 to 1.5 stores 1011, and two attribute names are no range.
TEST_F(NewsDialogsTest, OkayStoresTheStyleOnlyForARange) {
  struct Case {
    int16_t slot_style;  // the option checked when the dialog opens
    const char* start;
    const char* end;
    int click;  // 0: none
    int16_t style;
  };
  const Case cases[] = {
      {1012, "1", "1", 0, 0},                              // whatever option is checked
      {1011, "1", "1", 0, 0},     {0, "1", "5", 0, 1011},  // no option checked
      {0, "1", "5", kList, 1012}, {1012, "1", "5", kTicker, 1011}, {1012, "1", "5", 0, 1012},
      {0, "2", "1.5", 0, 0},      {0, "1", "1.5", 0, 1011},        {0, "category", "sport", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.slot_style << " \"" << c.start << "\" \"" << c.end << "\" " << c.click);
    Slot().SiteType = 1003;
    Slot().Style = c.slot_style;
    // Each dialog opens on the range 1 to 5 and the row's own lines are typed in, so the stored
    // style follows the final boxes and not the lines the slot had at the start.
    CopyToField(Slot().StartZeile, "1");
    CopyToField(Slot().EndZeile, "5");
    Okay([&](DialogUser& user) {
      user.Type(kStart, c.start);
      user.Type(kEnd, c.end);
      // The click comes after the typing, when the row's range has already enabled the options.
      if (c.click != 0) user.Click(c.click);
    });
    EXPECT_EQ(Slot().Style, c.style);
  }
}

TEST_F(NewsDialogsTest, FreestyleRangeStoresAStyleTooAndNewsEmptiesTheFreestyleBoxes) {
  Slot().SiteType = 1004;
  Slot().Style = 1012;
  CopyToField(Slot().StartZeile, "1");
  CopyToField(Slot().EndZeile, "3");
  CopyToField(Slot().KeyNode, "entry");
  CopyToField(Slot().Template, "<title>");
  // Storing without touching a box must keep all the Freestyle settings.
  Okay([](DialogUser&) {});
  EXPECT_EQ(Slot().SiteType, 1004);
  EXPECT_EQ(Slot().Style, 1012);  // the option is disabled but still checked
  EXPECT_EQ(FieldString(Slot().KeyNode), "entry");
  EXPECT_EQ(FieldString(Slot().Template), "<title>");

  // This second dialog opens on what the first one stored. The Freestyle boxes still hold "entry"
  // and "<title>" when "News" is clicked, so the empty fields come from the layout and not from
  // the boxes.
  Okay([](DialogUser& user) { user.Click(kNews); });
  EXPECT_EQ(Slot().SiteType, 1003);
  EXPECT_EQ(FieldString(Slot().KeyNode), "");
  EXPECT_EQ(FieldString(Slot().Template), "");
}

// "Okay" stores the box and not the old slot text: "0" does not sort after "1", so the start box
// opened with "1". The end line has no such correction when stored and stays "0".
TEST_F(NewsDialogsTest, StartLineZeroOpensAsOneAndStoresOne) {
  CopyToField(Slot().StartZeile, "0");
  CopyToField(Slot().EndZeile, "0");
  Okay([](DialogUser&) {});
  EXPECT_EQ(FieldString(Slot().StartZeile), "1");
  EXPECT_EQ(FieldString(Slot().EndZeile), "0");
}

TEST_F(NewsDialogsTest, LongTextsKeepTheirFirstCharacters) {
  Okay([](DialogUser& user) {
    // Needed for the two long Freestyle texts, which are stored empty under "News".
    user.Click(kFreestyle);
    user.Type(kStart, std::string(40, '7'));
    user.Type(kKeyNode, std::string(150, 'k'));
    user.Type(kTemplate, std::string(250, 't'));
    user.Type(kFilterText, std::string(200, 'r'));
  });
  // Each field has its own limit, and what goes beyond it is dropped without keeping the dialog
  // open: 40 digits become 31, 150 characters become 99.
  EXPECT_EQ(FieldString(Slot().StartZeile), std::string(31, '7'));
  EXPECT_EQ(FieldString(Slot().KeyNode), std::string(99, 'k'));
  EXPECT_EQ(FieldString(Slot().Template), std::string(199, 't'));
  EXPECT_EQ(FieldString(Slot().RS), std::string(127, 'r'));
}

TEST_F(NewsDialogsTest, SiteNotInTheListStoresTheNameWithoutASite) {
  // The list is read once; a site file without sites leaves it empty.
  WriteSites({});
  Slot().Refreshrate = 5;
  plugin_->FindOutput(meter_)->DueTime = 99;
  EXPECT_EQ(Okay([](DialogUser& user) {
              EXPECT_EQ(user.Count(kSiteList), 0);
              EXPECT_EQ(user.Selection(kSiteList), -1);
              user.Type(kRefresh, "12");
            }),
            1);
  // With nothing selected the name is empty and the index is -1, yet the rate is stored in the
  // slot and the due time is reset as usual.
  EXPECT_EQ(FieldString(Slot().SiteName), "");
  EXPECT_EQ(Slot().SiteIndex, -1);
  EXPECT_EQ(Slot().Refreshrate, 12);
  EXPECT_EQ(plugin_->FindOutput(meter_)->DueTime, 0);
  // Storing the rate must not create an entry for the missing site.
  EXPECT_TRUE(plugin_->NewsSiteTable.empty());
}

TEST_F(NewsDialogsTest, ClosingOtherwiseChangesNothing) {
  // An empty end line too stays empty.
  Slot().SiteType = 1003;
  CopyToField(Slot().SiteName, "Heise");
  Slot().SiteIndex = 2;
  CopyToField(Slot().StartZeile, "2");
  CopyToField(Slot().EndZeile, "");
  Slot().Refreshrate = 5;
  plugin_->FindOutput(meter_)->DueTime = 4711;
  NewsSlot before;
  // Keeps the bytes of the whole slot, so the comparison below also notices a field that this test
  // does not name.
  std::memcpy(&before, &Slot(), sizeof before);
  // Both endings start from the same slot, so the second round also depends on the first having
  // changed nothing.
  for (int how = 0; how < 2; ++how) {
    SCOPED_TRACE(how);
    EXPECT_EQ(Settings([&](DialogUser& user) {
                // Changes the site, layout, end line, rate and a filter, so a partial store would
                // show.
                user.Choose(kSiteList, 0);
                user.Click(kFreestyle);
                user.Type(kEnd, "9");
                user.Type(kRefresh, "60");
                user.Click(kFilterHtml);
                user.PressEnter();  // no default button: nothing happens
                EXPECT_TRUE(user.IsOpen());
                // Round 0 closes the window and round 1 uses Escape; both must give the cancel
                // result.
                if (how == 0) user.Close();
                if (how == 1) user.PressEscape();
              }),
              platform::kIdCancel);
    EXPECT_EQ(std::memcmp(&Slot(), &before, sizeof before), 0);
    EXPECT_EQ(plugin_->FindOutput(meter_)->DueTime, 4711);
    // Site 2 is the slot's own site, the one to which "Okay" would have copied a rate.
    EXPECT_EQ(plugin_->NewsSiteTable[2].Refreshrate, 0);
  }
}

// An inactive dialog reports focus 0. The second round uses another box, so remembering only the
// first focus would not pass.
TEST_F(NewsDialogsTest, FocusComesBackAfterDeactivation) {
  Shown([](DialogUser& user) {
    user.FocusOn(kFilterText);
    user.Deactivate();
    EXPECT_EQ(user.Focus(), 0);
    user.Activate();
    EXPECT_EQ(user.Focus(), kFilterText);
    user.FocusOn(kRefresh);
    user.Deactivate();
    user.Activate();
    EXPECT_EQ(user.Focus(), kRefresh);
  });
  // The disk-cache dialog has its own procedure and must restore the focus as well.
  plugin_->IsDLF = 0;
  fake_.dialogs.Script(kDiskCache, [](DialogUser& user) {
    user.FocusOn(kOk);
    user.Deactivate();
    user.Activate();
    EXPECT_EQ(user.Focus(), kOk);
    user.Close();
  });
  news::DiskCacheDialog(*plugin_);
}

// OK stores the state of the box instead of flipping the flag: a value of 2 opens unchecked, and
// OK without a click turns it into 0. Closing leaves the flag alone even after a click. The result
// is 0 for OK and 2 for closing, unlike the settings dialog, where "Okay" gives 1.
TEST_F(NewsDialogsTest, DiskCacheDialogTogglesIsDlf) {
  struct Case {
    int32_t before;
    bool shown_checked;
    bool click_box;
    bool press_ok;  // otherwise the dialog is closed
    int32_t after;
    int result;
  };
  const Case cases[] = {
      {0, false, true, true, 1, 0},  {1, true, true, true, 0, 0},   {1, true, false, true, 1, 0},
      {0, false, false, true, 0, 0}, {0, false, true, false, 0, 2}, {1, true, true, false, 1, 2},
      {2, false, false, true, 0, 0},  // only 1 is disk-cache mode
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.before << " " << c.click_box << " " << c.press_ok);
    plugin_->IsDLF = c.before;
    fake_.dialogs.Script(kDiskCache, [&](DialogUser& user) {
      EXPECT_EQ(user.Checked(kSaveOnDisk), c.shown_checked);
      if (c.click_box) user.Click(kSaveOnDisk);
      if (c.press_ok) {
        user.Click(kOk);
      } else {
        user.Close();
      }
    });
    EXPECT_EQ(news::DiskCacheDialog(*plugin_), c.result);
    EXPECT_EQ(plugin_->IsDLF, c.after);
  }
}

// Goes through the exported functions instead of the dialog functions. Both return 0 even though
// the settings dialog itself ended with 1, so a caller cannot read from them how the user left the
// dialog.
TEST_F(NewsDialogsTest, ExportsOpenTheDialogsOverTheHostWindow) {
  fake_.dialogs.Script(kSettings, [](DialogUser& user) {
    user.Type(kRefresh, "15");
    user.Click(kOkay);
  });
  EXPECT_EQ(source_configure(meter_, "GetNews"), 0);
  EXPECT_EQ(Slot().Refreshrate, 15);
  fake_.dialogs.Script(kDiskCache, [](DialogUser& user) {
    user.Click(kSaveOnDisk);
    user.Click(kOk);
  });
  EXPECT_EQ(configure(), 0);
  EXPECT_EQ(plugin_->IsDLF, 1);
  // The fake records the dialogs in the order they were opened, settings first and disk cache
  // second.
  ASSERT_EQ(fake_.dialogs.shown().size(), 2u);
  EXPECT_EQ(fake_.dialogs.shown()[0].owner, kHostWindow);
  EXPECT_EQ(fake_.dialogs.shown()[0].result, 1);
  EXPECT_EQ(fake_.dialogs.shown()[1].owner, kHostWindow);
  EXPECT_EQ(fake_.dialogs.shown()[1].result, 0);
}

// A dialog that cannot open gives -1 from the dialog functions, while the exports still return 0.
TEST_F(NewsDialogsTest, WithoutADisplayNothingRunsAndNothingChanges) {
  fake_.dialogs.headless = true;
  plugin_->IsDLF = 1;
  CopyToField(Slot().EndZeile, "");
  NewsSlot before;
  std::memcpy(&before, &Slot(), sizeof before);
  EXPECT_EQ(news::NewsSettingsDialog(*plugin_, meter_), -1);
  EXPECT_EQ(news::DiskCacheDialog(*plugin_), -1);
  EXPECT_EQ(source_configure(meter_, "GetNews"), 0);
  EXPECT_EQ(configure(), 0);
  EXPECT_EQ(std::memcmp(&Slot(), &before, sizeof before), 0);
  EXPECT_EQ(plugin_->IsDLF, 1);
  // All four attempts are recorded, two direct calls and two exports; an empty message list shows
  // that the procedure was never called.
  ASSERT_EQ(fake_.dialogs.shown().size(), 4u);
  EXPECT_THAT(fake_.dialogs.shown()[0].messages, testing::IsEmpty());
  // The procedure did not run, so the site list was not read either.
  EXPECT_TRUE(plugin_->NewsSiteTable.empty());
}

// An id without a slot, 0 included, is refused before the backend is asked: the result is -1 as
// without a display, but here no attempt is recorded.
TEST_F(NewsDialogsTest, UnknownMeterShowsNothing) {
  EXPECT_EQ(news::NewsSettingsDialog(*plugin_, meter_ + 1), -1);
  EXPECT_EQ(news::NewsSettingsDialog(*plugin_, 0), -1);
  EXPECT_THAT(fake_.dialogs.shown(), testing::IsEmpty());
}

}  // namespace
