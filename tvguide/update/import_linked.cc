// The import linked into the library: the Windows plug-in and the tests.
#include "common/xml/xml_parse.h"
#include "tvguide/import/guide_import.h"
#include "tvguide/update/guide_import_call.h"

namespace tvguide {

ImportFault RunGuideImport(platform::FileSystem& files, common::Clock& clock,
                           const std::string& guide_path, const std::string& database_path) {
  return ImportGuideFile(files, clock, guide_path, database_path);
}

void ReleaseGuideImport() { common::ReleaseXmlLibraries(); }

}  // namespace tvguide
