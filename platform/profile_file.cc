#include "platform/profile_file.h"

#include <optional>

#include "common/ascii_text.h"
#include "platform/platform.h"

namespace platform {
namespace {

// A settings file larger than this is treated as unreadable and is never rewritten.
constexpr size_t kMaxProfileBytes = 64u << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

using common::TrimBlanks;

bool SameName(std::string_view a, std::string_view b) {
  return common::EqualsIgnoringAsciiCase(TrimBlanks(a), TrimBlanks(b));
}

// A line break inside a written name or value would start a new line of the file.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line;
}

struct Line {
  std::string text;  // without its line end
  std::string end;   // "\n", "\r\n", a lone "\r", or "" for a last line without one
};

// The section name of a "[name]" line.
std::optional<std::string_view> SectionOf(std::string_view text) {
  text = TrimBlanks(text);
  if (text.empty() || text.front() != '[') return std::nullopt;
  const size_t close = text.rfind(']');
  if (close == std::string_view::npos || close == 0) return std::nullopt;
  return TrimBlanks(text.substr(1, close - 1));
}

bool IsBlankLine(std::string_view text) { return TrimBlanks(text).empty(); }

// A value read loses one pair of quotes around it, single or double, as the platform does.
std::string_view Unquoted(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

struct Entry {
  std::string_view name;
  std::string_view value;
  bool has_value;
};

// A key line: "name=value", or a bare "name". Blank lines, comments and section lines are none.
std::optional<Entry> EntryOf(std::string_view text) {
  const std::string_view trimmed = TrimBlanks(text);
  if (trimmed.empty() || trimmed.front() == ';' || SectionOf(trimmed)) return std::nullopt;
  const size_t equals = trimmed.find('=');
  if (equals == std::string_view::npos) return Entry{trimmed, {}, false};
  return Entry{TrimBlanks(trimmed.substr(0, equals)), TrimBlanks(trimmed.substr(equals + 1)), true};
}

enum class FileState { kMissing, kRead, kUnreadable };

struct ProfileText {
  FileState state = FileState::kMissing;
  std::vector<Line> lines;
  bool has_bom = false;

  // The line end new lines get: the file's own style.
  std::string NewLineEnd() const {
#ifdef _WIN32
    // A new file gets the platform's line ends.
    if (lines.empty()) return "\r\n";
#endif
    return !lines.empty() && !lines.front().end.empty() ? lines.front().end : "\n";
  }

  // The header index of the first section of that name, or npos.
  size_t FindSection(std::string_view section) const {
    for (size_t i = 0; i < lines.size(); ++i) {
      const auto name = SectionOf(lines[i].text);
      if (name && SameName(*name, section)) return i;
    }
    return std::string::npos;
  }

  // One past the last line of the section whose header is at `header`.
  size_t SectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < lines.size() && !SectionOf(lines[i].text)) ++i;
    return i;
  }

  void Append(std::string text) {
    // What follows always starts a line of its own: a last line without an end gets the file's.
    std::string style = NewLineEnd();
    if (!lines.empty() && lines.back().end.empty()) lines.back().end = style;
    lines.push_back({std::move(text), std::move(style)});
  }

  void Insert(size_t at, std::string text) {
    if (at == lines.size()) {
      Append(std::move(text));
      return;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), {std::move(text), NewLineEnd()});
  }

  std::string Serialize() const {
    std::string data = has_bom ? "\xEF\xBB\xBF" : "";
    for (const Line& line : lines) {
      data += line.text;
      data += line.end;
    }
    return data;
  }
};

ProfileText Load(const std::string& path) {
  ProfileText profile;
  FileSystem& files = NativeFiles();
  std::optional<std::string> data = files.ReadFile(path, kMaxProfileBytes);
  if (!data) {
    profile.state = files.Exists(path) ? FileState::kUnreadable : FileState::kMissing;
    return profile;
  }
  profile.state = FileState::kRead;
  std::string_view rest = *data;
  if (rest.substr(0, 3) == "\xEF\xBB\xBF") {
    profile.has_bom = true;
    rest.remove_prefix(3);
  }
  // LF, CR LF and a lone CR all end a line, as they do for the platform's own reader.
  while (!rest.empty()) {
    const size_t stop = rest.find_first_of("\r\n");
    Line line;
    line.text = std::string(rest.substr(0, stop));
    if (stop == std::string_view::npos) {
      rest = {};
    } else if (rest.substr(stop, 2) == "\r\n") {
      line.end = "\r\n";
      rest.remove_prefix(stop + 2);
    } else {
      line.end = std::string(1, rest[stop]);
      rest.remove_prefix(stop + 1);
    }
    profile.lines.push_back(std::move(line));
  }
  return profile;
}

// Loads the file for a change; nullopt when it exists but cannot be read.
std::optional<ProfileText> LoadForWrite(const std::string& path) {
  ProfileText profile = Load(path);
  if (profile.state == FileState::kUnreadable) return std::nullopt;
  return profile;
}

}  // namespace

std::vector<std::string> ProfileSection::Lines() const {
  std::vector<std::string> lines;
  const std::string_view text(data.data(), delivered < data.size() ? delivered : data.size());
  size_t start = 0;
  for (;;) {
    const size_t zero = text.find('\0', start);
    if (zero == std::string_view::npos || zero == start) break;
    lines.emplace_back(text.substr(start, zero - start));
    start = zero + 1;
  }
  return lines;
}

