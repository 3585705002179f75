// The floor of a guide import: what the least work for the same tables costs.
//
//   guide_import_floor GUIDE DATABASE
//
// libxml2's SAX parser reads the file in pieces of 1 MiB; each channel and programme becomes its
// row as its end tag comes, through one prepared INSERT per table, into the plug-in's schema with
// its indexes (a missing DATABASE is made with the plug-in's own CreateGuideDatabaseFile), in one
// transaction committed at the end, with the plug-in's page cache. Stamps with an offset are turned
// into local time as the plug-in turns them. Rows are written as they complete, in file order: no
// row is held. Exit 0 when the rows were committed.
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tvguide/database/guide_database.h"

namespace {

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // In unsigned arithmetic adding -3 wraps round to the intended m - 3. For 2027-01-01 the shifted
  // month is 10, the day of the year 306, and the function gives 20819.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Reads n decimal digits starting at the given position. It checks neither the range nor the
// characters, so the caller tests the length first.
int Digits(std::string_view text, size_t at, size_t n) {
  int value = 0;
  for (size_t i = at; i < at + n; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

// A stamp's local fields as day count (date part) and day fraction (time part).
struct Moment {
  double day = 0;
  double time = 0;
};

Moment LocalMoment(std::string_view stamp) {
  Moment moment;
  // A missing or short stamp gives zeros, which then go into the row as its day and time.
  if (stamp.size() < 14) return moment;
  int64_t y = Digits(stamp, 0, 4), mo = Digits(stamp, 4, 2), d = Digits(stamp, 6, 2);
  int64_t h = Digits(stamp, 8, 2), mi = Digits(stamp, 10, 2), s = Digits(stamp, 12, 2);
  // The offset needs 20 characters: 14 digits, a blank, the sign at index 15 and four digits.
  // Without it the fields are used as they stand, with no change of zone.
  if (stamp.size() >= 20 && (stamp[15] == '+' || stamp[15] == '-')) {
    const int offset =
        (Digits(stamp, 16, 2) * 60 + Digits(stamp, 18, 2)) * (stamp[15] == '-' ? -1 : 1);
    // Subtracting the offset gives the instant in UTC: 05:00 with +0100 becomes 04:00. localtime_r
    // then splits it in the machine's own zone, which may move the date as well.
    const time_t instant = static_cast<time_t>(
        (DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 +
         mi * 60 + s) -
        int64_t{offset} * 60);
    tm local{};
    localtime_r(&instant, &local);
    y = local.tm_year + 1900;
    mo = local.tm_mon + 1;
    d = local.tm_mday;
    h = local.tm_hour;
    mi = local.tm_min;
    s = local.tm_sec;
  }
  // Adding 25569 moves day zero from 1970-01-01 back to 1899-12-30, so 2026-12-21 becomes 20808 +
  // 25569 = 46377.
  moment.day = static_cast<double>(
      DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) + 25569);
  moment.time = static_cast<double>(h * 3600 + mi * 60 + s) / 86400.0;
  return moment;
}

// Turns parser events into rows. Open must succeed before the first event, the parser then calls
// Start, Text and End, and Commit ends the transaction. An object destroyed without Commit leaves
// the database as it was.
class FloorImport {
 public:
  bool Open(const char* database_path) {
    // Without the create flag a missing file is an error; main has had it made before.
    if (sqlite3_open_v2(database_path, &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      return false;
    }
    // The deletes belong to the transaction begun here, so the old rows come back if it is not
    // committed. A negative cache size counts KiB: 32 MiB here.
    sqlite3_exec(db_, "PRAGMA cache_size=-32768; BEGIN; DELETE FROM Sender; DELETE FROM TVDaten;",
                 nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(
        db_, "INSERT INTO Sender (ID, SenderID, SenderName, IconLink) VALUES (?, ?, ?, ?)", -1,
        &sender_, nullptr);
    sqlite3_prepare_v2(db_,
                       "INSERT INTO TVDaten (ID, sDatum, sZeit, start, eDatum, eZeit, Ende, "
                       "showview, Titel, OTitel, \"Desc\", \"Date\", Categorie, Land, episodenNr, "
                       "subtitel, Credits, Audio) VALUES "
                       "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &show_, nullptr);
    // A statement that could not be prepared, for instance because its table is missing, is still
    // null.
    return sender_ != nullptr && show_ != nullptr;
  }
  // Statements go first, since sqlite3_close refuses to close a connection that still has some.
  // Closing rolls back an open transaction.
  ~FloorImport() {
    sqlite3_finalize(sender_);
    sqlite3_finalize(show_);
    sqlite3_close(db_);
  }
  bool Commit() { return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK; }

  static void Start(void* self, const xmlChar* name, const xmlChar*, const xmlChar*, int,
                    const xmlChar**, int attribute_count, int, const xmlChar** attributes) {
    static_cast<FloorImport*>(self)->StartElement(reinterpret_cast<const char*>(name),
                                                  attribute_count, attributes);
  }
  static void End(void* self, const xmlChar*, const xmlChar*, const xmlChar*) {
    static_cast<FloorImport*>(self)->EndElement();
  }
  // The parser may deliver one text in several calls, so each is appended. With text_ null the
  // characters are dropped.
  static void Text(void* self, const xmlChar* text, int length) {
    FloorImport& floor = *static_cast<FloorImport*>(self);
    if (floor.text_ != nullptr) floor.text_->append(reinterpret_cast<const char*>(text), length);
  }

 private:
  // Each value is both an index into fields_ and a bit number in seen_. Bit kFieldCount, one above
  // the fields, marks a channel's icon as taken.
  enum Field {
    kTitle,
    kSecondTitle,
    kDesc,
    kDate,
    kCategory,
    kCountry,
    kEpisode,
    kSubTitle,
    kAudio,
    kCredits,
    kName,
    kFieldCount
  };

  static std::string_view AttributeOf(int count, const xmlChar** attributes, const char* name) {
    for (int i = 0; i < count; ++i) {
      // libxml2 passes five pointers for each attribute: local name, prefix, namespace, start and
      // end of the value. The value has no terminating zero, so its length comes from the last
      // two.
      const xmlChar** a = attributes + 5 * i;
      if (std::strcmp(reinterpret_cast<const char*>(a[0]), name) == 0) {
        return std::string_view(reinterpret_cast<const char*>(a[3]), a[4] - a[3]);
      }
    }
    return {};
  }

  void StartElement(const char* name, int count, const xmlChar** attributes) {
    ++depth_;
    // A child tag ends the capture, and it is not resumed: a desc of "a<b>c</b>d" keeps just "a".
    text_ = nullptr;
    // Depth 1 is the root, 2 a channel or programme, 3 their fields, 4 the entries of credits and
    // audio. Only elements at depth 2 become rows, so a programme nested deeper is passed over.
    if (depth_ == 2) {
      kind_ = std::strcmp(name, "channel") == 0     ? kChannel
              : std::strcmp(name, "programme") == 0 ? kProgramme
                                                    : kOther;
      for (std::string& field : fields_) field.clear();
      seen_ = 0;
      if (kind_ == kChannel) {
        id_ = AttributeOf(count, attributes, "id");
        icon_.clear();
      } else if (kind_ == kProgramme) {
        id_ = AttributeOf(count, attributes, "channel");
        start_ = AttributeOf(count, attributes, "start");
        stop_ = AttributeOf(count, attributes, "stop");
        showview_ = AttributeOf(count, attributes, "showview");
      }
      return;
    }
    if (depth_ == 3 && kind_ == kChannel) {
      if (std::strcmp(name, "display-name") == 0) Capture(kName);
      if (std::strcmp(name, "icon") == 0 && !(seen_ & (1u << kFieldCount))) {
        seen_ |= 1u << kFieldCount;
        icon_ = AttributeOf(count, attributes, "src");
      }
      return;
    }
    if (depth_ == 3 && kind_ == kProgramme) {
      static constexpr std::pair<const char*, Field> kNames[] = {
          {"title", kTitle},        {"desc", kDesc},       {"date", kDate},
          {"category", kCategory},  {"country", kCountry}, {"episode-num", kEpisode},
          {"sub-title", kSubTitle}, {"audio", kAudio},     {"credits", kCredits}};
      for (const auto& [field_name, field] : kNames) {
        if (std::strcmp(name, field_name) != 0) continue;
        // The first title goes to kTitle and the next to kSecondTitle; Capture ignores a third.
        if (field == kTitle && (seen_ & (1u << kTitle))) {
          Capture(kSecondTitle);
        } else {
          Capture(field);
        }
        break;
      }
      // Of credits and audio only the children's texts count.
      in_credits_ = std::strcmp(name, "credits") == 0 && text_ != nullptr;
      in_audio_ = std::strcmp(name, "audio") == 0 && text_ != nullptr;
      // Capture has marked the element as seen, but the blanks between its children must not enter
      // the field. A second credits element leaves text_ null, so its children are ignored.
      if (in_credits_ || in_audio_) text_ = nullptr;
      return;
    }
    if (depth_ == 4 && (in_credits_ || in_audio_)) {
      std::string& field = fields_[in_credits_ ? kCredits : kAudio];
      // Names are joined as "X, Y", while audio texts run together, as in "yesstereo".
      if (in_credits_ && !field.empty()) field += ", ";
      text_ = &field;
    }
  }

  // The first element of a kind wins. For a repeated one text_ stays null, as StartElement set it,
  // and its text is dropped.
  void Capture(Field field) {
    if (seen_ & (1u << field)) return;
    seen_ |= 1u << field;
    text_ = &fields_[field];
  }

  void EndElement() {
    text_ = nullptr;
    if (depth_ == 3) in_credits_ = in_audio_ = false;
    if (depth_ == 2) {
      if (kind_ == kChannel) WriteChannel();
      if (kind_ == kProgramme) WriteProgramme();
      kind_ = kOther;
    }
    --depth_;
  }

  void WriteChannel() {
    const int number = static_cast<int>(numbers_.size()) + 1;
    numbers_.emplace(id_, number);
    sqlite3_bind_int(sender_, 1, number);
    Bind(sender_, 2, id_);
    Bind(sender_, 3, fields_[kName]);
    Bind(sender_, 4, icon_);
    sqlite3_step(sender_);
    sqlite3_reset(sender_);
  }

  void WriteProgramme() {
    const auto found = numbers_.find(id_);
    // numbers_ knows the channels that have ended so far, so a programme is written only if its
    // channel came earlier in the file.
    if (found == numbers_.end()) return;
    const Moment start = LocalMoment(start_);
    const Moment stop = LocalMoment(stop_);
    sqlite3_bind_int(show_, 1, found->second);
    sqlite3_bind_int64(show_, 2, static_cast<sqlite3_int64>(start.day));
    sqlite3_bind_double(show_, 3, start.time);
    sqlite3_bind_double(show_, 4, start.day + start.time);
    sqlite3_bind_int64(show_, 5, static_cast<sqlite3_int64>(stop.day));
    sqlite3_bind_double(show_, 6, stop.time);
    sqlite3_bind_double(show_, 7, stop.day + stop.time);
    // The audio children's texts without their "yes".
    std::string& audio = fields_[kAudio];
    // Leaves "stereo" of "yesstereo".
    for (size_t at; (at = audio.find("yes")) != std::string::npos;) audio.erase(at, 3);
    Bind(show_, 8, showview_);
    // The order of the INSERT's columns from Titel to Audio, parameters 9 to 18, which is not that
    // of the enum. Change both together.
    static constexpr Field kOrder[] = {kTitle,   kSecondTitle, kDesc,     kDate,    kCategory,
                                       kCountry, kEpisode,     kSubTitle, kCredits, kAudio};
    for (size_t i = 0; i < std::size(kOrder); ++i) {
      Bind(show_, static_cast<int>(9 + i), fields_[kOrder[i]]);
    }
    sqlite3_step(show_);
    sqlite3_reset(show_);
  }

  static void Bind(sqlite3_stmt* statement, int column, std::string_view text) {
    // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the text must stay
    // unchanged until the statement has been stepped and reset. The callers bind members and do
    // both before they return.
    sqlite3_bind_text(statement, column, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
  }

  enum Kind { kOther, kChannel, kProgramme };
  sqlite3* db_ = nullptr;
  sqlite3_stmt* sender_ = nullptr;
  sqlite3_stmt* show_ = nullptr;
  std::unordered_map<std::string, int> numbers_;
  int depth_ = 0;
  Kind kind_ = kOther;
  std::string fields_[kFieldCount];
  unsigned seen_ = 0;
  // Points at the entry of fields_ now being filled, or is null while text is ignored.
  std::string* text_ = nullptr;
  bool in_credits_ = false;
  bool in_audio_ = false;
  // Attribute values live in the parser's buffers only while the start tag is handled.
  std::string id_, start_, stop_, showview_;
  std::string icon_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: guide_import_floor GUIDE DATABASE\n");
    return 2;
  }
  // localtime_r need not read the time zone settings itself, so they are loaded once here.
  tzset();
  if (!tvguide::CreateGuideDatabaseFile(argv[2])) return 1;
  FloorImport floor;
  if (!floor.Open(argv[2])) return 1;
  // With the other handlers null no tree is built. The magic number is needed for the two
  // namespace-aware element handlers to be called.
  xmlSAXHandler sax{};
  sax.initialized = XML_SAX2_MAGIC;
  sax.startElementNs = FloorImport::Start;
  sax.endElementNs = FloorImport::End;
  sax.characters = FloorImport::Text;
  std::FILE* file = std::fopen(argv[1], "rb");
  if (file == nullptr) return 1;
  xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&sax, &floor, nullptr, 0, argv[1]);
  xmlCtxtUseOptions(parser, XML_PARSE_NONET);
  std::string piece(1u << 20, '\0');
  size_t got;
  while ((got = std::fread(piece.data(), 1, piece.size(), file)) > 0) {
    // A piece may end in the middle of a tag or character; the parser keeps its state between
    // calls.
    xmlParseChunk(parser, piece.data(), static_cast<int>(got), 0);
  }
  xmlParseChunk(parser, nullptr, 0, 1);
  // Read before the context is freed.
  const bool well_formed = parser->wellFormed != 0;
  xmlFreeParserCtxt(parser);
  std::fclose(file);
  // A guide that is not well formed is never committed: the destructor closes the database and the
  // rows are rolled back.
  return well_formed && floor.Commit() ? 0 : 1;
}
