// Which guide.xml the database holds: a Config row of its own (item 20090) whose value is the
// file's identity (its write time to the millisecond). A database without the row (written
// before the row existed, or never imported) does not say which guide it holds.
#ifndef TVGUIDE_DATABASE_IMPORTED_GUIDE_H_
#define TVGUIDE_DATABASE_IMPORTED_GUIDE_H_

#include <optional>
#include <string>

#include "tvguide/database/guide_database.h"

namespace tvguide {

inline constexpr int kImportedGuideItem = 20090;

struct ImportedGuide {
  bool readable = false;  // the file opened and the row could be looked for (not locked away)
  std::optional<std::string> identity;  // nullopt without the row
};

// The identity the last import stored.
ImportedGuide ReadImportedGuide(const std::string& database_path);

// Replaces the row; kNone when it reached the file. A file that does not open (right after an
// import: held by another connection) is kLocked.
WriteFailure WriteImportedGuide(const std::string& database_path, const std::string& identity);

}  // namespace tvguide

#endif  // TVGUIDE_DATABASE_IMPORTED_GUIDE_H_
