// Patterns: their translation to XPath and the nodes they select.
#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/code_page.h"
#include "common/xml/xml_document.h"
#include "common/xml/xml_nodes.h"
#include "common/xml/xml_parse.h"

namespace common {

namespace {

using internal::Chars;
using internal::IgnoreStructuredError;
using internal::IsXmlSpace;
using internal::NextInDocument;
using internal::QuietErrors;
using internal::Trim;
using internal::XmlTree;

struct XPathObjectFree {
  void operator()(xmlXPathObject* object) const { xmlXPathFreeObject(object); }
};

const xmlChar* XmlChars(const std::string& text) {
  return reinterpret_cast<const xmlChar*>(text.c_str());
}

bool IsNameStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u >= 0x80;
}
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t NameEnd(std::string_view text, size_t pos) {
  while (pos < text.size() && IsNameChar(text[pos])) ++pos;
  return pos;
}

bool IsPlainName(std::string_view pattern) {
  return !pattern.empty() && IsNameStart(pattern[0]) && NameEnd(pattern, 0) == pattern.size();
}

bool IsAllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// Adds one to a decimal number written in digits.
std::string IncrementDigits(std::string_view digits) {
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
  for (xmlNode* node = root; node != nullptr;
       node = NextInDocument(node, root, node->type == XML_ELEMENT_NODE)) {
    if (node->type != XML_ELEMENT_NODE) continue;
    for (xmlNs* ns = node->nsDef; ns != nullptr; ns = ns->next) {
      if (ns->href == nullptr) continue;
      if (ns->prefix == nullptr) {
        if (ns->href[0] != '\0') names_by_text = true;
        continue;
      }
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
        if ((bound_prefix == prefix) != (bound_href == href)) names_by_text = true;
        if (bound_prefix == prefix) known = true;
      }
      if (!known) {
        bindings.emplace_back(prefix, href);
        xmlXPathRegisterNs(context, ns->prefix, ns->href);
      }
    }
  }
  return names_by_text;
}

// The nodes a pattern selects from context_node, in document order.
std::vector<xmlNode*> EvaluatePattern(XmlTree& tree, xmlNode* context_node,
                                      std::string_view pattern) {
  std::vector<xmlNode*> found;
  const std::string utf8 = Cp1252ToUtf8(pattern);
  // A bare name is by far the most common pattern: the children of that name.
  if (IsPlainName(utf8) && utf8.find(':') == std::string::npos) {
    for (xmlNode* child = context_node->children; child != nullptr; child = child->next) {
      if (IsChildNamed(child, utf8)) found.push_back(child);
    }
    return found;
  }
  QuietErrors quiet;
  if (!tree.xpath) {
    tree.xpath.reset(xmlXPathNewContext(tree.doc.get()));
    if (!tree.xpath) return found;
    tree.xpath->error = IgnoreStructuredError;
    tree.names_by_text = RegisterDeclaredPrefixes(tree.xpath.get(), tree.doc.get());
    // Numbers the elements once so that pattern results sort quickly.
    xmlXPathOrderDocElems(tree.doc.get());
  }
  tree.xpath->node = context_node;
  const std::string xpath = PatternToXPath(utf8, tree.names_by_text);
  std::unique_ptr<xmlXPathObject, XPathObjectFree> result(
      xmlXPathEvalExpression(XmlChars(xpath), tree.xpath.get()));
  if (!result || result->type != XPATH_NODESET || result->nodesetval == nullptr) return found;
  xmlNodeSet* set = result->nodesetval;
  xmlXPathNodeSetSort(set);
  for (int i = 0; i < set->nodeNr; ++i) {
    xmlNode* node = set->nodeTab[i];
    // Namespace nodes are copies owned by the result; they cannot outlive it.
    if (node != nullptr && node->type != XML_NAMESPACE_DECL) found.push_back(node);
  }
  return found;
}

}  // namespace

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
  std::vector<xmlNode*> found = EvaluatePattern(*tree_, node_, pattern);
  if (found.empty()) return {};
  return XmlNode(tree_, found.front());
}

