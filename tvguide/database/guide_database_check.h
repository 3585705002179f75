// Why a guide database file does not open, told without touching the file.
#ifndef TVGUIDE_DATABASE_GUIDE_DATABASE_CHECK_H_
#define TVGUIDE_DATABASE_GUIDE_DATABASE_CHECK_H_

#include <string>

#include "platform/file_system.h"

namespace tvguide {

enum class DatabaseFault {
  kNone,  // it opens and its tables can be read
  kMissing,
  kCannotOpen,    // there, but the database engine cannot open it
  kNotADatabase,  // random bytes, a text file, a damaged header
  kDamaged,       // a database with damaged or missing pages (a truncated file)
  kLocked,        // another program holds it beyond the busy timeout
  kForeign,       // another program's database: tables, none of the guide's
};

// Reads the file as a database, read-only: nothing is created, written or repaired.
DatabaseFault CheckGuideDatabase(platform::FileSystem& files, const std::string& path);

}  // namespace tvguide

#endif  // TVGUIDE_DATABASE_GUIDE_DATABASE_CHECK_H_
