/*
 * Checks how MarksForMeter turns a meter's function, its percent flag and its current text into
 * the marks that BarLine writes for a bar. The function name comes first in the classes; for
 * "Download" the German status text may add a state after it, and a failed state also sets urgent.
 * For "ShowInProgress" with the percent flag the text is read as a number instead and becomes the
 * percentage.
 */
#include "host/output/meter_state.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(MeterStateTest, DownloadStatusTextsGiveAStateClass) {
  const struct {
    const char* text;
    // The expected second class; a text that matches no known status must leave the function name
    // alone in the list.
    const char* state;  // nullptr: no state class
  } cases[] = {
      {"Bin am laden. Bitte warten....", "loading"},
      {"Daten sind noch aktuell", "current"},
      {"Download abgeschlossen", "current"},
      {"xmltv.dtd nicht im angegebenen Verzeichniss", "failed"},
      {"Das Programm liegt nicht im angegebenen Verzeichniss", "failed"},
      {"Import fehlgeschlagen: /srv/xmltv/guide.xml fehlt", "failed"},
      {"Import fehlgeschlagen: kein Platz mehr f\xFCr /home/a/TV.mdb; n\xE4"
       "chster Versuch um 20:31",
       "failed"},
      {"Grabber fehlgeschlagen (Status 1): You need to configure the grabber; n\xE4"
       "chster Versuch am 23.12.2026 um 02:35",
       "failed"},
      {"Grabber fehlgeschlagen (abgebrochen)", "failed"},
      {"Grabber nicht gestartet: /srv/xmltv/grabber.lock ist ein Ordner; n\xE4"
       "chster Versuch um 20:31",
       "failed"},
      {"Grabber nicht gestartet: ein anderes Programm xmltv.exe l\xE4uft (PID 4711)", "failed"},
      {"Grabber nicht gestartet: /srv/xmltv/guide.xml.notimported l\xE4sst sich nicht schreiben",
       "failed"},
      {"/home/a/TV.mdb ist besch\xE4"
       "digt",
       "failed"},
      {"/home/a/TV.mdb ist keine Datenbank", "failed"},
      {"/home/a/TV.mdb geh\xF6rt zu einem anderen Programm", "failed"},
      {"/home/a/TV.mdb l\xE4sst sich nicht \xF6"
       "ffnen",
       "failed"},
      {"", nullptr},
      {"irgendwas", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const BarMarks marks = MarksForMeter("Download", false, c.text);
    // Stops the test here if the list is empty, since the next line reads its first element.
    ASSERT_FALSE(marks.classes.empty());
    EXPECT_EQ(marks.classes[0], "Download");
    if (c.state == nullptr) {
      EXPECT_EQ(marks.classes.size(), 1u);
    } else {
      EXPECT_EQ(marks.classes, (std::vector<std::string>{"Download", c.state}));
    }
    // The null test must come first, as a std::string cannot be made from a null pointer.
    // "loading" and "current" are not urgent.
    EXPECT_EQ(marks.urgent, c.state != nullptr && std::string(c.state) == "failed");
    EXPECT_FALSE(marks.percentage.has_value());
  }
}

TEST(MeterStateTest, ProgressMetersInPercentGiveAFigure) {
  EXPECT_TRUE(IsPercentDisplay(1016));
  EXPECT_TRUE(IsPercentDisplay(1017));
  EXPECT_FALSE(IsPercentDisplay(1014));
  const struct {
    const char* text;
    // Figures are held to 0 to 100, so "130" gives 100 and "-5" gives 0. A leading blank is
    // accepted, while an empty text or one without a number gives no figure, which differs from 0.
    std::optional<int> figure;
  } cases[] = {{"42", 42},           {" 7", 7}, {"0", 0},
               {"130", 100},         {"-5", 0}, {"", std::nullopt},
               {"abc", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(MarksForMeter("ShowInProgress", true, c.text).percentage, c.figure);
  }
  // Minutes are no share; other meters carry only their function.
  EXPECT_FALSE(MarksForMeter("ShowInProgress", false, "42").percentage.has_value());
  // The text would make a "Download" meter "current" and the percent flag is set, yet neither
  // counts: the function decides whether a text is read as a status.
  const BarMarks show = MarksForMeter("GetSendung", true, "Download abgeschlossen");
  EXPECT_EQ(show.classes, std::vector<std::string>{"GetSendung"});
  EXPECT_FALSE(show.urgent);
}

}  // namespace
}  // namespace host
