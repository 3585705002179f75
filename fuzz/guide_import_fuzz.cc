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
#include "tvguide/guide_import.h"

namespace {

constexpr char kOldGuide[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<tv><channel id=\"old.1\"><display-name>Alt</display-name></channel>"
    "<programme start=\"20261222200000 +0100\" stop=\"20261222210000 +0100\" channel=\"old.1\">"
    "<title>Alte Sendung</title></programme></tv>\n";

// Every row of both tables, and the integrity check's answer.
std::string Contents(const std::string& database) {
  std::string text;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "(cannot open)";
  }
  for (const char* sql : {"PRAGMA integrity_check", "SELECT * FROM Sender ORDER BY _rowid_",
                          "SELECT * FROM TVDaten ORDER BY _rowid_"}) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
      text += std::string("error: ") + sqlite3_errmsg(db) + "\n";
      continue;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const unsigned char* value = sqlite3_column_text(statement, i);
        text += value ? reinterpret_cast<const char*>(value) : "NULL";
        text += '|';
      }
      text += '\n';
    }
    sqlite3_finalize(statement);
    text += "--\n";
  }
  sqlite3_close(db);
  return text;
}

bool IntegrityOk(const std::string& contents) { return contents.rfind("ok|\n--\n", 0) == 0; }

struct Fixture {
  Fixture() {
    const std::string guide = folder + "/old.xml";
    FUZZ_CHECK(fuzzing::WriteFile(guide, kOldGuide));
    FUZZ_CHECK(fuzzing::WriteFile(old_database, ""));
    FUZZ_CHECK(tvguide::ImportGuideFile(platform.files, platform.clock, guide, old_database));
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
std::string ImportInto(Fixture& fixture, const std::string& guide,
                       tvguide::ChannelExtraction extraction) {
  const std::string database = fixture.folder + "/TV.mdb";
  const std::string fresh = fixture.folder + "/fresh.mdb";
  FUZZ_CHECK(fuzzing::WriteFile(database, fixture.old_bytes));
  FUZZ_CHECK(fuzzing::WriteFile(fresh, ""));
  const bool imported = static_cast<bool>(tvguide::ImportGuideFile(
      fixture.platform.files, fixture.platform.clock, guide, database, extraction));
  const std::string contents = Contents(database);
  FUZZ_CHECK(IntegrityOk(contents));
  const bool fresh_imported = static_cast<bool>(tvguide::ImportGuideFile(
      fixture.platform.files, fixture.platform.clock, guide, fresh, extraction));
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
  const std::string indexed = ImportInto(fixture, guide, tvguide::ChannelExtraction::kIndexed);
  const std::string transformed =
      ImportInto(fixture, guide, tvguide::ChannelExtraction::kStylesheet);
  FUZZ_CHECK(indexed == transformed);
  return 0;
}