namespace {

// ReadProfileString's value in a profile already read.
std::string ValueIn(const ProfileText& profile, std::string_view section, std::string_view key,
                    std::string_view default_value, size_t buffer_size) {
  if (buffer_size == 0) return "";
  // Trailing blanks of the default are dropped as well.
  std::string_view value = default_value;
  while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
  const size_t header = profile.FindSection(section);
  if (header != std::string::npos) {
    const size_t end = profile.SectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
      const auto entry = EntryOf(profile.lines[i].text);
      if (entry && SameName(entry->name, key)) {
        if (entry->has_value) value = Unquoted(entry->value);
        break;
      }
    }
  }
  if (value.size() > buffer_size - 1) value = value.substr(0, buffer_size - 1);
  return std::string(value);
}

}  // namespace

std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view default_value,
                              size_t buffer_size) {
  if (buffer_size == 0) return "";
  return ValueIn(Load(NativePath(path)), section, key, default_value, buffer_size);
}

std::vector<std::string> ReadProfileStrings(const std::string& path, std::string_view section,
                                            const std::vector<ProfileKey>& keys,
                                            size_t buffer_size) {
  if (buffer_size == 0) return std::vector<std::string>(keys.size());
  const ProfileText profile = Load(NativePath(path));
  std::vector<std::string> values;
  values.reserve(keys.size());
  for (const ProfileKey& key : keys) {
    values.push_back(ValueIn(profile, section, key.key, key.default_value, buffer_size));
  }
  return values;
}

ProfileSection ReadProfileSection(const std::string& path, std::string_view section,
                                  size_t buffer_size) {
  ProfileSection result;
  const ProfileText profile = Load(NativePath(path));
  const size_t header = profile.FindSection(section);
  if (header == std::string::npos) return result;
  std::string all;
  const size_t end = profile.SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    const auto entry = EntryOf(profile.lines[i].text);
    if (!entry) continue;
    all += entry->name;
    if (entry->has_value) {
      all += '=';
      all += entry->value;
    }
    all += '\0';
  }
  // The buffer also holds the final zero; a section that does not fit is cut, its last entry
  // ended by two zeros, and buffer_size - 2 characters count as delivered.
  if (all.size() + 1 <= buffer_size) {
    result.data = std::move(all);
    result.delivered = result.data.size();
  } else if (buffer_size >= 2) {
    result.data = all.substr(0, buffer_size - 2);
    result.data.append(2, '\0');
    result.delivered = buffer_size - 2;
  }
  return result;
}

bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value) {
  const std::string native = NativePath(path);
  std::optional<ProfileText> profile = LoadForWrite(native);
  if (!profile) return false;
  const std::string key_line = OneLine(TrimBlanks(key)) + "=" + OneLine(TrimBlanks(value));
  if (SectionOf(key_line)) return false;
  size_t header = profile->FindSection(section);
  if (header == std::string::npos) {
    profile->Append("[" + OneLine(TrimBlanks(section)) + "]");
    profile->Append(key_line);
    return NativeFiles().WriteFileAtomic(native, profile->Serialize());
  }
  const size_t end = profile->SectionEnd(header);
  size_t insert_at = header + 1;
  for (size_t i = header + 1; i < end; ++i) {
    Line& line = profile->lines[i];
    const auto entry = EntryOf(line.text);
    if (entry && SameName(entry->name, key)) {
      line.text = std::string(entry->name) + "=" + OneLine(TrimBlanks(value));
      return NativeFiles().WriteFileAtomic(native, profile->Serialize());
    }
    if (!IsBlankLine(line.text)) insert_at = i + 1;
  }
  profile->Insert(insert_at, key_line);
  return NativeFiles().WriteFileAtomic(native, profile->Serialize());
}

bool WriteProfileSection(const std::string& path, std::string_view section,
                         const std::vector<std::string>& lines) {
  const std::string native = NativePath(path);
  for (const std::string& line : lines) {
    if (SectionOf(OneLine(line))) return false;
  }
  std::optional<ProfileText> profile = LoadForWrite(native);
  if (!profile) return false;
  size_t header = profile->FindSection(section);
  if (header == std::string::npos) {
    profile->Append("[" + OneLine(TrimBlanks(section)) + "]");
    for (const std::string& line : lines) profile->Append(OneLine(line));
    return NativeFiles().WriteFileAtomic(native, profile->Serialize());
  }
  // Every line of the section goes; blank lines that part it from the next section stay.
  const size_t end = profile->SectionEnd(header);
  size_t body_end = end;
  while (body_end > header + 1 && IsBlankLine(profile->lines[body_end - 1].text)) --body_end;
  auto& all = profile->lines;
  all.erase(all.begin() + static_cast<std::ptrdiff_t>(header + 1),
            all.begin() + static_cast<std::ptrdiff_t>(body_end));
  size_t at = header + 1;
  for (const std::string& line : lines) profile->Insert(at++, OneLine(line));
  return NativeFiles().WriteFileAtomic(native, profile->Serialize());
}

bool DeleteProfileSection(const std::string& path, std::string_view section) {
  const std::string native = NativePath(path);
  std::optional<ProfileText> profile = LoadForWrite(native);
  if (!profile) return false;
  bool found = false;
  for (size_t header = profile->FindSection(section); header != std::string::npos;
       header = profile->FindSection(section)) {
    auto& all = profile->lines;
    all.erase(all.begin() + static_cast<std::ptrdiff_t>(header),
              all.begin() + static_cast<std::ptrdiff_t>(profile->SectionEnd(header)));
    found = true;
  }
  return found && NativeFiles().WriteFileAtomic(native, profile->Serialize());
}

std::vector<std::string> ProfileSectionNames(const std::string& path) {
  std::vector<std::string> names;
  for (const Line& line : Load(NativePath(path)).lines) {
    if (const auto name = SectionOf(line.text)) names.emplace_back(*name);
  }
  return names;
}

}  // namespace platform
