// The guide import: guide.xml becomes the Sender and TVDaten tables.
//
// The guide file is decoded by its own encoding, narrowed to Windows-1252 and cut before its root
// element, so its DOCTYPE is never read. The whole import, clearing included, is one database
// transaction: a guide that does not load, or an import that stops half-way, leaves the previous
// tables whole, and another reader sees either the old guide or the new one.
//
// The file is read in a pass that turns each element into its row as it is parsed
// (tvguide/import/guide_stream_import.h), so memory stays flat however big the guide is; a guide
// of a shape that pass does not read, and a pass that failed, are read again as a tree
// (tvguide/import/guide_tree_import.h), which tells why an import failed. Both give the same
// tables; the way is not the caller's to choose.
#ifndef TVGUIDE_IMPORT_GUIDE_IMPORT_H_
#define TVGUIDE_IMPORT_GUIDE_IMPORT_H_

#include <string>

#include "common/clock.h"
#include "platform/file_system.h"
#include "tvguide/import/import_fault.h"

namespace tvguide {

// Imports the guide file into the database file: kNone when the guide loaded and the new tables
// were committed; otherwise why not, and the tables are as before.
ImportFault ImportGuideFile(platform::FileSystem& files, common::Clock& clock,
                            const std::string& guide_path, const std::string& database_path);

}  // namespace tvguide

#endif  // TVGUIDE_IMPORT_GUIDE_IMPORT_H_
