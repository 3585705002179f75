// Guide import against its floor, measured side by side on one generated guide.
//
//   guide_import_bench [--channels N] [--days D] [--runs R] [--xl] [--by-time] [--stylesheet]
//                      [--keep DIR]
//   guide_import_bench --generate FILE [--channels N] [--days D]
//
// The guide is deterministic: the same channels and days give the same bytes. The DOM floor
// parses the file with libxml2 into a tree, walks it once and inserts the same rows with one
// prepared statement in one transaction; the streaming floor does the same through libxml2's
// reader. The imports are ImportGuideFile through the tree and in one pass. Each measurement runs
// in a child process of its own, so its peak resident memory is its own; --xl adds a guide of four
// times the channels to the same run.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlreader.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/import/guide_import.h"
#include "tvguide/import/guide_tree_import.h"

namespace {

// ---- the guide generator ----

class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state_ >> 33);
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
  template <typename T, size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }

 private:
  uint64_t state_;
};

const char* const kTitleWords[] = {"Tatort",
                                   "M\xC3\xBCnchen",
                                   "Gr\xC3\xBC\xC3\x9F"
                                   "e",
                                   "aus",
                                   "der",
                                   "K\xC3\xBC"
                                   "che",
                                   "Stra\xC3\x9F"
                                   "e",
                                   "Abenteuer",
                                   "Reise",
                                   "nach",
                                   "\xC3\x96sterreich",
                                   "Die",
                                   "gro\xC3\x9F"
                                   "e",
                                   "Show",
                                   "Nachrichten",
                                   "Wetter",
                                   "Sport",
                                   "Fu\xC3\x9F"
                                   "ball",
                                   "B\xC3\xA4ren",
                                   "im",
                                   "Wald",
                                   "Spielfilm",
                                   "Krimi",
                                   "Gl\xC3\xBC"
                                   "ck",
                                   "Liebe",
                                   "Berlin",
                                   "Hamburg",
                                   "K\xC3\xB6ln"};
const char* const kDescWords[] = {"Kommissar",
                                  "ermittelt",
                                  "in",
                                  "einem",
                                  "schwierigen",
                                  "Fall",
                                  "w\xC3\xA4hrend",
                                  "die",
                                  "Familie",
                                  "\xC3\xBC"
                                  "berrascht",
                                  "wird",
                                  "und",
                                  "ein",
                                  "alter",
                                  "Freund",
                                  "zur\xC3\xBC"
                                  "ckkehrt",
                                  "der",
                                  "Sommer",
                                  "geht",
                                  "zu",
                                  "Ende",
                                  "doch",
                                  "niemand",
                                  "wei\xC3\x9F",
                                  "was",
                                  "geschah",
                                  "nachdem",
                                  "sie",
                                  "das",
                                  "Dorf",
                                  "verlassen",
                                  "hatte",
                                  "Gef\xC3\xBChle",
                                  "sch\xC3\xB6n"};
const char* const kNames[] = {"Anna M\xC3\xBCller",
                              "Jens Schr\xC3\xB6"
                              "der",
                              "Maria Wei\xC3\x9F",
                              "Peter Kr\xC3\xA4mer",
                              "Sabine Hoffmann",
                              "J\xC3\xBCrgen Bauer",
                              "Lena K\xC3\xB6nig",
                              "Tom Fischer",
                              "Claudia Sch\xC3\xA4"
                              "fer",
                              "Michael Becker",
                              "Eva Zimmermann",
                              "Stefan Wolf"};
const char* const kCategories[] = {"Krimi",
                                   "Spielfilm",
                                   "Nachrichten",
                                   "Dokumentation",
                                   "Serie",
                                   "Sport",
                                   "Kinder",
                                   "Unterhaltung",
                                   "Magazin",
                                   "Kom\xC3\xB6"
                                   "die"};
const char* const kCountries[] = {"D", "A", "CH", "USA", "GB", "F"};

