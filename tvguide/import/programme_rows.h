// The rows a guide's channel and programme elements give. Both ways of reading a guide (the one
// pass and the tree) decide every row through these steps, so they give the same tables.
#ifndef TVGUIDE_IMPORT_PROGRAMME_ROWS_H_
#define TVGUIDE_IMPORT_PROGRAMME_ROWS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/xml/xml_document.h"
#include "tvguide/database/guide_database.h"

namespace tvguide {

// Gives the open the page cache a guide's import needs, then drops TVDaten and Sender and
// recreates them empty from EmptyT and EmptyS, inside the database's open transaction.
void ClearGuideTables(GuideDatabase& database);

// The attribute in no namespace, as XPath's @name reads it (UTF-8), or nullopt when absent.
std::optional<std::string> AttributeInNoNamespace(const common::XmlNode& node, const char* name);

// Appends the Sender row of the channel element at index (numbered index + 1).
void AddSenderRow(Recordset& senders, int32_t channel_index, const common::XmlNode& channel);
// The same from the element's id, first display-name's text and first icon's src (Windows-1252).
void AddSenderRow(Recordset& senders, int32_t channel_index, const std::string& id,
                  const std::string& name, const std::string& icon);

// What one programme element gives its row; start and stop through LocalGuideStamp (Windows-1252).
// The texts are the UTF-8 of what Windows-1252 holds of them: the tables' own form, so that they
// reach the file without a conversion.
struct ProgrammeRow {
  std::string start;
  std::string stop;
  std::string showview, title, original_title, description, date, category, country, episode,
      subtitle, credits, audio;
};
ProgrammeRow ReadProgrammeRow(const common::XmlNode& programme, common::Clock& clock);
// The UTF-8 of the Windows-1252 a text narrows to, as a field stores it, into out (replaced);
// SetFieldText takes a node's text, without the XML white space around it.
void FitText(std::string_view utf8, std::string& out);
void SetFieldText(std::string_view utf8, std::string& out);
// SetFieldText that may take the text's storage for the field's: text is left unspecified.
void MoveFieldText(std::string& text, std::string& field);
// The audio field from the audio element's text: without its "yes" and the blanks around the rest.
void TrimAudio(std::string& text);
// True when the row ends at the next programme's start (its stop is not a full stamp).
bool NeedsNextStart(const ProgrammeRow& row);
// Appends rows to a TVDaten recordset, its fields looked up once; the row's ID is the channel's
// number (index + 1). Each row's next_start is the start of the channel's next programme, if it
// has one (else null). A row number goes to the recordset's "rowid" field (one that selects it).
class ProgrammeRowWriter {
 public:
  explicit ProgrammeRowWriter(Recordset& recordset);
  // The table holds no row numbered above highest but the ones this writer adds from now on. A
  // row number one above the highest then is the one the table gives a new row itself: it is left
  // to the table, which finds its next number cheaper than it checks a given one.
  void NumbersAbove(int64_t highest) { highest_ = highest; }
  void Add(int32_t channel_index, const ProgrammeRow& row, const std::string* next_start,
           common::Clock& clock, std::optional<int64_t> row_number = std::nullopt);

 private:
  enum Field {
    kRowId,
    kId,
    kStartDate,
    kStartTime,
    kStart,
    kEndDate,
    kEndTime,
    kEnd,
    kShowview,
    kTitle,
    kOriginalTitle,
    kDesc,
    kDate,
    kCategory,
    kCountry,
    kEpisode,
    kSubTitle,
    kCredits,
    kAudio,
    kFieldCount
  };
  void SetStamp(Field date, Field time, Field value, const std::string& stamp,
                common::Clock& clock);
  void SetText(Field field, const std::string& utf8) {
    values_[field] = {RecordValue::Kind::kUtf8, 0, utf8};
  }
  Recordset& recordset_;
  int32_t positions_[kFieldCount];
  RecordValue values_[kFieldCount];
  // The date and time texts of stamps that are not 14 digits, until the row is stored.
  std::string stamp_texts_[kFieldCount];
  std::string last_day_;  // the date digits of the last stamp of 14 digits, and their value
  RecordValue last_day_value_;
  std::optional<int64_t> highest_;  // the table's highest row number, when known
};

}  // namespace tvguide

#endif  // TVGUIDE_IMPORT_PROGRAMME_ROWS_H_
