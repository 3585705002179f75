// Which guide.xml the database holds: a Config row of its own (item 20090) whose value is the
// file's identity (its write time to the millisecond). A database without the row (written
// before the row existed, or never imported) does not say which guide it holds.
#ifndef TVGUIDE_DATABASE_IMPORTED_GUIDE_H_
#define TVGUIDE_DATABASE_IMPORTED_GUIDE_H_

#include <optional>
#include <string>

namespace tvguide {

inline constexpr int kImportedGuideItem = 20090;

// The identity the last import stored; nullopt without the row or an open file.
std::optional<std::string> ReadImportedGuide(const std::string& database_path);

// Replaces the row; false when it did not reach the file.
bool WriteImportedGuide(const std::string& database_path, const std::string& identity);

}  // namespace tvguide

#endif  // TVGUIDE_DATABASE_IMPORTED_GUIDE_H_
