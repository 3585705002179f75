/*
 * Builds the German status texts for runs that failed or never started, with umlauts written as
 * Windows-1252 bytes. Most functions put a cause behind one of two fixed openings; LastErrorLine
 * draws the cause of a failed run from the grabber's log. NextTryText gives a suffix that begins
 * with a semicolon, so a failure text can be stored without it and the time added anew whenever it
 * is shown.
 */
#include "tvguide/update/grabber_report.h"

#include <cmath>
#include <string_view>

#include "common/code_page.h"

namespace tvguide {
namespace {

constexpr size_t kTailBytes = 4096;
constexpr size_t kMaxLineBytes = 200;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string NotStarted(const std::string& cause) {
  return std::string(kGrabberNotStarted) + ": " + cause;
}

}  // namespace

std::string LastErrorLine(platform::FileSystem& files, const std::string& path) {
  std::string tail;
  // A log past 64 MiB gives no line rather than a long read.
  files.ReadFileInPieces(path, size_t{64} << 20, 64 * 1024, [&](std::string_view piece) {
    tail.append(piece);
    // Cutting only past 8192 bytes spares an erase for every small piece; a 65536-byte piece is
    // cut to its last 4096 at once.
    if (tail.size() > 2 * kTailBytes) tail.erase(0, tail.size() - kTailBytes);
    return true;
  });
  size_t end = tail.size();
  while (end > 0 && IsBlank(tail[end - 1])) --end;
  size_t start = tail.rfind('\n', end == 0 ? 0 : end - 1);
  // Without a line break in the kept tail the line is taken from the tail's first byte, so a very
  // long line loses its beginning.
  start = start == std::string::npos ? 0 : start + 1;
  while (start < end && IsBlank(tail[start])) ++start;
  std::string line = common::Utf8ToCp1252(std::string_view(tail).substr(start, end - start));
  for (char& c : line) {
    // Where char is signed, the byte 0xE4 would be negative, compare below 0x20 and turn an umlaut
    // into a space.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = ' ';
  }
  // Cut after the conversion, when each character is one byte, so no character is split.
  if (line.size() > kMaxLineBytes) line.resize(kMaxLineBytes);
  return line;
}

std::string GrabberFailedText(int exit_code, const std::string& last_line) {
  std::string text = kGrabberFailed;
  text += exit_code < 0 ? " (abgebrochen)" : " (Status " + std::to_string(exit_code) + ")";
  if (!last_line.empty()) text += ": " + last_line;
  return text;
}

std::string GuideNotWrittenText() {
  return std::string(kGrabberFailed) + " (Status 0): guide.xml wurde nicht neu geschrieben";
}

std::string LockFaultText(const std::string& lock_path, platform::LockFault fault) {
  switch (fault) {
    case platform::LockFault::kHeld:
      return NotStarted(lock_path + " ist von einem anderen Programm gesperrt");
    case platform::LockFault::kFolder:
      return NotStarted(lock_path + " ist ein Ordner");
    case platform::LockFault::kNotAFile:
      return NotStarted(lock_path + " ist keine normale Datei");
    case platform::LockFault::kNotWritable:
      return NotStarted(lock_path + " l\xE4sst sich nicht schreiben");
    case platform::LockFault::kNone:
    case platform::LockFault::kCannotOpen:
      break;
  }
  // The literal is split after \xF6 because the following f's are hex digits and would be read
  // into the escape.
  return NotStarted(lock_path +
                    " l\xE4sst sich nicht \xF6"
                    "ffnen");
}

std::string InterpreterFailedText(const std::string& interpreter) {
  return NotStarted(interpreter + " l\xE4sst sich nicht starten");
}

std::string ForeignGrabberText(const std::string& name, int64_t pid) {
  return NotStarted("ein anderes Programm " + name + " l\xE4uft (PID " + std::to_string(pid) + ")");
}

std::string MarkFaultText(const std::string& mark_path) {
  return NotStarted(mark_path + " l\xE4sst sich nicht schreiben");
}

// Seen from 45000.9, a try at 45001.1 is less than five hours away but on another day, so its date
// is named.
std::string NextTryText(common::OleDate next_try, common::OleDate now) {
  const std::string hour_minute = common::FormatHourMinute(next_try);
  // Whole days of the two moments (an OleDate's integer part is its day).
  if (std::floor(next_try) == std::floor(now))
    return "; n\xE4"
           "chster Versuch um " +
           hour_minute;
  const std::string date = common::FormatDateTime(next_try).substr(0, 10);
  return "; n\xE4"
         "chster Versuch am " +
         date + " um " + hour_minute;
}

}  // namespace tvguide
