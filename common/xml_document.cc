/*
 * Parses XML into a libxml2 tree and answers questions about it: names, texts, attributes, pattern
 * queries, saving and XSLT transforms. The loading methods all end in ParseUtf8, which sets tree_
 * only after a complete parse; otherwise Fail leaves a code and a reason and no tree. Node handles
 * and lists carry a share of the tree, so they stay usable after the document loads something
 * else. The tree and the patterns are UTF-8 inside, while names, patterns and node texts cross the
 * interface in Windows-1252. Patterns other than a bare name are rewritten by PatternToXPath and
 * run in one XPath context kept with the tree.
 */
#include "common/xml_document.h"

#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "common/code_page.h"
#include "common/xml_parse.h"

namespace common {

namespace {

using internal::IgnoreStructuredError;
using internal::QuietErrors;
using internal::TextGuard;
using internal::XmlTree;

// The deleters from here on let unique_ptr own what the C libraries allocate, so that every early
// return frees it with the matching library call.
struct XPathObjectFree {
  void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};
struct XmlCharFree {
  void operator()(xmlChar* text) const { xmlFree(text); }
};
struct XmlBufferFree {
  void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};
struct OutputBufferClose {
  void operator()(xmlOutputBuffer* buffer) const { xmlOutputBufferClose(buffer); }
};
struct StylesheetFree {
  void operator()(xsltStylesheet* style) const { xsltFreeStylesheet(style); }
};
struct TransformContextFree {
  void operator()(xsltTransformContext* context) const { xsltFreeTransformContext(context); }
};

// Utf8ToCp1252 with runs of ASCII copied whole; node texts are mostly ASCII.
std::string Narrow(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  size_t pos = 0;
  while (pos < utf8.size()) {
    // Each round copies one run of ASCII, possibly empty, and then converts one character. The
    // loop relies on DecodeUtf8 to move pos past that character; a text "ab" followed by one
    // accented letter takes a single round.
    size_t run = pos;
    while (run < utf8.size() && static_cast<unsigned char>(utf8[run]) < 0x80) ++run;
    out.append(utf8, pos, run - pos);
    pos = run;
    if (pos < utf8.size()) out += CodePointToCp1252(DecodeUtf8(utf8, pos));
  }
  return out;
}

const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }
// The pointer refers to text's own buffer, so text must outlive the call it is passed to.
const xmlChar* XmlChars(const std::string& text) {
  return reinterpret_cast<const xmlChar*>(text.c_str());
}

// These four are XML's own white space; unlike isspace, the test doesn't depend on the locale.
bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the caller's text, not a copy.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsXmlSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsXmlSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The name as written: prefix ":" local name when the node has a prefix.
bool QualifiedNameIs(const xmlNode* node, std::string_view qname) {
  std::string_view local = node->name == nullptr ? "" : Chars(node->name);
  if (node->ns != nullptr && node->ns->prefix != nullptr) {
    std::string_view prefix = Chars(node->ns->prefix);
    // The length is compared first, so that the ':' is looked up inside qname. For prefix "a" and
    // local name "bc", qname must be 4 long with ':' at index 1.
    return qname.size() == prefix.size() + 1 + local.size() && qname.starts_with(prefix) &&
           qname[prefix.size()] == ':' && qname.ends_with(local);
  }
  // A node in a default namespace has no prefix and so matches by its local name alone.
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

// Text and CDATA below node, in document order, without recursion (trees may be deep).
void AppendDescendantText(const xmlNode* top, std::string& out) {
  const xmlNode* node = top->children;
  // The walk goes to the first child, else to the next sibling, else up until an ancestor has a
  // next sibling. Climbing back to top ends it, so top's own siblings are not visited.
  while (node != nullptr) {
    if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) &&
        node->content != nullptr) {
      out += Chars(node->content);
    }
    // Entity references are not entered: their children belong to the entity declaration.
    if (node->type == XML_ELEMENT_NODE && node->children != nullptr) {
      node = node->children;
      continue;
    }
    while (node != nullptr && node != top && node->next == nullptr) node = node->parent;
    if (node == nullptr || node == top) break;
    node = node->next;
  }
}

// The elements below top of each name, in document order, in one walk.
void CollectElementsByNames(xmlNode* top, const std::vector<std::string>& qnames,
                            std::vector<std::vector<xmlNode*>>& out) {
  // out[i] answers qnames[i]. Old contents are dropped, and a name without a match keeps an empty
  // list.
  out.assign(qnames.size(), {});
  xmlNode* node = top->children;
  while (node != nullptr) {
    if (node->type == XML_ELEMENT_NODE) {
      for (size_t i = 0; i < qnames.size(); ++i) {
        // The loop goes on after a match, because one element can belong to several lists: to "*"
        // and to its own name, or to a name given twice.
        if (qnames[i] == "*" || QualifiedNameIs(node, qnames[i])) out[i].push_back(node);
      }
      if (node->children != nullptr) {
        node = node->children;
        continue;
      }
    }
    while (node != nullptr && node != top && node->next == nullptr) node = node->parent;
    if (node == nullptr || node == top) break;
    node = node->next;
  }
}

