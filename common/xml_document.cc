#include "common/xml_document.h"

namespace common {

namespace internal {
struct XmlTree {};
}  // namespace internal

bool XmlNode::IsElement() const { return false; }
std::string XmlNode::Name() const { return ""; }
std::string XmlNode::Text() const { return ""; }
std::string XmlNode::GetAttribute(std::string_view) const { return ""; }
bool XmlNode::HasAttribute(std::string_view) const { return false; }
std::string XmlNode::Xml() const { return ""; }
XmlNodeList XmlNode::GetElementsByTagName(std::string_view) const { return {}; }
XmlNodeList XmlNode::SelectNodes(std::string_view) const { return {}; }
XmlNode XmlNode::SelectSingleNode(std::string_view) const { return {}; }
XmlNodeList XmlNode::ChildNodes() const { return {}; }
XmlNode XmlNode::FirstChild() const { return {}; }
XmlNode XmlNode::NextSibling() const { return {}; }
XmlNode XmlNode::Parent() const { return {}; }

XmlNodeList::XmlNodeList(std::vector<XmlNode> nodes)
    : nodes_(std::make_shared<const std::vector<XmlNode>>(std::move(nodes))) {}
XmlNode XmlNodeList::Item(int32_t index) const {
  if (!nodes_ || index < 0 || index >= Length()) return {};
  return (*nodes_)[static_cast<size_t>(index)];
}

XmlDocument::XmlDocument() = default;
XmlDocument::~XmlDocument() = default;
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
bool XmlDocument::Load(std::string_view, const UrlFetcher&) { return false; }
bool XmlDocument::LoadXml(std::string_view) { return false; }
bool XmlDocument::LoadBytes(std::string_view) { return false; }
bool XmlDocument::Save(const std::string&) const { return false; }
XmlNode XmlDocument::DocumentElement() const { return {}; }
XmlNodeList XmlDocument::GetElementsByTagName(std::string_view) const { return {}; }
XmlNodeList XmlDocument::SelectNodes(std::string_view) const { return {}; }
XmlNode XmlDocument::SelectSingleNode(std::string_view) const { return {}; }
XmlNodeList XmlDocument::ChildNodes() const { return {}; }
std::string XmlDocument::TransformNode(const XmlDocument&) const { return ""; }
std::string XmlDocument::TransformNode(const XmlNode&) const { return ""; }
bool XmlDocument::ParseUtf8(std::string_view, bool) { return false; }
void XmlDocument::Fail(int32_t code, std::string reason) {
  tree_.reset();
  error_code_ = code;
  error_reason_ = std::move(reason);
}
std::string PatternToXPath(std::string_view pattern) { return std::string(pattern); }

}  // namespace common
