// The guide import in one pass over the file: the file is read and decoded in pieces, and each
// channel and programme element becomes its row as soon as it has been parsed, so memory stays
// flat however big the guide is. The rows are those the tree import gives, decided by the same
// functions (tvguide/guide_import.h).
#ifndef TVGUIDE_GUIDE_STREAM_IMPORT_H_
#define TVGUIDE_GUIDE_STREAM_IMPORT_H_

#include <string>

#include "common/clock.h"
#include "platform/file_system.h"

namespace tvguide {

// Imports the guide file into the database in one transaction; true when the new tables were
// committed. False leaves the tables as they were: the guide did not load, a write failed, or the
// guide has a shape one pass does not model; the tree import then handles it. One pass takes a
// guide in UTF-8, ISO-8859-1 or Windows-1252 whose root is a plain tv element and which has:
//   - channel and programme elements only right below the root,
//   - every channel before the first programme, no two channels that take the same programmes,
//   - the programmes of each channel together, the channels in the order of their elements.
bool StreamGuideFile(platform::FileSystem& files, common::Clock& clock,
                     const std::string& guide_path, const std::string& database_path);

}  // namespace tvguide

#endif  // TVGUIDE_GUIDE_STREAM_IMPORT_H_
