#include "common/xml/xml_events.h"

#include <libxml/SAX2.h>
#include <libxml/parserInternals.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/xml/xml_parse.h"

namespace common {
namespace {

bool IsBlank(std::string_view text) {
  for (const char c : text) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

std::string_view Chars(const xmlChar* text, int length) {
  return text == nullptr || length <= 0
             ? std::string_view()
             : std::string_view(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
}

}  // namespace

struct XmlEventParser::State {
  // What the tree would hold so far of an open element's children.
  struct Frame {
    bool has_child = false;
    bool first_is_text = false;
    bool last_is_text = false;
    // The last child's kind while it is a text or CDATA node that a further part continues.
    enum class Last { kNone, kText, kCdata, kOther } last = Last::kNone;
    // The parser's xml:space state of the element as the tree's parse has it (-2: a text was
    // kept), and whether the last text seen was kept (the parser may have marked that since).
    int space = -1;
    bool text_kept_last = false;
  };

  Handler* handler = nullptr;
  internal::TextGuard guard;
  internal::ParserPtr context;
  std::vector<Frame> frames;
  Attributes attributes;
  std::string decoded;  // an attribute value whose references were resolved
  size_t run = 0;       // bytes of the text being read, as the tree's guard counts
  bool stopped = false;
  bool refused = false;  // a rule of the parse broken
  bool finished = false;
  bool had_root = false;

  static State& Of(void* context) {
    auto* parser = static_cast<xmlParserCtxt*>(context);
    return *static_cast<State*>(static_cast<internal::TextGuard*>(parser->_private)->owner);
  }

  bool Broken() const {
    return stopped || refused || guard.exceeded || context == nullptr || !context->wellFormed ||
           context->instate == XML_PARSER_EOF;
  }

  void Stop(bool by_rule) {
    (by_rule ? refused : stopped) = true;
    xmlStopParser(context.get());
  }

  void AddChild(Frame& frame, bool is_text) {
    if (!frame.has_child) frame.first_is_text = is_text;
    frame.has_child = true;
    frame.last_is_text = is_text;
  }

  // What the tree's parse decides for white space between markup (the parser's heuristic
  // without a declaration of the element): true when it drops the text.
  bool Ignorable(const Frame& frame) const {
    if (frame.space == 1 || frame.space == -2) return false;
    const xmlParserInput* input = context->input;
    const xmlChar* next = input != nullptr ? input->cur : nullptr;
    if (next == nullptr) return false;
    // A character reference's text ("&#32;") is kept as it is: the parser is past its ";".
    if (next > input->base && next[-1] == ';') return false;
    if (next[0] != '<' && next[0] != '\r') return false;
    if (!frame.has_child) return !(next[0] == '<' && next[1] == '/');
    return !frame.last_is_text && !frame.first_is_text;
  }

  void Text(Content kind, const xmlChar* text, int length) {
    if (Broken() || frames.empty()) return;
    Frame& frame = frames.back();
    const std::string_view chars = Chars(text, length);
    if (kind == Content::kText) {
      int* slot = context->space;
      if (frame.text_kept_last && slot != nullptr) frame.space = *slot;
      const bool kept = !(IsBlank(chars) && Ignorable(frame));
      frame.text_kept_last = kept;
      if (slot != nullptr) *slot = frame.space;
      if (!kept) return;
    }
    const Frame::Last last = kind == Content::kText ? Frame::Last::kText : Frame::Last::kCdata;
    const bool continues = frame.last == last;
    const bool counted = frame.last == Frame::Last::kText || frame.last == Frame::Last::kCdata;
    run = (counted ? run : 0) + chars.size();
    if (run > internal::kMaxTextBytes) {
      guard.exceeded = true;
      xmlStopParser(context.get());
      return;
    }
    AddChild(frame, kind == Content::kText);
    frame.last = last;
    if (!handler->ContentNode(static_cast<int>(frames.size()), kind, chars, continues)) {
      Stop(false);
    }
  }

  void Other(Content kind, std::string_view text) {
    // Nodes of the internal subset and outside the root are no element's children.
    if (Broken() || frames.empty() || context->inSubset != 0) return;
    Frame& frame = frames.back();
    AddChild(frame, false);
    frame.last = Frame::Last::kOther;
    if (!handler->ContentNode(static_cast<int>(frames.size()), kind, text, false)) Stop(false);
  }

  // An attribute value as the tree's attribute holds it: the parser hands "&" over as "&#38;".
  static bool DecodeValue(std::string_view value, std::string& out) {
    out.clear();
    constexpr std::string_view kAmpersand = "&#38;";
    size_t pos = 0;
    while (pos < value.size()) {
      const size_t amp = value.find('&', pos);
      if (amp == std::string_view::npos) break;
      if (value.substr(amp, kAmpersand.size()) != kAmpersand) return false;
      out.append(value, pos, amp - pos);
      out += '&';
      pos = amp + kAmpersand.size();
    }
    out.append(value.substr(std::min(pos, value.size())));
    return true;
  }

  void Start(const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int count,
             const xmlChar** values) {
    if (Broken()) return;
    // The tree's parse refuses elements nested deeper than libxml2's limit.
    if (frames.size() > xmlParserMaxDepth) return Stop(true);
    if (!frames.empty()) {
      Frame& parent = frames.back();
      AddChild(parent, false);
      parent.last = Frame::Last::kOther;
    }
    had_root = true;
    attributes.state_ = this;
    attributes.values_ = values;
    attributes.count_ = std::max(count, 0);
    Frame frame;
    frame.space = context->space != nullptr ? *context->space : -1;
    frames.push_back(frame);
    if (!handler->StartElement(static_cast<int>(frames.size()),
                               reinterpret_cast<const char*>(local),
                               reinterpret_cast<const char*>(prefix),
                               reinterpret_cast<const char*>(uri), attributes)) {
      Stop(false);
    }
  }

  void End() {
    if (Broken() || frames.empty()) return;
    const int depth = static_cast<int>(frames.size());
    frames.pop_back();
    // The stream of the tree frees each child of the root once it is read, so later white
    // space below the root is judged without them.
    if (depth == 2) frames.back() = Frame{.space = frames.back().space};
    if (!handler->EndElement(depth)) Stop(false);
  }
};

std::optional<std::string_view> XmlEventParser::Attributes::Plain(std::string_view name) const {
  for (int i = 0; i < count_; ++i) {
    const xmlChar** a = values_ + 5 * i;
    if (a[1] != nullptr || reinterpret_cast<const char*>(a[0]) != name) continue;
    const std::string_view value = Chars(a[3], static_cast<int>(a[4] - a[3]));
    if (value.find('&') == std::string_view::npos) return value;
    if (!State::DecodeValue(value, state_->decoded)) {
      // Not the form the parser gives: the tree's reading of it is not known here.
      state_->Stop(true);
      return std::nullopt;
    }
    return std::string_view(state_->decoded);
  }
  return std::nullopt;
}

namespace {

using State = XmlEventParser::State;

void OnStart(void* context, const xmlChar* local, const xmlChar* prefix, const xmlChar* uri, int,
             const xmlChar**, int count, int, const xmlChar** attributes) {
  State::Of(context).Start(local, prefix, uri, count, attributes);
}
void OnEnd(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
  State::Of(context).End();
}
void OnCharacters(void* context, const xmlChar* text, int length) {
  State::Of(context).Text(XmlEventParser::Content::kText, text, length);
}
void OnCdata(void* context, const xmlChar* text, int length) {
  State::Of(context).Text(XmlEventParser::Content::kCdata, text, length);
}
void OnIgnorable(void*, const xmlChar*, int) {}
void OnComment(void* context, const xmlChar* text) {
  State::Of(context).Other(XmlEventParser::Content::kComment,
                           text != nullptr ? reinterpret_cast<const char*>(text) : "");
}
void OnInstruction(void* context, const xmlChar*, const xmlChar* data) {
  State::Of(context).Other(XmlEventParser::Content::kInstruction,
                           data != nullptr ? reinterpret_cast<const char*>(data) : "");
}
void OnReference(void* context, const xmlChar*) {
  State::Of(context).Other(XmlEventParser::Content::kReference, "");
}
// A declared element or attribute changes which white space the tree keeps and which attributes
// it gives: such a document is left to the tree.
void OnElementDecl(void* context, const xmlChar*, int, xmlElementContent*) {
  State::Of(context).Stop(true);
}
void OnAttributeDecl(void* context, const xmlChar*, const xmlChar*, int, int, const xmlChar*,
                     xmlEnumeration* values) {
  xmlFreeEnumeration(values);  // the handler owns it
  State::Of(context).Stop(true);
}

}  // namespace

XmlEventParser::XmlEventParser(Handler& handler) : state_(std::make_unique<State>()) {
  internal::QuietErrors quiet;
  state_->handler = &handler;
  state_->context = internal::NewGuardedParser(state_->guard, true);
  if (!state_->context) return;
  state_->guard.owner = state_.get();
  xmlSAXHandler* sax = state_->context->sax;
  sax->startElementNs = OnStart;
  sax->endElementNs = OnEnd;
  sax->characters = OnCharacters;
  sax->cdataBlock = OnCdata;
  sax->ignorableWhitespace = OnIgnorable;
  sax->comment = OnComment;
  sax->processingInstruction = OnInstruction;
  sax->reference = OnReference;
  sax->elementDecl = OnElementDecl;
  sax->attributeDecl = OnAttributeDecl;
}

XmlEventParser::~XmlEventParser() {
  // The parser made a document node (and its internal subset); nothing else holds it.
  if (state_->context && state_->context->myDoc != nullptr) {
    xmlFreeDoc(state_->context->myDoc);
    state_->context->myDoc = nullptr;
  }
}

bool XmlEventParser::Feed(std::string_view text_utf8) {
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

bool XmlEventParser::Finish() {
  State& state = *state_;
  if (state.finished) return false;
  state.finished = true;
  if (state.context == nullptr) return false;
  internal::QuietErrors quiet;
  if (!state.Broken()) xmlParseChunk(state.context.get(), nullptr, 0, 1);
  // A prefix that no namespace declaration binds makes the document invalid, as for a load.
  return !state.stopped && !state.refused && !state.guard.exceeded && state.context->wellFormed &&
         !state.guard.undeclared_prefix && state.had_root;
}

}  // namespace common
