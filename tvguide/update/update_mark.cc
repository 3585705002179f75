/*
 * Turns the mark file into an UpdateMark and back, as key=value lines, and derives the guide
 * identity and the retry pause. Each field is read on its own, so an empty or damaged file still
 * counts as a present mark, with zero or empty text for whatever is missing.
 */
#include "tvguide/update/update_mark.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace tvguide {
namespace {

constexpr size_t kMaxMarkBytes = 4096;

// The first line with the key directly before '=' wins; a missing key and an empty value look the
// same. The result points into content, which must outlive it.
std::string_view ValueOf(std::string_view content, std::string_view key) {
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    const std::string_view line = content.substr(start, end - start);
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
      return line.substr(key.size() + 1);
    }
    start = end + 1;
  }
  return {};
}

// Only what the mark may hold: one line, no control characters.
std::string OneLine(std::string_view text) {
  // Two texts of at most 1024 bytes keep the whole record below kMaxMarkBytes.
  std::string line(text.substr(0, 1024));
  for (char& c : line) {
    // A line break left in the text could be read back as another key. The cast keeps bytes from
    // 0x80 up, which may be negative as char, from being blanked.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return line;
}

}  // namespace

UpdateMark ReadUpdateMark(platform::FileSystem& files, const std::string& path) {
  UpdateMark mark;
  if (!files.IsRegularFile(path)) {
    // A folder or the like in its place would hide every failed import from the next process.
    mark.broken = !files.RemoveFile(path);
    return mark;
  }
  mark.present = true;
  const std::string content = files.ReadFile(path, kMaxMarkBytes).value_or("");
  const std::string_view failures = ValueOf(content, "failures");
  int count = 0;
  std::from_chars(failures.data(), failures.data() + failures.size(), count);
  mark.failures = std::clamp(count, 0, 64);
  const std::string_view next = ValueOf(content, "next");
  double next_try = 0;
  std::from_chars(next.data(), next.data() + next.size(), next_try);
  mark.next_try = next_try;
  mark.failed_guide = std::string(ValueOf(content, "guide"));
  mark.text = std::string(ValueOf(content, "text"));
  return mark;
}

bool WriteUpdateMark(platform::FileSystem& files, const std::string& path, const UpdateMark& mark) {
  std::string content;
  // Without a failure the file is written empty; its presence alone is the message.
  if (mark.failures > 0) {
    char next[64];
    std::snprintf(next, sizeof next, "%.9f", mark.next_try);
    content = "failures=" + std::to_string(mark.failures) + "\nnext=" + next +
              "\nguide=" + OneLine(mark.failed_guide) + "\ntext=" + OneLine(mark.text) + "\n";
  }
  return files.WriteFileAtomic(path, content);
}

std::string GuideIdentity(platform::FileSystem& files, const std::string& path) {
  if (!files.IsRegularFile(path)) return "";
  const std::optional<common::SystemTime> written = files.ModifiedTimeUtc(path);
  if (!written) return "";
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", written->wYear,
                written->wMonth, written->wDay, written->wHour, written->wMinute, written->wSecond,
                written->wMilliseconds);
  return text;
}

common::OleDate RetryPause(int failures, common::OleDate check_interval, int32_t update_days) {
  const common::OleDate cap = std::max<int32_t>(update_days, 1);
  // At least one second, since doubling a pause of zero would leave it zero.
  common::OleDate pause = std::clamp(check_interval, 1.0 / 86400, cap);
  // With an interval of 0.3 and one update day, failures 1, 2 and 3 give 0.3, 0.6 and 1.2, the
  // last cut to 1.
  for (int i = 1; i < failures && pause < cap; ++i) pause *= 2;
  return std::min(pause, cap);
}

}  // namespace tvguide
