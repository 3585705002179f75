// The XML document both plug-ins parse, query, transform and store feeds and guides with.
//
// A document owns one parsed tree. Nodes and node lists share ownership of the tree they came
// from, so they stay valid while they exist, even after the document loaded something else or was
// destroyed. Every text crossing this interface (names, patterns, values, node texts, transform
// output) is Windows-1252; characters outside it come out as '?'.
//
// Nothing here reports an error beyond the load result and the parse error code: a member called
// on an empty document or a null node gives a null node, an empty list, "" or 0.
//
// Parsing is safe against hostile input: no document type definition is read, no external entity
// resolved, nothing fetched by the parser, only the predefined and character references expand,
// and the parser's limits against entity and depth bombs stay on.
#ifndef COMMON_XML_XML_DOCUMENT_H_
#define COMMON_XML_XML_DOCUMENT_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct _xmlNode;

namespace common {

// Parse error codes. 0 means the last load succeeded.
inline constexpr int32_t kXmlUnreachableError = -2146697211;  // file missing, server unreachable
inline constexpr int32_t kXmlSyntaxError = -1072896760;       // the text is not well-formed XML
inline constexpr int32_t kXmlDownloadError = -2146697208;     // the server answered, no document
inline constexpr int32_t kXmlNoFetcherError = -2147467263;    // an address, but no way to fetch it
inline constexpr int32_t kXmlNotLoadedError = 1;              // nothing was loaded yet

// What fetching an http or https address gave.
struct UrlFetchResult {
  bool unreachable = false;  // host not resolved, connection refused, time-out
  bool ok = false;           // bytes hold the body of a response
  std::string bytes;
};
using UrlFetcher = std::function<UrlFetchResult(const std::string& address)>;
// The bytes of the file at a path, or nullopt when it cannot be read: the file layer's read, so
// that documents never touch files themselves.
using FileReader = std::function<std::optional<std::string>(const std::string& path)>;

namespace internal {
struct XmlTree;
}  // namespace internal

class XmlNodeList;

// One node of a parsed tree, or no node (null).
class XmlNode {
 public:
  XmlNode() = default;  // null

  bool IsNull() const { return node_ == nullptr; }
  explicit operator bool() const { return node_ != nullptr; }
  bool IsElement() const;

  // The qualified name as written ("dc:date"); "#text", "#cdata-section", "#comment" for those.
  std::string Name() const;
  // The text and CDATA of the node and all its descendants, joined, white space trimmed at both
  // ends.
  std::string Text() const;
  // The attribute's value by qualified name, or "" when the node has no such attribute.
  std::string GetAttribute(std::string_view name) const;
  bool HasAttribute(std::string_view name) const;
  // The node written as XML (its outer markup), "" for a null node.
  std::string Xml() const;

  // Descendant elements whose qualified name is name ("*" for all), in document order.
  XmlNodeList GetElementsByTagName(std::string_view name) const;
  // GetElementsByTagName of several names at once, in one walk of the tree.
  std::vector<XmlNodeList> GetElementsByTagNames(const std::vector<std::string_view>& names) const;
  // GetElementsByTagName(name).Item(0), without building the list.
  XmlNode FirstElementByTagName(std::string_view name) const;
  // A pattern evaluated relative to this node: an element name or a path, where an index in
  // square brackets counts from 0 (channel/item[0] is the first item). Names match the names as
  // written, as in GetElementsByTagName: "item" matches <item> also where a default namespace
  // applies, "dc:date" matches <dc:date>. Matches in document order; an invalid pattern matches
  // nothing.
  XmlNodeList SelectNodes(std::string_view pattern) const;
  XmlNode SelectSingleNode(std::string_view pattern) const;
  // SelectNodes(name).Item(index) for a bare element name, without building the list.
  XmlNode SelectChild(std::string_view name, int32_t index) const;

  XmlNodeList ChildNodes() const;
  XmlNode FirstChild() const;
  XmlNode NextSibling() const;
  XmlNode Parent() const;

  // The underlying libxml2 node, for code that walks big trees without this wrapper's costs.
  _xmlNode* raw() const { return node_; }

  friend bool operator==(const XmlNode& a, const XmlNode& b) { return a.node_ == b.node_; }

 private:
  friend class XmlDocument;
  friend class XmlNodeList;
  XmlNode(std::shared_ptr<internal::XmlTree> tree, _xmlNode* node)
      : tree_(std::move(tree)), node_(node) {}

