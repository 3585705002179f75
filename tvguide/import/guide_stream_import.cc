#include "tvguide/import/guide_stream_import.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/code_page.h"
#include "common/xml/xml_events.h"
#include "tvguide/database/guide_database.h"
#include "tvguide/import/guide_element_reader.h"
#include "tvguide/import/guide_text.h"
#include "tvguide/import/programme_rows.h"

namespace tvguide {
namespace {

// How the rows of a pass reach the table.
enum class RowOrder {
  // Each programme's row as soon as the next one of its channel is read, at a row number in its
  // channel's range, so that the table lists the rows channel by channel whatever the order of the
  // programmes in the file.
  kInRanges,
  // Every programme's row in a table of its own until the end, then copied channel by channel:
  // for programmes that come before their channels are known.
  kHeld,
};

// Row numbers of channel i are (i + 1) * kRangeRows + k: far more rows than a guide file can hold
// per channel, and for every channel up to kMaxRangedChannels a number SQLite and the recordset's
// numbers hold exactly.
constexpr int64_t kRangeRows = int64_t{1} << 32;
constexpr int32_t kMaxRangedChannels = int32_t{1} << 20;

// The rows of the guide as its elements arrive. A shape the tree import reads differently from
// this pass stops it: needs_held() when held rows would take it, needs_tree() otherwise.
class GuideRows : public GuideElementSink {
 public:
  GuideRows(GuideDatabase& database, Recordset& senders, Recordset& programmes, Recordset& held,
            common::Clock& clock, RowOrder order)
      : database_(database),
        senders_(senders),
        held_(held),
        programme_writer_(programmes),
        held_writer_(held),
        clock_(clock),
        order_(order) {
    // Only the ranges' rows go above the table's rows from before.
    Recordset highest =
        OpenQuery(database, "SELECT coalesce(max(_rowid_), 0) FROM TVDaten", kSnapshot);
    if (const std::optional<double> number = FieldExactNumber(highest, 0)) {
      programme_writer_.NumbersAbove(static_cast<int64_t>(*number));
    }
  }

  bool TakeChannel(const ChannelElement& channel) override {
    if (!Writing()) return false;
    if (frozen_) return Refuse(needs_held_);  // a channel after programmes
    const int32_t index = static_cast<int32_t>(list_keys_.size());
    AddSenderRow(senders_, index, channel.id, channel.name, channel.icon);
    // The tree import looks a channel's programmes up by its id as read (Windows-1252) and
    // widened again, among the ids as written.
    list_keys_.push_back(common::Cp1252ToUtf8(channel.id));
    if (channel.plain_id) ++claims_[*channel.plain_id].channels;
    return true;
  }

  bool TakeProgramme(ProgrammeElement& programme) override {
    if (!Writing()) return false;
    const std::optional<std::string>& id = programme.channel;
    if (order_ == RowOrder::kHeld) {
      if (id) HoldRow(*id, programme.row);
      return true;
    }
    if (!frozen_ && !Freeze()) return false;
    if (!id) return true;
    const auto found = claims_.find(*id);
    if (found == claims_.end() || found->second.owner < 0) return true;  // no channel's list
    const int32_t owner = found->second.owner;
    Range& range = ranges_[owner];
    // The channel's row before this one is complete now: it ends where this one starts, if it
    // has no full stop.
    if (range.pending) {
      if (NeedsNextStart(*range.pending)) range.pending->stop = programme.row->start;
      queued_bytes_ += RowBytes(*range.pending);
      range.queued.push_back(std::move(range.pending));
    }
    // The reader goes on in a spare row, so that written rows' texts' storage serves again.
    range.pending = std::move(programme.row);
    programme.row = Spare();
    if (range.queued.size() >= kBatchRows) WriteQueued(owner);
    if (queued_bytes_ > kMaxQueuedBytes) {
      for (size_t other = 0; other < ranges_.size(); ++other) {
        WriteQueued(static_cast<int32_t>(other));
      }
    }
    return true;
  }

  bool TakeOther() override { return Writing(); }
  void NeedsTree() override { needs_tree_ = true; }

