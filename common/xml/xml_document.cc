/*
 * Parses XML with libxml2 and answers questions about the resulting tree, converting between the
 * callers' CP1252 and the tree's UTF-8. Each load drops the old tree first and then either fails
 * early in Load or runs through ParseUtf8, which installs a new tree or records the failure
 * through Fail. Nodes and lists are made from that tree, and each node gets tree_ together with
 * its raw libxml2 pointer. Queries on an empty node or an unloaded document give empty results
 * instead of errors, so callers can chain them and look at the error fields only after a load.
 */
#include "common/xml/xml_document.h"

#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>

#include "common/ascii_text.h"
#include "common/code_page.h"
#include "common/xml/xml_nodes.h"
#include "common/xml/xml_parse.h"

namespace common {

namespace {

using internal::AppendDescendantText;
using internal::Chars;
using internal::CollectElementsByNames;
using internal::IsXmlSpace;
using internal::Narrow;
using internal::QualifiedName;
using internal::QualifiedNameIs;
using internal::QuietErrors;
using internal::TextGuard;
using internal::Trim;
using internal::XmlCharFree;
using internal::XmlTree;

// Lets unique_ptr release the dump buffer in Xml, also when building the result string throws.
struct XmlBufferFree {
  void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};

std::string ErrorReason(const xmlParserCtxt* context) {
  const xmlError& error = context->lastError;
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
      return Utf8ToCp1252(QualifiedName(node_));
    // Processing instructions come here and give their target, which libxml2 keeps in name.
    default:
      return node_->name != nullptr ? Utf8ToCp1252(Chars(node_->name)) : "";
  }
}

// Every kind of node has its text trimmed here, attributes included, whereas GetAttribute gives
// the same value untrimmed.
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
    case XML_ATTRIBUTE_NODE:
      // libxml2 stores an attribute's value as a list of child nodes, so the pieces are joined in
      // order.
      for (const xmlNode* child = node_->children; child != nullptr; child = child->next) {
        if (child->content != nullptr) utf8 += Chars(child->content);
      }
      break;
    default: {
      // An element holding one text, the usual case, is narrowed straight from the tree.
      const xmlNode* child = node_->children;
      // The test of child->next keeps mixed content such as a<b>c</b> off this path; taking the
      // first text alone would lose the "c".
      if (child != nullptr && child->next == nullptr && child->content != nullptr &&
          (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)) {
        return Narrow(Trim(Chars(child->content)));
      }
      AppendDescendantText(node_, utf8);
      break;
    }
  }
  return Narrow(Trim(utf8));
}

// A missing attribute and an empty one both give ""; HasAttribute tells them apart. The name is
// converted once, before the loop, because the tree holds UTF-8.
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
    // Reached when the value is empty or split by entity references. The argument 1 asks libxml2
    // to substitute the entities; the returned string is allocated and belongs to the caller,
    // hence the owner.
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
    // Takes ownership before the conversion, so the dump is freed even if that throws.
    std::unique_ptr<xmlChar, XmlCharFree> owner(text);
    return text != nullptr ? Utf8ToCp1252(std::string_view(Chars(text), size)) : "";
  }
  std::unique_ptr<xmlBuffer, XmlBufferFree> buffer(xmlBufferCreate());
  if (!buffer) return "";
  // Level 0 and format 0 add no indentation, so the output has no white space that the tree lacks.
  xmlNodeDump(buffer.get(), node_->doc, node_, 0, 0);
  return Utf8ToCp1252(
      std::string_view(Chars(xmlBufferContent(buffer.get())), xmlBufferLength(buffer.get())));
}

XmlNodeList XmlNode::GetElementsByTagName(std::string_view name) const {
  std::vector<XmlNodeList> lists = GetElementsByTagNames({name});
  return lists.empty() ? XmlNodeList() : std::move(lists.front());
}

