// The import in its module: the Linux plug-in.
#include "tvguide/update/guide_import_call.h"

namespace tvguide {

ImportFault RunGuideImport(platform::FileSystem& files, common::Clock& clock,
                           const std::string& guide_path, const std::string& database_path) {
  return ImportThroughModule(platform::NativeModules(), files, clock, guide_path, database_path);
}

void ReleaseGuideImport() {}

}  // namespace tvguide
