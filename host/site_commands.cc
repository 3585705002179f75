// meterhost site add / list / remove: the news plug-in's site list, written as the plug-in
// reads it back.
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "common/ascii_text.h"
#include "common/code_page.h"
#include "host/setup/user_text.h"
#include "host/setup_commands.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/profile_file.h"

namespace host {
namespace {

// What the plug-in reads: the section into 20000 characters, names cut to 100, addresses to 255.
constexpr size_t kSiteSectionBuffer = 20000;
constexpr size_t kMaxName = 100;
constexpr size_t kMaxAddress = 255;
// The host reads the whole section, so that a rewrite never drops what lies beyond.
constexpr size_t kWholeSection = 16 * 1024 * 1024;

std::string SiteFile(const HostContext& context) {
  return context.folder + "/plugins/Rendel/Rendel2.ini";
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The plug-in finds a site by its name without surrounding blanks, ignoring ASCII case.
bool SameName(std::string_view a, std::string_view b) {
  return common::UpperAscii(Trimmed(a)) == common::UpperAscii(Trimmed(b));
}

bool HasControl(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

std::string Key(std::string_view line) { return std::string(line.substr(0, line.find('='))); }

// The characters the plug-in's read of section Sites needs for these lines.
size_t SectionSize(const std::vector<std::string>& lines) {
  size_t size = 1;
  for (const std::string& line : lines) size += line.size() + 1;
  return size;
}

}  // namespace

std::string SiteAddressProblem(std::string_view url) {
  const std::string upper = common::UpperAscii(url);
  size_t rest = 0;
  if (upper.rfind("HTTP://", 0) == 0) rest = 7;
  if (upper.rfind("HTTPS://", 0) == 0) rest = 8;
  if (rest == 0) {
    return "the news plug-in fetches feeds over http and https only (an address such as "
           "https://www.example.org/feed.xml)";
  }
  if (rest >= url.size() || url[rest] == '/' || url[rest] == '?' || url[rest] == '#') {
    return "the address names no server after " + std::string(url.substr(0, rest));
  }
  if (url.find_first_of(" \t") != std::string_view::npos) {
    return "an address holds no blanks (write a blank as %20)";
  }
  return "";
}

int SiteAddCommand(const HostContext& context, const std::string& name_utf8,
                   const std::string& url_utf8) {
  const std::optional<std::string> name = ToWindows1252(Trimmed(name_utf8));
  const std::optional<std::string> url = ToWindows1252(Trimmed(url_utf8));
  // The name is the key of an INI line: it ends at the first "=", and a line starting with "["
  // or ";" would be a section or a comment.
  if (!name || name->empty() || name->size() > kMaxName || HasControl(*name) ||
      name->find('=') != std::string::npos || name->front() == '[' || name->front() == ';') {
    Fail("\"" + name_utf8 +
         "\" cannot name a site (1 to 100 Windows-1252 characters, no \"=\", no control "
         "characters, not starting with \"[\" or \";\")");
    return 2;
  }
  if (!url || url->empty() || url->size() > kMaxAddress || HasControl(*url)) {
    Fail("\"" + url_utf8 + "\" cannot be a site's address (1 to 255 characters, one line)");
    return 2;
  }
  if (const std::string problem = SiteAddressProblem(*url); !problem.empty()) {
    Fail("\"" + url_utf8 + "\" cannot be a site's address: " + problem);
    return 2;
  }
  const std::string path = SiteFile(context);
  std::vector<std::string> lines =
      platform::ReadProfileSection(path, "Sites", kWholeSection).Lines();
  bool replaced = false;
  std::string stored = *name;
  for (std::string& line : lines) {
    if (!replaced && SameName(Key(line), *name)) {
      line = Key(line) + "=" + *url;
      stored = std::string(Trimmed(Key(line)));
      replaced = true;
    }
  }
  if (!replaced) lines.push_back(*name + "=" + *url);
  if (SectionSize(lines) > kSiteSectionBuffer) {
    Fail("the site list is full: the news plug-in reads at most " +
         std::to_string(kSiteSectionBuffer) + " characters of it");
    return 1;
  }
  platform::NativeFiles().CreateDirectories(context.folder + "/plugins/Rendel");
  // One key written: the rest of the file, comments included, stays as it is.
  if (!platform::WriteProfileString(path, "Sites", *name, *url)) {
    Fail("cannot write the site file " + path);
    return 1;
  }
  std::printf("site %s %s in %s (running meterhosts read it at their next start)\n",
              common::Cp1252ToUtf8(stored).c_str(), replaced ? "changed" : "added", path.c_str());
  return 0;
}

int SiteListCommand(const HostContext& context, bool names_only) {
  const std::string path = SiteFile(context);
  size_t size = 1;
  for (const std::string& line :
       platform::ReadProfileSection(path, "Sites", kWholeSection).Lines()) {
    size += line.size() + 1;
    const size_t equals = line.find('=');
    const std::string name = line.substr(0, equals);
    const std::string url = equals == std::string::npos ? "" : line.substr(equals + 1);
    if (names_only) {
      if (size <= kSiteSectionBuffer) std::printf("%s\n", common::Cp1252ToUtf8(name).c_str());
      continue;
    }
    std::printf("%-24s %s%s\n", common::Cp1252ToUtf8(name).c_str(),
                common::Cp1252ToUtf8(url).c_str(),
                size > kSiteSectionBuffer ? "  (beyond what the news plug-in reads)" : "");
  }
  return 0;
}

int SiteRemoveCommand(const HostContext& context, const std::string& name_utf8) {
  const std::string path = SiteFile(context);
  const std::string name = common::Utf8ToCp1252(name_utf8);
  std::vector<std::string> kept;
  bool found = false;
  for (const std::string& line :
       platform::ReadProfileSection(path, "Sites", kWholeSection).Lines()) {
    if (SameName(Key(line), name)) {
      found = true;
    } else {
      kept.push_back(line);
    }
  }
  if (!found) {
    Fail("no site named \"" + name_utf8 + "\" in " + path);
    return 1;
  }
  // The site's next-download date goes with it.
  std::vector<std::string> dates;
  bool dated = false;
  for (const std::string& line :
       platform::ReadProfileSection(path, "LastDL", kWholeSection).Lines()) {
    if (SameName(Key(line), name)) {
      dated = true;
    } else {
      dates.push_back(line);
    }
  }
  if (!platform::WriteProfileSection(path, "Sites", kept) ||
      (dated && !platform::WriteProfileSection(path, "LastDL", dates))) {
    Fail("cannot write the site file " + path);
    return 1;
  }
  return 0;
}

}  // namespace host