std::string Words(Random& random, const char* const* words, size_t count, int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    if (i > 0) text += ' ';
    text += words[random.Below(static_cast<uint32_t>(count))];
  }
  return text;
}

// Days from 1970-01-01 to a civil date and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

std::string Stamp(int64_t minutes_since_epoch) {
  int64_t days = minutes_since_epoch / 1440;
  const int64_t minute_of_day = minutes_since_epoch % 1440;
  days += 719468;
  const int64_t era = days / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
  char text[64];
  std::snprintf(text, sizeof text, "%04lld%02u%02u%02lld%02lld00 +0100", static_cast<long long>(y),
                m, d, static_cast<long long>(minute_of_day / 60),
                static_cast<long long>(minute_of_day % 60));
  return text;
}

struct GuideSize {
  int channels = 0;
  int programmes = 0;
  uint64_t bytes = 0;
};

// Writes a guide as a grabber would: declaration, DOCTYPE naming xmltv.dtd, the channels, then
// each channel's programmes in time order, every one with a stop.
GuideSize WriteGuide(const std::string& path, int channels, int days, bool by_time = false) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  GuideSize size;
  Random random(20261221);
  std::string buffer;
  auto flush = [&] {
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    size.bytes += buffer.size();
    buffer.clear();
  };
  buffer +=
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
      "<tv source-info-name=\"bench\" generator-info-name=\"guide generator\">\n";
  for (int c = 0; c < channels; ++c) {
    buffer += "  <channel id=\"kanal" + std::to_string(c + 1) + ".example.de\">\n";
    buffer += "    <display-name lang=\"de\">Kanal " + std::to_string(c + 1) +
              " S\xC3\xBC"
              "d</display-name>\n";
    buffer += "    <display-name lang=\"de\">K" + std::to_string(c + 1) + "</display-name>\n";
    buffer +=
        "    <icon src=\"http://logos.example.de/kanal" + std::to_string(c + 1) + ".png\" />\n";
    buffer += "  </channel>\n";
    ++size.channels;
  }
  // By time: the same programmes, all channels' merged in the order of their starts.
  struct Timed {
    int64_t minute;
    int channel;
    std::string text;
  };
  std::vector<Timed> timed;
  if (by_time) flush();  // each programme's text on its own from here
  const int64_t first_minute = DaysFromCivil(2026, 12, 21) * 1440 + 5 * 60;
  const int64_t last_minute = first_minute + int64_t{days} * 1440;
  for (int c = 0; c < channels; ++c) {
    const std::string channel_id = "kanal" + std::to_string(c + 1) + ".example.de";
    int64_t minute = first_minute;
    while (minute < last_minute) {
      const int64_t length = 5 + 5 * random.Below(15);  // 5 to 75 minutes, 40 on average
      buffer += "  <programme start=\"" + Stamp(minute) + "\" stop=\"" + Stamp(minute + length) +
                "\" channel=\"" + channel_id + "\">\n";
      buffer += "    <title lang=\"de\">" +
                Words(random, kTitleWords, std::size(kTitleWords), 2 + random.Below(3)) +
                "</title>\n";
      if (random.Below(4) == 0) {
        buffer += "    <title lang=\"en\">The " +
                  Words(random, kTitleWords, std::size(kTitleWords), 2) + "</title>\n";
      }
      buffer += "    <sub-title lang=\"de\">Folge " + std::to_string(1 + random.Below(300)) + ": " +
                Words(random, kTitleWords, std::size(kTitleWords), 2) + "</sub-title>\n";
      buffer += "    <desc lang=\"de\">" +
                Words(random, kDescWords, std::size(kDescWords), 11 + random.Below(22)) +
                ".</desc>\n";
      buffer +=
          "    <credits>\n      <director>" + std::string(random.Pick(kNames)) + "</director>\n";
      const int actors = 1 + static_cast<int>(random.Below(4));
      for (int a = 0; a < actors; ++a) {
        buffer += "      <actor>" + std::string(random.Pick(kNames)) + "</actor>\n";
      }
      buffer += "    </credits>\n";
      buffer += "    <date>" + std::to_string(1960 + random.Below(66)) + "</date>\n";
      buffer +=
          "    <category lang=\"de\">" + std::string(random.Pick(kCategories)) + "</category>\n";
      buffer += "    <country>" + std::string(random.Pick(kCountries)) + "</country>\n";
      buffer += "    <episode-num system=\"xmltv_ns\">" + std::to_string(random.Below(9)) + "." +
                std::to_string(random.Below(30)) + ".</episode-num>\n";
      buffer +=
          "    <audio>\n      <present>yes</present>\n      <stereo>stereo</stereo>\n"
          "    </audio>\n";
      buffer += "  </programme>\n";
      ++size.programmes;
      if (by_time) {
        timed.push_back({minute, c, std::move(buffer)});
        buffer.clear();
      }
      minute += length;
      if (buffer.size() > (1u << 20)) flush();
    }
  }
  std::sort(timed.begin(), timed.end(), [](const Timed& a, const Timed& b) {
    return a.minute != b.minute ? a.minute < b.minute : a.channel < b.channel;
  });
  for (Timed& programme : timed) {
    buffer += programme.text;
    std::string().swap(programme.text);
    if (buffer.size() > (1u << 20)) flush();
  }
  buffer += "</tv>\n";
  flush();
  return size;
}

