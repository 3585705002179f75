/*
 * Checks the call that runs a guide import through a loaded module and turns the module's integer
 * answer into an ImportFault. A fake module table offers FakeEntry as the export; it records its
 * arguments in last_call and returns entry_answer. Both are globals because a plain function
 * pointer carries no state, so they are reset before each row.
 */
#include "tvguide/update/guide_import_call.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/fake/fake_platform.h"

namespace tvguide {
namespace {

// What the module's entry was handed, and what it answers.
struct EntryCall {
  // Still null after a call if the entry was never reached.
  platform::FileSystem* files = nullptr;
  common::Clock* clock = nullptr;
  std::string guide;
  std::string database;
};
EntryCall last_call;
int32_t entry_answer = 0;

// The export travels as a void pointer, so the compiler cannot notice if this signature drifts
// from the one the caller uses.
int32_t FakeEntry(platform::FileSystem* files, common::Clock* clock, const char* guide,
                  const char* database) {
  last_call = {files, clock, guide, database};
  return entry_answer;
}

struct ModuleRow {
  const char* what;
  bool module;  // the module is found
  bool entry;   // and has the export
  int32_t answer;
  ImportFault fault;
};

// Answers outside the known faults, here 99 and -2, become kGuideUnusable, just like a missing
// module or export.
TEST(GuideImportCallTest, ModuleAnswersBecomeFaults) {
  const ModuleRow rows[] = {
      {"no module", false, false, 0, ImportFault::kGuideUnusable},
      {"module without the export", true, false, 0, ImportFault::kGuideUnusable},
      {"imported", true, true, 0, ImportFault::kNone},
      {"locked", true, true, static_cast<int32_t>(ImportFault::kLocked), ImportFault::kLocked},
      {"last fault", true, true, static_cast<int32_t>(ImportFault::kWriteFailed),
       ImportFault::kWriteFailed},
      {"a fault this build does not know", true, true, 99, ImportFault::kGuideUnusable},
      {"negative", true, true, -2, ImportFault::kGuideUnusable},
  };
  platform::FakePlatform fake;
  for (const ModuleRow& row : rows) {
    SCOPED_TRACE(row.what);
    platform::FakeModules modules;
    if (row.module) {
      // Indexing alone registers the module, which gives the second row a module with no export.
      auto& exports = modules.modules[kImportModuleName];
      if (row.entry) exports[kImportModuleEntry] = reinterpret_cast<void*>(&FakeEntry);
    }
    last_call = {};
    entry_answer = row.answer;
    EXPECT_EQ(ImportThroughModule(modules, fake.files, fake.clock, "/tv/guide.xml", "/db/TV.mdb"),
              row.fault);
    if (row.entry) {
      EXPECT_EQ(last_call.files, &fake.files);
      EXPECT_EQ(last_call.clock, &fake.clock);
      EXPECT_EQ(last_call.guide, "/tv/guide.xml");
      EXPECT_EQ(last_call.database, "/db/TV.mdb");
    } else {
      EXPECT_EQ(last_call.files, nullptr);
    }
  }

  // An import that ended by an exception in the module goes on as one in the plug-in would.
  platform::FakeModules modules;
  modules.modules[kImportModuleName][kImportModuleEntry] = reinterpret_cast<void*>(&FakeEntry);
  entry_answer = kImportThrew;
  EXPECT_ANY_THROW(ImportThroughModule(modules, fake.files, fake.clock, "g", "d"));
}

}  // namespace
}  // namespace tvguide
