#include "tvguide/guide_import.h"

#include "tvguide/plugin.h"

namespace tvguide {

bool ReadGuideDocument(platform::FileSystem&, common::XmlDocument&, const std::string&) {
  return false;
}
std::string XmlNodeText(const common::XmlDocument&, std::string_view, int32_t, std::string_view,
                        int32_t) {
  return "";
}
std::string XmlNodeAttribute(const common::XmlDocument&, std::string_view, int32_t,
                             std::string_view, int32_t, std::string_view) {
  return "";
}
bool ImportGuide(Plugin&) { return false; }
bool ImportGuideFile(platform::FileSystem&, const std::string&, const std::string&) {
  return false;
}
void ClearGuideTables(GuideDatabase&) {}
std::string ChannelStylesheet(std::string_view) { return ""; }
void ExtractChannelDocument(const common::XmlDocument&, common::XmlDocument&, common::XmlDocument&,
                            std::string_view) {}
ChannelProgrammeIndex::ChannelProgrammeIndex(const common::XmlDocument&) {}
common::XmlNodeList ChannelProgrammeIndex::ProgrammesOf(std::string_view) const { return {}; }
void ImportChannelProgrammes(GuideDatabase&, const common::XmlDocument&, int32_t) {}
void ImportProgrammeList(Recordset&, const common::XmlNodeList&, int32_t) {}
std::string JoinCredits(const common::XmlNode&) { return ""; }
std::string GuideStamp(std::string_view attribute) { return std::string(attribute.substr(0, 14)); }
std::string StampDateText(std::string_view) { return ""; }
std::string StampTimeText(std::string_view) { return ""; }

}  // namespace tvguide
