// The show meter and progress meter dialogs against the scripted fake: what they show of the
// slot, what each pick writes at once, and the number rule of "Okay".
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/tvguide/guide_dialog_fixture.h"
#include "tvguide/dialogs/guide_dialogs.h"

namespace tvguide {
namespace {

using platform::DialogUser;
using testing::IsEmpty;

// Control ids hold only within one dialog: 1002 is a number box here but "Okay" in the
// configuration dialog. The progress dialog shares 1001 and 1007 with this one.
constexpr int kChannelBox = 1001;
constexpr int kFromBox = 1002;
constexpr int kToBox = 1013;
constexpr int kFromNow = 1003;
constexpr int kFromPrimetime = 1004;
constexpr int kTemplateBox = 1006;
constexpr int kOkay = 1007;

class MeterDialogsTest : public GuideDialogFixture {
 protected:
  // The tests rely on this order of adding: entries count from 0, so "Kurz" is 0, "Abend" 1 and
  // "It's" 2, unsorted, and a template added by a test becomes entry 3. The meter id must be set
  // because the show functions receive only the plug-in.
  MeterDialogsTest() {
    AddChannel(1, "Eins");
    AddChannel(2, "Zwei");
    AddChannel(3, "Drei");
    AddTemplate("Kurz", "[Titel]");
    AddTemplate("Abend", "[Showstart] [Titel]");
    AddTemplate("It's", "[Titel] ([Land])");
    plugin().CurrentMeterId = meter();
  }

