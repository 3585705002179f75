#include "tvguide/import/guide_import.h"

#include "tvguide/import/guide_stream_import.h"
#include "tvguide/import/guide_tree_import.h"

namespace tvguide {

ImportFault ImportGuideFile(platform::FileSystem& files, common::Clock& clock,
                            const std::string& guide_path, const std::string& database_path) {
  switch (StreamGuideFile(files, clock, guide_path, database_path)) {
    case StreamOutcome::kImported:
      return ImportFault::kNone;
    case StreamOutcome::kRefused:
      return ImportFault::kGuideUnusable;
    case StreamOutcome::kNeedsTree:
      break;
  }
  // A guide that the pass cannot take, or an import that failed on the way, is read again as a
  // tree: never imported differently, and a failure is told as the tree import tells it.
  return ImportGuideTree(files, clock, guide_path, database_path);
}

}  // namespace tvguide
