// meterhost channels, template and favourite: what the guide's configuration dialog edits, from
// the command line.
#include <cstdio>
#include <optional>

#include "common/ascii_text.h"
#include "common/code_page.h"
#include "host/setup/guide_setup.h"
#include "host/setup/preflight.h"
#include "host/setup/user_text.h"
#include "host/setup_commands.h"

namespace host {
namespace {

// A meter's Template key holds 63 characters.
constexpr size_t kMaxTemplateName = 63;
constexpr size_t kMaxTemplateText = 4000;
constexpr size_t kMaxFavourite = 255;

// Checks the host folder first and the guide database only if that passes, so problem holds the
// message of the check that failed. The message is already out when this returns false, and the
// commands just return 1.
bool GuideReady(const HostContext& context) {
  std::string problem;
  if (CheckHostFolder(context.folder, &problem) && CheckGuideDatabase(context.folder, &problem)) {
    return true;
  }
  Fail(problem);
  return false;
}

// The command line's UTF-8 as the guide's Windows-1252; nullopt when a character has no form
// there or the text is empty or longer than max.
std::optional<std::string> GuideText(const std::string& utf8, size_t max) {
  // The length is measured after the conversion, in Windows-1252 bytes, one to a character: 63
  // letters "ä" are 126 bytes of UTF-8 and still fit a limit of 63.
  std::optional<std::string> text = ToWindows1252(utf8);
  if (!text || text->empty() || text->size() > max) return std::nullopt;
  return text;
}

}  // namespace

int ChannelsCommand(const HostContext& context) {
  if (!GuideReady(context)) return 1;
  const std::vector<GuideChannel> channels = GuideChannels(GuideDatabasePath(context.folder));
  // An empty list counts as a failure here, unlike in the template and favourite lists, which then
  // print nothing and return 0.
  if (channels.empty()) {
    Fail("the guide has no channels yet: run meterhost show, which runs the grabber and imports");
    return 1;
  }
  for (const GuideChannel& channel : channels) {
    std::printf("%4d  %s %s\n", channel.number, PaddedTo(ShownText(channel.name), 28).c_str(),
                ShownText(channel.id).c_str());
  }
  return 0;
}

int TemplateListCommand(const HostContext& context) {
  if (!GuideReady(context)) return 1;
  for (const auto& [name, text] : GuideTemplates(GuideDatabasePath(context.folder))) {
    std::printf("%s %s\n", PaddedTo(ShownText(name), 12).c_str(), ShownText(text).c_str());
  }
  return 0;
}

int TemplateAddCommand(const HostContext& context, const std::string& name,
                       const std::string& text) {
  // The arguments are checked before the guide is looked at, so a bad name or text gives 2
  // whatever state the guide is in, while trouble with the guide itself gives 1.
  const auto stored_name = GuideText(name, kMaxTemplateName);
  if (!stored_name || stored_name->find_first_of("\r\n") != std::string::npos) {
    Fail("\"" + ShownText(name) + "\" cannot name a template (1 to " +
         std::to_string(kMaxTemplateName) + " Windows-1252 characters on one line)");
    return 2;
  }
  // Unlike the name, the text may hold line breaks.
  const auto stored_text = GuideText(text, kMaxTemplateText);
  if (!stored_text) {
    Fail("a template's text is 1 to " + std::to_string(kMaxTemplateText) +
         " Windows-1252 characters");
    return 2;
  }
  if (!GuideReady(context)) return 1;
  const std::string database = GuideDatabasePath(context.folder);
  bool existed = false;
  // Only the wording of the last message depends on this search; the template is set either way.
  // It has to come before the write, after which the name would be found in both cases. The listed
  // names are UTF-8 and are converted for the comparison: with "News" stored, adding "NEWS"
  // reports "changed".
  for (const auto& [known, value] : GuideTemplates(database)) {
    existed = existed || common::EqualsIgnoringAsciiCase(common::Utf8ToCp1252(known), *stored_name);
  }
  std::string error;
  if (!SetGuideTemplate(database, *stored_name, *stored_text, &error)) {
    Fail(error);
    return 1;
  }
  std::printf("template %s %s (running meterhosts read it at their next lookup)\n",
              ShownText(name).c_str(), existed ? "changed" : "added");
  return 0;
}

// The name is converted but not held to the limits for adding, so an empty or overlong one gets as
// far as RemoveGuideTemplate. A failure there gives 1, not 2.
int TemplateRemoveCommand(const HostContext& context, const std::string& name) {
  if (!GuideReady(context)) return 1;
  std::string error;
  if (!RemoveGuideTemplate(GuideDatabasePath(context.folder), common::Utf8ToCp1252(name), &error)) {
    Fail(error);
    return 1;
  }
  std::printf("template %s removed\n", ShownText(name).c_str());
  return 0;
}

int FavouriteListCommand(const HostContext& context) {
  if (!GuideReady(context)) return 1;
  for (const std::string& word : GuideFavourites(GuideDatabasePath(context.folder))) {
    std::printf("%s\n", ShownText(word).c_str());
  }
  return 0;
}

int FavouriteAddCommand(const HostContext& context, const std::string& word) {
  const auto stored = GuideText(word, kMaxFavourite);
  if (!stored || stored->find_first_of("\r\n") != std::string::npos) {
    Fail("\"" + ShownText(word) + "\" cannot be a favourite (1 to " +
         std::to_string(kMaxFavourite) + " Windows-1252 characters on one line)");
    return 2;
  }
  if (!GuideReady(context)) return 1;
  // A word that differs only in ASCII case counts as present: with "Tatort" stored, adding
  // "TATORT" prints the stored spelling, writes nothing and returns 0. Letters outside ASCII must
  // match exactly, so "ä" and "Ä" are two different favourites.
  for (const std::string& known : GuideFavourites(GuideDatabasePath(context.folder))) {
    if (common::EqualsIgnoringAsciiCase(common::Utf8ToCp1252(known), *stored)) {
      std::printf("favourite %s is there already\n", ShownText(known).c_str());
      return 0;
    }
  }
  std::string error;
  if (!AddGuideFavourite(GuideDatabasePath(context.folder), *stored, &error)) {
    Fail(error);
    return 1;
  }
  std::printf("favourite %s added\n", ShownText(word).c_str());
  return 0;
}

int FavouriteRemoveCommand(const HostContext& context, const std::string& word) {
  if (!GuideReady(context)) return 1;
  std::string error;
  if (!RemoveGuideFavourite(GuideDatabasePath(context.folder), common::Utf8ToCp1252(word),
                            &error)) {
    Fail(error);
    return 1;
  }
  std::printf("favourite %s removed\n", ShownText(word).c_str());
  return 0;
}

}  // namespace host