// ---- the floor ----

const xmlChar* X(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

bool Named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE && xmlStrEqual(node->name, X(name));
}

std::string NodeText(xmlNode* node) {
  if (node == nullptr) return "";
  xmlChar* text = xmlNodeGetContent(node);
  std::string result = text != nullptr ? reinterpret_cast<const char*>(text) : "";
  xmlFree(text);
  return result;
}

std::string Attribute(xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, X(name));
  std::string result = value != nullptr ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return result;
}

double StampDays(const std::string& stamp) {
  if (stamp.size() < 14) return 0;
  auto number = [&](size_t at, size_t n) { return std::atoi(stamp.substr(at, n).c_str()); };
  const int64_t days = DaysFromCivil(number(0, 4), static_cast<unsigned>(number(4, 2)),
                                     static_cast<unsigned>(number(6, 2))) +
                       25569;  // 1970-01-01 as a day count from 30 December 1899
  return static_cast<double>(days) +
         (number(8, 2) * 3600 + number(10, 2) * 60 + number(12, 2)) / 86400.0;
}

// The floors' database side: the same Sender and TVDaten rows through one prepared INSERT each,
// in one transaction.
class FloorRows {
 public:
  bool Open(const std::string& database_path) {
    if (sqlite3_open_v2(database_path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      return false;
    }
    sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "DELETE FROM Sender; DELETE FROM TVDaten;", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(
        db_, "INSERT INTO Sender (ID, SenderID, SenderName, IconLink) VALUES (?, ?, ?, ?)", -1,
        &sender_, nullptr);
    sqlite3_prepare_v2(db_,
                       "INSERT INTO TVDaten (ID, sDatum, sZeit, start, eDatum, eZeit, Ende, "
                       "showview, Titel, OTitel, \"Desc\", \"Date\", Categorie, Land, episodenNr, "
                       "subtitel, Credits, Audio) VALUES "
                       "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                       -1, &show_, nullptr);
    return sender_ != nullptr && show_ != nullptr;
  }
  ~FloorRows() {
    sqlite3_finalize(sender_);
    sqlite3_finalize(show_);
    sqlite3_close(db_);
  }
  bool Commit() { return sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK; }

  void Channel(xmlNode* node) {
    const int number = static_cast<int>(channel_numbers_.size()) + 1;
    const std::string id = Attribute(node, "id");
    channel_numbers_.emplace(id, number);
    xmlNode* name = nullptr;
    xmlNode* icon = nullptr;
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
      if (name == nullptr && Named(child, "display-name")) name = child;
      if (icon == nullptr && Named(child, "icon")) icon = child;
    }
    sqlite3_bind_int(sender_, 1, number);
    BindText(sender_, 2, id);
    BindText(sender_, 3, NodeText(name));
    BindText(sender_, 4, icon != nullptr ? Attribute(icon, "src") : "");
    sqlite3_step(sender_);
    sqlite3_reset(sender_);
  }

  void Programme(xmlNode* node) {
    auto found = channel_numbers_.find(Attribute(node, "channel"));
    if (found == channel_numbers_.end()) return;
    xmlNode* first[10] = {};
    xmlNode* second_title = nullptr;
    static const char* const kFields[] = {"title",     "desc",    "date",
                                          "category",  "country", "episode-num",
                                          "sub-title", "audio",   "credits"};
    for (xmlNode* child = node->children; child != nullptr; child = child->next) {
      for (size_t f = 0; f < std::size(kFields); ++f) {
        if (!Named(child, kFields[f])) continue;
        if (first[f] == nullptr) {
          first[f] = child;
        } else if (f == 0 && second_title == nullptr) {
          second_title = child;
        }
      }
    }
    std::string credits;
    if (first[8] != nullptr) {
      for (xmlNode* person = first[8]->children; person != nullptr; person = person->next) {
        if (!credits.empty()) credits += ", ";
        credits += NodeText(person);
      }
    }
    const std::string start = Attribute(node, "start").substr(0, 14);
    const std::string stop = Attribute(node, "stop").substr(0, 14);
    sqlite3_bind_int(show_, 1, found->second);
    BindText(show_, 2, start.substr(6, 2) + "/" + start.substr(4, 2) + "/" + start.substr(0, 4));
    BindText(show_, 3, start.substr(8, 2) + ":" + start.substr(10, 2) + ":" + start.substr(12));
    sqlite3_bind_double(show_, 4, StampDays(start));
    BindText(show_, 5, stop.substr(6, 2) + "/" + stop.substr(4, 2) + "/" + stop.substr(0, 4));
    BindText(show_, 6, stop.substr(8, 2) + ":" + stop.substr(10, 2) + ":" + stop.substr(12));
    sqlite3_bind_double(show_, 7, StampDays(stop));
    BindText(show_, 8, Attribute(node, "showview"));
    BindText(show_, 9, NodeText(first[0]));
    BindText(show_, 10, NodeText(second_title));
    for (int f = 1; f < 7; ++f) BindText(show_, 10 + f, NodeText(first[f]));
    BindText(show_, 17, credits);
    BindText(show_, 18, NodeText(first[7]));
    sqlite3_step(show_);
    sqlite3_reset(show_);
  }

 private:
  static void BindText(sqlite3_stmt* statement, int column, const std::string& text) {
    sqlite3_bind_text(statement, column, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* sender_ = nullptr;
  sqlite3_stmt* show_ = nullptr;
  std::unordered_map<std::string, int> channel_numbers_;
};

constexpr int kFloorOptions = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_COMPACT;

// The DOM floor: the whole file as a tree, then one walk.
bool RunFloor(const std::string& guide_path, const std::string& database_path) {
  xmlDoc* doc = xmlReadFile(guide_path.c_str(), nullptr, kFloorOptions);
  if (doc == nullptr) return false;
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> owner(doc, xmlFreeDoc);
  FloorRows rows;
  if (!rows.Open(database_path)) return false;
  for (xmlNode* node = xmlDocGetRootElement(doc)->children; node != nullptr; node = node->next) {
    if (Named(node, "channel")) rows.Channel(node);
    if (Named(node, "programme")) rows.Programme(node);
  }
  return rows.Commit();
}

// The streaming floor: libxml2's reader, each element below the root expanded, used and skipped.
bool RunStreamingFloor(const std::string& guide_path, const std::string& database_path) {
  xmlTextReader* reader = xmlReaderForFile(guide_path.c_str(), nullptr, kFloorOptions);
  if (reader == nullptr) return false;
  std::unique_ptr<xmlTextReader, decltype(&xmlFreeTextReader)> owner(reader, xmlFreeTextReader);
  FloorRows rows;
  if (!rows.Open(database_path)) return false;
  int rc = xmlTextReaderRead(reader);
  while (rc == 1) {
    if (xmlTextReaderDepth(reader) == 1 && xmlTextReaderNodeType(reader) == 1) {
      xmlNode* node = xmlTextReaderExpand(reader);
      if (node == nullptr) return false;
      if (Named(node, "channel")) rows.Channel(node);
      if (Named(node, "programme")) rows.Programme(node);
      rc = xmlTextReaderNext(reader);
    } else {
      rc = xmlTextReaderRead(reader);
    }
  }
  return rc == 0 && rows.Commit();
}

// ---- measuring ----

struct Measurement {
  double seconds = 0;
  double cpu_seconds = 0;  // user and system
  long peak_kb = 0;
  long baseline_kb = 0;  // resident before fn ran
  bool ok = false;
};

// The resident size of this process now.
long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Runs fn in a child process; its wall time and peak resident memory.
template <typename Fn>
Measurement MeasureInChild(Fn fn) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const long baseline = ResidentKb();
    const auto begin = std::chrono::steady_clock::now();
    const bool ok = fn();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    Measurement result{seconds, cpu, usage.ru_maxrss, baseline, ok};
    if (write(fds[1], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  Measurement result;
  if (pid < 0 || read(fds[0], &result, sizeof result) != static_cast<ssize_t>(sizeof result)) {
    result = {};
  }
  close(fds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  return result;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

int ArgInt(int argc, char** argv, const char* name, int fallback) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return std::atoi(argv[i + 1]);
  }
  return fallback;
}

const char* ArgText(int argc, char** argv, const char* name) {
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
  }
  return nullptr;
}

bool HasFlag(int argc, char** argv, const char* name) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], name) == 0) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  const int channels = ArgInt(argc, argv, "--channels", 150);
  const int days = ArgInt(argc, argv, "--days", 14);
  const int runs = std::max(1, ArgInt(argc, argv, "--runs", 3));
  if (const char* target = ArgText(argc, argv, "--generate")) {
    const GuideSize size = WriteGuide(target, channels, days);
    std::printf("%s: %d channels, %d programmes, %llu bytes\n", target, size.channels,
                size.programmes, static_cast<unsigned long long>(size.bytes));
    return 0;
  }

  const char* keep = ArgText(argc, argv, "--keep");
  const std::string dir = keep != nullptr ? std::string(keep)
                                          : (std::filesystem::temp_directory_path() /
                                             ("guide_import_bench." + std::to_string(getpid())))
                                                .string();
  std::filesystem::create_directories(dir);
  auto fresh_database = [&](const std::string& name) {
    const std::string path = dir + "/" + name;
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-journal");
    tvguide::CreateGuideDatabaseFile(path);
    return path;
  };
  using ImportWay = tvguide::ImportFault (*)(platform::FileSystem&, common::Clock&,
                                             const std::string&, const std::string&);
  auto import_with = [](ImportWay import, const std::string& guide, const std::string& database) {
    return [import, guide, database] {
      platform::FakePlatform fake;
      return import(fake.platform.files, fake.clock, guide, database) ==
             tvguide::ImportFault::kNone;
    };
  };

  // L, and with --xl a guide of four times the channels in the same run.
  struct Size {
    const char* name;
    int channels;
    bool by_time = false;
  };
  std::vector<Size> sizes = {{"L", channels}};
  if (HasFlag(argc, argv, "--xl")) sizes.push_back({"XL", 4 * channels});
  // L with its programmes sorted by time across channels: the pass that holds the rows.
  if (HasFlag(argc, argv, "--by-time")) sizes.push_back({"L by time", channels, true});
  struct Kind {
    const char* name;
    std::vector<double> wall, cpu;
    long above_baseline_kb = 0;
    long peak_kb = 0;
  };
  bool all_ok = true;
  std::string guide;
  const char* const kKindNames[] = {"DOM floor (libxml2 tree + SQLite, one transaction)",
                                    "streaming floor (xmlTextReader + SQLite)",
                                    "ImportGuideTree (the fallback)",
                                    "ImportGuideFile (the one pass)"};
  std::vector<std::vector<Kind>> results(sizes.size());
  std::vector<std::string> guides;
  for (size_t z = 0; z < sizes.size(); ++z) {
    guides.push_back(dir + "/guide-" + std::to_string(z) + ".xml");
    // Written by a child, so that this process, which the measurements fork, stays small.
    MeasureInChild([&] {
      const GuideSize size = WriteGuide(guides.back(), sizes[z].channels, days, sizes[z].by_time);
      std::printf("guide %s: %d channels x %d days, %d programmes, %.1f MB\n", sizes[z].name,
                  size.channels, days, size.programmes, size.bytes / 1e6);
      std::fflush(stdout);
      return true;
    });
    for (const char* name : kKindNames) results[z].push_back({name, {}, {}});
  }
  guide = guides.front();
  // In turns, every size and kind in each round, so that all meet the same load of the machine.
  for (int run = 0; run < runs; ++run) {
    for (size_t z = 0; z < sizes.size(); ++z) {
      for (int k = 0; k < 4; ++k) {
        const std::string database = fresh_database("bench.db");
        const std::string& path = guides[z];
        Measurement m;
        if (k == 0) m = MeasureInChild([&] { return RunFloor(path, database); });
        if (k == 1) m = MeasureInChild([&] { return RunStreamingFloor(path, database); });
        if (k == 2) {
          m = MeasureInChild(import_with(tvguide::ImportGuideTree, path, database));
        }
        if (k == 3) {
          m = MeasureInChild(import_with(tvguide::ImportGuideFile, path, database));
        }
        all_ok = all_ok && m.ok;
        Kind& kind = results[z][static_cast<size_t>(k)];
        kind.wall.push_back(m.seconds);
        kind.cpu.push_back(m.cpu_seconds);
        kind.peak_kb = std::max(kind.peak_kb, m.peak_kb);
        kind.above_baseline_kb = std::max(kind.above_baseline_kb, m.peak_kb - m.baseline_kb);
      }
    }
  }
  for (size_t z = 0; z < sizes.size(); ++z) {
    const std::vector<Kind>& kinds = results[z];
    std::printf(
        "\n| %s, %d runs | median wall | median CPU | peak RSS | peak above the process's "
        "baseline |\n|---|---|---|---|---|\n",
        sizes[z].name, runs);
    for (const Kind& kind : kinds) {
      std::printf("| %s | %.3f s | %.3f s | %ld MiB | %ld MiB |\n", kind.name, Median(kind.wall),
                  Median(kind.cpu), kind.peak_kb / 1024, kind.above_baseline_kb / 1024);
    }
    const double dom = Median(kinds[0].wall);
    std::printf(
        "one pass / DOM floor %.2f, tree / DOM floor %.2f, one pass / streaming floor %.2f\n",
        Median(kinds[3].wall) / dom, Median(kinds[2].wall) / dom,
        Median(kinds[3].wall) / Median(kinds[1].wall));
  }
  if (sizes.size() >= 2 && sizes[1].channels == 4 * channels) {
    std::printf("\nXL / L, median wall (CPU):");
    for (size_t k = 0; k < 4; ++k) {
      std::printf(" %s %.2f (%.2f);",
                  k == 0   ? "DOM floor"
                  : k == 1 ? "streaming floor"
                  : k == 2 ? "tree"
                           : "one pass",
                  Median(results[1][k].wall) / Median(results[0][k].wall),
                  Median(results[1][k].cpu) / Median(results[0][k].cpu));
    }
    std::printf("\n");
  }

  if (keep == nullptr) std::filesystem::remove_all(dir);
  return all_ok ? 0 : 1;
}