XmlNode XmlNode::SelectChild(std::string_view name, int32_t index) const {
  if (node_ == nullptr || index < 0) return {};
  const std::string utf8 = Cp1252ToUtf8(name);
  if (!IsPlainName(utf8) || utf8.find(':') != std::string::npos) {
    return SelectNodes(name).Item(index);
  }
  for (xmlNode* child = node_->children; child != nullptr; child = child->next) {
    if (IsChildNamed(child, utf8) && index-- == 0) return XmlNode(tree_, child);
  }
  return {};
}

// ---- patterns ----

namespace {

// A name at pos: an operator, a function or node type test, an axis name or a name test.
void TranslateName(std::string_view text, size_t& pos, bool names_by_text, bool& after_operand,
                   std::string_view& axis, std::string& out) {
  const size_t prefix_end = NameEnd(text, pos);
  size_t end = prefix_end;
  bool wildcard = false;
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
  const bool axis_name = end == prefix_end && text.substr(next).starts_with("::") && !after_operand;
  pos = end;
  if (after_operand || function) {  // an operator or a function or node type test
    out.append(name);
    after_operand = false;
    axis = {};
    return;
  }
  if (axis_name) {
    out.append(name);
    axis = name;
    return;
  }
  // A name test. Attributes without a prefix are in no namespace, so XPath's test is the
  // name as written there; namespace nodes are named by their prefix.
  const bool prefixed = end != prefix_end;
  if (!names_by_text || wildcard || axis == "namespace" || (axis == "attribute" && !prefixed)) {
    out.append(name);
  } else {
    out += "*[name()='";
    out.append(name);
    out += "']";
  }
  after_operand = true;
  axis = {};
}

void TranslatePattern(std::string_view text, size_t& pos, bool names_by_text, std::string& out);

// A predicate from its '[': a bare number counts from 0 here and from 1 in XPath.
void TranslatePredicate(std::string_view text, size_t& pos, bool names_by_text, std::string& out) {
  ++pos;
  std::string inner;
  TranslatePattern(text, pos, names_by_text, inner);
  const std::string_view trimmed = Trim(inner);
  out += '[';
  if (IsAllDigits(trimmed)) {
    out += IncrementDigits(trimmed);
  } else {
    out += inner;
  }
  if (pos < text.size()) {
    out += ']';
    ++pos;
  }
}

// Translates text[pos, end) up to the end or an unmatched ']' at depth 0; pos ends on it.
// After an operand a name is an operator (and, or, div, mod) and '*' multiplies; anywhere else
// a name not followed by '(' or '::' is a name test and '*' the wildcard.
void TranslatePattern(std::string_view text, size_t& pos, bool names_by_text, std::string& out) {
  bool after_operand = false;
  std::string_view axis;  // the axis the next name test is on, "" for the child axis
  while (pos < text.size()) {
    const char c = text[pos];
    if (c == '\'' || c == '"') {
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
      TranslatePredicate(text, pos, names_by_text, out);
      after_operand = true;
      axis = {};
      continue;
    }
    if (IsNameStart(c)) {
      TranslateName(text, pos, names_by_text, after_operand, axis, out);
      continue;
    }
    if (IsDigit(c) || (c == '.' && pos + 1 < text.size() && IsDigit(text[pos + 1]))) {
      while (pos < text.size() && (IsDigit(text[pos]) || text[pos] == '.')) out += text[pos++];
      after_operand = true;
      axis = {};
      continue;
    }
    if (c == '$') {  // a variable reference, never a name test
      const size_t start = pos++;
      pos = NameEnd(text, pos);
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

std::string PatternToXPath(std::string_view pattern, bool names_by_text) {
  std::string out;
  size_t pos = 0;
  while (pos < pattern.size()) {
    TranslatePattern(pattern, pos, names_by_text, out);
    if (pos < pattern.size()) {  // a stray ']' stays and makes the expression invalid
      out += ']';
      ++pos;
    }
  }
  return out;
}

}  // namespace common
