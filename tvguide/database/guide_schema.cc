#include "tvguide/database/guide_schema.h"

namespace tvguide {

// Texts compare without regard to the case of A to Z, as the plug-in's queries expect. EmptyS and
// EmptyT carry the definitions (indexes included) that Sender and TVDaten are recreated from.
const std::array<std::string_view, 13>& GuideSchemaStatements() {
  static constexpr std::array<std::string_view, 13> kStatements = {
      R"(CREATE TABLE "Config" ("FN" TEXT COLLATE NOCASE, "Wert" TEXT COLLATE NOCASE))",
      R"(CREATE TABLE "Template" ("ID" INTEGER PRIMARY KEY AUTOINCREMENT,)"
      R"( "Template" TEXT COLLATE NOCASE, "TemplateValue" TEXT COLLATE NOCASE))",
      R"(CREATE TABLE "Favorit" ("Fav" TEXT COLLATE NOCASE))",
      R"(CREATE TABLE "Sender" ("ID" INTEGER, "SenderID" TEXT COLLATE NOCASE,)"
      R"( "SenderName" TEXT COLLATE NOCASE, "IconLink" TEXT COLLATE NOCASE))",
      R"(CREATE TABLE "TVDaten" ("ID" INTEGER, "sDatum" DATE, "sZeit" TIME, "eDatum" DATE,)"
      R"( "eZeit" TIME, "showview" TEXT COLLATE NOCASE, "Titel" TEXT COLLATE NOCASE,)"
      R"( "Desc" TEXT COLLATE NOCASE, "Date" TEXT COLLATE NOCASE, "Land" TEXT COLLATE NOCASE,)"
      R"( "Categorie" TEXT COLLATE NOCASE, "Credits" TEXT COLLATE NOCASE,)"
      R"( "episodenNr" TEXT COLLATE NOCASE, "subtitel" TEXT COLLATE NOCASE, "start" DATETIME,)"
      R"( "Ende" DATETIME, "Audio" TEXT COLLATE NOCASE, "OTitel" TEXT COLLATE NOCASE))",
      R"(CREATE TABLE "EmptyS" ("ID" INTEGER, "SenderID" TEXT COLLATE NOCASE,)"
      R"( "SenderName" TEXT COLLATE NOCASE, "IconLink" TEXT COLLATE NOCASE))",
      R"(CREATE TABLE "EmptyT" ("ID" INTEGER, "sDatum" DATE, "sZeit" TIME, "eDatum" DATE,)"
      R"( "eZeit" TIME, "showview" TEXT COLLATE NOCASE, "Titel" TEXT COLLATE NOCASE,)"
      R"( "Desc" TEXT COLLATE NOCASE, "Date" TEXT COLLATE NOCASE, "Land" TEXT COLLATE NOCASE,)"
      R"( "Categorie" TEXT COLLATE NOCASE, "Credits" TEXT COLLATE NOCASE,)"
      R"( "episodenNr" TEXT COLLATE NOCASE, "subtitel" TEXT COLLATE NOCASE, "start" DATETIME,)"
      R"( "Ende" DATETIME, "Audio" TEXT COLLATE NOCASE, "OTitel" TEXT COLLATE NOCASE))",
      R"(CREATE INDEX "Sender_ID" ON "Sender" ("ID"))",
      R"(CREATE INDEX "TVDaten_ID_sDatum_sZeit" ON "TVDaten" ("ID", "sDatum", "sZeit"))",
      R"(CREATE INDEX "EmptyS_ID" ON "EmptyS" ("ID"))",
      R"(CREATE INDEX "EmptyT_ID_sDatum_sZeit" ON "EmptyT" ("ID", "sDatum", "sZeit"))",
      // The programme search lists every programme by its start.
      R"(CREATE INDEX "TVDaten_sDatum_sZeit" ON "TVDaten" ("sDatum", "sZeit"))",
      R"(CREATE INDEX "EmptyT_sDatum_sZeit" ON "EmptyT" ("sDatum", "sZeit"))",
  };
  return kStatements;
}

}  // namespace tvguide