// The result has one list per name, in the order of names, even when the node cannot have elements
// below it: two names on a text node give two empty lists. GetElementsByTagName relies on this
// when it takes the front list.
std::vector<XmlNodeList> XmlNode::GetElementsByTagNames(
    const std::vector<std::string_view>& names) const {
  std::vector<XmlNodeList> lists(names.size());
  if (node_ == nullptr || (node_->type != XML_ELEMENT_NODE && node_->type != XML_DOCUMENT_NODE)) {
    return lists;
  }
  std::vector<std::string> qnames;
  for (std::string_view name : names) qnames.push_back(Cp1252ToUtf8(name));
  std::vector<std::vector<xmlNode*>> found;
  CollectElementsByNames(node_, qnames, found);
  for (size_t i = 0; i < names.size(); ++i) {
    std::vector<XmlNode> nodes;
    nodes.reserve(found[i].size());
    for (xmlNode* node : found[i]) nodes.push_back(XmlNode(tree_, node));
    lists[i] = XmlNodeList(std::move(nodes));
  }
  return lists;
}

// Stops at the first match in the walk instead of collecting a list. The walk starts at the first
// child, so the node itself is not tested; "*" accepts any element.
XmlNode XmlNode::FirstElementByTagName(std::string_view name) const {
  if (node_ == nullptr || (node_->type != XML_ELEMENT_NODE && node_->type != XML_DOCUMENT_NODE)) {
    return {};
  }
  const std::string qname = Cp1252ToUtf8(name);
  const bool any = qname == "*";
  for (xmlNode* node = node_->children; node != nullptr;
       node = internal::NextInDocument(node, node_, node->type == XML_ELEMENT_NODE)) {
    if (node->type == XML_ELEMENT_NODE && (any || QualifiedNameIs(node, qname))) {
      return XmlNode(tree_, node);
    }
  }
  return {};
}

XmlNodeList XmlNode::ChildNodes() const {
  // The children pointer of an entity reference leads to the entity's declaration, which is not
  // content of this place in the document, so such a node counts as childless. FirstChild keeps
  // the same rule.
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
  // The next pointer of an attribute is the element's next attribute, not a sibling in the
  // content, so attributes report none.
  if (node_ == nullptr || node_->type == XML_ATTRIBUTE_NODE || node_->next == nullptr) return {};
  return XmlNode(tree_, node_->next);
}

// The parent of the root element is the document node, so a climb meets "#document" before it gets
// the empty node.
XmlNode XmlNode::Parent() const {
  if (node_ == nullptr || node_->parent == nullptr) return {};
  return XmlNode(tree_, node_->parent);
}

// ---- XmlNodeList ----

XmlNodeList::XmlNodeList(std::vector<XmlNode> nodes)
    : nodes_(std::make_shared<const std::vector<XmlNode>>(std::move(nodes))) {}

XmlNode XmlNodeList::Item(int32_t index) const {
  // The range is checked while the index is still signed; -1 cast to size_t would become a huge
  // position.
  if (!nodes_ || index < 0 || index >= Length()) return {};
  return (*nodes_)[static_cast<size_t>(index)];
}

// ---- XmlDocument ----

XmlDocument::XmlDocument() = default;
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;

// Leaves the document without a tree and clears the fault of an earlier recovered load, so the
// fields describe this failure alone.
void XmlDocument::Fail(int32_t code, std::string reason) {
  tree_.reset();
  error_code_ = code;
  error_reason_ = std::move(reason);
  recovered_fault_.clear();
}

