// The transform of a document by an XSLT stylesheet.
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxslt/imports.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <memory>
#include <string>

#include "common/xml/xml_document.h"
#include "common/xml/xml_nodes.h"
#include "common/xml/xml_parse.h"

namespace common {

namespace {

struct OutputBufferClose {
  void operator()(xmlOutputBuffer* buffer) const { xmlOutputBufferClose(buffer); }
};
struct StylesheetFree {
  void operator()(xsltStylesheet* style) const { xsltFreeStylesheet(style); }
};
struct TransformContextFree {
  void operator()(xsltTransformContext* context) const { xsltFreeTransformContext(context); }
};

}  // namespace

std::string XmlDocument::TransformNode(const XmlDocument& stylesheet) const {
  return TransformNode(stylesheet.DocumentElement());
}

std::string XmlDocument::TransformNode(const XmlNode& stylesheet) const {
  if (!tree_ || stylesheet.IsNull() || !stylesheet.tree_) return "";
  internal::QuietErrors quiet;
  internal::InitStylesheetsOnce();
  // Compiling a stylesheet takes its document, so it gets a copy.
  std::unique_ptr<xmlDoc, internal::XmlDocFree> copy(xmlCopyDoc(stylesheet.tree_->doc.get(), 1));
  if (!copy) return "";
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
    context.reset(xsltNewTransformContext(style.get(), source));
    if (!context) return "";
    xsltSetCtxtSecurityPrefs(xsltGetDefaultSecurityPrefs(), context.get());
  }
  std::unique_ptr<xmlDoc, internal::XmlDocFree> result(
      xsltApplyStylesheetUser(style.get(), source, nullptr, nullptr, nullptr, context.get()));
  if (!result || context->state == XSLT_STATE_ERROR || context->state == XSLT_STATE_STOPPED) {
    return "";
  }
  // Written without an encoder, the output stays UTF-8 whatever encoding xsl:output names.
  std::unique_ptr<xmlOutputBuffer, OutputBufferClose> output(xmlAllocOutputBuffer(nullptr));
  if (!output || xsltSaveResultTo(output.get(), result.get(), style.get()) < 0) return "";
  const xmlChar* text = xmlOutputBufferGetContent(output.get());
  if (text == nullptr) return "";
  return internal::Narrow(
      std::string_view(internal::Chars(text), xmlOutputBufferGetSize(output.get())));
}

}  // namespace common
