#include "tvguide/import/guide_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>

#include "common/ascii_text.h"
#include "common/charset_name.h"
#include "common/code_page.h"
#include "platform/charset.h"

namespace tvguide {
namespace {

enum class Encoding { kUtf8, kLatin1, kCp1252, kUtf16Le, kUtf16Be, kUtf32Le, kUtf32Be, kOther };

struct DeclaredEncoding {
  Encoding encoding = Encoding::kUtf8;
  std::string name;  // for kOther
  size_t skip = 0;   // byte-order mark
};

// The encoding pseudo-attribute of an XML declaration at the start of bytes, or "".
std::string DeclaredEncodingName(std::string_view bytes) {
  if (!bytes.starts_with("<?xml")) return "";
  const size_t end = bytes.find("?>");
  if (end == std::string_view::npos) return "";
  std::string_view declaration = bytes.substr(0, end);
  const size_t key = declaration.find("encoding");
  if (key == std::string_view::npos) return "";
  size_t pos = key + 8;
  while (pos < declaration.size() &&
         (declaration[pos] == ' ' || declaration[pos] == '\t' || declaration[pos] == '\r' ||
          declaration[pos] == '\n' || declaration[pos] == '=')) {
    ++pos;
  }
  if (pos >= declaration.size() || (declaration[pos] != '"' && declaration[pos] != '\'')) {
    return "";
  }
  const size_t close = declaration.find(declaration[pos], pos + 1);
  if (close == std::string_view::npos) return "";
  return common::LowerAscii(declaration.substr(pos + 1, close - pos - 1));
}

DeclaredEncoding DetectEncoding(std::string_view bytes) {
  DeclaredEncoding result;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    result.skip = 3;
    return result;
  }
  // The UTF-32 forms first: the little-endian mark starts like the UTF-16 one.
  if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4))) return {Encoding::kUtf32Le, "", 4};
  if (bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) return {Encoding::kUtf32Be, "", 4};
  if (bytes.starts_with(std::string_view("<\0\0\0", 4))) return {Encoding::kUtf32Le, "", 0};
  if (bytes.starts_with(std::string_view("\0\0\0<", 4))) return {Encoding::kUtf32Be, "", 0};
  if (bytes.starts_with("\xFF\xFE")) return {Encoding::kUtf16Le, "", 2};
  if (bytes.starts_with("\xFE\xFF")) return {Encoding::kUtf16Be, "", 2};
  if (bytes.starts_with(std::string_view("<\0?\0", 4))) return {Encoding::kUtf16Le, "", 0};
  if (bytes.starts_with(std::string_view("\0<\0?", 4))) return {Encoding::kUtf16Be, "", 0};
  const std::string name = DeclaredEncodingName(bytes);
  if (name.empty() || name == "utf-8" || name == "utf8") return result;
  if (name == "iso-8859-1" || name == "iso_8859-1" || name == "latin1" || name == "latin-1" ||
      name == "l1" || name == "us-ascii" || name == "ascii") {
    result.encoding = Encoding::kLatin1;
  } else if (name == "windows-1252" || name == "cp1252" || name == "x-cp1252") {
    result.encoding = Encoding::kCp1252;
  } else {
    result.encoding = Encoding::kOther;
    result.name = name;
  }
  return result;
}

// The UTF-8 form of every Windows-1252 byte.
const std::array<std::string, 256>& Cp1252Utf8Table() {
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> built;
    for (int b = 0; b < 256; ++b) {
      common::AppendUtf8(common::Cp1252ToCodePoint(static_cast<unsigned char>(b)), built[b]);
    }
    return built;
  }();
  return table;
}

// Receives the decoded characters of the guide file, narrows each to Windows-1252, applies the
// line rules and writes the text as the parser gets it (UTF-8 of the narrowed bytes).
class GuideTextWriter {
 public:
  explicit GuideTextWriter(std::string& out) : out_(out), table_(Cp1252Utf8Table()) {}

  // False once a byte 26 ends the text.
  bool Put(char32_t code_point) {
    if (code_point == 0x1A) return false;
    const char narrow = common::CodePointToCp1252(code_point);
    if (after_cr_ && narrow == '\n') {
      after_cr_ = false;
      return true;
    }
    after_cr_ = false;
    if (narrow == '\r') {
      out_ += "\r\n";
      after_cr_ = true;
      ends_with_line_end_ = true;
      return true;
    }
    ends_with_line_end_ = false;
    out_ += table_[static_cast<unsigned char>(narrow)];
    return true;
  }

