// The guide import of any guide.xml, through the public import function, by both ways of taking
// out each channel's programmes. Each import goes into a copy of a database that already holds a
// guide; afterwards the database passes SQLite's integrity check and holds either that old guide
// (a failed import) or exactly what the same import gives in an empty database (never a mix),
// and both ways give the same tables.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/fake/fake_platform.h"
#include "tests/support/guide_contents.h"
#include "tests/tvguide/import/channel_stylesheet.h"
#include "tvguide/import/guide_import.h"
#include "tvguide/import/guide_tree_import.h"

namespace {

constexpr char kOldGuide[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<tv><channel id=\"old.1\"><display-name>Alt</display-name></channel>"
    "<programme start=\"20261222200000 +0100\" stop=\"20261222210000 +0100\" channel=\"old.1\">"
    "<title>Alte Sendung</title></programme></tv>\n";

std::string Contents(const std::string& database) {
  return testing_support::GuideContents(database);
}

bool IntegrityOk(const std::string& contents) {
  return testing_support::GuideIntegrityOk(contents);
}

struct Fixture {
  Fixture() {
    const std::string guide = folder + "/old.xml";
    FUZZ_CHECK(fuzzing::WriteFile(guide, kOldGuide));
    FUZZ_CHECK(fuzzing::WriteFile(old_database, ""));
    FUZZ_CHECK(tvguide::ImportGuideFile(platform.files, platform.clock, guide, old_database) ==
               tvguide::ImportFault::kNone);
    old_bytes = fuzzing::ReadFile(old_database);
    old_contents = Contents(old_database);
    FUZZ_CHECK(IntegrityOk(old_contents));
  }
  platform::FakePlatform platform;
  std::string folder = fuzzing::TempFolder();
  std::string old_database = folder + "/old.mdb";
  std::string old_bytes;
  std::string old_contents;
};

// What the import of the guide gives: into the old guide's copy, and into an empty database.
using ImportWay = tvguide::ImportFault (*)(platform::FileSystem&, common::Clock&,
                                           const std::string&, const std::string&);

std::string ImportInto(Fixture& fixture, const std::string& guide, ImportWay import) {
  const std::string database = fixture.folder + "/TV.mdb";
  const std::string fresh = fixture.folder + "/fresh.mdb";
  FUZZ_CHECK(fuzzing::WriteFile(database, fixture.old_bytes));
  FUZZ_CHECK(fuzzing::WriteFile(fresh, ""));
  const bool imported = import(fixture.platform.files, fixture.platform.clock, guide, database) ==
                        tvguide::ImportFault::kNone;
  const std::string contents = Contents(database);
  FUZZ_CHECK(IntegrityOk(contents));
  const bool fresh_imported = import(fixture.platform.files, fixture.platform.clock, guide,
                                     fresh) == tvguide::ImportFault::kNone;
  FUZZ_CHECK(imported == fresh_imported);
  if (imported) {
    FUZZ_CHECK(contents == Contents(fresh));
  } else {
    FUZZ_CHECK(contents == fixture.old_contents);
  }
  return contents;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture fixture;
  const std::string guide = fixture.folder + "/guide.xml";
  FUZZ_CHECK(
      fuzzing::WriteFile(guide, std::string_view(reinterpret_cast<const char*>(data), size)));
  // The product's import, the tree it falls back to and the per-channel stylesheets all give the
  // same tables; the stylesheets only under a plain tv root, the one shape their patterns read.
  const std::string product = ImportInto(fixture, guide, tvguide::ImportGuideFile);
  const std::string tree = ImportInto(fixture, guide, tvguide::ImportGuideTree);
  FUZZ_CHECK(product == tree);
  common::XmlDocument document;
  if (tvguide::ReadGuideDocument(fixture.platform.files, document, guide) &&
      tvguide::ChannelProgrammeIndex(document).usable()) {
    FUZZ_CHECK(tree == ImportInto(fixture, guide, tvguide::ImportGuideThroughStylesheets));
  }
  return 0;
}
