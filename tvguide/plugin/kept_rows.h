// Rows of the guide database the show meters read on every call, kept while the file is as it
// was when they were read.
#ifndef TVGUIDE_PLUGIN_KEPT_ROWS_H_
#define TVGUIDE_PLUGIN_KEPT_ROWS_H_

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tvguide/database/guide_database.h"

namespace tvguide {

struct KeptRows {
  FileStamp stamp;
  std::vector<std::pair<std::string, std::string>> templates;  // a template's name, its text
  std::optional<std::vector<std::string>> favourites;  // a to z in upper case

  // Forgets the rows unless this open sees the file as it was when they were read.
  void Renew(const GuideDatabase& database) {
    const FileStamp now = database.stamp();
    if (now == stamp) return;
    stamp = now;
    templates.clear();
    favourites.reset();
  }
};

}  // namespace tvguide

#endif  // TVGUIDE_PLUGIN_KEPT_ROWS_H_