  // A run of ASCII without CR and byte 26.
  void PutPlainRun(std::string_view run) {
    if (run.empty()) return;
    if (after_cr_ && run.front() == '\n') run.remove_prefix(1);
    after_cr_ = false;
    if (run.empty()) return;
    out_.append(run);
    ends_with_line_end_ = false;
  }

  // Lines are joined with CR LF; the last line has no line end.
  void Finish() {
    if (ends_with_line_end_) out_.resize(out_.size() - 2);
  }

 private:
  std::string& out_;
  const std::array<std::string, 256>& table_;
  bool after_cr_ = false;
  bool ends_with_line_end_ = false;
};

// True when UTF-8 bytes come out of the decoding unchanged: no CR, no byte 26, and every other
// character in canonical form and inside Windows-1252.
// True when none of the eight bytes is above 0x7F, a CR or a byte 26.
bool PlainWord(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighs = 0x8080808080808080u;
  auto has_zero = [](uint64_t w) { return ((w - kOnes) & ~w & kHighs) != 0; };
  return (word & kHighs) == 0 && !has_zero(word ^ (kOnes * '\r')) &&
         !has_zero(word ^ (kOnes * 0x1A));
}

bool PassesUnchanged(std::string_view bytes) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    // Most of a guide is ASCII: sixteen bytes at a time, then eight, while none needs a look.
#if defined(__SSE2__)
    while (pos + 16 <= bytes.size()) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + pos));
      const __m128i special = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                                           _mm_cmpeq_epi8(v, _mm_set1_epi8(0x1A)));
      const int marks = _mm_movemask_epi8(_mm_or_si128(v, special));
      if (marks != 0) {
        pos += static_cast<size_t>(std::countr_zero(static_cast<unsigned>(marks)));
        break;
      }
      pos += 16;
    }
#endif
    uint64_t word;
    while (pos + sizeof word <= bytes.size()) {
      std::memcpy(&word, bytes.data() + pos, sizeof word);
      if (!PlainWord(word)) break;
      pos += sizeof word;
    }
    if (pos >= bytes.size()) break;
    const auto c = static_cast<unsigned char>(bytes[pos]);
    if (c < 0x80) {
      if (c == '\r' || c == 0x1A) return false;
      ++pos;
      continue;
    }
    // U+00A0 to U+00FF (umlauts, sharp s), the same in Windows-1252.
    if (pos + 1 < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[pos + 1]);
      if ((c == 0xC2 && next >= 0xA0 && next <= 0xBF) ||
          (c == 0xC3 && next >= 0x80 && next <= 0xBF)) {
        pos += 2;
        continue;
      }
    }
    const size_t begin = pos;
    const char32_t code_point = common::DecodeUtf8(bytes, pos);
    const size_t canonical = code_point < 0x800 ? 2 : code_point < 0x10000 ? 3 : 4;
    if (pos - begin != canonical || common::CodePointToCp1252(code_point) == '?') return false;
  }
  return true;
}

bool IsPlainByte(unsigned char c) { return (c >= 0x20 && c < 0x80) || c == '\t' || c == '\n'; }

size_t PlainRunEnd(std::string_view bytes, size_t pos) {
  while (pos < bytes.size() && IsPlainByte(static_cast<unsigned char>(bytes[pos]))) ++pos;
  return pos;
}

// Hands the writer the plain runs of the bytes whole and every other character as next(pos)
// decodes it (next moves pos past it).
template <typename NextCodePoint>
void DecodeRuns(std::string_view bytes, GuideTextWriter& writer, NextCodePoint next) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    const size_t run_end = PlainRunEnd(bytes, pos);
    writer.PutPlainRun(bytes.substr(pos, run_end - pos));
    pos = run_end;
    if (pos >= bytes.size()) break;
    if (!writer.Put(next(pos))) return;
  }
}

void DecodeUtf8(std::string_view bytes, GuideTextWriter& writer) {
  DecodeRuns(bytes, writer, [bytes](size_t& pos) { return common::DecodeUtf8(bytes, pos); });
}

void DecodeSingleByte(std::string_view bytes, bool cp1252, GuideTextWriter& writer) {
  DecodeRuns(bytes, writer, [bytes, cp1252](size_t& pos) {
    const auto byte = static_cast<unsigned char>(bytes[pos++]);
    return cp1252 ? common::Cp1252ToCodePoint(byte) : char32_t{byte};
  });
}

