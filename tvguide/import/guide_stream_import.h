// The guide import in a pass over the file: the file is read and decoded in pieces, the parser's
// events give each channel and programme element's values without a tree
// (tvguide/import/guide_element_reader.h), and each becomes its row as soon as it has ended, so
// memory stays flat however big the guide is. The rows are those the tree import gives, decided by
// the same functions (tvguide/import/programme_rows.h).
#ifndef TVGUIDE_IMPORT_GUIDE_STREAM_IMPORT_H_
#define TVGUIDE_IMPORT_GUIDE_STREAM_IMPORT_H_

#include <cstddef>
#include <string>

#include "common/clock.h"
#include "platform/file_system.h"

namespace tvguide {

// What the one pass made of a guide: imported and committed; refused as the tree import refuses
// it (a text longer than the parser takes); or left to the tree import, with the tables as they
// were.
enum class StreamOutcome { kImported, kRefused, kNeedsTree };

// Imports the guide file into the database in one transaction. A guide is left to the tree
// import when it did not load, a write failed, or it has a shape these passes do not model
// (another encoding than UTF-8, ISO-8859-1 or Windows-1252, channel or programme elements below
// other elements, a root other than a plain tv element). A guide whose channels all come before
// its programmes takes one pass in flat memory, whatever the order of the programmes; programmes
// before or between channels take a second pass that holds their rows in a temporary table.
StreamOutcome StreamGuideFile(platform::FileSystem& files, common::Clock& clock,
                              const std::string& guide_path, const std::string& database_path);

// The file's bytes reach the pass in pieces of 1 MiB; tests and the fuzz target choose other
// sizes so that the cuts between pieces fall elsewhere in small guides.
inline constexpr size_t kGuidePieceBytes = size_t{1} << 20;
StreamOutcome StreamGuideFileInPieces(platform::FileSystem& files, common::Clock& clock,
                                      const std::string& guide_path,
                                      const std::string& database_path, size_t piece_bytes);

}  // namespace tvguide

#endif  // TVGUIDE_IMPORT_GUIDE_STREAM_IMPORT_H_