  // After the last element: each channel's last programme keeps its own stop.
  void Finish() {
    if (order_ == RowOrder::kHeld) {
      WriteHeldRows();
      return;
    }
    for (size_t owner = 0; owner < ranges_.size(); ++owner) {
      if (database_.write_failure() != WriteFailure::kNone) return;
      WriteQueued(static_cast<int32_t>(owner));
      Range& range = ranges_[owner];
      if (range.pending) WriteRow(static_cast<int32_t>(owner), *range.pending);
    }
  }

  bool needs_tree() const { return needs_tree_; }
  bool needs_held() const { return needs_held_; }

 private:
  struct Claim {
    int32_t channels = 0;   // channel elements with this id
    int32_t claimants = 0;  // channels whose programme list this id is
    int32_t owner = -1;
  };

  bool Refuse(bool& need) {
    need = true;
    return false;
  }

  // A failed write ends the import: the tree import then tells why.
  bool Writing() { return database_.write_failure() == WriteFailure::kNone || Refuse(needs_tree_); }

  // Every channel is known once the first programme comes: each takes the programmes of its id
  // when exactly one channel element has that id.
  bool Freeze() {
    frozen_ = true;
    if (list_keys_.size() > static_cast<size_t>(kMaxRangedChannels)) return Refuse(needs_held_);
    ranges_.resize(list_keys_.size());
    for (size_t index = 0; index < list_keys_.size(); ++index) {
      const auto found = claims_.find(list_keys_[index]);
      if (found == claims_.end() || found->second.channels != 1) continue;
      // Two channels with one list would each get its rows.
      if (++found->second.claimants > 1) return Refuse(needs_held_);
      found->second.owner = static_cast<int32_t>(index);
    }
    return true;
  }

  // A channel's complete rows are written together: the table and its ID index then take them
  // in runs rather than one row here and one there, which a guide sorted by time would give.
  static constexpr size_t kBatchRows = 32;
  static constexpr size_t kMaxQueuedBytes = size_t{12} << 20;
  static constexpr size_t kMaxSpareRows = 4096;  // written rows kept for their texts' storage

  static size_t RowBytes(const ProgrammeRow& row) {
    return 512 + row.start.size() + row.stop.size() + row.showview.size() + row.title.size() +
           row.original_title.size() + row.description.size() + row.date.size() +
           row.category.size() + row.country.size() + row.episode.size() + row.subtitle.size() +
           row.credits.size() + row.audio.size();
  }

  std::unique_ptr<ProgrammeRow> Spare() {
    if (spare_.empty()) return std::make_unique<ProgrammeRow>();
    std::unique_ptr<ProgrammeRow> row = std::move(spare_.back());
    spare_.pop_back();
    return row;
  }

  void WriteRow(int32_t owner, const ProgrammeRow& row) {
    Range& range = ranges_[owner];
    const int64_t row_number = (int64_t{owner} + 1) * kRangeRows + range.written++;
    programme_writer_.Add(owner, row, nullptr, clock_, row_number);
  }

  void WriteQueued(int32_t owner) {
    Range& range = ranges_[owner];
    for (std::unique_ptr<ProgrammeRow>& row : range.queued) {
      WriteRow(owner, *row);
      queued_bytes_ -= RowBytes(*row);
      if (spare_.size() < kMaxSpareRows) spare_.push_back(std::move(row));
    }
    range.queued.clear();
  }

  // The row before this one of the same channel attribute is complete now: it goes to the held
  // table under the attribute's number, so only one row of each attribute stays in memory.
  void HoldRow(const std::string& id, std::unique_ptr<ProgrammeRow>& row) {
    const auto [found, added] =
        held_keys_.try_emplace(id, static_cast<int32_t>(held_pending_.size()));
    if (added) held_pending_.emplace_back();
    std::unique_ptr<ProgrammeRow>& before = held_pending_[found->second];
    if (before) {
      held_writer_.Add(found->second, *before, &row->start, clock_);
    } else {
      before = std::make_unique<ProgrammeRow>();
    }
    std::swap(before, row);
  }

