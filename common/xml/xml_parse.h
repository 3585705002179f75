// What every parse of the document component shares: the tree that nodes point into, the
// libraries' one-time set-up, quiet errors, and a push parser that keeps the safety rules (no
// network, no entity declaration recorded, no text longer than libxml2's own limit).
#ifndef COMMON_XML_XML_PARSE_H_
#define COMMON_XML_XML_PARSE_H_

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxslt/xsltutils.h>

#include <cstddef>
#include <memory>

namespace common {
namespace internal {

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XPathContextFree {
  void operator()(xmlXPathContext* context) const { xmlXPathFreeContext(context); }
};

// One parsed tree; nodes and lists share it.
struct XmlTree {
  std::unique_ptr<xmlDoc, XmlDocFree> doc;
  // Made on the first pattern query, with every prefix the document declares.
  std::unique_ptr<xmlXPathContext, XPathContextFree> xpath;
  // Set with xpath: XPath's own name tests select by namespace, not by the name as written,
  // when an element is in a default namespace or a prefix is bound to more than one namespace
  // (or two prefixes to one); patterns then compare name() instead.
  bool names_by_text = false;
};

struct ParserCtxtFree {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
using ParserPtr = std::unique_ptr<xmlParserCtxt, ParserCtxtFree>;

void InitLibrariesOnce();
// The parser and the stylesheet processor, whose security settings forbid files and network.
void InitStylesheetsOnce();

}  // namespace internal

// At the unload of a library that holds its own copy of the XML libraries (Windows), after its
// last document is gone: frees what their set-up made (mutexes, thread slots, each thread's
// state). Elsewhere the libraries are shared with the process and stay as they are.
void ReleaseXmlLibraries();

namespace internal {

// Error callbacks handed to the C libraries: they drop everything and cannot throw.
void IgnoreStructuredError(void*, xmlError*) noexcept;
void IgnoreGenericError(void*, const char*, ...) noexcept;

// Silences the libraries' error output for one call and restores the previous handlers.
class QuietErrors {
 public:
  QuietErrors()
      : structured_(xmlStructuredError),
        structured_context_(xmlStructuredErrorContext),
        generic_(xmlGenericError),
        generic_context_(xmlGenericErrorContext),
        xslt_generic_(xsltGenericError),
        xslt_generic_context_(xsltGenericErrorContext) {
    InitLibrariesOnce();
    xmlSetStructuredErrorFunc(nullptr, IgnoreStructuredError);
    xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
    xsltSetGenericErrorFunc(nullptr, IgnoreGenericError);
  }
  ~QuietErrors() {
    xmlSetStructuredErrorFunc(structured_context_, structured_);
    xmlSetGenericErrorFunc(generic_context_, generic_);
    xsltSetGenericErrorFunc(xslt_generic_context_, xslt_generic_);
  }
  QuietErrors(const QuietErrors&) = delete;
  QuietErrors& operator=(const QuietErrors&) = delete;

 private:
  xmlStructuredErrorFunc structured_;
  void* structured_context_;
  xmlGenericErrorFunc generic_;
  void* generic_context_;
  xmlGenericErrorFunc xslt_generic_;
  void* xslt_generic_context_;
};

// The longest text node a document may hold, libxml2's own limit for one text.
constexpr size_t kMaxTextBytes = 10000000;

// Follows the text node being filled, so that one text longer than kMaxTextBytes stops the
// parse however the parser splits it into calls.
struct TextGuard {
  xmlNode* parent = nullptr;
  xmlNode* last = nullptr;
  size_t run = 0;
  bool exceeded = false;
  bool undeclared_prefix = false;
  void* owner = nullptr;  // a streaming parse's own state
};

// A push parser with the rules every load keeps; its _private is guard, which must outlive it.
// nullptr when out of memory. With ignore_declared_encoding the text is taken as UTF-8 whatever
// its declaration says. With recover, a fault of well-formedness no longer stops the tree: the
// parse goes on as far as the text can be read (wellFormed still tells), within the same limits.
ParserPtr NewGuardedParser(TextGuard& guard, bool ignore_declared_encoding, bool recover = false);

}  // namespace internal
}  // namespace common

#endif  // COMMON_XML_XML_PARSE_H_
