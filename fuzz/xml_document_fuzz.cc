// The XML document on any bytes: loads by all three entry points, pattern queries built from the
// document's own names and from the input's first line, node walks, and a reload while nodes of
// the old tree are held (they keep reading what they read before).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/xml/xml_document.h"
#include "fuzz/fuzz_support.h"

namespace {

using common::XmlDocument;
using common::XmlNode;
using common::XmlNodeList;

// Reads every node below node, at most budget of them; collects the element names.
void Walk(const XmlNode& node, int depth, int& budget, std::vector<std::string>& names) {
  for (XmlNode child = node.FirstChild(); child && budget > 0; child = child.NextSibling()) {
    --budget;
    const std::string name = child.Name();
    child.Text();
    if (child.IsElement()) {
      if (names.size() < 8) names.push_back(name);
      child.GetAttribute(name);
      child.HasAttribute("id");
      FUZZ_CHECK(child.Parent() == node);
    }
    if (depth < 64) Walk(child, depth + 1, budget, names);
  }
}

void Query(const XmlDocument& document, std::string_view pattern) {
  const XmlNodeList nodes = document.SelectNodes(pattern);
  for (int32_t i = 0; i < nodes.Length() && i < 4; ++i) {
    FUZZ_CHECK(!nodes.Item(i).IsNull());
    nodes.Item(i).SelectNodes(pattern);
  }
  FUZZ_CHECK(nodes.Item(nodes.Length()).IsNull());
  document.SelectSingleNode(pattern);
  document.GetElementsByTagName(pattern);
  const XmlNode root = document.DocumentElement();
  root.SelectSingleNode(pattern);
  root.SelectChild(pattern, 1);
  root.FirstElementByTagName(pattern);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string_view rest = bytes;
  const std::string_view pattern = fuzzing::TakeLine(rest);

  XmlDocument document;
  const bool loaded = document.LoadBytes(bytes);
  FUZZ_CHECK(loaded == !document.IsEmpty());
  FUZZ_CHECK(loaded == (document.ParseErrorCode() == 0));
  std::vector<std::string> names;
  int budget = 4000;
  const XmlNode root = document.DocumentElement();
  FUZZ_CHECK(loaded == !root.IsNull());
  Walk(root, 0, budget, names);
  root.Xml();
  Query(document, pattern);
  common::PatternToXPath(pattern, true);
  for (const std::string& name : names) {
    Query(document, name);
    Query(document, "//" + name + "[1]");
    Query(document, names.front() + "/" + name + "[0]");
    root.GetElementsByTagNames({name, "*", pattern});
  }

  // Nodes held across a reload read as before.
  const std::string root_name = root.Name();
  const std::string root_text = root.Text();
  const XmlNodeList all = document.GetElementsByTagName("*");
  const std::string last_name = all.Item(all.Length() - 1).Name();
  document.LoadXml(rest);
  document.LoadUtf8(bytes);
  FUZZ_CHECK(root.Name() == root_name);
  FUZZ_CHECK(root.Text() == root_text);
  FUZZ_CHECK(all.Item(all.Length() - 1).Name() == last_name);
  budget = 4000;
  Walk(document.DocumentElement(), 0, budget, names);
  return 0;
}