// A colon is not accepted, so a prefixed name is not plain and goes through XPath.
bool IsPlainName(std::string_view pattern) {
  if (pattern.empty()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const auto c = static_cast<unsigned char>(pattern[i]);
    // Each byte from 0x80 up counts as a letter, which lets any non-ASCII character in UTF-8 pass
    // without being decoded.
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0x80;
    const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
    // Digits, '-' and '.' may follow but not lead: "a1" is plain, "1a" is not.
    if (!letter && !(i > 0 && other)) return false;
  }
  return true;
}

bool IsAllDigits(std::string_view text) {
  // An empty predicate must not count as a number, or IncrementDigits would turn "[]" into "[1]".
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Adds one to a decimal number written in digits.
std::string IncrementDigits(std::string_view digits) {
  // Working on the digits as text avoids overflow for numbers of any length. "199" becomes "190",
  // "100" and then "200".
  std::string result(digits);
  size_t i = result.size();
  while (i > 0) {
    --i;
    if (result[i] != '9') {
      ++result[i];
      return result;
    }
    result[i] = '0';
  }
  // Reached when each digit was a 9: "99" has become "00" and gives "100".
  return "1" + result;
}

// What a bare name (no prefix) matches: an element written with that name and no prefix,
// whatever namespace a default declaration puts it in.
bool IsChildNamed(const xmlNode* node, const std::string& name) {
  return node->type == XML_ELEMENT_NODE && (node->ns == nullptr || node->ns->prefix == nullptr) &&
         node->name != nullptr && name == Chars(node->name);
}

// Registers every prefix declared in the document (the first binding of a prefix wins) and
// tells whether XPath's name tests could select other nodes than the names as written.
bool RegisterDeclaredPrefixes(xmlXPathContext* context, xmlDoc* doc) {
  xmlNode* root = xmlDocGetRootElement(doc);
  if (root == nullptr) return false;
  bool names_by_text = false;
  std::vector<std::pair<std::string, std::string>> bindings;  // prefix, namespace
  xmlNode* node = root;
  while (node != nullptr) {
    if (node->type == XML_ELEMENT_NODE) {
      for (xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
        if (ns->href == nullptr) continue;
        if (ns->prefix == nullptr) {
          // In XPath 1.0 a name test without a prefix selects only elements in no namespace, so it
          // would miss elements under a default declaration. An empty xmlns="" takes elements out
          // of the namespace and needs no such care.
          if (ns->href[0] != '\0') names_by_text = true;
          continue;
        }
        // Once set, the flag stays set, so bindings need no more comparing. The walk still goes
        // on, because later prefixes must be registered too; the lookup keeps the first binding of
        // each.
        if (names_by_text) {
          if (xmlXPathNsLookup(context, ns->prefix) == nullptr) {
            xmlXPathRegisterNs(context, ns->prefix, ns->href);
          }
          continue;
        }
        const std::string_view prefix = Chars(ns->prefix);
        const std::string_view href = Chars(ns->href);
        bool known = false;
        for (const auto& [bound_prefix, bound_href] : bindings) {
          // The same pair seen again is harmless. If only one half agrees, either a prefix has a
          // second namespace (a to u1, then a to u2) or a namespace has a second prefix (a to u1,
          // then b to u1).
          if ((bound_prefix == prefix) != (bound_href == href)) names_by_text = true;
          if (bound_prefix == prefix) known = true;
        }
        if (!known) {
          bindings.emplace_back(prefix, href);
          xmlXPathRegisterNs(context, ns->prefix, ns->href);
        }
      }
      if (node->children != nullptr) {
        node = node->children;
        continue;
      }
    }
    while (node != nullptr && node != root && node->next == nullptr) node = node->parent;
    if (node == nullptr || node == root) break;
    node = node->next;
  }
  return names_by_text;
}

// The nodes a pattern selects from context_node, in document order.
std::vector<xmlNode*> EvaluatePattern(XmlTree& tree, xmlNode* context_node,
                                      std::string_view pattern) {
  // An empty result stands for no match, for an invalid pattern and for a failed allocation alike.
  std::vector<xmlNode*> found;
  const std::string utf8 = Cp1252ToUtf8(pattern);
  // A bare name is by far the most common pattern: the children of that name.
  if (IsPlainName(utf8) && utf8.find(':') == std::string::npos) {
    // Children are linked in document order already, so this path needs neither an XPath context
    // nor a sort.
    for (xmlNode* child = context_node->children; child != nullptr; child = child->next) {
      if (IsChildNamed(child, utf8)) found.push_back(child);
    }
    return found;
  }
  QuietErrors quiet;
  // Registering the prefixes and numbering the elements each walk the whole tree. Keeping the
  // context with the tree means this is paid once, by the first query that needs XPath.
  if (!tree.xpath) {
    tree.xpath.reset(xmlXPathNewContext(tree.doc.get()));
    if (!tree.xpath) return found;
    tree.xpath->error = IgnoreStructuredError;
    tree.names_by_text = RegisterDeclaredPrefixes(tree.xpath.get(), tree.doc.get());
    // Numbers the elements once so that pattern results sort quickly.
    xmlXPathOrderDocElems(tree.doc.get());
  }
  // All nodes of a tree share this context, so the starting node must be set anew before each
  // evaluation. Queries on one tree therefore have to run one after the other.
  tree.xpath->node = context_node;
  const std::string xpath = PatternToXPath(utf8, tree.names_by_text);
  std::unique_ptr<xmlXPathObject, XPathObjectFree> result(
      xmlXPathEvalExpression(XmlChars(xpath), tree.xpath.get()));
  // A pattern can also evaluate to a number, a string or a boolean, as count(a) does; that selects
  // no nodes.
  if (!result || result->type != XPATH_NODESET || result->nodesetval == nullptr) return found;
  xmlNodeSet* set = result->nodesetval;
  // A node set comes in no promised order, and SelectSingleNode takes the first entry as the first
  // in the document.
  xmlXPathNodeSetSort(set);
  for (int i = 0; i < set->nodeNr; ++i) {
    xmlNode* node = set->nodeTab[i];
    // Namespace nodes are copies owned by the result; they cannot outlive it.
    if (node != nullptr && node->type != XML_NAMESPACE_DECL) found.push_back(node);
  }
  return found;
}

// The most Load reads of a file; feeds and guides stay far below it.
constexpr std::streamoff kMaxFileBytes = std::streamoff{1} << 30;

// No value means that the file could not be opened or read. An empty file gives an empty string,
// which is then left to the parser to refuse.
std::optional<std::string> ReadFileBytes(std::string_view path) {
  std::string native(path);
  for (char& c : native) {
    // Paths may be written with backslashes; forward slashes work on Windows and elsewhere.
    if (c == '\\') c = '/';
  }
  // Only a file is read: a folder opens as a stream too, with a size that means nothing.
  std::error_code error;
  // The overload with an error code does not throw; a path that cannot be examined counts as no
  // file.
  if (!std::filesystem::is_regular_file(native, error)) return std::nullopt;
  std::ifstream in(native, std::ios::binary);
  if (!in) return std::nullopt;
  // A file beyond the limit is read no further than that: it then fails to parse.
  std::string bytes;
  char buffer[1 << 16];
  while (in && static_cast<std::streamoff>(bytes.size()) < kMaxFileBytes) {
    // The last read is cut to the room left, so bytes never grows past kMaxFileBytes.
    const std::streamoff room = kMaxFileBytes - static_cast<std::streamoff>(bytes.size());
    in.read(buffer, static_cast<std::streamsize>(std::min<std::streamoff>(sizeof buffer, room)));
    // The final read usually comes up short and sets the stream's fail state, yet its bytes count.
    // They are appended by gcount before the loop tests the stream again.
    bytes.append(buffer, static_cast<size_t>(in.gcount()));
  }
  // Reaching the end of the file is the normal way out; only a real read error sets bad().
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string ErrorReason(const xmlParserCtxt* context) {
  const xmlError& error = context->lastError;
  // libxml2 ends its messages with a newline, which the next loop strips so that the line number
  // can follow on the same line.
  std::string reason = error.message != nullptr ? std::string(error.message) : "Invalid XML.";
  while (!reason.empty() && IsXmlSpace(reason.back())) reason.pop_back();
  if (error.line > 0) {
    reason += " (line ";
    reason += std::to_string(error.line);
    reason += ")";
  }
  return Utf8ToCp1252(reason);
}

}  // namespace

// ---- XmlNode ----

bool XmlNode::IsElement() const { return node_ != nullptr && node_->type == XML_ELEMENT_NODE; }

std::string XmlNode::Name() const {
  if (node_ == nullptr) return "";
  switch (node_->type) {
    case XML_TEXT_NODE:
      return "#text";
    case XML_CDATA_SECTION_NODE:
      return "#cdata-section";
    case XML_COMMENT_NODE:
      return "#comment";
    case XML_DOCUMENT_NODE:
      return "#document";
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
      // Attributes can be read through xmlNode here because xmlAttr has the same leading fields up
      // to ns, and QualifiedName looks no further.
      return Utf8ToCp1252(QualifiedName(node_));
    default:
      // A processing instruction, for one, gives its target.
      return node_->name != nullptr ? Utf8ToCp1252(Chars(node_->name)) : "";
  }
}

// White space is trimmed at both ends only; what lies between words stays as written.
std::string XmlNode::Text() const {
  if (node_ == nullptr) return "";
  std::string utf8;
  switch (node_->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
      if (node_->content != nullptr) utf8 = Chars(node_->content);
      break;
    // An attribute keeps its value in child nodes. xmlAttr has no content field, so node_->content
    // must not be read for it.
    case XML_ATTRIBUTE_NODE:
      for (const xmlNode* child = node_->children; child != nullptr; child = child->next) {
        if (child->content != nullptr) utf8 += Chars(child->content);
      }
      break;
    default: {
      // An element holding one text, the usual case, is narrowed straight from the tree.
      const xmlNode* child = node_->children;
      // Exactly one child is required; with a second one, such as a comment between two texts, the
      // pieces have to be gathered by the walk below.
      if (child != nullptr && child->next == nullptr && child->content != nullptr &&
          (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)) {
        return Narrow(Trim(Chars(child->content)));
      }
      AppendDescendantText(node_, utf8);
      break;
    }
  }
  // Trimming before narrowing is sound in UTF-8, where a white-space byte never occurs inside a
  // longer character.
  return Narrow(Trim(utf8));
}

// A missing attribute and an empty one both give ""; HasAttribute tells them apart. Unlike Text,
// the value is not trimmed.
std::string XmlNode::GetAttribute(std::string_view name) const {
  if (node_ == nullptr || node_->type != XML_ELEMENT_NODE) return "";
  const std::string qname = Cp1252ToUtf8(name);
  for (xmlAttr* attr = node_->properties; attr != nullptr; attr = attr->next) {
    if (!QualifiedNameIs(reinterpret_cast<xmlNode*>(attr), qname)) continue;
    // A single text child is the usual case and needs no copy through libxml2.
    if (attr->children != nullptr && attr->children->next == nullptr &&
        attr->children->type == XML_TEXT_NODE && attr->children->content != nullptr) {
      return Narrow(Chars(attr->children->content));
    }
    // Handles a value of several pieces, for example text around an entity reference, with the
    // references replaced by their text. No children at all can give null, which becomes "".
    std::unique_ptr<xmlChar, XmlCharFree> value(
        xmlNodeListGetString(node_->doc, attr->children, 1));
    return value ? Utf8ToCp1252(Chars(value.get())) : "";
  }
  return "";
}

bool XmlNode::HasAttribute(std::string_view name) const {
  if (node_ == nullptr || node_->type != XML_ELEMENT_NODE) return false;
  const std::string qname = Cp1252ToUtf8(name);
  for (xmlAttr* attr = node_->properties; attr != nullptr; attr = attr->next) {
    if (QualifiedNameIs(reinterpret_cast<xmlNode*>(attr), qname)) return true;
  }
  return false;
}

std::string XmlNode::Xml() const {
  if (node_ == nullptr) return "";
  QuietErrors quiet;
  if (node_->type == XML_DOCUMENT_NODE) {
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(reinterpret_cast<xmlDoc*>(node_), &text, &size, "UTF-8");
    // The dump hands over its buffer through a plain pointer, so ownership is taken right after
    // the call; a null text is simply not freed.
    std::unique_ptr<xmlChar, XmlCharFree> owner(text);
    return text != nullptr ? Utf8ToCp1252(std::string_view(Chars(text), size)) : "";
  }
  std::unique_ptr<xmlBuffer, XmlBufferFree> buffer(xmlBufferCreate());
  if (!buffer) return "";
  // The two zeros are the indent level and the format flag: no line breaks or indentation are
  // added to the node's own text.
  xmlNodeDump(buffer.get(), node_->doc, node_, 0, 0);
  return Utf8ToCp1252(
      std::string_view(Chars(xmlBufferContent(buffer.get())), xmlBufferLength(buffer.get())));
}

XmlNodeList XmlNode::GetElementsByTagName(std::string_view name) const {
  std::vector<XmlNodeList> lists = GetElementsByTagNames({name});
  return lists.empty() ? XmlNodeList() : std::move(lists.front());
}

std::vector<XmlNodeList> XmlNode::GetElementsByTagNames(
    const std::vector<std::string_view>& names) const {
  // There is one list per name, in the order of names, even when the node is null or can have no
  // elements below it. Callers can index the result without checking its size.
  std::vector<XmlNodeList> lists(names.size());
  if (node_ == nullptr || (node_->type != XML_ELEMENT_NODE && node_->type != XML_DOCUMENT_NODE)) {
    return lists;
  }
  std::vector<std::string> qnames;
  for (std::string_view name : names) qnames.push_back(Cp1252ToUtf8(name));
  std::vector<std::vector<xmlNode*>> found;
  // All names are served by a single walk, which is cheaper than one search per name. The walk
  // starts at the children, so the node itself is never among the results.
  CollectElementsByNames(node_, qnames, found);
  for (size_t i = 0; i < names.size(); ++i) {
    std::vector<XmlNode> nodes;
    nodes.reserve(found[i].size());
    for (xmlNode* node : found[i]) nodes.push_back(XmlNode(tree_, node));
    lists[i] = XmlNodeList(std::move(nodes));
  }
  return lists;
}

// Visits elements in the same order as GetElementsByTagName but stops at the first match and
// builds no lists.
XmlNode XmlNode::FirstElementByTagName(std::string_view name) const {
  if (node_ == nullptr || (node_->type != XML_ELEMENT_NODE && node_->type != XML_DOCUMENT_NODE)) {
    return {};
  }
  const std::string qname = Cp1252ToUtf8(name);
  const bool any = qname == "*";
  xmlNode* node = node_->children;
  while (node != nullptr) {
    if (node->type == XML_ELEMENT_NODE) {
      if (any || QualifiedNameIs(node, qname)) return XmlNode(tree_, node);
      if (node->children != nullptr) {
        node = node->children;
        continue;
      }
    }
    while (node != nullptr && node != node_ && node->next == nullptr) node = node->parent;
    if (node == nullptr || node == node_) break;
    node = node->next;
  }
  return {};
}

XmlNodeList XmlNode::SelectNodes(std::string_view pattern) const {
  if (node_ == nullptr || !tree_) return {};
  std::vector<XmlNode> nodes;
  for (xmlNode* node : EvaluatePattern(*tree_, node_, pattern)) {
    nodes.push_back(XmlNode(tree_, node));
  }
  return XmlNodeList(std::move(nodes));
}

XmlNode XmlNode::SelectSingleNode(std::string_view pattern) const {
  if (node_ == nullptr || !tree_) return {};
  // The whole pattern is evaluated even though one node is wanted, so this costs as much as
  // SelectNodes.
  std::vector<xmlNode*> found = EvaluatePattern(*tree_, node_, pattern);
  if (found.empty()) return {};
  return XmlNode(tree_, found.front());
}

// index counts from 0 among the children of that name, not among all children.
XmlNode XmlNode::SelectChild(std::string_view name, int32_t index) const {
  if (node_ == nullptr || index < 0) return {};
  const std::string utf8 = Cp1252ToUtf8(name);
  if (!IsPlainName(utf8) || utf8.find(':') != std::string::npos) {
    // Any other pattern takes the index-th node of its selection; Item answers an index past the
    // end with a null node.
    return SelectNodes(name).Item(index);
  }
  for (xmlNode* child = node_->children; child != nullptr; child = child->next) {
    // index goes down only on a name match, since && skips the decrement otherwise. With index 2
    // the first two matches lower it to 0 and the third is returned.
    if (IsChildNamed(child, utf8) && index-- == 0) return XmlNode(tree_, child);
  }
  return {};
}

XmlNodeList XmlNode::ChildNodes() const {
  // The children of an entity reference belong to the entity's declaration; following them would
  // lead out of this part of the tree.
  if (node_ == nullptr || node_->type == XML_ENTITY_REF_NODE) return {};
  std::vector<XmlNode> nodes;
  for (xmlNode* child = node_->children; child != nullptr; child = child->next) {
    nodes.push_back(XmlNode(tree_, child));
  }
  return XmlNodeList(std::move(nodes));
}

XmlNode XmlNode::FirstChild() const {
  if (node_ == nullptr || node_->type == XML_ENTITY_REF_NODE || node_->children == nullptr) {
    return {};
  }
  return XmlNode(tree_, node_->children);
}

XmlNode XmlNode::NextSibling() const {
  // libxml2 links the attributes of an element through next as well, but they are not siblings in
  // the document, so an attribute has none here.
  if (node_ == nullptr || node_->type == XML_ATTRIBUTE_NODE || node_->next == nullptr) return {};
  return XmlNode(tree_, node_->next);
}

XmlNode XmlNode::Parent() const {
  // The root element's parent is the document node, and only that one has no parent. An attribute
  // gives the element it is on.
  if (node_ == nullptr || node_->parent == nullptr) return {};
  return XmlNode(tree_, node_->parent);
}

// ---- XmlNodeList ----

XmlNodeList::XmlNodeList(std::vector<XmlNode> nodes)
    : nodes_(std::make_shared<const std::vector<XmlNode>>(std::move(nodes))) {}

XmlNode XmlNodeList::Item(int32_t index) const {
  // nodes_ is null in a list that was default-constructed; like an index out of range, this gives
  // a null node.
  if (!nodes_ || index < 0 || index >= Length()) return {};
  return (*nodes_)[static_cast<size_t>(index)];
}

// ---- XmlDocument ----

XmlDocument::XmlDocument() = default;
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

// Dropping the tree keeps the state consistent: after a failure there is an error code and queries
// find nothing.
void XmlDocument::Fail(int32_t code, std::string reason) {
  tree_.reset();
  error_code_ = code;
  error_reason_ = std::move(reason);
}

bool XmlDocument::Load(std::string_view path_or_address, const UrlFetcher& fetch) {
  // The old tree goes first, so a failed load never leaves the previous document in place. Nodes
  // already handed out keep their own share of it.
  tree_.reset();
  if (StartsWithNoCase(path_or_address, "http://") ||
      StartsWithNoCase(path_or_address, "https://")) {
    if (!fetch) {
      Fail(kXmlNoFetcherError, "No way to fetch an address.");
      return false;
    }
    UrlFetchResult fetched = fetch(std::string(path_or_address));
    // Tested before ok so that an unreachable server keeps its own code instead of counting as a
    // failed download.
    if (fetched.unreachable) {
      Fail(kXmlUnreachableError, "The server cannot be reached.");
      return false;
    }
    if (!fetched.ok) {
      Fail(kXmlDownloadError, "The download failed.");
      return false;
    }
    return LoadBytes(fetched.bytes);
  }
  std::optional<std::string> bytes = ReadFileBytes(path_or_address);
  if (!bytes) {
    // Shares its code with the unreachable server: in both cases the source could not be reached
    // at all.
    Fail(kXmlUnreachableError, "The file cannot be opened.");
    return false;
  }
  return LoadBytes(*bytes);
}

bool XmlDocument::LoadXml(std::string_view text_cp1252) {
  tree_.reset();
  // The text has just become UTF-8, so an encoding named in its declaration no longer applies and
  // must be ignored.
  return ParseUtf8(Cp1252ToUtf8(text_cp1252), true);
}

bool XmlDocument::LoadBytes(std::string_view bytes) {
  tree_.reset();
  // Raw bytes are still in the document's own encoding, so here the declaration is honoured.
  return ParseUtf8(bytes, false);
}

bool XmlDocument::LoadUtf8(std::string_view text_utf8) {
  tree_.reset();
  return ParseUtf8(text_utf8, true);
}

bool XmlDocument::ParseUtf8(std::string_view text, bool ignore_declared_encoding) {
  tree_.reset();
  QuietErrors quiet;
  // The push parser keeps only the unparsed rest of a chunk, never a second copy of the text.
  TextGuard guard;
  // The parser points at guard, which is declared first and therefore destroyed after the parser.
  internal::ParserPtr context = internal::NewGuardedParser(guard, ignore_declared_encoding);
  if (!context) {
    Fail(kXmlSyntaxError, "Out of memory.");
    return false;
  }

  constexpr size_t kChunk = size_t{1} << 20;
  size_t pos = 0;
  // The body runs at least once, so even an empty text reaches the parser with the last flag set
  // and gets a proper error. A text of 2.5 MiB goes in as 1, 1 and 0.5 MiB, with last set on the
  // third.
  do {
    const size_t size = std::min(kChunk, text.size() - pos);
    const bool last = pos + size == text.size();
    // The return value can be left aside, because wellFormed and guard are examined after the
    // loop. The chunk size also keeps the cast to int in range.
    xmlParseChunk(context.get(), text.data() + pos, static_cast<int>(size), last ? 1 : 0);
    pos += size;
  } while (pos < text.size() && context->instate != XML_PARSER_EOF && !guard.exceeded);

  // Freeing a parser context does not free its document, so doc takes it over at once, also for
  // the failing paths. Clearing myDoc leaves a single owner.
  std::unique_ptr<xmlDoc, internal::XmlDocFree> doc(context->myDoc);
  context->myDoc = nullptr;
  // Comes before the other checks so that the length limit is reported as such and not as whatever
  // error the parser saw last.
  if (guard.exceeded) {
    Fail(kXmlSyntaxError, "A text is longer than the parser allows.");
    return false;
  }
  // A prefix that no namespace declaration binds makes the document invalid, not just odd.
  const bool well_formed = context->wellFormed && !guard.undeclared_prefix;
  if (!well_formed || !doc || xmlDocGetRootElement(doc.get()) == nullptr) {
    Fail(kXmlSyntaxError,
         doc && well_formed ? "The document has no root element." : ErrorReason(context.get()));
    return false;
  }
  // Only a complete, well-formed document with a root gets this far, so a non-null tree_ implies
  // all three.
  auto tree = std::make_shared<XmlTree>();
  tree->doc = std::move(doc);
  tree_ = std::move(tree);
  error_code_ = 0;
  error_reason_.clear();
  return true;
}

// Unlike Xml, the result stays UTF-8, matching the encoding its declaration names.
std::string XmlDocument::SavedText() const {
  if (!tree_) return "";
  QuietErrors quiet;
  xmlChar* text = nullptr;
  int size = 0;
  xmlDocDumpMemoryEnc(tree_->doc.get(), &text, &size, "UTF-8");
  std::unique_ptr<xmlChar, XmlCharFree> owner(text);
  if (text == nullptr || size <= 0) return "";
  return std::string(Chars(text), static_cast<size_t>(size));
}

bool XmlDocument::Save(const std::string& path) const {
  const std::string text = SavedText();
  // The text is made before the file is opened, so a document that cannot be written out leaves an
  // existing file untouched.
  if (text.empty()) return false;
  std::string native = path;
  for (char& c : native) {
    if (c == '\\') c = '/';
  }
  std::ofstream out(native, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the last buffered bytes; only then does fail() also cover an error such as a
  // full disk.
  out.close();
  return !out.fail();
}

XmlNode XmlDocument::DocumentElement() const {
  if (!tree_) return {};
  xmlNode* root = xmlDocGetRootElement(tree_->doc.get());
  return root == nullptr ? XmlNode() : XmlNode(tree_, root);
}

XmlNodeList XmlDocument::GetElementsByTagName(std::string_view name) const {
  if (!tree_) return {};
  // The document node serves as the starting point, so the root element can be among the results.
  // The cast works because xmlDoc begins with the same fields as xmlNode.
  return XmlNode(tree_, reinterpret_cast<xmlNode*>(tree_->doc.get())).GetElementsByTagName(name);
}

XmlNodeList XmlDocument::SelectNodes(std::string_view pattern) const {
  if (!tree_) return {};
  // Patterns start above the root: a bare "a" finds the root element if it is named a, not
  // children of the root.
  return XmlNode(tree_, reinterpret_cast<xmlNode*>(tree_->doc.get())).SelectNodes(pattern);
}

XmlNode XmlDocument::SelectSingleNode(std::string_view pattern) const {
  if (!tree_) return {};
  return XmlNode(tree_, reinterpret_cast<xmlNode*>(tree_->doc.get())).SelectSingleNode(pattern);
}

XmlNodeList XmlDocument::ChildNodes() const {
  if (!tree_) return {};
  // Comments and processing instructions beside the root element are included.
  return XmlNode(tree_, reinterpret_cast<xmlNode*>(tree_->doc.get())).ChildNodes();
}

std::string XmlDocument::TransformNode(const XmlDocument& stylesheet) const {
  return TransformNode(stylesheet.DocumentElement());
}

std::string XmlDocument::TransformNode(const XmlNode& stylesheet) const {
  // Every failure from here on returns "", which a caller cannot tell from a transform with empty
  // output.
  if (!tree_ || stylesheet.IsNull() || !stylesheet.tree_) return "";
  QuietErrors quiet;
  // Compiling a stylesheet takes its document, so it gets a copy.
  std::unique_ptr<xmlDoc, internal::XmlDocFree> copy(xmlCopyDoc(stylesheet.tree_->doc.get(), 1));
  if (!copy) return "";
  // The stylesheet owns the document only if compiling succeeds; on failure copy still frees it.
  std::unique_ptr<xsltStylesheet, StylesheetFree> style(xsltParseStylesheetDoc(copy.get()));
  if (!style) return "";
  copy.release();  // owned by style now
  std::unique_ptr<xsltTransformContext, TransformContextFree> context(
      xsltNewTransformContext(style.get(), tree_->doc.get()));
  if (!context) return "";
  xsltSetCtxtSecurityPrefs(xsltGetDefaultSecurityPrefs(), context.get());
  // Stripping white space changes the source tree, whose nodes others may hold; such a
  // stylesheet works on a copy.
  std::unique_ptr<xmlDoc, internal::XmlDocFree> source_copy;
  xmlDoc* source = tree_->doc.get();
  if (xsltNeedElemSpaceHandling(context.get())) {
    source_copy.reset(xmlCopyDoc(source, 1));
    if (!source_copy) return "";
    source = source_copy.get();
    // The first context was made for the original tree, so the copy needs one of its own.
    context.reset(xsltNewTransformContext(style.get(), source));
    if (!context) return "";
    // Security preferences belong to a context, and the new one has not been given them yet.
    xsltSetCtxtSecurityPrefs(xsltGetDefaultSecurityPrefs(), context.get());
  }
  std::unique_ptr<xmlDoc, internal::XmlDocFree> result(
      xsltApplyStylesheetUser(style.get(), source, nullptr, nullptr, nullptr, context.get()));
  // A result can exist even though a template failed or xsl:message ended the run; such partial
  // output is dropped.
  if (!result || context->state == XSLT_STATE_ERROR || context->state == XSLT_STATE_STOPPED) {
    return "";
  }
  // Written without an encoder, the output stays UTF-8 whatever encoding xsl:output names.
  std::unique_ptr<xmlOutputBuffer, OutputBufferClose> output(xmlAllocOutputBuffer(nullptr));
  // Saving through libxslt applies the stylesheet's xsl:output settings, such as the method, which
  // a plain dump of the tree would not.
  if (!output || xsltSaveResultTo(output.get(), result.get(), style.get()) < 0) return "";
  const xmlChar* text = xmlOutputBufferGetContent(output.get());
  if (text == nullptr) return "";
  // text belongs to output, so it has to be converted before output is closed on return.
  return Narrow(std::string_view(Chars(text), xmlOutputBufferGetSize(output.get())));
}

// ---- patterns ----

namespace {

bool IsNameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u >= 0x80;
}
// A colon does not count, so a name ends there and TranslatePattern can decide between a prefix
// and an axis.
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t NameEnd(std::string_view text, size_t pos) {
  while (pos < text.size() && IsNameChar(text[pos])) ++pos;
  return pos;
}

// Translates text[pos, end) up to the end or an unmatched ']' at depth 0; pos ends on it.
// After an operand a name is an operator (and, or, div, mod) and '*' multiplies; anywhere else
// a name not followed by '(' or '::' is a name test and '*' the wildcard.
void TranslatePattern(std::string_view text, size_t& pos, bool names_by_text, std::string& out) {
  // Tells the two readings of a name or '*' apart. White space changes neither this nor axis, so
  // in "a and b" the word "and" is still seen as following an operand.
  bool after_operand = false;
  std::string_view axis;  // the axis the next name test is on, "" for the child axis
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '\'' || c == '"') {
      // A quoted string is copied whole, so brackets and names inside it are not translated.
      // Without a closing quote it runs to the end, and XPath then rejects the expression.
      const size_t close = text.find(c, pos + 1);
      const size_t stop = close == std::string_view::npos ? text.size() : close + 1;
      out.append(text.substr(pos, stop - pos));
      pos = stop;
      after_operand = true;
      axis = {};
      continue;
    }
    if (c == ']') return;
    if (IsXmlSpace(c)) {
      out += c;
      ++pos;
      continue;
    }
    if (c == '[') {
      // A predicate: a bare number counts from 0 here and from 1 in XPath.
      ++pos;
      std::string inner;
      // The nested call reads up to the matching ']' and leaves pos on it, which also handles
      // predicates within predicates.
      TranslatePattern(text, pos, names_by_text, inner);
      const std::string_view trimmed = Trim(inner);
      out += '[';
      // Only a predicate that is nothing but a number is shifted: "[ 0 ]" becomes "[1]" and "[9]"
      // becomes "[10]", while "[position()=1]" stays as it is.
      if (IsAllDigits(trimmed)) {
        out += IncrementDigits(trimmed);
      } else {
        out += inner;
      }
      // If the text ended before the ']', none is supplied, so the unclosed predicate remains an
      // error for XPath.
      if (pos < text.size()) {
        out += ']';
        ++pos;
      }
      after_operand = true;
      axis = {};
      continue;
    }
    if (IsNameStart(c)) {
      const size_t prefix_end = NameEnd(text, pos);
      size_t end = prefix_end;
      bool wildcard = false;
      // Takes "a:b" as one name. In "a::b" the character after the first ':' is another ':', so
      // the name ends at "a" and can be an axis.
      if (end + 1 < text.size() && text[end] == ':' && IsNameStart(text[end + 1])) {
        end = NameEnd(text, end + 1);
      } else if (end + 1 < text.size() && text[end] == ':' && text[end + 1] == '*') {
        end += 2;
        wildcard = true;
      }
      const std::string_view name = text.substr(pos, end - pos);
      size_t next = end;
      while (next < text.size() && IsXmlSpace(text[next])) ++next;
      const bool function = next < text.size() && text[next] == '(';
      const bool axis_name =
          end == prefix_end && text.substr(next).starts_with("::") && !after_operand;
      pos = end;
      if (after_operand || function) {  // an operator or a function or node type test
        out.append(name);
        // After an operator a new operand is due, and after a function name its '(' follows; the
        // closing ')' sets the flag again.
        after_operand = false;
        axis = {};
        continue;
      }
      if (axis_name) {
        out.append(name);
        // The flag stays false and the "::" is copied by the single-character code below, which
        // leaves axis alone until the name test arrives.
        axis = name;
        continue;
      }
      // A name test. Attributes without a prefix are in no namespace, so XPath's test is the
      // name as written there; namespace nodes are named by their prefix.
      const bool prefixed = end != prefix_end;
      // With names_by_text, "p:item" becomes "*[name()='p:item']" and "@p:id" becomes
      // "@*[name()='p:id']", while "p:*" and "@id" are left as written.
      if (!names_by_text || wildcard || axis == "namespace" || (axis == "attribute" && !prefixed)) {
        out.append(name);
      } else {
        // The name can stand between quotes unescaped, since NameEnd lets no quote into it.
        out += "*[name()='";
        out.append(name);
        out += "']";
      }
      after_operand = true;
      axis = {};
      continue;
    }
    // A '.' starts a number only when a digit follows, as in ".5"; otherwise it is the current
    // node and is handled at the end of the loop.
    if (IsDigit(c) || (c == '.' && pos + 1 < text.size() && IsDigit(text[pos + 1]))) {
      while (pos < text.size() && (IsDigit(text[pos]) || text[pos] == '.')) out += text[pos++];
      after_operand = true;
      axis = {};
      continue;
    }
    if (c == '$') {  // a variable reference, never a name test
      const size_t start = pos++;
      pos = NameEnd(text, pos);
      // The part after the colon must be taken along here; left to the next round, it would be
      // read as a name test.
      if (pos + 1 < text.size() && text[pos] == ':' && IsNameStart(text[pos + 1])) {
        pos = NameEnd(text, pos + 1);
      }
      out.append(text.substr(start, pos - start));
      after_operand = true;
      axis = {};
      continue;
    }
    out += c;
    ++pos;
    if (c == '@') {
      axis = "attribute";
      after_operand = false;
    } else if (c == ':') {
      after_operand = false;  // "::" after an axis name keeps the axis
    } else {
      // '*' after an operand multiplies; otherwise it, '.', '..' and ')' end an operand.
      after_operand = c == '*' ? !after_operand : c == '.' || c == ')';
      axis = {};
    }
  }
}

}  // namespace

// With names_by_text, "item[0]/@id" becomes "*[name()='item'][1]/@id"; without it, "item[1]/@id".
std::string PatternToXPath(std::string_view pattern, bool names_by_text) {
  std::string out;
  size_t pos = 0;
  while (pos < pattern.size()) {
    // Returns early only at a ']' that no '[' opened. The step below moves past it, so each round
    // advances and the loop ends.
    TranslatePattern(pattern, pos, names_by_text, out);
    if (pos < pattern.size()) {  // a stray ']' stays and makes the expression invalid
      out += ']';
      ++pos;
    }
  }
  return out;
}

}  // namespace common
