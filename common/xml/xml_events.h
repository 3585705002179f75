// A document parsed in pieces into the nodes its tree would hold, told in document order as they
// are read, without building the tree: a reader of a guide of hundreds of MB keeps only what it
// takes from each node. The parse keeps every rule of XmlDocument::LoadUtf8 (the text is UTF-8
// whatever it declares; no network, no entity declarations, no text longer than libxml2's own
// limit, no deeper nesting than the tree takes), and the nodes are those that load would give:
// white space between elements is dropped where the tree drops it, adjacent texts form one node.
// A document that declares elements or attributes in its internal subset (which would change
// that) is not read.
#ifndef COMMON_XML_XML_EVENTS_H_
#define COMMON_XML_XML_EVENTS_H_

#include <memory>
#include <optional>
#include <string_view>

namespace common {

class XmlEventParser {
 public:
  struct State;  // the parse's own, behind the parser's callbacks

  // An element's attributes as the parser hands them over, each read when asked for.
  class Attributes {
   public:
    // The value of the attribute of this name without a prefix (as GetAttribute and XPath's
    // @name find it): UTF-8, references resolved; nullopt when there is none. The view lasts
    // until the next call.
    std::optional<std::string_view> Plain(std::string_view name) const;

   private:
    friend struct State;
    State* state_ = nullptr;
    const unsigned char** values_ = nullptr;  // libxml2's five pointers per attribute
    int count_ = 0;
  };
  enum class Content { kText, kCdata, kComment, kInstruction, kReference };

  // Every call returns false to stop the parse.
  class Handler {
   public:
    virtual ~Handler() = default;
    // depth 1 is the root; uri is null for an element in no namespace.
    virtual bool StartElement(int depth, std::string_view name, const char* prefix, const char* uri,
                              const Attributes& attributes) = 0;
    virtual bool EndElement(int depth) = 0;
    // A node that is no element, as a child of the element at depth: its text (a reference's is
    // empty). A text or CDATA node may come in parts: continues is true for every part after the
    // node's first.
    virtual bool ContentNode(int depth, Content kind, std::string_view text, bool continues) = 0;
  };

  explicit XmlEventParser(Handler& handler);
  ~XmlEventParser();
  XmlEventParser(const XmlEventParser&) = delete;
  XmlEventParser& operator=(const XmlEventParser&) = delete;

  // The next piece of the text. False once the text is known to be no well-formed document, breaks
  // a rule above, or the handler stopped the parse; the rest need not be fed then.
  bool Feed(std::string_view text_utf8);
  // The end of the text: true when all of it was one well-formed document with a root element,
  // within the rules, and the handler never stopped the parse.
  bool Finish();

 private:
  std::unique_ptr<State> state_;
};

}  // namespace common

#endif  // COMMON_XML_XML_EVENTS_H_
