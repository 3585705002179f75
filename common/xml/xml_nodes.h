// The node helpers the document component's files share: texts narrowed from the tree, names as
// written, and the walks below a node.
#ifndef COMMON_XML_XML_NODES_H_
#define COMMON_XML_XML_NODES_H_

#include <libxml/tree.h>
#include <libxml/xmlmemory.h>

#include <string>
#include <string_view>
#include <vector>

namespace common {
namespace internal {

struct XmlCharFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};

inline const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

// The node after node in document order below top: its first child when enter and it has
// children, else the next sibling of it or of its nearest ancestor below top; nullptr after the
// last. The walks enter elements only: an entity reference's children belong to the declaration.
template <typename Node>
Node* NextInDocument(Node* node, const xmlNode* top, bool enter) {
  if (enter && node->children != nullptr) return node->children;
  while (node != nullptr && node != top && node->next == nullptr) node = node->parent;
  if (node == nullptr || node == top) return nullptr;
  return node->next;
}

inline bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text without leading and trailing XML white space, line breaks included.
inline std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// Utf8ToCp1252 with runs of ASCII copied whole; node texts are mostly ASCII.
std::string Narrow(std::string_view utf8);

// The name as written: prefix ":" local name when the node has a prefix.
bool QualifiedNameIs(const xmlNode* node, std::string_view qname);
std::string QualifiedName(const xmlNode* node);

// Text and CDATA below node, in document order, without recursion (trees may be deep).
void AppendDescendantText(const xmlNode* top, std::string& out);

// The elements below top of each name, in document order, in one walk.
void CollectElementsByNames(xmlNode* top, const std::vector<std::string>& qnames,
                            std::vector<std::vector<xmlNode*>>& out);

}  // namespace internal
}  // namespace common

#endif  // COMMON_XML_XML_NODES_H_
