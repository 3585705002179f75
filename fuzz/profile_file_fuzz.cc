// Profile files of any content: reads, a write and a delete. The input: a section line, a key
// line, a value line, then the file's bytes. A written value reads back as the platform's rules
// make it (blanks trimmed, line breaks as blanks, one pair of quotes dropped), every other section
// stays as it was, and after the delete the section is gone and the others stay.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/profile_file.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Line breaks become blanks when written.
std::string OneLine(std::string_view text) {
  std::string line(text);
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line;
}

// The value a read gives after a write of value.
std::string ValueReadBack(std::string_view value) {
  std::string line = Trimmed(OneLine(Trimmed(value)));
  if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') &&
      line.back() == line.front()) {
    line = line.substr(1, line.size() - 2);
  }
  return line;
}

// Names whose line reads back as that name: no line breaks, and a key that does not make its line
// a comment, a section line ("[k]=v" is one, as on the platform) or a key of another name.
bool IsPlainSection(std::string_view name) {
  const std::string trimmed = Trimmed(name);
  return trimmed.find_first_of("\r\n") == std::string::npos;
}
bool IsPlainKey(std::string_view name) {
  const std::string trimmed = Trimmed(name);
  return !trimmed.empty() && trimmed.find_first_of("\r\n=") == std::string::npos &&
         trimmed.front() != ';' && trimmed.front() != '[';
}

// Every section but those named like `except`, by name, in file order.
std::map<std::string, std::vector<std::string>> OtherSections(const std::string& path,
                                                              std::string_view except) {
  std::map<std::string, std::vector<std::string>> sections;
  for (const std::string& name : platform::ProfileSectionNames(path)) {
    if (Lower(Trimmed(name)) == Lower(Trimmed(except))) continue;
    sections[Lower(Trimmed(name))] = platform::ReadProfileSection(path, name, 1 << 20).Lines();
  }
  return sections;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view section = fuzzing::TakeLine(input);
  const std::string_view key = fuzzing::TakeLine(input);
  const std::string_view value = fuzzing::TakeLine(input);
  const std::string path = fuzzing::TempFolder() + "/settings.ini";
  FUZZ_CHECK(fuzzing::WriteFile(path, input));

  platform::ReadProfileString(path, section, key, "d", 64);
  platform::ReadProfileSection(path, section, 100);
  const auto others = OtherSections(path, section);

  // Refused only for a key whose line would read as a section line.
  const std::string before = fuzzing::ReadFile(path);
  const bool written = platform::WriteProfileString(path, section, key, value);
  if (!written) {
    FUZZ_CHECK(Trimmed(OneLine(key)).rfind('[', 0) == 0);
    FUZZ_CHECK(fuzzing::ReadFile(path) == before);
  }
  if (written && IsPlainSection(section) && IsPlainKey(key)) {
    FUZZ_CHECK(platform::ReadProfileString(path, section, key, "", 1 << 20) ==
               ValueReadBack(value));
  }
  if (IsPlainSection(section)) FUZZ_CHECK(OtherSections(path, section) == others);

  platform::DeleteProfileSection(path, section);
  if (IsPlainSection(section)) {
    FUZZ_CHECK(OtherSections(path, section) == others);
    for (const std::string& name : platform::ProfileSectionNames(path)) {
      FUZZ_CHECK(Lower(Trimmed(name)) != Lower(Trimmed(section)));
    }
  }
  platform::WriteProfileSection(path, section, {std::string(key) + "=" + std::string(value)});
  return 0;
}