  std::shared_ptr<internal::XmlTree> tree_;
  _xmlNode* node_ = nullptr;
};

// An ordered list of nodes. Item is constant time.
class XmlNodeList {
 public:
  XmlNodeList() = default;  // empty
  explicit XmlNodeList(std::vector<XmlNode> nodes);

  int32_t Length() const { return nodes_ ? static_cast<int32_t>(nodes_->size()) : 0; }
  // The node at a 0-based position, or a null node outside the list.
  XmlNode Item(int32_t index) const;

 private:
  std::shared_ptr<const std::vector<XmlNode>> nodes_;
};

// A parsed document or nothing (empty). Move-only.
class XmlDocument {
 public:
  XmlDocument();
  ~XmlDocument();
  XmlDocument(XmlDocument&& other) noexcept;
  XmlDocument& operator=(XmlDocument&& other) noexcept;
  XmlDocument(const XmlDocument&) = delete;
  XmlDocument& operator=(const XmlDocument&) = delete;

  // Loads a file through read_file (its bytes decoded by their own declared encoding) or, when
  // the text starts with http:// or https://, what fetch gives for it. True on success; on failure
  // the document is empty and ParseErrorCode tells why (kXmlUnreachableError for a file that
  // cannot be read or an unreachable server, kXmlNoFetcherError for an address without fetch).
  bool Load(std::string_view path_or_address, const FileReader& read_file,
            const UrlFetcher& fetch = {});
  // Parses Windows-1252 text; an encoding named in its XML declaration is ignored. True on
  // success; on failure the document is empty, never the previous content.
  bool LoadXml(std::string_view text_cp1252);
  // Parses raw bytes by their own byte-order mark or declared encoding (UTF-8 when none).
  bool LoadBytes(std::string_view bytes);
  // Parses UTF-8 text, ignoring a declared encoding; for big texts already decoded, which are
  // parsed where they lie.
  bool LoadUtf8(std::string_view text_utf8);
  // The document as UTF-8 XML, for the file layer to write; "" for an empty document.
  std::string SavedText() const;

  // Whether the loads that follow read a text that is not well-formed as far as it can be read,
  // as feeds in the wild need, rather than failing: such a load succeeds when it read a root
  // element, and RecoveredFault names what was wrong. Off by default; the limits stay the same.
  void SetRecovery(bool recover) { recover_ = recover; }
  // After a load that succeeded despite faults, the last fault; "" after a clean load.
  const std::string& RecoveredFault() const { return recovered_fault_; }

  bool IsEmpty() const { return tree_ == nullptr; }
  // 0 after a successful load, otherwise one of the codes above.
  int32_t ParseErrorCode() const { return error_code_; }
  // A short description of the failure, "" after success.
  std::string ParseErrorReason() const { return error_reason_; }

  // The root element, or a null node when the document is empty.
  XmlNode DocumentElement() const;
  XmlNodeList GetElementsByTagName(std::string_view name) const;
  // Patterns as XmlNode::SelectNodes, relative to the document node.
  XmlNodeList SelectNodes(std::string_view pattern) const;
  XmlNode SelectSingleNode(std::string_view pattern) const;
  XmlNodeList ChildNodes() const;

  // Applies an XSLT 1.0 stylesheet held by another document (or given by any node of it) to
  // this document and gives the output as text, "" when either is empty, the stylesheet is not
  // valid or the transform fails.
  std::string TransformNode(const XmlDocument& stylesheet) const;
  std::string TransformNode(const XmlNode& stylesheet) const;

 private:
  bool ParseUtf8(std::string_view utf8, bool ignore_declared_encoding);
  void Fail(int32_t code, std::string reason);

  std::shared_ptr<internal::XmlTree> tree_;
  int32_t error_code_ = kXmlNotLoadedError;
  std::string error_reason_ = "Nothing loaded.";
  bool recover_ = false;
  std::string recovered_fault_;
};

// The XPath 1.0 expression of a pattern in this component's pattern language: numeric predicates
// count from 0 and become 1-based; everything else is kept. With names_by_text, element name
// tests (and prefixed attribute name tests) become comparisons of name(), so that they select
// the names as written whatever namespace the names are in; documents with a default namespace
// need that. Exposed for tests.
std::string PatternToXPath(std::string_view pattern, bool names_by_text = false);

}  // namespace common

#endif  // COMMON_XML_XML_DOCUMENT_H_