  // Writes the slot directly, past the dialog, and leaves LZRZ alone.
  void SetSlot(int32_t sender, int32_t tp, const char* name, int32_t v, int32_t b) {
    slot().Sender = sender;
    slot().TP = tp;
    CopyToField(slot().Template, name);
    slot().v = v;
    slot().b = b;
  }
};

// Sender counts from 1 and the list from 0, so Sender 2 selects entry 1. Values outside 1 to 3
// select nothing (-1).
TEST_F(MeterDialogsTest, SendungDialogShowsTheSlot) {
  struct Case {
    int32_t sender;
    int32_t tp;
    const char* name;
    int channel_entry;
    int template_entry;
    bool now;
    bool primetime;
  };
  const Case cases[] = {
      {2, 1004, "  Abend  ", 1, 1, false, true},  // surrounding spaces still find the entry
      {1, 1003, "It's", 0, 2, true, false},
      {0, 0, "", -1, -1, false, false},               // a new meter: no start option checked
      {4, 7, "Gibt es nicht", -1, -1, false, false},  // past the list, unknown mode and name
      {-5, 1004, "abend", -1, -1, false, true},       // the comparison keeps case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetSlot(c.sender, c.tp, c.name, 2, 5);
    // The script has to be registered before the show call, which runs it while the dialog is
    // open.
    Script("GetSendung", [&](DialogUser& user) {
      EXPECT_EQ(user.Count(kChannelBox), 3);
      EXPECT_EQ(user.ItemText(kChannelBox, 2), "Drei");
      EXPECT_EQ(user.Count(kTemplateBox), 3);
      EXPECT_EQ(user.Selection(kChannelBox), c.channel_entry);
      EXPECT_EQ(user.Selection(kTemplateBox), c.template_entry);
      EXPECT_EQ(user.Checked(kFromNow), c.now);
      EXPECT_EQ(user.Checked(kFromPrimetime), c.primetime);
      // Numbers appear with a leading space, which "Okay" must read back as the same value.
      EXPECT_EQ(user.Text(kFromBox), " 2");
      EXPECT_EQ(user.Text(kToBox), " 5");
      user.Click(kOkay);
    });
    ShowSendungDialog(plugin());
    // Nothing picked: the slot is as it was, the stored name included.
    EXPECT_EQ(slot().Sender, c.sender);
    EXPECT_EQ(slot().TP, c.tp);
    EXPECT_EQ(FieldString(slot().Template), c.name);
    EXPECT_EQ(slot().v, 2);
    EXPECT_EQ(slot().b, 5);
  }
  // ASSERT rather than EXPECT, since the next lines index into the list.
  ASSERT_EQ(fake().dialogs.shown().size(), 5u);
  EXPECT_EQ(fake().dialogs.shown()[0].owner, kHostWindow);
  EXPECT_EQ(fake().dialogs.shown()[0].result, 1);
}

// The reverse of the padded slot name above: here the spaces are in the stored template and the
// slot has none.
TEST_F(MeterDialogsTest, StoredTemplateNamesAreComparedWithoutTheirSpaces) {
  AddTemplate("  Nacht ", "[Titel]");
  SetSlot(1, 1003, "Nacht", 1, 1);
  Script("GetSendung", [&](DialogUser& user) {
    EXPECT_EQ(user.Selection(kTemplateBox), 3);
    user.Click(kOkay);
  });
  ShowSendungDialog(plugin());
}

// Each box is rounded to a whole number, then b is raised to v if it is smaller: "2.5" and "1"
// give v = 2 and b = 2, while "3.5" rounds to 4. Text without a leading number counts as 0, and
// "4x" as 4.
TEST_F(MeterDialogsTest, OkayStoresTheNumbersHalvesToEvenAndNeverBBelowV) {
  struct Case {
    const char* from;
    const char* to;
    int32_t v;
    int32_t b;
  };
  const Case cases[] = {
      {"3", "2", 3, 3},    {"", "", 0, 0},       {"2.5", "1", 2, 2},
      {"3.5", "9", 4, 9},  {"2", "2.5", 2, 2},   {"3", "2.6", 3, 3},
      {"abc", "4x", 0, 4}, {"  7", "10", 7, 10}, {"-2", "-3", -2, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " / " + c.to);
    // No case expects 1, so a dialog that stored nothing would fail every one of them.
    SetSlot(1, 1003, "Kurz", 1, 1);
    Script("GetSendung", [&](DialogUser& user) {
      user.Type(kFromBox, c.from);
      user.Type(kToBox, c.to);
      // The boxes wait for "Okay".
      EXPECT_EQ(slot().v, 1);
      EXPECT_EQ(slot().b, 1);
      user.Click(kOkay);
    });
    ShowSendungDialog(plugin());
    EXPECT_EQ(slot().v, c.v);
    EXPECT_EQ(slot().b, c.b);
  }
}

TEST_F(MeterDialogsTest, PicksReachTheSlotAtOnce) {
  SetSlot(0, 0, "", 1, 1);
  const std::string long_name(70, 'n');
  // Added before the dialog opens, so that the list contains it as entry 3. The slot's field keeps
  // 63 of the 70 characters.
  AddTemplate(long_name, "[Titel]");
  Script("GetSendung", [&](DialogUser& user) {
    user.Choose(kChannelBox, 2);
    EXPECT_EQ(slot().Sender, 3);
    // Picking a channel must not choose a start option as well.
    EXPECT_EQ(slot().TP, 0);
    user.Click(kFromPrimetime);
    EXPECT_EQ(slot().TP, 1004);
    user.Click(kFromNow);
    EXPECT_EQ(slot().TP, 1003);
    user.Choose(kTemplateBox, 2);
    EXPECT_EQ(FieldString(slot().Template), "It's");
    user.Choose(kTemplateBox, 3);
    EXPECT_EQ(FieldString(slot().Template), long_name.substr(0, 63));
    // Escape does not end the dialog; "Okay" does.
    user.PressEscape();
    EXPECT_TRUE(user.IsOpen());
    user.Click(kOkay);
  });
  ShowSendungDialog(plugin());
  EXPECT_EQ(slot().Sender, 3);
}

TEST_F(MeterDialogsTest, ProgressDialogShowsAndWritesTheDisplayKind) {
  struct Case {
    int32_t lzrz;
    int checked;  // 0: none
  };
  // LZRZ holds the id of the checked button. 1013 and 1018 lie just outside the range 1014 to 1017
  // and check none.
  for (const Case& c : {Case{1016, 1016}, Case{1014, 1014}, Case{1017, 1017}, Case{1015, 1015},
                        Case{0, 0}, Case{1013, 0}, Case{1018, 0}}) {
    SCOPED_TRACE(c.lzrz);
    slot().LZRZ = c.lzrz;
    slot().Sender = 2;
    Script("ShowInProgress", [&](DialogUser& user) {
      EXPECT_EQ(user.Count(kChannelBox), 3);
      EXPECT_EQ(user.Selection(kChannelBox), 1);
      for (int id = 1014; id <= 1017; ++id) EXPECT_EQ(user.Checked(id), id == c.checked) << id;
      user.Click(kOkay);
    });
    ShowProgressDialog(plugin());
    // An unknown value such as 1018 survives "Okay" instead of being replaced by a default.
    EXPECT_EQ(slot().LZRZ, c.lzrz);
  }
  // The slot still has LZRZ 1018 and Sender 2 from the last case, so each write below is a visible
  // change.
  Script("ShowInProgress", [&](DialogUser& user) {
    user.Click(1017);
    EXPECT_EQ(slot().LZRZ, 1017);
    user.Click(1015);
    EXPECT_EQ(slot().LZRZ, 1015);
    user.Choose(kChannelBox, 0);
    EXPECT_EQ(slot().Sender, 1);
    user.Click(kOkay);
  });
  ShowProgressDialog(plugin());
  EXPECT_EQ(slot().LZRZ, 1015);
  EXPECT_EQ(slot().Sender, 1);
  EXPECT_THAT(fake().message_boxes.shown(), IsEmpty());
}

TEST_F(MeterDialogsTest, WithoutADatabaseTheListsAreEmpty) {
  // The fixture's rows are already stored, so the file has to go before the dialog reads its
  // lists.
  std::filesystem::remove(plugin().DatabasePath);
  SetSlot(2, 1003, "Abend", 1, 1);
  Script("GetSendung", [&](DialogUser& user) {
    EXPECT_EQ(user.Count(kChannelBox), 0);
    EXPECT_EQ(user.Count(kTemplateBox), 0);
    EXPECT_EQ(user.Selection(kChannelBox), -1);
    user.Click(kOkay);
  });
  ShowSendungDialog(plugin());
  // A name missing from the empty list stays in the slot, and showing the dialog must not create
  // the database file anew.
  EXPECT_EQ(FieldString(slot().Template), "Abend");
  EXPECT_FALSE(std::filesystem::exists(plugin().DatabasePath));
}

}  // namespace
}  // namespace tvguide
