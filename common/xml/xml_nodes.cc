/*
 * Reads names and texts from libxml2 nodes and finds elements below a node. Both walks start at
 * top's first child, so top itself is never matched. Results stay UTF-8 until Narrow converts
 * them.
 */
#include "common/xml/xml_nodes.h"

#include "common/code_page.h"

namespace common {
namespace internal {

std::string Narrow(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    size_t run = pos;
    while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) < 0x80) ++run;
    out.append(utf8, pos, run - pos);
    pos = run;
    // DecodeUtf8 has to move pos past the character, or the loop would not end.
    if (pos < utf8.size()) out += CodePointToCp1252(DecodeUtf8(utf8, pos));
  }
  return out;
}

bool QualifiedNameIs(const xmlNode* node, std::string_view qname) {
  std::string_view local = node->name == nullptr ? "" : Chars(node->name);
  if (node->ns != nullptr && node->ns->prefix != nullptr) {
    std::string_view prefix = Chars(node->ns->prefix);
    // The length test keeps the colon's index in range: "dc:date" needs 2 + 1 + 4 = 7 bytes.
    return qname.size() == prefix.size() + 1 + local.size() && qname.starts_with(prefix) &&
           qname[prefix.size()] == ':' && qname.ends_with(local);
  }
  // Elements in a default namespace have no prefix and match here too.
  return qname == local;
}

std::string QualifiedName(const xmlNode* node) {
  std::string name;
  if (node->ns != nullptr && node->ns->prefix != nullptr) {
    name = Chars(node->ns->prefix);
    name += ':';
  }
  if (node->name != nullptr) name += Chars(node->name);
  return name;
}

void AppendDescendantText(const xmlNode* top, std::string& out) {
  for (const xmlNode* node = top->children; node != nullptr;
       node = NextInDocument(node, top, node->type == XML_ELEMENT_NODE)) {
    if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) &&
        node->content != nullptr) {
      out += Chars(node->content);
    }
  }
}

void CollectElementsByNames(xmlNode* top, const std::vector<std::string>& qnames,
                            std::vector<std::vector<xmlNode*>>& out) {
  // Earlier results are dropped; out[i] belongs to qnames[i], empty without a match.
  out.assign(qnames.size(), {});
  for (xmlNode* node = top->children; node != nullptr;
       node = NextInDocument(node, top, node->type == XML_ELEMENT_NODE)) {
    if (node->type != XML_ELEMENT_NODE) continue;
    for (size_t i = 0; i < qnames.size(); ++i) {
      // No break here: with "*" and "item" both asked for, an item element goes into both lists.
      if (qnames[i] == "*" || QualifiedNameIs(node, qnames[i])) out[i].push_back(node);
    }
  }
}

}  // namespace internal
}  // namespace common