void DecodeUtf16(std::string_view bytes, bool little_endian, GuideTextWriter& writer) {
  auto unit = [&](size_t at) -> char32_t {
    const auto a = static_cast<unsigned char>(bytes[at]);
    const auto b = static_cast<unsigned char>(bytes[at + 1]);
    return little_endian ? (char32_t{b} << 8 | a) : (char32_t{a} << 8 | b);
  };
  size_t pos = 0;
  while (pos + 1 < bytes.size()) {
    char32_t code_point = unit(pos);
    pos += 2;
    if (code_point >= 0xD800 && code_point < 0xDC00 && pos + 1 < bytes.size()) {
      const char32_t low = unit(pos);
      if (low >= 0xDC00 && low < 0xE000) {
        code_point = 0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
        pos += 2;
      }
    }
    if (!writer.Put(code_point)) return;
  }
}

void DecodeUtf32(std::string_view bytes, bool little_endian, GuideTextWriter& writer) {
  for (size_t pos = 0; pos + 3 < bytes.size(); pos += 4) {
    char32_t code_point = 0;
    for (size_t i = 0; i < 4; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[pos + (little_endian ? 3 - i : i)]);
      code_point = code_point << 8 | byte;
    }
    // Beyond Unicode and surrogates narrow like any character outside the code page.
    if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point < 0xE000)) code_point = 0xFFFD;
    if (!writer.Put(code_point)) return;
  }
}

// Any other declared encoding through the system's converter (an invalid or cut-off sequence:
// one byte becomes '?'); false when the name is not a plain one or the converter does not know
// it.
bool DecodeOther(std::string_view bytes, const std::string& name, GuideTextWriter& writer) {
  // The name comes from the file: a path or a conversion suffix never reaches the converter.
  if (!common::IsPlainCharsetName(name)) return false;
  const std::optional<std::string> utf8 = platform::ConvertToUtf8(bytes, name, "?");
  if (!utf8) return false;
  DecodeUtf8(*utf8, writer);
  return true;
}

}  // namespace

PieceEncoding PieceEncodingOf(std::string_view first_bytes) {
  switch (DetectEncoding(first_bytes).encoding) {
    case Encoding::kUtf8:
      return PieceEncoding::kUtf8;
    case Encoding::kLatin1:
      return PieceEncoding::kLatin1;
    case Encoding::kCp1252:
      return PieceEncoding::kCp1252;
    default:
      return PieceEncoding::kNone;
  }
}

std::optional<std::string> DecodeLaterGuidePiece(std::string_view piece, PieceEncoding encoding) {
  if (encoding == PieceEncoding::kUtf8 && PassesUnchanged(piece)) return std::nullopt;
  std::string text;
  text.reserve(piece.size() + piece.size() / 16);
  GuideTextWriter writer(text);
  if (encoding == PieceEncoding::kUtf8) {
    DecodeUtf8(piece, writer);
  } else {
    DecodeSingleByte(piece, encoding == PieceEncoding::kCp1252, writer);
  }
  writer.Finish();
  return text;
}

std::optional<std::string> DecodeGuideBytes(std::string_view bytes, size_t& body_start) {
  const DeclaredEncoding declared = DetectEncoding(bytes);
  body_start = declared.skip;
  const std::string_view body = bytes.substr(declared.skip);
  if (declared.encoding == Encoding::kUtf8 && PassesUnchanged(body)) return std::nullopt;
  std::string text;
  text.reserve(body.size() + body.size() / 16);
  GuideTextWriter writer(text);
  switch (declared.encoding) {
    case Encoding::kUtf8:
      DecodeUtf8(body, writer);
      break;
    case Encoding::kLatin1:
      DecodeSingleByte(body, false, writer);
      break;
    case Encoding::kCp1252:
      DecodeSingleByte(body, true, writer);
      break;
    case Encoding::kUtf16Le:
    case Encoding::kUtf16Be:
      DecodeUtf16(body, declared.encoding == Encoding::kUtf16Le, writer);
      break;
    case Encoding::kUtf32Le:
    case Encoding::kUtf32Be:
      DecodeUtf32(body, declared.encoding == Encoding::kUtf32Le, writer);
      break;
    case Encoding::kOther:
      // An encoding the converter does not know: the bytes as single-byte characters.
      if (!DecodeOther(body, declared.name, writer)) DecodeSingleByte(body, true, writer);
      break;
  }
  writer.Finish();
  return text;
}

}  // namespace tvguide
