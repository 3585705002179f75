// The records of a recordset: fetched from its query as they are first needed, kept as cells.
#ifndef TVGUIDE_DATABASE_FETCHED_RECORDS_H_
#define TVGUIDE_DATABASE_FETCHED_RECORDS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tvguide/database/guide_database_internal.h"

namespace tvguide::internal {

// Steps the query once; a record found joins the fetched ones. SQLITE_ROW, SQLITE_DONE or the
// error; after anything but SQLITE_ROW the query is finished.
int FetchRecord(RecordsetState& state);

// Fetches up to record index; true when it exists.
bool HasRecord(RecordsetState& state, size_t index);

// The number of records. Past the first few, records are counted rather than fetched: reading
// every column of every record costs more than the query.
size_t CountRecords(RecordsetState& state);

const Cell* CellAt(RecordsetState& state, size_t row, size_t column);
// The cell's bytes as stored: UTF-8 for a text read from the file.
std::string_view CellBytes(const RecordsetState& state, const Cell& cell);
// The cell's text in Windows-1252.
std::string CellText(const RecordsetState& state, const Cell& cell);
FieldValue CellValue(const RecordsetState& state, const Cell& cell);
// Replaces the cell at row and column with the value.
void StoreCell(RecordsetState& state, size_t row, size_t column, const FieldValue& value);

// The field at position of the current record; null without one.
const Cell* CurrentField(RecordsetState* state, int32_t position);

// True when the recordset can store records: updatable, on a connection still open.
bool Writable(const RecordsetState& state);

}  // namespace tvguide::internal

#endif  // TVGUIDE_DATABASE_FETCHED_RECORDS_H_
