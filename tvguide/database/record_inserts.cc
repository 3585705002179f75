// AddRecord: a new record's values bound straight to an INSERT, without the field buffer of
// AddNew and Update, for the writers of many records (the guide import).
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "tvguide/database/fetched_records.h"
#include "tvguide/database/field_values.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/database/guide_database_internal.h"
#include "tvguide/database/sql_statements.h"

namespace tvguide {
namespace {

using internal::ColumnKind;
using internal::RecordInsert;
using internal::RecordsetState;

// The kinds of values (bits by RecordValue::Kind) the column takes as they are, that the
// assignment gives without a conversion.
uint8_t KindsTakenAsTheyAre(ColumnKind kind) {
  uint8_t kinds = 1u << static_cast<unsigned>(RecordValue::Kind::kNull);
  if (kind != ColumnKind::kText) kinds |= 1u << static_cast<unsigned>(RecordValue::Kind::kNumber);
  if (kind == ColumnKind::kText || kind == ColumnKind::kAny) {
    kinds |= 1u << static_cast<unsigned>(RecordValue::Kind::kUtf8);
  }
  return kinds;
}

// The INSERT for these positions: each assigned column once, in the order given. Positions that
// assign one column twice go the way of AddNew, where the last assignment counts.
RecordInsert PlanInsert(RecordsetState& state, std::span<const int32_t> positions, sqlite3* db) {
  RecordInsert plan;
  plan.positions.assign(positions.begin(), positions.end());
  std::vector<uint8_t> seen(state.column_count, 0);
  std::vector<size_t> columns;
  for (size_t i = 0; i < positions.size(); ++i) {
    const int32_t position = positions[i];
    if (position < 0 || static_cast<size_t>(position) >= state.column_count) continue;
    if (seen[position]) return plan;
    seen[position] = 1;
    columns.push_back(static_cast<size_t>(position));
    plan.entries.push_back(i);
    plan.kinds.push_back(state.columns->kinds[position]);
    plan.takes.push_back(KindsTakenAsTheyAre(state.columns->kinds[position]));
  }
  if (plan.entries.empty()) return plan;  // DEFAULT VALUES: left to Update
  plan.statement = internal::Prepare(db, internal::InsertSql(state, columns));
  plan.held.assign(plan.entries.size(), RecordInsert::Held::kNothing);
  plan.held_numbers.assign(plan.entries.size(), 0);
  plan.direct = true;
  return plan;
}

// The INSERT for these positions, planned now unless one of the last few was.
RecordInsert& InsertFor(RecordsetState& state, std::span<const int32_t> positions, sqlite3* db) {
  constexpr size_t kKeptInserts = 4;
  std::vector<RecordInsert>& inserts = state.record_inserts;
  for (auto it = inserts.rbegin(); it != inserts.rend(); ++it) {
    if (std::ranges::equal(it->positions, positions)) return *it;
  }
  if (inserts.size() >= kKeptInserts) inserts.erase(inserts.begin());
  inserts.push_back(PlanInsert(state, positions, db));
  return inserts.back();
}

// The record through AddNew, the field assignments and Update.
void AddThroughFields(Recordset& recordset, std::span<const int32_t> positions,
                      std::span<const RecordValue> values) {
  recordset.AddNew();
  for (size_t i = 0; i < positions.size(); ++i) {
    const RecordValue& value = values[i];
    switch (value.kind) {
      case RecordValue::Kind::kNull:
        SetFieldAt(recordset, positions[i], SqlValue::Null());
        break;
      case RecordValue::Kind::kNumber:
        SetFieldAt(recordset, positions[i], value.number);
        break;
      case RecordValue::Kind::kUtf8:
        SetFieldUtf8At(recordset, positions[i], value.text);
        break;
      case RecordValue::Kind::kText:
        SetFieldAt(recordset, positions[i], value.text);
        break;
    }
  }
  recordset.Update();
}

// Binds parameter index to the value unless it holds it already. The empty text is one static
// string, so that what it holds stays valid.
void BindOnce(RecordInsert& plan, size_t parameter, const RecordValue& value) {
  static constexpr char kEmpty[] = "";
  sqlite3_stmt* statement = plan.statement.get();
  const int index = static_cast<int>(parameter + 1);
  RecordInsert::Held& held = plan.held[parameter];
  switch (value.kind) {
    case RecordValue::Kind::kNull:
      if (held == RecordInsert::Held::kNull) return;
      sqlite3_bind_null(statement, index);
      held = RecordInsert::Held::kNull;
      return;
    case RecordValue::Kind::kNumber:
      // Compared bit for bit: -0 and 0 bind apart.
      if (held == RecordInsert::Held::kNumber &&
          std::memcmp(&plan.held_numbers[parameter], &value.number, sizeof value.number) == 0) {
        return;
      }
      internal::BindNumber(statement, index, value.number, plan.kinds[parameter]);
      held = RecordInsert::Held::kNumber;
      plan.held_numbers[parameter] = value.number;
      return;
    case RecordValue::Kind::kUtf8:
    case RecordValue::Kind::kText:  // never: a Windows-1252 text is converted
      if (value.text.empty()) {
        if (held == RecordInsert::Held::kEmptyText) return;
        sqlite3_bind_text(statement, index, kEmpty, 0, SQLITE_STATIC);
        held = RecordInsert::Held::kEmptyText;
        return;
      }
      sqlite3_bind_text(statement, index, value.text.data(), static_cast<int>(value.text.size()),
                        SQLITE_STATIC);
      held = RecordInsert::Held::kNothing;
      return;
  }
}

}  // namespace

void AddRecord(Recordset& recordset, std::span<const int32_t> positions,
               std::span<const RecordValue> values) {
  RecordsetState* state = recordset.state_.get();
  if (state == nullptr || positions.size() != values.size()) return;
  if (!internal::Writable(*state)) {
    state->pending = RecordsetState::Pending::kNone;
    return;
  }
  internal::Connection& connection = *state->connection;
  RecordInsert& plan = InsertFor(*state, positions, connection.db.get());
  // A conversion, or an INSERT that did not prepare: Update does and tells as it always does.
  // What was bound before the conversion was found stays valid: numbers and no value as they
  // are, texts bound again by the next record.
  bool direct = plan.direct && plan.statement;
  for (size_t parameter = 0; direct && parameter < plan.entries.size(); ++parameter) {
    const RecordValue& value = values[plan.entries[parameter]];
    direct = (plan.takes[parameter] >> static_cast<unsigned>(value.kind)) & 1u;
    if (direct) BindOnce(plan, parameter, value);
  }
  if (!direct) {
    AddThroughFields(recordset, positions, values);
    return;
  }
  state->pending = RecordsetState::Pending::kNone;
  if (!internal::ReadyToWrite(connection)) return;
  connection.NoteWrite();
  sqlite3_stmt* insert = plan.statement.get();
  if (const int rc = sqlite3_step(insert); rc != SQLITE_DONE) connection.NoteWriteError(rc);
  sqlite3_reset(insert);
}

}  // namespace tvguide