bool XmlDocument::Load(std::string_view path_or_address, const FileReader& read_file,
                       const UrlFetcher& fetch) {
  tree_.reset();
  if (StartsWithIgnoringAsciiCase(path_or_address, "http://") ||
      StartsWithIgnoringAsciiCase(path_or_address, "https://")) {
    if (!fetch) {
      Fail(kXmlNoFetcherError, "No way to fetch an address.");
      return false;
    }
    UrlFetchResult fetched = fetch(std::string(path_or_address));
    // Tested before ok, so a result that is both unreachable and not ok reports
    // kXmlUnreachableError rather than kXmlDownloadError.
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
  std::optional<std::string> bytes;
  // A missing reader and a reader that gives nullopt end in the same error. An empty file is not
  // nullopt: it goes on to the parser and fails there as a syntax error.
  if (read_file) bytes = read_file(std::string(path_or_address));
  if (!bytes) {
    Fail(kXmlUnreachableError, "The file cannot be opened.");
    return false;
  }
  return LoadBytes(*bytes);
}

// After the conversion a declaration such as encoding="windows-1252" no longer describes the
// bytes, so the parser is told to ignore it.
bool XmlDocument::LoadXml(std::string_view text_cp1252) {
  tree_.reset();
  return ParseUtf8(Cp1252ToUtf8(text_cp1252), true);
}

// Raw bytes from a file or download keep their declared encoding in force, so despite the name of
// ParseUtf8 they need not be UTF-8.
bool XmlDocument::LoadBytes(std::string_view bytes) {
  tree_.reset();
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
  // Declared after guard and quiet, so the context is destroyed before them; keep this order, as
  // the parser is made with guard.
  internal::ParserPtr context =
      internal::NewGuardedParser(guard, ignore_declared_encoding, recover_);
  if (!context) {
    Fail(kXmlSyntaxError, "Out of memory.");
    return false;
  }

  // Pieces of 1 MiB keep the size within the int that xmlParseChunk takes. A text of 2.5 MiB goes
  // in as 1, 1 and 0.5 MiB with only the third marked last; one of exactly 2 MiB marks its second.
  // An empty text still makes one call, of size 0 and marked last, so the parser always gets its
  // end signal.
  constexpr size_t kChunk = size_t{1} << 20;
  size_t pos = 0;
  do {
    const size_t size = std::min(kChunk, text.size() - pos);
    const bool last = pos + size == text.size();
    xmlParseChunk(context.get(), text.data() + pos, static_cast<int>(size), last ? 1 : 0);
    pos += size;
  } while (pos < text.size() && context->instate != XML_PARSER_EOF && !guard.exceeded);

  // Takes the tree out of the context at once, so doc is its only owner and a partial tree is
  // freed on each failing return below.
  std::unique_ptr<xmlDoc, internal::XmlDocFree> doc(context->myDoc);
  context->myDoc = nullptr;
  // Comes before the recover_ test: a parse stopped by the guard fails even in recovery mode.
  if (guard.exceeded) {
    Fail(kXmlSyntaxError, "A text is longer than the parser allows.");
    return false;
  }
  // A prefix that no namespace declaration binds makes the document invalid, not just odd.
  const bool well_formed = context->wellFormed && !guard.undeclared_prefix;
  // Recovery mode forgives only faults of form; without a tree or a root element the load fails
  // either way.
  if ((!well_formed && !recover_) || !doc || xmlDocGetRootElement(doc.get()) == nullptr) {
    Fail(kXmlSyntaxError,
         doc && well_formed ? "The document has no root element." : ErrorReason(context.get()));
    return false;
  }
  // A recovered load succeeds but keeps the parser's complaint here; it is empty after a
  // well-formed one.
  recovered_fault_ = well_formed ? "" : ErrorReason(context.get());
  auto tree = std::make_shared<XmlTree>();
  tree->doc = std::move(doc);
  tree_ = std::move(tree);
  error_code_ = 0;
  error_reason_.clear();
  return true;
}

// Stays in UTF-8, the encoding the dump declares, while Xml on the document node converts the same
// kind of dump to CP1252.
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

XmlNode XmlDocument::DocumentElement() const {
  if (!tree_) return {};
  xmlNode* root = xmlDocGetRootElement(tree_->doc.get());
  return root == nullptr ? XmlNode() : XmlNode(tree_, root);
}

XmlNodeList XmlDocument::GetElementsByTagName(std::string_view name) const {
  if (!tree_) return {};
  // xmlDoc starts with the same fields as xmlNode, up to doc, so libxml2 allows this cast, and the
  // node code recognizes the document by its type.
  return XmlNode(tree_, reinterpret_cast<xmlNode*>(tree_->doc.get())).GetElementsByTagName(name);
}

XmlNodeList XmlDocument::SelectNodes(std::string_view pattern) const {
  if (!tree_) return {};
  return XmlNode(tree_, reinterpret_cast<xmlNode*>(tree_->doc.get())).SelectNodes(pattern);
}

XmlNode XmlDocument::SelectSingleNode(std::string_view pattern) const {
  if (!tree_) return {};
  return XmlNode(tree_, reinterpret_cast<xmlNode*>(tree_->doc.get())).SelectSingleNode(pattern);
}

// Besides the root element this can list comments, processing instructions and the document type;
// DocumentElement goes straight to the root.
XmlNodeList XmlDocument::ChildNodes() const {
  if (!tree_) return {};
  return XmlNode(tree_, reinterpret_cast<xmlNode*>(tree_->doc.get())).ChildNodes();
}

}  // namespace common
