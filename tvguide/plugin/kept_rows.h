// Rows of the guide database the show meters read on every call, kept while the file is as it
// was when they were read.
#ifndef TVGUIDE_PLUGIN_KEPT_ROWS_H_
#define TVGUIDE_PLUGIN_KEPT_ROWS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tvguide/database/guide_database.h"

namespace tvguide {

struct KeptRows {
  FileStamp stamp;
  std::vector<std::pair<std::string, std::string>> templates;  // a template's name, its text
  std::optional<std::vector<std::string>> favourites;          // a to z in upper case

  // Forgets the rows unless this open sees the file as it was when they were read.
  void Renew(const GuideDatabase& database) {
    const FileStamp now = database.stamp();
    if (now == stamp) return;
    stamp = now;
    templates.clear();
    favourites.reset();
  }
};

// What a show meter's text was made from besides the records it lists.
struct ShowTextSettings {
  int32_t sender = 0;
  int32_t tp = 0;
  int32_t v = 0;
  int32_t b = 0;
  std::string template_name;
  std::string marker;
  double bound = 0;  // the moment a primetime query starts from
  bool operator==(const ShowTextSettings&) const = default;
};

// A show meter's last looked-up text. Under the same file stamp and settings, a lookup whose
// first records end (as stored) where the kept lookup's did lists the same records: both list
// the channel's records in the same order, each kept or dropped by its end alone.
struct KeptShowText {
  FileStamp stamp;
  ShowTextSettings settings;
  std::vector<double> ends;  // eDatum and eZeit of each record passed
  std::string text;          // OutputText
  std::string mark;          // FavouriteMark
};

}  // namespace tvguide

#endif  // TVGUIDE_PLUGIN_KEPT_ROWS_H_
