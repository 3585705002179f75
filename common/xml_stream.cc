#include "common/xml_stream.h"

#include <libxml/SAX2.h>

#include <algorithm>
#include <utility>

#include "common/xml_parse.h"

namespace common {

struct XmlStreamParser::State {
  ChildHandler handler;
  internal::TextGuard guard;
  internal::ParserPtr context;
  std::shared_ptr<internal::XmlTree> tree;  // owns the parser's document once it exists
  bool stopped = false;
  bool finished = false;

  // The tree takes the document the parser builds; the parser never frees it.
  void AdoptDocument() {
    if (tree || context == nullptr || context->myDoc == nullptr) return;
    tree = std::make_shared<internal::XmlTree>();
    tree->doc.reset(context->myDoc);
  }

  bool Broken() const {
    return stopped || guard.exceeded || context == nullptr || !context->wellFormed ||
           context->instate == XML_PARSER_EOF;
  }
};

XmlStreamParser::XmlStreamParser(ChildHandler handler) : state_(std::make_unique<State>()) {
  internal::QuietErrors quiet;
  state_->handler = std::move(handler);
  state_->context = internal::NewGuardedParser(state_->guard, true);
  if (state_->context) {
    state_->guard.owner = state_.get();
    state_->context->sax->endElementNs = &XmlStreamParser::EndElement;
  }
}

XmlStreamParser::~XmlStreamParser() {
  // The document belongs to the tree (or to nobody yet): the parser must not keep it.
  if (state_->context) {
    state_->AdoptDocument();
    state_->context->myDoc = nullptr;
  }
}

XmlNode XmlStreamParser::NodeOf(const State& state, _xmlNode* node) {
  return XmlNode(state.tree, node);
}

void XmlStreamParser::EndElement(void* context, const unsigned char* local_name,
                                 const unsigned char* prefix, const unsigned char* uri) {
  auto* parser = static_cast<xmlParserCtxt*>(context);
  xmlNode* node = parser->node;
  xmlSAX2EndElementNs(context, local_name, prefix, uri);
  auto* guard = static_cast<internal::TextGuard*>(parser->_private);
  auto* state = static_cast<State*>(guard->owner);
  if (node == nullptr || state->stopped) return;
  xmlNode* root = node->parent;
  if (root == nullptr || root->type != XML_ELEMENT_NODE || root->parent == nullptr ||
      root->parent->type != XML_DOCUMENT_NODE) {
    return;
  }
  state->AdoptDocument();
  const bool go_on = state->handler(NodeOf(*state, node));
  // The child and whatever came before it below the root are done with.
  while (root->children != nullptr) {
    xmlNode* first = root->children;
    xmlUnlinkNode(first);
    xmlFreeNode(first);
    if (first == node) break;
  }
  // The guard must not take a later text for the continuation of a freed one.
  guard->parent = nullptr;
  guard->last = nullptr;
  guard->run = 0;
  if (!go_on) {
    state->stopped = true;
    xmlStopParser(parser);
  }
}

bool XmlStreamParser::Feed(std::string_view text_utf8) {
  State& state = *state_;
  if (state.finished || state.Broken()) return false;
  internal::QuietErrors quiet;
  constexpr size_t kChunk = size_t{1} << 20;
  while (!text_utf8.empty() && !state.Broken()) {
    const size_t size = std::min(kChunk, text_utf8.size());
    xmlParseChunk(state.context.get(), text_utf8.data(), static_cast<int>(size), 0);
    text_utf8.remove_prefix(size);
  }
  return !state.Broken();
}

bool XmlStreamParser::Finish() {
  State& state = *state_;
  if (state.finished) return false;
  state.finished = true;
  if (state.context == nullptr) return false;
  internal::QuietErrors quiet;
  if (!state.Broken()) xmlParseChunk(state.context.get(), nullptr, 0, 1);
  state.AdoptDocument();
  // A prefix that no namespace declaration binds makes the document invalid, as for a load.
  return !state.stopped && !state.guard.exceeded && state.context->wellFormed &&
         !state.guard.undeclared_prefix && state.tree != nullptr &&
         xmlDocGetRootElement(state.tree->doc.get()) != nullptr;
}

XmlNode XmlStreamParser::Root() const {
  if (!state_->tree) return {};
  return NodeOf(*state_, xmlDocGetRootElement(state_->tree->doc.get()));
}

}  // namespace common
