// The one pass's reading of a guide's channel and programme elements right below the root, from
// the parse's nodes as they come: the values the tree import reads from the same elements, without
// a tree. Shapes it does not read the same way (a channel or programme inside another element,
// namespaced elements inside a channel or programme) leave the guide to the tree.
#ifndef TVGUIDE_IMPORT_GUIDE_ELEMENT_READER_H_
#define TVGUIDE_IMPORT_GUIDE_ELEMENT_READER_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock.h"
#include "common/xml/xml_events.h"
#include "tvguide/import/programme_rows.h"
#include "tvguide/import/stop_stamp.h"

namespace tvguide {

struct ChannelElement {
  std::string id;                       // as GetAttribute reads it (Windows-1252)
  std::optional<std::string> plain_id;  // the id attribute in no namespace, UTF-8 as written
  std::string name;                     // the first display-name's text (Windows-1252)
  std::string icon;                     // the first icon's src (Windows-1252)
};

struct ProgrammeElement {
  std::optional<std::string> channel;  // the channel attribute in no namespace, UTF-8
  std::unique_ptr<ProgrammeRow> row = std::make_unique<ProgrammeRow>();  // never null
};

// Takes each element below the root once it ended; false stops the pass.
class GuideElementSink {
 public:
  virtual ~GuideElementSink() = default;
  virtual bool TakeChannel(const ChannelElement& channel) = 0;
  // The row may be swapped for another (not null), so that no row's texts are copied.
  virtual bool TakeProgramme(ProgrammeElement& programme) = 0;
  virtual bool TakeOther() = 0;
  // The guide has a shape the pass does not read.
  virtual void NeedsTree() = 0;
};

class GuideElementReader : public common::XmlEventParser::Handler {
 public:
  GuideElementReader(GuideElementSink& sink, common::Clock& clock);

  bool StartElement(int depth, std::string_view name, const char* prefix, const char* uri,
                    const common::XmlEventParser::Attributes& attributes) override;
  bool EndElement(int depth) override;
  bool ContentNode(int depth, common::XmlEventParser::Content kind, std::string_view text,
                   bool continues) override;

  // The root is a tv element in no namespace, as the tree import needs it to read the guide.
  bool plain_root() const { return plain_root_; }

 private:
  enum class Kind { kNone, kChannel, kProgramme, kOther };
  // The programme's children that give fields, the second title last.
  enum Field {
    kTitle,
    kDesc,
    kDate,
    kCategory,
    kCountry,
    kEpisode,
    kSubTitle,
    kAudio,
    kSecondTitle,
    kFieldCount
  };

  bool Refuse();
  bool Collect(std::string& into, std::string_view text);
  bool StartChild(int depth, std::string_view name,
                  const common::XmlEventParser::Attributes& attributes);
  bool NewCredit();
  bool EndChannel();
  bool EndProgramme();

  GuideElementSink& sink_;
  common::Clock& clock_;
  bool plain_root_ = false;
  Kind kind_ = Kind::kNone;
  size_t collected_ = 0;  // text bytes held for the element

  ChannelElement channel_;
  std::string name_text_;
  bool name_seen_ = false, icon_seen_ = false, in_name_ = false;

  ProgrammeElement programme_;
  std::string start_, stop_;
  std::string texts_[kFieldCount];
  unsigned seen_ = 0;  // bit per field
  int open_field_ = -1;
  // The first credits element: its depth, whether it ended, its children's texts.
  int credits_depth_ = 0;
  bool credits_done_ = false;
  bool in_credit_element_ = false;
  std::vector<std::string> credits_;
  size_t credit_count_ = 0;
  std::string scratch_;
  // The stop attribute of the programme before and its local stamp.
  std::string last_stop_, last_local_stop_;
  StampSeconds last_stop_seconds_;
  bool last_stop_known_ = false;
};

}  // namespace tvguide

#endif  // TVGUIDE_IMPORT_GUIDE_ELEMENT_READER_H_
