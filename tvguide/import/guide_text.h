// The guide file's bytes as the text the parser gets: decoded by the file's own encoding (a
// byte-order mark, else the declaration), narrowed to Windows-1252 and written as UTF-8 of the
// narrowed bytes, lines ending at CR (a following LF belongs to the line end) and joined with
// CR LF, a byte 26 ending the text. Every way of reading a guide decodes through this.
#ifndef TVGUIDE_IMPORT_GUIDE_TEXT_H_
#define TVGUIDE_IMPORT_GUIDE_TEXT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tvguide {

// The biggest guide file the import reads.
inline constexpr size_t kMaxGuideFileBytes = size_t{1} << 30;

// The decoded text of the file's bytes; nullopt when the bytes from body_start on are that text
// already (the usual guide: UTF-8 with LF line ends, every character inside Windows-1252), so
// they can be parsed where they lie. body_start is set in either case (past a UTF-8 mark).
//
// UTF-16 and UTF-32 are known by their marks or by "<?" in their units; another declared name
// goes to the C library's converter only when it is a plain name, and a name it does not take
// leaves the bytes read as Windows-1252.
std::optional<std::string> DecodeGuideBytes(std::string_view bytes, size_t& body_start);

// Encodings in which a guide can be decoded piece by piece: every byte below 0x80 is that ASCII
// character, so a piece may end after any such byte.
enum class PieceEncoding { kNone, kUtf8, kLatin1, kCp1252 };

// What the bytes that start a guide file (its mark or declaration) make it.
PieceEncoding PieceEncodingOf(std::string_view first_bytes);

// The text of a later piece of a guide (the first goes through DecodeGuideBytes), decoded as
// DecodeGuideBytes decodes those bytes inside the whole file, provided the piece starts with no
// LF and ends with no CR nor inside a character; nullopt when the bytes are their text already.
std::optional<std::string> DecodeLaterGuidePiece(std::string_view piece, PieceEncoding encoding);

}  // namespace tvguide

#endif  // TVGUIDE_IMPORT_GUIDE_TEXT_H_