  // Each channel's list as the tree import takes it: the programmes of its id, when exactly one
  // channel element has that id, in file order.
  void WriteHeldRows() {
    for (size_t key = 0; key < held_pending_.size(); ++key) {
      if (!held_pending_[key]) continue;
      held_writer_.Add(static_cast<int32_t>(key), *held_pending_[key], nullptr, clock_);
    }
    held_pending_.clear();
    held_.Close();
    ExecuteSql(database_, "CREATE INDEX temp.\"HeldRows_ID\" ON \"HeldRows\" (\"ID\")");
    for (size_t index = 0; index < list_keys_.size(); ++index) {
      if (database_.write_failure() != WriteFailure::kNone) return;
      const auto claim = claims_.find(list_keys_[index]);
      const auto key = held_keys_.find(list_keys_[index]);
      if (claim == claims_.end() || claim->second.channels != 1 || key == held_keys_.end())
        continue;
      ExecuteSql(database_, kCopyHeldRows, {static_cast<int32_t>(index) + 1, key->second + 1});
    }
  }

  static constexpr char kCopyHeldRows[] =
      "INSERT INTO \"TVDaten\" SELECT ?, \"sDatum\", \"sZeit\", \"eDatum\", \"eZeit\", "
      "\"showview\", \"Titel\", \"Desc\", \"Date\", \"Land\", \"Categorie\", \"Credits\", "
      "\"episodenNr\", \"subtitel\", \"start\", \"Ende\", \"Audio\", \"OTitel\" "
      "FROM temp.\"HeldRows\" WHERE \"ID\" = ? ORDER BY _rowid_";

