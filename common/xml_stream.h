// A document parsed in pieces for texts too big to hold as one tree: each element right below
// the root goes to a handler as soon as it ends and is freed when the handler returns, so the tree
// never holds more than the root and one of its children. The parse keeps every rule of
// XmlDocument::LoadUtf8 (the text is UTF-8 whatever it declares; no network, no entity
// declarations, no text longer than libxml2's own limit), so the children are the same nodes that
// load would give.
#ifndef COMMON_XML_STREAM_H_
#define COMMON_XML_STREAM_H_

#include <functional>
#include <memory>
#include <string_view>

#include "common/xml_document.h"

namespace common {

class XmlStreamParser {
 public:
  // Sees each child element of the root once it is complete, with all its descendants; the node
  // and everything in it are freed when the handler returns. False stops the parse.
  using ChildHandler = std::function<bool(const XmlNode& child)>;

  explicit XmlStreamParser(ChildHandler handler);
  ~XmlStreamParser();
  XmlStreamParser(const XmlStreamParser&) = delete;
  XmlStreamParser& operator=(const XmlStreamParser&) = delete;

  // The next piece of the text. False once the text is known to be no well-formed document or
  // the handler stopped the parse; the rest need not be fed then.
  bool Feed(std::string_view text_utf8);
  // The end of the text: true when all of it was one well-formed document with a root element
  // and the handler never stopped the parse.
  bool Finish();
  // The root element with its attributes (its children are gone), null before it started.
  XmlNode Root() const;

 private:
  struct State;
  static XmlNode NodeOf(const State& state, _xmlNode* node);
  static void EndElement(void* context, const unsigned char* local_name,
                         const unsigned char* prefix, const unsigned char* uri);
  std::unique_ptr<State> state_;
};

}  // namespace common

#endif  // COMMON_XML_STREAM_H_
