#include "tvguide/guide_database.h"

#include <atomic>

namespace tvguide {

namespace internal {
struct Connection {};
struct RecordsetState {};
}  // namespace internal

namespace {
std::atomic<int64_t> open_calls{0};
}  // namespace

GuideDatabase::GuideDatabase() = default;
GuideDatabase::~GuideDatabase() { Close(); }
GuideDatabase::GuideDatabase(GuideDatabase&& other) noexcept = default;
GuideDatabase& GuideDatabase::operator=(GuideDatabase&& other) noexcept = default;
bool GuideDatabase::IsOpen() const { return connection_ != nullptr; }
void GuideDatabase::Close() { connection_.reset(); }
void GuideDatabase::TableDefsDelete(std::string_view) {}

Recordset::Recordset() = default;
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset&& other) noexcept = default;
Recordset& Recordset::operator=(Recordset&& other) noexcept = default;
bool Recordset::IsOpen() const { return state_ != nullptr; }
bool Recordset::HasCurrent() const { return false; }
void Recordset::MoveFirst() {}
void Recordset::MoveNext() {}
void Recordset::AddNew() {}
void Recordset::Edit() {}
void Recordset::Update() {}
void Recordset::Close() { state_.reset(); }

GuideDatabase OpenGuideDatabase(const std::string&) {
  ++open_calls;
  return GuideDatabase();
}
bool CreateGuideDatabaseFile(const std::string&) { return false; }
Recordset OpenQuery(GuideDatabase&, std::string_view, int32_t, const std::vector<SqlValue>&) {
  return Recordset();
}
void ExecuteSql(GuideDatabase&, std::string_view, const std::vector<SqlValue>&) {}
int32_t RecordCount(const Recordset&) { return 0; }
int32_t FieldCount(const Recordset&) { return 0; }
std::string FieldText(const Recordset&, int32_t) { return " 0"; }
double FieldNumber(const Recordset&, int32_t) { return 0; }
void SetFieldByName(Recordset&, std::string_view, const SqlValue&) {}
void SetFieldAt(Recordset&, int32_t, const SqlValue&) {}
void SkipRecords(Recordset&, int32_t) {}
int64_t GuideDatabaseOpenCountForTesting() { return open_calls; }
int64_t GuideDatabaseLiveCountForTesting() { return 0; }

}  // namespace tvguide
