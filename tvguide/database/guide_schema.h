// The tables of the guide database TV.mdb. Readers address TVDaten, Sender, Config and Template
// by column position, so the column order is part of the file format.
#ifndef TVGUIDE_DATABASE_GUIDE_SCHEMA_H_
#define TVGUIDE_DATABASE_GUIDE_SCHEMA_H_

#include <array>
#include <string_view>

namespace tvguide {

inline constexpr std::array<std::string_view, 7> kGuideTables = {
    "Config", "Template", "Favorit", "Sender", "TVDaten", "EmptyS", "EmptyT"};

// The statements that create every table and index of an empty guide, in order.
// Declared types tell the database layer how to convert assigned values: TEXT, INTEGER, DATE,
// TIME, DATETIME; the first column of Template is the automatic key.
const std::array<std::string_view, 13>& GuideSchemaStatements();

}  // namespace tvguide

#endif  // TVGUIDE_DATABASE_GUIDE_SCHEMA_H_
