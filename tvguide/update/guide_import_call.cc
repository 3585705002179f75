/*
 * Carries an import across the module's C interface and turns the plain integer it returns into an
 * ImportFault or an exception.
 */
#include "tvguide/update/guide_import_call.h"

#include <stdexcept>

namespace tvguide {

ImportFault ImportThroughModule(platform::Modules& modules, platform::FileSystem& files,
                                common::Clock& clock, const std::string& guide_path,
                                const std::string& database_path) {
  // The cast is unchecked: ImportModuleEntry must match the signature the module really exports.
  auto entry =
      reinterpret_cast<ImportModuleEntry>(modules.Find(kImportModuleName, kImportModuleEntry));
  if (entry == nullptr) return ImportFault::kGuideUnusable;
  const int32_t fault = entry(&files, &clock, guide_path.c_str(), database_path.c_str());
  // Tested before the range check, so that an import that threw is not reported as an unusable
  // guide.
  if (fault == kImportThrew) throw std::runtime_error("the guide import failed");
  // A module of another build may know faults this one does not.
  if (fault < static_cast<int32_t>(ImportFault::kNone) ||
      fault > static_cast<int32_t>(ImportFault::kWriteFailed)) {
    return ImportFault::kGuideUnusable;
  }
  return static_cast<ImportFault>(fault);
}

}  // namespace tvguide
