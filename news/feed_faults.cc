#include "news/feed_faults.h"

#include <string_view>

#include "common/ascii_text.h"
#include "common/xml/xml_document.h"
#include "include/meter_plugin.h"

namespace news {

bool TakesFeed(const common::XmlDocument& document) {
  if (document.IsEmpty()) return false;
  if (document.RecoveredFault().empty()) return true;
  const std::string root = document.DocumentElement().Name();
  // The local name: rdf:RDF is an RDF feed's root, whatever its prefix.
  const std::string_view name = std::string_view(root).substr(root.rfind(':') + 1);
  if (name != "rss" && name != "RDF" && name != "feed") return false;
  // What was read must store as a document that loads again, as the cache file is reloaded: a
  // misplaced declaration or an undeclared prefix read as written would not.
  common::XmlDocument stored;
  return stored.LoadBytes(document.SavedText());
}

void TellFeedFault(Plugin& plugin, int32_t site_index, const std::string& fault) {
  const NewsSite* site = plugin.FindSiteRecord(site_index);
  if (site == nullptr) return;
  const std::string name(common::TrimBlanks(site->name));
  plugin.platform.host.Send(plugin.HostWindow, kHostFeedFaultMessage,
                            reinterpret_cast<intptr_t>(name.c_str()),
                            reinterpret_cast<intptr_t>(fault.c_str()));
}

}  // namespace news