  GuideDatabase& database_;
  Recordset& senders_;
  Recordset& held_;
  ProgrammeRowWriter programme_writer_;
  ProgrammeRowWriter held_writer_;
  common::Clock& clock_;
  const RowOrder order_;
  std::vector<std::string> list_keys_;  // by channel index
  std::unordered_map<std::string, Claim> claims_;
  bool frozen_ = false;
  // kInRanges, by channel index: the rows written and the last programme read.
  struct Range {
    int64_t written = 0;
    std::unique_ptr<ProgrammeRow> pending;              // the channel's last programme read, if any
    std::vector<std::unique_ptr<ProgrammeRow>> queued;  // complete, not yet written
  };
  std::vector<Range> ranges_;
  size_t queued_bytes_ = 0;
  std::vector<std::unique_ptr<ProgrammeRow>> spare_;
  // kHeld: the number of each channel attribute as written, and its last row read.
  std::unordered_map<std::string, int32_t> held_keys_;
  std::vector<std::unique_ptr<ProgrammeRow>> held_pending_;
  bool needs_tree_ = false;
  bool needs_held_ = false;
};

// Where a guide can be cut so that decoding the pieces one by one gives the text decoding all of
// it does: right before a "<" that opens a tag name or an end tag (so no piece but the
// first starts a declaration or a mark), after a printable ASCII character (so no piece ends in a
// line end or inside a character). Only places from `from` on are looked at; npos when there is
// none.
size_t LastCutPoint(std::string_view bytes, size_t from) {
  const size_t lowest = std::max<size_t>(from, 1);
  for (size_t at = bytes.size() >= 2 ? bytes.size() - 2 : 0; at >= lowest; --at) {
    if (bytes[at] != '<') continue;
    const char next = bytes[at + 1];
    const auto before = static_cast<unsigned char>(bytes[at - 1]);
    if (((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') || next == '/' ||
         next == '_') &&
        before >= 0x20 && before < 0x7F) {
      return at;
    }
  }
  return std::string_view::npos;
}

// Bytes held without a place to cut: more than the longest text the parser takes, so only a text
// the tree import refuses too, or a layout without cuts that it reads, is left to the tree.
constexpr size_t kMaxUncutBytes = size_t{16} << 20;

// The parser refuses a text, value, comment or instruction longer than this (in UTF-8 bytes).
constexpr size_t kLongestParsedText = 10'000'000;

// True when the held bytes end in a text the tree import is sure to refuse: after the last ">",
// more bytes than the parser takes in one text, none of them "<" or "&" (so nothing opens and no
// reference shortens it) and not all of them blanks (which may sit between marks unbounded).
// Such a guide is refused here rather than read whole by the tree import only to be refused.
bool EndsInOverlongText(std::string_view held) {
  const size_t mark_end = held.rfind('>');
  const std::string_view tail =
      mark_end == std::string_view::npos ? held : held.substr(mark_end + 1);
  return tail.size() > kLongestParsedText && tail.find_first_of("<&") == std::string_view::npos &&
         tail.find_first_not_of(" \t\r\n") != std::string_view::npos;
}

// Decodes the guide piece by piece and feeds the text from its "<tv" on to the parser.
class GuideFeed {
 public:
  explicit GuideFeed(common::XmlEventParser& parser) : parser_(parser) {}

  bool Take(std::string_view bytes) {
    if (ended_) return true;  // the rest of the file is no text
    pending_.append(bytes);
    // Another encoding is known from the first bytes: the tree import decodes it whole.
    if (first_ && !pending_.starts_with("<?xml") &&
        PieceEncodingOf(pending_) == PieceEncoding::kNone) {
      return false;
    }
    // Every place before the last byte was looked at already: a long text is walked once.
    const size_t cut = LastCutPoint(pending_, looked_at_);
    if (cut == std::string::npos) {
      looked_at_ = pending_.empty() ? 0 : pending_.size() - 1;
      if (pending_.size() <= kMaxUncutBytes) return true;
      overlong_ = EndsInOverlongText(pending_);
      return false;
    }
    const bool ok = Decode(std::string_view(pending_).substr(0, cut));
    pending_.erase(0, cut);
    looked_at_ = pending_.empty() ? 0 : pending_.size() - 1;
    return ok;
  }

  // The rest of the file; false when the guide cannot be read in pieces.
  bool Finish() {
    if (!ended_ && !Decode(pending_)) return false;
    pending_.clear();
    // Without a "<tv" the parser gets just that, as the tree import's does.
    if (!found_root_) return parser_.Feed("<tv");
    return true;
  }

  // The guide holds a text no import takes.
  bool overlong() const { return overlong_; }

 private:
  bool Decode(std::string_view piece) {
    size_t body_start = 0;
    std::optional<std::string> decoded;
    if (piece.find('\x1A') != std::string_view::npos) ended_ = true;  // byte 26 ends the text
    if (first_) {
      first_ = false;
      // The declaration must lie whole in the first piece to be read as the whole file's.
      if (piece.starts_with("<?xml") && piece.find("?>") == std::string_view::npos) return false;
      encoding_ = PieceEncodingOf(piece);
      if (encoding_ == PieceEncoding::kNone) return false;
      decoded = DecodeGuideBytes(piece, body_start);
    } else {
      decoded = DecodeLaterGuidePiece(piece, encoding_);
    }
    std::string_view text = decoded ? std::string_view(*decoded) : piece.substr(body_start);
    if (!found_root_) {
      const size_t root = text.find("<tv");
      if (root == std::string_view::npos) return true;
      found_root_ = true;
      text.remove_prefix(root);
    }
    return parser_.Feed(text);
  }

  common::XmlEventParser& parser_;
  std::string pending_;
  size_t looked_at_ = 0;  // places in pending_ below this hold no cut
  bool first_ = true;
  PieceEncoding encoding_ = PieceEncoding::kNone;
  bool found_root_ = false;
  bool ended_ = false;
  bool overlong_ = false;
};

}  // namespace

namespace {

enum class PassResult { kImported, kNeedsHeldRows, kNeedsTree, kRefused };

// A temporary table of TVDaten's columns and types, without its indexes: the held rows live in
// SQLite's pages (spilled to a temporary file) rather than in the heap.
Recordset OpenHeldRows(GuideDatabase& database) {
  Recordset definition =
      OpenQuery(database, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'EmptyT'",
                kSnapshot);
  const std::string sql = definition.HasCurrent() ? FieldText(definition, 0) : "";
  definition.Close();
  constexpr std::string_view kHead = "CREATE TABLE \"EmptyT\"";
  if (!sql.starts_with(kHead)) return {};
  ExecuteSql(database, "DROP TABLE IF EXISTS temp.\"HeldRows\"");
  ExecuteSql(database, "CREATE TEMP TABLE \"HeldRows\"" + sql.substr(kHead.size()));
  if (database.write_failure() != WriteFailure::kNone) return {};
  return OpenQuery(database, "Select * from HeldRows", kDynaset);
}

PassResult ImportInOnePass(platform::FileSystem& files, common::Clock& clock,
                           const std::string& guide_path, const std::string& database_path,
                           RowOrder order, size_t piece_bytes) {
  GuideDatabase database = OpenGuideDatabase(database_path);
  if (!database.IsOpen()) return PassResult::kNeedsTree;
  ClearGuideTables(database);
  Recordset senders = OpenQuery(database, "Select * from Sender", kDynaset);
  // The row number as a field: each channel's rows go to its range.
  Recordset programme_rows = OpenQuery(database, "Select _rowid_, * from TVDaten", kDynaset);
  bool ok = senders.IsOpen() && programme_rows.IsOpen();
  Recordset held;
  if (order == RowOrder::kHeld) {
    held = OpenHeldRows(database);
    ok = ok && held.IsOpen();
  }

  GuideRows rows(database, senders, programme_rows, held, clock, order);
  GuideElementReader reader(rows, clock);
  common::XmlEventParser parser(reader);
  GuideFeed feed(parser);
  ok = ok && files.ReadFileInPieces(guide_path, kMaxGuideFileBytes, piece_bytes,
                                    [&feed](std::string_view piece) { return feed.Take(piece); });
  ok = ok && feed.Finish() && parser.Finish() && !rows.needs_tree() && !rows.needs_held();
  // The tree import reads a root other than a plain tv element another way.
  ok = ok && reader.plain_root();
  if (ok) rows.Finish();
  senders.Close();
  programme_rows.Close();
  held.Close();
  if (order == RowOrder::kHeld) ExecuteSql(database, "DROP TABLE IF EXISTS temp.\"HeldRows\"");
  if (!ok || database.write_failure() != WriteFailure::kNone) {
    database.Rollback();
    if (feed.overlong()) return PassResult::kRefused;
    return rows.needs_held() && !rows.needs_tree() ? PassResult::kNeedsHeldRows
                                                   : PassResult::kNeedsTree;
  }
  return database.Commit() == WriteFailure::kNone ? PassResult::kImported : PassResult::kNeedsTree;
}

}  // namespace

StreamOutcome StreamGuideFile(platform::FileSystem& files, common::Clock& clock,
                              const std::string& guide_path, const std::string& database_path) {
  return StreamGuideFileInPieces(files, clock, guide_path, database_path, kGuidePieceBytes);
}

StreamOutcome StreamGuideFileInPieces(platform::FileSystem& files, common::Clock& clock,
                                      const std::string& guide_path,
                                      const std::string& database_path, size_t piece_bytes) {
  if (piece_bytes == 0) return StreamOutcome::kNeedsTree;
  PassResult result =
      ImportInOnePass(files, clock, guide_path, database_path, RowOrder::kInRanges, piece_bytes);
  // Programmes out of channel order (a guide sorted by time), before or between channels: a
  // second pass holds the rows, which takes far less memory than the tree.
  if (result == PassResult::kNeedsHeldRows) {
    result = ImportInOnePass(files, clock, guide_path, database_path, RowOrder::kHeld, piece_bytes);
  }
  switch (result) {
    case PassResult::kImported:
      return StreamOutcome::kImported;
    case PassResult::kRefused:
      return StreamOutcome::kRefused;
    case PassResult::kNeedsHeldRows:
    case PassResult::kNeedsTree:
      break;
  }
  return StreamOutcome::kNeedsTree;
}

}  // namespace tvguide
