// The import module's one export (tvguide/update/guide_import_call.h): the guide import, loaded
// by the Linux plug-in on its first import.
#include <cstdint>

#include "common/shielded.h"
#include "tvguide/import/guide_import.h"
#include "tvguide/update/guide_import_call.h"

extern "C" __attribute__((visibility("default"))) int32_t meters_import_guide(
    platform::FileSystem* files, common::Clock* clock, const char* guide_path,
    const char* database_path) {
  return common::Shielded<int32_t>(tvguide::kImportThrew, [&] {
    return static_cast<int32_t>(
        tvguide::ImportGuideFile(*files, *clock, std::string(common::TextArg(guide_path)),
                                 std::string(common::TextArg(database_path))));
  });
}
