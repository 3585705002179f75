#include "common/xml/xml_parse.h"

#include <libxml/SAX2.h>
#include <libxml/encoding.h>
#include <libxml/parserInternals.h>
#include <libxslt/security.h>
#include <libxslt/xslt.h>

#include <mutex>
#include <string>
#include <string_view>

#include "common/code_page.h"

namespace common {
namespace internal {
namespace {

// Entity declarations are never recorded, so only the predefined entities and character
// references expand; any other reference is undeclared.
void IgnoreEntityDecl(void*, const xmlChar*, int, const xmlChar*, const xmlChar*,
                      xmlChar*) noexcept {}
void IgnoreUnparsedEntityDecl(void*, const xmlChar*, const xmlChar*, const xmlChar*,
                              const xmlChar*) noexcept {}

// The parser's errors reach this with the parser context; only an undeclared prefix is noted,
// the rest shows in wellFormed.
void NoteParseError(void* ctx, xmlError* error) noexcept {
  auto* context = static_cast<xmlParserCtxt*>(ctx);
  if (context == nullptr || error == nullptr || context->_private == nullptr) return;
  if (error->code == XML_NS_ERR_UNDEFINED_NAMESPACE) {
    static_cast<TextGuard*>(context->_private)->undeclared_prefix = true;
  }
}

template <void (*Append)(void*, const xmlChar*, int)>
void GuardedText(void* ctx, const xmlChar* text, int length) noexcept {
  auto* context = static_cast<xmlParserCtxt*>(ctx);
  auto* guard = static_cast<TextGuard*>(context->_private);
  xmlNode* parent = context->node;
  xmlNode* last = parent != nullptr ? parent->last : nullptr;
  const bool continues = guard->parent == parent && guard->last == last && last != nullptr &&
                         (last->type == XML_TEXT_NODE || last->type == XML_CDATA_SECTION_NODE);
  guard->run = (continues ? guard->run : 0) + static_cast<size_t>(length < 0 ? 0 : length);
  if (guard->run > kMaxTextBytes) {
    guard->exceeded = true;
    xmlStopParser(context);
    return;
  }
  Append(ctx, text, length);
  guard->parent = parent;
  guard->last = parent != nullptr ? parent->last : nullptr;
}

void GuardedCharacters(void* ctx, const xmlChar* text, int length) noexcept {
  GuardedText<xmlSAX2Characters>(ctx, text, length);
}
void GuardedCdataBlock(void* ctx, const xmlChar* text, int length) noexcept {
  GuardedText<xmlSAX2CDataBlock>(ctx, text, length);
}

#if !defined(LIBXML_ICONV_ENABLED) && !defined(LIBXML_ICU_ENABLED)
// windows-1252 to UTF-8 for libxml2 builds without a converter (Windows has no iconv): as many
// whole characters as fit into the output.
int Cp1252Input(unsigned char* out, int* out_length, const unsigned char* in, int* in_length) {
  int read = 0;
  int written = 0;
  while (read < *in_length) {
    const std::string utf8 =
        Cp1252ToUtf8(std::string_view(reinterpret_cast<const char*>(in) + read, 1));
    if (written + static_cast<int>(utf8.size()) > *out_length) break;
    for (const char c : utf8) out[written++] = static_cast<unsigned char>(c);
    ++read;
  }
  *in_length = read;
  *out_length = written;
  return written;
}
#endif

}  // namespace

void IgnoreStructuredError(void*, xmlError*) noexcept {}
void IgnoreGenericError(void*, const char*, ...) noexcept {}

namespace {
std::once_flag& InitOnce() {
  static std::once_flag once;
  return once;
}
std::once_flag& StylesheetsOnce() {
  static std::once_flag once;
  return once;
}
xsltSecurityPrefs*& DefaultPrefs() {
  static xsltSecurityPrefs* prefs = nullptr;
  return prefs;
}
}  // namespace

void InitLibrariesOnce() {
  std::call_once(InitOnce(), [] {
    xmlInitParser();
#if !defined(LIBXML_ICONV_ENABLED) && !defined(LIBXML_ICU_ENABLED)
    xmlNewCharEncodingHandler("windows-1252", Cp1252Input, nullptr);
    xmlAddEncodingAlias("windows-1252", "cp1252");
    xmlAddEncodingAlias("windows-1252", "x-cp1252");
#endif
  });
}

// Only what compiles a stylesheet sets libxslt up: a plug-in that never does leaves the library's
// process-wide state alone (it may be shared and outlive the plug-in).
void InitStylesheetsOnce() {
  InitLibrariesOnce();
  std::call_once(StylesheetsOnce(), [] {
    // Stylesheets may neither read nor write files nor reach the network.
    xsltSecurityPrefs* prefs = xsltNewSecurityPrefs();
    if (prefs != nullptr) {
      xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_FILE, xsltSecurityForbid);
      xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
      xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
      xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
      xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
      xsltSetDefaultSecurityPrefs(prefs);  // kept until the libraries are released
      DefaultPrefs() = prefs;
    }
  });
}

}  // namespace internal

void ReleaseXmlLibraries() {
#ifdef _WIN32
  xsltSetDefaultSecurityPrefs(nullptr);
  if (internal::DefaultPrefs() != nullptr) xsltFreeSecurityPrefs(internal::DefaultPrefs());
  internal::DefaultPrefs() = nullptr;
  xsltCleanupGlobals();
  xmlCleanupParser();
#endif
}

namespace internal {

ParserPtr NewGuardedParser(TextGuard& guard, bool ignore_declared_encoding, bool recover) {
  ParserPtr context(xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr));
  if (!context || context->sax == nullptr) return nullptr;
  int options = XML_PARSE_NONET | XML_PARSE_NOBLANKS | XML_PARSE_NOERROR | XML_PARSE_NOWARNING |
                XML_PARSE_COMPACT;
  if (ignore_declared_encoding) options |= XML_PARSE_IGNORE_ENC;
  if (recover) options |= XML_PARSE_RECOVER;
  xmlCtxtUseOptions(context.get(), options);
  context->sax->entityDecl = IgnoreEntityDecl;
  context->sax->unparsedEntityDecl = IgnoreUnparsedEntityDecl;
  context->sax->characters = GuardedCharacters;
  context->sax->cdataBlock = GuardedCdataBlock;
  context->sax->serror = NoteParseError;
  context->sax->error = nullptr;
  context->sax->warning = nullptr;
  context->_private = &guard;
  if (ignore_declared_encoding) xmlSwitchEncoding(context.get(), XML_CHAR_ENCODING_UTF8);
  return context;
}

}  // namespace internal
}  // namespace common
