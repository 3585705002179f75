// How the update cycle reaches the guide import (tvguide/import/guide_import.h). The Linux plug-in
// holds no import: the import and the XML libraries it needs are a module of their own beside it,
// loaded on the first import, so that a plug-in that only shows meters never loads them. The
// Windows library and the tests link the import in. The build picks one of the two definitions
// of RunGuideImport (import_linked.cc, import_from_module.cc).
#ifndef TVGUIDE_UPDATE_GUIDE_IMPORT_CALL_H_
#define TVGUIDE_UPDATE_GUIDE_IMPORT_CALL_H_

#include <cstdint>
#include <string>

#include "common/clock.h"
#include "platform/file_system.h"
#include "platform/modules.h"
#include "tvguide/import/import_fault.h"

namespace tvguide {

// ImportGuideFile, wherever the build put it.
ImportFault RunGuideImport(platform::FileSystem& files, common::Clock& clock,
                           const std::string& guide_path, const std::string& database_path);

// At the plug-in's unload, after its last import: what a linked import set up is released. A
// module stays loaded.
void ReleaseGuideImport();

// The import module's file, found in the plug-in's own folder, and its one export:
//   extern "C" int32_t meters_import_guide(platform::FileSystem*, common::Clock*,
//                                          const char* guide_path, const char* database_path);
// It returns ImportGuideFile's fault, or kImportThrew when the import ended by an exception.
inline constexpr const char* kImportModuleName = "Lumorav2.1-import.so";
inline constexpr const char* kImportModuleEntry = "meters_import_guide";
using ImportModuleEntry = int32_t (*)(platform::FileSystem*, common::Clock*, const char*,
                                      const char*);
inline constexpr int32_t kImportThrew = -1;

// The import through the module that modules find. Without the module, or its export, the guide
// cannot be read: kGuideUnusable, told as every guide that does not load. An import that threw
// throws again here, as a linked one would have.
ImportFault ImportThroughModule(platform::Modules& modules, platform::FileSystem& files,
                                common::Clock& clock, const std::string& guide_path,
                                const std::string& database_path);

}  // namespace tvguide

#endif  // TVGUIDE_UPDATE_GUIDE_IMPORT_CALL_H_
