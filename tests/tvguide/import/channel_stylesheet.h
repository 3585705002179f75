// The per-channel extraction the guide import was first written with: one stylesheet run over the
// whole guide for each channel. The import's channel index must give what it gives; tests and the
// fuzz target hold the product to it.
#ifndef TESTS_TVGUIDE_IMPORT_CHANNEL_STYLESHEET_H_
#define TESTS_TVGUIDE_IMPORT_CHANNEL_STYLESHEET_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/xml/xml_document.h"
#include "platform/file_system.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/import/import_fault.h"

namespace tvguide {

// The stylesheet that extracts one channel and its programmes from a guide. The id is escaped
// for the attribute and written as a safe XPath literal; an id without ' " & < gives the plain
// text.
std::string ChannelStylesheet(std::string_view channel_id);

// Fills channel_document with the stylesheet's output for the id (through stylesheet_document):
// one channel element with that id gives it and its programmes in file order; none or several
// give an empty document.
void ExtractChannelDocument(const common::XmlDocument& guide,
                            common::XmlDocument& stylesheet_document,
                            common::XmlDocument& channel_document, std::string_view channel_id);

// Appends one TVDaten row per programme element of the channel document.
void ImportChannelProgrammes(GuideDatabase& database, const common::XmlDocument& channel_document,
                             int32_t channel_index, common::Clock& clock);

// The whole import with each channel's programmes taken through its stylesheet.
ImportFault ImportGuideThroughStylesheets(platform::FileSystem& files, common::Clock& clock,
                                          const std::string& guide_path,
                                          const std::string& database_path);

}  // namespace tvguide

#endif  // TESTS_TVGUIDE_IMPORT_CHANNEL_STYLESHEET_H_
